// The load-message handler's stand-in: every text is dropped.
#include "validator/schema_message_handler.h"

KAV_SCHEMA_MESSAGE_HANDLER::KAV_SCHEMA_MESSAGE_HANDLER(KAV_MESSAGE_PROCESSOR* targetStore) : target(targetStore) {
    Reset();
}

void KAV_SCHEMA_MESSAGE_HANDLER::WriteText(const char*) {}
