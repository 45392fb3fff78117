// The rows of a result file as the CSV rules read them, for the fuzz targets and the tests: whether a file
// is well-formed rows, and whether it is the result file of a call that read a given number of records.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace whole_file_fuzz {

using CSV_ROWS = std::vector<std::vector<std::string>>;

// A result file split into rows of fields by the CSV rules (a quoted field may hold commas, doubled quotes
// and line ends); false when the bytes are not such rows, each ended by CR LF.
inline bool SplitCsv(const std::string& bytes, CSV_ROWS* rows) {
    std::vector<std::string> row(1);
    bool quoted = false;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const char ch = bytes[i];
        if (quoted) {
            if (ch != '"') {
                row.back() += ch;
            } else if (i + 1 < bytes.size() && bytes[i + 1] == '"') {
                row.back() += '"';
                ++i;
            } else {
                quoted = false;
            }
        } else if (ch == '"' && row.back().empty()) {
            quoted = true;
        } else if (ch == ',') {
            row.emplace_back();
        } else if (ch == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            rows->push_back(row);
            row.assign(1, "");
            ++i;
        } else if (ch == '"' || ch == '\r' || ch == '\n') {
            return false;
        } else {
            row.back() += ch;
        }
    }
    return !quoted && row.size() == 1 && row[0].empty();
}

// The result file of a call that read `records` records: rows of seven fields, the record rows in the order
// of their records (numbers 1 to records), then the file-level rows.
inline bool IsResultOf(const std::string& bytes, int32_t records) {
    CSV_ROWS rows;
    if (!SplitCsv(bytes, &rows)) return false;
    int32_t last = 1;
    bool fileLevel = false;
    for (const auto& row : rows) {
        if (row.size() != 7) return false;
        if (row[0] == "9999999999" && row[1] == "9999999999" && row[2] == "99999") {
            fileLevel = true;
            continue;
        }
        const int32_t record = atoi(row[2].c_str());
        if (fileLevel || std::to_string(record) != row[2] || record < last || record > records) return false;
        last = record;
    }
    return true;
}

}  // namespace whole_file_fuzz
