// Lexer inputs. The text-mode fold is our own, so a file reads the same on every platform.
#include "foundation/xml_syntax/lexer_input.h"

#include <cstring>

#include "foundation/files/file_layer.h"
#include "foundation/port/native_file.h"

FILE_LEXER_INPUT::~FILE_LEXER_INPUT() {
    if (handle >= 0) FileClose(handle);
}

int16_t FILE_LEXER_INPUT::Open(const char* path) {
    // Tested before opening: opening a pipe would wait for a writer, and a device may never end.
    char mapped[MAPPED_PATH_SIZE];
    if (MapLogicalDrive(mapped, sizeof mapped, path) == nullptr || RegularNativeFile(mapped) != 0) return -1;
    handle = FileOpen(path, FILE_READ);
    return handle >= 0 ? 0 : -1;
}

int32_t FILE_LEXER_INPUT::Read(char* out, int32_t room) {
    return handle < 0 ? -1 : ReadNativeFile(handle, out, room);
}

int32_t STRING_LEXER_INPUT::Read(char* out, int32_t room) {
    const int32_t n = remaining < room ? remaining : room;
    memcpy(out, text, static_cast<size_t>(n));
    text += n;
    remaining -= n;
    return n;
}

TEXT_MODE_LEXER_INPUT::TEXT_MODE_LEXER_INPUT(LEXER_INPUT& source)
    : source(source), raw(new char[BLOCK_SIZE]), rawPosition(0), rawEnd(0), failed(false), atEnd(false) {}

TEXT_MODE_LEXER_INPUT::~TEXT_MODE_LEXER_INPUT() {
    delete[] raw;
}

bool TEXT_MODE_LEXER_INPUT::FillRaw() {
    if (atEnd) return false;
    const int32_t kept = rawEnd - rawPosition;
    memmove(raw, raw + rawPosition, static_cast<size_t>(kept));
    rawPosition = 0;
    rawEnd = kept;
    const int32_t n = source.Read(raw + kept, BLOCK_SIZE - kept);
    if (n <= 0) {
        failed = n < 0;
        atEnd = true;
        return false;
    }
    rawEnd += n;
    return true;
}

int32_t TEXT_MODE_LEXER_INPUT::Read(char* out, int32_t room) {
    int32_t produced = 0;
    while (produced < room) {
        if (rawPosition == rawEnd && !FillRaw()) break;
        const char* from = raw + rawPosition;
        const int32_t n = rawEnd - rawPosition < room - produced ? rawEnd - rawPosition : room - produced;
        const char* cr = static_cast<const char*>(memchr(from, '\r', static_cast<size_t>(n)));
        const int32_t plain = cr == nullptr ? n : static_cast<int32_t>(cr - from);
        memcpy(out + produced, from, static_cast<size_t>(plain));
        produced += plain;
        rawPosition += plain;
        if (cr == nullptr) continue;
        // At a CR: what it becomes depends on the byte after it, which may not have been read yet.
        if (rawPosition + 1 == rawEnd && !FillRaw()) {
            out[produced++] = '\r';
            ++rawPosition;
            continue;
        }
        const bool pair = raw[rawPosition + 1] == '\n';
        out[produced++] = pair ? '\n' : '\r';
        rawPosition += pair ? 2 : 1;
    }
    return produced == 0 && failed ? -1 : produced;
}
