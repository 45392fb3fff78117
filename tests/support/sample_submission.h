// The sample submission of the data set (written at build time by tools/vude_sample.cpp) and its expected
// result file (tests/library/sample_expected.csv), as the tests read them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t SAMPLE_SUBMISSION_RECORDS = 200;

std::string SampleSubmissionPath();
std::string SampleExpectedPath();

// The lines of a text without their line ends (CR LF or LF).
std::vector<std::string> TextLines(const std::string& text);

// The rows of the expected result file: the whole-file validation of the sample in mode 3.
std::vector<std::string> SampleExpectedRows();

// Column n (from 0) of a row of the expected file; its rows hold no comma before their text column.
std::string ExpectedColumn(const std::string& row, int n);
