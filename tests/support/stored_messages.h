// The messages of a store as the host reads them back, for the tests that check what a run reported.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

class KAV_MESSAGE_PROCESSOR;

// One stored message as the host reads it back.
struct STORED_MESSAGE {
    int32_t level;
    int32_t rule;
    std::string tag;
    std::string text;
    bool operator==(const STORED_MESSAGE& other) const {
        return level == other.level && rule == other.rule && tag == other.tag && text == other.text;
    }
};
std::ostream& operator<<(std::ostream& out, const STORED_MESSAGE& message);

// Every message of a store, in the order they were added.
std::vector<STORED_MESSAGE> ReadMessages(KAV_MESSAGE_PROCESSOR* store);
