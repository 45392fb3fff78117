// The receivers of what the XML syntax checker parses: a document handler with content, comment and
// line-number sub-handlers. The bases do nothing, so a check with them is decided by the grammar alone;
// a caller that wants the constructs derives from them.
#pragma once

#include <cstdint>

#include "foundation/memory/pool.h"

class XML_CONTENT_HANDLER : public VIRTUAL_NEW_VIA_POOL {
public:
    virtual void StartElement(const char* name) { (void)name; }
    virtual void Attribute(const char* name, const char* value) { (void)name, (void)value; }
    virtual void EndElement(const char* name) { (void)name; }
    virtual void CharacterData(const char* text) { (void)text; }
    virtual void Reference(const char* text) { (void)text; }
    virtual void CData(const char* text) { (void)text; }
    virtual void Whitespace(const char* text) { (void)text; }
};

class XML_COMMENT_HANDLER : public VIRTUAL_NEW_VIA_POOL {
public:
    virtual void StartComment() {}
    virtual void EndComment() {}
    virtual void CommentText(const char* text) { (void)text; }
};

// Told the line of each construct just before the construct's handler is called.
class XML_LINE_NUMBER_HANDLER : public VIRTUAL_NEW_VIA_POOL {
public:
    virtual void SetLine(int32_t line) = 0;
};

class STANDARD_XML_LINE_NUMBER_HANDLER : public XML_LINE_NUMBER_HANDLER {
public:
    void SetLine(int32_t newLine) override { line = newLine; }
    int32_t line = 0;
};

// The three sub-handlers are public and belong to whoever set them.
class XML_DOCUMENT_HANDLER : public VIRTUAL_NEW_VIA_POOL {
public:
    virtual void StartDocument(const char* name) { (void)name; }
    virtual void EndDocument(int16_t result) { (void)result; }
    // The quoted value of the declaration's version, encoding and standalone items.
    virtual void Version(const char* text) { (void)text; }
    virtual void Encoding(const char* text) { (void)text; }
    virtual void Standalone(const char* text) { (void)text; }

    XML_CONTENT_HANDLER* contentHandler = nullptr;
    XML_COMMENT_HANDLER* commentHandler = nullptr;
    XML_LINE_NUMBER_HANDLER* lineNumberHandler = nullptr;
};

// A document handler with do-nothing sub-handlers of its own, taken from its pool after it and deleted
// with it.
class BASIC_XML_DOCUMENT_HANDLER : public XML_DOCUMENT_HANDLER {
public:
    BASIC_XML_DOCUMENT_HANDLER();
    ~BASIC_XML_DOCUMENT_HANDLER() override;
};
