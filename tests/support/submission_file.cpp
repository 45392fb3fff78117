// Submission files for the run tests.
#include "support/submission_file.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

std::string RecordElement(const SAMPLE_RECORD& sample, const std::string& name) {
    return RecordXmlWith(sample, name, ValueElement);
}

// rootAttributes goes right after the root's name, so it must begin with a space. Each record
// element takes a line of its own.
std::string SubmissionXml(const std::vector<std::string>& records, const std::string& rootAttributes) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"US-ASCII\"?>\n<VudeRecords" + rootAttributes + ">\n";
    for (const std::string& record : records) xml += record + "\n";
    return xml + "</VudeRecords>\n";
}

// Splits only at CR LF, so a lone LF stays inside its row. A last row without CR LF fails the test
// but is still returned; an empty file gives no rows.
std::vector<std::string> ResultRows(const std::string& path) {
    const std::string bytes = ReadFileBytes(path);
    std::vector<std::string> rows;
    size_t start = 0;
    while (start < bytes.size()) {
        const size_t end = bytes.find("\r\n", start);
        EXPECT_NE(end, std::string::npos) << "a row without its line end: " << bytes.substr(start);
        if (end == std::string::npos) {
            rows.push_back(bytes.substr(start));
            break;
        }
        rows.push_back(bytes.substr(start, end - start));
        start = end + 2;
    }
    return rows;
}
