// Table-driven cases for the built-in record rules: each case is the data set's clean record broken at one
// place, run through every built-in rule in the order a record check runs them, with the messages it must
// give, exactly and in order.
#pragma once

#include <utility>
#include <vector>

#include "checks_test_support.h"

// One field of the clean record changed. value: a text to store; "" removes the value (Blank); "<NA>" not
// applicable; "<NK>" not known; "<NR>" Blank but marked modified (not recorded); "<failed>" Blank and
// refused at load time.
struct FIELD_EDIT {
    const char* path;
    const char* value;
};

// A list of the clean record given these items in place of its own; each item is (member path, value)
// pairs with the values of FIELD_EDIT ("" leaves the member Blank).
struct LIST_EDIT {
    const char* list;
    std::vector<std::vector<std::pair<const char*, const char*>>> items;
};

struct RULE_CASE {
    const char* name;
    std::vector<FIELD_EDIT> fields;
    std::vector<LIST_EDIT> lists;
    std::vector<STORED_MESSAGE> expected;
};

// A case that holds in one edition.
struct EDITION_CASE {
    const EDITION_PROFILE* edition;
    RULE_CASE rule;
};

class BuiltInRulesTest : public ChecksTest {
protected:
    // A blank record filled with the clean record and the case's edits.
    void Load(const RULE_CASE& rule);
    // The built-in rules as a record check runs them: the AIS severity and code-length rules, then
    // RunBuiltInChecks. Answers the messages.
    std::vector<STORED_MESSAGE> RunBuiltInRules();
    // Loads and runs every case and compares its messages.
    void ExpectCases(const std::vector<RULE_CASE>& cases);
    // The same, each under its edition.
    void ExpectEditionCases(const std::vector<EDITION_CASE>& cases);

private:
    void Apply(const char* path, const char* value);
};
