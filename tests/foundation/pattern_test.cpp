// REGEXP: whole-text matching under POSIX leftmost-longest rules, with and without case folding.
#include <gtest/gtest.h>

#include "foundation/memory/pool.h"
#include "foundation/text/pattern.h"

namespace {

class PatternTest : public testing::Test {
protected:
    // The pool is declared before regexp, so it is built first and can hold the REGEXP placed in
    // it here; swapping the two declarations would place the object in an unbuilt pool.
    PatternTest() : pool(8192), regexp(new (&pool) REGEXP) {}
    // Deleting the REGEXP frees any compiled pattern and gives its memory back to the pool, as the
    // pool test at the end shows.
    ~PatternTest() override { delete regexp; }

    // A compile failure is reported as a test failure, but Match still runs. Only a return of 1
    // counts as a match, so any other return reads as false.
    bool Matches(const char* pattern, const char* text, int16_t ignoreCase = 0) {
        EXPECT_EQ(regexp->Compile(pattern, ignoreCase), 0) << pattern;
        return regexp->Match(text) == 1;
    }

    POOL pool;
    REGEXP* regexp;
};

// A fresh REGEXP already has its record but status -1, and Match on it returns 0 rather than
// failing.
TEST_F(PatternTest, StartsWithNothingCompiled) {
    EXPECT_EQ(regexp->status, -1);
    EXPECT_NE(regexp->compiled, nullptr);
    EXPECT_EQ(regexp->Match("anything"), 0);
}

// Matching spans the whole text: "[0-9]{2}" takes "12" but no longer or shorter text, and the
// empty pattern takes only the empty text.
TEST_F(PatternTest, MatchesTheWholeTextOnly) {
    EXPECT_TRUE(Matches("[0-9]{2}", "12"));
    EXPECT_FALSE(Matches("[0-9]{2}", "123"));
    EXPECT_FALSE(Matches("[0-9]{2}", "a12"));
    EXPECT_FALSE(Matches("[0-9]{2}", "12a"));
    EXPECT_FALSE(Matches("[0-9]{2}", ""));
    EXPECT_TRUE(Matches("[0-9]*", ""));
    EXPECT_TRUE(Matches("", ""));
    EXPECT_FALSE(Matches("", "x"));
}

TEST_F(PatternTest, LeftmostLongestNeedsNoAnchors) {
    // A leftmost-first engine would stop at "a" and "12:34"; POSIX takes the longest alternative.
    EXPECT_TRUE(Matches("a|ab", "ab"));
    EXPECT_TRUE(Matches("(a|ab)(c|bcd)", "abcd"));
    EXPECT_TRUE(Matches("[[:digit:]]{2}:[[:digit:]]{2}|[[:digit:]]{2}:[[:digit:]]{2}:[[:digit:]]{2}", "12:34:56"));
    EXPECT_TRUE(Matches("x*", "xxxx"));
    EXPECT_FALSE(Matches("x*", "xxxxy"));
}

// Each form must fill the text exactly, so "hh:mm" refuses "hh:mm:ss".
TEST_F(PatternTest, ThePopulatersTimeForms) {
    EXPECT_TRUE(Matches("[[:digit:]]{6}", "103000"));
    EXPECT_FALSE(Matches("[[:digit:]]{6}", "1030000"));
    EXPECT_TRUE(Matches("[[:digit:]]{2}:[[:digit:]]{2}:[[:digit:]]{2}", "10:30:00"));
    EXPECT_FALSE(Matches("[[:digit:]]{2}:[[:digit:]]{2}:[[:digit:]]{2}", "10:30:00Z"));
    EXPECT_TRUE(Matches("[[:digit:]]{2}:[[:digit:]]{2}", "10:30"));
    EXPECT_FALSE(Matches("[[:digit:]]{2}:[[:digit:]]{2}", "10:30:00"));
}

// With ignoreCase 1, pattern ranges and literals fold too: "[D-F]" takes "def".
TEST_F(PatternTest, CaseFolding) {
    EXPECT_TRUE(Matches("ABC[D-F]+", "abcdef", 1));
    EXPECT_FALSE(Matches("ABC[D-F]+", "abcdef", 0));
    EXPECT_TRUE(Matches("ABC[D-F]+", "ABCDEF", 0));
    EXPECT_TRUE(Matches("abc", "AbC", 1));
}

// A failed Compile keeps its negative code in status and makes Match return 0 until a later
// Compile succeeds.
TEST_F(PatternTest, InvalidPatternGivesAStatusBelowMinusOne) {
    const int16_t status = regexp->Compile("(unclosed", 0);
    EXPECT_LT(status, -1);
    EXPECT_EQ(regexp->status, status);
    EXPECT_EQ(regexp->Match("(unclosed"), 0);
    EXPECT_LT(regexp->Compile("a{2,1}", 0), -1);
    EXPECT_LT(regexp->Compile("[z-a]", 0), -1);
    EXPECT_EQ(regexp->Compile("ok", 0), 0);  // usable again afterwards
    EXPECT_EQ(regexp->Match("ok"), 1);
}

TEST_F(PatternTest, RecompilingAndFreeing) {
    for (int i = 0; i < 100; ++i) {  // each Compile frees the earlier pattern (LeakSanitizer checks)
        ASSERT_EQ(regexp->Compile(i % 2 ? "[a-z]+" : "[0-9]+", 0), 0);
        EXPECT_EQ(regexp->Match(i % 2 ? "abc" : "123"), 1);
    }
    // Free resets status to -1, and a second Free finds nothing to release.
    regexp->Free();
    EXPECT_EQ(regexp->status, -1);
    regexp->Free();  // nothing held: harmless
    EXPECT_EQ(regexp->status, -1);
}

TEST(PatternPoolTest, TheObjectAndItsRecordGoBackToThePool) {
    POOL pool(8192);
    const int32_t before = pool.Used();
    REGEXP* regexp = new (&pool) REGEXP;
    EXPECT_GT(pool.Used(), before);
    ASSERT_EQ(regexp->Compile("[0-9]{2}", 0), 0);
    delete regexp;  // frees the compiled pattern, then gives the object and its record back
    EXPECT_EQ(pool.Used(), before);
}

}  // namespace
