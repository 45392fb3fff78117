// Comma-separated files: a reader that scans a text file field by field with two characters of look-ahead,
// and a writer that separates and quotes fields. Both sit on a TEXT_CACHE, so CR never reaches the reader
// and every row the writer ends is CR LF on disk. Readers and writers must be created in a pool.
#pragma once

#include <cstdint>

#include "foundation/files/cache.h"
#include "foundation/memory/pool.h"

// Reads a file line by line: NextLine enters a line (the first one too), NextField takes its fields.
// Malformed quoting is read by the rules, never refused; a field never spans lines. A file that cannot be
// opened ends the process (the cache's fatal open failure).
class CSV_READER : public NEW_VIA_POOL {
public:
    explicit CSV_READER(const char* path);
    ~CSV_READER();
    CSV_READER(const CSV_READER&) = delete;
    CSV_READER& operator=(const CSV_READER&) = delete;

    // Back to the start: the reader stands at the end of an imaginary line before the first.
    void Rewind();
    // Skips the rest of the line and its LF: 0 on a further line (an empty one included), -1 at the end.
    int16_t NextLine();
    // -1 when the line has no more fields; else the next field into out (at most size - 1 characters, the
    // rest skipped; terminated when size is not 0) and 0.
    int16_t NextField(char* out, uint16_t size);

private:
    void Advance();
    void Store(int16_t ch);
    void ReadQuotedField();
    void ReadPlainField();
    bool AtLineEnd(int16_t ch) const;

    TEXT_CACHE* input;
    int16_t current;
    int16_t next;
    char* write;
    uint16_t room;
};

class BASE_CSV_WRITER : public NEW_VIA_POOL {
protected:
    BASE_CSV_WRITER() : fields(0), output(nullptr) {}

    uint16_t fields;  // written in the current row
    TEXT_CACHE* output;
};

// Writes rows: every field but the first of a row after a comma, EndRow ends the row. Destroying the writer
// closes the file (a row without EndRow stays without its line end). Open and write failures end the process,
// unless the writer is made with HALT_NEVER: then they are the caller's to see (IsOpen, Close).
class CSV_WRITER : public BASE_CSV_WRITER {
public:
    // append 0: the file is created or emptied, a regular file or a character device only (OpenCreateOutput:
    // a pipe or a socket at the path is refused at once); otherwise rows are added at its end (created when
    // missing).
    CSV_WRITER(const char* path, int16_t append, CACHE_HALT_FLAGS haltFlags = HALT_ON_FAILURE);
    ~CSV_WRITER();
    CSV_WRITER(const CSV_WRITER&) = delete;
    CSV_WRITER& operator=(const CSV_WRITER&) = delete;

    // The file could be opened.
    bool IsOpen() const;
    // The file is not open, or a write to it has failed.
    bool HasFailed() const;
    // Writes back what is pending and closes the file: 0, or -1 when the file is not open or a write to it
    // failed (nothing more is written after the first failure).
    int16_t Close();
    // From now on the file holds whole rows only: a write that fails, the one at Close included, cuts it
    // back to its last whole row, and so does the fatal-error routine before the process ends.
    void KeepWholeRows();
    // Lowers the length the file may reach (CACHE::LimitLength): for tests.
    void LimitLength(int32_t bytes);

    // The value as "%ld"; with blankIfZero a 0 leaves the field empty.
    void WriteNumber(int32_t value, int16_t blankIfZero);
    // Quoted when it holds a comma, a double quote, CR or LF (its quotes then doubled), or when forceQuotes
    // is set. Null is the empty text.
    void WriteText(const char* text, int16_t forceQuotes);
    void EndRow();

private:
    void Separate();
    void WriteEscaped(const char* text);
};
