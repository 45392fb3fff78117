// The record populater: turns the element events of one record of a submission file into values of the
// record object. It keeps a stack of the fields that the open elements stand for, collects each element's
// text and stores it through the field's own setter at the element's end. Whatever it cannot load becomes
// a load message ("field;text", written as one: MessageLoad) to its handler and, for a value, the field's
// "failed" flag; nothing here stops the reading. Its memory is fixed: one value buffer, and a spill file
// for long memo and blob values.
#pragma once

#include <cstdint>

#include "foundation/memory/pool.h"
#include "foundation/messages/message_handler.h"

class SCHEMA_FIELD;
class POS_CACHE;
class TEXT_MEMO;
class KAV_TEMPORARY_FILE;

// A value is collected in a buffer of this many characters (and a NUL); a longer scalar is cut to it, a
// longer memo or blob goes on in the spill file.
constexpr int32_t POPULATER_VALUE_LIMIT = 20000;
// Open elements of one record: the record element and 30 levels inside it.
constexpr uint16_t POPULATER_STACK_SIZE = 32;

// What the text of the open element is collected as.
enum POPULATER_CONTENT : int16_t {
    CONTENT_NONE = -1,      // containers, repeating fields, skipped elements: text is ignored
    CONTENT_SCALAR = 0,     // the field's text
    CONTENT_LONG_TEXT = 1,  // a memo
    CONTENT_BINARY = 2,     // a blob, written as pairs of hex digits
};

class KAV_BASE_MEM_DM_POPULATER : public NEW_VIA_POOL {
public:
    // Takes the value buffer from its own pool, right after itself.
    explicit KAV_BASE_MEM_DM_POPULATER(MESSAGE_HANDLER* handler);
    // Deletes the spill file, if one was made.
    virtual ~KAV_BASE_MEM_DM_POPULATER();
    KAV_BASE_MEM_DM_POPULATER(const KAV_BASE_MEM_DM_POPULATER&) = delete;
    KAV_BASE_MEM_DM_POPULATER& operator=(const KAV_BASE_MEM_DM_POPULATER&) = delete;

    // The field an element of this name stands for below the open element (the record's root for the
    // record element, whatever its name), or null when there is none.
    virtual SCHEMA_FIELD* FindChild(const char* name) = 0;
    // Non-zero makes StartElement skip the field's element with everything inside it.
    virtual int16_t SkipField(SCHEMA_FIELD* field);

    // Before every record: nothing open, nothing collected.
    void Reset();
    // 0 the element's field is open, 1 the element is skipped, -1 refused (a load message was written and
    // the element is skipped with its subtree).
    int16_t StartElement(const char* name);
    // 1 while skipping; ApplyBiu's result for "biu"; -1 for any other attribute (ignored, with a warning).
    int16_t Attribute(const char* name, const char* value);
    // Character data in deliveries of any size. 0 while skipping, else 0, 1 when the value was cut, or -1
    // when the value is refused (its remaining content is then ignored).
    int16_t Characters(const char* text, int32_t length);
    // 1 for a skipped element, else the result of storing the value (negative for a refusal, which also
    // sets the field's "failed" flag). The name is not compared: the parser pairs the tags.
    int16_t EndElement(const char* name);
    // The spill file could not be made, written or closed whole at some value: the run's own file failed,
    // so the run gives up (the value itself was refused with a load message).
    bool HasFailed() const { return spillFailed != 0; }

    MESSAGE_HANDLER* handler;  // not owned
    SCHEMA_FIELD* root;        // the record's root field, set by the owner

protected:
    // The field of the innermost open element that is not skipped; null when none.
    SCHEMA_FIELD* Top() const;
    void EnterSkipped();
    void LeaveSkipped();

    void BeginField(SCHEMA_FIELD* field);
    int16_t AppendText(const char* text, int32_t n);
    int16_t AppendScalar(const char* text, int32_t n);
    int16_t AppendLongText(const char* text, int32_t n);
    int16_t AppendHex(const char* text, int32_t n);
    static int16_t HexDigitValue(char ch);
    int16_t EndField(SCHEMA_FIELD* field);
    int16_t StoreValue(SCHEMA_FIELD* field);
    int16_t StoreTime(SCHEMA_FIELD* field);
    int16_t StoreLong(SCHEMA_FIELD* field);
    int16_t ApplyBiu(SCHEMA_FIELD* field, const char* value);
    int16_t SaveList(SCHEMA_FIELD* item);
    // Closes a spill cache and empties the buffer; the spill file stays for the next long value.
    void ReleaseSpill();
    // Drops what was collected for the open element and ignores the rest of its content.
    void IgnoreContent();

    // The spill: a cache on the spill file, made with the file at the first long value. 0, or -1 when the
    // temporary directory takes no file (the value is then refused).
    int16_t OpenSpill();
    // Bytes to the spill (memo text without its CR characters, as the buffer would store it); 0 or -1.
    int16_t WriteSpill(const char* bytes, int32_t n);
    // The buffer to the spill, emptied; 0 or -1.
    int16_t SpillBuffer();
    // The buffer to the spill and the spill closed, so the file holds the whole value; 0 or -1.
    int16_t FinishSpill();

    uint32_t depth;  // open elements, skipped ones included: as wide as the skip counts together
    SCHEMA_FIELD* stack[POPULATER_STACK_SIZE];
    uint16_t skip;
    uint32_t skipBeyond;  // skipped levels past what skip counts (a file may nest without limit)
    int16_t contentKind;
    char* buffer;  // POPULATER_VALUE_LIMIT + 1 bytes
    int32_t length;
    int16_t pendingDigit;  // the high digit of a hex pair whose low digit has not arrived yet, else -1
    uint8_t truncated;     // the open scalar was already reported cut
    POOL* spillPool;       // holds the spill file and the open spill cache, nothing else
    KAV_TEMPORARY_FILE* spillFile;
    POS_CACHE* spill;  // open while a long memo or blob value is collected
    uint16_t spillFailed;
};

class KAV_MEM_DM_POPULATER : public KAV_BASE_MEM_DM_POPULATER {
public:
    // Takes its member memo from its own pool, after the value buffer.
    explicit KAV_MEM_DM_POPULATER(MESSAGE_HANDLER* handler);
    ~KAV_MEM_DM_POPULATER() override;

    // Below a link, aggregate, table or union: the member of that name (case counts). Below an array:
    // "elem" and the element number from 0. Below a list: "item", which appends an item and gives it.
    SCHEMA_FIELD* FindChild(const char* name) override;

private:
    // The member number each name was found at, per container descriptor: descriptors never change, and a
    // record names the same members again and again. Names that are no member are not kept. The memo
    // holds for the descriptors below memoRoot; another root starts it afresh.
    TEXT_MEMO* memberMemo;
    SCHEMA_FIELD* memoRoot;
};
