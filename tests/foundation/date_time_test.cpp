// Dates and times against an independent calendar (std::chrono's civil-date arithmetic):
// every day from 0001-01-01 to 9999-12-31 and every second of a day, through the encoders, decoders,
// ISO-like and compact parsers and the compact formatters; then the documented edge cases.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

#include "foundation/text/date_time.h"

namespace {

using namespace std::chrono;

// HOUR and MINUTE are fractions of a day, the unit in which times and zone offsets are compared;
// for example, +05:30 is 5/24 + 30/1440 = 0.229166... of a day.
constexpr double HOUR = 1.0 / 24.0;
constexpr double MINUTE = HOUR / 60.0;

// The independent calendar: days from 1899-12-30 by std::chrono.
int32_t ChronoSerial(int y, unsigned m, unsigned d) {
    // This is day 0 of the serial count. Both dates are sys_days, so their difference is the
    // serial; for example, 1900-01-01 minus this epoch is 2.
    const sys_days epoch = year{1899} / December / 30;
    return static_cast<int32_t>((sys_days{year{y} / month{m} / day{d}} - epoch).count());
}

// Formats up to three ints into a 64-byte buffer, which snprintf cuts rather than overruns. A
// format may use fewer than three of the arguments.
std::string Text(const char* format, int a, int b, int c) {
    char buffer[64];
    snprintf(buffer, sizeof buffer, format, a, b, c);
    return buffer;
}

// Restates the two-digit year pivot without the code under test: 0 to 29 become 2000 to 2029, 30
// to 99 become 1930 to 1999, and 100 and up stay as they are. For example, 12 gives 2012 and 99
// gives 1999.
int ExpandedByHand(int y) {
    return y < 30 ? 2000 + y : (y < 100 ? 1900 + y : y);
}

// Each known serial is first checked against the chrono reference, so a wrong reference stops the
// case before the code under test is judged. 1900-02-28 is 60 and 1900-03-01 is 61 because 1900
// has no February 29.
TEST(CalendarTest, NamedDays) {
    struct CASE {
        int y, m, d;
        int32_t serial;
    };
    const CASE cases[] = {
        {1899, 12, 30, 0},    {1899, 12, 31, 1},    {1900, 1, 1, 2},      {1900, 2, 28, 60},
        {1900, 3, 1, 61},     {2000, 2, 29, 36585}, {2012, 7, 24, 41114}, {1, 1, 1, -693593},
        {9999, 12, 31, 2958465}, {1899, 12, 29, -1},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(Text("%04d-%02d-%02d", c.y, c.m, c.d));
        ASSERT_EQ(ChronoSerial(c.y, c.m, c.d), c.serial);  // the reference agrees with the known figures
        EXPECT_EQ(DaysFromDate(c.y, c.m, c.d), c.serial);
        // The preset 12345 makes a success that writes nothing show up as a mismatch.
        DATE_SERIAL serial = 12345.0;
        ASSERT_EQ(EncodeDate(c.y, c.m, c.d, &serial), 0);
        EXPECT_EQ(serial, c.serial);
    }
}

// Every year from 1 to 9999 is compared with chrono's Gregorian rule. 1900 and 2100 are divisible
// by 100 but not by 400, so they are not leap years; 2000 is divisible by 400, so it is.
TEST(CalendarTest, LeapYears) {
    for (int y = 1; y <= 9999; ++y)
        ASSERT_EQ(IsLeapYear(y) != 0, year{y}.is_leap()) << y;
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_TRUE(IsLeapYear(2012));
    EXPECT_FALSE(IsLeapYear(2100));
}

// The tables are indexed [leap][month] with months 1 to 12. 2000 stands for a leap year and 2001
// for a common one. DaysBeforeMonth counts days from January 1 to the first of the month; for
// example, [0][3] is 31 + 28 = 59.
TEST(CalendarTest, TablesMatchTheCalendar) {
    for (int leap = 0; leap < 2; ++leap) {
        const year y{leap ? 2000 : 2001};
        for (unsigned m = 1; m <= 12; ++m) {
            EXPECT_EQ(DaysInMonth[leap][m], static_cast<unsigned>((y / month{m} / last).day()));
            EXPECT_EQ(DaysBeforeMonth[leap][m],
                      (sys_days{y / month{m} / 1} - sys_days{y / January / 1}).count());
        }
    }
}

// Every day of years 1 to 9999: serial, decode, compact text both ways, ISO-like text and its variants.
TEST(CalendarTest, EveryDayRoundTripsAgainstChrono) {
    const sys_days first = year{1} / January / 1;
    const sys_days last = year{9999} / December / 31;
    const sys_days epoch = year{1899} / December / 30;
    int32_t failures = 0;
    // That is 3,652,059 days. The cap of 20 failures ends the loop early so that one systematic
    // error does not report millions of failures.
    for (sys_days date = first; date <= last && failures < 20; date += days{1}) {
        const year_month_day ymd{date};
        const int y = static_cast<int>(ymd.year());
        const unsigned m = static_cast<unsigned>(ymd.month());
        const unsigned d = static_cast<unsigned>(ymd.day());
        // Expected serial for this day, taken from chrono and not from the code under test.
        const int32_t expected = static_cast<int32_t>((date - epoch).count());
        // Records the failure with the date as a label and counts it toward the cap.
        auto fail = [&](const char* what) {
            ADD_FAILURE() << what << " at " << Text("%04d-%02d-%02d", y, static_cast<int>(m), static_cast<int>(d));
            ++failures;
        };

        DATE_SERIAL serial = 0.0;
        if (EncodeDate(y, m, d, &serial) != 0 || serial != expected) fail("EncodeDate");
        uint16_t yy = 0, mm = 0, dd = 0;
        // DecodeDate fills 16-bit fields; comparing them with the int and unsigned parts relies on
        // the usual promotions.
        if (DecodeDate(expected, &yy, &mm, &dd) != 0 || yy != y || mm != m || dd != d) fail("DecodeDate");
        // A time of day does not change the date; the serial is truncated toward zero, so before day 0 the
        // same date lies on the other side of its whole number.
        const double withTime = expected >= 0 ? expected + 0.75 : expected - 0.75;
        // For example, day -1 with time becomes -1.75, which truncates back to -1, that is
        // 1899-12-29.
        if (DecodeDate(withTime, &yy, &mm, &dd) != 0 || yy != y || mm != m || dd != d) fail("DecodeDate+time");

        char compact[COMPACT_DATE_SIZE];
        const std::string compactExpected = Text("%04d%02d%02d", y, static_cast<int>(m), static_cast<int>(d));
        // FormatCompactDate returns the buffer it filled, so the comparison is with the
        // eight-digit text itself.
        if (compactExpected != FormatCompactDate(expected, compact)) fail("FormatCompactDate");
        DATE_SERIAL parsed = 0.0;
        // The compact parser takes the year as written, with no pivot, so year 12 stays year 12.
        if (ParseCompactDate(compactExpected.c_str(), &parsed) != 0 || parsed != expected) fail("ParseCompactDate");

        // The ISO-like parser pivots the year value: 0012 is 2012, 0099 is 1999.
        const int expandedYear = ExpandedByHand(y);
        // If the pivoted year has no such day, the ISO-like parser is expected to return its
        // failure value, -1.
        const bool expandable = (year{expandedYear} / month{m} / day{d}).ok();
        const double isoExpected = expandable ? ChronoSerial(expandedYear, m, d) : -1.0;
        // %04d pads small years, so year 12 is written "0012" and is then pivoted by the parser to
        // 2012.
        const std::string iso = Text("%04d-%02d-%02d", y, static_cast<int>(m), static_cast<int>(d));
        if (ParseIsoDate(iso.c_str()) != isoExpected) fail("ParseIsoDate");
        // The zoned, short and date-time variants are checked only for four-digit years.
        if (y >= 1000) {
            const std::string zoned = iso + "Z";
            if (ParseIsoDate(zoned.c_str()) != isoExpected) fail("ParseIsoDate Z");
            // The short form has unpadded month and day and a "/" after the year; for example,
            // 2012/7-4.
            const std::string shortForm = Text("%d/%d-%d", y, static_cast<int>(m), static_cast<int>(d));
            if (ParseDateYmd(shortForm.c_str()) != isoExpected) fail("ParseDateYmd short form");
            const std::string dateTime = iso + "T12:00:00";
            // Day -1 (1899-12-29) cannot be told apart from the parsers' failure value.
            const double dateTimeExpected = isoExpected == -1.0 ? -1.0 : expected + 0.5;
            // The date-time serial is the day plus the time fraction. Before day 0 the time is
            // therefore added upward: 1899-12-28 (day -2) at noon is -1.5.
            if (ParseIsoDateTime(dateTime.c_str(), NO_ZONE) != dateTimeExpected) fail("ParseIsoDateTime");
        }
    }
    EXPECT_EQ(failures, 0);
}

// For each listed year and month, both the day after the month's last (for example 1900-02-29 or
// 2000-02-30) and day 0 must be refused.
TEST(CalendarTest, InvalidDatesAreRefusedEverywhere) {
    for (int y : {1, 4, 99, 100, 1582, 1899, 1900, 2000, 2012, 2100, 2400, 9999}) {
        for (unsigned m = 1; m <= 12; ++m) {
            // chrono's last day of the month, plus one.
            const unsigned pastEnd = static_cast<unsigned>((year{y} / month{m} / last).day()) + 1;
            DATE_SERIAL serial = 777.0;
            EXPECT_EQ(EncodeDate(y, m, pastEnd, &serial), -1) << y << "-" << m << "-" << pastEnd;
            EXPECT_EQ(EncodeDate(y, m, 0, &serial), -1);
            // Both failed encodes must leave the output as it was.
            EXPECT_EQ(serial, 777.0);  // untouched on failure
            const std::string compact = Text("%04d%02d%02d", y, static_cast<int>(m), static_cast<int>(pastEnd));
            EXPECT_EQ(ParseCompactDate(compact.c_str(), &serial), -1) << compact;
            // The ISO-like form is checked only from year 100 on, where the parser takes the year
            // as written and no pivot applies.
            if (y >= 100) {
                const std::string iso = Text("%04d-%02d-%02d", y, static_cast<int>(m), static_cast<int>(pastEnd));
                EXPECT_EQ(ParseIsoDate(iso.c_str()), -1.0) << iso;
            }
        }
        DATE_SERIAL serial = 777.0;
        // Months 0 and 13 are refused, again without writing the output.
        EXPECT_EQ(EncodeDate(y, 0, 1, &serial), -1);
        EXPECT_EQ(EncodeDate(y, 13, 1, &serial), -1);
        EXPECT_EQ(serial, 777.0);
    }
    // Year 0 is below the calendar's first year, so every entry point refuses it.
    DATE_SERIAL serial = 777.0;
    EXPECT_EQ(EncodeDate(0, 1, 1, &serial), -1);
    EXPECT_EQ(ParseCompactDate("00000101", &serial), -1);  // the compact form takes the year as written
    EXPECT_EQ(serial, 777.0);
}

// Checks the ends of the decodable range and what happens to out-of-range, huge and NaN input.
TEST(CalendarTest, DecodeLimits) {
    // The 9s are sentinels that show whether a failed decode wrote anything.
    uint16_t y = 9, m = 9, d = 9;
    ASSERT_EQ(DecodeDate(0.0, &y, &m, &d), 0);
    // Packs year, month and day into one number: 1899, 12, 30 gives 18991230.
    EXPECT_EQ(y * 10000 + m * 100 + d, 18991230);
    // -693593 is 0001-01-01, which packs to 10101.
    ASSERT_EQ(DecodeDate(-693593.0, &y, &m, &d), 0);
    EXPECT_EQ(y * 10000 + m * 100 + d, 10101);
    y = m = d = 9;
    // One day before year 1 is refused.
    EXPECT_EQ(DecodeDate(-693594.0, &y, &m, &d), -1);
    EXPECT_EQ(DecodeDate(-1.0e300, &y, &m, &d), -1);
    EXPECT_EQ(DecodeDate(1.0e300, &y, &m, &d), -1);
    EXPECT_EQ(DecodeDate(NAN, &y, &m, &d), -1);
    // 9*100 + 9*10 + 9 is 999, so none of the four failed calls wrote a field.
    EXPECT_EQ(y * 100 + m * 10 + d, 999);  // untouched
    // Truncation toward zero: -693593.5 is still 0001-01-01.
    ASSERT_EQ(DecodeDate(-693593.5, &y, &m, &d), 0);
    EXPECT_EQ(y * 10000 + m * 100 + d, 10101);
    // Years past 9999 still decode, up to the 16-bit limit.
    ASSERT_EQ(DecodeDate(DaysFromDate(65535, 12, 31), &y, &m, &d), 0);
    // The year field is uint16_t, and 65535 is its largest value.
    EXPECT_EQ(y, 65535);
    // One more day would be year 65536, which does not fit, so it is refused.
    EXPECT_EQ(DecodeDate(DaysFromDate(65535, 12, 31) + 1, &y, &m, &d), -1);
    // The last day of 400- and 4-year cycles.
    for (int year400 : {400, 800, 2000, 2400}) {
        // Every listed year is a multiple of 400, so December 31 is day 366, the last day of both
        // a 400-year and a 4-year cycle.
        ASSERT_EQ(DecodeDate(ChronoSerial(year400, 12, 31), &y, &m, &d), 0);
        // For example, 2000 packs to 20001231.
        EXPECT_EQ(y * 10000 + m * 100 + d, year400 * 10000 + 1231);
    }
}

// DatePart truncates toward zero; it gives INT32_MAX for a value too large and 0 for NaN. TimePart
// is the value minus its DatePart, so it keeps the sign: -1.5 gives -0.5.
TEST(CalendarTest, DateAndTimeParts) {
    EXPECT_EQ(DatePart(41114.75), 41114);
    EXPECT_EQ(DatePart(-1.5), -1);  // toward zero
    EXPECT_EQ(DatePart(1.0e300), INT32_MAX);
    EXPECT_EQ(DatePart(NAN), 0);
    EXPECT_EQ(TimePart(41114.75), 0.75);
    EXPECT_EQ(TimePart(-1.5), -0.5);  // with the serial's sign
    EXPECT_EQ(TimePart(7.0), 0.0);
}

// Tests all 86,400 seconds of a day.
TEST(TimeTest, EverySecondRoundTrips) {
    int32_t failures = 0;
    for (int h = 0; h < 24; ++h)
        for (int m = 0; m < 60; ++m)
            for (int s = 0; s < 60 && failures < 20; ++s) {
                // Milliseconds over 86,400,000; for example, 10:30:00 is 37,800,000 / 86,400,000 =
                // 0.4375. The comparisons use ==, so the code under test must produce this same
                // double.
                const double expected = ((h * 60 + m) * 60 + s) * 1000 / 86400000.0;
                auto fail = [&](const char* what) {
                    ADD_FAILURE() << what << " at " << Text("%02d:%02d:%02d", h, m, s);
                    ++failures;
                };
                // The preset -9 shows whether EncodeTime wrote anything.
                double fraction = -9.0;
                if (EncodeTime(&fraction, h, m, s, 0) != 0 || fraction != expected) fail("EncodeTime");
                uint16_t hh, mm, ss, ms;
                // DecodeTime returns nothing to check; only its output fields are compared.
                DecodeTime(expected, &hh, &mm, &ss, &ms);
                if (hh != h || mm != m || ss != s || ms != 0) fail("DecodeTime");

                const std::string iso = Text("%02d:%02d:%02d", h, m, s);
                if (ParseIsoTime(iso.c_str(), NO_ZONE) != expected) fail("ParseIsoTime");
                const std::string compact = Text("%02d%02d%02d", h, m, s);
                char out[COMPACT_TIME_SIZE];
                if (compact != FormatCompactTime(expected, out)) fail("FormatCompactTime");
                double parsed = -9.0;
                if (ParseCompactTime(compact.c_str(), &parsed) != 0 || parsed != expected) fail("ParseCompactTime");
                // The four-digit HHMM form can only express whole minutes, so it is checked only
                // when s is 0.
                if (s == 0) {
                    // Text always passes three ints; the third is unused by this two-field format.
                    const std::string hhmm = Text("%02d%02d", h, m, 0);
                    if (ParseCompactTime(hhmm.c_str(), &parsed) != 0 || parsed != expected) fail("ParseCompactTime HHMM");
                }
            }
    EXPECT_EQ(failures, 0);
}

TEST(TimeTest, MillisecondsRoundTripThroughDecode) {
    // Steps of 997 milliseconds give about 86,660 samples in which the milliseconds, seconds and
    // minutes all vary.
    for (int32_t total = 0; total < MILLISECONDS_PER_DAY; total += 997) {
        // For example, total 3,723,004 splits into h 1, m 2, s 3, ms 4.
        const int ms = total % 1000, s = total / 1000 % 60, m = total / 60000 % 60, h = total / 3600000;
        double fraction;
        ASSERT_EQ(EncodeTime(&fraction, h, m, s, ms), 0);
        uint16_t hh, mm, ss, mss;
        DecodeTime(fraction, &hh, &mm, &ss, &mss);
        // Reassembling the decoded fields must give back exactly the milliseconds that were
        // encoded.
        ASSERT_EQ(((hh * 60 + mm) * 60 + ss) * 1000 + mss, total);
    }
}

TEST(TimeTest, EncodeChecksAndDecodeRounding) {
    double fraction = 5.0;
    // EncodeTime requires hours below 24, minutes below 60 and seconds below 60. On failure it
    // leaves the output alone, as the next check shows.
    EXPECT_EQ(EncodeTime(&fraction, 24, 0, 0, 0), -1);
    EXPECT_EQ(EncodeTime(&fraction, 0, 60, 0, 0), -1);
    EXPECT_EQ(EncodeTime(&fraction, 0, 0, 60, 0), -1);
    EXPECT_EQ(fraction, 5.0);
    EXPECT_EQ(EncodeTime(&fraction, 0, 0, 0, 1500), 0);  // milliseconds are not checked
    // 1500 milliseconds encode as one and a half seconds.
    EXPECT_EQ(fraction, 1500 / 86400000.0);
    // Noon is half a day. 10:30 is 10.5 / 24 = 0.4375.
    EXPECT_EQ(TimeFraction(12, 0, 0, 0), 0.5);
    EXPECT_EQ(TimeFraction(10, 30, 0, 0), 0.4375);

    uint16_t h, m, s, ms;
    DecodeTime(1.0 - 0.1 / MILLISECONDS_PER_DAY, &h, &m, &s, &ms);  // rounds to a whole day: hour 24
    // The value is 0.1 millisecond short of a day, so it rounds to 86,400,000 ms and decodes as
    // hour 24 with zero minutes, seconds and milliseconds.
    EXPECT_EQ(h, 24);
    EXPECT_EQ(m + s + ms, 0);
    // NaN decodes to all zero fields.
    DecodeTime(NAN, &h, &m, &s, &ms);
    EXPECT_EQ(h + m + s + ms, 0);
}

TEST(ParseDateTest, TheEdgeCasesOfThePart) {
    // One-digit month and day are accepted.
    EXPECT_EQ(ParseIsoDate("2012-7-4"), ChronoSerial(2012, 7, 4));
    // A "/" is accepted between the year and the month.
    EXPECT_EQ(ParseIsoDate("2012/07-04"), ChronoSerial(2012, 7, 4));
    // A trailing separator is refused, and so is a five-digit year.
    EXPECT_EQ(ParseIsoDate("2012-07-04-"), -1.0);
    EXPECT_EQ(ParseIsoDate("12345-01-01"), -1.0);
    EXPECT_EQ(ParseIsoDate("29-02-2012"), -1.0);  // year 2029, month 2, day 2012
    EXPECT_EQ(ParseIsoDate("1900-02-29"), -1.0);
    // 2000 is a leap year, so February 29 is valid and has serial 36585.
    EXPECT_EQ(ParseIsoDate("2000-02-29"), 36585.0);
    EXPECT_EQ(ParseIsoDate("0012-01-05"), ChronoSerial(2012, 1, 5));
    EXPECT_EQ(ParseIsoDate("0099-01-05"), ChronoSerial(1999, 1, 5));
    EXPECT_EQ(ParseIsoDate("1899-12-29"), -1.0);  // its number is -1
    DATE_SERIAL serial = 0.0;
    // ParseCompactDate reports success separately from the serial, so day -1 is parsed here.
    EXPECT_EQ(ParseCompactDate("18991229", &serial), 0);
    EXPECT_EQ(serial, -1.0);
}

TEST(ParseDateTest, GroupsAndSeparators) {
    // Empty text, missing groups, extra groups, spaces, dots, a sign and a zone after an unpadded
    // date are all refused.
    const char* invalid[] = {"",         "2012",      "2012-07",    "2012-07-",  "-2012-07-04", "2012--07-04",
                             "2012-07-04 ", " 2012-07-04", "2012.07.04", "2012-07-004x", "2012-07-04-01",
                             "20120-1-1", "2012-00007-04", "+2012-07-04", "2012-7-4+01:00"};
    for (const char* text : invalid) EXPECT_EQ(ParseIsoDate(text), -1.0) << '"' << text << '"';
    EXPECT_EQ(ParseDateYmd("2012-0007-0004"), ChronoSerial(2012, 7, 4));  // up to 4 digits per group
    // ParseIsoDate looks for a zone from the 10th character on: the "-" before 0004 is taken for one.
    EXPECT_EQ(ParseIsoDate("2012-0007-0004"), -1.0);
    // ParseDate takes the order of the groups as an argument; July 24, 2012 is serial 41114.
    EXPECT_EQ(ParseDate("07/24/2012", DATE_ORDER_MDY), 41114.0);
    EXPECT_EQ(ParseDate("24/07/2012", DATE_ORDER_DMY), 41114.0);
    // The two-digit year 12 is pivoted to 2012.
    EXPECT_EQ(ParseDate("24/07/12", DATE_ORDER_DMY), 41114.0);
    // Order values 3 and -1 are refused.
    EXPECT_EQ(ParseDate("2012/07/24", 3), -1.0);
    EXPECT_EQ(ParseDate("2012/07/24", -1), -1.0);
    // ParseDateYmd pivots the two-digit year too: 12-7-24 is 2012-07-24.
    EXPECT_EQ(ParseDateYmd("12-7-24"), 41114.0);
}

TEST(ParseDateTest, ExpandYearByValue) {
    // The pivot turns at 29/30.
    EXPECT_EQ(ExpandYear(0), 2000);
    EXPECT_EQ(ExpandYear(29), 2029);
    EXPECT_EQ(ExpandYear(30), 1930);
    EXPECT_EQ(ExpandYear(99), 1999);
    // From 100 on, the year is returned unchanged.
    EXPECT_EQ(ExpandYear(100), 100);
    EXPECT_EQ(ExpandYear(2012), 2012);
}

// "Z" gives 0. A signed hh:mm offset gives a signed fraction of a day, up to 14:00 in either
// direction.
TEST(ZoneTest, ParseZone) {
    double zone = 9.0;
    EXPECT_EQ(ParseZone("Z", &zone), 0);
    EXPECT_EQ(zone, 0.0);
    EXPECT_EQ(ParseZone("+05:30", &zone), 0);
    // EXPECT_DOUBLE_EQ allows for rounding in 5/24 + 30/1440.
    EXPECT_DOUBLE_EQ(zone, 5 * HOUR + 30 * MINUTE);
    EXPECT_EQ(ParseZone("-14:00", &zone), 0);
    EXPECT_DOUBLE_EQ(zone, -14 * HOUR);
    EXPECT_EQ(ParseZone("+14:00", &zone), 0);
    EXPECT_DOUBLE_EQ(zone, 14 * HOUR);
    // Refused forms: lowercase z, beyond ±14:00, one-digit hours or minutes, a missing colon, a
    // missing sign, seconds, minutes of 60 and trailing characters.
    for (const char* text : {"", "z", "+14:01", "+15:00", "+5:30", "+05:3", "+0530", "05:30", "+05:30:00",
                             "+24:00", "+05:60", "Z ", "ZZ", "+"}) {
        // The preset 9 shows that the zone is overwritten even on failure.
        zone = 9.0;
        EXPECT_EQ(ParseZone(text, &zone), -1) << '"' << text << '"';
        EXPECT_EQ(zone, 0.0);  // set before checking
    }
    // FindZoneStart returns a pointer into the given text at the first character of the zone.
    EXPECT_STREQ(FindZoneStart("10:00:00-05:00"), "-05:00");
    EXPECT_STREQ(FindZoneStart("10:00Z"), "Z");
    // A lowercase z is not taken as a zone, so the result is null.
    EXPECT_EQ(FindZoneStart("10:00:00z"), nullptr);
}

TEST(ZoneTest, DatesWithZones) {
    double zone = 9.0;
    // ParseDateWithZone returns the date unshifted and reports the zone separately.
    EXPECT_EQ(ParseDateWithZone("2012-07-24Z", &zone), 41114.0);
    EXPECT_EQ(zone, 0.0);
    EXPECT_EQ(ParseDateWithZone("2012-07-24+05:30", &zone), 41114.0);
    EXPECT_DOUBLE_EQ(zone, 5 * HOUR + 30 * MINUTE);
    EXPECT_EQ(ParseDateWithZone("2012-07-24-14:00", &zone), 41114.0);
    EXPECT_DOUBLE_EQ(zone, -14 * HOUR);
    EXPECT_EQ(ParseDateWithZone("2012-07-24", &zone), 41114.0);
    // A date without a zone reports NO_ZONE.
    EXPECT_EQ(zone, NO_ZONE);
    // ParseIsoDate accepts a valid zone and discards it, leaving the date as written.
    EXPECT_EQ(ParseIsoDate("2012-07-24Z"), 41114.0);
    EXPECT_EQ(ParseIsoDate("2012-07-24+05:30"), 41114.0);
    EXPECT_EQ(ParseIsoDate("2012-07-24-14:00"), 41114.0);
    // An offset beyond ±14:00 makes the whole date fail.
    EXPECT_EQ(ParseIsoDate("2012-07-24+15:00"), -1.0);
    // A one-digit zone hour also makes the whole date fail.
    EXPECT_EQ(ParseIsoDate("2012-07-24+5:30"), -1.0);
    EXPECT_EQ(ParseIsoDate("2012-7-4+01:00"), -1.0);  // the zone starts at the 9th character
    EXPECT_EQ(ParseIsoDate("2012-07-4+01:00"), ChronoSerial(2012, 7, 4));  // ... here at the 10th
}

// ParseIsoTime's failure value is -2.0.
TEST(ParseTimeTest, TheEdgeCasesOfThePart) {
    // 23:59:59.999 is the last time of the day that is accepted.
    EXPECT_EQ(ParseIsoTime("23:59:59.999", NO_ZONE), TimeFraction(23, 59, 59, 999));
    // Refused: hour 24, one-digit groups, no seconds, six fraction digits, a comma, lowercase z,
    // an empty or trailing fraction, a fourth group, dots and a leading space.
    for (const char* text : {"24:00:00", "24:00:01", "9:05:00", "09:05", "09:05:00.123456", "09:05:00,5", "10:00:00z",
                             "", "09:05:00.", "09:05:00.5.1", "09:05:00:00", "09.05.00", " 09:05:00", "09:60:00",
                             "09:05:60", "090500", "09:05:0"})
        EXPECT_EQ(ParseIsoTime(text, NO_ZONE), -2.0) << '"' << text << '"';
    EXPECT_EQ(ParseIsoTime("09:05:00.5", NO_ZONE), TimeFraction(9, 5, 0, 500));
    EXPECT_EQ(ParseIsoTime("09:05:00.05", NO_ZONE), TimeFraction(9, 5, 0, 50));
    // Up to five fraction digits are accepted and read to the millisecond: .12345 is 123 ms.
    EXPECT_EQ(ParseIsoTime("09:05:00.12345", NO_ZONE), TimeFraction(9, 5, 0, 123));
    EXPECT_EQ(ParseIsoTime("09:05:00.0", NO_ZONE), TimeFraction(9, 5, 0, 0));
    EXPECT_EQ(ParseIsoTime("10:00:00-05:00", NO_ZONE), (10 / 24.0));  // no target: stays as written
    EXPECT_EQ(ParseIsoTime("10:00:00Z", NO_ZONE), (10 / 24.0));
    // An out-of-range zone makes the whole time fail.
    EXPECT_EQ(ParseIsoTime("10:00:00+14:01", NO_ZONE), -2.0);
}

// The second argument of ParseTime is the kind, the third demands two digits per group, and the
// fourth allows a fraction.
TEST(ParseTimeTest, KindsAndFlags) {
    EXPECT_EQ(ParseTime("9:5:0", 1, 0, 0), TimeFraction(9, 5, 0, 0));  // one digit allowed without twoDigits
    // With the two-digit flag set, a one-digit hour is refused.
    EXPECT_EQ(ParseTime("9:05:00", 1, 1, 0), -1.0);
    EXPECT_EQ(ParseTime("09:05:00.5", 1, 1, 0), -1.0);  // no fraction without the flag
    EXPECT_EQ(ParseTime("09:05", 2, 1, 0), TimeFraction(9, 5, 0, 0));
    EXPECT_EQ(ParseTime("09:05:00", 2, 1, 0), -1.0);  // a zone has exactly two groups
    EXPECT_EQ(ParseTime("09:05", 0, 1, 0), TimeFraction(9, 5, 0, 0));  // other kinds: 2 to 3 groups
    EXPECT_EQ(ParseTime("09:05:07", 0, 1, 0), TimeFraction(9, 5, 7, 0));
    EXPECT_EQ(ParseTime("09:05:07.25", 0, 1, 1), TimeFraction(9, 5, 7, 250));
    // A single group is refused.
    EXPECT_EQ(ParseTime("09", 0, 1, 1), -1.0);
    // Without the fraction flag, a fraction is refused.
    EXPECT_EQ(ParseTime("09:05:07.25", 0, 1, 0), -1.0);
    // 8 + 60 = 68 characters.
    std::string longText = "09:05:00" + std::string(60, '0');
    EXPECT_EQ(ParseTime(longText.c_str(), 1, 1, 1), -1.0);  // longer than 64 characters
}

TEST(ParseTimeTest, ZonesAndConversion) {
    double zone = 9.0;
    // ParseTimeWithZone returns the time as written and the zone separately.
    EXPECT_EQ(ParseTimeWithZone("10:00:00+02:00", &zone), (10 / 24.0));
    EXPECT_DOUBLE_EQ(zone, 2 * HOUR);
    EXPECT_EQ(ParseTimeWithZone("10:00:00", &zone), (10 / 24.0));
    EXPECT_EQ(zone, NO_ZONE);
    // A one-digit zone hour makes the whole text fail.
    EXPECT_EQ(ParseTimeWithZone("10:00:00+2:00", &zone), -1.0);

    // With target zone 0, 10:00 at +02:00 becomes 10/24 - 2/24 = 8/24.
    EXPECT_DOUBLE_EQ(ParseIsoTime("10:00:00+02:00", 0.0), 8 * HOUR);
    EXPECT_DOUBLE_EQ(ParseIsoTime("10:00:00", 0.0), (10 / 24.0));  // no zone given: unchanged
    EXPECT_DOUBLE_EQ(ParseIsoTime("01:00:00+02:00", 0.0), -1 * HOUR);  // no folding into one day
    // ConvertZone(value, from, to) moves the value from one zone to another: with a target of 0,
    // 10/24 - 2/24 = 8/24.
    EXPECT_DOUBLE_EQ(ConvertZone((10 / 24.0), 2 * HOUR, 0.0), 8 * HOUR);
    // NO_ZONE on either side leaves the value unchanged.
    EXPECT_EQ(ConvertZone((10 / 24.0), NO_ZONE, 0.0), (10 / 24.0));
    EXPECT_EQ(ConvertZone((10 / 24.0), 2 * HOUR, NO_ZONE), (10 / 24.0));
}

TEST(ParseDateTimeTest, IsoDateTimes) {
    // 41114.4375 is 2012-07-24 (41114) plus 10:30 (0.4375).
    EXPECT_EQ(ParseIsoDateTime("2012-07-24T10:30:00", NO_ZONE), 41114.4375);
    // Spaces after "T" and trailing whitespace are accepted. A leading space, a space before "T"
    // or a missing "T" makes the text fail.
    EXPECT_EQ(ParseIsoDateTime("2012-07-24T  10:30:00  ", NO_ZONE), 41114.4375);
    EXPECT_EQ(ParseIsoDateTime("2012-07-24T10:30:00\n", NO_ZONE), 41114.4375);
    EXPECT_EQ(ParseIsoDateTime(" 2012-07-24T10:30:00", NO_ZONE), -1.0);
    EXPECT_EQ(ParseIsoDateTime("2012-07-24 T10:30:00", NO_ZONE), -1.0);
    EXPECT_EQ(ParseIsoDateTime("2012-07-24 10:30:00", NO_ZONE), -1.0);  // no "T"
    // A time past 24:00, an impossible day and a missing time after "T" are all refused.
    EXPECT_EQ(ParseIsoDateTime("2012-07-24T24:00:01", NO_ZONE), -1.0);
    EXPECT_EQ(ParseIsoDateTime("2012-02-30T10:30:00", NO_ZONE), -1.0);
    EXPECT_EQ(ParseIsoDateTime("2012-07-24T", NO_ZONE), -1.0);
    // Without a target zone, the zone is read and the value stays as written.
    EXPECT_EQ(ParseIsoDateTime("2012-07-24T10:30:00-05:00", NO_ZONE), 41114.4375);
    // With target 0, the +02:00 offset is subtracted.
    EXPECT_DOUBLE_EQ(ParseIsoDateTime("2012-07-24T10:30:00+02:00", 0.0), 41114.4375 - 2 * HOUR);
    EXPECT_EQ(ParseIsoDateTime("2012-07-24T10:30:00+15:00", NO_ZONE), -1.0);
}

TEST(InvalidTextTest, TheIssuesExamples) {
    EXPECT_EQ(ParseIsoDate("2012-02-30"), -1.0);
    EXPECT_EQ(ParseIsoTime("24:00:01", NO_ZONE), -2.0);
    EXPECT_EQ(ParseIsoDate("2012-7-4+01:00"), -1.0);
    DATE_SERIAL serial = 5.0;
    // The compact parsers refuse February 30 and hour 24 and leave the serial at 5.0.
    EXPECT_EQ(ParseCompactDate("20120230", &serial), -1);
    EXPECT_EQ(ParseCompactTime("240001", &serial), -1);
    EXPECT_EQ(serial, 5.0);
}

TEST(CompactTest, DateTimes) {
    DATE_SERIAL serial = 0.0;
    // Twelve digits (no seconds) and fourteen digits are both accepted.
    EXPECT_EQ(ParseCompactDateTime("201207241030", &serial), 0);
    EXPECT_EQ(serial, 41114.4375);
    EXPECT_EQ(ParseCompactDateTime("20120724103000", &serial), 0);
    EXPECT_EQ(serial, 41114.4375);
    serial = 5.0;
    // Refused: lengths 10, 13 and 15, a "T", hour 24, February 30, a non-digit, a sign and empty
    // text.
    for (const char* text : {"2012072410", "2012072410300", "201207241030000", "20120724T10300", "2012072424000",
                             "20120230103000", "2012072410300x", "+0120724103000", ""})
        EXPECT_EQ(ParseCompactDateTime(text, &serial), -1) << '"' << text << '"';
    EXPECT_EQ(serial, 5.0);

    char out[COMPACT_DATE_TIME_SIZE];
    EXPECT_STREQ(FormatCompactDateTime(41114.4375, out), "20120724103000");
    // Day 0 at midnight.
    EXPECT_STREQ(FormatCompactDateTime(0.0, out), "18991230000000");
    // 86398999.6 ms rounds to 86,399,000, which is 23:59:59.
    EXPECT_STREQ(FormatCompactDateTime(2958465.0 + 86398999.6 / MILLISECONDS_PER_DAY, out),
                 "99991231235959");  // 23:59:58.9996 rounds to the millisecond, 23:59:59.000
    // Before day 0 the day is the one below the value: -18108.75 is 1850-06-01 (day -18109) at 06:00.
    EXPECT_STREQ(FormatCompactDateTime(-18108.75, out), "18500601060000");
    // -0.25 falls in day -1 (1899-12-29) at 1 - 0.25 = 0.75 of a day, that is 18:00.
    EXPECT_STREQ(FormatCompactDateTime(-0.25, out), "18991229180000");
    // Exactly -1.0 is day -1 at midnight.
    EXPECT_STREQ(FormatCompactDateTime(-1.0, out), "18991229000000");
}

TEST(CompactTest, DatesAndTimes) {
    DATE_SERIAL serial = 5.0;
    // A compact date is exactly eight digits, with no sign, separator or space.
    for (const char* text : {"2012072", "201207244", "2012-724", "+2012072", "2012 724", ""})
        EXPECT_EQ(ParseCompactDate(text, &serial), -1) << '"' << text << '"';
    // A compact time is four or six digits. Minute 60 and hour 24 are refused.
    for (const char* text : {"10300", "1030000", "103", "10:30", "+1030", "1060", "2400"})
        EXPECT_EQ(ParseCompactTime(text, &serial), -1) << '"' << text << '"';
    EXPECT_EQ(serial, 5.0);
    // "1030" is 10:30, which is 0.4375.
    EXPECT_EQ(ParseCompactTime("1030", &serial), 0);
    EXPECT_EQ(serial, 0.4375);

    char date[COMPACT_DATE_SIZE];
    // The time part is dropped from a date-only format: 41114.9 is still 2012-07-24.
    EXPECT_STREQ(FormatCompactDate(41114.9, date), "20120724");
    EXPECT_STREQ(FormatCompactDate(-693594.0, date), "00000000");  // before 0001-01-01: refused by the parser
    char time[COMPACT_TIME_SIZE];
    EXPECT_STREQ(FormatCompactTime(0.4375 + 999.0 / MILLISECONDS_PER_DAY, time), "103000");  // ms dropped
    // A time of exactly 1.0 formats as hour 24, not as 00:00 of the next day.
    EXPECT_STREQ(FormatCompactTime(1.0, time), "240000");
}

// Date-times for a spread of days and times: compact and ISO-like texts both ways.
TEST(CompactTest, DateTimesRoundTripAgainstChrono) {
    int32_t failures = 0;
    // Steps of 997 days give about 3,664 samples spread over all years.
    for (int32_t serialDay = ChronoSerial(1, 1, 1); serialDay <= ChronoSerial(9999, 12, 31) && failures < 20;
         serialDay += 997) {
        const year_month_day ymd{sys_days{year{1899} / December / 30} + days{serialDay}};
        const int y = static_cast<int>(ymd.year());
        const int mo = static_cast<int>(static_cast<unsigned>(ymd.month()));
        const int d = static_cast<int>(static_cast<unsigned>(ymd.day()));
        // serialDay * 7919 modulo 86400 spreads the times across the day. C++ % keeps the sign of
        // the dividend, so 86400 is added and the modulo taken again. int64_t avoids overflow:
        // 693593 * 7919 exceeds INT32_MAX. For example, day -1 gives 78481, which is 21:48:01.
        const int seconds = static_cast<int>((static_cast<int64_t>(serialDay) * 7919) % 86400 + 86400) % 86400;
        const int h = seconds / 3600, mi = seconds / 60 % 60, s = seconds % 60;
        const double time = seconds * 1000 / 86400000.0;
        // The day plus the time fraction, so before day 0 the time is added upward from the day.
        const double expected = serialDay + time;
        char compact[32];
        // %04d pads years below 1000 with leading zeros to fill the fixed-width text.
        snprintf(compact, sizeof compact, "%04d%02d%02d%02d%02d%02d", y, mo, d, h, mi, s);
        char out[COMPACT_DATE_TIME_SIZE];
        DATE_SERIAL parsed = 0.0;
        // Before day 0 too: the day below the value, and the time of day above it.
        if (std::string(compact) != FormatCompactDateTime(expected, out)) {
            ADD_FAILURE() << "FormatCompactDateTime " << compact << " gave " << out;
            ++failures;
        }
        if (ParseCompactDateTime(compact, &parsed) != 0 || parsed != expected) {
            ADD_FAILURE() << "ParseCompactDateTime " << compact;
            ++failures;
        }
        // ISO-like text is checked only from year 100 on, since smaller years would be pivoted.
        if (y >= 100) {
            char iso[48];
            snprintf(iso, sizeof iso, "%04d-%02d-%02dT%02d:%02d:%02d", y, mo, d, h, mi, s);
            if (ParseIsoDateTime(iso, NO_ZONE) != expected) {
                ADD_FAILURE() << "ParseIsoDateTime " << iso;
                ++failures;
            }
        }
    }
    EXPECT_EQ(failures, 0);
}

}  // namespace
