// REGEXP over POSIX regcomp/regexec/regfree. A match counts only when it covers the whole
// text; POSIX leftmost-longest matching makes that a test of membership in the pattern's language.
#include "foundation/text/pattern.h"

#include <cerrno>

#include "foundation/memory/fatal_error.h"
#include "foundation/port/c_locale.h"

REGEXP::REGEXP() : compiled(static_cast<regex_t*>(PoolOf()->Allocate(static_cast<int32_t>(sizeof(regex_t))))), status(-1) {}

REGEXP::~REGEXP() {
    Free();
}

int16_t REGEXP::Compile(const char* pattern, int16_t ignoreCase) {
    Free();
    C_LOCALE_SCOPE locale;  // bytes above 127 are plain bytes, whatever the host's locale
    const int code = regcomp(compiled, pattern == nullptr ? "" : pattern, REG_EXTENDED | (ignoreCase ? REG_ICASE : 0));
    // Not a fault of the pattern: a pattern that never matches would turn every valid code into a finding.
    if (code == REG_ESPACE) OutOfMemory();
    status = static_cast<int16_t>(~code);
    if (code == 0) status = 0;
    return status;
}

int16_t REGEXP::Match(const char* text) {
    if (status != 0 || text == nullptr) return 0;
    regmatch_t match;
    C_LOCALE_SCOPE locale;
    // A match that could not be tried for want of memory is not an answer: taken for "no match", it would
    // turn a valid code into a finding. glibc's regexec gives REG_NOMATCH for that too, with the
    // allocator's ENOMEM left in errno. The allocator can also leave ENOMEM behind when it found the memory
    // another way, so such an answer is tried once more, and only a second one is memory that cannot be had.
    int code = REG_NOMATCH;
    for (int attempt = 1;; ++attempt) {
        errno = 0;
        code = regexec(compiled, text, 1, &match, 0);
        const bool outOfMemory = code == REG_ESPACE || (code == REG_NOMATCH && errno == ENOMEM);
        if (!outOfMemory) break;
        if (attempt == 2) OutOfMemory();
    }
    if (code != 0) return 0;
    return match.rm_so == 0 && match.rm_eo >= 0 && text[match.rm_eo] == '\0';
}

void REGEXP::Free() {
    if (status == 0) regfree(compiled);
    status = -1;
}
