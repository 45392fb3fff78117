// Message handlers and the trace log. Formatting is bounded; the file handlers write through TEXT_CACHE,
// so their files have CR LF line ends and a failure to create or write them ends the process.
#include "foundation/messages/message_handler.h"

#include "foundation/files/cache.h"
#include "foundation/port/c_locale.h"

MESSAGE_HANDLER* TraceMessageHandler = nullptr;

namespace {

// The window size given to every handler file's TEXT_CACHE.
constexpr uint16_t HANDLER_FILE_WINDOW = 512;

// Enough spaces for the deepest indent; an indent is the tail of this text.
constexpr char INDENT_SPACES[] =
    "                                                                                                    "
    "                                                                                                    "
    "                                                        ";
// The assert keeps the text exactly MESSAGE_MAX_INDENT levels long, so the offset computed in
// WriteIndent never points before its start.
static_assert(sizeof INDENT_SPACES - 1 == MESSAGE_INDENT_WIDTH * MESSAGE_MAX_INDENT);

// The handler's file, taken from the handler's own pool just after the handler, so both go back in order.
TEXT_CACHE* CreateHandlerFile(const MESSAGE_HANDLER* handler, const char* path, int16_t mode) {
    // The handler's destructor destroys this file before the handler itself is released, and each
    // release rewinds the pool to its own mark in last-in-first-out order.
    return new (handler->PoolOf()) TEXT_CACHE(path, mode, HANDLER_FILE_WINDOW, nullptr, HALT_ON_FAILURE);
}

void WriteToFile(TEXT_CACHE* file, const char* text) {
    if (file != nullptr) file->PutString(text);
}

// A null handler is ignored. BeginMessage counts and writes the indent before any text, and
// EndMessage runs last, which is where the debug handler flushes.
void WriteMessage(MESSAGE_HANDLER* handler, int16_t kind, const char* format, va_list args,
                  bool loadMessage = false) {
    if (handler == nullptr) return;
    handler->BeginMessage(kind);
    handler->WriteFormatted(format, args, loadMessage);
    handler->EndMessage();
}

}  // namespace

// Reset is virtual but runs here in the base constructor, so only MESSAGE_HANDLER's own versions
// are reached: SetIndent and CountsChanged do nothing, and the indent comes from
// BASE_MESSAGE_HANDLER's initializer.
MESSAGE_HANDLER::MESSAGE_HANDLER() : errors(0), warnings(0), messages(0) {
    Reset();
}

void MESSAGE_HANDLER::Reset() {
    errors = 0;
    warnings = 0;
    messages = 0;
    ResetIndent();
    CountsChanged();
}

// Info messages raise only the total count.
void MESSAGE_HANDLER::BeginMessage(int16_t kind) {
    if (kind == KIND_ERROR) ++errors;
    else if (kind == KIND_WARNING) ++warnings;
    ++messages;
    CountsChanged();
}

// A null format writes nothing at all; a longer result is cut to MESSAGE_FORMAT_SIZE - 1
// characters.
void MESSAGE_HANDLER::WriteFormatted(const char* format, va_list args, bool loadMessage) {
    if (format == nullptr) return;
    char text[MESSAGE_FORMAT_SIZE];
    FormatBoundedV(text, sizeof text, format, args);
    if (loadMessage) WriteLoadText(text);
    else WriteText(text);
}

BASE_MESSAGE_HANDLER::BASE_MESSAGE_HANDLER() : indent(0) {}

void BASE_MESSAGE_HANDLER::BeginMessage(int16_t kind) {
    MESSAGE_HANDLER::BeginMessage(kind);
    WriteIndent();
}

// Deeper indents are written as MESSAGE_MAX_INDENT levels. Example: an indent of 3 starts (64 - 3)
// * 4 = 244 bytes in, which leaves 12 spaces.
void BASE_MESSAGE_HANDLER::WriteIndent() {
    const uint16_t levels = indent < MESSAGE_MAX_INDENT ? indent : MESSAGE_MAX_INDENT;
    WriteText(INDENT_SPACES + (MESSAGE_MAX_INDENT - levels) * MESSAGE_INDENT_WIDTH);
}

void TEXT_CACHE_BASED_MESSAGE_HANDLER::WriteText(const char* text) {
    WriteToFile(file, text);
}

// OpenCreate empties the file; the TEXT_CACHE ends the process when it cannot.
FILE_BASED_MESSAGE_HANDLER::FILE_BASED_MESSAGE_HANDLER(const char* path) {
    file = CreateHandlerFile(this, path, OpenCreate);
}

// Cleared after destruction so that later writes find null and write nothing.
FILE_BASED_MESSAGE_HANDLER::~FILE_BASED_MESSAGE_HANDLER() {
    DestroyInPool(file);
    file = nullptr;
}

DEBUG_FILE_BASED_MESSAGE_HANDLER::DEBUG_FILE_BASED_MESSAGE_HANDLER(const char* path)
    : file(CreateHandlerFile(this, path, OpenCreatePlain)) {}

DEBUG_FILE_BASED_MESSAGE_HANDLER::~DEBUG_FILE_BASED_MESSAGE_HANDLER() {
    DestroyInPool(file);
}

// Flushing at the end of every message keeps the log on disk up to the last whole message.
void DEBUG_FILE_BASED_MESSAGE_HANDLER::EndMessage() {
    if (file != nullptr) file->Flush();
}

void DEBUG_FILE_BASED_MESSAGE_HANDLER::WriteText(const char* text) {
    WriteToFile(file, text);
}

void MessageError(MESSAGE_HANDLER* handler, const char* format, ...) {
    va_list args;
    va_start(args, format);
    WriteMessage(handler, KIND_ERROR, format, args);
    va_end(args);
}

void MessageWarning(MESSAGE_HANDLER* handler, const char* format, ...) {
    va_list args;
    va_start(args, format);
    WriteMessage(handler, KIND_WARNING, format, args);
    va_end(args);
}

void MessageInfo(MESSAGE_HANDLER* handler, const char* format, ...) {
    va_list args;
    va_start(args, format);
    WriteMessage(handler, KIND_INFO, format, args);
    va_end(args);
}

// Only the path through WriteLoadText differs from the other Message functions; the kind is
// counted as given.
void MessageLoad(MESSAGE_HANDLER* handler, int16_t kind, const char* format, ...) {
    va_list args;
    va_start(args, format);
    WriteMessage(handler, kind, format, args, true);
    va_end(args);
}

// No BeginMessage or EndMessage, so the counters and the indent stay as they are.
void MessageText(MESSAGE_HANDLER* handler, const char* format, ...) {
    if (handler == nullptr) return;
    va_list args;
    va_start(args, format);
    handler->WriteFormatted(format, args);
    va_end(args);
}

// The previous handler is deleted first, so its file is closed before another is made.
void CreateNoTraceHandler(POOL* pool) {
    DeleteTraceHandler();
    TraceMessageHandler = new (pool) NO_MESSAGE_HANDLER;
}

void CreateDebugTraceHandler(POOL* pool, const char* path) {
    DeleteTraceHandler();
    TraceMessageHandler = new (pool) DEBUG_FILE_BASED_MESSAGE_HANDLER(path);
}

// Delete runs the virtual destructor, which closes any file, and then rewinds the pool to the
// handler's mark; a null handler is a no-op.
void DeleteTraceHandler() {
    delete TraceMessageHandler;
    TraceMessageHandler = nullptr;
}
