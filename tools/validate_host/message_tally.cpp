// Counting a file's messages by level and by rule.
#include "tools/validate_host/message_tally.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

void MESSAGE_TALLY::Add(long level, long rule, const std::string& text) {
    ++total;
    if (level >= 1 && level <= 5) ++levels[level];
    // Rule 0 messages are keyed by their text too, so each distinct text without a rule gets its
    // own line. A new map entry is value-initialized, so a count of 0 marks it as just made.
    RULE_COUNT& line = rules[KEY(rule, level, rule == 0 ? text : std::string())];
    // The line keeps the first such message's text; later ones only raise the count.
    if (line.count == 0) line = {rule, level, 0, text};
    ++line.count;
}

void MESSAGE_TALLY::Add(const RESULT_ROW& row) {
    const auto column = [&](size_t at) { return at < row.columns.size() ? row.columns[at] : std::string(); };
    // A short row's missing columns read as "", which atol makes 0: such a row counts as level 0,
    // rule 0, and so only in the total.
    Add(atol(column(4).c_str()), atol(column(5).c_str()), column(6));
}

void MESSAGE_TALLY::Merge(const MESSAGE_TALLY& other) {
    total += other.total;
    for (int level = 0; level < 6; ++level) levels[level] += other.levels[level];
    for (const auto& [key, line] : other.rules) {
        RULE_COUNT& mine = rules[key];
        // A line new here takes the other's text; where both tallies have it, this tally's text
        // stays.
        if (mine.count == 0) mine = {line.rule, line.level, 0, line.text};
        mine.count += line.count;
    }
}

long MESSAGE_TALLY::AtLevel(long level) const {
    return level >= 1 && level <= 5 ? levels[level] : 0;
}

std::vector<RULE_COUNT> MESSAGE_TALLY::ByRule() const {
    std::vector<RULE_COUNT> lines;
    lines.reserve(rules.size());
    for (const auto& entry : rules) lines.push_back(entry.second);
    // Two lines of 5 messages at levels 2 and 1 come out level 1 first; equal counts and levels go
    // by rule id.
    std::stable_sort(lines.begin(), lines.end(), [](const RULE_COUNT& a, const RULE_COUNT& b) {
        if (a.count != b.count) return a.count > b.count;
        if (a.level != b.level) return a.level < b.level;
        return a.rule < b.rule;
    });
    return lines;
}

std::string MESSAGE_TALLY::CountsText() const {
    char text[200];
    snprintf(text, sizeof text, "%ld message%s (level 1: %ld, level 2: %ld, level 3: %ld, level 4: %ld, level 5: %ld)",
             total, total == 1 ? "" : "s", levels[1], levels[2], levels[3], levels[4], levels[5]);
    return text;
}
