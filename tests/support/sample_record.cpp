// The clean sample record.
#include "sample_record.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>

#include "foundation/memory/pool.h"
#include "schema/field_info.h"
#include "schema/record.h"
#include "schema/repeating_fields.h"
#include "schema/schema_file.h"

// Scans for the first value whose path matches and overwrites its text in place, so the value
// keeps its position in the order that RecordXml and FillRecord follow. Only a path not yet
// present is appended at the end. Returning *this lets calls chain, as in
// CleanRecord().With("Age", "<NA>").Without("Sex").
SAMPLE_RECORD& SAMPLE_RECORD::With(const std::string& path, const std::string& text) {
    for (SAMPLE_VALUE& value : values)
        if (value.path == path) {
            value.text = text;
            return *this;
        }
    values.push_back({path, text});
    return *this;
}

// Removes every value with that path, not only the first, and leaves items untouched, so a member
// path such as "Races[].Race" is not removed by it; a path not present changes nothing.
SAMPLE_RECORD& SAMPLE_RECORD::Without(const std::string& path) {
    values.erase(std::remove_if(values.begin(), values.end(), [&](const SAMPLE_VALUE& v) { return v.path == path; }),
                 values.end());
    return *this;
}

namespace {

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
int64_t DaysFromCivil(int year, int month, int day) {
    // Counts years from March, so that 29 February falls at the end of a year: January and
    // February go to the year before. Worked: 1970-01-01 becomes year 1969, era 4, yearOfEra 369,
    // dayOfYear (153*10+2)/5 = 306, and 4*146097 + 369*365 + 92 - 3 + 306 - 719468 = 0.
    year -= month <= 2;
    // 146097 is the number of days in 400 Gregorian years (400*365 plus 97 leap days); subtracting
    // 399 makes the division round down for negative years.
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    // Subtracting 719468 puts day 0 at 1970-01-01, as the trace above shows.
    return era * 146097 + yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear - 719468;
}

// Undoes DaysFromCivil: moves the count back to a March-based start, splits it into 400-year eras,
// then into years with the 4-, 100- and 400-year leap corrections, then into months from March.
// Worked: days 0 gives 719468, era 4, dayOfEra 135080, yearOfEra 369, dayOfYear 306, shifted 10,
// so 1970-01-01.
void CivilFromDays(int64_t days, int* year, int* month, int* day) {
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t dayOfEra = days - era * 146097;
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // shifted is the month counted from March (0 is March, 10 is January, 11 is February), which
    // is why the year gets one more for January and February.
    const int64_t shifted = (5 * dayOfYear + 2) / 153;
    *day = static_cast<int>(dayOfYear - (153 * shifted + 2) / 5 + 1);
    *month = static_cast<int>(shifted < 10 ? shifted + 3 : shifted - 9);
    *year = static_cast<int>(yearOfEra + era * 400 + (*month <= 2));
}

}  // namespace

std::string ShiftedDate(const std::string& text, int days, int years) {
    int year = 0, month = 0, day = 0, used = 0;
    // The %n count must be exactly 10, so a date with a one-digit field is left as it is:
    // "2012-7-230" reads as 2012, 7, 23 but uses only 9 characters.
    if (text.size() < 10 || sscanf(text.c_str(), "%4d-%2d-%2d%n", &year, &month, &day, &used) != 3 || used != 10)
        return text;
    // Days move through the day count, so month and year ends roll over: "2012-07-30" with 3 days
    // gives 2012-08-02. Years are then added to the year alone, and whatever follows the 10 date
    // characters, such as "T10:15:00", is kept.
    CivilFromDays(DaysFromCivil(year, month, day) + days, &year, &month, &day);
    char date[24];
    snprintf(date, sizeof date, "%04d-%02d-%02d", year + years, month, day);
    return date + text.substr(10);
}

