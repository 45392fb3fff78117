// The built-in presence and content rules: AIS severity, code lengths, AIS version, local ISS, transport
// mode, restraints and airbags, ZIP codes, ED and hospital discharge, signs of life, VTE prophylaxis.
// They only read the record; a path the record lacks is fatal, every other finding is a message.
#include <cstring>

#include "checks/built_in_rule_support.h"
#include "editions/edition.h"
#include "foundation/memory/fatal_error.h"
#include "foundation/port/c_locale.h"
#include "foundation/text/text.h"
#include "schema/field.h"
#include "stores/field_flag_store.h"

namespace {

// Message texts shared by several rules below; each rule still gives its own rule id and level.
constexpr const char* INVALID_VALUE = "Invalid value";
constexpr const char* BLANK_REQUIRED = "Blank, required field";
constexpr const char* NOT_KNOWN_INCLUSION = "Not Known/Not Recorded, required Inclusion Criterion";

// Coded places must fill the whole length the schema gives them.
struct CODE_LENGTH_RULE {
    const char* path;
    uint16_t rule;
};
// CheckCodeLengths passes each path with its rule id to CheckMinimumLength, so a place code that
// is valued but shorter than its schema length adds that id.
constexpr CODE_LENGTH_RULE CODE_LENGTH_RULES[] = {
    {"HomeCountry", 101},      {"HomeState", 201},      {"HomeCounty", 301},      {"HomeCity", 401},
    {"IncidentCountry", 2101}, {"IncidentState", 2201}, {"IncidentCounty", 2301}, {"IncidentCity", 2401},
};

// Scores below 75 that are no sum of three squares of AIS severities; 65535 ends the table.
constexpr uint16_t ISS_END = 65535;
// Ascending and ended by ISS_END, so the scan in CheckIssLocal stops at the sentinel; 75 itself
// (25 + 25 + 25) is possible and is not listed.
constexpr uint16_t IMPOSSIBLE_ISS[] = {7, 15, 23, 28, 31, 39, 47, 55, 58, 60, 63, 64, 67, 69, 71, 74, ISS_END};
// Scores above this, or below 0, are reported without scanning the table.
constexpr int32_t ISS_MAXIMUM = 75;

// Any one of these valued while Transport Mode is 4 is enough for rule 3403.
constexpr const char* EMS_TIME_FIELDS[] = {"EmsNotifyDate",  "EmsNotifyTime", "EmsArrivalDate",
                                           "EmsArrivalTime", "EmsLeftDate",   "EmsLeftTime"};

// Coded values the rules compare with; the messages name the same numbers for the device,
// transport and VTE codes.
constexpr int32_t DEVICE_CHILD_RESTRAINT = 6;
constexpr int32_t DEVICE_AIRBAG = 8;
constexpr int32_t TRANSPORT_PRIVATE_VEHICLE = 4;
constexpr int32_t VTE_NONE = 5;
constexpr int32_t DISPOSITION_DIED = 5;

// One condition test of the discharge rules: the field is also the tag.
struct CONDITION_ROW {
    const char* path;
    const char* condition;
    // TestRow formats rule and level as text into the runner's columns, and ReportRow parses them
    // back when the message is added.
    int32_t rule;
    int32_t level;
    const char* text;
};

// Tested in this order, each row independently, by CheckEdDischarge, and only for a record without
// a hospital stay.
constexpr CONDITION_ROW ED_DISCHARGE_ROWS[] = {
    {"EdDischargeDisposition", "<Blank>", 6102, 2, BLANK_REQUIRED},
    {"EdDischargeDisposition", "<Not Applicable>", 6105, 3, "Not Applicable, required Inclusion Criterion"},
    {"EdDischargeDisposition", "<Not Known>", 6104, 2, NOT_KNOWN_INCLUSION},
    {"EdDischargeDate", "<Blank>", 6303, 4, BLANK_REQUIRED},
    {"EdDischargeTime", "<Blank>", 6403, 4, BLANK_REQUIRED},
};

// 2009.1.1 reported a disposition that was not applicable as if it were blank, and all three at level 3.
constexpr CONDITION_ROW OLDER_ED_DISCHARGE_ROWS[] = {
    {"EdDischargeDisposition", "<Blank>", 6102, 3, BLANK_REQUIRED},
    {"EdDischargeDisposition", "<Not Applicable>", 6102, 3, BLANK_REQUIRED},
    {"EdDischargeDisposition", "<Not Known>", 6104, 3, NOT_KNOWN_INCLUSION},
    {"EdDischargeDate", "<Blank>", 6303, 4, BLANK_REQUIRED},
    {"EdDischargeTime", "<Blank>", 6403, 4, BLANK_REQUIRED},
};

// The counterpart of the discharge rows: tested only when HasHospitalStay is 1.
constexpr CONDITION_ROW HOSPITAL_DISCHARGE_ROW = {
    "HospitalDischargeDisposition", "<Not Known>", 7909, 2,
    "If Hospital Arrival Date and Hospital Discharge Date are valued, the Hospital Discharge Disposition cannot "
    "be Not Known/Not Recorded"};

// The prophylaxis rules, in the order their messages come.
enum VTE_TEST : uint16_t {
    VTE_BLANK,              // a type is given and the field is Blank
    VTE_NA_THOUGH_GIVEN,    // a type other than None, and the field is not applicable
    VTE_NOT_NA_WHEN_NONE,   // the type None, and the field is anything but not applicable
};
// test picks the case of the switch in CheckVteProphylaxis; every rule reports at level 2 with its
// path as the tag.
struct VTE_RULE {
    VTE_TEST test;
    const char* path;
    int32_t rule;
    const char* text;
};
constexpr VTE_RULE VTE_RULES[] = {
    {VTE_BLANK, "VteProphylaxisDate", 10704, "If VTE Prophylaxis is valued, then VTE Prophylaxis Date cannot be blank"},
    {VTE_BLANK, "VteProphylaxisTime", 10804, "If VTE Prophylaxis is valued, then VTE Prophylaxis Time cannot be blank"},
    {VTE_NA_THOUGH_GIVEN, "VteProphylaxisDate", 10705,
     "If VTE Prophylaxis is valued (values 1-4), then VTE Prophylaxis Date cannot be NA"},
    {VTE_NA_THOUGH_GIVEN, "VteProphylaxisTime", 10805,
     "If VTE Prophylaxis is valued (values 1-4), then VTE Prophylaxis Time cannot be NA"},
    {VTE_NOT_NA_WHEN_NONE, "VteProphylaxisDate", 10708,
     "If VTE Prophylaxis is None (5), then VTE Prophylaxis Date should be NA"},
    {VTE_NOT_NA_WHEN_NONE, "VteProphylaxisTime", 10808,
     "If VTE Prophylaxis is None (5), then VTE Prophylaxis Time should be NA"},
};

// True for a value, Not Known or Not Applicable; rule 2703 treats an airbag element as completed
// when it is in any of these states.
bool HasSomeState(SCHEMA_FIELD* field) {
    return field->IsValued() != 0 || field->IsUnknown() != 0 || field->IsInappropriate() != 0;
}

// The first count characters are all digits.
bool AreDigits(const char* text, uint16_t count) {
    // count must stay below the buffer's 16 characters; the strlen test rejects a text that ends
    // early, e.g. "123" checked for 5 digits.
    char part[16];
    CopyBounded(part, text, count);
    return strlen(part) == count && IsInteger(part, 0) != 0;
}

}  // namespace

