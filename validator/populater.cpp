// The record populater. Every refusal is a load message and, for a value, the "failed" flag; the reading
// always goes on. Names and values from the file are cut in the message texts, character data may come in
// deliveries of any size, and a long memo or blob goes to the spill file, whose caches live in a pool of
// their own so that the run's pool is never touched while a record is read.
#include "validator/populater.h"

#include <cstring>

#include "editions/edition.h"
#include "foundation/files/cache.h"
#include "foundation/files/temporary_file.h"
#include "foundation/port/c_locale.h"
#include "foundation/text/text_memo.h"
#include "schema/field.h"
#include "schema/field_container.h"
#include "schema/memo_fields.h"
#include "schema/repeating_fields.h"
#include "stores/field_flag_store.h"
#include "stores/kav_temporary_file.h"
#include "validator/schema_message_handler.h"

namespace {

// Element and attribute names and values from the file are cut to this in message texts, so that the
// field name before the ";" always reaches the load-message handler whole.
constexpr int NAME_LIMIT = LOAD_MESSAGE_NAME_LIMIT;
// Window size for the spill cache, given to BIN_CACHE each time OpenSpill opens the cache on the
// spill file.
constexpr uint16_t SPILL_WINDOW = 512;
// The spill file and one open cache (its window comes from the heap), with their headers.
constexpr int32_t SPILL_POOL_SIZE = static_cast<int32_t>(sizeof(KAV_TEMPORARY_FILE) + sizeof(BIN_CACHE)) +
                                    2 * (POOL_HEADER_SIZE + POOL_ALIGNMENT);

// The only element name accepted below a list; each one appends a new item in FindChild.
constexpr const char ITEM_NAME[] = "item";
constexpr const char ELEMENT_PREFIX[] = "elem";
// sizeof counts the NUL, so this is 4: names are compared and parsed from the fifth character on,
// e.g. "elem3" yields 3.
constexpr size_t ELEMENT_PREFIX_LENGTH = sizeof ELEMENT_PREFIX - 1;

// A field without info gives an empty name, so message texts still begin with ";" and keep their
// field part.
const char* NameOf(const SCHEMA_FIELD* field) {
    return field->GetInfo() != nullptr ? field->GetInfo()->Name() : "";
}

// A field without info is handled as MDM_STRING.
uint16_t TypeOf(const SCHEMA_FIELD* field) {
    return field->GetInfo() != nullptr ? field->GetInfo()->GetType() : uint16_t{MDM_STRING};
}

// Both list kinds make EndElement commit the parent list after each child element closes.
bool IsListType(uint16_t type) {
    return type == MDM_LIST || type == MDM_LIST_ARRAY;
}

// Blanks are skipped between hex pairs only, never between the two digits of one pair.
bool IsBlank(char ch) {
    return ch == ' ' || ch == '\n' || ch == '\r' || ch == '\t';
}

bool IsDigit(char ch) {
    return ch >= '0' && ch <= '9';
}

// text is two digits, then ":" and two digits repeated `pairs - 1` times, and nothing more.
bool IsColonTime(const char* text, int32_t length, int32_t pairs) {
    // For pairs 3 the length must be 8, with ':' at positions 2 and 5 ("12:34:56"); for pairs 2 it
    // must be 5 ("12:34").
    if (length != pairs * 3 - 1) return false;
    for (int32_t i = 0; i < length; ++i)
        if (i % 3 == 2 ? text[i] != ':' : !IsDigit(text[i])) return false;
    return true;
}

// The compact form "123456": exactly six digits, no separators.
bool IsSixDigits(const char* text, int32_t length) {
    if (length != 6) return false;
    for (int32_t i = 0; i < length; ++i)
        if (!IsDigit(text[i])) return false;
    return true;
}

// Removes every CR in place; the new length.
int32_t RemoveCarriageReturns(char* text, int32_t n) {
    // Compacts in place, e.g. "a\r\nb" with n 4 becomes "a\nb" and 3 is returned.
    int32_t kept = 0;
    for (int32_t i = 0; i < n; ++i)
        if (text[i] != '\r') text[kept++] = text[i];
    return kept;
}

}  // namespace

