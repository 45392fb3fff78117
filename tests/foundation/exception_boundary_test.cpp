// The exception boundary of the host's entries: memory that cannot be had ends through the fatal-error
// routine, any other exception becomes the entry's failure value, and nothing passes the boundary.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "foundation/memory/exception_boundary.h"

namespace {

enum THROWN { THROW_NOTHING, THROW_BAD_ALLOC, THROW_ARRAY_LENGTH, THROW_OTHER, THROW_INT };

int16_t Entry(THROWN thrown) try {
    switch (thrown) {
    case THROW_BAD_ALLOC:
        throw std::bad_alloc();
    case THROW_ARRAY_LENGTH:
        throw std::bad_array_new_length();
    case THROW_OTHER:
        throw std::runtime_error("not ours");
    case THROW_INT:
        throw 3;
    case THROW_NOTHING:
        break;
    }
    return 7;
} RAVOK_EXCEPTION_BOUNDARY(return -1)

int dropped = 0;
void VoidEntry(bool throwing) try {
    if (throwing) throw std::logic_error("not ours");
} RAVOK_EXCEPTION_BOUNDARY(++dropped)

TEST(ExceptionBoundaryTest, OtherExceptionsGiveTheFailureValue) {
    EXPECT_EQ(Entry(THROW_NOTHING), 7);
    EXPECT_EQ(Entry(THROW_OTHER), -1);
    EXPECT_EQ(Entry(THROW_INT), -1);
    VoidEntry(false);
    EXPECT_EQ(dropped, 0);
    VoidEntry(true);
    EXPECT_EQ(dropped, 1);
}

TEST(ExceptionBoundaryTest, MemoryThatCannotBeHadIsTheFatalOutOfMemory) {
    for (THROWN thrown : {THROW_BAD_ALLOC, THROW_ARRAY_LENGTH})
        EXPECT_EXIT(Entry(thrown), testing::ExitedWithCode(1), "^FATAL ERROR: Out of main memory\n$");
}

}  // namespace
