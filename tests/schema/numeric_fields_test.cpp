// Numeric fields: the texts and numbers each kind takes, its bounds and width, and the text it writes.
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "schema_test_support.h"

namespace {

// Percent, Age, AtLeastTwo and Ranged add bounds to the kinds Byte, Long and Float. Long is the
// only field marked biu, and ValuesAndStates checks that Long takes SetUnknown while Age refuses
// it. Float and Fixed both have two decimals, but the text cases show they differ: Float rounds
// extra digits, Fixed refuses them.
const char NUMBERS[] = R"(
[0]
table Numbers
    byte Byte
    byte Percent min=0 max=100
    short Short
    long Long biu
    long Age min=0 max=120
    long AtLeastTwo min=2
    float Float decimals=2
    float Ranged decimals=1 min=-1.5 max=2.5
    fixed Fixed decimals=2
    fixed Whole decimals=0
)";

// Beyond the largest double.
const std::string HUGE_NUMBER = "1" + std::string(400, '0');

// Each case gives the field, a value set first (null for none), the text tried, the expected
// status and the text read back. A refused text keeps the earlier value: Byte holding "7" refuses
// "256" with -1 and still reads "7". Float takes "3.14159" and writes "3.14". Fixed refuses both
// "3.14159" and "3.140".
const TEXT_CASE TEXT_CASES[] = {
    {"Byte", nullptr, "255", 0, "255"},
    {"Byte", "7", "256", -1, "7"},   // beyond the width: refused, not wrapped
    {"Byte", "7", "300", -1, "7"},
    {"Byte", "7", "-1", -1, "7"},
    {"Byte", nullptr, "+0", 0, "0"},
    {"Percent", "7", "101", -1, "7"},
    {"Short", nullptr, "-32768", 0, "-32768"},
    {"Short", nullptr, "32767", 0, "32767"},
    {"Short", "7", "70000", -1, "7"},
    {"Short", "7", "-32769", -1, "7"},
    {"Long", nullptr, "+5", 0, "5"},
    {"Long", nullptr, "-0", 0, "0"},
    {"Long", nullptr, "2147483647", 0, "2147483647"},
    {"Long", nullptr, "-2147483648", 0, "-2147483648"},
    {"Long", "7", "2147483648", -1, "7"},
    {"Long", "7", "99999999999999999999", -1, "7"},
    {"Long", "7", "", -1, "7"},
    {"Long", "7", "1.0", -1, "7"},
    {"Long", "7", "5 ", -1, "7"},
    {"Long", "7", " 5", -1, "7"},
    {"Long", "7", "0x10", -1, "7"},
    {"Age", nullptr, "120", 0, "120"},
    {"Age", nullptr, "0", 0, "0"},
    {"Age", "120", "121", -1, "120"},
    {"Age", "120", "-1", -1, "120"},
    {"Float", nullptr, "3.14159", 0, "3.14"},
    {"Float", nullptr, "-2.9", 0, "-2.90"},
    {"Float", nullptr, ".", 0, "0.00"},
    {"Float", nullptr, "+.5", 0, "0.50"},
    {"Float", "1", "-", -1, "1.00"},
    {"Float", "1", "1e5", -1, "1.00"},
    {"Float", "1", "1.2.3", -1, "1.00"},
    {"Float", "1", HUGE_NUMBER.c_str(), -1, "1.00"},
    {"Ranged", nullptr, "2.5", 0, "2.5"},
    {"Ranged", nullptr, "-1.5", 0, "-1.5"},
    {"Ranged", "0", "2.51", -1, "0.0"},
    {"Fixed", nullptr, "3.14", 0, "3.14"},
    {"Fixed", nullptr, "3.", 0, "3.00"},
    {"Fixed", nullptr, "3", 0, "3.00"},
    {"Fixed", "1", "3.14159", -1, "1.00"},
    {"Fixed", "1", "3.140", -1, "1.00"},  // every character after the point counts
    {"Whole", nullptr, "12", 0, "12"},
    {"Whole", "1", "12.", 0, "12"},
    {"Whole", "1", "12.5", -1, "1"},
};

using NumericFieldTest = FieldTreeTest;

