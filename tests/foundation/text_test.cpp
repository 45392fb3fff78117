// Text helpers and FIELD_PARSER, including their edge cases.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/memory/pool.h"
#include "foundation/text/field_parser.h"
#include "foundation/text/text.h"

namespace {

// TrimLine writes into its argument, so the text is first copied into a local 64-byte buffer;
// inputs must be shorter than 64 bytes.
std::string Trimmed(const char* text, int16_t mode) {
    char buffer[64];
    strcpy(buffer, text);
    return TrimLine(buffer, mode);
}

TEST(TrimLineTest, ModesOfThePart) {
    // TRIM_LF_BOTH drops the trailing LF and then the spaces on both ends.
    EXPECT_EQ(Trimmed("  ab  \n", TRIM_LF_BOTH), "ab");
    EXPECT_EQ(Trimmed("  ab  \n", TRIM_LF), "  ab  ");
    // TRIM_LF removes only one final LF; an earlier LF stays.
    EXPECT_EQ(Trimmed("ab\n\n", TRIM_LF), "ab\n");
    // TRIM_LF_TRAILING drops the LF and the trailing spaces but keeps the leading ones.
    EXPECT_EQ(Trimmed("  ab  \n", TRIM_LF_TRAILING), "  ab");
    EXPECT_EQ(Trimmed("  ab  \n", TRIM_NONE), "  ab  \n");
    EXPECT_EQ(Trimmed("  ab  \n", 7), "  ab  ");  // any other mode acts as 1
    // A negative mode falls back to the same behaviour as the other unknown mode.
    EXPECT_EQ(Trimmed("  ab  \n", -2), "  ab  ");
    EXPECT_EQ(Trimmed("ab\r\n", TRIM_LF_BOTH), "ab\r");  // the CR before the LF stays
    EXPECT_EQ(Trimmed("\tab\t\n", TRIM_LF_BOTH), "\tab\t");  // a blank is the space only
    // Text made only of spaces trims to empty, and empty text stays empty.
    EXPECT_EQ(Trimmed("    ", TRIM_LF_BOTH), "");
    EXPECT_EQ(Trimmed("", TRIM_LF_BOTH), "");
    EXPECT_EQ(Trimmed("\n", TRIM_LF), "");
}

TEST(TrimLineTest, ReturnsTheSameBuffer) {
    char buffer[] = "  x\n";
    // The returned pointer is the buffer itself, so the trim happens in place.
    EXPECT_EQ(TrimLine(buffer, TRIM_LF_BOTH), buffer);
}

TEST(CopyBoundedTest, CopiesAtMostNAndAlwaysTerminates) {
    char dest[8];
    memset(dest, 'x', sizeof dest);
    CopyBounded(dest, "abcdefgh", 0);
    EXPECT_EQ(dest[0], '\0');
    EXPECT_EQ(dest[1], 'x');  // n = 0 writes only the NUL

    memset(dest, 'x', sizeof dest);
    // Five characters are copied and the NUL goes at index 5; index 6 is untouched, so dest needs
    // n + 1 bytes.
    CopyBounded(dest, "abcdefgh", 5);
    EXPECT_STREQ(dest, "abcde");
    EXPECT_EQ(dest[6], 'x');

    memset(dest, 'x', sizeof dest);
    // With a shorter source, the bytes after "ab" are zero-filled up to and including index n.
    CopyBounded(dest, "ab", 5);
    EXPECT_STREQ(dest, "ab");
    for (int i = 2; i <= 5; ++i) EXPECT_EQ(dest[i], '\0') << i;  // padded up to n, then the NUL at n
    EXPECT_EQ(dest[6], 'x');
}

// The number formatters stand in for printf on the hot paths: they must write what a bounded printf writes.
TEST(NumberTextTest, WritesWhatBoundedPrintfWrites) {
    // Each case formats three unsigned values, each zero-padded to its width and joined in order,
    // into a buffer of size bytes.
    struct DIGITS_CASE {
        uint32_t values[3];
        int widths[3];
        size_t size;
    };
    // {2012, 7, 4} with widths 4, 2, 2 gives "20120704", 8 characters plus the NUL in 9 bytes. 123
    // at width 2 stays "123", not cut, and sizes 1 and 5 truncate to "" and "2012".
    const DIGITS_CASE digits[] = {
        {{2012, 7, 4}, {4, 2, 2}, 9},     {{0, 0, 0}, {4, 2, 2}, 9},       {{65535, 12, 31}, {4, 2, 2}, 9},
        {{9, 5, 0}, {2, 2, 2}, 7},        {{123, 4, 56}, {2, 2, 2}, 7},    {{65535, 65535, 65535}, {2, 2, 2}, 64},
        {{4294967295u, 1, 2}, {4, 2, 2}, 64}, {{2012, 7, 4}, {4, 2, 2}, 1}, {{2012, 7, 4}, {4, 2, 2}, 5},
    };
    for (const DIGITS_CASE& c : digits) {
        char expected[64], actual[64];
        // snprintf is the reference: it writes at most size - 1 characters and always ends them
        // with a NUL.
        snprintf(expected, c.size, "%0*u%0*u%0*u", c.widths[0], c.values[0], c.widths[1], c.values[1], c.widths[2],
                 c.values[2]);
        FormatDigits(actual, c.size, c.values, c.widths, 3);
        EXPECT_STREQ(actual, expected) << c.values[0] << " " << c.values[1] << " " << c.values[2] << " in " << c.size;
    }
    // Values cover zero, small and boundary numbers of 16 and 32 bits, and negatives, whose minus
    // sign counts toward the size.
    const int64_t longs[] = {0, 7, -7, 255, -128, 32767, -32768, INT32_MAX, INT32_MIN, 1000000, -1000000};
    for (const int64_t value : longs) {
        // In 4 bytes, -32768 must come out as "-32", and in 1 byte as an empty string.
        for (const size_t size : {size_t{32}, size_t{4}, size_t{1}}) {
            char expected[32], actual[32];
            snprintf(expected, size, "%ld", static_cast<long>(value));
            FormatLong(actual, size, value);
            EXPECT_STREQ(actual, expected) << value << " in " << size;
        }
    }
}

TEST(FieldParserTest, SplitsWithoutTrimming) {
    POOL pool(4096);
    // Pool usage is noted first so the check after delete shows that everything the parser took
    // was returned.
    const int32_t before = pool.Used();
    // The text splits at every delimiter; an empty field between two commas still counts, giving 4
    // fields.
    FIELD_PARSER* parser = new (&pool) FIELD_PARSER("1,2,,3", ',');
    ASSERT_EQ(parser->count, 4);
    EXPECT_STREQ(parser->Field(0), "1");
    EXPECT_STREQ(parser->Field(1), "2");
    EXPECT_STREQ(parser->Field(2), "");
    EXPECT_STREQ(parser->Field(3), "3");
    delete parser;  // the copy and the array go back with the object
    EXPECT_EQ(pool.Used(), before);
}

TEST(FieldParserTest, EmptyTrailingAndLoneDelimiters) {
    POOL pool(4096);
    FIELD_PARSER* empty = new (&pool) FIELD_PARSER("", ',');
    // Empty text gives zero fields, not one empty field.
    EXPECT_EQ(empty->count, 0);
    delete empty;

    FIELD_PARSER* trailing = new (&pool) FIELD_PARSER("a,", ',');
    // A trailing delimiter adds one empty last field.
    ASSERT_EQ(trailing->count, 2);
    EXPECT_STREQ(trailing->Field(0), "a");
    EXPECT_STREQ(trailing->Field(1), "");
    delete trailing;

    FIELD_PARSER* lone = new (&pool) FIELD_PARSER(",", ',');
    // A lone delimiter gives two empty fields.
    ASSERT_EQ(lone->count, 2);
    EXPECT_STREQ(lone->Field(0), "");
    EXPECT_STREQ(lone->Field(1), "");
    delete lone;

    FIELD_PARSER* spaced = new (&pool) FIELD_PARSER(" a ; b ", ';');
    ASSERT_EQ(spaced->count, 2);
    // Spaces around fields are kept as they are.
    EXPECT_STREQ(spaced->Field(0), " a ");
    EXPECT_STREQ(spaced->Field(1), " b ");
    delete spaced;
}

TEST(FieldParserTest, DoesNotTouchTheCallersText) {
    POOL pool(4096);
    const char text[] = "x|y";
    FIELD_PARSER* parser = new (&pool) FIELD_PARSER(text, '|');
    EXPECT_STREQ(text, "x|y");
    // Fields point into the parser's own copy, not into the caller's array.
    EXPECT_NE(parser->Field(0), text);
    delete parser;
}

TEST(FindNameTest, WholeWordsIgnoringCase) {
    // The list ends with nullptr; FindName returns the index of the first entry equal to the name
    // ignoring case, or -1.
    const char* const list[] = {"Alpha", "beta", "GAMMA", "beta", nullptr};
    EXPECT_EQ(FindName("alpha", list), 0);
    EXPECT_EQ(FindName("BETA", list), 1);  // the first equal entry
    EXPECT_EQ(FindName("gamma", list), 2);
    EXPECT_EQ(FindName("gam", list), -1);
    EXPECT_EQ(FindName("gammas", list), -1);
    // An empty name matches no entry.
    EXPECT_EQ(FindName("", list), -1);
    const char* const none[] = {nullptr};
    EXPECT_EQ(FindName("a", none), -1);
}

TEST(ReplaceTextTest, ReplacesAllOrFirst) {
    char buffer[64] = "a-b-c-d";
    // A last argument of 0 replaces every match, and the return value is the number of
    // replacements.
    EXPECT_EQ(ReplaceText(buffer, "-", "+", sizeof buffer, 0), 3);
    EXPECT_STREQ(buffer, "a+b+c+d");
    // A last argument of 1 replaces only the first match; the replacement may be longer than the
    // text it replaces.
    EXPECT_EQ(ReplaceText(buffer, "+", "--", sizeof buffer, 1), 1);
    EXPECT_STREQ(buffer, "a--b+c+d");
    EXPECT_EQ(ReplaceText(buffer, "x", "y", sizeof buffer, 0), 0);
    EXPECT_STREQ(buffer, "a--b+c+d");
}

TEST(ReplaceTextTest, DeletesWithAnEmptyReplacement) {
    char buffer[64] = "one, two, three";
    // An empty replacement removes each match.
    EXPECT_EQ(ReplaceText(buffer, ", ", "", sizeof buffer, 0), 2);
    EXPECT_STREQ(buffer, "onetwothree");
}

TEST(ReplaceTextTest, SearchResumesAfterTheInsertedReplacement) {
    char buffer[64] = "aaa";
    // Each search resumes after the inserted text, so the three original "a"s give three
    // replacements and six characters.
    EXPECT_EQ(ReplaceText(buffer, "a", "aa", sizeof buffer, 0), 3);  // no endless growth
    EXPECT_STREQ(buffer, "aaaaaa");
}

// The count covers only the replacements done before the one that did not fit; those earlier ones
// stay in the buffer.
TEST(ReplaceTextTest, StopsSilentlyAtTheFirstReplacementThatDoesNotFit) {
    char buffer[10] = "a.b.c";
    EXPECT_EQ(ReplaceText(buffer, ".", "...", 9, 0), 1);  // 7 characters fit; 9 would reach the size
    EXPECT_STREQ(buffer, "a...b.c");
    char roomy[10] = "a.b.c";
    EXPECT_EQ(ReplaceText(roomy, ".", "...", sizeof roomy, 0), 2);  // 9 characters and the NUL fit in 10
    EXPECT_STREQ(roomy, "a...b...c");
    char exact[10] = "a.b.c";
    EXPECT_EQ(ReplaceText(exact, ".", "..", sizeof exact, 0), 2);  // 6 then 7 characters
    EXPECT_STREQ(exact, "a..b..c");
    char tight[6] = "a.b.c";
    EXPECT_EQ(ReplaceText(tight, ".", "..", sizeof tight, 0), 0);  // 6 characters would reach the size
    EXPECT_STREQ(tight, "a.b.c");
}

TEST(ReplaceTextTest, EmptyFindTextReplacesNothing) {
    char buffer[16] = "abc";
    // Empty find text matches nothing: the result is 0 and the buffer is unchanged.
    EXPECT_EQ(ReplaceText(buffer, "", "x", sizeof buffer, 0), 0);
    EXPECT_STREQ(buffer, "abc");
}

TEST(CharacterClassTest, IntegerAndDecimal) {
    // The second argument allows one leading sign when 1; with 0, any sign fails. A lone sign,
    // empty text, inner signs, spaces and points are rejected.
    EXPECT_TRUE(IsInteger("0123", 0));
    EXPECT_FALSE(IsInteger("", 0));
    EXPECT_FALSE(IsInteger("+", 1));
    EXPECT_FALSE(IsInteger("-", 1));
    EXPECT_TRUE(IsInteger("-12", 1));
    EXPECT_TRUE(IsInteger("+12", 1));
    EXPECT_FALSE(IsInteger("-12", 0));
    EXPECT_FALSE(IsInteger("1-2", 1));
    EXPECT_FALSE(IsInteger("++1", 1));
    EXPECT_FALSE(IsInteger(" 1", 0));
    EXPECT_FALSE(IsInteger("1.0", 0));

    // One point is allowed with digits optional on either side, so "." alone is accepted; a second
    // point, a comma or an exponent is not.
    EXPECT_TRUE(IsDecimal(".", 0));
    EXPECT_TRUE(IsDecimal("5.", 0));
    EXPECT_TRUE(IsDecimal(".5", 0));
    EXPECT_TRUE(IsDecimal("12.50", 0));
    EXPECT_TRUE(IsDecimal("-12.5", 1));
    EXPECT_FALSE(IsDecimal("-12.5", 0));
    EXPECT_FALSE(IsDecimal("1.2.3", 0));
    EXPECT_FALSE(IsDecimal("", 0));
    EXPECT_FALSE(IsDecimal("1,5", 0));  // the decimal point is always "."
    EXPECT_FALSE(IsDecimal("1e5", 0));
}

TEST(CharacterClassTest, SignAndLetters) {
    // Only '+' and '-' count as signs.
    EXPECT_TRUE(IsSign('+'));
    EXPECT_TRUE(IsSign('-'));
    EXPECT_FALSE(IsSign('.'));

    EXPECT_TRUE(IsAlpha("AbZz"));
    EXPECT_FALSE(IsAlpha("Ab1"));
    EXPECT_FALSE(IsAlpha(""));
    EXPECT_FALSE(IsAlpha("\xe9t\xe9"));  // bytes 128 and above are never letters

    EXPECT_TRUE(IsAlphaNumeric("a1B2"));
    EXPECT_FALSE(IsAlphaNumeric("a-1"));
    EXPECT_FALSE(IsAlphaNumeric(""));

    // IsAlphaDash takes letters, digits and '-', but not '_'.
    EXPECT_TRUE(IsAlphaDash("a-1-B"));
    EXPECT_FALSE(IsAlphaDash("a_1"));
    EXPECT_FALSE(IsAlphaDash(""));

    // An identifier starts with a letter or '_', then letters, digits or '_'.
    EXPECT_TRUE(IsIdentifier("_a1"));
    EXPECT_TRUE(IsIdentifier("Name_2"));
    EXPECT_FALSE(IsIdentifier("1a"));
    EXPECT_FALSE(IsIdentifier("a-b"));
    EXPECT_FALSE(IsIdentifier(""));
}

TEST(CharacterClassTest, Printable) {
    // Empty text counts as printable, and so does TAB; LF, CR, DEL and bytes of 128 and above do
    // not.
    EXPECT_TRUE(IsPrintable(""));
    EXPECT_TRUE(IsPrintable(" ~abc\t"));
    EXPECT_FALSE(IsPrintable("a\nb"));
    EXPECT_FALSE(IsPrintable("a\rb"));
    EXPECT_FALSE(IsPrintable("\x7f"));
    EXPECT_FALSE(IsPrintable("caf\xe9"));
}

TEST(ParseBooleanTest, WholeWordsIgnoringCase) {
    // Each case gives the text, the expected return, and the value expected after a call that
    // started with -5.
    struct CASE {
        const char* text;
        int16_t result;
        int16_t value;
    };
    // t, true, y, yes and 1 give 1; f, false, n, no and 0 give 0. Matching ignores case and needs
    // the whole text.
    const CASE cases[] = {
        {"T", 1, 1},   {"true", 1, 1}, {"TRUE", 1, 1}, {"y", 1, 1},    {"yes", 1, 1},    {"1", 1, 1},
        {"f", 1, 0},   {"False", 1, 0}, {"N", 1, 0},   {"no", 1, 0},   {"0", 1, 0},      {"2", 0, -5},
        {"01", 0, -5}, {" Y", 0, -5},  {"Y ", 0, -5},  {"", 0, -5},    {"yess", 0, -5},  {"nope", 0, -5},
    };
    for (const CASE& c : cases) {
        int16_t value = -5;
        EXPECT_EQ(ParseBoolean(c.text, &value), c.result) << c.text;
        EXPECT_EQ(value, c.value) << c.text;  // untouched (-5) when not a boolean word
        // A null value pointer is accepted and gives the same return.
        EXPECT_EQ(ParseBoolean(c.text, nullptr), c.result) << c.text;
    }
}

TEST(PathSeparatorTest, SlashesAndColon) {
    // With a second argument of 1, ':' also counts as a separator.
    EXPECT_TRUE(IsPathSeparator('/', 0));
    EXPECT_TRUE(IsPathSeparator('\\', 0));
    EXPECT_FALSE(IsPathSeparator(':', 0));
    EXPECT_TRUE(IsPathSeparator(':', 1));
    // An empty path does not end with a separator.
    EXPECT_FALSE(EndsWithPathSeparator("", 0));
    EXPECT_TRUE(EndsWithPathSeparator("a/", 0));
    EXPECT_FALSE(EndsWithPathSeparator("c:", 0));
    EXPECT_TRUE(EndsWithPathSeparator("c:", 1));

    char path[16] = "dir";
    // A '/' is appended in place when missing, and the buffer is returned.
    EXPECT_STREQ(AppendPathSeparator(path, 0), "dir/");
    EXPECT_STREQ(AppendPathSeparator(path, 0), "dir/");  // already ends with one
    char empty[4] = "";
    // Nothing is appended to an empty path.
    EXPECT_STREQ(AppendPathSeparator(empty, 0), "");
    char windows[16] = "dir\\";
    // A trailing backslash already counts as a separator, so nothing is appended.
    EXPECT_STREQ(AppendPathSeparator(windows, 0), "dir\\");
}

}  // namespace
