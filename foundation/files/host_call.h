// Where the host's calls come into the library: every export of the C interface, every operation of the
// record interface, every exported row-set member and the load hook run their bodies through HostEntry,
// which is the exception boundary and the start of the call's count of opens refused for want of
// descriptors or memory. Such a refusal is the state of the process in the call that met it: one met
// between two calls of a run (in the host's VudeFileVersion, say) is none of the run's. Being the one
// wrapper of every entry, it cannot be left out of one.
#pragma once

#include <type_traits>

#include "foundation/memory/exception_boundary.h"

// One of the host's calls while it lasts. A host's row set may call the library from inside another call:
// only the outermost call begins a count.
class HOST_CALL {
public:
    HOST_CALL();
    ~HOST_CALL();
    HOST_CALL(const HOST_CALL&) = delete;
    HOST_CALL& operator=(const HOST_CALL&) = delete;
};

// An open was refused for want of descriptors or memory (FileOpenShortages) since the host's current call
// began; between calls, since the last one began.
bool ShortageInHostCall();

// Runs body as one of the host's calls: its result, or failure when an exception ends it (memory that
// cannot be had ends the process, as RAVOK_EXCEPTION_BOUNDARY says).
template <typename RESULT, typename BODY>
RESULT HostEntry(std::type_identity_t<RESULT> failure, BODY&& body) {
    const HOST_CALL call;
    try {
        return body();
    }
    RAVOK_EXCEPTION_BOUNDARY(return failure)
}

// The same for a call without a result.
template <typename BODY>
void HostEntry(BODY&& body) {
    const HOST_CALL call;
    try {
        body();
    }
    RAVOK_EXCEPTION_BOUNDARY(return)
}
