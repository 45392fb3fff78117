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

// What a scan must keep to fall back to its last match: bounded where every state past a match ends soon,
// unbounded where a loop of states that match nothing follows a match.
TEST(LexerGeneratorTest, LongestTailAfterMatch) {
    const LEXER_RULE opener[] = {{0, "<", 1, LexerKeep, 0}, {0, "<!DOC", 2, LexerKeep, 0}, {0, "[a-z]+", 3, LexerKeep, 0}};
    EXPECT_EQ(LEXER_TABLE(opener, 3, 1).LongestTailAfterMatch(), 3);  // "<", then "!DO" before a match or the end
    // A quoted text has no match before its closing quote, but nothing matches before it either.
    const LEXER_RULE quoted[] = {{0, "'[^']*'", 1, LexerKeep, 0}, {0, "[a-z]+", 2, LexerKeep, 0}};
    EXPECT_EQ(LEXER_TABLE(quoted, 2, 1).LongestTailAfterMatch(), 0);
    const LEXER_RULE loop[] = {{0, "a", 1, LexerKeep, 0}, {0, "ab*c", 2, LexerKeep, 0}};
    EXPECT_EQ(LEXER_TABLE(loop, 2, 1).LongestTailAfterMatch(), -1);
}

// A scanner counts lines only in tokens that end in a state some match with an LF can end in.
TEST(LexerGeneratorTest, LineEndStatesAreThoseAMatchHoldingAnLfCanEndIn) {
    const LEXER_RULE rules[] = {{0, "[a-z]+", 1, LexerKeep, 0}, {0, "'[^']*'", 2, LexerKeep, 0}, {0, "\\n", 3, LexerKeep, 0}};
    const LEXER_TABLE table(rules, 3, 1);
    auto endState = [&](const char* text) {
        int16_t state = table.StartState(0);
        for (const char* p = text; *p != '\0'; ++p) state = table.Transitions()[state * 256 + static_cast<uint8_t>(*p)];
        return state;
    };
    EXPECT_EQ(table.LineEndStates()[endState("abc")], 0);
    EXPECT_EQ(table.LineEndStates()[endState("\n")], 1);
    EXPECT_EQ(table.LineEndStates()[endState("'a\nb'")], 1);
    // The same state ends a quoted text without a line end: counting there is needless but never wrong.
    EXPECT_EQ(table.LineEndStates()[endState("'ab'")], 1);
}

// The scanner's forms of the table say what the transitions and accepting rules say.
TEST(LexerGeneratorTest, ScanRowsAndMatchesAgreeWithTheTransitions) {
    const LEXER_RULE rules[] = {{0, "<", 4, LexerPush, 1}, {0, "[^<]+|\\n", 1, LexerKeep, 0},
                                {1, ">", 23, LexerPop, 0}, {1, "[ ]+", 28, LexerDrop, 0}};
    const LEXER_TABLE table(rules, 4, 2);
    for (int32_t state = 0; state < table.StateCount(); ++state) {
        const int16_t rule = table.AcceptRules()[state];
        const LEXER_MATCH& match = table.Matches()[state];
        if (rule >= 0) {
            EXPECT_EQ(match.token, rules[rule].token);
            EXPECT_EQ(match.effect, rules[rule].effect);
            EXPECT_EQ(match.pushMode, rules[rule].pushMode);
            EXPECT_EQ(match.lineEnd, table.LineEndStates()[state]);
        }
        for (int32_t b = 0; b < 256; ++b) {
            const int16_t next = table.Transitions()[state * 256 + b];
            const int32_t scan = table.ScanRows()[state * 256 + b];
            if (next == LEXER_TABLE::DEAD) {
                EXPECT_EQ(scan, -1);
            } else {
                EXPECT_EQ(scan, next * 256 + (table.AcceptRules()[next] >= 0 ? 1 : 0));
            }
        }
    }
}

}  // namespace
