// Boolean, string, date and time fields. Texts of numbers are built in the C locale in bounded local buffers.
#include "schema/scalar_fields.h"

#include <cstring>

#include "foundation/port/c_locale.h"

namespace {

const char TRUE_TEXT[] = "True";
const char FALSE_TEXT[] = "False";
constexpr uint16_t FULL_BOOLEAN_WORDS = 5;  // from this maxLength on a string stores "True"/"False"

// Any "%ld" text, and any "%.8f" text of a finite double (at most 309 digits before the point).
constexpr int32_t NUMBER_TEXT_SIZE = 352;

constexpr double ISO_DATE_INVALID = -1.0;

const char* BooleanText(int16_t value) {
    return value != 0 ? TRUE_TEXT : FALSE_TEXT;
}

// The serial number of a value that the compact forms cannot express; no date or time parser accepts it.
char* FormatSerial(DATE_SERIAL value, char* out) {
    FormatBounded(out, DATE_TIME_TEXT_SIZE, "%.6f", value);
    return out;
}

bool DateExpressible(DATE_SERIAL value) {
    uint16_t year, month, day;
    return DecodeDate(value, &year, &month, &day) == 0 && year >= 1 && year <= 9999;
}

bool TimeExpressible(double fraction) {
    if (!(fraction >= 0.0 && fraction < 1.0)) return false;
    uint16_t hour, minute, second, millisecond;
    DecodeTime(fraction, &hour, &minute, &second, &millisecond);
    return hour < 24;
}

int16_t InDateRange(const SCHEMA_DATE_FIELD_INFO* info, DATE_SERIAL value) {
    if (info->HasMinimum() && value < info->minimum) return -1;
    if (info->HasMaximum() && value > info->maximum) return -1;
    return 0;
}

bool IsDigit(char ch) {
    return ch >= '0' && ch <= '9';
}

// Leading white space, an optional sign, digits with an optional point and fraction (at least one digit),
// and an exponent only when digits follow its letter and sign.
double ParseLeadingDecimal(const char* text) {
    if (text == nullptr) return 0.0;
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    if (*p == '+' || *p == '-') ++p;
    const char* digits = p;
    while (IsDigit(*p)) ++p;
    bool any = p != digits;
    if (*p == '.') {
        ++p;
        const char* fraction = p;
        while (IsDigit(*p)) ++p;
        any = any || p != fraction;
    }
    if (!any) return 0.0;
    // A number that the C library would read further than this is a hexadecimal one ("0x1A"): only its
    // leading zero is decimal.
    if ((p[0] == 'x' || p[0] == 'X') && p - digits == 1 && digits[0] == '0') return 0.0;
    return ParseDoubleC(text, nullptr);
}

}  // namespace

// ---------------------------------------------------------------- SCHEMA_BOOL_FIELD

BASE_BUFFER& SCHEMA_BOOL_FIELD::GetText(BASE_BUFFER& buffer) const {
    buffer.SetText(BooleanText(value));
    return buffer;
}

STANDARD_READ_BUFFER SCHEMA_BOOL_FIELD::GetTextBuffer() const {
    return STANDARD_READ_BUFFER(BooleanText(value), 0);
}

int16_t SCHEMA_BOOL_FIELD::SetText(const char* text) {
    int16_t flag;
    if (text == nullptr || ParseBoolean(text, &flag) == 0) return -1;
    return Store(flag);
}

int16_t SCHEMA_BOOL_FIELD::Store(int16_t flag) {
    value = flag;
    return ValueStored();
}

// ---------------------------------------------------------------- string kinds

BASE_BUFFER& SCHEMA_BASE_STRING_FIELD::GetText(BASE_BUFFER& buffer) const {
    buffer.SetText(text);
    return buffer;
}

int32_t SCHEMA_BASE_STRING_FIELD::GetLong() const {
    return ParseLong32(text);
}

double SCHEMA_BASE_STRING_FIELD::GetDouble() const {
    // atof of the registry's texts: the longest leading decimal number, 0.0 when there is none. The C
    // library's strtod also reads hexadecimal numbers, "inf" and "nan", which are no numbers here.
    return ParseLeadingDecimal(text);
}

int16_t SCHEMA_BASE_STRING_FIELD::SetLong(int32_t number) {
    char buffer[NUMBER_TEXT_SIZE];
    FormatBounded(buffer, sizeof buffer, "%ld", static_cast<long>(number));
    return StoreText(buffer);
}

// The text of a very large value is built in full; whether it is stored is the length test's decision.
int16_t SCHEMA_BASE_STRING_FIELD::SetDouble(double number) {
    char buffer[NUMBER_TEXT_SIZE];
    FormatBounded(buffer, sizeof buffer, "%.8f", number);
    return StoreText(buffer);
}

int16_t SCHEMA_BASE_STRING_FIELD::GetBool() const {
    int16_t flag = 0;
    if (IsValued() == 0 || ParseBoolean(text, &flag) == 0) return 0;
    return flag;
}

int16_t SCHEMA_BASE_STRING_FIELD::SetBool(int16_t flag) {
    if (GetInfo()->maxLength >= FULL_BOOLEAN_WORDS) return StoreText(flag != 0 ? TRUE_TEXT : FALSE_TEXT);
    return StoreText(flag != 0 ? "T" : "F");
}

int16_t SCHEMA_BASE_STRING_FIELD::Validate(const char* candidate) const {
    return strlen(candidate) > GetInfo()->maxLength ? -1 : 0;
}