// A path whose field does not repeat is fatal, like a path the record lacks.
SCHEMA_REPEATING_FIELD* RepeatingField(KAV_WARNING_CHECKS_RUNNER& runner, const char* path) {
    SCHEMA_FIELD* field = runner.Field(path);
    if (!IsRepeatingType(field->GetInfo()->GetType())) FatalError("Not a list field %s", path);
    return static_cast<SCHEMA_REPEATING_FIELD*>(field);
}

void KAV_WARNING_CHECKS_RUNNER::CheckAisSeverity() {
    SCHEMA_REPEATING_FIELD* codes = RepeatingField(*this, "AisCodes");
    // Looked up once: the "[]" path reads whichever element ForEachElement has moved to, so each
    // element with severity 7 or 8 adds its own 7101.
    SCHEMA_FIELD* severity = Field("AisCodes[].AisSeverity");
    ForEachElement(codes, [&] {
        const int32_t value = severity->GetLong();
        if (value == 7 || value == 8) AddMessage(1, 7101, "AisCodes[].AisSeverity", INVALID_VALUE);
    });
}

void KAV_WARNING_CHECKS_RUNNER::CheckCodeLengths() {
    for (const CODE_LENGTH_RULE& rule : CODE_LENGTH_RULES) CheckMinimumLength(rule.path, rule.rule);
    // The predot length is checked per element of AisCodes, once for each code.
    ForEachElement(RepeatingField(*this, "AisCodes"), [&] { CheckMinimumLength("AisCodes[].AisPredot", 7001); });
}

