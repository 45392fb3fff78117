// Boolean, string, date and time fields: which texts and numbers each kind takes and what it gives back.
#include <cstring>
#include <string>

#include "schema_test_support.h"

namespace {

// One table of scalar fields. The strings differ in length or kind so that each length or
// character rule can be hit on its own; Born is declared biu and Died is not.
const char SCALARS[] = R"(
[0]
table Scalars
    string Three length=3
    string Four length=4
    string Five length=5
    string Nine length=9
    string Ten length=10
    string Text length=10 kind=text
    string Alpha length=10 kind=alpha
    string AlphaNum length=10 kind=alphanum
    string AlphaDash length=10 kind=alphadash
    string Id length=10 kind=id
    string Digits length=10 kind=numeric
    masked Phone mask="(999) 999-9999"
    filename Picture length=12
    dirname Folder length=12
    bool Alive
    date Born biu
    date Died
    time Arrived
    datetime Left
)";

// Each row holds a field name, a text set first (nullptr leaves the field as built), the text
// tried, the result expected and the text read afterwards. On a refusal the first value stays, as
// in "ABCD" against Three.
const TEXT_CASE TEXT_CASES[] = {
    // booleans: the words of ParseBoolean, nothing else
    {"Alive", nullptr, "yes", 0, "True"},
    {"Alive", nullptr, "Y", 0, "True"},
    {"Alive", nullptr, "TRUE", 0, "True"},
    {"Alive", nullptr, "1", 0, "True"},
    {"Alive", "1", "no", 0, "False"},
    {"Alive", "1", "0", 0, "False"},
    {"Alive", "1", "", -1, "True"},
    {"Alive", "1", "2", -1, "True"},
    {"Alive", "1", " Y", -1, "True"},
    {"Alive", nullptr, "maybe", -1, "False"},  // a Blank bool reads "False"
    // strings: the length is never exceeded and never cut
    {"Three", nullptr, "ABC", 0, "ABC"},
    {"Three", "ABC", "ABCD", -1, "ABC"},
    {"Three", "ABC", "", 0, ""},
    {"Ten", nullptr, "any thing!", 0, "any thing!"},
    {"Text", nullptr, "a\tb c~", 0, "a\tb c~"},
    {"Text", "ok", "a\rb", -1, "ok"},
    {"Text", "ok", "caf\xe9", -1, "ok"},
    {"Alpha", nullptr, "abcXYZ", 0, "abcXYZ"},
    {"Alpha", "ab", "ab1", -1, "ab"},
    {"AlphaNum", nullptr, "ab12", 0, "ab12"},
    {"AlphaNum", "ab", "ab-1", -1, "ab"},
    {"AlphaDash", nullptr, "ab-12", 0, "ab-12"},
    {"AlphaDash", "ab", "ab_1", -1, "ab"},
    {"Id", nullptr, "_a1", 0, "_a1"},
    {"Id", "x", "1a", -1, "x"},
    {"Digits", nullptr, "007", 0, "007"},
    {"Digits", "1", "-1", -1, "1"},
    {"Digits", "1", "1.5", -1, "1"},
    {"Phone", nullptr, "(555) 123-4567", 0, "(555) 123-4567"},
    {"Phone", nullptr, "no mask at all", 0, "no mask at all"},  // the mask is not applied
    {"Phone", "x", "(555) 123-45678", -1, "x"},
    {"Picture", nullptr, "C:\\a\\b.jpg", 0, "C:\\a\\b.jpg"},
    {"Folder", "x", "/a/b/c/d/e/f/", -1, "x"},
    // dates and times: the compact form, then the ISO-like form; always written compact
    {"Born", nullptr, "20120724", 0, "20120724"},
    {"Born", nullptr, "2012-07-24", 0, "20120724"},
    {"Born", "20120724", "2012-02-30", -1, "20120724"},
    {"Born", "20120724", "2012072", -1, "20120724"},
    {"Born", "20120724", "", 0, ""},
    {"Arrived", nullptr, "1030", 0, "103000"},
    {"Arrived", nullptr, "103000", 0, "103000"},
    {"Arrived", nullptr, "10:30:00", 0, "103000"},
    {"Arrived", "1030", "10:30", -1, "103000"},
    {"Arrived", nullptr, "10:00:00-05:00", 0, "100000"},  // the zone is checked, then ignored
    {"Arrived", "1030", "2460", -1, "103000"},
    {"Left", nullptr, "201207241030", 0, "20120724103000"},
    {"Left", nullptr, "20120724103000", 0, "20120724103000"},
    {"Left", nullptr, "2012-07-24T10:30:00", 0, "20120724103000"},
    {"Left", "201207241030", "2012-07-24", -1, "20120724103000"},
};

