// Event senders over a registry that stays off: registering, unregistering and sending all answer -1.
#include "foundation/messages/event_sender.h"

const SENDER_TABLE SenderTable = {0, 0};

int16_t RegisterSender(const void*, const char*) {
    return -1;
}

int16_t UnregisterSender(int16_t) {
    return -1;
}

int32_t SendToListeners(int16_t, int32_t) {
    return -1;
}

MESSAGE_SENDER::MESSAGE_SENDER(const void* owner, const char* name) : slot(RegisterSender(owner, name)) {}

MESSAGE_SENDER::~MESSAGE_SENDER() {
    UnregisterSender(slot);
}

int32_t MESSAGE_SENDER::Send(int32_t argument) {
    return SendToListeners(slot, argument);
}