void KAV_WARNING_CHECKS_RUNNER::CheckMinimumLength(const char* path, uint16_t ruleId) {
    SCHEMA_FIELD* field = Field(path);
    // A field with no value has no length to check.
    if (field->IsValued() == 0) return;
    // Only the string kinds have a length to fill; any other kind has no minimum.
    const SCHEMA_FIELD_INFO* info = field->GetInfo();
    if (info->GetType() > MDM_DIRNAME) return;
    // This cast relies on every type up to MDM_DIRNAME being a string kind with a maxLength.
    const uint16_t maxLength = static_cast<const SCHEMA_BASE_STRING_FIELD_INFO*>(info)->maxLength;
    // e.g. maxLength 5 and the text "123": 3 < 5, so the rule id is reported.
    if (strlen(field->GetTextBuffer().Text()) < maxLength) AddMessage(1, ruleId, path, INVALID_VALUE);
}

void KAV_WARNING_CHECKS_RUNNER::CheckAisVersion() {
    // Only an AisVersion that is blank and was never touched counts, and only when the AisCodes
    // list itself is valued.
    if (IsUntouchedBlank(Field("AisVersion")) != 0 && Field("AisCodes")->IsValued() == 1)
        AddMessage(4, 7302, "AisVersion",
                   "Blank, required to complete when AIS PreDot Code, AIS Severity, or ISS Body Region are provided");
}

void KAV_WARNING_CHECKS_RUNNER::CheckIssLocal() {
    SCHEMA_FIELD* iss = Field("IssLocal");
    if (iss->IsValued() == 0) return;
    const int32_t score = iss->GetLong();
    // e.g. 15 matches an entry and adds 7402; 16 runs to ISS_END and adds nothing; 80 is
    // impossible before the scan.
    bool impossible = score < 0 || score > ISS_MAXIMUM;
    for (const uint16_t* entry = IMPOSSIBLE_ISS; !impossible && *entry != ISS_END; ++entry) impossible = score == *entry;
    if (impossible) AddMessage(3, 7402, "IssLocal", "Must be the sum of three squares");
}

void KAV_WARNING_CHECKS_RUNNER::CheckTransportMode() {
    if (Field("TransportMode")->GetLong() != TRANSPORT_PRIVATE_VEHICLE) return;
    // The return after the first valued field limits the record to one 3403.
    for (const char* path : EMS_TIME_FIELDS) {
        if (Field(path)->IsValued() != 0) {
            AddMessage(4, 3403, "TransportMode",
                       "If EMS response times are provided, Transport Mode cannot be 4 (Private/Public Vehicle/Walk-in)");
            return;
        }
    }
}

