// Fixture of the edit-check tests: the library attached, initialised with the data set as data directory and
// a fresh scratch directory as temporary directory; the data set's record, a record message store, the
// field-flag store and a warning runner on them; helpers that fill fields by path and read the stored
// messages back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "checks/warning_checks_runner.h"
#include "editions/edition.h"
#include "foundation/memory/pool.h"
#include "schema/as_text_reader.h"
#include "schema/field.h"
#include "schema/pax2_defined_mem_dm_schema.h"
#include "stores/message_processor.h"
#include "support/stored_messages.h"
#include "support/temp_dir.h"

// Runs the one rule table's run operation (RunDtEarlyTable for TABLE_DTEARLY, ...) and answers its result.
int16_t RunRuleTable(KAV_WARNING_CHECKS_RUNNER* runner, RULE_TABLE which);

class ChecksTest : public TempDirTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Takes the record, store and runner down and makes them again under edition (selected first).
    void UseEdition(const EDITION_PROFILE& profile);
    // A blank, unmarked record, no flags and no messages: the state a record is checked in.
    void ResetRecord();

    // The field at path (fails the test when the record lacks it).
    SCHEMA_FIELD* F(const char* path);
    // Sets a field's text; the test fails when the field refuses it.
    void Set(const char* path, const char* text);
    void SetNotApplicable(const char* path);
    void SetNotKnown(const char* path);
    // Marks a field as refused at load time ("failed").
    void SetFailed(const char* path);
    // Appends one item to a list, its members set from (member path, text) pairs; a text of "<NA>" or
    // "<NK>" sets that state, "" leaves the member blank.
    void AddItem(const char* list, std::initializer_list<std::pair<const char*, const char*>> members);

    // The messages stored since the last reset.
    std::vector<STORED_MESSAGE> Messages() { return ReadMessages(store); }
    // The rule ids of the stored messages, in order.
    std::vector<int32_t> Rules();
    // Runs CheckRecord and answers the messages.
    std::vector<STORED_MESSAGE> Check();

    POOL* recordPool = nullptr;
    PAX2_DEFINED_MEM_DM_SCHEMA_WITH_ASTEXT* record = nullptr;
    AS_TEXT_READER* reader = nullptr;
    KAV_MESSAGE_PROCESSOR* store = nullptr;
    KAV_WARNING_CHECKS_RUNNER* runner = nullptr;
    int32_t mainPoolMark = 0;

private:
    void Build();
    void TakeDown();
};
