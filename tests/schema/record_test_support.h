// Helpers of the record tests: schema-built records made from schema text, property and code-to-text indexes
// written from key/value pairs, and a fixture that checks that each record gives its whole pool back.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "foundation/index/btree.h"
#include "foundation/index/property_server.h"
#include "foundation/index/sxref.h"
#include "foundation/memory/pool.h"
#include "foundation/memory/pool_sizes.h"
#include "schema/as_text_reader.h"
#include "schema/pax2_defined_mem_dm_schema.h"
#include "schema_test_support.h"

typedef std::vector<std::pair<std::string, std::string>> KEY_VALUES;

// A record with one field of every kind: the numbers follow the member order, lists and list-arrays count
// their current element, arrays and list-arrays each element.
inline const char RECORD_SCHEMA[] = R"(
[0]
table Patient
    string Name length=10 biu
    string Code length=4 kind=numeric biu
    masked Phone mask="(999) 999-9999" biu
    filename Picture length=64 must-exist biu
    dirname Folder length=32 overwrite-warning biu
    bool Alive biu
    byte Score min=1 max=20 biu
    short Delta min=-5 biu
    long Count max=1000 biu
    float Weight decimals=2 min=0.5 max=500 biu
    fixed Height decimals=1 biu
    date Born biu
    time Arrived biu
    datetime Left biu
    memo Notes size=100000 line-length=80 lines=50
    memo Short size=0
    blob Photo size=10
    array Slots dimension=3
        long Slot
    list Injuries max=20
        aggregate Injury
            string Icd length=8 biu
            byte Severity biu
    listarray Scores dimension=2
        short Score2
    link Doctor
        string DoctorName length=20
    aggregate Address
        string Street length=30
)";
constexpr uint16_t RECORD_FIELD_COUNT = 33;

// Writes a key/value index: the property index's shape (long keys, 2048-byte blocks) or the code-to-text
// index's (entries of up to 96 bytes).
inline void WriteKeyValueIndex(const std::string& path, bool propertyShape, const KEY_VALUES& entries) {
    POOL pool(1 << 18);
    const int16_t made = propertyShape ? PROPERTY_SERVER2::CreateIndex(&pool, path.c_str())
                                       : SXREF::Create(&pool, path.c_str());
    ASSERT_EQ(made, 0) << path;
    auto* btree = new (&pool) BTREE(&pool, path.c_str(), OpenUpdate, 8, HALT_ON_FAILURE);
    btree->SetCallbacks(nullptr, SxrefEntryLength);
    for (const auto& entry : entries) {
        std::string bytes(entry.first.size() + entry.second.size() + 2, '\0');
        btree->Insert(SXREF::MakeEntry(bytes.data(), entry.first.c_str(), entry.second.c_str()), 0, BtreeFindLast);
    }
    delete btree;
}

// Each test makes records from schema text in its temporary directory, in a pool of the record's size.
class SchemaRecordTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        pool = new POOL(RECORD_POOL_SIZE);
    }
    void TearDown() override {
        delete reader;
        delete record;
        if (!HasFatalFailure()) {
            EXPECT_EQ(pool->Used(), 0) << "the record gives its whole pool back";
        }
        delete pool;
        TempDirTest::TearDown();
    }

    // The record over the schema text, with a property index of these entries (none: no index at all) and,
    // when codes are given, a code-to-text reader over them.
    template <typename RECORD = PAX2_DEFINED_MEM_DM_SCHEMA_WITH_ASTEXT>
    RECORD* Make(const char* schemaText, const KEY_VALUES* properties = nullptr, const KEY_VALUES* codes = nullptr) {
        WriteFileBytes(File("VUDE.PAX"), CompileOrFail(schemaText));
        std::string propertyPath;
        if (properties != nullptr) {
            propertyPath = File("VUDE.IDX");
            WriteKeyValueIndex(propertyPath, true, *properties);
        }
        auto* made = new (pool) RECORD(File("VUDE.PAX").c_str(), 0, propertyPath.c_str());
        record = made;
        if (codes != nullptr) {
            WriteKeyValueIndex(File("ASTEXT.IDX"), false, *codes);
            reader = new (pool) AS_TEXT_READER(made, File("ASTEXT.IDX").c_str(), 0);
            made->asTextReader = reader;
        }
        return made;
    }

    // The number of the field at path; fails the test when there is none.
    uint16_t N(const char* path) {
        const uint16_t n = record->GetFieldIndex(path);
        EXPECT_NE(n, RAVOK_NO_FIELD) << path;
        return n;
    }

    std::string Value(uint16_t n) {
        char buffer[256];
        EXPECT_EQ(record->GetValue(n, buffer, sizeof buffer), 0) << n;
        return buffer;
    }

    std::string Text(uint16_t n, const char* name, int16_t expectedStatus = 0) {
        char out[256] = "(untouched)";
        EXPECT_EQ(record->GetProperty(n, name, out, sizeof out), expectedStatus) << n << " " << name;
        return out;
    }

    POOL* pool = nullptr;
    PAX2_DEFINED_MEM_DM_SCHEMA_WITH_ASTEXT* record = nullptr;
    AS_TEXT_READER* reader = nullptr;
};