SAMPLE_RECORD CleanRecord() {
    SAMPLE_RECORD sample;
    sample.values = {
        {"FacilityId", "FAC0001"},
        {"PatientId", "P000123"},
        {"LastModifiedDateTime", "2012-08-01T10:15:00"},
        {"DateOfBirth", "1970-07-25"},
        {"Age", "41"},
        {"AgeUnits", "4"},
        {"Sex", "1"},
        {"Ethnicity", "2"},
        {"HomeZip", "12345"},
        {"HomeCountry", "US"},
        {"HomeState", "06"},
        {"HomeCounty", "037"},
        {"HomeCity", "44000"},
        {"IncidentDate", "2012-07-23"},
        {"IncidentTime", "21:40:00"},
        {"WorkRelated", "2"},
        {"InjuryZip", "12345-6789"},
        {"IncidentCountry", "US"},
        {"IncidentState", "06"},
        {"IncidentCounty", "037"},
        {"IncidentCity", "44000"},
        {"PrimaryECode", "885.9"},
        {"AdditionalECode", "849.0"},
        {"LocationECode", "0"},
        {"TransportMode", "1"},
        {"InterFacilityTransfer", "2"},
        {"EmsNotifyDate", "2012-07-23"},
        {"EmsNotifyTime", "21:45:00"},
        {"EmsArrivalDate", "2012-07-23"},
        {"EmsArrivalTime", "21:55:00"},
        {"EmsLeftDate", "2012-07-23"},
        {"EmsLeftTime", "22:10:00"},
        {"EmsSystolicBloodPressure", "128"},
        {"EmsPulseRate", "92"},
        {"EmsRespiratoryRate", "20"},
        {"EmsOxygenSaturation", "97"},
        {"EmsGcsEye", "4"},
        {"EmsGcsVerbal", "5"},
        {"EmsGcsMotor", "6"},
        {"EmsTotalGcs", "15"},
        {"HospitalArrivalDate", "2012-07-24"},
        {"HospitalArrivalTime", "00:20:00"},
        {"SystolicBloodPressure", "124"},
        {"PulseRate", "88"},
        {"Temperature", "36.8"},
        {"RespiratoryRate", "18"},
        {"RespiratoryAssistance", "1"},
        {"OxygenSaturation", "98"},
        {"SupplementalOxygen", "2"},
        {"GcsEye", "4"},
        {"GcsVerbal", "5"},
        {"GcsMotor", "6"},
        {"TotalGcs", "15"},
        {"Height", "178"},
        {"Weight", "82.5"},
        {"AlcoholUseIndicator", "1"},
        {"EdDischargeDisposition", "4"},
        {"DeathInEd", "2"},
        {"EdDischargeDate", "2012-07-24"},
        {"EdDischargeTime", "03:05:00"},
        {"AisVersion", "6"},
        {"IssLocal", "9"},
        {"TotalIcuDays", "2"},
        {"TotalVentilatorDays", "1"},
        {"TbiHighestTotalGcs", "15"},
        {"TbiGcsMotor", "6"},
        {"VteProphylaxisType", "1"},
        {"VteProphylaxisDate", "2012-07-25"},
        {"VteProphylaxisTime", "09:00:00"},
        {"HospitalDischargeDate", "2012-07-31"},
        {"HospitalDischargeTime", "11:30:00"},
        {"HospitalDischargeDisposition", "1"},
        {"PrimaryPayment", "3"},
    };
    // A list with two entries here (InjuryDiagnoses, AisCodes) gets two items; each member path is
    // its list's path, "[]." and the member's name, the form CollectPaths produces.
    sample.items = {
        {"Races", {{"Races[].Race", "5"}}},
        {"ProtectiveDevices", {{"ProtectiveDevices[].ProtectiveDevice", "1"}}},
        {"DrugUseIndicators", {{"DrugUseIndicators[].DrugUseIndicator", "1"}}},
        {"InjuryDiagnoses", {{"InjuryDiagnoses[].InjuryDiagnosis", "850.1"}}},
        {"InjuryDiagnoses", {{"InjuryDiagnoses[].InjuryDiagnosis", "807.01"}}},
        {"AisCodes",
         {{"AisCodes[].AisPredot", "161002"}, {"AisCodes[].AisSeverity", "2"}, {"AisCodes[].IssRegion", "1"}}},
        {"AisCodes",
         {{"AisCodes[].AisPredot", "450201"}, {"AisCodes[].AisSeverity", "2"}, {"AisCodes[].IssRegion", "4"}}},
        {"HospitalProcedures",
         {{"HospitalProcedures[].HospitalProcedure", "87.03"},
          {"HospitalProcedures[].HospitalProcedureStartDate", "2012-07-24"},
          {"HospitalProcedures[].HospitalProcedureStartTime", "00:45:00"}}},
        {"ComorbidConditions", {{"ComorbidConditions[].ComorbidCondition", "1"}}},
        {"HospitalComplications", {{"HospitalComplications[].HospitalComplication", "1"}}},
        {"TbiCerebralMonitors", {{"TbiCerebralMonitors[].TbiCerebralMonitor", "5"}}},
    };
    return sample;
}

