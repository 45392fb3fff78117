// The sample submission and its expected result file.
#include "support/sample_submission.h"

#include <sstream>

#include "support/temp_dir.h"

std::string SampleSubmissionPath() {
    return std::string(RAVOK_DATA_DIR) + "/SAMPLE.XML";
}

std::string SampleExpectedPath() {
    return std::string(RAVOK_SOURCE_DIR) + "/tests/library/sample_expected.csv";
}

// getline splits at LF and one trailing CR is removed, so CR LF and LF texts give the same lines;
// a last line without LF is still returned.
std::vector<std::string> TextLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> SampleExpectedRows() {
    return TextLines(ReadFileBytes(SampleExpectedPath()));
}

// Skips n commas and takes the text up to the next comma or the row's end: for "a,b,c", n 1 gives
// "b".
std::string ExpectedColumn(const std::string& row, int n) {
    size_t start = 0;
    for (int i = 0; i < n; ++i) start = row.find(',', start) + 1;
    return row.substr(start, row.find(',', start) - start);
}