KAV_BASE_MEM_DM_POPULATER::KAV_BASE_MEM_DM_POPULATER(MESSAGE_HANDLER* messageHandler)
    : handler(messageHandler), root(nullptr), depth(0), stack{}, skip(0), skipBeyond(0), contentKind(CONTENT_NONE),
      buffer(nullptr), length(0), pendingDigit(-1), truncated(0), spillPool(nullptr), spillFile(nullptr),
      spill(nullptr), spillFailed(0) {
    // POPULATER_VALUE_LIMIT + 1 bytes, so StoreValue always has room for the NUL after a full
    // buffer.
    buffer = static_cast<char*>(PoolOf()->Allocate(POPULATER_VALUE_LIMIT + 1));
    Reset();
}

// The cache is closed first because it lives in spillPool; the file and its pool are always set
// and cleared together in OpenSpill, so one test covers both.
KAV_BASE_MEM_DM_POPULATER::~KAV_BASE_MEM_DM_POPULATER() {
    ReleaseSpill();
    if (spillFile != nullptr) {
        delete spillFile;
        delete spillPool;
    }
}

// The default skips no field.
int16_t KAV_BASE_MEM_DM_POPULATER::SkipField(SCHEMA_FIELD*) {
    return 0;
}

// spillFile and spillFailed survive this: the file is reused by later records and a spill failure
// stays reported for the whole run.
void KAV_BASE_MEM_DM_POPULATER::Reset() {
    depth = 0;
    skip = 0;
    skipBeyond = 0;
    contentKind = CONTENT_NONE;
    pendingDigit = -1;
    truncated = 0;
    ReleaseSpill();
}

SCHEMA_FIELD* KAV_BASE_MEM_DM_POPULATER::Top() const {
    // Null while anything is skipped, so a skipped element's attributes and text never reach a
    // field; the depth bound keeps the stack index in range.
    if (skip > 0 || skipBeyond > 0 || depth == 0 || depth > POPULATER_STACK_SIZE) return nullptr;
    return stack[depth - 1];
}

void KAV_BASE_MEM_DM_POPULATER::EnterSkipped() {
    ++depth;
    // skip saturates at UINT16_MAX and further levels go to skipBeyond, e.g. the 65536th nested
    // skipped level raises skipBeyond to 1.
    if (skip == UINT16_MAX) ++skipBeyond;
    else ++skip;
    contentKind = CONTENT_NONE;
}

void KAV_BASE_MEM_DM_POPULATER::LeaveSkipped() {
    // Levels come off skipBeyond first, the reverse of how EnterSkipped added them.
    if (skipBeyond > 0) --skipBeyond;
    else --skip;
}

// ---------------------------------------------------------------- element events

int16_t KAV_BASE_MEM_DM_POPULATER::StartElement(const char* name) {
    // Every element inside a skipped subtree is skipped silently, with no lookup and no message.
    if (skip > 0) {
        EnterSkipped();
        return 1;
    }
    // This also covers a list whose AppendItem fails: FindChild gives null, so besides its own
    // error an unknown-tag message is written.
    SCHEMA_FIELD* field = FindChild(name);
    if (field == nullptr) {
        EnterSkipped();
        MessageLoad(handler, KIND_ERROR, "%.*s;Unknown tag name (%.*s)", NAME_LIMIT, name, NAME_LIMIT, name);
        return -1;
    }
    if (SkipField(field) != 0) {
        EnterSkipped();
        return 1;
    }
    // BeginField runs before the depth check; if the check refuses, EnterSkipped sets contentKind
    // back to none so nothing is collected.
    BeginField(field);
    // At most 31 fields are pushed: at depth 30 the test is 31 >= 32, false, and the field goes to
    // stack[30]; at depth 31 it is refused.
    if (depth + 1 >= POPULATER_STACK_SIZE) {
        EnterSkipped();
        MessageLoad(handler, KIND_ERROR, "%.*s;Maximum field nesting depth exceeded", NAME_LIMIT, name);
        return -1;
    }
    stack[depth++] = field;
    return 0;
}

int16_t KAV_BASE_MEM_DM_POPULATER::Attribute(const char* name, const char* value) {
    if (skip > 0) return 1;
    SCHEMA_FIELD* field = Top();
    // Null here means depth 0 or a skip count, so -1 comes without a message.
    if (field == nullptr) return -1;
    // The name must match exactly, case included.
    if (strcmp(name, "biu") == 0) return ApplyBiu(field, value);
    MessageLoad(handler, KIND_WARNING, "%.*s;Unknown attribute (%.*s=%.*s)", NAME_LIMIT, NameOf(field), NAME_LIMIT,
                name, NAME_LIMIT, value);
    return -1;
}

