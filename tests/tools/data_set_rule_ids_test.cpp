// The rule-id index of every edition's data set, as the build compiles it: an entry for every value field of
// the edition's record and for nothing else, ids in a block of their own that no edit check uses, and a ":Field" tag for every
// list member naming its path as the edit checks write it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>

#include "foundation/index/btree.h"
#include "foundation/index/sxref.h"
#include "foundation/memory/pool.h"
#include "schema/field_info.h"
#include "schema/schema_file.h"
#include "support/data_sets.h"
#include "support/key_value_source.h"
#include "support/temp_dir.h"

namespace {

// The edit checks use ids up to this; the load messages keep above it.
constexpr long HIGHEST_CHECK_RULE = 11000;

// Value field name -> its path ("Age", "AisCodes[].AisSeverity"), and the names inside lists.
void CollectValueFields(const SCHEMA_FIELD_INFO* info, const std::string& path, std::map<std::string, std::string>* paths) {
    const uint16_t type = info->GetType();
    if (IsScalarType(type)) {
        (*paths)[info->Name()] = path;
        return;
    }
    if (type == MDM_LIST) {
        const auto* item = static_cast<const SCHEMA_FIELD_INFO_CONTAINER*>(
            static_cast<const SCHEMA_LIST_FIELD_INFO*>(info)->element);
        for (uint16_t i = 0; i < item->memberCount; ++i)
            CollectValueFields(item->members[i], path + "[]." + item->members[i]->Name(), paths);
        return;
    }
    ASSERT_TRUE(IsContainerType(type)) << path;
    const auto* container = static_cast<const SCHEMA_FIELD_INFO_CONTAINER*>(info);
    for (uint16_t i = 0; i < container->memberCount; ++i) {
        const std::string name = container->members[i]->Name();
        CollectValueFields(container->members[i], path.empty() ? name : path + "." + name, paths);
    }
}

// The source's entries by key; a key given twice fails the test.
std::map<std::string, std::string> ReadSource(const std::string& source) {
    std::map<std::string, std::string> entries;
    for (const auto& [key, value] : ReadKeyValueSource(source))
        EXPECT_TRUE(entries.emplace(key, value).second) << "repeated key: " << key;
    return entries;
}

class DataSetRuleIdsTest : public TempDirTest, public ::testing::WithParamInterface<std::string> {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        root = LoadSchemaTable(&pool, (DataSetDir(GetParam()) + "/VUDE.PAX").c_str(), 0);
        ASSERT_NE(root, nullptr);
        CollectValueFields(root, "", &paths);
        entries = ReadSource(DataSetSourceDir(GetParam()) + "/ruleid.txt");
    }
    void TearDown() override {
        if (root != nullptr) delete root;
        TempDirTest::TearDown();
    }

    POOL pool{1 << 20};
    SCHEMA_FIELD_INFO* root = nullptr;
    std::map<std::string, std::string> paths;
    std::map<std::string, std::string> entries;
};

TEST_P(DataSetRuleIdsTest, EveryKeyNamesAFieldAndEveryValueParses) {
    std::set<long> ids;
    for (const auto& [key, value] : entries) {
        const size_t suffix = key.rfind(":Field");
        if (suffix != std::string::npos && suffix + 6 == key.size()) {
            const std::string name = key.substr(0, suffix);
            ASSERT_TRUE(paths.count(name)) << key << " names no value field";
            EXPECT_NE(paths[name].find("[]"), std::string::npos) << key << ": only list members carry a tag";
            EXPECT_EQ(value, paths[name]) << key;
            continue;
        }
        EXPECT_TRUE(paths.count(key)) << key << " names no value field";
        char* end = nullptr;
        const long id = strtol(value.c_str(), &end, 10);
        EXPECT_TRUE(end != value.c_str() && (*end == '\0' || (*end == ':' && end[1] != '\0')))
            << key << ": " << value << " is not an id with an optional text";
        EXPECT_GT(id, HIGHEST_CHECK_RULE) << key;
        EXPECT_TRUE(ids.insert(id).second) << key << ": id " << id << " is used twice";
    }
    // "Time out of range" is reported with the id + 1, which must belong to no field.
    for (long id : ids) EXPECT_FALSE(ids.count(id + 1)) << id;
}

TEST_P(DataSetRuleIdsTest, EveryValueFieldHasAnEntryAndEveryListMemberItsTag) {
    for (const auto& [name, path] : paths) {
        EXPECT_TRUE(entries.count(name)) << name << " has no rule id";
        if (path.find("[]") != std::string::npos) {
            EXPECT_TRUE(entries.count(name + ":Field")) << path;
        }
    }
    int alternatives = 0;
    for (const auto& entry : entries) alternatives += entry.second.find(':') != std::string::npos;
    EXPECT_GT(alternatives, 0) << "a few entries carry an alternative text";
}

// The compiled index holds exactly the source's entries.
TEST_P(DataSetRuleIdsTest, CompiledIndexHoldsTheSource) {
    auto* index = new (&pool) SXREF((DataSetDir(GetParam()) + "/RULEID.IDX").c_str(), 3, OpenRead, 0);
    char out[96];
    for (const auto& [key, value] : entries) {
        ASSERT_NE(index->Lookup(out, sizeof out, key.c_str()), nullptr) << key;
        EXPECT_EQ(out, value) << key;
    }
    size_t count = 0;
    BTREE* btree = index->Btree();
    for (int32_t at = (btree->Find("", BtreeFindFirst, nullptr), btree->GetValue()); at >= 0; at = btree->Next())
        ++count;
    EXPECT_EQ(count, entries.size());
    delete index;
}

INSTANTIATE_FOR_EVERY_DATA_SET(DataSetRuleIdsTest);

}  // namespace
