// The load-message handler. The texts come from the populater and may carry names and values from the
// submission file of any length: they are split and looked up in bounded buffers, and the store cuts what
// it keeps.
#include "validator/schema_message_handler.h"

#include <algorithm>
#include <cstring>

#include "editions/edition.h"
#include "foundation/index/sxref.h"
#include "foundation/port/c_locale.h"
#include "foundation/text/text.h"
#include "stores/message_processor.h"
#include "validator/lifetime.h"

namespace {

constexpr int16_t RULE_INDEX_BUFFERS = 3;
constexpr size_t LOOKUP_SIZE = LOAD_MESSAGE_NAME_LIMIT + 1;
constexpr const char FIELD_TAG_SUFFIX[] = ":Field";

}  // namespace

KAV_SCHEMA_MESSAGE_HANDLER::KAV_SCHEMA_MESSAGE_HANDLER(KAV_MESSAGE_PROCESSOR* store)
    : target(store), ruleIndex(nullptr) {
    Reset();
    char path[DATA_PATH_SIZE];
    ruleIndex = new (PoolOf()) SXREF(MakeDataFilePath(DATA_FILE_NAMES[DATA_FILE_RULE_IDS], path), RULE_INDEX_BUFFERS,
                                     OpenRead, 0);
}

KAV_SCHEMA_MESSAGE_HANDLER::~KAV_SCHEMA_MESSAGE_HANDLER() {
    delete ruleIndex;
}

void KAV_SCHEMA_MESSAGE_HANDLER::WriteLoadText(const char* text) {
    if (text == nullptr || target == nullptr) return;
    // The field's name ends at the first ";": no name the populater writes holds one.
    const char* semicolon = strchr(text, ';');
    if (semicolon == nullptr) return;

    char name[LOOKUP_SIZE];
    CopyBounded(name, text, static_cast<uint16_t>(std::min<size_t>(semicolon - text, LOAD_MESSAGE_NAME_LIMIT)));
    const char* message = semicolon + 1;

    // A name that no entry of the index can hold is not looked up (and never stands for another key cut
    // to the buffer).
    const bool indexed = strlen(name) + sizeof FIELD_TAG_SUFFIX <= LOOKUP_SIZE;
    int32_t rule = 0;
    const char* alternative = nullptr;
    char value[LOOKUP_SIZE];
    if (indexed && ruleIndex->Lookup(value, sizeof value, name) != nullptr) {
        rule = ParseLong32(value);
        const char* colon = strchr(value, ':');
        if (colon != nullptr) alternative = colon + 1;
    }

    char tag[LOOKUP_SIZE];
    CopyBounded(tag, name, LOAD_MESSAGE_NAME_LIMIT);
    if (indexed) {
        char key[LOOKUP_SIZE];
        FormatBounded(key, sizeof key, "%s%s", name, FIELD_TAG_SUFFIX);
        ruleIndex->Lookup(tag, sizeof tag, key);
    }

    const bool timeOutOfRange = strcmp(message, TIME_OUT_OF_RANGE) == 0;
    // The rule after the field's own: unsigned, so that no id read from the index can overflow.
    if (timeOutOfRange) rule = static_cast<int32_t>(static_cast<uint32_t>(rule) + 1u);
    const char* reported = alternative != nullptr && !timeOutOfRange ? alternative : message;
    // The line end that closes a handler's text is no part of the message: kept, it would end the text
    // read back and break the message's row in two.
    size_t length = strnlen(reported, MESSAGE_TEXT_LIMIT);
    while (length > 0 && (reported[length - 1] == '\n' || reported[length - 1] == '\r')) --length;
    char stored[MESSAGE_TEXT_LIMIT + 1];
    memcpy(stored, reported, length);
    stored[length] = '\0';
    target->AddMessage(1, rule, tag, stored);
}
