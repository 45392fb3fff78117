// Submission files for the run tests: sample records as record elements (value states as biu attributes)
// inside a "VudeRecords" root, and the rows of a result file read back.
#pragma once

#include <string>
#include <vector>

#include "support/sample_record.h"

// The record as a record element. A value "<NA>" is written as an empty element with biu="1", "<NK>" with
// biu="2", and "" not at all (the field stays blank); any other value is escaped. List items as <item>.
std::string RecordElement(const SAMPLE_RECORD& sample, const std::string& name = "VudeRecord");

// A submission document: the root with the given attribute text (" VUDEVersion=\"2.1\"" by default) and the
// record elements, one per line.
std::string SubmissionXml(const std::vector<std::string>& records,
                          const std::string& rootAttributes = " VUDEVersion=\"2.1\"");

// The rows of a result file, each without its CR LF; fails the test when a row lacks its CR LF.
std::vector<std::string> ResultRows(const std::string& path);