TEST_F(NumericFieldTest, TextsAcceptedAndRefused) {
    // Each test builds its own record, so the cases start from fresh fields.
    Build(NUMBERS);
    CheckTextCases(root, TEXT_CASES);
}

// A setter's number and whether it is taken; GetLong afterwards.
struct NUMBER_CASE {
    // The names the record's field whose setter is tried.
    const char* field;
    // Picks which setter the loop calls with the argument.
    enum { LONG, DOUBLE, BOOL } setter;
    // Kept as a double for all three setters. It is cast to int32_t for SetLong and to int16_t for
    // SetBool, so LONG and BOOL cases hold only whole numbers in those ranges.
    double argument;
    int16_t status;
    // On a refusal the loop expects 0 instead, whatever is written here.
    int32_t after;  // GetLong after a success
};

// Doubles are truncated toward zero: Byte takes 255.9 as 255, Long takes -2.9 as -2, and Age takes
// 120.9 as 120, inside its max. A Float keeps 1e12 but reads back as INT32_MAX. NaN and infinity
// are refused.
const NUMBER_CASE NUMBER_CASES[] = {
    {"Byte", NUMBER_CASE::LONG, 255, 0, 255},
    {"Byte", NUMBER_CASE::LONG, 256, -1, 0},
    {"Byte", NUMBER_CASE::BOOL, -1, -1, 0},
    {"Byte", NUMBER_CASE::DOUBLE, 255.9, 0, 255},
    {"Byte", NUMBER_CASE::DOUBLE, 256.0, -1, 0},
    {"Short", NUMBER_CASE::LONG, 70000, -1, 0},
    {"Short", NUMBER_CASE::DOUBLE, -32768.5, 0, -32768},
    {"Short", NUMBER_CASE::DOUBLE, 40000.0, -1, 0},
    {"Long", NUMBER_CASE::DOUBLE, -2.9, 0, -2},
    {"Long", NUMBER_CASE::DOUBLE, 3e9, -1, 0},
    {"Long", NUMBER_CASE::DOUBLE, std::numeric_limits<double>::quiet_NaN(), -1, 0},
    {"Long", NUMBER_CASE::DOUBLE, std::numeric_limits<double>::infinity(), -1, 0},
    {"Long", NUMBER_CASE::BOOL, -1, 0, -1},
    {"AtLeastTwo", NUMBER_CASE::BOOL, 1, -1, 0},
    {"AtLeastTwo", NUMBER_CASE::LONG, 2, 0, 2},
    {"Age", NUMBER_CASE::DOUBLE, 120.9, 0, 120},  // truncated first, then tested
    {"Float", NUMBER_CASE::DOUBLE, -2.9, 0, -2},
    {"Float", NUMBER_CASE::DOUBLE, 1e12, 0, INT32_MAX},  // GetLong saturates
    {"Float", NUMBER_CASE::DOUBLE, -1e12, 0, INT32_MIN},
    {"Float", NUMBER_CASE::DOUBLE, std::numeric_limits<double>::quiet_NaN(), -1, 0},
    {"Float", NUMBER_CASE::LONG, 7, 0, 7},
    {"Ranged", NUMBER_CASE::LONG, 3, -1, 0},
    {"Ranged", NUMBER_CASE::BOOL, 1, 0, 1},
    {"Fixed", NUMBER_CASE::DOUBLE, 3.14159, 0, 3},  // numbers are not counted for decimals
};

TEST_F(NumericFieldTest, NumbersAcceptedAndRefused) {
    Build(NUMBERS);
    for (const NUMBER_CASE& c : NUMBER_CASES) {
        SCHEMA_FIELD* field = Field(c.field);
        // Every case starts from a reset field. That is why a refusal must leave IsValued 0 and
        // GetLong 0 rather than the previous case's value.
        field->Reset();
        int16_t status = 0;
        switch (c.setter) {
        case NUMBER_CASE::LONG:
            status = field->SetLong(static_cast<int32_t>(c.argument));
            break;
        case NUMBER_CASE::DOUBLE:
            status = field->SetDouble(c.argument);
            break;
        case NUMBER_CASE::BOOL:
            status = field->SetBool(static_cast<int16_t>(c.argument));
            break;
        }
        EXPECT_EQ(status, c.status) << c.field << " " << c.argument;
        EXPECT_EQ(field->IsValued(), c.status == 0 ? 1 : 0) << c.field << " " << c.argument;
        EXPECT_EQ(field->GetLong(), c.status == 0 ? c.after : 0) << c.field << " " << c.argument;
    }
}

