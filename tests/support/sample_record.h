// A realistic record of the current edition's data set that breaks no edit check: the starting point of the
// check tests (each breaks one rule of it), of the generated submission files and of the benchmarks.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

class MEM_DM_SCHEMA;

// One value: a field path and its text as a submission file writes it.
struct SAMPLE_VALUE {
    std::string path;
    std::string text;
};

// One list item: the list's path and its members' values (member paths with "[]").
struct SAMPLE_ITEM {
    std::string list;
    std::vector<SAMPLE_VALUE> members;
};

struct SAMPLE_RECORD {
    std::vector<SAMPLE_VALUE> values;
    std::vector<SAMPLE_ITEM> items;

    // Replaces the value of path (or adds it); returns *this.
    SAMPLE_RECORD& With(const std::string& path, const std::string& text);
    // Removes the value of path.
    SAMPLE_RECORD& Without(const std::string& path);
};

// The clean record: a 41-year-old admitted after a fall, one qualifying diagnosis, one AIS code of the
// 2005 coding, one procedure, a hospital stay of a week.
SAMPLE_RECORD CleanRecord();

// The path of every field of the record a schema file defines ("Age", "Races", "Races[].Race"), the record
// itself not named; false when the file has no loadable table 0.
bool ReadRecordPaths(const std::string& schemaFile, std::set<std::string>* paths);

// The sample without the values, lists and list members whose paths are not among paths, each left-out
// path named once in *dropped when given. An earlier edition's record lacks some fields of the current
// one: this makes the clean record, and the sample's records, of that edition.
SAMPLE_RECORD OnlyPathsIn(const SAMPLE_RECORD& sample, const std::set<std::string>& paths,
                          std::vector<std::string>* dropped = nullptr);

// A text that begins with a date "YYYY-MM-DD" (a date or a date-time) moved by days, then by whole years;
// any other text as it is. Generated records move their dates with it.
std::string ShiftedDate(const std::string& text, int days, int years = 0);

// Fills a blank record; false (with the failing path in *failed when given) when a value is refused.
bool FillRecord(MEM_DM_SCHEMA* record, const SAMPLE_RECORD& sample, std::string* failed = nullptr);

// The record as a submission-file record element (<VudeRecord>...</VudeRecord>), items as <item>. A text
// "<NA>" is written as an empty element with biu="1", "<NK>" with biu="2", "" not at all (the field stays
// blank); any other text is escaped. A path the record does not have is written all the same: an element
// the loader does not know.
std::string RecordXml(const SAMPLE_RECORD& sample);

// One value as an element: "<NA>" and "<NK>" as an empty element with biu="1" or biu="2", "" as nothing, any
// other text escaped.
std::string ValueElement(const std::string& name, const std::string& text);

// The record as an element of that name, each value (also of list items, whose members are written by
// their last name) written by element (name, text).
using VALUE_ELEMENT = std::function<std::string(const std::string& name, const std::string& text)>;
std::string RecordXmlWith(const SAMPLE_RECORD& sample, const std::string& name, const VALUE_ELEMENT& element);
