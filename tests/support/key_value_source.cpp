// Reading the key/value index sources.
#include "support/key_value_source.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

std::vector<std::pair<std::string, std::string>> ReadKeyValueSource(const std::string& path) {
    std::vector<std::pair<std::string, std::string>> entries;
    const std::string text = ReadFileBytes(path);
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        // A last line without a newline still counts, running to the text's end.
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        if (line.empty()) continue;
        const size_t tab = line.find('\t');
        EXPECT_NE(tab, std::string::npos) << path << ": " << line;
        // Only the first TAB splits, so "a\tb\tc" gives key "a" and value "b\tc"; a line with no
        // TAB fails the test and is left out.
        if (tab != std::string::npos) entries.emplace_back(line.substr(0, tab), line.substr(tab + 1));
    }
    return entries;
}
