// Memory pools and the fatal-error routine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "foundation/memory/fatal_error.h"
#include "foundation/memory/pool.h"

namespace {

// Deriving from NEW_VIA_POOL is what lets the tests place it with new (&pool); the initial value
// shows that the constructor ran there.
struct SMALL : NEW_VIA_POOL {
    int32_t value = 7;
};

TEST(PoolTest, ExactFillSucceedsAndOneMoreByteIsFatal) {
    POOL pool(1024);
    pool.Allocate(1000);
    // The first request is padded up to POOL_ALIGNMENT, and the pad counts as used, so this asks
    // for exactly what is left of 1024; with an alignment of 16, 1000 leaves a pad of 8 and this
    // asks for 16.
    pool.Allocate(24 - (POOL_ALIGNMENT - 1000 % POOL_ALIGNMENT) % POOL_ALIGNMENT);
    EXPECT_EQ(pool.Used(), 1024);
    // The anchored pattern requires a one-line report that names the pool's size.
    EXPECT_EXIT(pool.Allocate(1), testing::ExitedWithCode(1), "^FATAL ERROR: Memory pool empty \\(1024\\)\n$");
}

TEST(PoolTest, SixtyFourKLimitAppliesToRawRequestsOnly) {
    POOL pool(200000);
    EXPECT_NE(pool.Allocate64K(65520), nullptr);
    // 65520 bytes is the most that Allocate64K and HeapAllocate take; AllocateObject has no such
    // limit.
    EXPECT_EXIT(pool.Allocate64K(65521), testing::ExitedWithCode(1), "FATAL ERROR: 64K violation");
    EXPECT_NE(pool.AllocateObject(100000), nullptr);
    EXPECT_EXIT(HeapAllocate(65521), testing::ExitedWithCode(1), "FATAL ERROR: 64K violation");
}

TEST(PoolTest, ReleaseIsLastInFirstOut) {
    POOL pool(4096);
    const int32_t before = pool.Used();
    SMALL* a = new (&pool) SMALL;
    SMALL* b = new (&pool) SMALL;
    EXPECT_EQ(a->PoolOf(), &pool);
    EXPECT_EQ(b->value, 7);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % POOL_ALIGNMENT, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % POOL_ALIGNMENT, 0u);
    delete a;  // frees b as well
    EXPECT_EQ(pool.Used(), before);
    // b was released along with a, so deleting it again is out of stack order and fatal.
    EXPECT_EXIT(delete b, testing::ExitedWithCode(1), "FATAL ERROR: Stack-Order Violation");
}

TEST(PoolTest, ReleasingTheLastObjectTwiceIsHarmless) {
    POOL pool(4096);
    void* object = pool.AllocateObject(32);
    ReleaseToPool(object);
    const int32_t used = pool.Used();
    // A second release of the top object changes nothing.
    ReleaseToPool(object);
    EXPECT_EQ(pool.Used(), used);
}

TEST(PoolTest, ObjectWithoutOwnerIsNotReleased) {
    // A header laid out by hand: with no owner, ReleaseToPool answers 0.
    alignas(std::max_align_t) char storage[POOL_HEADER_SIZE + 16] = {};
    auto* header = reinterpret_cast<POOL_OBJECT_HEADER*>(storage);
    header->owner = nullptr;
    header->mark = 99;
    EXPECT_EQ(ReleaseToPool(storage + POOL_HEADER_SIZE), 0);
}

TEST(PoolTest, StringCopies) {
    POOL pool(1024);
    // A null source gives null, but an empty string gives a real empty copy.
    EXPECT_EQ(pool.StrDup(nullptr), nullptr);
    char* empty = pool.StrDup("");
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty, "");
    EXPECT_STREQ(pool.StrNDup("abcdef", 3), "abc");
    EXPECT_STREQ(pool.StrDup("hello"), "hello");
}

TEST(PoolTest, DefaultPoolLifecycle) {
    CreateDefaultPool(1024);
    ASSERT_NE(DefaultPool, nullptr);
    EXPECT_EQ(DefaultPool->Size(), 1024);
    FreeDefaultPool();
    EXPECT_EQ(DefaultPool, nullptr);
}

// Registered with atexit, it calls FatalError again while the first call is exiting; the test
// expects no second report.
void RaiseSecondFatal() {
    FatalError("second %d", 2);
}

TEST(FatalErrorTest, PrintsOnceAndExitsWithOne) {
    EXPECT_EXIT(FatalError("broken %s", "index"), testing::ExitedWithCode(1), "^FATAL ERROR: broken index\n$");
}

TEST(FatalErrorTest, SecondFatalWhileExitingPrintsNothing) {
    EXPECT_EXIT(
        {
            atexit(RaiseSecondFatal);
            FatalError("first");
        },
        testing::ExitedWithCode(1), "^FATAL ERROR: first\n$");
}

TEST(FatalErrorTest, LongTextIsCutToTheBuffer) {
    // The 2000 characters are cut to 511 after the prefix.
    std::string longText(2000, 'x');
    EXPECT_EXIT(FatalError("%s", longText.c_str()), testing::ExitedWithCode(1),
                "^FATAL ERROR: x{511}\n$");
}

}  // namespace
