// Reading the three condition languages into kinds and numbers, and the lists of numbers: every keyword,
// the number forms with their one skipped separating character, and the texts that name no keyword. The
// tests of what each kind means for a field are the table runs' (rule_tables_test.cpp).
#include <gtest/gtest.h>

#include <string>

#include "checks/rule_conditions.h"

namespace {

struct CONDITION_CASE {
    RULE_CONDITION (*read)(const char*);
    const char* text;
    CONDITION_KIND kind;
    int32_t number;
    const char* list;  // the list the condition keeps, or null
};

TEST(RuleConditionsTest, EveryLanguageReadsItsKeywordsAndNumbers) {
    const CONDITION_CASE cases[] = {
        // Language 1: the keywords, matched whole and case-sensitively.
        {ReadCondition1, "<Blank>", CONDITION1_BLANK, 0, nullptr},
        {ReadCondition1, "<Not Recorded>", CONDITION1_NOT_RECORDED, 0, nullptr},
        {ReadCondition1, "<Not Known>", CONDITION1_NOT_KNOWN, 0, nullptr},
        {ReadCondition1, "<849.x>", CONDITION1_849, 0, nullptr},
        {ReadCondition1, "<Not Applicable>", CONDITION1_NOT_APPLICABLE, 0, nullptr},
        {ReadCondition1, "<Not Blank>", CONDITION1_NOT_BLANK, 0, nullptr},
        {ReadCondition1, "<prior to 1993>", CONDITION1_PRIOR_TO_1993, 0, nullptr},
        // ">" and one character of any kind, which is skipped even when it is a digit; never the end.
        {ReadCondition1, ">=12", CONDITION1_GREATER, 12, nullptr},
        {ReadCondition1, "> 7", CONDITION1_GREATER, 7, nullptr},
        {ReadCondition1, ">57", CONDITION1_GREATER, 7, nullptr},
        {ReadCondition1, ">", CONDITION1_GREATER, 0, nullptr},
        // Anything else is a number as atol reads it: a keyword written otherwise compares with 0.
        {ReadCondition1, "3", CONDITION1_EQUAL, 3, nullptr},
        {ReadCondition1, "-1", CONDITION1_EQUAL, -1, nullptr},
        {ReadCondition1, " 42x", CONDITION1_EQUAL, 42, nullptr},
        {ReadCondition1, "<blank>", CONDITION1_EQUAL, 0, nullptr},
        {ReadCondition1, "<Blank> ", CONDITION1_EQUAL, 0, nullptr},
        {ReadCondition1, "<Not Biu =1>", CONDITION1_EQUAL, 0, nullptr},
        {ReadCondition1, "", CONDITION1_EQUAL, 0, nullptr},
        // Language 2: a keyword keeps the number it is compared as where it does not apply (0).
        {ReadCondition2, "<Blank>", CONDITION2_BLANK, 0, nullptr},
        {ReadCondition2, "<Not Blank>", CONDITION2_NOT_BLANK, 0, nullptr},
        {ReadCondition2, "<Not Biu =1>", CONDITION2_NOT_INAPPROPRIATE, 0, nullptr},
        {ReadCondition2, "<Not Applicable>", CONDITION2_NOT_APPLICABLE, 0, nullptr},
        {ReadCondition2, "<Not Known>", CONDITION2_NOT_KNOWN, 0, nullptr},
        // "<>" and one skipped character: a number, or with a comma anywhere a list of the rest.
        {ReadCondition2, "<>=3", CONDITION2_NOT_EQUAL, 3, nullptr},
        {ReadCondition2, "<>34", CONDITION2_NOT_EQUAL, 4, nullptr},
        {ReadCondition2, "<>", CONDITION2_NOT_EQUAL, 0, nullptr},
        {ReadCondition2, "<> 1,2", CONDITION2_NONE_OF, 0, "1,2"},
        {ReadCondition2, "<>,1,2", CONDITION2_NONE_OF, 0, "1,2"},
        {ReadCondition2, "<>,3", CONDITION2_NONE_OF, 0, "3"},
        {ReadCondition2, "4", CONDITION2_EQUAL, 4, nullptr},
        {ReadCondition2, "", CONDITION2_EQUAL, 0, nullptr},
        {ReadCondition2, "<Not Recorded>", CONDITION2_EQUAL, 0, nullptr},
        {ReadCondition2, "1,2,3", CONDITION2_ANY_OF, 0, "1,2,3"},
        {ReadCondition2, "<Not Known>,1", CONDITION2_ANY_OF, 0, "<Not Known>,1"},
        // Language 3: four keywords; anything else never holds.
        {ReadCondition3, "<Blank>", CONDITION3_BLANK, 0, nullptr},
        {ReadCondition3, "<Not Recorded>", CONDITION3_NOT_RECORDED, 0, nullptr},
        {ReadCondition3, "<Not Applicable>", CONDITION3_NOT_APPLICABLE, 0, nullptr},
        {ReadCondition3, "<Not Known>", CONDITION3_NOT_KNOWN, 0, nullptr},
        {ReadCondition3, "<Not Blank>", CONDITION3_NEVER, 0, nullptr},
        {ReadCondition3, "1", CONDITION3_NEVER, 0, nullptr},
        {ReadCondition3, "", CONDITION3_NEVER, 0, nullptr},
    };
    for (const CONDITION_CASE& c : cases) {
        const std::string text = c.text;  // the list must point into the text that was read
        const RULE_CONDITION condition = c.read(text.c_str());
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        EXPECT_EQ(condition.kind, c.kind);
        EXPECT_EQ(condition.number, c.number);
        if (c.list == nullptr) {
            EXPECT_EQ(condition.list, nullptr);
        } else {
            ASSERT_NE(condition.list, nullptr);
            EXPECT_STREQ(condition.list, c.list);
            EXPECT_TRUE(condition.list >= text.c_str() && condition.list < text.c_str() + text.size());
        }
    }
}

TEST(RuleConditionsTest, AListHoldsAValueWhenAnyOfItsPartsReadsAsIt) {
    const struct {
        int32_t value;
        const char* list;
        bool holds;
    } cases[] = {
        {1, "1,2", true},   {2, "1,2", true},   {3, "1,2", false}, {12, "1,2", false}, {-1, "-1,5", true},
        {5, " 5, 6", true}, {6, " 5, 6", true}, {0, "", false},    {0, ",", true},    {0, "1,", true},
        {0, "1,2", false},  {7, "x,7", true},
    };
    for (const auto& c : cases) EXPECT_EQ(IsAnyPart(c.value, c.list), c.holds) << c.value << " in \"" << c.list << "\"";
}

}  // namespace