void SCHEMA_BASE_STRING_FIELD::AllocateText(uint16_t length) {
    text = static_cast<char*>(::PoolOf(this)->Allocate64K(static_cast<uint32_t>(length) + 1));
    text[0] = '\0';
}

void SCHEMA_BASE_STRING_FIELD::AllocateTextForInfo() {
    AllocateText(GetInfo()->maxLength);
}

int16_t SCHEMA_BASE_STRING_FIELD::StoreText(const char* candidate) {
    if (candidate == nullptr || candidate[0] == '\0') return SetBlank();
    if (Validate(candidate) < 0) return -1;
    // Validate has refused anything longer than the buffer; the source may be the field's own text.
    memmove(text, candidate, strlen(candidate) + 1);
    return ValueStored();
}

SCHEMA_STRING_FIELD::SCHEMA_STRING_FIELD(SCHEMA_STRING_FIELD_INFO* descriptor, SCHEMA_FIELD* parentField)
    : SCHEMA_BASE_STRING_FIELD(parentField), info(descriptor) {
    AllocateTextForInfo();
}

SCHEMA_MASKED_FIELD::SCHEMA_MASKED_FIELD(SCHEMA_MASKED_FIELD_INFO* descriptor, SCHEMA_FIELD* parentField)
    : SCHEMA_BASE_STRING_FIELD(parentField), info(descriptor) {
    AllocateTextForInfo();
}

SCHEMA_FILENAME_FIELD::SCHEMA_FILENAME_FIELD(SCHEMA_FILENAME_FIELD_INFO* descriptor, SCHEMA_FIELD* parentField)
    : SCHEMA_BASE_STRING_FIELD(parentField), info(descriptor) {
    AllocateTextForInfo();
}

SCHEMA_DIRNAME_FIELD::SCHEMA_DIRNAME_FIELD(SCHEMA_DIRNAME_FIELD_INFO* descriptor, SCHEMA_FIELD* parentField)
    : SCHEMA_BASE_STRING_FIELD(parentField), info(descriptor) {
    AllocateTextForInfo();
}

// ---------------------------------------------------------------- date and time kinds

BASE_BUFFER& BASE_SCHEMA_DATETIME_FIELD::GetText(BASE_BUFFER& buffer) const {
    char out[DATE_TIME_TEXT_SIZE];
    buffer.SetText(FormatText(out));
    return buffer;
}

STANDARD_READ_BUFFER BASE_SCHEMA_DATETIME_FIELD::GetTextBuffer() const {
    char out[DATE_TIME_TEXT_SIZE];
    return STANDARD_READ_BUFFER(FormatText(out), 1);
}

int16_t BASE_SCHEMA_DATETIME_FIELD::SetText(const char* text) {
    if (text == nullptr || text[0] == '\0') return SetBlank();
    DATE_SERIAL parsed;
    if (ParseText(text, &parsed) < 0) return -1;
    return StoreValue(parsed);
}

int32_t BASE_SCHEMA_DATETIME_FIELD::GetLong() const {
    return DatePart(value);
}

int16_t BASE_SCHEMA_DATETIME_FIELD::StoreValue(DATE_SERIAL candidate) {
    if (Validate(candidate) < 0) return -1;
    value = candidate;
    return ValueStored();
}

int16_t SCHEMA_DATE_FIELD::Validate(DATE_SERIAL candidate) const {
    return InDateRange(info, candidate);
}

char* SCHEMA_DATE_FIELD::FormatText(char* out) const {
    out[0] = '\0';
    if (IsValued() == 0) return out;
    return DateExpressible(value) ? FormatCompactDate(value, out) : FormatSerial(value, out);
}

int16_t SCHEMA_DATE_FIELD::ParseText(const char* text, DATE_SERIAL* out) const {
    if (ParseCompactDate(text, out) == 0) return 0;
    const DATE_SERIAL iso = ParseIsoDate(text);
    if (iso == ISO_DATE_INVALID) return -1;
    *out = iso;
    return 0;
}

char* SCHEMA_TIME_FIELD::FormatText(char* out) const {
    out[0] = '\0';
    if (IsValued() == 0) return out;
    return TimeExpressible(value) ? FormatCompactTime(value, out) : FormatSerial(value, out);
}

int16_t SCHEMA_TIME_FIELD::ParseText(const char* text, DATE_SERIAL* out) const {
    if (ParseCompactTime(text, out) == 0) return 0;
    const double iso = ParseIsoTime(text, NO_ZONE);
    if (iso == INVALID_ISO_TIME) return -1;
    *out = iso;
    return 0;
}

int16_t SCHEMA_DATE_TIME_FIELD::Validate(DATE_SERIAL candidate) const {
    return InDateRange(info, candidate);
}

char* SCHEMA_DATE_TIME_FIELD::FormatText(char* out) const {
    out[0] = '\0';
    if (IsValued() == 0) return out;
    DATE_SERIAL day;
    double timeOfDay;
    SplitDateTime(value, &day, &timeOfDay);
    if (DateExpressible(day) && TimeExpressible(timeOfDay)) return FormatCompactDateTime(value, out);
    return FormatSerial(value, out);
}

int16_t SCHEMA_DATE_TIME_FIELD::ParseText(const char* text, DATE_SERIAL* out) const {
    if (ParseCompactDateTime(text, out) == 0) return 0;
    const DATE_SERIAL iso = ParseIsoDateTime(text, NO_ZONE);
    if (iso == ISO_DATE_INVALID) return -1;
    *out = iso;
    return 0;
}
