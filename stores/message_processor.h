// The message store of a validation run: every finding (level, rule id, tag, text) as one line of a scratch
// text file, with a B-tree from the message number to the line, and counts per level. Messages live on
// disk, so the store's memory is fixed however many messages a record or a file gives.
#pragma once

#include <cstdint>

#include "foundation/memory/pool.h"

class BTREE;
class TEXT_CACHE;
class KAV_TEMPORARY_FILE;

// A stored tag or text longer than this is cut to it; the host and the result file never read more back.
constexpr uint16_t MESSAGE_TAG_LIMIT = 255;
constexpr uint16_t MESSAGE_TEXT_LIMIT = 511;
constexpr uint16_t MESSAGE_LEVEL_COUNT = 5;

class KAV_MESSAGE_PROCESSOR : public NEW_VIA_POOL {
public:
    // Messages of a level above maxLevel are dropped (65535 keeps every level). Makes the two scratch
    // files in the temporary directory; when it takes no file the store is not ready (IsReady) and keeps
    // nothing. The files are the run's own: when one cannot be written or read (a full device) the store
    // has failed (HasFailed), keeps and gives nothing more, and the run gives up; the host goes on.
    explicit KAV_MESSAGE_PROCESSOR(uint16_t maxLevel);
    ~KAV_MESSAGE_PROCESSOR();
    KAV_MESSAGE_PROCESSOR(const KAV_MESSAGE_PROCESSOR&) = delete;
    KAV_MESSAGE_PROCESSOR& operator=(const KAV_MESSAGE_PROCESSOR&) = delete;

    bool IsReady() const { return index != nullptr && !HasFailed(); }
    // A scratch file could not be made whole, written or read: what the store holds is not every message.
    bool HasFailed() const;

    // Forgets every message: numbering restarts at 1. 0, or -1 when the store has failed (a file could not
    // be emptied, now or before).
    int16_t Clear();
    // What every check calls: AddEntry (level, 0, ruleId, tag, text).
    void AddMessage(int32_t level, int32_t ruleId, const char* tag, const char* text);
    // Stores one message unless its level (as an unsigned number) is above maxLevel. Null texts are empty.
    void AddEntry(uint32_t level, int32_t reserved, int32_t ruleId, const char* tag, const char* text);
    // Message index (from 1): 0 and the five outputs (tag and text cut to their sizes less one; a buffer
    // of size below 1 receives nothing), or -1 with nothing written when there is no such message or the
    // store has failed.
    int32_t GetEntry(uint32_t index, int32_t* level, int32_t reserved, int32_t* ruleId, char* tag, int16_t tagSize,
                     char* text, int16_t textSize);
    // Counts a stored message: its level's count (levels 1 to 5 only) and the total.
    void CountLevel(int32_t level);

    uint32_t Total() const { return total; }
    // The count of level 1 to 5; 0 for any other level.
    uint32_t CountOf(int32_t level) const;

private:
    void WriteLine(uint32_t level, int32_t ruleId, const char* tag, const char* text);

    KAV_TEMPORARY_FILE* textFile;
    KAV_TEMPORARY_FILE* indexFile;
    BTREE* index;
    TEXT_CACHE* text;
    uint32_t total;
    uint32_t count[MESSAGE_LEVEL_COUNT];
    uint16_t maxLevel;
    // The text file failed: its cache's error flag, kept, as a rewind or an emptying clears the cache's own.
    uint16_t textFailed;
};
