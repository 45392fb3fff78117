// The data set of every edition as the build compiles it: the data directory holds every file the edition
// opens; the record definition holds every field and list the edition's edit checks name, with kinds and
// ranges that let the values those checks look for load; the property and code-to-text indexes answer
// through the library's own readers and agree with the record; and the compiled schema file survives a dump
// and a compile unchanged.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "foundation/index/property_server.h"
#include "foundation/index/sxref.h"
#include "foundation/memory/pool.h"
#include "schema/schema_test_support.h"
#include "support/data_sets.h"
#include "support/key_value_source.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {


// One value node of the record definition, with the names that the rest of the library gives it.
struct LEAF {
    SCHEMA_FIELD_INFO* info;
    std::string path;      // "AisCodes[].AisSeverity"
    std::string level1Id;  // "VudeRecord_AisCodes_CURRENT_AisSeverity"
    uint16_t listItems;    // largest item count of the enclosing list (0: not in a list, 65535: no limit)
};

void CollectLeaves(SCHEMA_FIELD_INFO* info, const std::string& path, const std::string& id, uint16_t items,
                   std::vector<LEAF>* leaves) {
    const uint16_t type = info->GetType();
    if (type < MDM_ARRAY) {
        leaves->push_back({info, path, id, items});
    } else if (type == MDM_LIST) {
        auto* list = static_cast<SCHEMA_LIST_FIELD_INFO*>(info);
        const uint16_t limit = list->maxItems == 0 ? 0xFFFF : list->maxItems;
        // The item itself has no name in a path: "[]" and "_CURRENT" stand for it.
        auto* item = static_cast<SCHEMA_FIELD_INFO_CONTAINER*>(list->element);
        ASSERT_EQ(item->GetType(), MDM_AGGREGATE) << path;
        for (uint16_t i = 0; i < item->memberCount; ++i) {
            SCHEMA_FIELD_INFO* member = item->members[i];
            CollectLeaves(member, path + "[]." + member->name, id + "_CURRENT_" + member->name, limit, leaves);
        }
    } else {
        ASSERT_GT(type, MDM_LIST_ARRAY) << path;
        auto* container = static_cast<SCHEMA_FIELD_INFO_CONTAINER*>(info);
        for (uint16_t i = 0; i < container->memberCount; ++i) {
            SCHEMA_FIELD_INFO* member = container->members[i];
            CollectLeaves(member, path.empty() ? member->name : path + "." + member->name, id + "_" + member->name,
                          items, leaves);
        }
    }
}

