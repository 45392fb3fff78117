// Counting a file's messages by level and by rule, and reading them back from a result file.
#include "tools/validate_host/message_tally.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

bool ReadResultRows(int fd, const std::function<bool(const RESULT_ROW&)>& each) {
    RESULT_ROW row;
    std::string field;
    enum { OUTSIDE, QUOTED, QUOTE_IN_QUOTED } state = OUTSIDE;
    bool fieldStarted = false, rowStarted = false;
    const auto endField = [&] {
        row.columns.push_back(field);
        field.clear();
        fieldStarted = false;
    };
    // The row ending at `end`: false when the reader is told to stop.
    const auto endRow = [&](off_t end) {
        endField();
        row.end = end;
        const bool more = each(row);
        row.columns.clear();
        rowStarted = false;
        return more;
    };
    char block[1 << 16];
    off_t at = 0;
    for (ssize_t n; (n = pread(fd, block, sizeof block, at)) != 0; at += n > 0 ? n : 0) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        for (ssize_t i = 0; i < n; ++i) {
            const char ch = block[i];
            if (state == QUOTED) {
                if (ch == '"') state = QUOTE_IN_QUOTED;
                else field += ch;
                continue;
            }
            // A doubled quote is one quote; any other byte after a quote ends the quoted part.
            if (state == QUOTE_IN_QUOTED) {
                state = ch == '"' ? QUOTED : OUTSIDE;
                if (ch == '"') {
                    field += ch;
                    continue;
                }
            }
            if (ch == '\r') continue;
            if (ch == '\n') {
                if (rowStarted && !endRow(at + i + 1)) return true;
                continue;
            }
            rowStarted = true;
            if (ch == ',') {
                endField();
            } else if (ch == '"' && !fieldStarted) {
                state = QUOTED;
                fieldStarted = true;
            } else {
                fieldStarted = true;
                field += ch;
            }
        }
    }
    if (rowStarted) endRow(at);
    return true;
}

void MESSAGE_TALLY::Add(long level, long rule, const std::string& text) {
    ++total;
    if (level >= 1 && level <= 5) ++levels[level];
    RULE_COUNT& line = rules[KEY(rule, level, rule == 0 ? text : std::string())];
    if (line.count == 0) line = {rule, level, 0, text};
    ++line.count;
}

void MESSAGE_TALLY::Add(const RESULT_ROW& row) {
    const auto column = [&](size_t at) { return at < row.columns.size() ? row.columns[at] : std::string(); };
    Add(atol(column(4).c_str()), atol(column(5).c_str()), column(6));
}

void MESSAGE_TALLY::Merge(const MESSAGE_TALLY& other) {
    total += other.total;
    for (int level = 0; level < 6; ++level) levels[level] += other.levels[level];
    for (const auto& [key, line] : other.rules) {
        RULE_COUNT& mine = rules[key];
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
