// The built-in presence and content rules: AIS severity, code lengths, AIS version, local ISS, transport mode,
// restraints and airbags, ZIP codes, ED and hospital discharge, signs of life and VTE prophylaxis, each at its
// boundaries, and what the earlier editions do otherwise.
#include <gtest/gtest.h>

#include "built_in_rule_cases.h"
#include "checks/warning_checks_runner.h"

namespace {

// Shared message text of the content rules on codes, AIS severity and ZIP codes; each expected
// message below pairs a level, a rule number, a field path and a text in that order.
const char* const INVALID = "Invalid value";
// Shared text of the presence rules for ED discharge disposition, ED discharge date and time,
// signs of life and, in the 2009 edition, death in ED.
const char* const BLANK = "Blank, required field";
// A path with "[]" names a field of each element of the AisCodes list, so one message is expected
// per offending element rather than one per record.
const char* const SEVERITY = "AisCodes[].AisSeverity";
const char* const PREDOT = "AisCodes[].AisPredot";
// Expected for any local ISS outside 0 to 75 and for each value of the rule's table, which starts
// at 7 and ends at 74; 0, 75 and a not known ISS all pass.
const STORED_MESSAGE ISS = {3, 7402, "IssLocal", "Must be the sum of three squares"};
// A single EMS time is enough to fire this: with walk-in mode and only EmsLeftTime left filled the
// message still appears, and it goes away only when all six EMS dates and times are blank.
const STORED_MESSAGE TRANSPORT = {
    4, 3403, "TransportMode", "If EMS response times are provided, Transport Mode cannot be 4 (Private/Public Vehicle/Walk-in)"};
// Fires when the device list holds 6 and ChildSpecificRestraint is blank; another device next to
// 6, such as 3, changes nothing, and a not known restraint counts as given.
const STORED_MESSAGE CHILD_RESTRAINT_BLANK = {
    4, 2603, "ChildSpecificRestraint", "Blank, required to complete when Protective Device is 6 (Child Restraint)"};
// Fires when device 8 is listed but no airbag element exists; an element that is not known or not
// applicable counts as present and silences it.
const STORED_MESSAGE AIRBAG_BLANK = {4, 2703, "AirbagDeployments[].AirbagDeployment",
                                     "Blank, required to complete when Protective Device is 8 (Airbag Present)"};
// Fires for a valued restraint with no device 6, including an empty device list; a not applicable
// restraint never fires it.
const STORED_MESSAGE CHILD_RESTRAINT_WITHOUT_DEVICE = {
    3, 2602, "ChildSpecificRestraint", "If completed, then Protective Device must be 6 (Child Restraint)"};
// An airbag list of "<NK>" and "2" fires this once, because the valued element counts; a list
// holding only "<NK>" never fires it.
const STORED_MESSAGE AIRBAG_WITHOUT_DEVICE = {3, 2702, "AirbagDeployments[].AirbagDeployment",
                                              "If completed, then Protective Device must be 8 (Airbag Present)"};
// Home ZIP uses rule 1 and injury ZIP rule 2001, both at level 1; when both are bad the home
// message comes first.
const STORED_MESSAGE HOME_ZIP = {1, 1, "HomeZip", INVALID};
const STORED_MESSAGE INJURY_ZIP = {1, 2001, "InjuryZip", INVALID};
// Needs a hospital discharge date: the same not known disposition gives nothing once NO_STAY
// clears that date.
const STORED_MESSAGE HOSPITAL_DISPOSITION_NK = {
    2, 7909, "HospitalDischargeDisposition",
    "If Hospital Arrival Date and Hospital Discharge Date are valued, the Hospital Discharge Disposition cannot be "
    "Not Known/Not Recorded"};
// The cases write the DeathInEd field, yet this edition reports under SignsOfLife; <failed> and
// <NR> are not reported as blank.
const STORED_MESSAGE SIGNS_OF_LIFE_BLANK = {2, 6202, "SignsOfLife", BLANK};
// Type 5 with a blank date yields this message and VTE_DATE_NOT_NA together, so the blank rule
// covers type 5 too; a not known type yields nothing.
const STORED_MESSAGE VTE_DATE_BLANK = {2, 10704, "VteProphylaxisDate",
                                       "If VTE Prophylaxis is valued, then VTE Prophylaxis Date cannot be blank"};
const STORED_MESSAGE VTE_TIME_BLANK = {2, 10804, "VteProphylaxisTime",
                                       "If VTE Prophylaxis is valued, then VTE Prophylaxis Time cannot be blank"};
// Fires for a type from 1 to 4 whose date is not applicable, as type 3 shows.
const STORED_MESSAGE VTE_DATE_NA = {2, 10705, "VteProphylaxisDate",
                                    "If VTE Prophylaxis is valued (values 1-4), then VTE Prophylaxis Date cannot be NA"};
const STORED_MESSAGE VTE_TIME_NA = {2, 10805, "VteProphylaxisTime",
                                    "If VTE Prophylaxis is valued (values 1-4), then VTE Prophylaxis Time cannot be NA"};
// Fires for type 5 whenever the date is not "<NA>", whether it is given or blank.
const STORED_MESSAGE VTE_DATE_NOT_NA = {2, 10708, "VteProphylaxisDate",
                                        "If VTE Prophylaxis is None (5), then VTE Prophylaxis Date should be NA"};
const STORED_MESSAGE VTE_TIME_NOT_NA = {2, 10808, "VteProphylaxisTime",
                                        "If VTE Prophylaxis is None (5), then VTE Prophylaxis Time should be NA"};

// An AIS code element.
std::vector<std::pair<const char*, const char*>> Ais(const char* predot, const char* severity, const char* region) {
    // Returns one element's fields; leaving a path out, as the "otherwise empty element" case
    // does, leaves that field blank in the element.
    return {{PREDOT, predot}, {SEVERITY, severity}, {"AisCodes[].IssRegion", region}};
}
// Builds the whole ProtectiveDevices list, one element per kind; an empty vector gives a list with
// no elements, which the cases use as "no devices".
LIST_EDIT Devices(std::vector<const char*> kinds) {
    LIST_EDIT edit{"ProtectiveDevices", {}};
    for (const char* kind : kinds) edit.items.push_back({{"ProtectiveDevices[].ProtectiveDevice", kind}});
    return edit;
}
// Builds the AirbagDeployments list the same way, one AirbagDeployment element per value, in the
// given order.
LIST_EDIT Airbags(std::vector<const char*> values) {
    LIST_EDIT edit{"AirbagDeployments", {}};
    for (const char* value : values) edit.items.push_back({{"AirbagDeployments[].AirbagDeployment", value}});
    return edit;
}
// Without a hospital stay the ED discharge fields are required.
const FIELD_EDIT NO_STAY = {"HospitalDischargeDate", ""};

// Each case holds a name, field edits, list edits and the expected messages, listed in the order
// they are reported, as the "in order" cases rely on.
TEST_F(BuiltInRulesTest, PresenceAndContentRulesAtTheirBoundaries) {
    // In the "every code short" case the AIS predots "16100" and "4502" each give 7001 while
    // "450201" passes, so two messages appear; one-digit states and four-digit cities fail
    // likewise.
    ExpectCases({
        {"clean record", {}, {}, {}},
        // ---- AIS severity
        {"severities 7 and 8, one message each",
         {}, {{"AisCodes", {Ais("161002", "7", "1"), Ais("450201", "8", "4")}}},
         {{1, 7101, SEVERITY, INVALID}, {1, 7101, SEVERITY, INVALID}}},
        {"severity 7 in an otherwise empty element", {}, {{"AisCodes", {{{SEVERITY, "7"}}}}},
         {{1, 7101, SEVERITY, INVALID}}},
        {"severities 6 and 9 pass", {}, {{"AisCodes", {Ais("161002", "6", "1"), Ais("450201", "9", "4")}}}, {}},
        {"no AIS codes", {}, {{"AisCodes", {}}}, {}},
        // ---- code lengths
        {"one-digit home state", {{"HomeState", "6"}}, {}, {{1, 201, "HomeState", INVALID}}},
        {"empty home state", {{"HomeState", ""}}, {}, {}},
        {"not known home state", {{"HomeState", "<NK>"}}, {}, {}},
        {"every code short, in order",
         {{"HomeCountry", "U"}, {"HomeState", "6"}, {"HomeCounty", "37"}, {"HomeCity", "4400"},
          {"IncidentCountry", "U"}, {"IncidentState", "6"}, {"IncidentCounty", "37"}, {"IncidentCity", "4400"}},
         {{"AisCodes", {Ais("16100", "2", "1"), Ais("450201", "2", "4"), Ais("4502", "2", "4")}}},
         {{1, 101, "HomeCountry", INVALID},
          {1, 201, "HomeState", INVALID},
          {1, 301, "HomeCounty", INVALID},
          {1, 401, "HomeCity", INVALID},
          {1, 2101, "IncidentCountry", INVALID},
          {1, 2201, "IncidentState", INVALID},
          {1, 2301, "IncidentCounty", INVALID},
          {1, 2401, "IncidentCity", INVALID},
          {1, 7001, PREDOT, INVALID},
          {1, 7001, PREDOT, INVALID}}},
        // ---- AIS version
        {"AIS version blank with codes", {{"AisVersion", ""}}, {},
         {{4, 7302, "AisVersion",
           "Blank, required to complete when AIS PreDot Code, AIS Severity, or ISS Body Region are provided"}}},
        {"AIS version blank without codes", {{"AisVersion", ""}}, {{"AisCodes", {}}}, {}},
        {"AIS version refused at load", {{"AisVersion", "<failed>"}}, {}, {}},
        {"AIS version not recorded", {{"AisVersion", "<NR>"}}, {}, {}},
        // ---- local ISS
        {"ISS 0", {{"IssLocal", "0"}}, {}, {}},
        {"ISS 75", {{"IssLocal", "75"}}, {}, {}},
        {"ISS 76", {{"IssLocal", "76"}}, {}, {ISS}},
        {"ISS -1", {{"IssLocal", "-1"}}, {}, {ISS}},
        {"ISS 7, first of the table", {{"IssLocal", "7"}}, {}, {ISS}},
        {"ISS 58", {{"IssLocal", "58"}}, {}, {ISS}},
        {"ISS 74, last of the table", {{"IssLocal", "74"}}, {}, {ISS}},
        {"ISS not known", {{"IssLocal", "<NK>"}}, {}, {}},
        // ---- transport mode
        {"walk-in with EMS times", {{"TransportMode", "4"}}, {}, {TRANSPORT}},
        {"walk-in with only the EMS leaving time",
         {{"TransportMode", "4"}, {"EmsNotifyDate", ""}, {"EmsNotifyTime", ""}, {"EmsArrivalDate", ""},
          {"EmsArrivalTime", ""}, {"EmsLeftDate", ""}},
         {}, {TRANSPORT}},
        {"walk-in without EMS times",
         {{"TransportMode", "4"}, {"EmsNotifyDate", ""}, {"EmsNotifyTime", ""}, {"EmsArrivalDate", ""},
          {"EmsArrivalTime", ""}, {"EmsLeftDate", ""}, {"EmsLeftTime", ""}},
         {}, {}},
        {"transport mode blank", {{"TransportMode", ""}}, {}, {}},
        // ---- restraints and airbags
        {"child restraint blank, devices 3 and 6", {}, {Devices({"3", "6"})}, {CHILD_RESTRAINT_BLANK}},
        {"child restraint not known, device 6", {{"ChildSpecificRestraint", "<NK>"}}, {Devices({"6"})}, {}},
        {"child restraint given, devices 1 and 2", {{"ChildSpecificRestraint", "1"}}, {Devices({"1", "2"})},
         {CHILD_RESTRAINT_WITHOUT_DEVICE}},
        {"child restraint given, no devices", {{"ChildSpecificRestraint", "1"}}, {Devices({})},
         {CHILD_RESTRAINT_WITHOUT_DEVICE}},
        {"child restraint given with device 6", {{"ChildSpecificRestraint", "1"}}, {Devices({"6"})}, {}},
        {"child restraint not applicable, no device 6", {{"ChildSpecificRestraint", "<NA>"}}, {}, {}},
        {"no airbag element, device 8", {}, {Devices({"8"})}, {AIRBAG_BLANK}},
        {"airbag element not known, device 8", {}, {Devices({"8"}), Airbags({"<NK>"})}, {}},
        {"airbag element not applicable, device 8", {}, {Devices({"8"}), Airbags({"<NA>"})}, {}},
        {"airbag given, no device 8", {}, {Airbags({"1"})}, {AIRBAG_WITHOUT_DEVICE}},
        {"airbag not known, no device 8", {}, {Airbags({"<NK>"})}, {}},
        {"airbag given with device 8", {}, {Devices({"8"}), Airbags({"1"})}, {}},
        {"both blank rules, in order", {}, {Devices({"6", "8"})}, {CHILD_RESTRAINT_BLANK, AIRBAG_BLANK}},
        {"both device rules, in order", {{"ChildSpecificRestraint", "2"}}, {Airbags({"<NK>", "2"})},
         {CHILD_RESTRAINT_WITHOUT_DEVICE, AIRBAG_WITHOUT_DEVICE}},
        // ---- ZIP codes
        {"ZIP 1234", {{"HomeZip", "1234"}}, {}, {HOME_ZIP}},
        {"ZIP 123456", {{"HomeZip", "123456"}}, {}, {HOME_ZIP}},
        {"ZIP 12345 6789", {{"HomeZip", "12345 6789"}}, {}, {HOME_ZIP}},
        {"ZIP 12345-678", {{"HomeZip", "12345-678"}}, {}, {HOME_ZIP}},
        {"ZIP of ten characters, dash misplaced", {{"HomeZip", "1234-67890"}}, {}, {HOME_ZIP}},
        {"ZIP with a sign", {{"HomeZip", "+1234"}}, {}, {HOME_ZIP}},
        {"ZIP 12345-6789 at home", {{"HomeZip", "12345-6789"}}, {}, {}},
        {"ZIP not known", {{"HomeZip", "<NK>"}}, {}, {}},
        {"injury ZIP 12345", {{"InjuryZip", "12345"}}, {}, {}},
        {"injury ZIP 1234a", {{"InjuryZip", "1234a"}}, {}, {INJURY_ZIP}},
        {"both ZIP codes, home first", {{"HomeZip", "1"}, {"InjuryZip", "12345-67a9"}}, {}, {HOME_ZIP, INJURY_ZIP}},
        // ---- ED and hospital discharge
        {"no hospital stay, ED discharge complete", {NO_STAY}, {}, {}},
        {"no hospital stay, disposition blank", {NO_STAY, {"EdDischargeDisposition", ""}}, {},
         {{2, 6102, "EdDischargeDisposition", BLANK}}},
        {"no hospital stay, disposition refused at load", {NO_STAY, {"EdDischargeDisposition", "<failed>"}}, {}, {}},
        {"no hospital arrival, disposition not applicable",
         {{"HospitalArrivalDate", ""}, {"EdDischargeDisposition", "<NA>"}}, {},
         {{3, 6105, "EdDischargeDisposition", "Not Applicable, required Inclusion Criterion"}}},
        {"no hospital stay, disposition not known", {NO_STAY, {"EdDischargeDisposition", "<NK>"}}, {},
         {{2, 6104, "EdDischargeDisposition", "Not Known/Not Recorded, required Inclusion Criterion"}}},
        {"no hospital stay, ED discharge date and time blank",
         {NO_STAY, {"EdDischargeDate", ""}, {"EdDischargeTime", ""}}, {},
         {{4, 6303, "EdDischargeDate", BLANK}, {4, 6403, "EdDischargeTime", BLANK}}},
        {"hospital stay, ED discharge blank", {{"EdDischargeDisposition", ""}, {"EdDischargeDate", ""}}, {}, {}},
        {"hospital stay, discharge disposition not known", {{"HospitalDischargeDisposition", "<NK>"}}, {},
         {HOSPITAL_DISPOSITION_NK}},
        {"no hospital stay, discharge disposition not known",
         {NO_STAY, {"HospitalDischargeDisposition", "<NK>"}}, {}, {}},
        // ---- signs of life
        {"signs of life blank", {{"DeathInEd", ""}}, {}, {SIGNS_OF_LIFE_BLANK}},
        {"signs of life refused at load", {{"DeathInEd", "<failed>"}}, {}, {}},
        {"signs of life not recorded", {{"DeathInEd", "<NR>"}}, {}, {}},
        {"signs of life not known", {{"DeathInEd", "<NK>"}}, {},
         {{3, 6206, "SignsOfLife", "Not Known/Not Recorded, required Inclusion Criterion"}}},
        // ---- VTE prophylaxis
        {"none, date and time blank", {{"VteProphylaxisType", "5"}, {"VteProphylaxisDate", ""}, {"VteProphylaxisTime", ""}},
         {}, {VTE_DATE_BLANK, VTE_TIME_BLANK, VTE_DATE_NOT_NA, VTE_TIME_NOT_NA}},
        {"none, date and time not applicable",
         {{"VteProphylaxisType", "5"}, {"VteProphylaxisDate", "<NA>"}, {"VteProphylaxisTime", "<NA>"}}, {}, {}},
        {"none, date and time given", {{"VteProphylaxisType", "5"}}, {}, {VTE_DATE_NOT_NA, VTE_TIME_NOT_NA}},
        {"type 3, date and time not applicable",
         {{"VteProphylaxisType", "3"}, {"VteProphylaxisDate", "<NA>"}, {"VteProphylaxisTime", "<NA>"}}, {},
         {VTE_DATE_NA, VTE_TIME_NA}},
        {"type 4, time blank", {{"VteProphylaxisType", "4"}, {"VteProphylaxisTime", ""}}, {}, {VTE_TIME_BLANK}},
        {"type 1, date refused at load", {{"VteProphylaxisDate", "<failed>"}}, {}, {VTE_DATE_BLANK}},
        {"type not known, date and time blank",
         {{"VteProphylaxisType", "<NK>"}, {"VteProphylaxisDate", ""}, {"VteProphylaxisTime", ""}}, {}, {}},
    });
}

// Which rules exist, and the rows of the ED discharge rule, in the earlier editions.
TEST_F(BuiltInRulesTest, PresenceAndContentRulesOfEarlierEditions) {
    // The 2009 edition reports a blank disposition at level 3 rather than 2, and also reports
    // "<NA>" as blank where the current edition gives rule 6105.
    const STORED_MESSAGE OLDER_ED_BLANK = {3, 6102, "EdDischargeDisposition", BLANK};
    // Each entry pairs an edition with a case; the 2009 death-in-ED rule fires for "<NA>" only
    // with disposition 5, and its message falls between the ZIP and ED discharge messages.
    ExpectEditionCases({
        {&EDITION_2009_1_1, {"clean record", {}, {}, {}}},
        {&EDITION_2009_1_1, {"disposition blank at level 3", {NO_STAY, {"EdDischargeDisposition", ""}}, {}, {OLDER_ED_BLANK}}},
        {&EDITION_2009_1_1,
         {"disposition not applicable reported as blank", {NO_STAY, {"EdDischargeDisposition", "<NA>"}}, {},
          {OLDER_ED_BLANK}}},
        {&EDITION_2009_1_1,
         {"disposition not known at level 3", {NO_STAY, {"EdDischargeDisposition", "<NK>"}}, {},
          {{3, 6104, "EdDischargeDisposition", "Not Known/Not Recorded, required Inclusion Criterion"}}}},
        {&EDITION_2009_1_1, {"no signs-of-life rule", {{"DeathInEd", ""}}, {}, {}}},
        {&EDITION_2009_1_1,
         {"death in ED not applicable after dying, between ZIP and ED discharge",
          {{"HomeZip", "1234"}, {"DeathInEd", "<NA>"}, {"EdDischargeDisposition", "5"}, NO_STAY, {"EdDischargeDate", ""}},
          {},
          {HOME_ZIP, {3, 6202, "DeathInEd", BLANK}, {4, 6303, "EdDischargeDate", BLANK}}}},
        {&EDITION_2009_1_1, {"death in ED not applicable, other disposition", {{"DeathInEd", "<NA>"}}, {}, {}}},
        {&EDITION_2010_1_5, {"clean record", {}, {}, {}}},
        {&EDITION_2010_1_5,
         {"no hospital discharge disposition rule", {{"HospitalDischargeDisposition", "<NK>"}}, {}, {}}},
        {&EDITION_2011_1_3,
         {"hospital discharge disposition rule", {{"HospitalDischargeDisposition", "<NK>"}}, {},
          {HOSPITAL_DISPOSITION_NK}}},
        {&EDITION_2011_1_3, {"no death-in-ED rule", {{"DeathInEd", "<NA>"}, {"EdDischargeDisposition", "5"}}, {}, {}}},
        {&EDITION_2012_1_1, {"clean record", {}, {}, {}}},
        {&EDITION_2012_1_1, {"no signs-of-life rule", {{"DeathInEd", ""}}, {}, {}}},
        {&EDITION_2012_1_1,
         {"no VTE rules", {{"VteProphylaxisType", "5"}, {"VteProphylaxisDate", ""}, {"VteProphylaxisTime", ""}}, {}, {}}},
    });
}

// IsValidZip returns 1 for five digits, or five digits, a dash and four digits, and returns 0 for
// any other text.
TEST(ZipCodeTest, FiveDigitsOrFivePlusFour) {
    // All-zero digits are still valid, since only the form is checked.
    for (const char* valid : {"12345", "00000", "12345-6789"}) EXPECT_EQ(KAV_WARNING_CHECKS_RUNNER::IsValidZip(valid), 1) << valid;
    // A length of 5 or 10 is not enough: a sign, a space, a letter or a dash in any place but the
    // sixth character rejects the text, and so does empty text.
    for (const char* invalid : {"", "1234", "123456", "-1234", "12345 6789", "12345-678", "123456789a", "1234a-6789",
                                "12345-678a", "12345+6789", "12345-+678"})
        EXPECT_EQ(KAV_WARNING_CHECKS_RUNNER::IsValidZip(invalid), 0) << invalid;
    // A null pointer gives 0 rather than being read.
    EXPECT_EQ(KAV_WARNING_CHECKS_RUNNER::IsValidZip(nullptr), 0);
}

}  // namespace