namespace {

// Walks the field tree depth-first, inserting each field's path. The root, reached with an empty
// path, is not inserted, and its members get bare names. For the list types (MDM_ARRAY through
// MDM_LIST_ARRAY) only a container element yields member paths, as "Races" then "Races[].Race"; a
// list of plain values gives only its own path.
void CollectPaths(const SCHEMA_FIELD_INFO* info, const std::string& path, std::set<std::string>* paths) {
    if (!path.empty()) paths->insert(path);
    const uint16_t type = info->GetType();
    if (type >= MDM_ARRAY && type <= MDM_LIST_ARRAY) {
        // A list's item has no name of its own in a path: its members follow "[]".
        const auto* element = static_cast<const SCHEMA_FIELD_MODIFIER_FIELD_INFO*>(info)->element;
        if (IsContainerType(element->GetType())) {
            const auto* item = static_cast<const SCHEMA_FIELD_INFO_CONTAINER*>(element);
            for (uint16_t i = 0; i < item->memberCount; ++i)
                CollectPaths(item->members[i], path + "[]." + item->members[i]->Name(), paths);
        }
    } else if (IsContainerType(type)) {
        const auto* container = static_cast<const SCHEMA_FIELD_INFO_CONTAINER*>(info);
        for (uint16_t i = 0; i < container->memberCount; ++i) {
            const std::string name = container->members[i]->Name();
            CollectPaths(container->members[i], path.empty() ? name : path + "." + name, paths);
        }
    }
}

// Appends path unless it is already there, so each left-out path appears once, in the order first
// met; a null dropped makes it do nothing.
void Drop(const std::string& path, std::vector<std::string>* dropped) {
    if (dropped != nullptr && std::find(dropped->begin(), dropped->end(), path) == dropped->end())
        dropped->push_back(path);
}

}  // namespace

// Paths are added to *paths without clearing it first, and nothing is added on failure. The loaded
// tree is deleted before the pool it came from goes out of scope.
bool ReadRecordPaths(const std::string& schemaFile, std::set<std::string>* paths) {
    // Enough for any record definition of the data sets; the descriptors go with the pool.
    POOL pool(1 << 20);
    SCHEMA_FIELD_INFO* root = LoadSchemaTable(&pool, schemaFile.c_str(), 0);
    if (root == nullptr) return false;
    CollectPaths(root, "", paths);
    delete root;
    return true;
}

// A kept list keeps every item, even one whose members were all dropped, which is then left with
// no members. A list not among paths is dropped whole, and only the list's path, not its members'
// paths, is named in *dropped.
SAMPLE_RECORD OnlyPathsIn(const SAMPLE_RECORD& sample, const std::set<std::string>& paths,
                          std::vector<std::string>* dropped) {
    SAMPLE_RECORD kept;
    for (const SAMPLE_VALUE& value : sample.values) {
        if (paths.count(value.path) != 0) kept.values.push_back(value);
        else Drop(value.path, dropped);
    }
    for (const SAMPLE_ITEM& item : sample.items) {
        if (paths.count(item.list) == 0) {
            Drop(item.list, dropped);
            continue;
        }
        SAMPLE_ITEM keptItem{item.list, {}};
        for (const SAMPLE_VALUE& member : item.members) {
            if (paths.count(member.path) != 0) keptItem.members.push_back(member);
            else Drop(member.path, dropped);
        }
        kept.items.push_back(keptItem);
    }
    return kept;
}