TEST_F(NumericFieldTest, ValuesAndStates) {
    Build(NUMBERS);
    SCHEMA_FIELD* number = Field("Long");
    // A numeric field with no value writes an empty text, and another empty text follows an
    // Unknown.
    EXPECT_EQ(TextOf(*number), "");
    EXPECT_EQ(number->GetLong(), 0);
    ASSERT_EQ(number->SetLong(12), 0);
    ASSERT_EQ(number->SetUnknown(), 0);
    EXPECT_EQ(TextOf(*number), "");
    EXPECT_EQ(number->GetLong(), 0);
    // A date-time is refused by a long field, and GetDateTime then gives 0.0.
    EXPECT_EQ(number->SetDateTime(1.0), -1);
    EXPECT_EQ(number->GetDateTime(), 0.0);
    EXPECT_EQ(Field("Age")->SetUnknown(), -1);

    SCHEMA_FIELD* decimal = Field("Float");
    ASSERT_EQ(decimal->SetText("3.14159"), 0);
    // Exact equality holds because only the text is cut to two decimals, not the stored double.
    EXPECT_EQ(decimal->GetDouble(), 3.14159);  // the value keeps every digit
    EXPECT_EQ(decimal->GetLong(), 3);
    ASSERT_EQ(decimal->SetDouble(0.0), 0);
    EXPECT_EQ(decimal->IsValued(), 1);
    // A zero is still a value: IsValued is 1, but GetBool reports 0.
    EXPECT_EQ(decimal->GetBool(), 0);

    ASSERT_EQ(Field("Age")->SetLong(50), 0);
    EXPECT_EQ(Field("Age")->SetLong(121), -1);
    EXPECT_EQ(Field("Age")->GetLong(), 50);
    // A short's text reads back as a double and as true.
    EXPECT_EQ(Field("Short")->SetText("-3"), 0);
    EXPECT_EQ(Field("Short")->GetDouble(), -3.0);
    EXPECT_EQ(Field("Short")->GetBool(), 1);
}

// What the C library prints, for comparison (every case here is shorter than the buffer).
std::string Printed(double value, int precision) {
    char text[1024];
    // The largest value, the maximum double at precision 255, prints 309 integer digits, a point
    // and 255 decimals, which fits in 1024.
    std::snprintf(text, sizeof text, "%.*f", precision, value);
    return text;
}

TEST_F(NumericFieldTest, DecimalTextIsWrittenInFullWhateverItsSize) {
    // The field's precision is set through info on each pass of the loop below.
    auto* info = new (pool) SCHEMA_FLOAT_FIELD_INFO(255);
    auto* field = new (pool) SCHEMA_FLOAT_FIELD(info, nullptr);
    const double values[] = {0.1, -1e300, std::numeric_limits<double>::max(), -123.456};
    // Precision 255 with the maximum double gives the longest text, still written in full.
    for (uint16_t precision : {0, 2, 30, 255}) {
        info->precision = precision;
        for (double value : values) {
            ASSERT_EQ(field->SetDouble(value), 0);
            const std::string expected = Printed(value, precision);
            EXPECT_EQ(std::string(field->GetTextBuffer().Text()), expected) << precision << " " << value;
            // TextOf is compared only for texts under 512 characters, while the text buffer is
            // checked for every one.
            if (expected.size() < 512) {
                EXPECT_EQ(TextOf(*field), expected);
            }
        }
    }
    // The text round-trips through another decimal field.
    auto* copyInfo = new (pool) SCHEMA_FLOAT_FIELD_INFO(2);
    auto* copy = new (pool) SCHEMA_FLOAT_FIELD(copyInfo, nullptr);
    // At precision 2, -1e300 writes 301 digits plus ".00". The copy must parse that long text back
    // to exactly -1e300.
    info->precision = 2;
    ASSERT_EQ(field->SetDouble(-1e300), 0);
    EXPECT_EQ(copy->Assign(*field), 0);
    EXPECT_EQ(copy->GetDouble(), -1e300);
    delete copy;
    delete field;
}

}  // namespace