void KAV_WARNING_CHECKS_RUNNER::CheckRestraintsAndAirbags() {
    SCHEMA_REPEATING_FIELD* devices = RepeatingField(*this, "ProtectiveDevices");
    SCHEMA_FIELD* device = Field("ProtectiveDevices[].ProtectiveDevice");
    SCHEMA_REPEATING_FIELD* airbags = RepeatingField(*this, "AirbagDeployments");
    SCHEMA_FIELD* airbag = Field("AirbagDeployments[].AirbagDeployment");
    SCHEMA_FIELD* childRestraint = Field("ChildSpecificRestraint");
    // True when any element of ProtectiveDevices holds the code; each call walks the whole list
    // again.
    auto hasDevice = [&](int32_t kind) { return AnyElement(devices, [&] { return device->GetLong() == kind; }); };

    // 2603: a child restraint device is listed but the restraint field is blank.
    if (childRestraint->IsBlank() != 0 && hasDevice(DEVICE_CHILD_RESTRAINT))
        AddMessage(4, 2603, "ChildSpecificRestraint",
                   "Blank, required to complete when Protective Device is 6 (Child Restraint)");
    // 2703: an airbag device is listed but no deployment element has a value, Not Known or Not
    // Applicable.
    if (!AnyElement(airbags, [&] { return HasSomeState(airbag); }) && hasDevice(DEVICE_AIRBAG))
        AddMessage(4, 2703, "AirbagDeployments[].AirbagDeployment",
                   "Blank, required to complete when Protective Device is 8 (Airbag Present)");
    // 2602: the restraint holds a value proper (not blank, Not Applicable or Not Known) with no
    // child restraint device listed.
    if (childRestraint->IsBlank() == 0 && childRestraint->IsInappropriate() == 0 && childRestraint->IsUnknown() == 0 &&
        !hasDevice(DEVICE_CHILD_RESTRAINT))
        AddMessage(3, 2602, "ChildSpecificRestraint", "If completed, then Protective Device must be 6 (Child Restraint)");
    // 2702 counts only real values, so a Not Known deployment without an airbag device adds
    // nothing.
    if (AnyElement(airbags, [&] { return HasRealValue(airbag) != 0; }) && !hasDevice(DEVICE_AIRBAG))
        AddMessage(3, 2702, "AirbagDeployments[].AirbagDeployment",
                   "If completed, then Protective Device must be 8 (Airbag Present)");
}

void KAV_WARNING_CHECKS_RUNNER::CheckZipCodes() {
    // The length rule's pairs reused for a path and its rule id.
    static const CODE_LENGTH_RULE ZIP_RULES[] = {{"HomeZip", 1}, {"InjuryZip", 2001}};
    for (const CODE_LENGTH_RULE& zip : ZIP_RULES) {
        SCHEMA_FIELD* field = Field(zip.path);
        // Only a real value is checked; Not Known or Not Applicable adds no 1 or 2001.
        if (HasRealValue(field) != 0 && IsValidZip(field->GetTextBuffer().Text()) == 0)
            AddMessage(1, zip.rule, zip.path, INVALID_VALUE);
    }
}

// Five digits, or five digits, a dash and four digits.
int16_t KAV_WARNING_CHECKS_RUNNER::IsValidZip(const char* text) {
    // A null text is no valid ZIP.
    if (text == nullptr) return 0;
    const size_t length = strlen(text);
    // e.g. "12345" gives 1; "123456789" has length 9 and gives 0.
    if (length == 5) return IsInteger(text, 0) != 0 ? 1 : 0;
    // e.g. "12345-6789": five digits, the dash at index 5, four digits from index 6.
    if (length == 10) return AreDigits(text, 5) && text[5] == '-' && AreDigits(text + 6, 4) ? 1 : 0;
    return 0;
}

int16_t KAV_WARNING_CHECKS_RUNNER::HasHospitalStay() {
    // Both dates must be valued; this splits the ED rows from the hospital row.
    return Field("HospitalArrivalDate")->IsValued() != 0 && Field("HospitalDischargeDate")->IsValued() != 0 ? 1 : 0;
}

