// The load-message handler: where the record populater writes what it could not load ("field;text"). Each
// load message becomes a level-1 message of the run's record store, with the rule id and the tag that the
// rule-id index "RULEID.IDX" gives the field. Every other text (the reader's and the populater's own notes)
// is dropped, whatever it holds: the kind of write decides, never the text.
#pragma once

#include <cstdint>

#include "foundation/messages/message_handler.h"

class KAV_MESSAGE_PROCESSOR;
class SXREF;

// A field name longer than this is cut before it is looked up or used as a tag.
constexpr uint16_t LOAD_MESSAGE_NAME_LIMIT = 255;
// The message whose rule id is the field's rule id + 1, and which keeps its own text.
constexpr const char* TIME_OUT_OF_RANGE = "Time out of range";

class KAV_SCHEMA_MESSAGE_HANDLER : public BASE_MESSAGE_HANDLER {
public:
    // Opens "RULEID.IDX" of the data directory; a missing index is a fault of the installation (fatal).
    explicit KAV_SCHEMA_MESSAGE_HANDLER(KAV_MESSAGE_PROCESSOR* target);
    ~KAV_SCHEMA_MESSAGE_HANDLER() override;

    // The notes: dropped.
    void WriteText(const char*) override {}
    void WriteLoadText(const char* text) override;

    KAV_MESSAGE_PROCESSOR* target;  // not owned
    SXREF* ruleIndex;
};
