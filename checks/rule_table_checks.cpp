// The eleven rule-table runs and the three condition languages of the IFVALUE tables. A row that names a
// field the record lacks is a fault of the data files and ends the process when the row is read; nothing a
// submission file holds can make a run fail.
#include <cmath>
#include <cstring>

#include "checks/parameter_server.h"
#include "checks/warning_checks_runner.h"
#include "editions/edition.h"
#include "foundation/memory/fatal_error.h"
#include "foundation/port/c_locale.h"
#include "foundation/text/date_time.h"
#include "foundation/text/text.h"
#include "schema/field.h"
#include "schema/repeating_fields.h"
#include "stores/field_flag_store.h"

namespace {

// The runner's columns 0 to 4 are common to every table; a table's own columns follow.
constexpr uint16_t COLUMN_FIELD = 0;
constexpr uint16_t COLUMN_GROUP = 1;
constexpr uint16_t COLUMN_RULE = 2;
constexpr uint16_t COLUMN_LEVEL = 3;
constexpr uint16_t COLUMN_TEXT = 5;  // the runner's column that holds the current row's message text

using COLUMN = char[RUNNER_COLUMN_SIZE];

uint16_t YearOf(SCHEMA_FIELD* field) {
    uint16_t year = 0, month = 0, day = 0;
    DecodeDate(field->GetDateTime(), &year, &month, &day);
    return year;
}

bool Valued(SCHEMA_FIELD* field) {
    return field->IsValued() != 0;
}

// A keyword followed by one separating character, then a number: the character is skipped whatever it is
// (so "<>3" compares with 0), but never the end of the text.
const char* AfterSeparator(const char* condition, size_t keywordLength) {
    const char* rest = condition + keywordLength;
    return *rest != '\0' ? rest + 1 : rest;
}

// Whether value equals the number of any comma-separated part of list. An empty list has no parts at all
// (not one empty part), so nothing equals it.
bool IsAnyPart(int32_t value, const char* list) {
    if (*list == '\0') return false;
    for (const char* part = list;; ++part) {
        if (ParseLong32(part) == value) return true;
        part = strchr(part, ',');
        if (part == nullptr) return false;
    }
}

// The current row's message: level, rule id and tag from the common columns.
void ReportRow(KAV_WARNING_CHECKS_RUNNER& runner, const char* text) {
    runner.AddMessage(ParseLong32(runner.column[COLUMN_LEVEL]), ParseLong32(runner.column[COLUMN_RULE]),
                      runner.column[COLUMN_FIELD], text);
}

// The group a row's test runs over; a group column naming something that does not repeat is as much a
// fault of the data files as a name the record lacks.
SCHEMA_REPEATING_FIELD* GroupField(KAV_WARNING_CHECKS_RUNNER& runner, const char* path) {
    SCHEMA_FIELD* field = runner.Field(path);
    if (!IsRepeatingType(field->GetInfo()->GetType())) FatalError("Not a repeating field %s", path);
    return static_cast<SCHEMA_REPEATING_FIELD*>(field);
}

// The part every table run shares, for a row kind ROW made with the runner and args: the header row is
// skipped; for every further row the common columns are read, then row.Read takes the row's own columns and
// looks up every field the row names, and row.Test runs once, or once per element of the row's group
// (row.Group(), empty: none). The fields are looked up before the loop: a "[]" path names the current
// element of its list, so moving the group's cursor moves what they read. The count is asked again before
// every step and counted with its full width: a list may hold more than 65,535 items.
template <typename ROW, typename... ARGS>
int16_t RunTable(KAV_WARNING_CHECKS_RUNNER& runner, RULE_TABLE which, ARGS... args) {
    KAV_PARAMETER_SERVER* server = runner.table[which];
    if (server == nullptr) return -1;  // a runner whose temporary directory took no file loaded no table
    ROW row(runner, args...);
    server->Rewind();
    server->NextRow();
    int16_t result;
    while ((result = server->NextRow()) == 0) {
        runner.ReadCommonColumns(server);
        row.Read(server);
        const char* group = row.Group();
        if (group[0] == '\0') {
            row.Test(0);
            continue;
        }
        SCHEMA_REPEATING_FIELD* elements = GroupField(runner, group);
        int32_t i = 0;
        for (; i < elements->GetCount(); ++i) {
            elements->GoTo(i);
            row.Test(1);
        }
        if (i == 0) row.EmptyGroup();
    }
    return result;
}

// What every kind of row has: its runner, the group column when the table honours it, and the message.
class TABLE_ROW {
public:
    TABLE_ROW(KAV_WARNING_CHECKS_RUNNER& owner, bool honoursGroup) : runner(owner), groups(honoursGroup) {}

