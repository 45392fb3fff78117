// Reading the condition languages. Keywords are matched exactly and case-sensitively, in each language's
// order; the number forms follow them, as a text that names no keyword has always been read as a number.
#include "checks/rule_conditions.h"

#include <cstring>

#include "foundation/port/c_locale.h"

namespace {

struct KEYWORD {
    const char* text;
    CONDITION_KIND kind;
};

constexpr KEYWORD LANGUAGE1[] = {
    {"<Blank>", CONDITION1_BLANK},
    {"<Not Recorded>", CONDITION1_NOT_RECORDED},
    {"<Not Known>", CONDITION1_NOT_KNOWN},
    {"<849.x>", CONDITION1_849},
    {"<Not Applicable>", CONDITION1_NOT_APPLICABLE},
    {"<Not Blank>", CONDITION1_NOT_BLANK},
    {"<prior to 1993>", CONDITION1_PRIOR_TO_1993},
};

constexpr KEYWORD LANGUAGE2[] = {
    {"<Blank>", CONDITION2_BLANK},
    {"<Not Blank>", CONDITION2_NOT_BLANK},
    {"<Not Biu =1>", CONDITION2_NOT_INAPPROPRIATE},
    {"<Not Applicable>", CONDITION2_NOT_APPLICABLE},
    {"<Not Known>", CONDITION2_NOT_KNOWN},
};

constexpr KEYWORD LANGUAGE3[] = {
    {"<Blank>", CONDITION3_BLANK},
    {"<Not Recorded>", CONDITION3_NOT_RECORDED},
    {"<Not Applicable>", CONDITION3_NOT_APPLICABLE},
    {"<Not Known>", CONDITION3_NOT_KNOWN},
};

// The keyword text is, or null.
template <size_t N>
const KEYWORD* FindKeyword(const char* text, const KEYWORD (&keywords)[N]) {
    for (const KEYWORD& keyword : keywords)
        if (strcmp(text, keyword.text) == 0) return &keyword;
    return nullptr;
}

// A keyword followed by one separating character, then a number: the character is skipped whatever it is
// (so "<>3" compares with 0), but never the end of the text.
const char* AfterSeparator(const char* condition, size_t keywordLength) {
    const char* rest = condition + keywordLength;
    return *rest != '\0' ? rest + 1 : rest;
}

RULE_CONDITION Condition(CONDITION_KIND kind, int32_t number = 0, const char* list = nullptr) {
    return RULE_CONDITION{kind, number, list};
}

}  // namespace

RULE_CONDITION ReadCondition1(const char* text) {
    if (const KEYWORD* keyword = FindKeyword(text, LANGUAGE1)) return Condition(keyword->kind);
    if (text[0] == '>') return Condition(CONDITION1_GREATER, ParseLong32(AfterSeparator(text, 1)));
    return Condition(CONDITION1_EQUAL, ParseLong32(text));
}

RULE_CONDITION ReadCondition2(const char* text) {
    if (const KEYWORD* keyword = FindKeyword(text, LANGUAGE2)) return Condition(keyword->kind, ParseLong32(text));
    const bool list = strchr(text, ',') != nullptr;
    if (strncmp(text, "<>", 2) == 0) {
        // The comma may be the separating character itself, which leaves a list of the rest.
        const char* rest = AfterSeparator(text, 2);
        return list ? Condition(CONDITION2_NONE_OF, 0, rest) : Condition(CONDITION2_NOT_EQUAL, ParseLong32(rest));
    }
    return list ? Condition(CONDITION2_ANY_OF, 0, text) : Condition(CONDITION2_EQUAL, ParseLong32(text));
}

RULE_CONDITION ReadCondition3(const char* text) {
    const KEYWORD* keyword = FindKeyword(text, LANGUAGE3);
    return Condition(keyword != nullptr ? keyword->kind : CONDITION3_NEVER);
}

bool IsAnyPart(int32_t value, const char* list) {
    if (*list == '\0') return false;
    for (const char* part = list;; ++part) {
        if (ParseLong32(part) == value) return true;
        part = strchr(part, ',');
        if (part == nullptr) return false;
    }
}
