// String buffers: the parameter objects through which texts cross the field interface.
// A read buffer carries a text (viewed, or an owned heap copy); a write buffer is a caller's fixed array
// into which a callee writes a text, cutting it to the capacity and saying so. Plain classes, not pool ones.
#pragma once

#include <cstddef>
#include <cstdint>

class BASE_READ_BUFFER {
public:
    BASE_READ_BUFFER() = default;
    virtual ~BASE_READ_BUFFER() = default;

    const char* Text() const { return text; }

    char* text = nullptr;  // set by the derived classes
};

// A text viewed (copy 0: the caller's text must outlive the buffer) or owned as a heap copy (copy 1).
// Returned by value from SCHEMA_FIELD::GetTextBuffer: copying duplicates an owned text, moving hands it over.
class STANDARD_READ_BUFFER : public BASE_READ_BUFFER {
public:
    STANDARD_READ_BUFFER(const char* text, int16_t copy);
    STANDARD_READ_BUFFER(const STANDARD_READ_BUFFER& other);
    STANDARD_READ_BUFFER(STANDARD_READ_BUFFER&& other) noexcept;
    STANDARD_READ_BUFFER& operator=(STANDARD_READ_BUFFER other) noexcept;
    ~STANDARD_READ_BUFFER() override;

    int16_t owns = 0;  // 1: text is a copy of the buffer's own, freed with it

private:
    // Most copies that cross the field interface are short values (a date, a time, a number), and copying a
    // value from field to field, as loading a list item does for each of its members, makes one each: a
    // text that fits is kept inside the buffer instead of on the heap.
    static constexpr size_t INLINE_SIZE = 32;

    void CopyIn(const char* source);
    // Takes other's text over, as a move does.
    void TakeOver(STANDARD_READ_BUFFER& other) noexcept;
    bool OnHeap() const { return owns != 0 && text != inlineText; }

    char inlineText[INLINE_SIZE];
};

// A write buffer: at most capacity characters plus the NUL.
class BASE_BUFFER : public BASE_READ_BUFFER {
public:
    ~BASE_BUFFER() override = default;

    // Asks for room for a text of this length before it is written; the buffers here cannot grow.
    virtual void Reserve(uint32_t length, int16_t flag);
    // Reserve(0, 0), then the empty text.
    void Clear();
    // Stores text, cut to capacity characters; 1 when it had to be cut, else 0. A null text clears;
    // the buffer's own text leaves it as it is.
    int16_t SetText(const char* text);

    uint16_t capacity = 0;  // most characters the text may hold, the NUL not counted

protected:
    BASE_BUFFER() = default;
};

// A write buffer over a caller's array of size bytes: capacity size - 1 (size 0 is treated as size 1,
// with nothing ever written to the caller's array).
class EXTERNAL_BUFFER : public BASE_BUFFER {
public:
    EXTERNAL_BUFFER(char* array, uint16_t size);
    ~EXTERNAL_BUFFER() override = default;
};
