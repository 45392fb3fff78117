// The three condition languages of the IFVALUE tables, read into a form ready to test: what a condition text
// asks (its kind) and the number or list of numbers it names, so that testing a field for every record
// compares no text. Reading never fails and never depends on the record or the edition: what no keyword
// matches is a number, read as atol reads it, and the edition's own keywords are decided when a field is
// tested.
#pragma once

#include <cstdint>

enum CONDITION_KIND : uint8_t {
    // Language 1 (IFVALUE1 and the built-in rules), in the order its keywords are matched.
    CONDITION1_BLANK,
    CONDITION1_NOT_RECORDED,
    CONDITION1_NOT_KNOWN,
    CONDITION1_849,
    CONDITION1_NOT_APPLICABLE,
    CONDITION1_NOT_BLANK,
    CONDITION1_PRIOR_TO_1993,
    CONDITION1_GREATER,  // ">", one separating character, a number
    CONDITION1_EQUAL,    // anything else: a number
    // Language 2 (IFVALUE2).
    CONDITION2_BLANK,
    CONDITION2_NOT_BLANK,
    CONDITION2_NOT_INAPPROPRIATE,  // "<Not Biu =1>"
    CONDITION2_NOT_APPLICABLE,     // for a field that failed to load: as CONDITION2_EQUAL
    CONDITION2_NOT_KNOWN,          // likewise, and in the editions without the keyword
    CONDITION2_NONE_OF,            // "<>", one separating character, a list of numbers
    CONDITION2_NOT_EQUAL,          // "<>", one separating character, a number
    CONDITION2_EQUAL,              // a number
    CONDITION2_ANY_OF,             // a list of numbers
    // Language 3 (IFVALUE3).
    CONDITION3_BLANK,
    CONDITION3_NOT_RECORDED,
    CONDITION3_NOT_APPLICABLE,
    CONDITION3_NOT_KNOWN,
    CONDITION3_NEVER,  // anything else, the empty text included
};

struct RULE_CONDITION {
    CONDITION_KIND kind;
    // The number a GREATER, EQUAL or NOT_EQUAL condition compares with; for a language-2 keyword, the value
    // it is compared as when the keyword does not apply (atol of the keyword: 0).
    int32_t number;
    // NONE_OF and ANY_OF: the comma-separated numbers, inside the text that was read (which must outlive the
    // condition); else null.
    const char* list;
};

RULE_CONDITION ReadCondition1(const char* text);
RULE_CONDITION ReadCondition2(const char* text);
RULE_CONDITION ReadCondition3(const char* text);

// Whether value equals the number of any comma-separated part of list. An empty list has no parts at all
// (not one empty part), so nothing equals it.
bool IsAnyPart(int32_t value, const char* list);