class DataSetTest : public TempDirTest, public ::testing::WithParamInterface<std::string> {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        root = LoadSchemaTable(&pool, DataFile("VUDE.PAX").c_str(), 0);
        ASSERT_NE(root, nullptr) << "the build did not make a loadable " << DataFile("VUDE.PAX");
        ASSERT_EQ(root->GetType(), MDM_TABLE);
        CollectLeaves(root, "", root->name, 0, &leaves);
    }
    void TearDown() override {
        if (root != nullptr) delete root;
        TempDirTest::TearDown();
    }

    // The descriptor at a path of the edit checks: names, "." between them, "[]" after a list.
    SCHEMA_FIELD_INFO* Find(const std::string& path) const {
        SCHEMA_FIELD_INFO* node = root;
        size_t at = 0;
        while (node != nullptr && at <= path.size()) {
            size_t end = path.find('.', at);
            if (end == std::string::npos) end = path.size();
            std::string name = path.substr(at, end - at);
            at = end + 1;
            const bool current = name.size() > 2 && name.compare(name.size() - 2, 2, "[]") == 0;
            if (current) name.resize(name.size() - 2);
            if (node->GetType() <= MDM_LIST_ARRAY) return nullptr;
            const int32_t index = static_cast<SCHEMA_FIELD_INFO_CONTAINER*>(node)->FindChild(name.c_str());
            if (index < 0) return nullptr;
            node = static_cast<SCHEMA_FIELD_INFO_CONTAINER*>(node)->members[index];
            if (current)
                node = node->GetType() == MDM_LIST ? static_cast<SCHEMA_LIST_FIELD_INFO*>(node)->element : nullptr;
        }
        return node;
    }

    std::string DataFile(const char* name) const { return DataSetDir(GetParam()) + "/" + name; }

    // The key<TAB>value lines of an index source of the edition.
    std::vector<std::pair<std::string, std::string>> ReadIndexSource(const char* name) const {
        return ReadKeyValueSource(DataSetSourceDir(GetParam()) + "/" + name);
    }

    const EDITION_PROFILE& Profile() const { return DataSetProfile(GetParam()); }

    const LEAF* LeafById(const std::string& id) const {
        for (const LEAF& leaf : leaves)
            if (leaf.level1Id == id) return &leaf;
        return nullptr;
    }

    // SetText through a field of the leaf's kind: the text the field then writes, or "(refused)".
    std::string Load(SCHEMA_FIELD_INFO* info, const char* text) {
        SCHEMA_FIELD* field = factory.CreateField(&pool, info, nullptr);
        std::string result = field->SetText(text) == 0 ? TextOf(*field) : "(refused)";
        delete field;
        return result;
    }

    POOL pool{1 << 20};
    TEST_SCHEMA_FACTORY factory{&pool};
    SCHEMA_FIELD_INFO* root = nullptr;
    std::vector<LEAF> leaves;
};

// Every data file the edition opens from its data directory is there (the file version note lives in the
// current directory), the files of later editions are not, and the manifest says where each comes from.
TEST_P(DataSetTest, EveryFileTheEditionOpensIsThereAndNoOther) {
    const std::string manifest = ReadFileBytes(DataFile("MANIFEST.txt"));
    for (uint16_t i = 0; i < std::size(DATA_FILE_NAMES); ++i) {
        if (i == DATA_FILE_FILE_VERSION) continue;
        const char* name = DATA_FILE_NAMES[i];
        EXPECT_EQ(FileExists(DataFile(name)), i < Profile().dataFileCount) << name;
        EXPECT_NE(manifest.find(std::string("\n") + name + "\t"), std::string::npos) << name;
    }
}

TEST_P(DataSetTest, TheRecordIsOneTable) {
    EXPECT_STREQ(root->name, "VudeRecord");
    // The three identity fields are plain values; every other value may be Inappropriate or Unknown.
    for (const LEAF& leaf : leaves) {
        const bool identity =
            leaf.path == "FacilityId" || leaf.path == "PatientId" || leaf.path == "LastModifiedDateTime";
        EXPECT_EQ(leaf.info->SupportsIU(), identity ? 0 : 1) << leaf.path;
    }
}

// Every descriptor name occurs once in the whole record, containers and list items included.
TEST_P(DataSetTest, DescriptorNamesAreUnique) {
    std::map<std::string, int> seen;
    std::vector<SCHEMA_FIELD_INFO*> stack{root};
    while (!stack.empty()) {
        SCHEMA_FIELD_INFO* node = stack.back();
        stack.pop_back();
        ++seen[node->name];
        if (node->GetType() >= MDM_ARRAY && node->GetType() <= MDM_LIST_ARRAY)
            stack.push_back(static_cast<SCHEMA_FIELD_MODIFIER_FIELD_INFO*>(node)->element);
        else if (node->GetType() > MDM_LIST_ARRAY)
            for (uint16_t i = 0; i < static_cast<SCHEMA_FIELD_INFO_CONTAINER*>(node)->memberCount; ++i)
                stack.push_back(static_cast<SCHEMA_FIELD_INFO_CONTAINER*>(node)->members[i]);
    }
    for (const auto& [name, count] : seen) EXPECT_EQ(count, 1) << name;
}

