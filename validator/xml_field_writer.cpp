// The schema XML export. Everything is taken from the writer's pool in one order (writer, field writer,
// ignore rule, name rule, XML writer) and given back in the reverse one.
#include "validator/xml_field_writer.h"

#include "foundation/files/cache.h"
#include "foundation/files/file_layer.h"
#include "foundation/port/c_locale.h"
#include "foundation/text/date_time.h"
#include "schema/field_info.h"

namespace {

// Room for "YYYY-MM-DDTHH:MM:SS" and more.
constexpr size_t ISO_TEXT_SIZE = 32;

// The calendar date of a day number, when the ISO form can write it (years 1 to 9999).
bool IsoDate(DATE_SERIAL day, uint16_t* year, uint16_t* month, uint16_t* date) {
    return DecodeDate(day, year, month, date) == 0 && *year >= 1 && *year <= 9999;
}

// The time of day of a fraction, when it lies inside the day once rounded to the millisecond.
bool IsoTime(double fraction, uint16_t* hour, uint16_t* minute, uint16_t* second) {
    if (!(fraction >= 0.0 && fraction < 1.0)) return false;
    uint16_t millisecond;
    DecodeTime(fraction, hour, minute, second, &millisecond);
    return *hour < 24;
}

// The ISO text of a date (MDM_DATE), time (MDM_TIME) or date-time value; false when the form cannot
// express it. The milliseconds are not written.
bool FormatIso(uint16_t type, DATE_SERIAL value, char* out, size_t size) {
    uint16_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    const bool hasDate = type != MDM_TIME;
    const bool hasTime = type != MDM_DATE;
    // A date-time is split into its day and its time of day; a date field's value is its day number, and a
    // time field's time of day is the fraction of its value.
    DATE_SERIAL dayNumber = value;
    double timeOfDay = TimePart(value);
    if (hasDate && hasTime) SplitDateTime(value, &dayNumber, &timeOfDay);
    if (hasDate && !IsoDate(dayNumber, &year, &month, &day)) return false;
    if (hasTime && !IsoTime(timeOfDay, &hour, &minute, &second)) return false;
    const auto u = [](uint16_t n) { return static_cast<unsigned>(n); };
    if (!hasTime) FormatBounded(out, size, "%04u-%02u-%02u", u(year), u(month), u(day));
    else if (!hasDate) FormatBounded(out, size, "%02u:%02u:%02u", u(hour), u(minute), u(second));
    else
        FormatBounded(out, size, "%04u-%02u-%02uT%02u:%02u:%02u", u(year), u(month), u(day), u(hour), u(minute),
                      u(second));
    return true;
}

}  // namespace

// ---------------------------------------------------------------- KAV_BASE_STANDARD_MEM_DM_TO_XML_WRITER

KAV_BASE_STANDARD_MEM_DM_TO_XML_WRITER::KAV_BASE_STANDARD_MEM_DM_TO_XML_WRITER() {
    CreateHelpers();
}

KAV_BASE_STANDARD_MEM_DM_TO_XML_WRITER::~KAV_BASE_STANDARD_MEM_DM_TO_XML_WRITER() {
    DeleteHelpers();
}

void KAV_BASE_STANDARD_MEM_DM_TO_XML_WRITER::CreateHelpers() {
    POOL* pool = PoolOf();
    fieldWriter = new (pool) KAV_MEM_DM_TO_XML_FIELD_WRITER();
    ignoreRule = new (pool) MEM_DM_TO_XML_PROPERTY_IGNORE(1);
    nameRule = new (pool) STANDARD_MEM_DM_TO_XML_PROPERTY_NAME();
}

void KAV_BASE_STANDARD_MEM_DM_TO_XML_WRITER::DeleteHelpers() {
    delete nameRule;
    nameRule = nullptr;
    delete ignoreRule;
    ignoreRule = nullptr;
    delete fieldWriter;
    fieldWriter = nullptr;
}

// ---------------------------------------------------------------- KAV_MEM_DM_TO_XML_WRITER

KAV_MEM_DM_TO_XML_WRITER::KAV_MEM_DM_TO_XML_WRITER(const char* path) {
    // The path is the host's: a refusal to create or write it is its answer, not a fault of ours.
    writer = new (PoolOf()) XML_WRITER(path, 1, HALT_NEVER);
    writer->newlineMode = 1;
}

KAV_MEM_DM_TO_XML_WRITER::~KAV_MEM_DM_TO_XML_WRITER() {
    delete writer;
    writer = nullptr;
}

bool KAV_MEM_DM_TO_XML_WRITER::IsOpen() const {
    return writer->file->IsOpen();
}

int16_t KAV_MEM_DM_TO_XML_WRITER::Finish() {
    return writer->file->CloseChecked();
}

// ---------------------------------------------------------------- KAV_MEM_DM_TO_XML_FIELD_WRITER

void KAV_MEM_DM_TO_XML_FIELD_WRITER::WriteField(XML_WRITER* writer, SCHEMA_FIELD* field) {
    const uint16_t type = field->GetInfo()->GetType();
    if (type != MDM_DATE && type != MDM_TIME && type != MDM_DATE_TIME) {
        MEM_DM_TO_XML_FIELD_WRITER::WriteField(writer, field);
        return;
    }
    WriteBiu(writer, field);
    writer->CloseStartTag(0);
    if (field->IsValued() == 0) return;
    if (type == MDM_DATE) WriteDate(writer, field);
    else if (type == MDM_TIME) WriteTime(writer, field);
    else WriteDateTime(writer, field);
}

void KAV_MEM_DM_TO_XML_FIELD_WRITER::WriteDate(XML_WRITER* writer, SCHEMA_FIELD* field) {
    WriteIso(writer, field, MDM_DATE);
}

void KAV_MEM_DM_TO_XML_FIELD_WRITER::WriteTime(XML_WRITER* writer, SCHEMA_FIELD* field) {
    WriteIso(writer, field, MDM_TIME);
}

void KAV_MEM_DM_TO_XML_FIELD_WRITER::WriteDateTime(XML_WRITER* writer, SCHEMA_FIELD* field) {
    WriteIso(writer, field, MDM_DATE_TIME);
}

void KAV_MEM_DM_TO_XML_FIELD_WRITER::WriteIso(XML_WRITER* writer, SCHEMA_FIELD* field, uint16_t type) {
    if (field->IsValued() == 0) return;
    char text[ISO_TEXT_SIZE];
    if (FormatIso(type, field->GetDateTime(), text, sizeof text)) writer->WriteText(text);
    else WriteValue(writer, field);
}

// ---------------------------------------------------------------- the export

int16_t WriteRecordXml(POOL* pool, SCHEMA_FIELD* root, const char* path) {
    if (pool == nullptr || root == nullptr || path == nullptr) return -1;
    auto* exporter = new (pool) KAV_MEM_DM_TO_XML_WRITER(path);
    int16_t result = -1;
    if (exporter->IsOpen()) {
        exporter->Write(root);
        result = exporter->Finish();
        // A document cut short by a failed write must not pass for a whole one.
        if (result != 0) FileDelete(path);
    }
    delete exporter;
    return result;
}
