// Placeholder entry point until the library's lifetime is in place.
#include "include/ravok.h"

int32_t DllEntryPoint(void*, uint32_t, void*) {
    return 1;
}
