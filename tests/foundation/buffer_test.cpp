// String buffers: the cut flag and capacity rules of the write buffer, and the read buffer's
// ownership of its copy.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>

#include "foundation/text/buffer.h"

namespace {

TEST(ExternalBufferTest, CapacityIsSizeLessOne) {
    char array[8];
    EXTERNAL_BUFFER buffer(array, sizeof array);
    EXPECT_EQ(buffer.text, array);
    EXPECT_EQ(buffer.capacity, 7);
}

TEST(ExternalBufferTest, ExactCapacityIsKeptWhole) {
    char array[8];
    memset(array, 'x', sizeof array);
    EXTERNAL_BUFFER buffer(array, sizeof array);
    EXPECT_EQ(buffer.SetText("1234567"), 0);
    EXPECT_STREQ(array, "1234567");
    EXPECT_EQ(buffer.SetText("12345678"), 1);  // one more: cut to the capacity, and said so
    EXPECT_STREQ(array, "1234567");
    EXPECT_EQ(buffer.SetText("a much longer text than eight"), 1);
    EXPECT_STREQ(array, "a much ");
    EXPECT_EQ(buffer.SetText(""), 0);
    EXPECT_STREQ(array, "");
}

TEST(ExternalBufferTest, NeverWritesPastTheArray) {
    char storage[16];
    memset(storage, '#', sizeof storage);
    EXTERNAL_BUFFER buffer(storage + 4, 5);
    EXPECT_EQ(buffer.SetText("abcdefghijkl"), 1);
    EXPECT_STREQ(storage + 4, "abcd");
    for (int i = 0; i < 4; ++i) EXPECT_EQ(storage[i], '#');
    for (int i = 9; i < 16; ++i) EXPECT_EQ(storage[i], '#');
}

TEST(ExternalBufferTest, SizeOneHoldsOnlyTheEmptyText) {
    char array[1] = {'x'};
    EXTERNAL_BUFFER buffer(array, 1);
    EXPECT_EQ(buffer.capacity, 0);
    EXPECT_EQ(buffer.SetText("a"), 1);
    EXPECT_EQ(array[0], '\0');
    EXPECT_EQ(buffer.SetText(""), 0);
}

TEST(ExternalBufferTest, SizeZeroWritesNothing) {
    char array[1] = {'x'};
    EXTERNAL_BUFFER buffer(array, 0);
    EXPECT_EQ(buffer.capacity, 0);
    EXPECT_EQ(buffer.SetText("abc"), 1);
    EXPECT_EQ(array[0], 'x');
}

TEST(ExternalBufferTest, NullClearsAndOwnTextIsLeftAlone) {
    char array[8] = "abc";
    EXTERNAL_BUFFER buffer(array, sizeof array);
    EXPECT_EQ(buffer.SetText(buffer.text), 0);
    EXPECT_STREQ(array, "abc");
    EXPECT_EQ(buffer.SetText(nullptr), 0);
    EXPECT_STREQ(array, "");
    strcpy(array, "xyz");
    buffer.Clear();
    EXPECT_STREQ(array, "");
}

TEST(ExternalBufferTest, TextsLongerThanSixteenBitsAreCutToo) {
    std::string huge(65536 + 3, 'q');  // its length's low 16 bits (3) would fit the capacity
    char array[8];
    EXTERNAL_BUFFER buffer(array, sizeof array);
    EXPECT_EQ(buffer.SetText(huge.c_str()), 1);
    EXPECT_STREQ(array, "qqqqqqq");
}

// A write buffer that records its Reserve calls, to show SetText and Clear ask first.
class RECORDING_BUFFER : public EXTERNAL_BUFFER {
public:
    RECORDING_BUFFER(char* array, uint16_t size) : EXTERNAL_BUFFER(array, size) {}
    void Reserve(uint32_t length, int16_t flag) override {
        lastLength = static_cast<int64_t>(length);
        lastFlag = flag;
        ++calls;
    }
    int64_t lastLength = -1;
    int16_t lastFlag = -1;
    int calls = 0;
};

TEST(ExternalBufferTest, ReserveIsAskedBeforeWriting) {
    char array[8];
    RECORDING_BUFFER buffer(array, sizeof array);
    BASE_BUFFER& base = buffer;
    base.SetText("hello world");
    EXPECT_EQ(buffer.lastLength, 11);
    EXPECT_EQ(buffer.lastFlag, 0);
    base.Clear();
    EXPECT_EQ(buffer.lastLength, 0);
    EXPECT_EQ(buffer.calls, 2);
}

TEST(StandardReadBufferTest, ViewDoesNotOwnOrFree) {
    char* text = new char[4];
    strcpy(text, "abc");
    {
        STANDARD_READ_BUFFER view(text, 0);
        EXPECT_EQ(view.owns, 0);
        EXPECT_EQ(view.text, text);
    }
    EXPECT_STREQ(text, "abc");  // still ours (AddressSanitizer would report a use after free)
    delete[] text;
}

TEST(StandardReadBufferTest, CopyIsOwnedAndIndependent) {
    char text[] = "abc";
    STANDARD_READ_BUFFER copy(text, 1);
    EXPECT_EQ(copy.owns, 1);
    EXPECT_NE(copy.text, text);
    text[0] = 'x';
    EXPECT_STREQ(copy.Text(), "abc");
}

STANDARD_READ_BUFFER MakeOwned(const char* text) {
    STANDARD_READ_BUFFER buffer(text, 1);
    return buffer;
}

// Short copies are kept inside the buffer, longer ones on the heap: both kinds, and an owned text replaced
// by either, are copied, moved and assigned without a leak or a second free.
TEST(StandardReadBufferTest, ByValueNeitherLeaksNorFreesTwice) {
    const std::string longText(40, 'v');
    for (const char* value : {"value", longText.c_str()}) {
        SCOPED_TRACE(value);
        STANDARD_READ_BUFFER returned = MakeOwned(value);
        EXPECT_STREQ(returned.Text(), value);
        STANDARD_READ_BUFFER copied(returned);
        EXPECT_NE(copied.text, returned.text);
        EXPECT_STREQ(copied.Text(), value);
        STANDARD_READ_BUFFER moved(std::move(copied));
        EXPECT_STREQ(moved.Text(), value);
        EXPECT_EQ(moved.owns, 1);
        for (const char* other : {"other", longText.c_str()}) {
            STANDARD_READ_BUFFER assigned(other, 1);
            assigned = returned;
            EXPECT_STREQ(assigned.Text(), value);
            assigned = MakeOwned(other);
            EXPECT_STREQ(assigned.Text(), other);
            assigned = STANDARD_READ_BUFFER("view", 0);
            EXPECT_STREQ(assigned.Text(), "view");
            EXPECT_EQ(assigned.owns, 0);
        }
        const BASE_READ_BUFFER& base = returned;  // passed on as a value to store
        EXPECT_STREQ(base.text, value);
    }
}

TEST(StandardReadBufferTest, DestroyedThroughTheBase) {
    BASE_READ_BUFFER* buffer = new STANDARD_READ_BUFFER("heap", 1);
    delete buffer;  // the virtual destructor frees the copy (LeakSanitizer checks)
}

}  // namespace