    const char* Group() const { return groups ? runner.column[COLUMN_GROUP] : ""; }
    void EmptyGroup() {}

protected:
    // Column index of the current row into buffer (at most 255 characters).
    void ReadColumn(KAV_PARAMETER_SERVER* server, uint16_t index, COLUMN& buffer) {
        server->GetToken(index, buffer, RUNNER_COLUMN_SIZE);
    }
    // A condition column: blanks around it and a trailing line feed do not count.
    void ReadCondition(KAV_PARAMETER_SERVER* server, uint16_t index, COLUMN& buffer) {
        ReadColumn(server, index, buffer);
        TrimLine(buffer, TRIM_LF_BOTH);
    }
    // A range bound: held in 16 bits, so other values wrap (-1 reads as 65535).
    uint16_t ReadBound(KAV_PARAMETER_SERVER* server, uint16_t index) {
        COLUMN bound;
        ReadColumn(server, index, bound);
        return static_cast<uint16_t>(ParseLong32(bound));
    }
    void ReadText(KAV_PARAMETER_SERVER* server, uint16_t index) {
        ReadColumn(server, index, runner.column[COLUMN_TEXT]);
    }
    SCHEMA_FIELD* FieldAt(KAV_PARAMETER_SERVER* server, uint16_t index) {
        COLUMN path;
        ReadColumn(server, index, path);
        return runner.Field(path);
    }
    void Report() { ReportRow(runner, runner.column[COLUMN_TEXT]); }

    KAV_WARNING_CHECKS_RUNNER& runner;
    bool groups;
};

// DTEARLY and DTLATER: A, 5 field B, 6 not used, 7 text.
class DATE_ORDER_ROW : public TABLE_ROW {
public:
    // later 1: B must not be later than A (DTEARLY); 0: not earlier (DTLATER).
    DATE_ORDER_ROW(KAV_WARNING_CHECKS_RUNNER& owner, bool later) : TABLE_ROW(owner, true), bLater(later) {}

    void Read(KAV_PARAMETER_SERVER* server) {
        ReadText(server, 7);
        a = runner.Field(runner.column[COLUMN_FIELD]);
        b = FieldAt(server, 5);
    }
    void Test(int16_t) {
        if (!Valued(a) || !Valued(b)) return;
        const DATE_SERIAL dayA = a->GetDateTime(), dayB = b->GetDateTime();
        if (bLater ? dayB > dayA : dayB < dayA) Report();
    }

private:
    bool bLater;
    SCHEMA_FIELD* a = nullptr;
    SCHEMA_FIELD* b = nullptr;
};

// DTRANGE and INTRANGE: A, 5 minimum, 6 maximum, 7 text. The bounds are 16-bit: other values wrap (-1 reads
// as 65535).
class RANGE_ROW : public TABLE_ROW {
public:
    explicit RANGE_ROW(KAV_WARNING_CHECKS_RUNNER& owner) : TABLE_ROW(owner, true) {}

