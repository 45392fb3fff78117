// Memo and blob fields: value states and marks, size and line limits, the growth of a value's own pool,
// files in and out, and copies between fields (long values through a scratch file, byte for byte).
#include <sys/resource.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "foundation/files/temporary_file.h"
#include "repeating_test_support.h"

namespace {

const char RECORD[] = R"(
[0]
table Record
    memo Notes
    memo Copy
    memo Short size=100
    memo Lines line-length=5 lines=2
    memo OneLine lines=1
    blob Photo
    string Name length=10
)";

// Every byte value, CR, LF, Ctrl-Z and NUL included, repeated to n bytes.
std::string BinaryBytes(size_t n) {
    std::string bytes(n, '\0');
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>((i * 7 + i / 256) % 256);
    return bytes;
}

std::string ValueOf(const SCHEMA_BASE_BLOB_FIELD* field) {
    std::string bytes(static_cast<size_t>(field->GetSize()), '\0');
    EXPECT_EQ(field->Read(bytes.data(), field->GetSize()), 0);
    return bytes;
}

int16_t WriteBytes(SCHEMA_BASE_BLOB_FIELD* field, const std::string& bytes) {
    return field->Write(bytes.data(), static_cast<int32_t>(bytes.size()));
}

class MemoFieldTest : public RecordTreeTest {
protected:
    void SetUp() override {
        RecordTreeTest::SetUp();
        Build(RECORD);
    }

    std::set<std::string> FilesHere() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(Dir())) names.insert(entry.path().string());
        return names;
    }
};

TEST_F(MemoFieldTest, NewFieldsAreBlankAndNamedByTheirType) {
    for (const char* name : {"Notes", "Photo"}) {
        SCHEMA_BASE_BLOB_FIELD* field = Blob(name);
        EXPECT_EQ(field->IsBlank(), 1) << name;
        EXPECT_EQ(field->IsValued(), 0) << name;
        EXPECT_EQ(field->IsModified(), 0) << name;
        EXPECT_EQ(field->GetSize(), 0) << name;
    }
    EXPECT_EQ(TextOf(*Blob("Notes")), "MEMO");
    EXPECT_EQ(TextOf(*Blob("Photo")), "BLOB");
    EXPECT_STREQ(Blob("Notes")->GetTextBuffer().Text(), "MEMO");
    EXPECT_EQ(Blob("Notes")->SetLong(1), -1);
    EXPECT_EQ(Blob("Notes")->GetLong(), 0);
}

TEST_F(MemoFieldTest, StatesAndMarks) {
    SCHEMA_BASE_BLOB_FIELD* notes = Blob("Notes");
    EXPECT_EQ(notes->SetText("hello"), 0);
    EXPECT_EQ(notes->IsValued(), 1);
    EXPECT_EQ(notes->GetSize(), 5);
    EXPECT_EQ(notes->IsModified(), 1);
    EXPECT_EQ(root->IsModified(), 1);
    EXPECT_EQ(handlerCalls, 1);

    root->SetModified(0);
    EXPECT_EQ(notes->SetText(""), 0);
    EXPECT_EQ(notes->IsBlank(), 1);
    EXPECT_EQ(notes->GetSize(), 0);
    EXPECT_EQ(notes->IsModified(), 1);
    EXPECT_EQ(root->IsModified(), 1);
    EXPECT_EQ(handlerCalls, 2);

    root->SetModified(0);
    EXPECT_EQ(notes->SetBlank(), 0);  // already Blank: still marked and reported
    EXPECT_EQ(notes->IsModified(), 1);
    EXPECT_EQ(handlerCalls, 3);

    notes->SetText("abc");
    EXPECT_EQ(notes->SetUnknown(), 0);  // whatever the descriptor allows
    EXPECT_EQ(notes->IsUnknown(), 1);
    EXPECT_EQ(notes->GetSize(), 0);
    EXPECT_EQ(notes->SetInappropriate(), 0);
    EXPECT_EQ(notes->IsInappropriate(), 1);

    const int callsBefore = handlerCalls;
    notes->Reset();
    EXPECT_EQ(notes->IsBlank(), 1);
    EXPECT_EQ(notes->IsModified(), 0);
    EXPECT_EQ(handlerCalls, callsBefore);
}

TEST_F(MemoFieldTest, MaximumSize) {
    SCHEMA_BASE_BLOB_FIELD* field = Blob("Short");
    ASSERT_EQ(field->SetText("old"), 0);
    root->SetModified(0);
    EXPECT_EQ(WriteBytes(field, std::string(101, 'a')), -1);
    EXPECT_EQ(ValueOf(field), "old");
    EXPECT_EQ(field->IsModified(), 0);
    EXPECT_EQ(WriteBytes(field, std::string(100, 'b')), 0);
    EXPECT_EQ(ValueOf(field), std::string(100, 'b'));
}

