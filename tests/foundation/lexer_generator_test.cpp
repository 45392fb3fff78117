// The lexer generator: longest match, the earlier rule on a tie, and refusal of patterns that cannot serve.
#include <gtest/gtest.h>

#include "foundation/xml_syntax/lexer_generator.h"

namespace {

TEST(LexerGeneratorTest, PatternsThatCannotServeAreFatal) {
    const LEXER_RULE empty[] = {{0, "a*", 1, LexerKeep, 0}};
    EXPECT_EXIT(LEXER_TABLE(empty, 1, 1), testing::ExitedWithCode(1),
                "FATAL ERROR: Lexer pattern a\\* matches the empty");
    const LEXER_RULE open[] = {{0, "[ab", 1, LexerKeep, 0}};
    EXPECT_EXIT(LEXER_TABLE(open, 1, 1), testing::ExitedWithCode(1), "FATAL ERROR: Bad lexer pattern \\[ab");
}

TEST(LexerGeneratorTest, EarlierRuleWinsATieAndLongestMatchWinsOtherwise) {
    const LEXER_RULE rules[] = {
        {0, "if", 1, LexerKeep, 0}, {0, "[a-z]+", 2, LexerKeep, 0}, {0, "(ab)?c|\\n", 3, LexerKeep, 0}};
    const LEXER_TABLE table(rules, 3, 1);
    auto run = [&](const char* text) {
        int16_t state = table.StartState(0);
        int16_t rule = -1;
        for (const char* p = text; *p != '\0' && state != LEXER_TABLE::DEAD; ++p) {
            state = table.Transitions()[state * 256 + static_cast<uint8_t>(*p)];
            if (state != LEXER_TABLE::DEAD) rule = table.AcceptRules()[state];
        }
        return state == LEXER_TABLE::DEAD ? -1 : rule;
    };
    EXPECT_EQ(run("if"), 0);
    EXPECT_EQ(run("iff"), 1);
    EXPECT_EQ(run("abc"), 1);  // both match whole; the earlier rule takes it
    EXPECT_EQ(run("\n"), 2);
    EXPECT_EQ(run("A"), -1);
}

}  // namespace
