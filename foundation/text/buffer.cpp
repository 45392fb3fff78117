// String buffers. A write buffer never writes past its capacity: a text too long is cut.
#include "foundation/text/buffer.h"

#include <cstring>

namespace {

char* HeapCopy(const char* text) {
    const size_t length = strlen(text);
    char* copy = new char[length + 1];
    memcpy(copy, text, length + 1);
    return copy;
}

// Where an EXTERNAL_BUFFER over an array of size 0 points: only ever written with a NUL.
char EmptySink[1];

}  // namespace

STANDARD_READ_BUFFER::STANDARD_READ_BUFFER(const char* source, int16_t copy) {
    if (source == nullptr) source = "";
    if (copy) {
        CopyIn(source);
    } else {
        text = const_cast<char*>(source);  // a view: never written through
        owns = 0;
    }
}

STANDARD_READ_BUFFER::STANDARD_READ_BUFFER(const STANDARD_READ_BUFFER& other) : BASE_READ_BUFFER() {
    if (other.owns) {
        CopyIn(other.text);
    } else {
        text = other.text;
        owns = 0;
    }
}

STANDARD_READ_BUFFER::STANDARD_READ_BUFFER(STANDARD_READ_BUFFER&& other) noexcept : BASE_READ_BUFFER() {
    TakeOver(other);
}

STANDARD_READ_BUFFER& STANDARD_READ_BUFFER::operator=(STANDARD_READ_BUFFER other) noexcept {
    if (OnHeap()) delete[] text;
    TakeOver(other);
    return *this;
}

STANDARD_READ_BUFFER::~STANDARD_READ_BUFFER() {
    if (OnHeap()) delete[] text;
}

void STANDARD_READ_BUFFER::CopyIn(const char* source) {
    const size_t length = strlen(source);
    if (length < INLINE_SIZE) {
        memcpy(inlineText, source, length + 1);
        text = inlineText;
    } else {
        text = HeapCopy(source);
    }
    owns = 1;
}

void STANDARD_READ_BUFFER::TakeOver(STANDARD_READ_BUFFER& other) noexcept {
    owns = other.owns;
    if (other.owns != 0 && other.text == other.inlineText) {
        memcpy(inlineText, other.inlineText, strlen(other.inlineText) + 1);
        text = inlineText;
    } else {
        text = other.text;
    }
    other.owns = 0;
}

void BASE_BUFFER::Reserve(uint32_t, int16_t) {}

void BASE_BUFFER::Clear() {
    Reserve(0, 0);
    text[0] = '\0';
}

int16_t BASE_BUFFER::SetText(const char* source) {
    if (source == nullptr) {
        Clear();
        return 0;
    }
    if (source == text) return 0;
    // The whole length is compared (not its low 16 bits), so a text of 65,536 characters or more is cut too.
    const size_t length = strlen(source);
    Reserve(length > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(length), 0);
    if (length <= capacity) {
        memmove(text, source, length + 1);
        return 0;
    }
    memmove(text, source, capacity);
    text[capacity] = '\0';
    return 1;
}

EXTERNAL_BUFFER::EXTERNAL_BUFFER(char* array, uint16_t size) {
    text = size == 0 ? EmptySink : array;
    capacity = size == 0 ? 0 : static_cast<uint16_t>(size - 1);
}
