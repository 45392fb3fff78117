// The eleven rule-table runs and the three condition languages of the IFVALUE tables. A table's rows are read
// once, when the table loads, into the form a run tests: columns cut and parsed as a run reads them,
// conditions read, and the fields each row names resolved. Nothing of that depends on the record's values,
// so a record costs only its tests. A row naming a field the record lacks is a fault of the data files and
// ends the process when its table runs, at the point where that row is reached; nothing a submission file
// holds can make a run fail.
#include <cmath>
#include <cstring>
#include <new>

#include "checks/parameter_server.h"
#include "checks/rule_conditions.h"
#include "checks/warning_checks_runner.h"
#include "editions/edition.h"
#include "foundation/memory/fatal_error.h"
#include "foundation/port/c_locale.h"
#include "foundation/text/date_time.h"
#include "foundation/text/text.h"
#include "schema/field.h"
#include "schema/pax2_defined_mem_dm_schema.h"
#include "schema/repeating_fields.h"
#include "stores/field_flag_store.h"

namespace {

// The common columns of every table; a table's own columns follow them.
constexpr uint16_t COLUMN_FIELD = 0;
constexpr uint16_t COLUMN_GROUP = 1;
constexpr uint16_t COLUMN_RULE = 2;
constexpr uint16_t COLUMN_LEVEL = 3;
// IFVALUE2's group of field B: the row runs per element only when it is written as column 1 is.
constexpr uint16_t COLUMN_GROUP_OF_B = 7;
// The most fields a row names (LOSDIFF with times: A, two dates and two times) and the most conditions it
// holds (IFVALUE3: one on A, three on B).
constexpr uint16_t MOST_PATHS = 5;
constexpr uint16_t MOST_CONDITIONS = 4;
constexpr uint16_t MOST_NUMBERS = 2;

using COLUMN = char[RUNNER_COLUMN_SIZE];

uint16_t YearOf(SCHEMA_FIELD* field) {
    uint16_t year = 0, month = 0, day = 0;
    DecodeDate(field->GetDateTime(), &year, &month, &day);
    return year;
}

bool Valued(SCHEMA_FIELD* field) {
    return field->IsValued() != 0;
}

// ---------------------------------------------------------------- a row as a run tests it

struct RULE_ROW {
    const char* tag;    // column 0: the path of field A, and the tag of the row's message
    const char* group;  // the group the row runs over; "" for a row tested once
    int32_t level;
    int32_t rule;
    const char* text;
    const char* paths[MOST_PATHS];  // the fields the row names, A first, in the order a run looks them up
    RULE_CONDITION conditions[MOST_CONDITIONS];
    int32_t numbers[MOST_NUMBERS];  // the bounds of a range (held in 16 bits when tested), the limit of a stay
    // fields and groupField hold the row's fields for good: every path leads to the same field for as long as
    // the record stands. Any other row (a path the record lacks or that lies below an array, whose "[]"
    // follows its cursor, or a group that does not repeat) is looked up for every record, as it always was,
    // so that a fault ends the process at the same point of the same run.
    bool lasting;
    SCHEMA_FIELD* fields[MOST_PATHS];
    SCHEMA_REPEATING_FIELD* groupField;
};

// A table's test of one row on its fields (in the order of row.paths); inGroup 1 inside the group loop.
using ROW_TEST = void (*)(KAV_WARNING_CHECKS_RUNNER& runner, const RULE_ROW& row, SCHEMA_FIELD* const* fields,
                          int16_t inGroup);
using READ_CONDITION = RULE_CONDITION (*)(const char* text);

enum GROUP_USE : uint8_t {
    GROUP_IGNORED,
    GROUP_HONOURED,
    GROUP_WHEN_SAME_FOR_B,  // only when column 1 equals B's group, exactly
};

// Which columns of a table's rows hold what, and the test of the table.
struct TABLE_LAYOUT {
    GROUP_USE group = GROUP_IGNORED;
    uint16_t pathCount = 0;
    uint16_t paths[MOST_PATHS] = {};
    uint16_t text = 0;
    READ_CONDITION readCondition = nullptr;
    uint16_t conditionCount = 0;
    uint16_t conditions[MOST_CONDITIONS] = {};
    uint16_t numberCount = 0;
    uint16_t numbers[MOST_NUMBERS] = {};
    ROW_TEST test = nullptr;
    bool reportsEmptyGroup = false;  // the row's message once for "<Blank>" over a group without elements
};

// A table's rows, prepared by one runner under one edition (the row layout of LOSDIFF is the edition's).
struct PREPARED_TABLE {
    const KAV_WARNING_CHECKS_RUNNER* runner;
    const EDITION_PROFILE* profile;
    const TABLE_LAYOUT* layout;
    uint32_t count;
    RULE_ROW* rows;
};

void Report(KAV_WARNING_CHECKS_RUNNER& runner, const RULE_ROW& row) {
    runner.AddMessage(row.level, row.rule, row.tag, row.text);
}

// ---------------------------------------------------------------- the tests of the tables

// DTEARLY (later true): B must not be later than A; DTLATER: not earlier.
template <bool LATER>
void TestDateOrder(KAV_WARNING_CHECKS_RUNNER& runner, const RULE_ROW& row, SCHEMA_FIELD* const* fields, int16_t) {
    SCHEMA_FIELD* a = fields[0];
    SCHEMA_FIELD* b = fields[1];
    if (!Valued(a) || !Valued(b)) return;
    const DATE_SERIAL dayA = a->GetDateTime(), dayB = b->GetDateTime();
    if (LATER ? dayB > dayA : dayB < dayA) Report(runner, row);
}

// The bounds of DTRANGE and INTRANGE are 16-bit, so other values wrap (-1 reads as 65535); the value is
// compared with them as signed 32-bit numbers.
void ReportOutside(KAV_WARNING_CHECKS_RUNNER& runner, const RULE_ROW& row, int32_t value) {
    const auto minimum = static_cast<uint16_t>(row.numbers[0]);
    const auto maximum = static_cast<uint16_t>(row.numbers[1]);
    if (value < static_cast<int32_t>(minimum) || value > static_cast<int32_t>(maximum)) Report(runner, row);
}

// DTRANGE: the year of a date.
void TestDateRange(KAV_WARNING_CHECKS_RUNNER& runner, const RULE_ROW& row, SCHEMA_FIELD* const* fields, int16_t) {
    if (Valued(fields[0])) ReportOutside(runner, row, YearOf(fields[0]));
}

// INTRANGE: an integer with a value proper (not Not Applicable or Not Known).
void TestIntegerRange(KAV_WARNING_CHECKS_RUNNER& runner, const RULE_ROW& row, SCHEMA_FIELD* const* fields, int16_t) {
    if (runner.HasRealValue(fields[0]) != 0) ReportOutside(runner, row, fields[0]->GetLong());
}

void TestIfValue1(KAV_WARNING_CHECKS_RUNNER& runner, const RULE_ROW& row, SCHEMA_FIELD* const* fields,
                  int16_t inGroup) {
    if (runner.Holds1(fields[0], row.conditions[0], inGroup)) Report(runner, row);
}

// IFVALUE2: B is tested only when A's condition holds.
void TestIfValue2(KAV_WARNING_CHECKS_RUNNER& runner, const RULE_ROW& row, SCHEMA_FIELD* const* fields, int16_t) {
    if (runner.Holds2(fields[0], row.conditions[0]) && runner.Holds2(fields[1], row.conditions[1])) Report(runner, row);
}

// IFVALUE3: A's condition, then any of B's three.
void TestIfValue3(KAV_WARNING_CHECKS_RUNNER& runner, const RULE_ROW& row, SCHEMA_FIELD* const* fields, int16_t) {
    if (!runner.Holds3(fields[0], row.conditions[0])) return;
    for (uint16_t i = 1; i < MOST_CONDITIONS; ++i)
        if (runner.Holds3(fields[1], row.conditions[i])) {
            Report(runner, row);
            return;
        }
}

// The stay in whole days begun; false when it ends before it starts. With both times a part of a day counts
// as a day, the difference taken as a 32-bit float; with dates alone the same day counts as one.
bool Stay(SCHEMA_FIELD* date1, SCHEMA_FIELD* time1, SCHEMA_FIELD* date2, SCHEMA_FIELD* time2, int32_t* stay) {
    if (Valued(date1) && Valued(time1) && Valued(date2) && Valued(time2)) {
        const DATE_SERIAL start = date1->GetDateTime() + time1->GetDateTime();
        const DATE_SERIAL end = date2->GetDateTime() + time2->GetDateTime();
        if (start > end) return false;
        const float t = static_cast<float>(end - start);
        *stay = static_cast<int32_t>(t);
        if (t - std::floor(t) > 0) ++*stay;
    } else if (Valued(date1) && Valued(date2)) {
        const DATE_SERIAL start = date1->GetDateTime(), end = date2->GetDateTime();
        if (start > end) return false;
        *stay = start == end ? 1 : static_cast<int32_t>(end - start);
    }
    return true;
}

// LOSDIFF: a number of days A that may exceed the stay from date1 and time1 to date2 and time2 by one day at
// most.
void TestLengthOfStay(KAV_WARNING_CHECKS_RUNNER& runner, const RULE_ROW& row, SCHEMA_FIELD* const* fields, int16_t) {
    SCHEMA_FIELD* a = fields[0];
    SCHEMA_FIELD* date1 = fields[1];
    SCHEMA_FIELD* date2 = fields[3];
    if (!Valued(a)) return;
    int32_t stay = 0;
    if (!Stay(date1, fields[2], date2, fields[4], &stay)) return;
    if (Valued(date1) && Valued(date2) && a->GetLong() > stay + 1) Report(runner, row);
}

// LOSDIFF in the editions whose rows carry no times: the stay is the difference of the dates plus one.
void TestLengthOfStayWithoutTimes(KAV_WARNING_CHECKS_RUNNER& runner, const RULE_ROW& row, SCHEMA_FIELD* const* fields,
                                  int16_t) {
    SCHEMA_FIELD* a = fields[0];
    SCHEMA_FIELD* start = fields[1];
    SCHEMA_FIELD* end = fields[2];
    if (Valued(a) && Valued(start) && Valued(end) && a->GetLong() > end->GetDateTime() - start->GetDateTime() + 1)
        Report(runner, row);
}

// SDTERLTM (later true) and SDTLTRTM: on a day where X and Y fall together, time T must not be later (or
// earlier) than time A.
template <bool LATER>
void TestSameDayTime(KAV_WARNING_CHECKS_RUNNER& runner, const RULE_ROW& row, SCHEMA_FIELD* const* fields, int16_t) {
    SCHEMA_FIELD* a = fields[0];
    SCHEMA_FIELD* x = fields[1];
    SCHEMA_FIELD* y = fields[2];
    SCHEMA_FIELD* t = fields[3];
    if (!Valued(x) || !Valued(y) || !Valued(a) || !Valued(t)) return;
    if (x->GetDateTime() != y->GetDateTime()) return;
    const DATE_SERIAL timeA = a->GetDateTime(), timeT = t->GetDateTime();
    if (LATER ? timeT > timeA : timeT < timeA) Report(runner, row);
}

// TOTALLOS: from A to B no more than a limit of days.
void TestTotalStay(KAV_WARNING_CHECKS_RUNNER& runner, const RULE_ROW& row, SCHEMA_FIELD* const* fields, int16_t) {
    SCHEMA_FIELD* a = fields[0];
    SCHEMA_FIELD* b = fields[1];
    if (Valued(a) && Valued(b) && b->GetDateTime() - a->GetDateTime() > static_cast<double>(row.numbers[0]))
        Report(runner, row);
}

// ---------------------------------------------------------------- the layouts of the tables

// In the order of RULE_TABLE; the columns of each row after the common ones are in the comments.
constexpr TABLE_LAYOUT LAYOUTS[RULE_TABLE_COUNT] = {
    // DTEARLY and DTLATER: 5 field B, 6 not used, 7 text.
    {.group = GROUP_HONOURED, .pathCount = 2, .paths = {0, 5}, .text = 7, .test = TestDateOrder<true>},
    {.group = GROUP_HONOURED, .pathCount = 2, .paths = {0, 5}, .text = 7, .test = TestDateOrder<false>},
    // DTRANGE: 5 minimum year, 6 maximum year, 7 text.
    {.group = GROUP_HONOURED, .pathCount = 1, .paths = {0}, .text = 7, .numberCount = 2, .numbers = {5, 6},
     .test = TestDateRange},
    // IFVALUE1: 5 condition, 6 text.
    {.group = GROUP_HONOURED, .pathCount = 1, .paths = {0}, .text = 6, .readCondition = ReadCondition1,
     .conditionCount = 1, .conditions = {5}, .test = TestIfValue1, .reportsEmptyGroup = true},
    // IFVALUE2: 5 condition on A, 6 field B, 7 group of B, 8 not used, 9 condition on B, 10 text.
    {.group = GROUP_WHEN_SAME_FOR_B, .pathCount = 2, .paths = {0, 6}, .text = 10, .readCondition = ReadCondition2,
     .conditionCount = 2, .conditions = {5, 9}, .test = TestIfValue2},
    // IFVALUE3: 5 condition on A, 6 field B, 7 not used, 8 to 10 three conditions on B, 11 text.
    {.group = GROUP_IGNORED, .pathCount = 2, .paths = {0, 6}, .text = 11, .readCondition = ReadCondition3,
     .conditionCount = 4, .conditions = {5, 8, 9, 10}, .test = TestIfValue3},
    // LOSDIFF: 5 date1, 7 time1, 9 date2, 11 time2 (6, 8, 10 and 12 not used), 13 text.
    {.group = GROUP_IGNORED, .pathCount = 5, .paths = {0, 5, 7, 9, 11}, .text = 13, .test = TestLengthOfStay},
    // SDTERLTM and SDTLTRTM: 5 X, 7 Y, 9 T (6, 8 and 10 not used), 11 text.
    {.group = GROUP_HONOURED, .pathCount = 4, .paths = {0, 5, 7, 9}, .text = 11, .test = TestSameDayTime<true>},
    {.group = GROUP_HONOURED, .pathCount = 4, .paths = {0, 5, 7, 9}, .text = 11, .test = TestSameDayTime<false>},
    // INTRANGE: 5 minimum, 6 maximum, 7 text.
    {.group = GROUP_HONOURED, .pathCount = 1, .paths = {0}, .text = 7, .numberCount = 2, .numbers = {5, 6},
     .test = TestIntegerRange},
    // TOTALLOS: 5 field B, 6 not used, 7 limit, 8 text.
    {.group = GROUP_IGNORED, .pathCount = 2, .paths = {0, 5}, .text = 8, .numberCount = 1, .numbers = {7},
     .test = TestTotalStay},
};

// LOSDIFF in the editions whose rows carry no times: 5 start date, 7 end date (6 and 8 not used), 9 text.
constexpr TABLE_LAYOUT LOSDIFF_WITHOUT_TIMES = {
    .group = GROUP_IGNORED, .pathCount = 3, .paths = {0, 5, 7}, .text = 9, .test = TestLengthOfStayWithoutTimes};

const TABLE_LAYOUT& LayoutOf(RULE_TABLE which) {
    return which == TABLE_LOSDIFF && edition().losDiffWithTimes == 0 ? LOSDIFF_WITHOUT_TIMES : LAYOUTS[which];
}

// ---------------------------------------------------------------- reading the rows once

// A column of a line as a run reads it: at most 255 characters, "" where the line is shorter.
void ReadColumn(const TOKEN_LIST* line, uint16_t index, COLUMN& out) {
    KAV_PARAMETER_SERVER::CopyToken(line, index, out, RUNNER_COLUMN_SIZE);
}

// The group a row's test runs over; a group column naming something that does not repeat is as much a
// fault of the data files as a name the record lacks.
SCHEMA_REPEATING_FIELD* GroupField(KAV_WARNING_CHECKS_RUNNER& runner, const char* path) {
    SCHEMA_FIELD* field = runner.Field(path);
    if (!IsRepeatingType(field->GetInfo()->GetType())) FatalError("Not a repeating field %s", path);
    return static_cast<SCHEMA_REPEATING_FIELD*>(field);
}

// Resolves a row's fields and group for good; false when any of them may not be kept (RULE_ROW::lasting).
bool ResolveRow(MEM_DM_SCHEMA* record, uint16_t pathCount, RULE_ROW& row) {
    for (uint16_t i = 0; i < pathCount; ++i)
        if ((row.fields[i] = record->FindLastingField(row.paths[i])) == nullptr) return false;
    if (row.group[0] == '\0') return true;
    SCHEMA_FIELD* group = record->FindLastingField(row.group);
    if (group == nullptr || !IsRepeatingType(group->GetInfo()->GetType())) return false;
    row.groupField = static_cast<SCHEMA_REPEATING_FIELD*>(group);
    return true;
}

void ReadRow(KAV_WARNING_CHECKS_RUNNER& runner, TOKEN_LIST_MANAGER* owner, const TABLE_LAYOUT& layout,
             const TOKEN_LIST* line, RULE_ROW& row) {
    COLUMN column;
    const auto keep = [&](uint16_t index) {
        ReadColumn(line, index, column);
        return owner->Copy(column);
    };
    const auto number = [&](uint16_t index) {
        ReadColumn(line, index, column);
        return ParseLong32(column);
    };
    row.tag = keep(COLUMN_FIELD);
    row.level = number(COLUMN_LEVEL);
    row.rule = number(COLUMN_RULE);
    row.text = keep(layout.text);
    row.group = "";
    if (layout.group == GROUP_HONOURED) {
        row.group = keep(COLUMN_GROUP);
    } else if (layout.group == GROUP_WHEN_SAME_FOR_B) {
        COLUMN groupOfB;
        ReadColumn(line, COLUMN_GROUP_OF_B, groupOfB);
        ReadColumn(line, COLUMN_GROUP, column);
        if (strcmp(column, groupOfB) == 0) row.group = owner->Copy(column);
    }
    for (uint16_t i = 0; i < layout.pathCount; ++i) row.paths[i] = i == 0 ? row.tag : keep(layout.paths[i]);
    // Blanks around a condition and a trailing line feed do not count. A condition's list points into its
    // kept text.
    for (uint16_t i = 0; i < layout.conditionCount; ++i) {
        ReadColumn(line, layout.conditions[i], column);
        TrimLine(column, TRIM_LF_BOTH);
        row.conditions[i] = layout.readCondition(owner->Copy(column));
    }
    for (uint16_t i = 0; i < layout.numberCount; ++i) row.numbers[i] = number(layout.numbers[i]);
    row.lasting = ResolveRow(runner.record, layout.pathCount, row);
}

// Reads the table's rows after its header, in the table's own pools, and keeps them with the table.
const PREPARED_TABLE* PrepareTable(KAV_WARNING_CHECKS_RUNNER& runner, RULE_TABLE which) {
    KAV_PARAMETER_SERVER* server = runner.table[which];
    TOKEN_LIST_MANAGER* owner = server->owner;
    if (owner == nullptr || server->rows == nullptr) return nullptr;  // not loaded: no rows
    uint32_t count = 0;
    for (const TOKEN_LIST* line = server->rows->next; line != nullptr; line = line->next) ++count;
    auto* table = new (owner->Allocate(sizeof(PREPARED_TABLE)))
        PREPARED_TABLE{&runner, &edition(), &LayoutOf(which), count, nullptr};
    if (count > 0) table->rows = static_cast<RULE_ROW*>(owner->Allocate(static_cast<int32_t>(count * sizeof(RULE_ROW))));
    RULE_ROW* row = table->rows;
    for (const TOKEN_LIST* line = server->rows->next; line != nullptr; line = line->next, ++row)
        ReadRow(runner, owner, *table->layout, line, *new (row) RULE_ROW{});
    server->prepared = table;
    return table;
}

// The table's prepared rows, prepared again when the table was replaced or the edition changed since.
const PREPARED_TABLE* PreparedTable(KAV_WARNING_CHECKS_RUNNER& runner, RULE_TABLE which) {
    const auto* table = static_cast<const PREPARED_TABLE*>(runner.table[which]->prepared);
    if (table != nullptr && table->runner == &runner && table->profile == &edition()) return table;
    return PrepareTable(runner, which);
}

// A table run: every row in order, tested once, or once per element of its group. The fields were looked up
// before the loop: a "[]" path names the current element of its list, so moving the group's cursor moves
// what they read. The count is asked again before every step and counted with its full width: a list may
// hold more than 65,535 items.
int16_t RunTable(KAV_WARNING_CHECKS_RUNNER& runner, RULE_TABLE which) {
    if (runner.table[which] == nullptr) return -1;  // a runner whose temporary directory took no file loaded no table
    const PREPARED_TABLE* table = PreparedTable(runner, which);
    if (table == nullptr) return -1;
    const TABLE_LAYOUT& layout = *table->layout;
    for (uint32_t r = 0; r < table->count; ++r) {
        const RULE_ROW& row = table->rows[r];
        SCHEMA_FIELD* looked[MOST_PATHS] = {};
        SCHEMA_FIELD* const* fields = row.fields;
        SCHEMA_REPEATING_FIELD* elements = row.groupField;
        if (!row.lasting) {
            for (uint16_t i = 0; i < layout.pathCount; ++i) looked[i] = runner.Field(row.paths[i]);
            fields = looked;
            if (row.group[0] != '\0') elements = GroupField(runner, row.group);
        }
        if (row.group[0] == '\0') {
            layout.test(runner, row, fields, 0);
            continue;
        }
        int32_t i = 0;
        for (; i < elements->GetCount(); ++i) {
            elements->GoTo(i);
            layout.test(runner, row, fields, 1);
        }
        if (i == 0 && layout.reportsEmptyGroup && row.conditions[0].kind == CONDITION1_BLANK) Report(runner, row);
    }
    return -1;
}

// A built-in rule's message: level, rule id and tag from the runner's columns, which the rule writes first.
void ReportRow(KAV_WARNING_CHECKS_RUNNER& runner, const char* text) {
    runner.AddMessage(ParseLong32(runner.column[COLUMN_LEVEL]), ParseLong32(runner.column[COLUMN_RULE]),
                      runner.column[COLUMN_FIELD], text);
}

}  // namespace