enum VALUE_KIND { TEXT, INTEGER, DATE, TIME, DATE_TIME };

struct FIELD_CASE {
    const char* path;
    VALUE_KIND kind;
    std::vector<const char*> values;  // each must load and be written back unchanged
    bool headInjuryOrVte = false;     // read only by the head-injury and VTE prophylaxis rules
};

// Whether the edition has the head-injury and VTE prophylaxis rules, and so their fields.
bool HasHeadInjuryAndVte(const EDITION_PROFILE& profile) {
    for (uint16_t i = 0; i < profile.builtInCheckCount; ++i)
        if (profile.builtInChecks[i] == CHECK_TBI_VTE) return true;
    return false;
}

// Every field the edit checks read, with the values their rules are written about: codes out of range,
// malformed codes and impossible scores must load so that the rule, not the loader, reports them. The
// head-injury and VTE prophylaxis fields are in the record exactly when the edition has their rules.
const FIELD_CASE CHECKED_FIELDS[] = {
    {"FacilityId", TEXT, {"9999999999", "North,1", "A\"B"}},
    {"PatientId", TEXT, {"P0001", "00000000000000000001"}},
    {"LastModifiedDateTime", DATE_TIME, {"20120724103000"}},
    {"DateOfBirth", DATE, {"18900101", "20120724"}},
    {"IncidentDate", DATE, {"20120623"}},
    {"HospitalArrivalDate", DATE, {"20120724"}},
    {"HospitalArrivalTime", TIME, {"230000"}},
    {"HospitalDischargeDate", DATE, {"20120730"}},
    {"HospitalDischargeTime", TIME, {"010000"}},
    {"EmsNotifyDate", DATE, {"20120724"}},
    {"EmsNotifyTime", TIME, {"101500"}},
    {"EmsArrivalDate", DATE, {"20120724"}},
    {"EmsArrivalTime", TIME, {"102500"}},
    {"EmsLeftDate", DATE, {"20120724"}},
    {"EmsLeftTime", TIME, {"104000"}},
    {"EdDischargeDate", DATE, {"20120724"}},
    {"EdDischargeTime", TIME, {"235900"}},
    {"VteProphylaxisDate", DATE, {"20120725"}, true},
    {"VteProphylaxisTime", TIME, {"080000"}, true},
    {"HomeCountry", TEXT, {"US", "U"}},
    {"HomeState", TEXT, {"06", "6"}},
    {"HomeCounty", TEXT, {"037", "37"}},
    {"HomeCity", TEXT, {"44000", "4400"}},
    {"IncidentCountry", TEXT, {"US", "U"}},
    {"IncidentState", TEXT, {"06", "6"}},
    {"IncidentCounty", TEXT, {"037", "37"}},
    {"IncidentCity", TEXT, {"44000", "4400"}},
    {"HomeZip", TEXT, {"12345", "12345-6789", "1234", "123456", "12345 6789", "12345-678"}},
    {"InjuryZip", TEXT, {"12345", "12345-6789", "1234", "123456", "12345 6789", "12345-678"}},
    {"Age", INTEGER, {"0", "3", "10", "41", "42", "400"}},
    {"AgeUnits", INTEGER, {"1", "2", "3", "4", "5"}},
    {"AisVersion", INTEGER, {"1", "2", "3", "5", "6"}},
    {"IssLocal", INTEGER, {"-1", "0", "58", "74", "75", "76"}},
    {"TransportMode", INTEGER, {"4"}},
    {"ChildSpecificRestraint", INTEGER, {"1"}},
    {"EdDischargeDisposition", INTEGER, {"5"}},
    {"HospitalDischargeDisposition", INTEGER, {"5"}},
    {"DeathInEd", INTEGER, {"1", "2"}},
    {"VteProphylaxisType", INTEGER, {"3", "5"}, true},
    {"LocationECode", INTEGER, {"-1", "0", "9", "10"}},
    {"PrimaryECode", TEXT, {"810.0", "850.0", "V01", "Y8432", "799.9", "1000.0", "005.1", "030", "810"}},
    {"AdditionalECode", TEXT, {"810.0", "850.0", "V01", "Y8432", "799.9", "1000.0", "005.1", "030"}},
    {"EmsGcsEye", INTEGER, {"1", "4"}},
    {"EmsGcsVerbal", INTEGER, {"1", "5"}},
    {"EmsGcsMotor", INTEGER, {"1", "6"}},
    {"EmsTotalGcs", INTEGER, {"3", "5", "6", "9", "10", "14", "15"}},
    {"GcsEye", INTEGER, {"1", "4"}},
    {"GcsVerbal", INTEGER, {"1", "5"}},
    {"GcsMotor", INTEGER, {"1", "6"}},
    {"TotalGcs", INTEGER, {"3", "5", "6", "9", "10", "14", "15"}},
    {"EmsRespiratoryRate", INTEGER, {"0", "99", "100", "120", "121", "130"}},
    {"RespiratoryRate", INTEGER, {"0", "99", "100", "120", "121", "130"}},
    {"TbiHighestTotalGcs", INTEGER, {"5", "7", "8", "12"}, true},
    {"TbiGcsMotor", INTEGER, {"3", "6"}, true},
    {"AisCodes[].AisPredot", TEXT, {"450203", "45020", "110402"}},
    {"AisCodes[].AisSeverity", INTEGER, {"1", "6", "7", "8", "9"}},
    {"AisCodes[].IssRegion", INTEGER, {"1", "6"}},
    {"InjuryDiagnoses[].InjuryDiagnosis",
     TEXT, {"850.1", "959.9", "905.0", "924.9", "935", "960.0", "V12", "850.123", "S06", "|12"}},
    {"HospitalProcedures[].HospitalProcedure", TEXT, {"12.3", "12.34", "1234567", "1.23", "123456"}},
    {"HospitalProcedures[].HospitalProcedureStartDate", DATE, {"20120725"}},
    {"HospitalProcedures[].HospitalProcedureStartTime", TIME, {"143000"}},
    {"ProtectiveDevices[].ProtectiveDevice", INTEGER, {"1", "3", "6", "8"}},
    {"AirbagDeployments[].AirbagDeployment", INTEGER, {"1", "4"}},
    {"TbiCerebralMonitors[].TbiCerebralMonitor", INTEGER, {"1", "5"}, true},
};

