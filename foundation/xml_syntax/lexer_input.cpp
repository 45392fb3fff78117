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

int16_t FILE_LEXER_INPUT::Rewind() {
    return handle >= 0 && SeekNativeFile(handle, 0, 0) == 0 ? 0 : -1;
}

int16_t STRING_LEXER_INPUT::Rewind() {
    text = start;
    remaining = length;
    return 0;
}

int32_t STRING_LEXER_INPUT::Read(char* out, int32_t room) {
    const int32_t n = remaining < room ? remaining : room;
    memcpy(out, text, static_cast<size_t>(n));
    text += n;
    remaining -= n;
    return n;
}

int16_t TEXT_MODE_LEXER_INPUT::Rewind() {
    if (source.Rewind() != 0) return -1;
    pendingCr = false;
    extra = -1;
    failed = false;
    atEnd = false;
    return 0;
}

int32_t TEXT_MODE_LEXER_INPUT::DecideCr(char* out) {
    pendingCr = false;
    char next = '\0';
    const int32_t n = atEnd ? 0 : source.Read(&next, 1);
    if (n <= 0) {
        if (!atEnd) failed = n < 0;
        atEnd = true;
        *out = '\r';
    } else if (next == '\n') {
        *out = '\n';
    } else {
        *out = '\r';
        if (next == '\r') {
            pendingCr = true;
        } else {
            extra = static_cast<unsigned char>(next);
        }
    }
    return 1;
}

int32_t TEXT_MODE_LEXER_INPUT::Read(char* out, int32_t room) {
    for (;;) {
        int32_t have = 0;
        if (extra >= 0) {
            out[have++] = static_cast<char>(extra);
            extra = -1;
            if (have == room) return have;
        }
        if (pendingCr && have + 1 == room) return have + DecideCr(out + have);
        const int32_t start = have;
        // A CR held back last time goes in front of the new bytes and is folded with them.
        if (pendingCr) {
            out[have++] = '\r';
            pendingCr = false;
        }
        if (!atEnd) {
            const int32_t n = source.Read(out + have, room - have < BLOCK_SIZE ? room - have : BLOCK_SIZE);
            if (n <= 0) {
                failed = n < 0;
                atEnd = true;
            } else {
                have += n;
            }
        }
        // Fold in place: the text only shrinks, so what is written never overtakes what is read.
        int32_t written = start;
        for (int32_t read = start; read < have;) {
            const char* cr = static_cast<const char*>(memchr(out + read, '\r', static_cast<size_t>(have - read)));
            const int32_t plain = cr == nullptr ? have - read : static_cast<int32_t>(cr - (out + read));
            if (written != read) memmove(out + written, out + read, static_cast<size_t>(plain));
            written += plain;
            read += plain;
            if (cr == nullptr) break;
            if (read + 1 < have) {
                const bool pair = out[read + 1] == '\n';
                out[written++] = pair ? '\n' : '\r';
                read += pair ? 2 : 1;
            } else if (atEnd) {
                out[written++] = '\r';  // a CR at the very end stays
                ++read;
            } else {
                pendingCr = true;  // its fate waits for the next byte
                ++read;
            }
        }
        if (written > 0) return written;
        if (atEnd) return failed ? -1 : 0;
        // Only a held-back CR came in: read on.
    }
}