void KAV_WARNING_CHECKS_RUNNER::PrepareTables() {
    for (uint16_t i = 0; i < RULE_TABLE_COUNT; ++i)
        if (table[i] != nullptr) PrepareTable(*this, static_cast<RULE_TABLE>(i));
}

int16_t KAV_WARNING_CHECKS_RUNNER::RunDtEarlyTable() {
    return RunTable(*this, TABLE_DTEARLY);
}

int16_t KAV_WARNING_CHECKS_RUNNER::RunDtLaterTable() {
    return RunTable(*this, TABLE_DTLATER);
}

int16_t KAV_WARNING_CHECKS_RUNNER::RunDtRangeTable() {
    return RunTable(*this, TABLE_DTRANGE);
}

int16_t KAV_WARNING_CHECKS_RUNNER::RunIfValue1Table() {
    return RunTable(*this, TABLE_IFVALUE1);
}

int16_t KAV_WARNING_CHECKS_RUNNER::RunIfValue2Table() {
    return RunTable(*this, TABLE_IFVALUE2);
}

int16_t KAV_WARNING_CHECKS_RUNNER::RunIfValue3Table() {
    return RunTable(*this, TABLE_IFVALUE3);
}

int16_t KAV_WARNING_CHECKS_RUNNER::RunLosDiffTable() {
    return RunTable(*this, TABLE_LOSDIFF);
}

