// Reading a result file's rows back, each with where it ends.
#include "tools/validate_host/result_rows.h"

#include <unistd.h>

#include <cerrno>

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
