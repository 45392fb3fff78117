// Dates and times: the DATE_SERIAL calendar arithmetic, and the parsers and formatters of the
// textual forms of the submission files. Stateless; no heap use; numbers are read and written in the C locale.
#pragma once

#include <cstdint>

// Days since 1899-12-30 (day 0) in the proleptic Gregorian calendar; the fraction is the time of day
// (milliseconds since midnight / 86,400,000). Text parsers return -1.0 for an invalid text.
typedef double DATE_SERIAL;

// Group order of ParseDate; any other value makes every text invalid. The library uses only DATE_ORDER_YMD.
enum DATE_ORDER : int16_t {
    DATE_ORDER_MDY = 0,
    DATE_ORDER_DMY = 1,
    DATE_ORDER_YMD = 2,
};

constexpr uint16_t TWO_DIGIT_YEAR_PIVOT = 30;          // 0-29 -> 20xx, 30-99 -> 19xx
constexpr int32_t MILLISECONDS_PER_DAY = 86400000;     // 24 x 3,600 x 1,000
constexpr int16_t ZONE_LIMIT_HOURS = 14;               // zones from -14:00 to +14:00 inclusive
constexpr int32_t DAY_OF_0001_01_01 = -693593;         // DaysFromDate(1, 1, 1)
constexpr double NO_ZONE = -1.0;                       // zone offset: none given / no target
constexpr double INVALID_ISO_TIME = -2.0;              // ParseIsoTime's failure value
constexpr int32_t DATE_TEXT_COPY_LENGTH = 64;          // parsers work on copies of at most this many characters

// Sizes (with the NUL) that the compact formatters need.
constexpr int32_t COMPACT_DATE_SIZE = 9;               // YYYYMMDD
constexpr int32_t COMPACT_TIME_SIZE = 7;               // HHMMSS
constexpr int32_t COMPACT_DATE_TIME_SIZE = 15;         // YYYYMMDDHHMMSS

// Calendar tables indexed [leap][month 1-12]; entry 0 is unused (0).
extern const uint16_t DaysInMonth[2][13];
extern const uint16_t DaysBeforeMonth[2][13];

// ---- calendar and time of day; status results are 0 success, -1 failure ----
int16_t IsLeapYear(uint16_t year);
int32_t DaysFromDate(uint16_t year, uint16_t month, uint16_t day);  // no checks
int16_t EncodeDate(uint16_t year, uint16_t month, uint16_t day, DATE_SERIAL* out);  // out untouched on failure
// Fails (outputs untouched) for a day before 0001-01-01, for a year past 65535 and for a non-finite serial.
int16_t DecodeDate(DATE_SERIAL serial, uint16_t* year, uint16_t* month, uint16_t* day);
int32_t DatePart(DATE_SERIAL serial);      // integer part toward zero (saturating at the 32-bit limits)
DATE_SERIAL TimePart(DATE_SERIAL serial);  // fractional part, with the serial's sign
// A date-time as its calendar day and its time of day: the day below the value (floor) and the fraction
// above it, in [0, 1) also before day 0 (-18108.75 is day -18109, 1850-06-01, at 0.25, 06:00).
void SplitDateTime(DATE_SERIAL serial, DATE_SERIAL* day, double* timeOfDay);
double TimeFraction(uint16_t hour, uint16_t minute, uint16_t second, uint16_t millisecond);  // no checks
// Fails unless hour <= 23, minute <= 59, second <= 59 (milliseconds unchecked); out untouched on failure.
int16_t EncodeTime(double* out, uint16_t hour, uint16_t minute, uint16_t second, uint16_t millisecond);
// Rounds to the millisecond; a fraction that rounds to a whole day gives hour 24.
void DecodeTime(double fraction, uint16_t* hour, uint16_t* minute, uint16_t* second, uint16_t* millisecond);

// ---- text forms ----
DATE_SERIAL ParseDate(const char* text, int16_t order);  // three groups of 1-4 digits split by "-" or "/"
DATE_SERIAL ParseDateYmd(const char* text);              // ParseDate(text, DATE_ORDER_YMD)
uint16_t ExpandYear(uint16_t year);                      // by value: <30 -> 20xx, <100 -> 19xx, else as is
const char* FindZoneStart(const char* text);             // first "+", "-" or "Z", or null
char* FindZoneStart(char* text);
// "Z", or "+"/"-" hh:mm up to 14:00; zone is set to 0.0 before checking, and to the offset on success.
int16_t ParseZone(const char* text, double* zone);
// A YMD date with an optional zone starting at or after the 10th character; zone = -1.0 when none.
DATE_SERIAL ParseDateWithZone(const char* text, double* zone);
DATE_SERIAL ParseIsoDate(const char* text);  // ParseDateWithZone, zone checked then dropped
// kind 1: time of day (3 groups, or 3-4 with fraction); kind 2: zone hh:mm (exactly 2); else 2-3 (2-4).
double ParseTime(const char* text, int16_t kind, int16_t twoDigits, int16_t fraction);
double ParseTimeWithZone(const char* text, double* zone);  // zone = -1.0 when none
double ParseIsoTime(const char* text, double targetZone);  // -2.0 when invalid
double ConvertZone(double time, double zone, double targetZone);  // target - zone + time; -1.0 = leave
DATE_SERIAL ParseIsoDateTime(const char* text, double targetZone);  // date "T" time[zone]

// Compact forms: YYYYMMDD, HHMMSS (or HHMM when parsing), YYYYMMDDHHMMSS (or YYYYMMDDHHMM).
// The formatters write at most size - 1 characters of the given sizes and return out.
char* FormatCompactDate(DATE_SERIAL serial, char* out);      // out: COMPACT_DATE_SIZE bytes or more
int16_t ParseCompactDate(const char* text, DATE_SERIAL* out);
char* FormatCompactTime(double fraction, char* out);         // out: COMPACT_TIME_SIZE bytes or more
int16_t ParseCompactTime(const char* text, double* out);
char* FormatCompactDateTime(DATE_SERIAL serial, char* out);  // out: COMPACT_DATE_TIME_SIZE bytes or more
int16_t ParseCompactDateTime(const char* text, DATE_SERIAL* out);