int16_t KAV_WARNING_CHECKS_RUNNER::RunSdtErlTmTable() {
    return RunTable(*this, TABLE_SDTERLTM);
}

int16_t KAV_WARNING_CHECKS_RUNNER::RunSdtLtrTmTable() {
    return RunTable(*this, TABLE_SDTLTRTM);
}

int16_t KAV_WARNING_CHECKS_RUNNER::RunIntRangeTable() {
    return RunTable(*this, TABLE_INTRANGE);
}

int16_t KAV_WARNING_CHECKS_RUNNER::RunTotalLosTable() {
    return RunTable(*this, TABLE_TOTALLOS);
}

bool KAV_WARNING_CHECKS_RUNNER::Holds1(SCHEMA_FIELD* field, const RULE_CONDITION& condition, int16_t inGroup) {
    switch (condition.kind) {
    case CONDITION1_BLANK:
        return inGroup != 0 ? field->IsBlank() != 0 : IsUntouchedBlank(field) != 0;
    case CONDITION1_NOT_RECORDED:
        return inGroup == 0 && field->IsBlank() != 0 && field->IsModified() != 0 && HasFailedFlag(field) == 0;
    case CONDITION1_NOT_KNOWN:
        return field->IsUnknown() != 0 && HasFailedFlag(field) == 0;
    case CONDITION1_849:
        return strncmp(field->GetTextBuffer().Text(), "849", 3) == 0;
    case CONDITION1_NOT_APPLICABLE:
        return field->IsInappropriate() != 0 && HasFailedFlag(field) == 0;
    case CONDITION1_NOT_BLANK:
        return HasRealValue(field) != 0;
    case CONDITION1_PRIOR_TO_1993:
        return Valued(field) && YearOf(field) < 1993;
    case CONDITION1_GREATER:
        return Valued(field) && field->GetLong() > condition.number;
    default:
        return Valued(field) && field->GetLong() == condition.number;
    }
}

