// The property server: "object.property" keys, typed getters, and the empty index made for a missing file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "foundation/index/property_server.h"
#include "support/index_bytes.h"
#include "support/temp_dir.h"

namespace {

// Each test gets its own pool, and the index objects and servers are placed in it.
class PropertyServerTest : public TempDirTest {
protected:
    // A property index holding the given "object.property" keys and values.
    void MakeIndex(const char* path, const std::vector<std::pair<std::string, std::string>>& properties,
                   int32_t blockSize = 0) {
        // A block size of 0 takes the layout CreateIndex gives; any other builds a B-tree whose
        // key limit is one under SXREF2_KEY_LIMIT.
        if (blockSize == 0) ASSERT_EQ(PROPERTY_SERVER2::CreateIndex(&pool, path), 0);
        else ASSERT_EQ(BTREE::Create(&pool, path, blockSize, SXREF2_KEY_LIMIT - 1, HALT_ON_FAILURE), 0);
        auto* btree = new (&pool) BTREE(&pool, path, OpenUpdate, 4, HALT_ON_FAILURE);
        // SxrefEntryLength lets the B-tree measure each key-and-value entry.
        btree->SetCallbacks(nullptr, SxrefEntryLength);
        for (const auto& [key, value] : properties) btree->Insert(KeyValueKey(key, value).c_str(), 0, 2);
        delete btree;
    }

    POOL pool{256 * 1024};
};

TEST_F(PropertyServerTest, MissingIndexIsCreatedEmpty) {
    // VUDE.IDX does not exist yet: even when opened for reading, the server creates it as an empty
    // index.
    auto* server = new (&pool) PROPERTY_SERVER2("VUDE.IDX", OpenRead);
    char text[16] = "unchanged";
    int32_t number = 7;
    // A missing property answers -1 and leaves the caller's output as it was.
    EXPECT_EQ(server->GetProperty("Patient", "Label", text, sizeof text), -1);
    EXPECT_EQ(server->GetIntProperty("Patient", "Size", &number), -1);
    EXPECT_STREQ(text, "unchanged");
    EXPECT_EQ(number, 7);
    delete server;
    // The created file is only the header block.
    EXPECT_EQ(ReadFileBytes("VUDE.IDX"), IndexHeaderBlock(2048, 500, 0, 0));
}

TEST_F(PropertyServerTest, TypedGettersReadTheValueText) {
    // The key "Patient" has no property part, so no lookup of a Patient property should match it.
    MakeIndex("VUDE.IDX", {{"Patient.Label", "Patient record"},
                           {"Patient.Size", "12abc"},
                           {"Patient.Word", "abc"},
                           {"Patient.Ratio", " 2.5kg"},
                           {"Patient.Long", std::string(70, '9')},
                           {"Patient.Yes", "yes"},
                           {"Patient.False", "FALSE"},
                           {"Patient.Maybe", "maybe"},
                           {"Patient", "no property"}});
    auto* server = new (&pool) PROPERTY_SERVER2("VUDE.IDX", OpenRead);

    char text[8];
    EXPECT_EQ(server->GetProperty("Patient", "Label", text, sizeof text), 0);
    EXPECT_STREQ(text, "Patient");  // cut to size - 1
    EXPECT_EQ(server->GetProperty("Patient", "label", text, sizeof text), -1);  // keys match case

    struct INT_CASE {
        const char* property;
        int16_t result;
        int32_t value;
    };
    // Integers come from the leading digits: "12abc" gives 12, "abc" gives 0 yet succeeds, and 70
    // nines stop at INT32_MAX; a missing key answers -1 and keeps -5.
    const INT_CASE ints[] = {{"Size", 0, 12}, {"Word", 0, 0}, {"Long", 0, INT32_MAX}, {"None", -1, -5}};
    for (const INT_CASE& c : ints) {
        int32_t value = -5;
        EXPECT_EQ(server->GetIntProperty("Patient", c.property, &value), c.result) << c.property;
        EXPECT_EQ(value, c.value) << c.property;
    }
    double ratio = -1.0;
    // Leading blanks are skipped and the number ends at the first other character, so " 2.5kg"
    // gives 2.5.
    EXPECT_EQ(server->GetFloatProperty("Patient", "Ratio", &ratio), 0);
    EXPECT_DOUBLE_EQ(ratio, 2.5);
    EXPECT_EQ(server->GetFloatProperty("Patient", "Word", &ratio), 0);
    EXPECT_DOUBLE_EQ(ratio, 0.0);

    struct BOOL_CASE {
        const char* property;
        int16_t result;
        int16_t value;
    };
    // Only "yes" reads as true here; "FALSE", "maybe" and "12abc" all give 0, and a missing key
    // keeps 9.
    const BOOL_CASE bools[] = {{"Yes", 0, 1}, {"False", 0, 0}, {"Maybe", 0, 0}, {"Size", 0, 0}, {"None", -1, 9}};
    for (const BOOL_CASE& c : bools) {
        int16_t value = 9;
        EXPECT_EQ(server->GetBoolProperty("Patient", c.property, &value), c.result) << c.property;
        EXPECT_EQ(value, c.value) << c.property;
    }

    delete server;
}

TEST_F(PropertyServerTest, NamesTooLongForTheKeyBufferFindNothing) {
    // Only a file with long keys can hold a key of 511 characters, the most the key buffer takes.
    const std::string object(505, 'P');
    // 505 characters, a dot and "Label" make 511; the 8448-byte blocks hold a key that long.
    MakeIndex("LONG.IDX", {{object + ".Label", "found"}}, 8448);
    auto* server = new (&pool) PROPERTY_SERVER2("LONG.IDX", OpenRead);
    char text[8] = "";
    EXPECT_EQ(server->GetProperty(object.c_str(), "Label", text, sizeof text), 0);
    EXPECT_STREQ(text, "found");
    // One character more would be cut to the key above: it must not answer with that entry.
    EXPECT_EQ(server->GetProperty(object.c_str(), "Labels", text, sizeof text), -1);
    delete server;
}

}  // namespace
