// CSV reading and writing over text caches.
#include "foundation/csv/csv.h"

#include <cstring>

#include "foundation/files/cache.h"

namespace {

constexpr uint16_t CSV_WINDOW_SIZE = 512;
constexpr int16_t CSV_END_OF_FILE = -1;
// Stands in for the current character when a line ends in a comma, so that the line gives one more, empty,
// field. Distinct from every byte and from the end of the file.
constexpr int16_t CSV_EMPTY_FIELD = -2;

}  // namespace

CSV_READER::CSV_READER(const char* path)
    : input(new (PoolOf()) TEXT_CACHE(path, OpenRead, CSV_WINDOW_SIZE, nullptr, HALT_ON_FAILURE)),
      current('\n'),
      next(CSV_END_OF_FILE),
      write(nullptr),
      room(0) {
    // Rewind sets current to '\n', the end of an imaginary line, so the first NextLine steps onto
    // the first character.
    Rewind();
}

CSV_READER::~CSV_READER() {
    DestroyInPool(input);
}

void CSV_READER::Rewind() {
    input->Rewind();
    current = '\n';
    next = input->GetChar();
}

void CSV_READER::Advance() {
    current = next;
    next = input->GetChar();
}

bool CSV_READER::AtLineEnd(int16_t ch) const {
    return ch == '\n' || ch == CSV_END_OF_FILE;
}

void CSV_READER::Store(int16_t ch) {
    if (room <= 1) return;  // the last byte is the terminator's
    *write++ = static_cast<char>(ch);
    --room;
}

int16_t CSV_READER::NextLine() {
    while (!AtLineEnd(current)) Advance();
    // Passing the LF makes a file ending "x\n" give -1 after its one line rather than an extra
    // empty line.
    if (current == '\n') Advance();
    return current == CSV_END_OF_FILE ? -1 : 0;
}

// For "a,\n" the calls give "a" then "" then -1: the comma before a line end becomes
// CSV_EMPTY_FIELD, which yields one empty field.
int16_t CSV_READER::NextField(char* out, uint16_t size) {
    if (AtLineEnd(current)) return -1;
    if (current == CSV_EMPTY_FIELD && AtLineEnd(next)) {
        if (size != 0) *out = '\0';
        // current is CSV_EMPTY_FIELD only while next is a line end, so this Advance lands on that
        // end.
        Advance();
        return 0;
    }
    write = out;
    room = size;
    if (current == '"') {
        ReadQuotedField();
    } else {
        ReadPlainField();
    }
    // Store leaves room for this terminator, so at most size - 1 characters come before it.
    if (size != 0) *write = '\0';
    if (current != ',') return 0;
    if (AtLineEnd(next)) {
        current = CSV_EMPTY_FIELD;
    } else {
        // Skipping the comma puts current on the next field's first character.
        Advance();
    }
    return 0;
}

void CSV_READER::ReadPlainField() {
    while (current != ',' && !AtLineEnd(current)) {
        Store(current);
        Advance();
    }
}

void CSV_READER::ReadQuotedField() {
    Advance();
    for (;;) {
        // A quote closes the field only before a comma or a line end: "a"b",c reads a"b.
        if (current == '"' && (next == ',' || AtLineEnd(next))) break;
        // An unclosed quote ends at the line end, so a field never spans lines.
        if (AtLineEnd(current)) break;
        Store(current);
        // For "a""b" the first quote is stored and the second skipped, giving a"b.
        if (current == '"' && next == '"') Advance();  // a doubled quote gives one quote
        Advance();
    }
    // Steps past the closing quote onto the comma or line end that NextField tests.
    if (current == '"') Advance();
}

CSV_WRITER::CSV_WRITER(const char* path, int16_t append, CACHE_HALT_FLAGS haltFlags) {
    output =
        new (PoolOf()) TEXT_CACHE(path, append != 0 ? OpenAppend : OpenCreateOutput, CSV_WINDOW_SIZE, nullptr, haltFlags);
}

CSV_WRITER::~CSV_WRITER() {
    DestroyInPool(output);
}

bool CSV_WRITER::IsOpen() const {
    return output->IsOpen();
}

bool CSV_WRITER::HasFailed() const {
    return !output->IsOpen() || output->ErrorFlag() != 0;
}

int16_t CSV_WRITER::Close() {
    return output->CloseChecked();
}

void CSV_WRITER::KeepWholeRows() {
    output->KeepWhole();
}

void CSV_WRITER::LimitLength(int32_t bytes) {
    output->LimitLength(bytes);
}

void CSV_WRITER::Separate() {
    if (fields > 0) output->PutChar(',');
    // fields counts the fields written in the row, so every field but the first gets a comma
    // before it.
    ++fields;
}

void CSV_WRITER::WriteNumber(int32_t value, int16_t blankIfZero) {
    Separate();
    // Separate has already written the comma, so a blank zero still keeps its column.
    if (value == 0 && blankIfZero != 0) return;
    output->Printf("%ld", static_cast<long>(value));
}

void CSV_WRITER::WriteText(const char* text, int16_t forceQuotes) {
    Separate();
    if (text == nullptr) text = "";
    const bool needsQuotes = strpbrk(text, ",\"\n\r") != nullptr;
    if (!needsQuotes && forceQuotes == 0) {
        output->PutString(text);
        return;
    }
    output->PutChar('"');
    if (needsQuotes) {
        WriteEscaped(text);
    } else {
        output->PutString(text);
    }
    output->PutChar('"');
}

void CSV_WRITER::WriteEscaped(const char* text) {
    for (; *text != '\0'; ++text) {
        // a"b is written as "a""b".
        if (*text == '"') output->PutChar('"');
        output->PutChar(static_cast<uint8_t>(*text));
    }
}

void CSV_WRITER::EndRow() {
    output->PutChar('\n');
    // MarkWhole records the row boundary that KeepWholeRows cuts the file back to.
    output->MarkWhole();
    fields = 0;
}
