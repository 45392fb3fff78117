// The data sets the build makes, one per edition: where each is compiled, where its effective sources are,
// and its edition's profile; and the parameter name of a test that runs once per edition.
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "editions/edition.h"
#include "support/sample_record.h"

// Every edition that has a data set, the current one first.
std::vector<std::string> DataSetEditions();

// The editions whose libraries open the data file (its index in DATA_FILE_NAMES).
std::vector<std::string> DataSetEditionsReading(DATA_FILE file);

// build/data/<edition>: the data directory of the edition's library.
std::string DataSetDir(const std::string& edition);

// The sources the edition's data set is compiled from: data/<current> for the current edition, the
// overlaid sources the build writes for an earlier one.
std::string DataSetSourceDir(const std::string& edition);

const EDITION_PROFILE& DataSetProfile(const std::string& edition);

// The field paths of the edition's record ("Age", "Races", "Races[].Race").
std::set<std::string> DataSetRecordPaths(const std::string& edition);

// The clean record of the tests with only the fields the edition's record has.
SAMPLE_RECORD CleanRecordOf(const std::string& edition);

// The library of the edition, as the build makes it (build/lib/libravok-<edition>.so).
std::string EditionLibrary(const std::string& edition);

// "E2012_1_5" for "2012.1.5": a test parameter's name.
std::string EditionTestName(const ::testing::TestParamInfo<std::string>& info);

// Instantiates a parameterised test once per edition with a data set.
#define INSTANTIATE_FOR_EVERY_DATA_SET(fixture) \
    INSTANTIATE_TEST_SUITE_P(Editions, fixture, ::testing::ValuesIn(DataSetEditions()), EditionTestName)