using ScalarFieldTest = FieldTreeTest;

// CheckTextCases runs every row of the table against the built record's root.
TEST_F(ScalarFieldTest, TextsAcceptedAndRefused) {
    Build(SCALARS);
    CheckTextCases(root, TEXT_CASES);
}

TEST_F(ScalarFieldTest, DateAndTimeValues) {
    Build(SCALARS);
    SCHEMA_FIELD* born = Field("Born");
    ASSERT_EQ(born->SetText("20120724"), 0);
    // Both the compact and the dashed form of 2012-07-24 give day 41114, and GetLong of a date
    // answers its whole day count.
    EXPECT_EQ(born->GetDateTime(), 41114.0);
    ASSERT_EQ(born->SetText("2012-07-24"), 0);
    EXPECT_EQ(born->GetDateTime(), 41114.0);
    EXPECT_EQ(born->GetLong(), 41114);
    // A date refuses a boolean.
    EXPECT_EQ(born->SetBool(1), -1);

    SCHEMA_FIELD* arrived = Field("Arrived");
    ASSERT_EQ(arrived->SetText("1030"), 0);
    // 10:30 is 10.5 of 24 hours, which is 0.4375 of a day; a time alone has day 0, so GetLong
    // answers 0.
    EXPECT_EQ(arrived->GetDateTime(), 0.4375);
    EXPECT_EQ(arrived->GetLong(), 0);
    EXPECT_EQ(arrived->SetDouble(1.5), 0);  // numbers are not tested beyond the range
    EXPECT_EQ(arrived->GetDouble(), 1.5);

    SCHEMA_FIELD* left = Field("Left");
    ASSERT_EQ(left->SetText("2012-07-24T10:30:00"), 0);
    // Date and time add up: 41114 + 0.4375. GetBool answers 1 for a nonzero date-time and 0 after
    // SetDateTime(0.0), and the text of day 0 is 1899-12-30 at midnight.
    EXPECT_EQ(left->GetDateTime(), 41114.4375);
    EXPECT_EQ(left->GetLong(), 41114);
    EXPECT_EQ(left->GetBool(), 1);
    ASSERT_EQ(left->SetDateTime(0.0), 0);
    EXPECT_EQ(left->GetBool(), 0);
    EXPECT_EQ(TextOf(*left), "18991230000000");

    // Born, declared biu, takes SetUnknown and then reads as an empty text and day 0; Died,
    // declared without biu, refuses it.
    ASSERT_EQ(born->SetUnknown(), 0);
    EXPECT_EQ(TextOf(*born), "");
    EXPECT_EQ(born->GetDateTime(), 0.0);
    EXPECT_EQ(Field("Died")->SetUnknown(), -1);
}

TEST_F(ScalarFieldTest, DateBeyondTheCompactFormIsNeverCopiedAsAnotherDay) {
    Build(SCALARS);
    SCHEMA_FIELD* born = Field("Born");
    SCHEMA_FIELD* died = Field("Died");
    ASSERT_EQ(born->SetDouble(20000000.0), 0);  // far beyond 9999-12-31
    // A day count beyond the compact form is written as the number with six decimals instead of as
    // a date.
    EXPECT_EQ(TextOf(*born), "20000000.000000");
    ASSERT_EQ(died->SetText("20120724"), 0);
    // Assigning that value to another date is refused, and Died keeps its 41114 rather than taking
    // some other day.
    EXPECT_EQ(died->Assign(*born), -1);
    EXPECT_EQ(died->GetDateTime(), 41114.0);
    // A time of 1.5 days is written the same way, as a six-decimal number.
    ASSERT_EQ(Field("Arrived")->SetDouble(1.5), 0);
    EXPECT_EQ(TextOf(*Field("Arrived")), "1.500000");
}

TEST_F(ScalarFieldTest, DateRangeOfTheDescriptorIsInclusive) {
    // A descriptor built by hand with both bounds set, so the test can show that each bound is
    // itself allowed.
    auto* info = new (pool) SCHEMA_DATE_FIELD_INFO();
    info->rangeFlags = RANGE_HAS_MINIMUM | RANGE_HAS_MAXIMUM;
    info->minimum = 41000.0;
    info->maximum = 41114.0;
    auto* date = new (pool) SCHEMA_DATE_FIELD(info, nullptr);
    EXPECT_EQ(date->SetText("20120724"), 0);  // day 41114, the maximum
    // The day after the maximum and the day before the minimum are both refused, and the field
    // keeps the maximum it was given first.
    EXPECT_EQ(date->SetText("20120725"), -1);
    EXPECT_EQ(date->SetDouble(40999.0), -1);
    EXPECT_EQ(date->GetDateTime(), 41114.0);
    delete date;
}

