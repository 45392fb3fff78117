// Message handlers: the sinks through which the library writes human-readable text (syntax errors, load
// refusals, trace lines), with message counters and an indent level; and the process-wide trace log.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "foundation/memory/pool.h"

class TEXT_CACHE;

// Argument of BeginMessage.
enum MESSAGE_KIND : int16_t {
    KIND_INFO = 0,
    KIND_WARNING = 1,
    KIND_ERROR = 2,
};

// Four spaces per indent level, at most this many levels.
constexpr uint16_t MESSAGE_INDENT_WIDTH = 4;
constexpr uint16_t MESSAGE_MAX_INDENT = 64;
// Formatted messages are cut to this buffer, NUL included.
constexpr int32_t MESSAGE_FORMAT_SIZE = 1024;

// Handlers come from a pool (`new (pool) X(...)`) and are destroyed with delete, which gives the memory back.
// No handler adds a line end of its own: the format carries its "\n".
class MESSAGE_HANDLER : public NEW_VIA_POOL {
public:
    MESSAGE_HANDLER();
    virtual ~MESSAGE_HANDLER() = default;
    MESSAGE_HANDLER(const MESSAGE_HANDLER&) = delete;
    MESSAGE_HANDLER& operator=(const MESSAGE_HANDLER&) = delete;

    // The counters to 0 and the indent to 0.
    virtual void Reset();
    // Counts the message by kind and, in handlers with an indent, writes the indent.
    virtual void BeginMessage(int16_t kind);
    virtual void EndMessage() {}
    virtual void WriteIndent() {}
    virtual void SetIndent(uint16_t) {}
    virtual uint16_t GetIndent() { return 0; }
    // Called after every change of the counters.
    virtual void CountsChanged() {}
    virtual void WriteText(const char* text) = 0;
    // A record's load message, "field;text" (what the populater could not load). A handler that keeps a
    // run's messages makes messages of these writes alone, never of a text, whatever the text holds; any
    // other handler writes a load message as text.
    virtual void WriteLoadText(const char* text) { WriteText(text); }

    void ResetIndent() { SetIndent(0); }
    // Formats into MESSAGE_FORMAT_SIZE bytes (cut, never overrun) and writes the result: as text, or as a
    // load message.
    void WriteFormatted(const char* format, va_list args, bool loadMessage = false);

    uint16_t Errors() const { return errors; }
    uint16_t Warnings() const { return warnings; }
    uint16_t Messages() const { return messages; }

protected:
    uint16_t errors;
    uint16_t warnings;
    uint16_t messages;
};

// A handler with an indent level, written before the first text of every message.
class BASE_MESSAGE_HANDLER : public MESSAGE_HANDLER {
public:
    BASE_MESSAGE_HANDLER();

    void BeginMessage(int16_t kind) override;
    void WriteIndent() override;
    void SetIndent(uint16_t level) override { indent = level; }
    uint16_t GetIndent() override { return indent; }

protected:
    uint16_t indent;
};

// Writes to a text file that a derived class opens and owns; never closes it itself.
class TEXT_CACHE_BASED_MESSAGE_HANDLER : public BASE_MESSAGE_HANDLER {
public:
    void WriteText(const char* text) override;

protected:
    TEXT_CACHE* file = nullptr;
};

// Creates path empty (or ends the process when it cannot) and writes to it until destroyed.
class FILE_BASED_MESSAGE_HANDLER : public TEXT_CACHE_BASED_MESSAGE_HANDLER {
public:
    explicit FILE_BASED_MESSAGE_HANDLER(const char* path);
    ~FILE_BASED_MESSAGE_HANDLER() override;
};

// The debug log: like the file handler, but every message is written through to the file when it ends, and
// only a plain file is made or emptied at its name (OpenCreatePlain): a link, a pipe, a device or a
// directory there ends the process as a log that cannot be created.
class DEBUG_FILE_BASED_MESSAGE_HANDLER : public BASE_MESSAGE_HANDLER {
public:
    explicit DEBUG_FILE_BASED_MESSAGE_HANDLER(const char* path);
    ~DEBUG_FILE_BASED_MESSAGE_HANDLER() override;

    void EndMessage() override;
    void WriteText(const char* text) override;

protected:
    TEXT_CACHE* file;
};

// Discards everything.
class NO_MESSAGE_HANDLER : public BASE_MESSAGE_HANDLER {
public:
    void WriteText(const char*) override {}
};

// One message: BeginMessage of the kind, the formatted text, EndMessage.
void MessageError(MESSAGE_HANDLER* handler, const char* format, ...) __attribute__((format(printf, 2, 3)));
void MessageWarning(MESSAGE_HANDLER* handler, const char* format, ...) __attribute__((format(printf, 2, 3)));
void MessageInfo(MESSAGE_HANDLER* handler, const char* format, ...) __attribute__((format(printf, 2, 3)));
// One load message ("field;text") of the kind: as MessageError or MessageWarning, written through
// WriteLoadText.
void MessageLoad(MESSAGE_HANDLER* handler, int16_t kind, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// A piece of a message begun by the caller: no count, no indent, no EndMessage.
void MessageText(MESSAGE_HANDLER* handler, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The process-wide trace log, chosen once when the library is attached; null before and after.
extern MESSAGE_HANDLER* TraceMessageHandler;
// The trace log discards everything.
void CreateNoTraceHandler(POOL* pool);
// The trace log is the file path, created empty now.
void CreateDebugTraceHandler(POOL* pool, const char* path);
// Destroys the trace handler (closing its file) and sets it to null.
void DeleteTraceHandler();
