// A streaming writer of markup files: start tags, attributes, end tags, empty elements, comments and character
// data, written in document order with the reserved characters escaped. There is no document model and no
// indentation. Names are written as given: callers pass valid names. Writers must be created in a pool.
#pragma once

#include <cstdint>

#include "foundation/files/cache.h"
#include "foundation/memory/pool.h"

// How WriteAttribute quotes a value; any other value writes it without quotes (still escaped).
enum QUOTE_KIND : int16_t {
    QUOTE_NONE = 0,
    QUOTE_APOSTROPHE = 1,
    QUOTE_DOUBLE = 2,
};

// Room for the longest character reference ("&#255;") and its NUL.
constexpr uint16_t CHAR_REF_SIZE = 7;

// The entity of the four characters every markup language reserves (" & < >), else null.
const char* EntityFor(uint8_t byte);
// EntityFor plus "&apos;" for the apostrophe.
const char* XmlEntityFor(uint8_t byte);
// out (at least CHAR_REF_SIZE bytes) = "&#<value>;".
void FormatCharRef(uint8_t byte, char* out);
// What XML makes of a byte that is no entity: 0 with a reference in out (bytes 128 and above; TAB, LF and CR
// when escapeWhiteSpace is set), 1 with out empty (other control bytes, which XML 1.0 cannot carry at all),
// -1 when the byte is written as it is.
int16_t CharRefFor(uint8_t byte, char* out, int16_t escapeWhiteSpace);

// Knows only the four common entities: control bytes and bytes above 127 pass unchanged.
class BASE_ML_WRITER : public VIRTUAL_NEW_VIA_POOL {
public:
    // Creates (or empties) the file, a regular file or a character device only (OpenCreateOutput: a pipe or
    // a socket at the path is refused at once); a file that cannot be created, and every later write failure,
    // is fatal, unless haltFlags is HALT_NEVER: then the owner sees them on the file (IsOpen, ErrorFlag,
    // Close).
    explicit BASE_ML_WRITER(const char* path, CACHE_HALT_FLAGS haltFlags = HALT_ON_FAILURE);
    // Flushes and closes the file when the writer created it.
    ~BASE_ML_WRITER() override;
    BASE_ML_WRITER(const BASE_ML_WRITER&) = delete;
    BASE_ML_WRITER& operator=(const BASE_ML_WRITER&) = delete;

    virtual void NewLine();
    // The replacement of one byte, or null to write the byte itself. Not const: a replacement may be built
    // in the writer's own scratch, valid until the next call.
    virtual const char* EscapeText(uint8_t byte);
    virtual const char* EscapeAttribute(uint8_t byte);

    // Character data, escaped; null writes nothing.
    void WriteText(const char* text);
    void BeginComment();
    void EndComment();
    // The text goes out unescaped: the caller keeps "--" out of it if the document is to stay well formed.
    void WriteComment(const char* text);
    void OpenStartTag(const char* name);
    // A null value is the empty value.
    void WriteAttribute(const char* name, const char* value, int16_t quoteKind);
    void WriteAttributeValue(const char* value);
    // empty 1: "/>" (and a line feed in newline mode); else ">".
    void CloseStartTag(int16_t empty);
    void WriteEndTag(const char* name);
    void WriteEmptyTag(const char* name);

    TEXT_CACHE* file;
    uint16_t ownsFile;
    // 1: a line feed follows every end tag and every empty element. Set directly by the writer's owner.
    uint16_t newlineMode;

protected:
    void WriteEscaped(const char* text, const char* (BASE_ML_WRITER::*escape)(uint8_t));
    void EndLineInNewlineMode();
};

// XML: adds the apostrophe entity, character references for bytes above 127, drops the control bytes XML
// cannot carry and, on request, writes TAB, LF and CR inside attribute values as references so that a parser
// does not normalise them to spaces.
class XML_WRITER : public BASE_ML_WRITER {
public:
    XML_WRITER(const char* path, int16_t escapeWhiteSpaceInAttributes, CACHE_HALT_FLAGS haltFlags = HALT_ON_FAILURE);
    ~XML_WRITER() override = default;

    const char* EscapeText(uint8_t byte) override;
    const char* EscapeAttribute(uint8_t byte) override;

    uint16_t escapeWhiteSpace;
    char scratch[CHAR_REF_SIZE];

private:
    const char* Escape(uint8_t byte, int16_t escapeWhite);
};
