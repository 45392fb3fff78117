// The LALR(1) table generator on textbook grammars: the lookaheads are exactly LALR(1), neither the weaker
// SLR(1) nor the stronger canonical LR(1), and the expected-token order is the table order.
#include <gtest/gtest.h>

#include <vector>

#include "foundation/xml_syntax/lalr_generator.h"

namespace {

constexpr int16_t END = -1;

// S -> L = R | R ; L -> * R | id ; R -> L. SLR(1) has a shift/reduce conflict on "=", LALR(1) has none.
TEST(LalrGeneratorTest, GrammarThatIsLalrButNotSlrHasNoConflicts) {
    const GRAMMAR_TERMINAL terminals[] = {{1, "="}, {2, "*"}, {3, "id"}, {END, "$"}};
    const GRAMMAR_PRODUCTION productions[] = {
        {"start", "S $"}, {"S", "L = R"}, {"S", "R"}, {"L", "* R"}, {"L", "id"}, {"R", "L"},
    };
    const LALR_TABLE table(GRAMMAR{terminals, 4, productions, 6, END});
    EXPECT_EQ(table.ConflictCount(), 0);
    EXPECT_EQ(table.StateCount(), 11);  // the LR(0) states, one more for the shifted end of input
    EXPECT_EQ(table.ProductionCount(), 6);

    // After "id" at the start: L -> id . reduces on "=" and the end only.
    const LALR_ACTION shiftId = table.Action(0, table.TerminalIndex(3));
    ASSERT_EQ(shiftId.kind, LalrShift);
    std::vector<int16_t> expected;
    table.ExpectedTokens(shiftId.value, expected);
    EXPECT_EQ(expected, (std::vector<int16_t>{1, END}));
    // The start state shifts only: by descending token number.
    table.ExpectedTokens(0, expected);
    EXPECT_EQ(expected, (std::vector<int16_t>{3, 2}));
    EXPECT_EQ(table.TerminalIndex(99), -1);
}

// S -> a A d | b B d | a B e | b A e ; A -> c ; B -> c. Canonical LR(1) has no conflict; merging the two
// states after "c" (as LALR(1) must) gives reduce/reduce conflicts on d and e.
TEST(LalrGeneratorTest, MergedStatesOfEqualCoreShareTheirLookaheads) {
    const GRAMMAR_TERMINAL terminals[] = {{1, "a"}, {2, "b"}, {3, "c"}, {4, "d"}, {5, "e"}, {END, "$"}};
    const GRAMMAR_PRODUCTION productions[] = {
        {"start", "S $"}, {"S", "a A d"}, {"S", "b B d"}, {"S", "a B e"}, {"S", "b A e"}, {"A", "c"}, {"B", "c"},
    };
    const LALR_TABLE table(GRAMMAR{terminals, 6, productions, 7, END});
    EXPECT_EQ(table.ConflictCount(), 2);
}

TEST(LalrGeneratorTest, EmptyProductionsAndGotos) {
    // list -> (empty) | list x
    const GRAMMAR_TERMINAL terminals[] = {{7, "x"}, {END, "$"}};
    const GRAMMAR_PRODUCTION productions[] = {{"start", "list $"}, {"list", ""}, {"list", "list x"}};
    const LALR_TABLE table(GRAMMAR{terminals, 2, productions, 3, END});
    EXPECT_EQ(table.ConflictCount(), 0);
    const LALR_ACTION first = table.Action(0, table.TerminalIndex(7));
    EXPECT_EQ(first.kind, LalrReduce);
    EXPECT_EQ(first.value, 1);
    EXPECT_EQ(table.RuleLength(1), 0);
    const uint16_t afterList = table.Goto(0, 1);
    EXPECT_EQ(table.Action(afterList, table.TerminalIndex(END)).kind, LalrShift);
    EXPECT_EQ(table.Action(afterList, table.TerminalIndex(END)).value, table.AcceptState());
}

TEST(LalrGeneratorTest, UnknownSymbolIsFatal) {
    const GRAMMAR_TERMINAL terminals[] = {{END, "$"}};
    const GRAMMAR_PRODUCTION productions[] = {{"start", "goal $"}, {"goal", "missing"}};
    EXPECT_EXIT(LALR_TABLE(GRAMMAR{terminals, 1, productions, 2, END}), testing::ExitedWithCode(1),
                "FATAL ERROR: Grammar: unknown symbol missing");
}

}  // namespace