int16_t KAV_BASE_MEM_DM_POPULATER::Characters(const char* text, int32_t n) {
    if (skip > 0 || n <= 0) return 0;
    // Text is appended before Top is checked; with nothing open contentKind is none and AppendText
    // adds nothing.
    const int16_t result = AppendText(text, n);
    SCHEMA_FIELD* field = Top();
    if (field == nullptr) return result;
    if (result < 0) {
        MessageLoad(handler, KIND_ERROR, "%.*s;Unable to process data", NAME_LIMIT, NameOf(field));
        SetFieldFlag(field, FIELD_FLAG_FAILED, "T");
        // After a refusal contentKind is none, so later deliveries are dropped and EndField
        // returns 0 without a second message.
        IgnoreContent();
    } else if (result == 1) {
        MessageLoad(handler, KIND_ERROR, "%.*s;Data truncated", NAME_LIMIT, NameOf(field));
    }
    return result;
}

int16_t KAV_BASE_MEM_DM_POPULATER::EndElement(const char*) {
    // An end tag with nothing open is ignored.
    if (depth == 0) return 0;
    // Null for a skipped element, so neither its value is stored nor its list committed.
    SCHEMA_FIELD* field = Top();
    int16_t result = 0;
    if (field != nullptr) {
        result = EndField(field);
        SCHEMA_FIELD* parent = field->GetParent();
        if (parent != nullptr && IsListType(TypeOf(parent))) SaveList(field);
    }
    // Since Top was null, this end closes a skipped level, and 1 replaces any result.
    if (skip > 0) {
        LeaveSkipped();
        result = 1;
    }
    // Whatever the element collected is done with, also a spill that a skipped child left open.
    ReleaseSpill();
    --depth;
    contentKind = CONTENT_NONE;
    pendingDigit = -1;
    // The flag is set only for a field that was open, never for a skipped element.
    if (result < 0 && field != nullptr) SetFieldFlag(field, FIELD_FLAG_FAILED, "T");
    return result;
}

// ---------------------------------------------------------------- collecting the text

void KAV_BASE_MEM_DM_POPULATER::BeginField(SCHEMA_FIELD* field) {
    length = 0;
    pendingDigit = -1;
    truncated = 0;
    const uint16_t type = TypeOf(field);
    // A memo or blob starts with no spill cache open; the spill file itself is kept.
    if (type == MDM_MEMO || type == MDM_BLOB) {
        ReleaseSpill();
        contentKind = type == MDM_MEMO ? CONTENT_LONG_TEXT : CONTENT_BINARY;
    } else {
        // Containers and lists get none, so the white space between their children is dropped.
        contentKind = IsScalarType(type) ? CONTENT_SCALAR : CONTENT_NONE;
    }
}

int16_t KAV_BASE_MEM_DM_POPULATER::AppendText(const char* text, int32_t n) {
    switch (contentKind) {
    case CONTENT_SCALAR:
        return AppendScalar(text, n);
    case CONTENT_LONG_TEXT:
        return AppendLongText(text, n);
    case CONTENT_BINARY:
        return AppendHex(text, n);
    default:
        return 0;  // white space between the child elements of a container
    }
}

int16_t KAV_BASE_MEM_DM_POPULATER::AppendScalar(const char* text, int32_t n) {
    // A value is reported cut once, however many deliveries follow the cut.
    if (truncated) return 0;
    // With length 19990 and n 20, ten bytes are copied, length becomes 20000, truncated is set and
    // 1 is answered; later deliveries are dropped with 0.
    if (n <= POPULATER_VALUE_LIMIT - length) {
        memcpy(buffer + length, text, static_cast<size_t>(n));
        length += n;
        return 0;
    }
    memcpy(buffer + length, text, static_cast<size_t>(POPULATER_VALUE_LIMIT - length));
    length = POPULATER_VALUE_LIMIT;
    truncated = 1;
    return 1;
}

int16_t KAV_BASE_MEM_DM_POPULATER::AppendLongText(const char* text, int32_t n) {
    if (n <= POPULATER_VALUE_LIMIT - length) {
        memcpy(buffer + length, text, static_cast<size_t>(n));
        length += n;
        return 0;
    }
    // On overflow the whole buffer moves to the spill, e.g. length 19995 and n 10: 19995 bytes are
    // spilled and the 10 start a fresh buffer.
    if (OpenSpill() != 0 || SpillBuffer() != 0) return -1;
    // A delivery larger than the buffer goes to the spill as it is.
    if (n > POPULATER_VALUE_LIMIT) return WriteSpill(text, n);
    memcpy(buffer, text, static_cast<size_t>(n));
    length = n;
    return 0;
}

