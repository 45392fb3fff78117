// Dates and times. Parsers work on fixed local copies of at most 64 characters and read digits
// themselves; the formatters go through FormatBounded, so neither depends on the host's locale.
#include "foundation/text/date_time.h"

#include <cmath>
#include <cstring>

#include "foundation/port/c_locale.h"
#include "foundation/text/text.h"

const uint16_t DaysInMonth[2][13] = {
    {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
    {0, 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
};

// Days of the year before the month's first day: 59 before March in a common year, 60 in a leap
// year.
const uint16_t DaysBeforeMonth[2][13] = {
    {0, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334},
    {0, 0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335},
};

namespace {

// DaysFromDate's formula counts 693,594 for 1899-12-30 when 0001-01-01 is day 1, so subtracting
// this makes 1899-12-30 day 0.
constexpr int32_t DAYS_TO_1899_12_30 = 693594;  // DaysFromDate's offset: days from 0001-01-01 (day 1) on
// The Gregorian cycles DecodeDate takes off in turn: 400 years hold 97 leap days, a century 24 and
// four years one.
constexpr int32_t DAYS_PER_400_YEARS = 146097;
constexpr int32_t DAYS_PER_100_YEARS = 36524;
constexpr int32_t DAYS_PER_4_YEARS = 1461;
constexpr double ZONE_LIMIT = ZONE_LIMIT_HOURS / 24.0;

enum TIME_KIND : int16_t { TIME_OF_DAY = 1, TIME_ZONE = 2 };

// A copy of at most DATE_TEXT_COPY_LENGTH characters, always terminated.
struct TEXT_COPY {
    // A longer text is cut at 64 characters without notice; chars[64] always ends it.
    explicit TEXT_COPY(const char* text) { CopyBounded(chars, text == nullptr ? "" : text, DATE_TEXT_COPY_LENGTH); }
    char chars[DATE_TEXT_COPY_LENGTH + 1];
};

bool IsDigitChar(char ch) {
    return ch >= '0' && ch <= '9';
}

// The decimal value of count digits starting at text (count <= 5, so it cannot overflow).
int32_t DigitsValue(const char* text, int32_t count) {
    int32_t value = 0;
    for (int32_t i = 0; i < count; ++i) value = value * 10 + (text[i] - '0');
    return value;
}

}  // namespace

int16_t IsLeapYear(uint16_t year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// Counts the y whole years before year with y/4 - y/100 + y/400 leap days, then the month's
// preceding days and the day. For 1900-01-01: 693,135 + 474 - 18 + 4 + 1 - 693,594 gives serial 2.
// A month outside 1-12 adds nothing.
int32_t DaysFromDate(uint16_t year, uint16_t month, uint16_t day) {
    const int32_t y = static_cast<int32_t>(year) - 1;
    const uint16_t before = month >= 1 && month <= 12 ? DaysBeforeMonth[IsLeapYear(year)][month] : 0;
    return 365 * y + y / 4 - y / 100 + y / 400 + before + day - DAYS_TO_1899_12_30;
}

int16_t EncodeDate(uint16_t year, uint16_t month, uint16_t day, DATE_SERIAL* out) {
    // The day is checked against its month in that year, so 2023-02-29 fails and 2024-02-29
    // passes.
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > DaysInMonth[IsLeapYear(year)][month]) return -1;
    *out = DaysFromDate(year, month, day);
    return 0;
}

int16_t DecodeDate(DATE_SERIAL serial, uint16_t* year, uint16_t* month, uint16_t* day) {
    // Checked in floating point first, so the truncation below can neither overflow nor see a NaN.
    if (!std::isfinite(serial) || serial >= static_cast<double>(DaysFromDate(65535, 12, 31)) + 1.0) return -1;
    // Serials below -1e9 are raised to it so the cast stays in range; trunc cuts toward zero, and
    // the next check rejects any day before 0001-01-01.
    const int64_t n = static_cast<int64_t>(std::trunc(serial > -1.0e9 ? serial : -1.0e9));
    if (n + DAYS_TO_1899_12_30 < 1) return -1;
    int64_t t = n + DAYS_TO_1899_12_30 - 1;  // days since 0001-01-01, from 0
    // Whole 400-year cycles first, then centuries, four-year groups and single years; y ends one
    // past the full years counted, which is the year being decoded.
    int64_t y = t / DAYS_PER_400_YEARS * 400;
    t %= DAYS_PER_400_YEARS;
    const int64_t c = t / DAYS_PER_100_YEARS;
    y += c * 100;
    t %= DAYS_PER_100_YEARS;
    y += t / DAYS_PER_4_YEARS * 4;
    t %= DAYS_PER_4_YEARS;
    const int64_t e = t / 365;
    y += e + 1;
    t %= 365;
    // The quotient reaches 4 only on such a last day. For t = 1460 (0004-12-31): e = 4, y = 5, t =
    // 0, turned here into year 4, day 366. t = 146096 likewise gives c = 4 and ends as day 366 of
    // year 400.
    if (e == 4 || c == 4) {  // the last day of a 4-year or of a 400-year cycle
        y -= 1;
        t += 365;
    }
    const int leap = IsLeapYear(static_cast<uint16_t>(y));
    int64_t dayOfYear = t + 1;
    uint16_t m = 1;
    // Takes off whole months while the day lies past the current one; dayOfYear is at most 366, so
    // m stays within 1-12.
    while (dayOfYear > DaysInMonth[leap][m]) {
        dayOfYear -= DaysInMonth[leap][m];
        ++m;
    }
    *year = static_cast<uint16_t>(y);
    *month = m;
    *day = static_cast<uint16_t>(dayOfYear);
    return 0;
}

int32_t DatePart(DATE_SERIAL serial) {
    if (std::isnan(serial)) return 0;
    if (serial >= 2147483647.0) return INT32_MAX;
    if (serial <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(serial);
}

DATE_SERIAL TimePart(DATE_SERIAL serial) {
    return serial - std::trunc(serial);
}

void SplitDateTime(DATE_SERIAL serial, DATE_SERIAL* day, double* timeOfDay) {
    // Not DatePart and TimePart: toward zero, a value before day 0 would name the day after its own and a
    // time running back from midnight.
    *day = std::floor(serial);
    *timeOfDay = serial - *day;
}

// Summed as 64-bit milliseconds, then divided once: 06:00:00.000 is 21,600,000 / 86,400,000 =
// 0.25.
double TimeFraction(uint16_t hour, uint16_t minute, uint16_t second, uint16_t millisecond) {
    const int64_t ms = ((static_cast<int64_t>(hour) * 60 + minute) * 60 + second) * 1000 + millisecond;
    return static_cast<double>(ms) / MILLISECONDS_PER_DAY;
}

int16_t EncodeTime(double* out, uint16_t hour, uint16_t minute, uint16_t second, uint16_t millisecond) {
    if (hour > 23 || minute > 59 || second > 59) return -1;
    *out = TimeFraction(hour, minute, second, millisecond);
    return 0;
}

void DecodeTime(double fraction, uint16_t* hour, uint16_t* minute, uint16_t* second, uint16_t* millisecond) {
    // The 0.5 rounds to the nearest millisecond before truncation: 0.5 of a day becomes 43,200,000
    // ms, 12:00:00.000.
    double scaled = fraction * MILLISECONDS_PER_DAY + 0.5;
    if (!std::isfinite(scaled) || std::fabs(scaled) > 1.0e15) scaled = 0.0;  // keeps the conversion defined
    const int64_t total = static_cast<int64_t>(scaled);
    const int64_t seconds = total / 1000;
    const int64_t minutes = seconds / 60;
    *millisecond = static_cast<uint16_t>(total % 1000);
    *second = static_cast<uint16_t>(seconds % 60);
    *minute = static_cast<uint16_t>(minutes % 60);
    *hour = static_cast<uint16_t>(minutes / 60);
}

// Scans digit runs, closing a group at each "-" or "/" and at the end. The two separators may be
// mixed. An empty group, a fifth digit or any other character fails. "2024-3-7" gives 2024, 3, 7.
DATE_SERIAL ParseDate(const char* text, int16_t order) {
    if (text == nullptr) return -1.0;
    int32_t groups[3] = {0, 0, 0};
    int32_t group = 0;
    int32_t digits = 0;
    const char* start = text;
    for (const char* p = text;; ++p) {
        if (IsDigitChar(*p)) {
            ++digits;
            continue;
        }
        if (*p != '-' && *p != '/' && *p != '\0') return -1.0;
        if (group >= 3 || digits < 1 || digits > 4) return -1.0;  // a fourth group, or a bad digit count
        groups[group++] = DigitsValue(start, digits);
        if (*p == '\0') break;
        digits = 0;
        start = p + 1;
    }
    if (group != 3) return -1.0;
    int32_t year, month, day;
    switch (order) {
    case DATE_ORDER_MDY: month = groups[0], day = groups[1], year = groups[2]; break;
    case DATE_ORDER_DMY: day = groups[0], month = groups[1], year = groups[2]; break;
    case DATE_ORDER_YMD: year = groups[0], month = groups[1], day = groups[2]; break;
    default: return -1.0;
    }
    DATE_SERIAL result;
    // The year group goes through ExpandYear first, so "24-03-07" is 2024-03-07 and a year group
    // of 0 is read as 2000.
    if (EncodeDate(ExpandYear(static_cast<uint16_t>(year)), static_cast<uint16_t>(month), static_cast<uint16_t>(day),
                   &result) != 0)
        return -1.0;
    return result;
}

DATE_SERIAL ParseDateYmd(const char* text) {
    return ParseDate(text, DATE_ORDER_YMD);
}

uint16_t ExpandYear(uint16_t year) {
    if (year < TWO_DIGIT_YEAR_PIVOT) return static_cast<uint16_t>(2000 + year);
    if (year < 100) return static_cast<uint16_t>(1900 + year);
    return year;
}

const char* FindZoneStart(const char* text) {
    return text == nullptr ? nullptr : strpbrk(text, "+-Z");
}

char* FindZoneStart(char* text) {
    return text == nullptr ? nullptr : strpbrk(text, "+-Z");
}

// Only the exact text "Z" is zone 0. Otherwise the sign is followed by hh:mm of exactly two digits
// each, read by ParseTime as a fraction of a day. "+05:30" gives 5.5 / 24, "+14:00" equals
// ZONE_LIMIT and passes, and "+14:01" fails.
int16_t ParseZone(const char* text, double* zone) {
    *zone = 0.0;
    if (text == nullptr || text[0] == '\0') return -1;
    if (strcmp(text, "Z") == 0) return 0;
    double sign;
    if (text[0] == '+')
        sign = 1.0;
    else if (text[0] == '-')
        sign = -1.0;
    else
        return -1;
    const double value = ParseTime(text + 1, TIME_ZONE, 1, 0);
    if (value < 0.0 || value > ZONE_LIMIT) return -1;
    *zone = sign * value;
    return 0;
}

DATE_SERIAL ParseDateWithZone(const char* text, double* zone) {
    TEXT_COPY copy(text);
    // The date's own "-" separators lie before the 10th character, so the zone is looked for from there on.
    char* zoneStart = strlen(copy.chars) >= 10 ? FindZoneStart(copy.chars + 9) : nullptr;
    // The zone is cut off the copy, not the caller's text, so the date parser sees "2024-03-07" of
    // "2024-03-07+01:00". A bad zone returns -1.0 before any date is read.
    if (zoneStart != nullptr) {
        if (ParseZone(zoneStart, zone) != 0) return -1.0;
        *zoneStart = '\0';
    } else {
        *zone = NO_ZONE;
    }
    return ParseDateYmd(copy.chars);
}

DATE_SERIAL ParseIsoDate(const char* text) {
    double zone;
    return ParseDateWithZone(text, &zone);
}

double ParseTime(const char* text, int16_t kind, int16_t twoDigits, int16_t fraction) {
    if (text == nullptr || strlen(text) > static_cast<size_t>(DATE_TEXT_COPY_LENGTH)) return -1.0;
    int32_t groups[4] = {0, 0, 0, 0};
    int32_t group = 0;
    int32_t digits = 0;
    int32_t fractionDigits = 0;
    char separator = ':';
    const char* start = text;
    for (const char* p = text;; ++p) {
        if (IsDigitChar(*p)) {
            ++digits;
            continue;
        }
        if (*p != separator && *p != '\0') return -1.0;
        // Hours, minutes and seconds take exactly two digits when twoDigits is set and one or two
        // otherwise; the fraction takes one to five.
        const int32_t fewest = group == 3 ? 1 : (twoDigits ? 2 : 1);
        const int32_t most = group == 3 ? 5 : 2;
        if (group >= 4 || digits < fewest || digits > most) return -1.0;  // a fifth group, or bad digits
        groups[group] = DigitsValue(start, digits);
        if (group == 3) fractionDigits = digits;
        ++group;
        // After the minutes the separator becomes ".", so only "hh:mm:ss.fff" reaches a fourth
        // group, and "hh:mm:ss:ff" fails at its third colon.
        if (group == 2) separator = '.';
        if (*p == '\0') break;
        digits = 0;
        start = p + 1;
    }
    int32_t fewestGroups, mostGroups;
    switch (kind) {
    case TIME_OF_DAY: fewestGroups = 3, mostGroups = fraction ? 4 : 3; break;
    case TIME_ZONE: fewestGroups = 2, mostGroups = 2; break;
    default: fewestGroups = 2, mostGroups = fraction ? 4 : 3; break;
    }
    // With TIME_OF_DAY and no fraction, both "12:30" and "12:30:00.5" fail here.
    if (group < fewestGroups || group > mostGroups) return -1.0;
    int32_t ms = groups[3];
    // Scales the fraction to milliseconds by its digit count: ".5" is 500, ".05" is 50, and
    // ".12345" is cut to 123.
    if (ms != 0) {
        for (int32_t k = fractionDigits; k < 3; ++k) ms *= 10;
        for (int32_t k = fractionDigits; k > 3; --k) ms /= 10;
    }
    double result;
    if (EncodeTime(&result, static_cast<uint16_t>(groups[0]), static_cast<uint16_t>(groups[1]),
                   static_cast<uint16_t>(groups[2]), static_cast<uint16_t>(ms)) != 0)
        return -1.0;
    return result;
}

double ParseTimeWithZone(const char* text, double* zone) {
    TEXT_COPY copy(text);
    // Searched from the start: any "+", "-" or "Z" begins the zone, as in "12:30:00+02:00".
    char* zoneStart = FindZoneStart(copy.chars);
    if (zoneStart != nullptr) {
        if (ParseZone(zoneStart, zone) != 0) return -1.0;
        *zoneStart = '\0';
    } else {
        *zone = NO_ZONE;
    }
    const double time = ParseTime(copy.chars, TIME_OF_DAY, 1, 1);
    return time < 0.0 ? -1.0 : time;
}

double ParseIsoTime(const char* text, double targetZone) {
    double zone = NO_ZONE;
    const double time = ParseTimeWithZone(text, &zone);
    // With zones and targets within 14 hours, a converted time stays above -1.2, so -2.0 is never
    // a real result, while -1.0 can be: 00:00+12:00 brought to -12:00.
    if (time < 0.0) return INVALID_ISO_TIME;
    return ConvertZone(time, zone, targetZone);
}

double ConvertZone(double time, double zone, double targetZone) {
    // A real offset never equals -1.0, since ParseZone keeps it within 14/24. 12:00 (0.5) at
    // +02:00 brought to zone 0 gives 0.5 - 1/12, 10:00.
    if (zone == NO_ZONE || targetZone == NO_ZONE) return time;
    return targetZone - zone + time;
}

DATE_SERIAL ParseIsoDateTime(const char* text, double targetZone) {
    TEXT_COPY copy(text);
    // Split at the first "T". The time part is trimmed of blanks and a trailing LF, and both
    // halves are parsed before either result is checked. A zone shift can carry the sum into
    // another day.
    char* t = strchr(copy.chars, 'T');
    if (t == nullptr) return -1.0;
    *t = '\0';
    const DATE_SERIAL date = ParseDateYmd(copy.chars);
    const double time = ParseIsoTime(TrimLine(t + 1, TRIM_LF_BOTH), targetZone);
    if (date == -1.0 || time == INVALID_ISO_TIME) return -1.0;
    return date + time;
}

char* FormatCompactDate(DATE_SERIAL serial, char* out) {
    uint16_t year = 0, month = 0, day = 0;
    DecodeDate(serial, &year, &month, &day);  // before 0001-01-01: "00000000", which no parser accepts
    const uint32_t parts[] = {year, month, day};
    const int widths[] = {4, 2, 2};
    FormatDigits(out, COMPACT_DATE_SIZE, parts, widths, 3);
    return out;
}

int16_t ParseCompactDate(const char* text, DATE_SERIAL* out) {
    // Exactly eight characters that IsInteger accepts, then fixed slices: "20240307" is 2024, 03,
    // 07, checked by EncodeDate.
    if (text == nullptr || strlen(text) != 8 || !IsInteger(text, 0)) return -1;
    return EncodeDate(static_cast<uint16_t>(DigitsValue(text, 4)), static_cast<uint16_t>(DigitsValue(text + 4, 2)),
                      static_cast<uint16_t>(DigitsValue(text + 6, 2)), out);
}

char* FormatCompactTime(double fraction, char* out) {
    uint16_t hour, minute, second, millisecond;
    // Milliseconds are decoded but not written, so 12:00:00.999 formats as "120000".
    DecodeTime(fraction, &hour, &minute, &second, &millisecond);
    const uint32_t parts[] = {hour, minute, second};
    const int widths[] = {2, 2, 2};
    FormatDigits(out, COMPACT_TIME_SIZE, parts, widths, 3);
    return out;
}

int16_t ParseCompactTime(const char* text, double* out) {
    if (text == nullptr) return -1;
    const size_t length = strlen(text);
    if ((length != 6 && length != 4) || !IsInteger(text, 0)) return -1;
    const int32_t second = length == 6 ? DigitsValue(text + 4, 2) : 0;
    return EncodeTime(out, static_cast<uint16_t>(DigitsValue(text, 2)), static_cast<uint16_t>(DigitsValue(text + 2, 2)),
                      static_cast<uint16_t>(second), 0);
}

char* FormatCompactDateTime(DATE_SERIAL serial, char* out) {
    DATE_SERIAL day;
    double timeOfDay;
    // Floor splitting keeps the time in [0, 1) for serials before day 0. The six time characters
    // start at offset 8, over the date's NUL.
    SplitDateTime(serial, &day, &timeOfDay);
    FormatCompactDate(day, out);
    FormatCompactTime(timeOfDay, out + 8);
    return out;
}

int16_t ParseCompactDateTime(const char* text, DATE_SERIAL* out) {
    if (text == nullptr) return -1;
    const size_t length = strlen(text);
    if (length != 14 && length != 12) return -1;
    // The first eight characters are copied into a terminated array so ParseCompactDate sees only
    // the date; the remaining four or six characters are the time.
    char datePart[9];
    CopyBounded(datePart, text, 8);
    double time;
    DATE_SERIAL date;
    if (ParseCompactTime(text + 8, &time) != 0 || ParseCompactDate(datePart, &date) != 0) return -1;
    *out = date + time;
    return 0;
}
