// The document handler that owns do-nothing sub-handlers: the one a plain well-formedness check uses.
#include "foundation/xml_syntax/xml_document_handler.h"

BASIC_XML_DOCUMENT_HANDLER::BASIC_XML_DOCUMENT_HANDLER() {
    POOL* pool = PoolOf();
    contentHandler = new (pool) XML_CONTENT_HANDLER;
    commentHandler = new (pool) XML_COMMENT_HANDLER;
    lineNumberHandler = new (pool) STANDARD_XML_LINE_NUMBER_HANDLER;
}

BASIC_XML_DOCUMENT_HANDLER::~BASIC_XML_DOCUMENT_HANDLER() {
    // Last taken, first given back: the pool releases in that order only.
    delete lineNumberHandler;
    delete commentHandler;
    delete contentHandler;
}
