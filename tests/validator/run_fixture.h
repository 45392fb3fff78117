// Fixture of the run and export tests: the library attached and initialised with the data set (the
// scratch directory as temporary directory), a host record of the same definition that tests fill from
// sample records, and readers of the current run's messages through the C interface.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "editions/edition.h"
#include "foundation/memory/pool.h"
#include "schema/pax2_defined_mem_dm_schema.h"
#include "support/full_device.h"
#include "support/sample_record.h"
#include "support/temp_dir.h"

// One message as the host reads it back.
struct HOST_MESSAGE {
    int32_t level;
    int32_t rule;
    std::string tag;
    std::string text;
    bool operator==(const HOST_MESSAGE& other) const {
        return level == other.level && rule == other.rule && tag == other.tag && text == other.text;
    }
};
std::ostream& operator<<(std::ostream& out, const HOST_MESSAGE& message);

// A record object of the data set's definition, owned by the test as a host owns its own.
class HOST_RECORD {
public:
    HOST_RECORD();
    ~HOST_RECORD();
    HOST_RECORD(const HOST_RECORD&) = delete;
    HOST_RECORD& operator=(const HOST_RECORD&) = delete;

    // Blanks the record, then fills it (the test fails when a value is refused).
    MEM_DM_SCHEMA* Fill(const SAMPLE_RECORD& sample);

    POOL* pool;
    PAX2_DEFINED_MEM_DM_SCHEMA* record;
};

// sample with exactly count items in list, each with member = value (the list's other items removed).
SAMPLE_RECORD WithItems(SAMPLE_RECORD sample, const std::string& list, const std::string& member,
                        const std::string& value, int count);

class RunTest : public TempDirTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Selects an edition for the runs started after it.
    void UseEdition(const EDITION_PROFILE& profile) { SelectEdition(profile); }
    // A host-record run; fails the test when it does not start.
    void Start(int16_t maxLevel = 5);
    // Fills the host record with sample and validates it through the C interface.
    void Validate(const SAMPLE_RECORD& sample);

    // The current record's messages, read through GetVudeMessageEntry and GetVudeMessageEntryTagName.
    static std::vector<HOST_MESSAGE> Messages();
    // Those with the given text.
    static std::vector<HOST_MESSAGE> MessagesWithText(const std::string& text);
    // A field's value through GetVudeFieldValue ("<none>" for -1).
    static std::string FieldValue(const char* path);

    // Made once the library is attached (the record's files go through its file layer), gone before detach.
    std::unique_ptr<HOST_RECORD> host;
    int32_t mainPoolMark = 0;
};
