// The counts the example host tells of the messages of a file, or of all its files: per level, and per rule
// most frequent first. It never calls the library.
#pragma once

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "tools/validate_host/result_rows.h"

// The messages of one rule id at one level; those without a rule of their own (rule id 0) by their text too.
struct RULE_COUNT {
    long rule;
    long level;
    long count;
    std::string text;  // the text of the first such message
};

class MESSAGE_TALLY {
public:
    void Add(long level, long rule, const std::string& text);
    // The message of a result row: its level, rule id and text (columns 4, 5 and 6).
    void Add(const RESULT_ROW& row);
    void Merge(const MESSAGE_TALLY& other);

    // Messages at level 1 to 5; any other level counts only in the total.
    long AtLevel(long level) const;
    // Every rule's line, most frequent first, then by level and rule id.
    std::vector<RULE_COUNT> ByRule() const;
    // "65 messages (level 1: 17, level 2: 20, level 3: 12, level 4: 16, level 5: 0)"
    std::string CountsText() const;

private:
    using KEY = std::tuple<long, long, std::string>;  // rule, level, text (rule 0 only)
    long levels[6] = {0, 0, 0, 0, 0, 0};
    long total = 0;
    std::map<KEY, RULE_COUNT> rules;
};
