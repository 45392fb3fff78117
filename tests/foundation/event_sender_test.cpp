// Event senders: unregistered, sending reaches nobody, destroying changes nothing.
#include <gtest/gtest.h>

#include "foundation/messages/event_sender.h"

namespace {

// Two senders are built in a 1024-byte pool and never registered: each slot stays -1 and Send
// returns -1. After both deletes, the table has no entries and the pool reports nothing used.
TEST(EventSenderTest, SendersStayUnregisteredAndSendToNobody) {
    POOL pool(1024);
    int owner = 0;
    MESSAGE_SENDER* onChange = new (&pool) MESSAGE_SENDER(&owner, "OnChange");
    MESSAGE_SENDER* onDataUpdate = new (&pool) MESSAGE_SENDER(&owner, "OnDataUpdate");
    EXPECT_EQ(onChange->Slot(), -1);
    EXPECT_EQ(onDataUpdate->Slot(), -1);
    EXPECT_EQ(onChange->Send(0x7fffffff), -1);
    EXPECT_EQ(SenderTable.enabled, 0);
    delete onDataUpdate;
    delete onChange;
    EXPECT_EQ(SenderTable.entries, 0);
    EXPECT_EQ(pool.Used(), 0);
}

}  // namespace
