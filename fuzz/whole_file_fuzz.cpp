// libFuzzer entry of the whole validation path: a broken promise is a crash, so the fuzzer keeps the input.
#include <cstdlib>

#include "fuzz/whole_file_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!whole_file_fuzz::CheckInput(data, size)) abort();
    return 0;
}
