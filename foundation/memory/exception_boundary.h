// Where C++ exceptions stop: every callback that C code (expat) makes into the library ends in
// RAVOK_EXCEPTION_BOUNDARY, as the handler of a function-try-block:
//
//     void Callback(...) try {
//         ...
//     } RAVOK_EXCEPTION_BOUNDARY(return)
//
// Every entry that a host calls (the C interface, the record interface, the exported row-set members) runs
// in HostEntry (foundation/files/host_call.h), which catches with this boundary and also begins the call's
// count of refused opens.
//
// No exception may leave the library: a host written in C cannot catch it, and one thrown through C
// frames skips the state that the C code would have restored.
//
// Memory that cannot be had (std::bad_alloc, from operator new or a container) ends the process through
// the fatal-error routine with its out-of-memory text, exactly as an exhausted pool or heap block does. A
// process-wide new-handler would reach the same end with less code, but the new-handler and operator new
// belong to the host, which may have threads of its own allocating while we run: the library catches, and
// never installs or replaces either. Any other exception runs the statement given (the entry's failure
// value); none is thrown by our own code. The forced unwinding of a cancelled thread is not an error of
// ours and passes on untouched.
//
// Never use this to turn an allocation failure inside the library into a refusal: a run that went on
// without the memory would give other findings than the submission has.
#pragma once

#include <cxxabi.h>

#include <new>

#include "foundation/memory/fatal_error.h"

#define RAVOK_EXCEPTION_BOUNDARY(onOtherException) \
    catch (abi::__forced_unwind&) {                \
        throw;                                     \
    }                                              \
    catch (const std::bad_alloc&) {                \
        OutOfMemory();                             \
    }                                              \
    catch (...) {                                  \
        onOtherException;                          \
    }