TEST_F(ScalarFieldTest, BooleanNumbers) {
    Build(SCALARS);
    SCHEMA_FIELD* alive = Field("Alive");
    EXPECT_EQ(TextOf(*alive), "False");
    ASSERT_EQ(alive->SetBool(5), 0);  // kept as given
    EXPECT_EQ(alive->GetBool(), 5);
    EXPECT_EQ(alive->GetLong(), 5);
    EXPECT_EQ(TextOf(*alive), "True");
    ASSERT_EQ(alive->SetLong(-7), 0);
    // SetLong is stored as true or false, so -7 reads back as 1, unlike the 5 that SetBool kept
    // above.
    EXPECT_EQ(alive->GetLong(), 1);
    ASSERT_EQ(alive->SetDouble(0.0), 0);
    EXPECT_EQ(alive->GetDouble(), 0.0);
    // Zero is still a value: after SetDouble(0.0) the field counts as valued. A date-time is
    // refused, and reading one gives 0.
    EXPECT_EQ(alive->IsValued(), 1);
    EXPECT_EQ(alive->SetDateTime(1.0), -1);
    EXPECT_EQ(alive->GetDateTime(), 0.0);
}

TEST_F(ScalarFieldTest, StringNumbersGoThroughTheKindsRules) {
    Build(SCALARS);
    // A string field takes a boolean as a word that must fit its length: Four is given "T" and
    // Five is given "False".
    EXPECT_EQ(Field("Four")->SetBool(1), 0);
    EXPECT_EQ(TextOf(*Field("Four")), "T");
    EXPECT_EQ(Field("Five")->SetBool(0), 0);
    EXPECT_EQ(TextOf(*Field("Five")), "False");
    // The numeric kind refuses a boolean and a negative long, and takes 123.
    EXPECT_EQ(Field("Digits")->SetBool(1), -1);
    EXPECT_EQ(Field("Digits")->SetLong(-5), -1);
    EXPECT_EQ(Field("Digits")->SetLong(123), 0);
    EXPECT_EQ(Field("Alpha")->SetLong(1), -1);
    // A double is written with eight decimals. "1.50000000" is ten characters long, so Ten takes
    // it and Nine refuses it.
    EXPECT_EQ(Field("Ten")->SetDouble(1.5), 0);
    EXPECT_EQ(TextOf(*Field("Ten")), "1.50000000");
    EXPECT_EQ(Field("Nine")->SetDouble(1.5), -1);
    EXPECT_EQ(Field("Ten")->SetDouble(1e300), -1);  // built in full, refused by the length
    EXPECT_EQ(TextOf(*Field("Ten")), "1.50000000");

    // Reading a number parses the leading digits and ignores what follows: "007" gives 7, and
    // "-2.5kg" gives -2 as a long and -2.5 as a double.
    ASSERT_EQ(Field("Digits")->SetText("007"), 0);
    EXPECT_EQ(Field("Digits")->GetLong(), 7);
    ASSERT_EQ(Field("Ten")->SetText("-2.5kg"), 0);
    EXPECT_EQ(Field("Ten")->GetLong(), -2);
    EXPECT_EQ(Field("Ten")->GetDouble(), -2.5);
    ASSERT_EQ(Field("Ten")->SetText("9999999999"), 0);
    EXPECT_EQ(Field("Ten")->GetLong(), INT32_MAX);  // saturates, never wraps

    // GetBool of a string answers 1 for "True" and 0 for a word it does not take or for a Blank
    // field; a date-time is refused.
    ASSERT_EQ(Field("Five")->SetText("True"), 0);
    EXPECT_EQ(Field("Five")->GetBool(), 1);
    ASSERT_EQ(Field("Five")->SetText("maybe"), 0);
    EXPECT_EQ(Field("Five")->GetBool(), 0);
    ASSERT_EQ(Field("Five")->SetBlank(), 0);
    EXPECT_EQ(Field("Five")->GetBool(), 0);
    EXPECT_EQ(Field("Five")->SetDateTime(1.0), -1);
}

}  // namespace