TEST_P(DataSetTest, EveryCheckedFieldHasItsKindAndLoadsTheValuesItsRulesTest) {
    for (const FIELD_CASE& c : CHECKED_FIELDS) {
        SCHEMA_FIELD_INFO* info = Find(c.path);
        if (c.headInjuryOrVte && !HasHeadInjuryAndVte(Profile())) {
            EXPECT_EQ(info, nullptr) << c.path << " is in a record of an edition without its rules";
            continue;
        }
        ASSERT_NE(info, nullptr) << c.path;
        const uint16_t type = info->GetType();
        switch (c.kind) {
        case TEXT:
            EXPECT_EQ(type, MDM_STRING) << c.path;
            break;
        case INTEGER:
            EXPECT_TRUE(type >= MDM_BYTE && type <= MDM_LONG) << c.path << " has type " << type;
            break;
        case DATE:
            EXPECT_EQ(type, MDM_DATE) << c.path;
            break;
        case TIME:
            EXPECT_EQ(type, MDM_TIME) << c.path;
            break;
        case DATE_TIME:
            EXPECT_EQ(type, MDM_DATE_TIME) << c.path;
            break;
        }
        for (const char* value : c.values) EXPECT_EQ(Load(info, value), value) << c.path;
    }
}

// The code-length rule reports a code shorter than its field, so these fields have exactly the code's
// length; a longer text is refused.
TEST_P(DataSetTest, CodeFieldsHaveTheLengthOfTheirCodes) {
    const std::pair<const char*, uint16_t> codes[] = {
        {"HomeCountry", 2},     {"HomeState", 2},      {"HomeCounty", 3},     {"HomeCity", 5},
        {"IncidentCountry", 2}, {"IncidentState", 2},  {"IncidentCounty", 3}, {"IncidentCity", 5},
        {"AisCodes[].AisPredot", 6},
    };
    for (const auto& [path, length] : codes) {
        SCHEMA_FIELD_INFO* info = Find(path);
        ASSERT_NE(info, nullptr) << path;
        EXPECT_EQ(static_cast<SCHEMA_STRING_FIELD_INFO*>(info)->maxLength, length) << path;
        EXPECT_EQ(Load(info, std::string(length + 1u, '1').c_str()), "(refused)") << path;
    }
}