// A keyword that does not apply (a field that failed to load, or "<Not Known>" in an edition without it)
// is read as the single value it is as a number, 0.
bool KAV_WARNING_CHECKS_RUNNER::Holds2(SCHEMA_FIELD* field, const RULE_CONDITION& condition) {
    switch (condition.kind) {
    case CONDITION2_BLANK:
        return IsUntouchedBlank(field) != 0;
    case CONDITION2_NOT_BLANK:
        return HasRealValue(field) != 0 && HasFailedFlag(field) == 0;
    case CONDITION2_NOT_INAPPROPRIATE:
        return field->IsInappropriate() == 0;
    case CONDITION2_NOT_APPLICABLE:
        if (HasFailedFlag(field) == 0) return field->IsInappropriate() != 0;
        break;
    case CONDITION2_NOT_KNOWN:
        if (edition().ifValue2NotKnown != 0 && HasFailedFlag(field) == 0) return field->IsUnknown() != 0;
        break;
    // The list and "<>" forms test no value state: a field without a value compares as 0.
    case CONDITION2_NONE_OF:
        return !IsAnyPart(field->GetLong(), condition.list);
    case CONDITION2_NOT_EQUAL:
        return field->GetLong() != condition.number;
    case CONDITION2_ANY_OF:
        return IsAnyPart(field->GetLong(), condition.list);
    default:
        break;
    }
    return Valued(field) && field->GetLong() == condition.number;
}