int16_t KAV_BASE_MEM_DM_POPULATER::AppendHex(const char* text, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        // A blank after a lone high digit falls through to HexDigitValue and refuses the value.
        if (pendingDigit < 0 && IsBlank(text[i])) continue;
        const int16_t digit = HexDigitValue(text[i]);
        if (digit < 0) return -1;
        // The two digits of a pair may arrive in different deliveries.
        if (pendingDigit < 0) {
            pendingDigit = digit;
            continue;
        }
        // The buffer is spilled only when full and another byte is ready, so a value of exactly
        // 20000 bytes needs no spill.
        if (length == POPULATER_VALUE_LIMIT && (OpenSpill() != 0 || SpillBuffer() != 0)) return -1;
        // High digit times 16 plus the low one: "4f" gives 4 * 16 + 15 = 79.
        buffer[length++] = static_cast<char>(pendingDigit * 16 + digit);
        pendingDigit = -1;
    }
    return 0;
}

// Both letter cases are accepted; anything else gives -1.
int16_t KAV_BASE_MEM_DM_POPULATER::HexDigitValue(char ch) {
    if (ch >= '0' && ch <= '9') return static_cast<int16_t>(ch - '0');
    if (ch >= 'a' && ch <= 'f') return static_cast<int16_t>(ch - 'a' + 10);
    if (ch >= 'A' && ch <= 'F') return static_cast<int16_t>(ch - 'A' + 10);
    return -1;
}

void KAV_BASE_MEM_DM_POPULATER::IgnoreContent() {
    // Also empties the buffer, since ReleaseSpill sets length to 0.
    ReleaseSpill();
    contentKind = CONTENT_NONE;
    pendingDigit = -1;
}

// ---------------------------------------------------------------- storing the value

int16_t KAV_BASE_MEM_DM_POPULATER::EndField(SCHEMA_FIELD* field) {
    // A container, or a value already refused, stores nothing and answers 0.
    if (contentKind == CONTENT_NONE) return 0;
    if (length == 0 && spill == nullptr && pendingDigit < 0) {
        // An empty element, or one with only a biu attribute: the field keeps what it has.
        ReleaseSpill();
        return 0;
    }
    // An odd number of hex digits: the last byte is incomplete. The text is unreadable before it is one
    // value too many, as it is when a bad digit stops the reading, so this comes first.
    if (pendingDigit >= 0) {
        MessageLoad(handler, KIND_ERROR, "%.*s;Unable to process data", NAME_LIMIT, NameOf(field));
        return -1;
    }
    // A field whose IsModified is non-zero is refused and keeps its value.
    if (field->IsModified() != 0) {
        MessageLoad(handler, KIND_ERROR, "%.*s;invalid data", NAME_LIMIT, NameOf(field));
        return -1;
    }
    return StoreValue(field);
}

int16_t KAV_BASE_MEM_DM_POPULATER::StoreValue(SCHEMA_FIELD* field) {
    switch (contentKind) {
    case CONTENT_SCALAR:
        // Safe at length 20000 because the buffer has one extra byte.
        buffer[length] = '\0';
        if (TypeOf(field) == MDM_TIME) return StoreTime(field);
        if (field->SetText(buffer) >= 0) return 0;
        MessageLoad(handler, KIND_ERROR, "%.*s;Invalid Value", NAME_LIMIT, NameOf(field));
        return -1;
    case CONTENT_LONG_TEXT:
    case CONTENT_BINARY:
        return StoreLong(field);
    default:
        MessageLoad(handler, KIND_ERROR, "%.*s;Unhandled field type", NAME_LIMIT, NameOf(field));
        return -1;
    }
}

