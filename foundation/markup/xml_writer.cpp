// Markup and XML writing over a text cache: every LF reaches the file as CR LF.
#include "foundation/markup/xml_writer.h"

#include "foundation/files/cache.h"
#include "foundation/port/c_locale.h"

namespace {

// Window of the output cache, in heap memory.
constexpr uint16_t ML_WRITER_WINDOW_SIZE = 512;

// NUL means the value is unquoted, and this includes any number outside QUOTE_KIND.
char QuoteCharacter(int16_t quoteKind) {
    switch (quoteKind) {
    case QUOTE_APOSTROPHE:
        return '\'';
    case QUOTE_DOUBLE:
        return '"';
    default:
        return '\0';
    }
}

}  // namespace

const char* EntityFor(uint8_t byte) {
    switch (byte) {
    case '"':
        return "&quot;";
    case '&':
        return "&amp;";
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    default:
        return nullptr;
    }
}

const char* XmlEntityFor(uint8_t byte) {
    // The apostrophe is checked first; every other byte falls through to the four shared entities.
    return byte == '\'' ? "&apos;" : EntityFor(byte);
}

void FormatCharRef(uint8_t byte, char* out) {
    // The value is decimal, so byte 233 gives "&#233;".
    FormatBounded(out, CHAR_REF_SIZE, "&#%u;", static_cast<unsigned>(byte));
}

int16_t CharRefFor(uint8_t byte, char* out, int16_t escapeWhiteSpace) {
    // Bytes 128 and above always become references, whatever escapeWhiteSpace says. For example,
    // 0xE9 gives "&#233;".
    if (byte >= 0x80) {
        FormatCharRef(byte, out);
        return 0;
    }
    // TAB, LF and CR are tested before the 1 to 31 range that holds them, so they are written raw
    // or as references, never dropped.
    if (byte == '\t' || byte == '\n' || byte == '\r') {
        if (escapeWhiteSpace == 0) return -1;
        FormatCharRef(byte, out);
        return 0;
    }
    // out is left empty, so the caller writes nothing and the byte disappears. WriteEscaped never
    // passes 0, because it stops at NUL.
    if (byte >= 1 && byte <= 31) {
        out[0] = '\0';
        return 1;
    }
    // Bytes 32 to 127 reach this point and are written as they are.
    return -1;
}

// The text cache has a 512-byte window. ownsFile 1 tells the destructor to destroy it.
BASE_ML_WRITER::BASE_ML_WRITER(const char* path, CACHE_HALT_FLAGS haltFlags)
    : file(new (PoolOf()) TEXT_CACHE(path, OpenCreateOutput, ML_WRITER_WINDOW_SIZE, nullptr, haltFlags)),
      ownsFile(1),
      newlineMode(0) {}

BASE_ML_WRITER::~BASE_ML_WRITER() {
    // A file whose ownsFile is 0 is left alone; the pointer is cleared either way.
    if (ownsFile != 0) DestroyInPool(file);
    file = nullptr;
}

void BASE_ML_WRITER::NewLine() {
    file->PutChar('\n');
}

const char* BASE_ML_WRITER::EscapeText(uint8_t byte) {
    return EntityFor(byte);
}

const char* BASE_ML_WRITER::EscapeAttribute(uint8_t byte) {
    // In the base, attribute values escape exactly like text.
    return EscapeText(byte);
}

void BASE_ML_WRITER::WriteEscaped(const char* text, const char* (BASE_ML_WRITER::*escape)(uint8_t)) {
    if (text == nullptr) return;
    for (const char* at = text; *at != '\0'; ++at) {
        const uint8_t byte = static_cast<uint8_t>(*at);
        // The member pointer dispatches virtually, so XML_WRITER's overrides apply even though the
        // loop is in the base.
        const char* replacement = (this->*escape)(byte);
        // An empty replacement (a control byte XML drops) writes nothing.
        if (replacement != nullptr)
            file->PutString(replacement);
        else
            file->PutChar(byte);
    }
}

void BASE_ML_WRITER::EndLineInNewlineMode() {
    // Only the exact value 1 adds the line feed.
    if (newlineMode == 1) file->PutChar('\n');
}

void BASE_ML_WRITER::WriteText(const char* text) {
    WriteEscaped(text, &BASE_ML_WRITER::EscapeText);
}

void BASE_ML_WRITER::BeginComment() {
    file->PutString("<!-- ");
}

void BASE_ML_WRITER::EndComment() {
    // This ends with a line feed whatever newlineMode is.
    file->PutString(" -->\n");
}

void BASE_ML_WRITER::WriteComment(const char* text) {
    BeginComment();
    file->PutString(text);
    EndComment();
}

// Names go out whole rather than through a bounded format, so that a long name can never be cut into a tag
// that no end tag matches.
void BASE_ML_WRITER::OpenStartTag(const char* name) {
    file->PutChar('<');
    file->PutString(name);
}

void BASE_ML_WRITER::WriteAttribute(const char* name, const char* value, int16_t quoteKind) {
    const char quote = QuoteCharacter(quoteKind);
    file->PutChar(' ');
    file->PutString(name);
    file->PutChar('=');
    if (quote != '\0') file->PutChar(quote);
    WriteAttributeValue(value);
    if (quote != '\0') file->PutChar(quote);
}

void BASE_ML_WRITER::WriteAttributeValue(const char* value) {
    WriteEscaped(value, &BASE_ML_WRITER::EscapeAttribute);
}

// Only the self-closing form ends a line in newline mode; ">" lets content follow on the same
// line.
void BASE_ML_WRITER::CloseStartTag(int16_t empty) {
    if (empty != 0) {
        file->PutString("/>");
        EndLineInNewlineMode();
    } else {
        file->PutChar('>');
    }
}

void BASE_ML_WRITER::WriteEndTag(const char* name) {
    file->PutString("</");
    file->PutString(name);
    file->PutChar('>');
    EndLineInNewlineMode();
}

void BASE_ML_WRITER::WriteEmptyTag(const char* name) {
    file->PutChar('<');
    file->PutString(name);
    file->PutString("/>");
    EndLineInNewlineMode();
}

XML_WRITER::XML_WRITER(const char* path, int16_t escapeWhiteSpaceInAttributes, CACHE_HALT_FLAGS haltFlags)
    : BASE_ML_WRITER(path, haltFlags),
      escapeWhiteSpace(static_cast<uint16_t>(escapeWhiteSpaceInAttributes)),
      scratch{} {}

const char* XML_WRITER::Escape(uint8_t byte, int16_t escapeWhite) {
    const char* entity = XmlEntityFor(byte);
    if (entity != nullptr) return entity;
    // scratch is overwritten on every call. WriteEscaped writes each replacement before asking for
    // the next, so one buffer serves every byte.
    return CharRefFor(byte, scratch, escapeWhite) < 0 ? nullptr : scratch;
}

const char* XML_WRITER::EscapeText(uint8_t byte) {
    // Character data passes 0, so TAB, LF and CR in text go out raw.
    return Escape(byte, 0);
}

const char* XML_WRITER::EscapeAttribute(uint8_t byte) {
    // Only attribute values follow escapeWhiteSpace.
    return Escape(byte, static_cast<int16_t>(escapeWhiteSpace));
}