bool KAV_WARNING_CHECKS_RUNNER::Holds3(SCHEMA_FIELD* field, const RULE_CONDITION& condition) {
    bool holds;
    switch (condition.kind) {
    case CONDITION3_BLANK: holds = field->IsBlank() != 0 && field->IsModified() == 0; break;
    case CONDITION3_NOT_RECORDED: holds = field->IsBlank() != 0 && field->IsModified() != 0; break;
    case CONDITION3_NOT_APPLICABLE: holds = field->IsInappropriate() != 0; break;
    case CONDITION3_NOT_KNOWN: holds = field->IsUnknown() != 0; break;
    default: return false;
    }
    return holds && HasFailedFlag(field) == 0;
}

void KAV_WARNING_CHECKS_RUNNER::TestCondition1(SCHEMA_FIELD* field, const char* condition, const char* text,
                                               int16_t inGroup) {
    if (Holds1(field, ReadCondition1(condition), inGroup)) ReportRow(*this, text);
}

void KAV_WARNING_CHECKS_RUNNER::ReportEmptyGroup(SCHEMA_FIELD*, const char* condition, const char* text) {
    if (ReadCondition1(condition).kind == CONDITION1_BLANK) ReportRow(*this, text);
}

int16_t KAV_WARNING_CHECKS_RUNNER::TestCondition2(SCHEMA_FIELD* field, const char* condition) {
    return Holds2(field, ReadCondition2(condition)) ? 1 : 0;
}

void KAV_WARNING_CHECKS_RUNNER::CheckConditionPair(SCHEMA_FIELD* fieldA, const char* conditionA, SCHEMA_FIELD* fieldB,
                                                   const char* conditionB, const char* text) {
    if (TestCondition2(fieldA, conditionA) != 0 && TestCondition2(fieldB, conditionB) != 0) ReportRow(*this, text);
}

int16_t KAV_WARNING_CHECKS_RUNNER::TestCondition3(SCHEMA_FIELD* field, const char* condition) {
    return Holds3(field, ReadCondition3(condition)) ? 1 : 0;
}
