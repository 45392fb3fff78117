// The readable sources of the data set's key/value indexes: one key<TAB>value line per entry.
#pragma once

#include <string>
#include <utility>
#include <vector>

// The entries of the file at path, in order; empty lines are skipped, and a line without a TAB fails the
// test.
std::vector<std::pair<std::string, std::string>> ReadKeyValueSource(const std::string& path);
