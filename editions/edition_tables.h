// The pieces that several edition profiles share: list limits, check orders, code patterns and rule texts.
// Only the edition files include this; everything else reads the profile.
#pragma once

#include <cstddef>

#include "editions/edition.h"

namespace edition_tables {

// The list-length limits of the editions before 2012.1.1 (23 comorbid conditions, no brain-injury lists).
inline constexpr LIST_LIMIT LIST_LIMITS_2009[] = {
    {"Races", 2},           {"ProtectiveDevices", 10}, {"AirbagDeployments", 4},   {"OtherTransportModes", 5},
    {"GcsQualifiers", 3},   {"DrugUseIndicators", 2},  {"HospitalProcedures", 200}, {"ComorbidConditions", 23},
    {"InjuryDiagnoses", 50}, {"AisCodes", 50},          {"HospitalComplications", 25},
};

// 2012.1.1 allows 28 comorbid conditions; 2012.1.5 adds the two brain-injury lists at the end.
inline constexpr LIST_LIMIT LIST_LIMITS_2012[] = {
    {"Races", 2},           {"ProtectiveDevices", 10}, {"AirbagDeployments", 4},   {"OtherTransportModes", 5},
    {"GcsQualifiers", 3},   {"DrugUseIndicators", 2},  {"HospitalProcedures", 200}, {"ComorbidConditions", 28},
    {"InjuryDiagnoses", 50}, {"AisCodes", 50},          {"HospitalComplications", 25}, {"TbiGcsQualifiers", 3},
    {"TbiCerebralMonitors", 4},
};
inline constexpr uint16_t LIST_LIMIT_COUNT_2012_1_1 = 11;

// The built-in rules in their order. Editions from 2010.1.5 on run a prefix of it; 2009.1.1 has its own.
inline constexpr BUILT_IN_CHECK BUILT_IN_CHECKS[] = {
    CHECK_INJURY_DIAGNOSES,  CHECK_DATE_OF_BIRTH,
    CHECK_AGE,               CHECK_E_CODES,
    CHECK_GCS_TOTALS,        CHECK_ARRIVAL_AFTER_INCIDENT,
    CHECK_HOSPITAL_PROCEDURES, CHECK_AIS_VERSION,
    CHECK_ISS_LOCAL,         CHECK_TRANSPORT_MODE,
    CHECK_RESTRAINTS_AND_AIRBAGS, CHECK_ZIP_CODES,
    CHECK_ED_DISCHARGE,      CHECK_HOSPITAL_DISCHARGE_DISPOSITION,
    CHECK_RESPIRATORY_RATES, CHECK_SIGNS_OF_LIFE,
    CHECK_TBI_VTE,
};
inline constexpr uint16_t BUILT_IN_CHECK_COUNT_2010 = 13;
inline constexpr uint16_t BUILT_IN_CHECK_COUNT_2011 = 14;
inline constexpr uint16_t BUILT_IN_CHECK_COUNT_2012_1_1 = 15;
inline constexpr uint16_t BUILT_IN_CHECK_COUNT_2012_1_5 = 17;

// 2009.1.1: the first twelve, the death-in-ED rule, then the ED discharge rule.
inline constexpr BUILT_IN_CHECK BUILT_IN_CHECKS_2009[] = {
    CHECK_INJURY_DIAGNOSES,  CHECK_DATE_OF_BIRTH,
    CHECK_AGE,               CHECK_E_CODES,
    CHECK_GCS_TOTALS,        CHECK_ARRIVAL_AFTER_INCIDENT,
    CHECK_HOSPITAL_PROCEDURES, CHECK_AIS_VERSION,
    CHECK_ISS_LOCAL,         CHECK_TRANSPORT_MODE,
    CHECK_RESTRAINTS_AND_AIRBAGS, CHECK_ZIP_CODES,
    CHECK_DEATH_IN_ED,       CHECK_ED_DISCHARGE,
};

// Injury diagnosis codes: ICD-9-CM; before 2012.1.5 a letter A-T with two to four digits passed as well.
inline constexpr const char* DIAGNOSIS_PATTERN = "([V|[:digit:]][[:digit:]]{2})($|(\\.[[:digit:]]{1,2}))";
inline constexpr const char* OLDER_DIAGNOSIS_PATTERN =
    "([V|[:digit:]][[:digit:]]{2})($|(\\.[[:digit:]]{1,2}))|([A-T][[:digit:]]{2,4})";

// The age rules from 2011.1.3 on; 2010.1.5 lacks 605 and 5704; 2009.1.1 has older levels and texts.
inline constexpr AGE_RULE_PROFILE AGE_RULES = {
    /*dobBlankLevel*/ 2,
    /*dobBlankText*/ "Blank, required field",
    /*dobTooOldLevel*/ 2,
    /*dobTooOldText*/ "Date of Birth + 120 years must be less than Ed/Hospital Arrival Date",
    /*dobNotApplicableRule*/ 1,
    /*dobNotKnownRule*/ 1,
    /*ageBlankLevel*/ 2,
    /*olderGcsConsistency*/ 0,
    /*gcsWithoutComponents*/ 1,
};
inline constexpr AGE_RULE_PROFILE AGE_RULES_2010 = {
    AGE_RULES.dobBlankLevel, AGE_RULES.dobBlankText, AGE_RULES.dobTooOldLevel, AGE_RULES.dobTooOldText,
    /*dobNotApplicableRule*/ 1,
    /*dobNotKnownRule*/ 0,
    AGE_RULES.ageBlankLevel,
    /*olderGcsConsistency*/ 0,
    /*gcsWithoutComponents*/ 0,
};
inline constexpr AGE_RULE_PROFILE AGE_RULES_2009 = {
    /*dobBlankLevel*/ 3,
    /*dobBlankText*/ "Blank, required to complete variables: Age and Age Units if less than 24 hours",
    /*dobTooOldLevel*/ 3,
    /*dobTooOldText*/ "Date of Birth + 120 must be less than Ed/Hospital Arrival Date",
    /*dobNotApplicableRule*/ 0,
    /*dobNotKnownRule*/ 0,
    /*ageBlankLevel*/ 4,
    /*olderGcsConsistency*/ 1,
    /*gcsWithoutComponents*/ 0,
};

template <typename T, std::size_t N>
constexpr uint16_t CountOf(const T (&)[N]) {
    return static_cast<uint16_t>(N);
}

}  // namespace edition_tables