namespace {

// The condition test reports with the runner's columns 0, 2 and 3, so a row writes them first.
void TestRow(KAV_WARNING_CHECKS_RUNNER& runner, const CONDITION_ROW& row) {
    // Column 0 holds the tag, 2 the rule and 3 the level, the columns ReportRow reads back.
    CopyBounded(runner.column[0], row.path, RUNNER_COLUMN_SIZE - 1);
    FormatBounded(runner.column[2], RUNNER_COLUMN_SIZE, "%ld", static_cast<long>(row.rule));
    FormatBounded(runner.column[3], RUNNER_COLUMN_SIZE, "%ld", static_cast<long>(row.level));
    // The condition text is read again on every call; inGroup 0 makes "<Blank>" mean a blank never
    // touched.
    runner.TestCondition1(runner.Field(row.path), row.condition, row.text, 0);
}

}  // namespace

void KAV_WARNING_CHECKS_RUNNER::CheckEdDischarge() {
    // A record with a hospital stay is tested by CheckHospitalDischargeDisposition instead.
    if (HasHospitalStay() == 1) return;
    // The edition's flag selects the older rows, which use other rule ids and levels for the
    // disposition.
    if (edition().olderEdDischargeRows != 0) {
        for (const CONDITION_ROW& row : OLDER_ED_DISCHARGE_ROWS) TestRow(*this, row);
    } else {
        for (const CONDITION_ROW& row : ED_DISCHARGE_ROWS) TestRow(*this, row);
    }
}

void KAV_WARNING_CHECKS_RUNNER::CheckHospitalDischargeDisposition() {
    if (HasHospitalStay() == 1) TestRow(*this, HOSPITAL_DISCHARGE_ROW);
}

// The signs of life on arrival are kept in the field DeathInEd; the standard names them in the tag.
void KAV_WARNING_CHECKS_RUNNER::CheckSignsOfLife() {
    SCHEMA_FIELD* signs = Field("DeathInEd");
    // 6202 at level 2 for a blank never touched; the tag is SignsOfLife although the field is
    // DeathInEd.
    if (IsUntouchedBlank(signs) != 0) AddMessage(2, 6202, "SignsOfLife", BLANK_REQUIRED);
    // Not Known is reported only when the field did not fail to load.
    if (signs->IsUnknown() != 0 && HasFailedFlag(signs) == 0) AddMessage(3, 6206, "SignsOfLife", NOT_KNOWN_INCLUSION);
}

void KAV_WARNING_CHECKS_RUNNER::CheckDeathInEd() {
    // DeathInEd Not Applicable while the ED disposition is 5 reuses rule 6202, at level 3 and
    // tagged DeathInEd.
    if (Field("DeathInEd")->IsInappropriate() != 0 && Field("EdDischargeDisposition")->GetLong() == DISPOSITION_DIED)
        AddMessage(3, 6202, "DeathInEd", BLANK_REQUIRED);
}

void KAV_WARNING_CHECKS_RUNNER::CheckVteProphylaxis() {
    SCHEMA_FIELD* type = Field("VteProphylaxisType");
    // Without a type valued, none of the six rules apply.
    if (type->IsValued() == 0) return;
    const bool none = type->GetLong() == VTE_NONE;
    for (const VTE_RULE& rule : VTE_RULES) {
        SCHEMA_FIELD* field = Field(rule.path);
        bool holds = false;
        switch (rule.test) {
            // Unlike the other two tests, a blank field is reported for the type None as well.
            case VTE_BLANK: holds = field->IsBlank() != 0; break;
            case VTE_NA_THOUGH_GIVEN: holds = !none && field->IsInappropriate() != 0; break;
            // For None, any state but Not Applicable holds, a blank one included.
            case VTE_NOT_NA_WHEN_NONE: holds = none && field->IsInappropriate() == 0; break;
        }
        if (holds) AddMessage(2, rule.rule, rule.path, rule.text);
    }
}