namespace {

// Looks the field up by its full path (a member path with "[]"). Both a missing field and a
// SetText result other than 0 count as a refusal, with the path put in *failed.
bool Store(MEM_DM_SCHEMA* record, const SAMPLE_VALUE& value, std::string* failed) {
    SCHEMA_FIELD* field = record->FindField(value.path.c_str());
    if (field != nullptr && field->SetText(value.text.c_str()) == 0) return true;
    if (failed != nullptr) *failed = value.path;
    return false;
}

}  // namespace

// Stores the plain values first, then each item in order: AppendItem opens a new item of the list,
// its members are stored, and Commit ends it before the next item. The first failure stops the
// fill, leaving whatever was already stored in the record; *failed is written only on failure.
bool FillRecord(MEM_DM_SCHEMA* record, const SAMPLE_RECORD& sample, std::string* failed) {
    for (const SAMPLE_VALUE& value : sample.values)
        if (!Store(record, value, failed)) return false;
    for (const SAMPLE_ITEM& item : sample.items) {
        auto* list = static_cast<SCHEMA_BASE_LIST_FIELD*>(record->FindField(item.list.c_str()));
        if (list == nullptr || list->AppendItem() < 0) {
            if (failed != nullptr) *failed = item.list;
            return false;
        }
        for (const SAMPLE_VALUE& member : item.members)
            if (!Store(record, member, failed)) return false;
        if (list->Commit() < 0) {
            if (failed != nullptr) *failed = item.list;
            return false;
        }
    }
    return true;
}

namespace {

// Replaces &, < and > with their entities, and passes every other character through, quotes
// included: "A&B" becomes "A&amp;B".
std::string Escaped(const std::string& text) {
    std::string out;
    for (char ch : text) {
        switch (ch) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += ch;
        }
    }
    return out;
}

}  // namespace

// Only the exact texts "<NA>" and "<NK>" become state attributes; "<na>" or "<NA> " is escaped as
// ordinary text. Example: ("Age", "41") gives <Age>41</Age>, and ("Age", "<NK>") gives <Age
// biu="2"/>.
std::string ValueElement(const std::string& name, const std::string& text) {
    if (text.empty()) return "";
    if (text == "<NA>") return "<" + name + " biu=\"1\"/>";
    if (text == "<NK>") return "<" + name + " biu=\"2\"/>";
    return "<" + name + ">" + Escaped(text) + "</" + name + ">";
}

// Plain values come first, in their order, then one element per distinct list, in the order each
// list first appears, holding its items as <item>. Worked: items InjuryDiagnoses, AisCodes,
// InjuryDiagnoses give <InjuryDiagnoses> with two items, then <AisCodes> with one.
std::string RecordXmlWith(const SAMPLE_RECORD& sample, const std::string& name, const VALUE_ELEMENT& element) {
    std::string xml = "<" + name + ">";
    for (const SAMPLE_VALUE& value : sample.values) xml += element(value.path, value.text);
    // Items of one list stand together, in the order they were given.
    std::vector<std::string> lists;
    for (const SAMPLE_ITEM& item : sample.items)
        if (std::find(lists.begin(), lists.end(), item.list) == lists.end()) lists.push_back(item.list);
    for (const std::string& list : lists) {
        xml += "<" + list + ">";
        for (const SAMPLE_ITEM& item : sample.items) {
            if (item.list != list) continue;
            xml += "<item>";
            for (const SAMPLE_VALUE& member : item.members)
                xml += element(member.path.substr(member.path.rfind('.') + 1), member.text);
            xml += "</item>";
        }
        xml += "</" + list + ">";
    }
    return xml + "</" + name + ">";
}

std::string RecordXml(const SAMPLE_RECORD& sample) {
    return RecordXmlWith(sample, "VudeRecord", ValueElement);
}