    void Read(KAV_PARAMETER_SERVER* server) {
        minimum = ReadBound(server, 5);
        maximum = ReadBound(server, 6);
        ReadText(server, 7);
        a = runner.Field(runner.column[COLUMN_FIELD]);
    }

protected:
    // The value against the bounds as signed 32-bit numbers.
    void ReportOutside(int32_t value) {
        if (value < static_cast<int32_t>(minimum) || value > static_cast<int32_t>(maximum)) Report();
    }

    uint16_t minimum = 0;
    uint16_t maximum = 0;
    SCHEMA_FIELD* a = nullptr;
};

// DTRANGE: the year of a date.
class DATE_RANGE_ROW : public RANGE_ROW {
public:
    using RANGE_ROW::RANGE_ROW;
    void Test(int16_t) {
        if (Valued(a)) ReportOutside(YearOf(a));
    }
};

// INTRANGE: an integer with a value proper (not Not Applicable or Not Known).
class INTEGER_RANGE_ROW : public RANGE_ROW {
public:
    using RANGE_ROW::RANGE_ROW;
    void Test(int16_t) {
        if (runner.HasRealValue(a) != 0) ReportOutside(a->GetLong());
    }
};

// IFVALUE1: A, 5 condition, 6 text. An empty group has its own test.
class IF_VALUE1_ROW : public TABLE_ROW {
public:
    explicit IF_VALUE1_ROW(KAV_WARNING_CHECKS_RUNNER& owner) : TABLE_ROW(owner, true) {}

    void Read(KAV_PARAMETER_SERVER* server) {
        ReadCondition(server, 5, condition);
        ReadText(server, 6);
        a = runner.Field(runner.column[COLUMN_FIELD]);
    }
    void Test(int16_t inGroup) { runner.TestCondition1(a, condition, runner.column[COLUMN_TEXT], inGroup); }
    void EmptyGroup() { runner.ReportEmptyGroup(a, condition, runner.column[COLUMN_TEXT]); }

private:
    COLUMN condition{};
    SCHEMA_FIELD* a = nullptr;
};

// IFVALUE2: A, 5 condition on A, 6 field B, 7 group of B, 8 not used, 9 condition on B, 10 text. The row runs
// per element only when A's and B's groups are the same, written the same way.
class IF_VALUE2_ROW : public TABLE_ROW {
public:
    explicit IF_VALUE2_ROW(KAV_WARNING_CHECKS_RUNNER& owner) : TABLE_ROW(owner, false) {}

    void Read(KAV_PARAMETER_SERVER* server) {
        ReadCondition(server, 5, conditionA);
        COLUMN groupB;
        ReadColumn(server, 7, groupB);
        ReadCondition(server, 9, conditionB);
        ReadText(server, 10);
        groups = strcmp(runner.column[COLUMN_GROUP], groupB) == 0;
        a = runner.Field(runner.column[COLUMN_FIELD]);
        b = FieldAt(server, 6);
    }
    void Test(int16_t) { runner.CheckConditionPair(a, conditionA, b, conditionB, runner.column[COLUMN_TEXT]); }

private:
    COLUMN conditionA{};
    COLUMN conditionB{};
    SCHEMA_FIELD* a = nullptr;
    SCHEMA_FIELD* b = nullptr;
};

// IFVALUE3: A, 5 condition on A, 6 field B, 7 not used, 8 to 10 three conditions on B, 11 text.
class IF_VALUE3_ROW : public TABLE_ROW {
public:
    explicit IF_VALUE3_ROW(KAV_WARNING_CHECKS_RUNNER& owner) : TABLE_ROW(owner, false) {}

