// The data sets of the build, one per edition.
#include "support/data_sets.h"

#include <sstream>

std::vector<std::string> DataSetEditions() {
    std::vector<std::string> editions;
    std::stringstream list(RAVOK_DATA_SET_EDITIONS);
    // The build's list is split at each comma and keeps its order, so "a,b" gives "a" then "b".
    for (std::string edition; std::getline(list, edition, ',');) editions.push_back(edition);
    return editions;
}

std::vector<std::string> DataSetEditionsReading(DATA_FILE file) {
    std::vector<std::string> editions;
    for (const std::string& edition : DataSetEditions())
        if (file < DataSetProfile(edition).dataFileCount) editions.push_back(edition);
    return editions;
}

std::string DataSetDir(const std::string& edition) {
    return std::string(RAVOK_BINARY_DIR) + "/data/" + edition;
}

std::string DataSetSourceDir(const std::string& edition) {
    // Only the current edition's sources are in the source tree; every other edition's are written
    // under the build directory.
    if (edition == RAVOK_CURRENT_EDITION) return std::string(RAVOK_SOURCE_DIR) + "/data/" + edition;
    return std::string(RAVOK_BINARY_DIR) + "/data/sources/" + edition;
}

const EDITION_PROFILE& DataSetProfile(const std::string& edition) {
    const EDITION_PROFILE* profile = FindEdition(edition.c_str());
    // An unknown edition fails the test, yet still yields the 2012.1.5 profile so that the caller
    // has a profile to read.
    EXPECT_NE(profile, nullptr) << edition;
    return profile != nullptr ? *profile : EDITION_2012_1_5;
}

std::set<std::string> DataSetRecordPaths(const std::string& edition) {
    std::set<std::string> paths;
    EXPECT_TRUE(ReadRecordPaths(DataSetDir(edition) + "/VUDE.PAX", &paths)) << edition;
    return paths;
}

SAMPLE_RECORD CleanRecordOf(const std::string& edition) {
    return OnlyPathsIn(CleanRecord(), DataSetRecordPaths(edition));
}

std::string EditionLibrary(const std::string& edition) {
    return std::string(RAVOK_BINARY_DIR) + "/lib/libravok-" + edition + ".so";
}

std::string EditionTestName(const ::testing::TestParamInfo<std::string>& info) {
    std::string name = "E" + info.param;
    // Points become underscores and an "E" goes in front, since a gtest parameter name may hold
    // only letters, digits and underscores.
    for (char& ch : name)
        if (ch == '.') ch = '_';
    return name;
}
