// REGEXP over POSIX regcomp/regexec/regfree. A match counts only when it covers the whole
// text; POSIX leftmost-longest matching makes that a test of membership in the pattern's language.
#include "foundation/text/pattern.h"

#include "foundation/port/c_locale.h"

REGEXP::REGEXP() : compiled(static_cast<regex_t*>(PoolOf()->Allocate(static_cast<int32_t>(sizeof(regex_t))))), status(-1) {}

REGEXP::~REGEXP() {
    Free();
}

int16_t REGEXP::Compile(const char* pattern, int16_t ignoreCase) {
    Free();
    C_LOCALE_SCOPE locale;  // bytes above 127 are plain bytes, whatever the host's locale
    const int code = regcomp(compiled, pattern == nullptr ? "" : pattern, REG_EXTENDED | (ignoreCase ? REG_ICASE : 0));
    status = static_cast<int16_t>(~code);
    if (code == 0) status = 0;
    return status;
}

int16_t REGEXP::Match(const char* text) {
    if (status != 0 || text == nullptr) return 0;
    regmatch_t match;
    C_LOCALE_SCOPE locale;
    if (regexec(compiled, text, 1, &match, 0) != 0) return 0;
    return match.rm_so == 0 && match.rm_eo >= 0 && text[match.rm_eo] == '\0';
}

void REGEXP::Free() {
    if (status == 0) regfree(compiled);
    status = -1;
}