int16_t KAV_BASE_MEM_DM_POPULATER::StoreLong(SCHEMA_FIELD* field) {
    auto* blob = static_cast<SCHEMA_BASE_BLOB_FIELD*>(field);
    int16_t result;
    if (spill == nullptr) {
        // Memo CRs are dropped here only when nothing was spilled; WriteSpill already dropped them
        // from spilled text. Blob bytes are stored unchanged.
        if (contentKind == CONTENT_LONG_TEXT) length = RemoveCarriageReturns(buffer, length);
        result = blob->Write(buffer, length);
    } else {
        // The rest of the buffer is written and the cache closed before the blob reads the file by
        // its path.
        if (FinishSpill() != 0) {
            MessageLoad(handler, KIND_ERROR, "%.*s;Unable to process data", NAME_LIMIT, NameOf(field));
            return -1;
        }
        result = blob->LoadFromFile(spillFile->path);
    }
    if (result >= 0) return 0;
    MessageLoad(handler, KIND_ERROR, "%.*s;Invalid Value", NAME_LIMIT, NameOf(field));
    return -1;
}

int16_t KAV_BASE_MEM_DM_POPULATER::StoreTime(SCHEMA_FIELD* field) {
    bool timeForm = IsSixDigits(buffer, length) || IsColonTime(buffer, length, 3);
    // With the edition's short form, "12:34" becomes "12:34:00"; the copy of 4 bytes includes the
    // NUL.
    if (!timeForm && edition().shortTimeForm != 0 && IsColonTime(buffer, length, 2)) {
        memcpy(buffer + length, ":00", 4);
        timeForm = true;
    }
    // The form decides only the message: a well-formed time that SetText refuses is out of range,
    // anything else an invalid value.
    if (field->SetText(buffer) >= 0) return 0;
    MessageLoad(handler, KIND_ERROR, timeForm ? "%.*s;Time out of range" : "%.*s;Invalid Value", NAME_LIMIT,
                NameOf(field));
    return -1;
}

int16_t KAV_BASE_MEM_DM_POPULATER::ApplyBiu(SCHEMA_FIELD* field, const char* value) {
    // 1 means inappropriate and 2 unknown; every other result of ParseLong32 is warned about and
    // fails the field.
    const int32_t state = ParseLong32(value);
    int16_t result;
    if (state == 1) {
        result = field->SetInappropriate();
        if (result < 0)
            MessageLoad(handler, KIND_ERROR, "%.*s;Unable to set to Inappropriate", NAME_LIMIT, NameOf(field));
    } else if (state == 2) {
        result = field->SetUnknown();
        if (result < 0) MessageLoad(handler, KIND_ERROR, "%.*s;Unable to set to Unknown", NAME_LIMIT, NameOf(field));
    } else {
        MessageLoad(handler, KIND_WARNING, "%.*s;Unknown value (%.*s) for biu ignored", NAME_LIMIT, NameOf(field),
                    NAME_LIMIT, value);
        result = -1;
    }
    if (result < 0) SetFieldFlag(field, FIELD_FLAG_FAILED, "T");
    return result;
}

// Commits the parent list after each item; a failure goes to MessageError rather than a load
// message, sets no flag, and EndElement discards the result.
int16_t KAV_BASE_MEM_DM_POPULATER::SaveList(SCHEMA_FIELD* item) {
    auto* list = static_cast<SCHEMA_BASE_LIST_FIELD*>(item->GetParent());
    if (list->Commit() >= 0) return 0;
    MessageError(handler, "Error: Error saving list data (list %.*s)\n", NAME_LIMIT, NameOf(list));
    return -1;
}

// ---------------------------------------------------------------- the spill file

int16_t KAV_BASE_MEM_DM_POPULATER::OpenSpill() {
    // A cache already open is reused for the rest of the value.
    if (spill != nullptr) return 0;
    if (spillFile == nullptr) {
        spillPool = new POOL(SPILL_POOL_SIZE);
        spillFile = new (spillPool) KAV_TEMPORARY_FILE(TempDirectory);
        // On failure both are freed and cleared, so the next long value tries to create the file
        // again; spillFailed stays set.
        if (!spillFile->IsCreated()) {
            delete spillFile;
            delete spillPool;
            spillFile = nullptr;
            spillPool = nullptr;
            spillFailed = 1;
            return -1;
        }
    }
    // A spill the file system refuses is a refused value and a failed run, never the end of the host.
    spill = new (spillPool) BIN_CACHE(spillFile->path, OpenCreate, SPILL_WINDOW, nullptr, HALT_NEVER);
    // With HALT_NEVER an open failure is only seen here, through IsOpen.
    if (spill->IsOpen()) return 0;
    DestroyInPool(spill);
    spill = nullptr;
    spillFailed = 1;
    return -1;
}

