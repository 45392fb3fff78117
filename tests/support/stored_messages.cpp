// Reading a message store back.
#include "support/stored_messages.h"

#include <gtest/gtest.h>

#include "stores/message_processor.h"

// Gives the form in which gtest prints a message when a comparison fails.
std::ostream& operator<<(std::ostream& out, const STORED_MESSAGE& message) {
    return out << "{" << message.level << ", " << message.rule << ", \"" << message.tag << "\", \"" << message.text
               << "\"}";
}

// Entries are numbered from 1 through Total(). A failing GetEntry fails the test with the entry
// number, yet the message is still added with whatever was read.
std::vector<STORED_MESSAGE> ReadMessages(KAV_MESSAGE_PROCESSOR* store) {
    std::vector<STORED_MESSAGE> messages;
    for (uint32_t i = 1; i <= store->Total(); ++i) {
        int32_t level = 0, rule = 0;
        char tag[256] = "", text[512] = "";
        EXPECT_EQ(store->GetEntry(i, &level, 0, &rule, tag, sizeof tag, text, sizeof text), 0) << i;
        messages.push_back({level, rule, tag, text});
    }
    return messages;
}