    void Read(KAV_PARAMETER_SERVER* server) {
        ReadCondition(server, 5, conditionA);
        for (uint16_t i = 0; i < 3; ++i) ReadCondition(server, static_cast<uint16_t>(8 + i), conditionsB[i]);
        ReadText(server, 11);
        a = runner.Field(runner.column[COLUMN_FIELD]);
        b = FieldAt(server, 6);
    }
    void Test(int16_t) {
        if (runner.TestCondition3(a, conditionA) == 0) return;
        for (COLUMN& conditionB : conditionsB)
            if (runner.TestCondition3(b, conditionB) != 0) {
                Report();
                return;
            }
    }

private:
    COLUMN conditionA{};
    COLUMN conditionsB[3]{};
    SCHEMA_FIELD* a = nullptr;
    SCHEMA_FIELD* b = nullptr;
};

// LOSDIFF: a number of days A that may exceed the stay from date1 (and time1) to date2 (and time2) by one day
// at most. With times: A, 5 date1, 7 time1, 9 date2, 11 time2, 13 text. Editions whose rows carry no times:
// A, 5 date1, 7 date2, 9 text.
class LENGTH_OF_STAY_ROW : public TABLE_ROW {
public:
    explicit LENGTH_OF_STAY_ROW(KAV_WARNING_CHECKS_RUNNER& owner)
        : TABLE_ROW(owner, false), withTimes(edition().losDiffWithTimes != 0) {}

    void Read(KAV_PARAMETER_SERVER* server) {
        ReadText(server, withTimes ? 13 : 9);
        a = runner.Field(runner.column[COLUMN_FIELD]);
        date1 = FieldAt(server, 5);
        if (withTimes) {
            time1 = FieldAt(server, 7);
            date2 = FieldAt(server, 9);
            time2 = FieldAt(server, 11);
        } else {
            date2 = FieldAt(server, 7);
        }
    }
    void Test(int16_t) {
        if (!Valued(a)) return;
        if (!withTimes) {
            if (Valued(date1) && Valued(date2) &&
                a->GetLong() > date2->GetDateTime() - date1->GetDateTime() + 1)
                Report();
            return;
        }
        int32_t stay = 0;
        if (!Stay(&stay)) return;
        if (Valued(date1) && Valued(date2) && a->GetLong() > stay + 1) Report();
    }

private:
    // The stay in whole days begun; false when it ends before it starts. With both times a part of a day
    // counts as a day, the difference taken as a 32-bit float; with dates alone the same day counts as one.
    bool Stay(int32_t* stay) {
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

    bool withTimes;
    SCHEMA_FIELD* a = nullptr;
    SCHEMA_FIELD* date1 = nullptr;
    SCHEMA_FIELD* time1 = nullptr;
    SCHEMA_FIELD* date2 = nullptr;
    SCHEMA_FIELD* time2 = nullptr;
};

// SDTERLTM and SDTLTRTM: on a day where X and Y fall together, time T must not be later (SDTERLTM) or earlier
// (SDTLTRTM) than time A. A, 5 X, 7 Y, 9 T, 11 text.
class SAME_DAY_TIME_ROW : public TABLE_ROW {
public:
    SAME_DAY_TIME_ROW(KAV_WARNING_CHECKS_RUNNER& owner, bool later) : TABLE_ROW(owner, true), tLater(later) {}

    void Read(KAV_PARAMETER_SERVER* server) {
        ReadText(server, 11);
        a = runner.Field(runner.column[COLUMN_FIELD]);
        x = FieldAt(server, 5);
        y = FieldAt(server, 7);
        t = FieldAt(server, 9);
    }
    void Test(int16_t) {
        if (!Valued(x) || !Valued(y) || !Valued(a) || !Valued(t)) return;
        if (x->GetDateTime() != y->GetDateTime()) return;
        const DATE_SERIAL timeA = a->GetDateTime(), timeT = t->GetDateTime();
        if (tLater ? timeT > timeA : timeT < timeA) Report();
    }

private:
    bool tLater;
    SCHEMA_FIELD* a = nullptr;
    SCHEMA_FIELD* x = nullptr;
    SCHEMA_FIELD* y = nullptr;
    SCHEMA_FIELD* t = nullptr;
};

// TOTALLOS: from A to B no more than a limit of days. A, 5 field B, 6 not used, 7 limit, 8 text.
class TOTAL_STAY_ROW : public TABLE_ROW {
public:
    explicit TOTAL_STAY_ROW(KAV_WARNING_CHECKS_RUNNER& owner) : TABLE_ROW(owner, false) {}

