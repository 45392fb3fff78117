// The load-message handler of a validation run: the record loader writes its refusals here ("field;text"),
// and they become messages of the run's record store. This is the run's minimal stand-in, which keeps
// nothing; the full handler (rule ids and tags from "RULEID.IDX") takes its place.
#pragma once

#include "foundation/message_handler.h"

class KAV_MESSAGE_PROCESSOR;

class KAV_SCHEMA_MESSAGE_HANDLER : public BASE_MESSAGE_HANDLER {
public:
    explicit KAV_SCHEMA_MESSAGE_HANDLER(KAV_MESSAGE_PROCESSOR* target);
    ~KAV_SCHEMA_MESSAGE_HANDLER() override = default;

    void WriteText(const char* text) override;

    KAV_MESSAGE_PROCESSOR* target;  // not owned
};
