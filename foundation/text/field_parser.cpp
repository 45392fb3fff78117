// FIELD_PARSER: one pool copy of the text cut at every delimiter, and an array of field starts.
#include "foundation/text/field_parser.h"

#include <cstring>

FIELD_PARSER::FIELD_PARSER(const char* text, char delimiter) {
    // The length is counted in 16 bits; longer texts keep only the first 65,535 characters.
    const size_t fullLength = text == nullptr ? 0 : strlen(text);
    const int32_t n = fullLength > UINT16_MAX ? UINT16_MAX : static_cast<int32_t>(fullLength);
    if (n == 0) return;
    POOL* pool = PoolOf();
    copy = static_cast<char*>(pool->Allocate(n + 1));
    memcpy(copy, text, static_cast<size_t>(n));
    copy[n] = '\0';
    count = 1;
    for (int32_t i = 0; i < n; ++i) {
        if (copy[i] == delimiter) {
            ++count;
            copy[i] = '\0';
        }
    }
    fields = static_cast<char**>(pool->Allocate(count * static_cast<int32_t>(sizeof(char*))));
    fields[0] = copy;
    int32_t next = 1;
    for (int32_t i = 0; i < n && next < count; ++i)
        if (copy[i] == '\0') fields[next++] = copy + i + 1;
}