    void Read(KAV_PARAMETER_SERVER* server) {
        COLUMN limitText;
        ReadColumn(server, 7, limitText);
        limit = ParseLong32(limitText);
        ReadText(server, 8);
        a = runner.Field(runner.column[COLUMN_FIELD]);
        b = FieldAt(server, 5);
    }
    void Test(int16_t) {
        if (Valued(a) && Valued(b) && b->GetDateTime() - a->GetDateTime() > static_cast<double>(limit)) Report();
    }

private:
    int32_t limit = 0;
    SCHEMA_FIELD* a = nullptr;
    SCHEMA_FIELD* b = nullptr;
};

}  // namespace

int16_t KAV_WARNING_CHECKS_RUNNER::RunDtEarlyTable() {
    return RunTable<DATE_ORDER_ROW>(*this, TABLE_DTEARLY, true);
}

int16_t KAV_WARNING_CHECKS_RUNNER::RunDtLaterTable() {
    return RunTable<DATE_ORDER_ROW>(*this, TABLE_DTLATER, false);
}

int16_t KAV_WARNING_CHECKS_RUNNER::RunDtRangeTable() {
    return RunTable<DATE_RANGE_ROW>(*this, TABLE_DTRANGE);
}

int16_t KAV_WARNING_CHECKS_RUNNER::RunIfValue1Table() {
    return RunTable<IF_VALUE1_ROW>(*this, TABLE_IFVALUE1);
}

int16_t KAV_WARNING_CHECKS_RUNNER::RunIfValue2Table() {
    return RunTable<IF_VALUE2_ROW>(*this, TABLE_IFVALUE2);
}

int16_t KAV_WARNING_CHECKS_RUNNER::RunIfValue3Table() {
    return RunTable<IF_VALUE3_ROW>(*this, TABLE_IFVALUE3);
}

int16_t KAV_WARNING_CHECKS_RUNNER::RunLosDiffTable() {
    return RunTable<LENGTH_OF_STAY_ROW>(*this, TABLE_LOSDIFF);
}

int16_t KAV_WARNING_CHECKS_RUNNER::RunSdtErlTmTable() {
    return RunTable<SAME_DAY_TIME_ROW>(*this, TABLE_SDTERLTM, true);
}

int16_t KAV_WARNING_CHECKS_RUNNER::RunSdtLtrTmTable() {
    return RunTable<SAME_DAY_TIME_ROW>(*this, TABLE_SDTLTRTM, false);
}

int16_t KAV_WARNING_CHECKS_RUNNER::RunIntRangeTable() {
    return RunTable<INTEGER_RANGE_ROW>(*this, TABLE_INTRANGE);
}

int16_t KAV_WARNING_CHECKS_RUNNER::RunTotalLosTable() {
    return RunTable<TOTAL_STAY_ROW>(*this, TABLE_TOTALLOS);
}

void KAV_WARNING_CHECKS_RUNNER::TestCondition1(SCHEMA_FIELD* field, const char* condition, const char* text,
                                               int16_t inGroup) {
    bool holds;
    if (strcmp(condition, "<Blank>") == 0) {
        holds = inGroup != 0 ? field->IsBlank() != 0 : IsUntouchedBlank(field) != 0;
    } else if (strcmp(condition, "<Not Recorded>") == 0) {
        holds = inGroup == 0 && field->IsBlank() != 0 && field->IsModified() != 0 && HasFailedFlag(field) == 0;
    } else if (strcmp(condition, "<Not Known>") == 0) {
        holds = field->IsUnknown() != 0 && HasFailedFlag(field) == 0;
    } else if (strcmp(condition, "<849.x>") == 0) {
        holds = strncmp(field->GetTextBuffer().Text(), "849", 3) == 0;
    } else if (strcmp(condition, "<Not Applicable>") == 0) {
        holds = field->IsInappropriate() != 0 && HasFailedFlag(field) == 0;
    } else if (strcmp(condition, "<Not Blank>") == 0) {
        holds = HasRealValue(field) != 0;
    } else if (condition[0] == '>') {
        holds = Valued(field) && field->GetLong() > ParseLong32(AfterSeparator(condition, 1));
    } else if (strcmp(condition, "<prior to 1993>") == 0) {
        holds = Valued(field) && YearOf(field) < 1993;
    } else {
        holds = Valued(field) && field->GetLong() == ParseLong32(condition);
    }
    if (holds) ReportRow(*this, text);
}

void KAV_WARNING_CHECKS_RUNNER::ReportEmptyGroup(SCHEMA_FIELD*, const char* condition, const char* text) {
    if (strcmp(condition, "<Blank>") == 0) ReportRow(*this, text);
}

int16_t KAV_WARNING_CHECKS_RUNNER::TestCondition2(SCHEMA_FIELD* field, const char* condition) {
    bool holds;
    if (strcmp(condition, "<Blank>") == 0) {
        holds = IsUntouchedBlank(field) != 0;
    } else if (strcmp(condition, "<Not Blank>") == 0) {
        holds = HasRealValue(field) != 0 && HasFailedFlag(field) == 0;
    } else if (strcmp(condition, "<Not Biu =1>") == 0) {
        holds = field->IsInappropriate() == 0;
    } else if (strcmp(condition, "<Not Applicable>") == 0 && HasFailedFlag(field) == 0) {
        holds = field->IsInappropriate() != 0;
    } else if (edition().ifValue2NotKnown != 0 && strcmp(condition, "<Not Known>") == 0 &&
               HasFailedFlag(field) == 0) {
        holds = field->IsUnknown() != 0;
    } else if (strncmp(condition, "<>", 2) == 0) {
        // No value-state test: a field without a value compares as 0.
        const char* rest = AfterSeparator(condition, 2);
        holds = strchr(condition, ',') != nullptr ? !IsAnyPart(field->GetLong(), rest)
                                                   : field->GetLong() != ParseLong32(rest);
    } else if (strchr(condition, ',') == nullptr) {
        // Also a keyword this edition does not know, or one whose field failed to load: atol reads it as 0.
        holds = Valued(field) && field->GetLong() == ParseLong32(condition);
    } else {
        holds = IsAnyPart(field->GetLong(), condition);
    }
    return holds ? 1 : 0;
}

void KAV_WARNING_CHECKS_RUNNER::CheckConditionPair(SCHEMA_FIELD* fieldA, const char* conditionA, SCHEMA_FIELD* fieldB,
                                                   const char* conditionB, const char* text) {
    if (TestCondition2(fieldA, conditionA) != 0 && TestCondition2(fieldB, conditionB) != 0) ReportRow(*this, text);
}

int16_t KAV_WARNING_CHECKS_RUNNER::TestCondition3(SCHEMA_FIELD* field, const char* condition) {
    bool holds = false;
    if (strcmp(condition, "<Blank>") == 0) holds = field->IsBlank() != 0 && field->IsModified() == 0;
    else if (strcmp(condition, "<Not Recorded>") == 0) holds = field->IsBlank() != 0 && field->IsModified() != 0;
    else if (strcmp(condition, "<Not Applicable>") == 0) holds = field->IsInappropriate() != 0;
    else if (strcmp(condition, "<Not Known>") == 0) holds = field->IsUnknown() != 0;
    else return 0;
    return holds && HasFailedFlag(field) == 0 ? 1 : 0;
}
