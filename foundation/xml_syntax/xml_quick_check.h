// A quick pass for the common shape of a well-formed document: an optional XML declaration, elements with
// attributes, text, entity references and comments, and nothing but white space and comments before the
// root element and white space after it. It reads bytes through a small table-driven automaton, never a
// token at a time, and keeps no text.
//
// It decides only one way: when it answers true the syntax checker's lexer and parser accept the input
// (with no message), and when it answers false nothing is known and the input must be parsed. CDATA
// sections, a document type, processing instructions, a root element that is empty, a comment after the
// root element, white space right after "<" and any input the checker would reject all answer false.
#pragma once

#include <cstdint>

#include "foundation/xml_syntax/lexer_input.h"

// True when the input is certainly a document the checker accepts; lastLine is then the line the parser's
// last handler action is told (the line of the name in the root element's end tag). False when the input
// is of another shape, is not a document, or cannot be read to its end.
bool XmlQuickCheck(LEXER_INPUT& input, int32_t& lastLine);
