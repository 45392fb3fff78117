// The byte sources a lexer scans: a file or a text in memory, taken as they are, and a text-mode reader over
// either that folds each CR LF pair into one LF, as the checker's "file read as text" asks. Files are read
// in large blocks through the file layer.
#pragma once

#include <cstdint>

class LEXER_INPUT {
public:
    virtual ~LEXER_INPUT() = default;
    // Fills up to room (> 0) bytes of out: the number given, 0 at the end of the input, -1 on a read failure.
    virtual int32_t Read(char* out, int32_t room) = 0;
    // Starts the input again from its first byte: 0, or -1 when it cannot (the input is then as it was).
    virtual int16_t Rewind() { return -1; }
};

class FILE_LEXER_INPUT : public LEXER_INPUT {
public:
    FILE_LEXER_INPUT() : handle(-1) {}
    ~FILE_LEXER_INPUT() override;
    FILE_LEXER_INPUT(const FILE_LEXER_INPUT&) = delete;
    FILE_LEXER_INPUT& operator=(const FILE_LEXER_INPUT&) = delete;

    // 0, or -1 when path is not a regular file that we can open for reading.
    int16_t Open(const char* path);
    int32_t Read(char* out, int32_t room) override;
    int16_t Rewind() override;

private:
    int32_t handle;
};

class STRING_LEXER_INPUT : public LEXER_INPUT {
public:
    STRING_LEXER_INPUT(const char* text, int32_t length) : start(text), length(length), text(text), remaining(length) {}
    int32_t Read(char* out, int32_t room) override;
    int16_t Rewind() override;

private:
    const char* start;
    int32_t length;
    const char* text;
    int32_t remaining;
};

// CR LF arrives as LF; a lone CR, a CR at the very end and Ctrl-Z bytes pass unchanged. The source's bytes
// are read straight into the reader's buffer and folded there.
class TEXT_MODE_LEXER_INPUT : public LEXER_INPUT {
public:
    // The most it asks of its source at once.
    static constexpr int32_t BLOCK_SIZE = 65536;

    explicit TEXT_MODE_LEXER_INPUT(LEXER_INPUT& source)
        : source(source), pendingCr(false), extra(-1), failed(false), atEnd(false) {}

    int32_t Read(char* out, int32_t room) override;
    // Rewinds the source and forgets what was held back.
    int16_t Rewind() override;

private:
    // A CR held back with room for one byte only: decided by the byte after it, read aside.
    int32_t DecideCr(char* out);

    LEXER_INPUT& source;
    bool pendingCr;  // the last byte read was a CR whose next byte is not known yet
    int32_t extra;   // a byte read aside after such a CR and not given yet (never a CR), or -1
    bool failed;
    bool atEnd;
};
