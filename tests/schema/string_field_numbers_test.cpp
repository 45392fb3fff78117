// A string field read as a number takes only a leading decimal number: hexadecimal forms, infinities and
// NaN, which the C library would read, give 0.
#include <gtest/gtest.h>

#include "schema_test_support.h"

namespace {

class StringFieldNumbersTest : public FieldTreeTest {};

TEST_F(StringFieldNumbersTest, OnlyALeadingDecimalNumberIsRead) {
    Build(R"(
[0]
table T
    string Text length=40 kind=text
)");
    struct CASE {
        const char* text;
        double number;
        int32_t whole;
    } const cases[] = {
        {"12.5 kg", 12.5, 12},  {"  -3", -3.0, -3},     {"+.5", 0.5, 0},       {"1e3", 1000.0, 1},
        {"2.5e", 2.5, 2},       {"7.", 7.0, 7},         {"0x1A", 0.0, 0},      {"-0X1a", 0.0, 0},
        {"00x1A", 0.0, 0},      {"inf", 0.0, 0},        {"-infinity", 0.0, 0}, {"nan", 0.0, 0},
        {"NAN(1)", 0.0, 0},     {"abc", 0.0, 0},        {".", 0.0, 0},         {"", 0.0, 0},
    };
    SCHEMA_FIELD* field = Field("Text");
    for (const CASE& c : cases) {
        ASSERT_EQ(field->SetText(c.text), 0) << c.text;
        EXPECT_EQ(field->GetDouble(), c.number) << c.text;
        EXPECT_EQ(field->GetLong(), c.whole) << c.text;
    }
}

}  // namespace