// Every list the edition's size rules name (a path the record lacks would end the run), each holding more
// items than its rule allows so that the rule, not the loader, reports an over-long list.
TEST_P(DataSetTest, ListsHoldMoreItemsThanTheirSizeRuleAllows) {
    for (uint16_t i = 0; i < Profile().listLimitCount; ++i) {
        const char* path = Profile().listLimits[i].path;
        const uint32_t limit = Profile().listLimits[i].limit;
        SCHEMA_FIELD_INFO* info = Find(path);
        ASSERT_NE(info, nullptr) << path;
        ASSERT_EQ(info->GetType(), MDM_LIST) << path;
        const uint16_t maxItems = static_cast<SCHEMA_LIST_FIELD_INFO*>(info)->maxItems;
        EXPECT_TRUE(maxItems == 0 || maxItems > limit) << path << " holds at most " << maxItems;
        EXPECT_NE(Find(std::string(path) + "[]"), nullptr) << path;
    }
}

// Keys that the validator builds from the record in fixed-size stores: the "failed" flag of every value
// (display path from the root, the item number for list members), the record identity and the procedure key.
TEST_P(DataSetTest, NamesAndLengthsFitTheKeysBuiltFromThem) {
    const size_t flagKeyLimit = 92;  // with the value "T" and two NULs, within a 96-byte entry
    for (const LEAF& leaf : leaves) {
        std::string key = std::string(root->name) + "." + leaf.path;
        if (leaf.listItems != 0) key += "." + std::to_string(leaf.listItems - 1);
        key += ".failed";
        EXPECT_LE(key.size(), flagKeyLimit) << key;
    }
    const auto length = [this](const char* path) {
        return static_cast<SCHEMA_STRING_FIELD_INFO*>(Find(path))->maxLength;
    };
    EXPECT_LE(length("FacilityId") + length("PatientId"), 64);
    // The procedure code, ":", YYYYMMDD, ":", HHMMSS, the value "1" and two NULs.
    EXPECT_LE(length("HospitalProcedures[].HospitalProcedure") + 1 + 8 + 1 + 6 + 1 + 2, 96);
}

