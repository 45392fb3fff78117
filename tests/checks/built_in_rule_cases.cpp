// The built-in rule cases: loading a broken clean record and comparing the messages.
#include "built_in_rule_cases.h"

#include <algorithm>
#include <string>

#include "schema/repeating_fields.h"
#include "support/sample_record.h"

namespace {

bool IsState(const std::string& value) {
    return value.empty() || value.front() == '<';
}

}  // namespace

// Turns one edit value into the record: "<NR>" leaves the field Blank but sets its modified flag
// to 1, "" does nothing so the field stays Blank, and any other text, even one starting with '<',
// goes to Set.
void BuiltInRulesTest::Apply(const char* path, const char* value) {
    const std::string text = value;
    if (text == "<NA>") SetNotApplicable(path);
    else if (text == "<NK>") SetNotKnown(path);
    else if (text == "<failed>") SetFailed(path);
    else if (text == "<NR>") F(path)->SetModified(1);
    else if (!text.empty()) Set(path, value);
}

void BuiltInRulesTest::Load(const RULE_CASE& rule) {
    ResetRecord();
    SAMPLE_RECORD sample = CleanRecord();
    // Every state edit, "" included, first drops the field from the sample so FillRecord leaves it
    // Blank; the state itself is set only after the fill, by the loop further down, since a state
    // set earlier would be overwritten by the filled clean value.
    for (const FIELD_EDIT& edit : rule.fields) {
        if (IsState(edit.value)) sample.Without(edit.path);
        else sample.With(edit.path, edit.value);
    }
    // Each list named by the case loses all its clean items here, so only the case's own items,
    // appended after the fill, are in it.
    for (const LIST_EDIT& edit : rule.lists)
        sample.items.erase(std::remove_if(sample.items.begin(), sample.items.end(),
                                          [&](const SAMPLE_ITEM& item) { return item.list == edit.list; }),
                           sample.items.end());
    std::string failed;
    ASSERT_TRUE(FillRecord(record, sample, &failed)) << failed;
    for (const FIELD_EDIT& edit : rule.fields)
        if (IsState(edit.value)) Apply(edit.path, edit.value);
    for (const LIST_EDIT& edit : rule.lists) {
        auto* list = static_cast<SCHEMA_BASE_LIST_FIELD*>(F(edit.list));
        // Each item is appended, its members set through Apply, then committed; a negative result
        // from either ends Load with a fatal failure naming the list.
        for (const auto& members : edit.items) {
            ASSERT_GE(list->AppendItem(), 0) << edit.list;
            for (const auto& [member, value] : members) Apply(member, value);
            ASSERT_GE(list->Commit(), 0) << edit.list;
        }
    }
}

std::vector<STORED_MESSAGE> BuiltInRulesTest::RunBuiltInRules() {
    runner->CheckAisSeverity();
    runner->CheckCodeLengths();
    runner->RunBuiltInChecks();
    return Messages();
}

void BuiltInRulesTest::ExpectCases(const std::vector<RULE_CASE>& cases) {
    for (const RULE_CASE& rule : cases) {
        SCOPED_TRACE(rule.name);
        Load(rule);
        // The messages must match in number, content and order.
        EXPECT_EQ(RunBuiltInRules(), rule.expected) << rule.name;
    }
}

void BuiltInRulesTest::ExpectEditionCases(const std::vector<EDITION_CASE>& cases) {
    for (const EDITION_CASE& entry : cases) {
        // Editions are compared by address, and the fixture is rebuilt only when the edition
        // changes, so consecutive cases of one edition share a build.
        if (&edition() != entry.edition) UseEdition(*entry.edition);
        SCOPED_TRACE(entry.edition->name);
        ExpectCases({entry.rule});
    }
}
