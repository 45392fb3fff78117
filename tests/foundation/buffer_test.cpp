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

// Whether the buffer's text lies in the buffer itself rather than on the heap or in the caller's memory.
bool HeldInside(const STANDARD_READ_BUFFER& buffer) {
    const auto* start = reinterpret_cast<const char*>(&buffer);
    return buffer.text >= start && buffer.text < start + sizeof buffer;
}

// Copies of up to 31 characters are kept inside the buffer, longer ones on the heap. Each kind, at the
// boundary and past it, and an owned text replaced by either, is copied, moved and assigned without a leak,
// a second free or a text left pointing into another buffer (the sanitizers check the frees; the positions
// are checked here).
TEST(StandardReadBufferTest, ByValueNeitherLeaksNorFreesTwice) {
    const std::string longText(40, 'v');
    for (const size_t length : {size_t{0}, size_t{5}, size_t{31}, size_t{32}, size_t{33}, size_t{40}}) {
        const std::string text(length, 'a');
        const char* value = text.c_str();
        const bool inside = length < 32;
        SCOPED_TRACE(length);
        STANDARD_READ_BUFFER returned = MakeOwned(value);
        EXPECT_STREQ(returned.Text(), value);
        EXPECT_EQ(HeldInside(returned), inside);
        STANDARD_READ_BUFFER copied(returned);
        EXPECT_NE(copied.text, returned.text);
        EXPECT_STREQ(copied.Text(), value);
        EXPECT_EQ(HeldInside(copied), inside);
        STANDARD_READ_BUFFER moved(std::move(copied));
        EXPECT_STREQ(moved.Text(), value);
        EXPECT_EQ(moved.owns, 1);
        EXPECT_EQ(HeldInside(moved), inside);
        for (const char* other : {"other", longText.c_str()}) {
            STANDARD_READ_BUFFER assigned(other, 1);
            assigned = returned;
            EXPECT_STREQ(assigned.Text(), value);
            EXPECT_EQ(HeldInside(assigned), inside);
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

// A buffer assigned itself, by copy or by move, keeps its own text in its own place.
TEST(StandardReadBufferTest, AssignedItselfKeepsItsText) {
    const std::string longText(40, 'w');
    for (const char* value : {"short", longText.c_str()}) {
        SCOPED_TRACE(value);
        STANDARD_READ_BUFFER buffer(value, 1);
        const bool inside = HeldInside(buffer);
        STANDARD_READ_BUFFER& same = buffer;  // hides the self-assignment from the compiler's warning
        buffer = same;
        EXPECT_STREQ(buffer.Text(), value);
        EXPECT_EQ(buffer.owns, 1);
        EXPECT_EQ(HeldInside(buffer), inside);
        buffer = std::move(same);
        EXPECT_STREQ(buffer.Text(), value);
        EXPECT_EQ(buffer.owns, 1);
        EXPECT_EQ(HeldInside(buffer), inside);
    }
}

TEST(StandardReadBufferTest, DestroyedThroughTheBase) {
    BASE_READ_BUFFER* buffer = new STANDARD_READ_BUFFER("heap", 1);
    delete buffer;  // the virtual destructor frees the copy (LeakSanitizer checks)
}

}  // namespace