TEST_P(DataSetTest, IndexesAnswerThroughTheLibrarysReaders) {
    auto* astext = new (&pool) SXREF(DataFile("ASTEXT.IDX").c_str(), 8, OpenRead, 0);
    char out[96];
    const std::pair<const char*, const char*> texts[] = {
        {"AgeUnits:4", "Years"},
        {"ProtectiveDevices:8", "Airbag Present"},
        {"EdDispositions:5", "Died"},
        {"States:06", "California"},
        {"AisSeverities:9", "Not possible to assign"},
    };
    for (const auto& [key, text] : texts) {
        ASSERT_NE(astext->Lookup(out, sizeof out, key), nullptr) << key;
        EXPECT_STREQ(out, text);
    }
    EXPECT_EQ(astext->Lookup(out, sizeof out, "AgeUnits:7"), nullptr);
    EXPECT_EQ(astext->Lookup(out, sizeof out, "AgeUnits"), nullptr);
    delete astext;

    auto* properties = new (&pool) PROPERTY_SERVER2(DataFile("VUDE.IDX").c_str(), OpenRead);
    ASSERT_EQ(properties->GetProperty("VudeRecord_AgeUnits", "Popup", out, sizeof out), 0);
    EXPECT_STREQ(out, "AgeUnits");
    ASSERT_EQ(properties->GetProperty("VudeRecord_AisCodes_CURRENT_AisSeverity", "Popup", out, sizeof out), 0);
    EXPECT_STREQ(out, "AisSeverities");
    EXPECT_EQ(properties->GetProperty("VudeRecord_Age", "Popup", out, sizeof out), -1);
    EXPECT_EQ(properties->GetProperty("VudeRecord_AgeUnits", "popup", out, sizeof out), -1);
    delete properties;
}

// Every "Popup" names a code list of the code-to-text index and belongs to a coded field of the record;
// every code of that list is a value the field loads and writes back exactly as the code is keyed; and
// both compiled indexes hold every entry of their sources.
TEST_P(DataSetTest, CodeListsAgreeWithTheRecordAndTheCompiledIndexes) {
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> codes;  // list -> code, text
    auto* astext = new (&pool) SXREF(DataFile("ASTEXT.IDX").c_str(), 8, OpenRead, 0);
    char out[96];
    for (const auto& [key, text] : ReadIndexSource("astext.txt")) {
        const size_t colon = key.find(':');
        ASSERT_NE(colon, std::string::npos) << key;
        codes[key.substr(0, colon)].emplace_back(key.substr(colon + 1), text);
        ASSERT_NE(astext->Lookup(out, sizeof out, key.c_str()), nullptr) << key;
        EXPECT_EQ(out, text) << key;
    }
    delete astext;

    std::set<std::string> used;
    auto* properties = new (&pool) PROPERTY_SERVER2(DataFile("VUDE.IDX").c_str(), OpenRead);
    for (const auto& [key, list] : ReadIndexSource("properties.txt")) {
        const size_t point = key.rfind('.');
        ASSERT_NE(point, std::string::npos) << key;
        const std::string object = key.substr(0, point), property = key.substr(point + 1);
        ASSERT_EQ(properties->GetProperty(object.c_str(), property.c_str(), out, sizeof out), 0) << key;
        EXPECT_EQ(out, list) << key;
        const LEAF* leaf = LeafById(object);
        ASSERT_NE(leaf, nullptr) << key << " names no field of the record";
        if (property != "Popup") continue;
        used.insert(list);
        ASSERT_TRUE(codes.count(list)) << key << " names the unknown code list " << list;
        for (const auto& [code, text] : codes[list])
            EXPECT_EQ(Load(leaf->info, code.c_str()), code) << list << ":" << code;
    }
    delete properties;
    for (const auto& [list, entries] : codes) EXPECT_TRUE(used.count(list)) << "no field uses the code list " << list;
}

TEST_P(DataSetTest, DumpOfTheCompiledSchemaCompilesToTheSameBytes) {
    const PROGRAM_RUN dumped = RunProgram(VUDE_SCHEMA_TOOL, "dump '" + DataFile("VUDE.PAX") + "' dumped.txt");
    ASSERT_EQ(dumped.exitCode, 0) << dumped.err;
    const PROGRAM_RUN compiled = RunProgram(VUDE_SCHEMA_TOOL, "compile dumped.txt AGAIN.PAX");
    ASSERT_EQ(compiled.exitCode, 0) << compiled.err;
    EXPECT_EQ(ReadFileBytes(File("AGAIN.PAX")), ReadFileBytes(DataFile("VUDE.PAX")));
}

INSTANTIATE_FOR_EVERY_DATA_SET(DataSetTest);

}  // namespace