TEST_F(MemoFieldTest, CapacityGrowsInSteps) {
    struct CASE {
        int32_t maxSize;
        std::vector<int32_t> writes;
        std::vector<int32_t> capacities;
    };
    const CASE cases[] = {
        {0, {10, 1034, 1035, 5}, {1034, 1034, 2059, 2059}},
        {5000, {10}, {5000}},
        {20000, {10, 19000}, {1034, 20000}},
        {20000, {20000}, {21024}},
    };
    const std::string bytes(21000, 'z');
    for (const CASE& c : cases) {
        auto* store = new (pool) MEM_BLOB_DATA(c.maxSize);
        for (size_t i = 0; i < c.writes.size(); ++i) {
            EXPECT_EQ(store->Write(bytes.data(), c.writes[i]), 0);
            EXPECT_EQ(store->Capacity(), c.capacities[i]) << c.maxSize << " after " << c.writes[i];
            EXPECT_EQ(store->GetSize(), c.writes[i]);
        }
        delete store;
    }
}

// A value whose room cannot be computed or had is refused; the process goes on and the old value stays.
TEST_F(MemoFieldTest, ValueTooLargeForMemoryIsRefused) {
    SCHEMA_BASE_BLOB_FIELD* photo = Blob("Photo");
    ASSERT_EQ(photo->SetText("keep"), 0);
    const char small[8] = {};
    EXPECT_EQ(photo->Write(small, INT32_MAX - 100), -1);
    EXPECT_EQ(photo->Write(small, -5), -1);
    EXPECT_EQ(ValueOf(photo), "keep");
}

// Memory the system cannot give for a value ends the process through the fatal-error routine, as every other
// allocation does: a value refused for want of memory would be a load message the submission does not have.
// The value arrives from memory and from a file (a sparse one).
TEST_F(MemoFieldTest, MemoryTheSystemCannotGiveEndsTheProcess) {
    if (ADDRESS_SANITIZER)
        GTEST_SKIP() << "the sanitizer's allocator does not run out under an address-space limit";
    SCHEMA_BASE_BLOB_FIELD* photo = Blob("Photo");
    ASSERT_EQ(photo->SetText("keep"), 0);
    const std::string big(64 << 20, 'x');
    const std::string bigFile = File("big.bin");
    WriteFileBytes(bigFile, "");
    std::filesystem::resize_file(bigFile, big.size());
    const struct {
        const char* how;
        std::function<void()> store;
    } cases[] = {
        {"Write", [&] { WriteBytes(photo, big); }},
        {"LoadFromFile", [&] { photo->LoadFromFile(bigFile.c_str()); }},
    };
    for (const auto& c : cases)
        EXPECT_EXIT(StoreUnderMemoryLimit(c.store), testing::ExitedWithCode(1), "^FATAL ERROR: Cannot allocate pool\n$")
            << c.how;
}

TEST_F(MemoFieldTest, LineLimits) {
    struct CASE {
        const char* text;
        int16_t result;
    };
    const CASE cases[] = {
        {"abcde\nfghij", 0},
        {"abcdef", -1},           // a line of 6
        {"a\nb\nc", -1},          // three lines
        {"abc\r\n", 0},           // one line of 3: CR is not counted
        {"abcde\r\r\nfghij\r\n", 0},
        {"a\nb\nc\r", 0},         // a CR at the very end leaves the last line uncounted
        {"a\nb\n\n", -1},         // an empty line is a line
        {"abcdef\nx", -1},
    };
    SCHEMA_BASE_BLOB_FIELD* lines = Blob("Lines");
    for (const CASE& c : cases) {
        lines->SetText("ok");
        EXPECT_EQ(lines->SetText(c.text), c.result) << c.text;
        EXPECT_EQ(ValueOf(lines), c.result == 0 ? std::string(c.text) : "ok") << c.text;
    }
}

TEST_F(MemoFieldTest, FileLineLimits) {
    struct CASE {
        const char* field;
        std::string bytes;
        int16_t result;
    };
    const CASE cases[] = {
        {"OneLine", "one\ntwo\n", -1},
        {"OneLine", std::string(600, 'x'), 0},         // read in two pieces, counted once
        {"OneLine", std::string(600, 'x') + "\n", 0},
        {"OneLine", "a\n" + std::string(511, 'x'), -1},  // a last line that fills its piece exactly
        {"Lines", "abcde\r\nfghij\r\n", 0},
        {"Lines", "abcdef\n", -1},
        {"Lines", "a\nb\nc\n", -1},
    };
    const std::string path = File("memo.txt");
    for (const CASE& c : cases) {
        WriteFileBytes(path, c.bytes);
        SCHEMA_BASE_BLOB_FIELD* field = Blob(c.field);
        field->SetText("ok");
        EXPECT_EQ(field->LoadFromFile(path.c_str()), c.result) << c.field << " " << c.bytes.size();
        EXPECT_EQ(ValueOf(field), c.result == 0 ? c.bytes : "ok");  // loaded as it is, CR LF kept
    }
}