int16_t KAV_BASE_MEM_DM_POPULATER::WriteSpill(const char* bytes, int32_t n) {
    if (contentKind != CONTENT_LONG_TEXT) {
        if (spill->Write(bytes, 1, n) == n) return 0;
        spillFailed = 1;
        return -1;
    }
    int32_t start = 0;
    // The loop runs to i == n so the text after the last CR is written too: "ab\rcd" writes "ab",
    // then "cd".
    for (int32_t i = 0; i <= n; ++i) {
        if (i < n && bytes[i] != '\r') continue;
        if (i > start && spill->Write(bytes + start, 1, i - start) != i - start) {
            spillFailed = 1;
            return -1;
        }
        start = i + 1;
    }
    return 0;
}

int16_t KAV_BASE_MEM_DM_POPULATER::SpillBuffer() {
    const int16_t result = WriteSpill(buffer, length);
    // The buffer is emptied even when the write fails.
    length = 0;
    return result;
}

int16_t KAV_BASE_MEM_DM_POPULATER::FinishSpill() {
    int16_t result = SpillBuffer();
    // Both the close result and the cache's error flag are checked, so an earlier write error
    // inside the cache also fails the value; the cache is destroyed either way.
    if (spill->Close() != 0 || spill->ErrorFlag() != 0) {
        spillFailed = 1;
        result = -1;
    }
    DestroyInPool(spill);
    spill = nullptr;
    return result;
}

void KAV_BASE_MEM_DM_POPULATER::ReleaseSpill() {
    if (spill != nullptr) {
        DestroyInPool(spill);
        spill = nullptr;
    }
    // The buffer is emptied whether or not a cache was open.
    length = 0;
}

// ---------------------------------------------------------------- KAV_MEM_DM_POPULATER

KAV_MEM_DM_POPULATER::KAV_MEM_DM_POPULATER(MESSAGE_HANDLER* handler)
    : KAV_BASE_MEM_DM_POPULATER(handler), memberMemo(nullptr), memoRoot(nullptr) {
    // The memo is taken from the populater's own pool.
    memberMemo = new (PoolOf()) TEXT_MEMO();
}

KAV_MEM_DM_POPULATER::~KAV_MEM_DM_POPULATER() {
    delete memberMemo;
    memberMemo = nullptr;
}

SCHEMA_FIELD* KAV_MEM_DM_POPULATER::FindChild(const char* name) {
    // At depth 0 the record element maps to root whatever its name.
    if (depth == 0) return root;
    SCHEMA_FIELD* parent = Top();
    if (parent == nullptr) return nullptr;
    const uint16_t type = TypeOf(parent);
    if (IsContainerType(type)) {
        auto* container = static_cast<SCHEMA_FIELD_CONTAINER*>(parent);
        const SCHEMA_FIELD_INFO_CONTAINER* info = container->GetInfo();
        // The memo is kept per root; a record with another root starts it afresh.
        if (memoRoot != root) {
            memberMemo->Forget();
            memoRoot = root;
        }
        intptr_t index = -1;
        // The memo is asked first and the descriptor only on a miss; only names found as members
        // are kept.
        if (!memberMemo->Find(info, name, &index)) {
            index = info->FindChild(name);
            if (index >= 0) memberMemo->Keep(info, name, index);
        }
        return index < 0 ? nullptr : container->GetChild(static_cast<uint16_t>(index));
    }
    if (type == MDM_ARRAY) {
        if (strncmp(name, ELEMENT_PREFIX, ELEMENT_PREFIX_LENGTH) != 0) return nullptr;
        // The number is compared with the array's dimension, so e.g. "elem3" is accepted only when
        // the dimension is above 3.
        const int32_t index = ParseLong32(name + ELEMENT_PREFIX_LENGTH);
        auto* array = static_cast<SCHEMA_ARRAY_FIELD*>(parent);
        return index < 0 || index >= array->info->dimension ? nullptr : array->GetElement(static_cast<uint16_t>(index));
    }
    if (type == MDM_LIST) {
        if (strcmp(name, ITEM_NAME) != 0) return nullptr;
        auto* list = static_cast<SCHEMA_LIST_FIELD*>(parent);
        // Every "item" element appends a new item and hands back that current item.
        if (list->AppendItem() < 0) {
            MessageError(handler, "Error adding item to list %.*s\n", NAME_LIMIT, NameOf(list));
            return nullptr;
        }
        return list->GetCurrent();
    }
    // Other types have no children, so any element inside them is unknown.
    return nullptr;
}
