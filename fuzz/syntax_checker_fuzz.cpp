// libFuzzer entry of the XML syntax checker: a broken promise is a crash, so the fuzzer keeps the input.
#include <cstdlib>

#include "fuzz/syntax_checker_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!syntax_checker_fuzz::CheckInput(data, size)) abort();
    return 0;
}