TEST_F(MemoFieldTest, LoadFromFile) {
    SCHEMA_BASE_BLOB_FIELD* notes = Blob("Notes");
    notes->SetText("stay");
    root->SetModified(0);
    EXPECT_EQ(notes->LoadFromFile(File("missing.txt").c_str()), -1);
    EXPECT_EQ(ValueOf(notes), "stay");
    EXPECT_EQ(notes->IsModified(), 0);

    WriteFileBytes(File("empty.txt"), "");
    EXPECT_EQ(notes->LoadFromFile(File("empty.txt").c_str()), 0);
    EXPECT_EQ(notes->IsBlank(), 1);
    EXPECT_EQ(notes->IsModified(), 1);

    WriteFileBytes(File("long.txt"), std::string(101, 'a'));
    Blob("Short")->SetText("old");
    EXPECT_EQ(Blob("Short")->LoadFromFile(File("long.txt").c_str()), -1);
    EXPECT_EQ(ValueOf(Blob("Short")), "old");

    auto* store = new (pool) MEM_BLOB_DATA(0);
    store->Write("x", 1);
    EXPECT_EQ(store->LoadFromFile(File("missing.txt").c_str()), 0);  // the store itself: Blank
    EXPECT_EQ(store->GetState(), BIU_BLANK);
    delete store;
}

TEST_F(MemoFieldTest, ReadNeedsRoomForTheWholeValue) {
    SCHEMA_BASE_BLOB_FIELD* notes = Blob("Notes");
    notes->SetText("abcdef");
    char buffer[8];
    memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(notes->Read(buffer, 5), -1);
    EXPECT_EQ(buffer[0], '#');
    EXPECT_EQ(notes->Read(buffer, 6), 0);
    EXPECT_EQ(std::string(buffer, 7), "abcdef#");  // no terminator
}

TEST_F(MemoFieldTest, FilesKeepBinaryBytesExactly) {
    SCHEMA_BASE_BLOB_FIELD* photo = Blob("Photo");
    const std::string bytes = BinaryBytes(40000);
    ASSERT_EQ(WriteBytes(photo, bytes), 0);
    const std::string path = File("photo.bin");
    EXPECT_EQ(photo->SaveToFile(path.c_str()), 0);
    EXPECT_EQ(ReadFileBytes(path), bytes);
    photo->SetBlank();
    EXPECT_EQ(photo->LoadFromFile(path.c_str()), 0);
    EXPECT_EQ(ValueOf(photo), bytes);

    photo->SetUnknown();
    EXPECT_EQ(photo->SaveToFile(path.c_str()), 0);  // the state is not written
    EXPECT_EQ(ReadFileBytes(path), "");
    EXPECT_EQ(photo->SaveToFile(File("no/such/dir/x.bin").c_str()), -1);
}

TEST_F(MemoFieldTest, AssignBetweenKinds) {
    Field("Name")->SetText("abc");
    SCHEMA_BASE_BLOB_FIELD* notes = Blob("Notes");
    EXPECT_EQ(notes->Assign(*Field("Name")), 0);
    EXPECT_EQ(ValueOf(notes), "abc");
    EXPECT_EQ(Field("Name")->Assign(*notes), 0);
    EXPECT_EQ(TextOf(*Field("Name")), "MEMO");

    Blob("Copy")->SetText("x");
    Blob("Photo")->SetUnknown();
    EXPECT_EQ(Blob("Copy")->Assign(*Blob("Photo")), 0);
    EXPECT_EQ(Blob("Copy")->IsUnknown(), 1);
}

// Values above 20,000 bytes travel through a scratch file that is gone afterwards; the bytes arrive exactly.
TEST_F(MemoFieldTest, LongValuesTakeTheFileRoad) {
    const std::string bytes = BinaryBytes(25000);
    ASSERT_EQ(WriteBytes(Blob("Notes"), bytes), 0);
    const std::set<std::string> before = FilesHere();
    EXPECT_EQ(Blob("Copy")->Assign(*Blob("Notes")), 0);
    EXPECT_EQ(ValueOf(Blob("Copy")), bytes);
    EXPECT_EQ(Blob("Photo")->Assign(*Blob("Notes")), 0);  // a memo's bytes into a blob
    EXPECT_EQ(ValueOf(Blob("Photo")), bytes);
    EXPECT_EQ(FilesHere(), before);

    Blob("Short")->SetText("old");
    EXPECT_EQ(Blob("Short")->Assign(*Blob("Notes")), -1);  // the target's own limit
    EXPECT_EQ(ValueOf(Blob("Short")), "old");
    EXPECT_EQ(FilesHere(), before);

    // A temporary directory where no file can be made refuses the copy; the target keeps its value.
    SetTempDirectory(File("no-such-directory").c_str());
    const int16_t result = Blob("Short")->Assign(*Blob("Notes"));
    SetTempDirectory(nullptr);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(ValueOf(Blob("Short")), "old");
}

TEST_F(MemoFieldTest, ValuesUpTo20000BytesTakeTheMemoryRoad) {
    const std::string bytes = BinaryBytes(20000);
    ASSERT_EQ(WriteBytes(Blob("Photo"), bytes), 0);
    SetTempDirectory(File("no-such-directory").c_str());  // a scratch file could not be made there
    const int16_t result = Blob("Copy")->Assign(*Blob("Photo"));
    SetTempDirectory(nullptr);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ValueOf(Blob("Copy")), bytes);
}

}  // namespace
