// The host's calls and the start of their count of refused opens.
#include "foundation/files/host_call.h"

#include <cstdint>

#include "foundation/files/file_layer.h"

namespace {

int32_t callDepth = 0;
uint32_t shortagesAtCallStart = 0;

}  // namespace

HOST_CALL::HOST_CALL() {
    if (callDepth++ == 0) shortagesAtCallStart = FileOpenShortages();
}

HOST_CALL::~HOST_CALL() {
    --callDepth;
}

bool ShortageInHostCall() {
    return FileOpenShortages() != shortagesAtCallStart;
}
