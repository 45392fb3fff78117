// The name memo: answers per scope and name, names too long to keep, a full memo, forgetting.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/memory/pool.h"
#include "foundation/text/text_memo.h"

namespace {

// Each test gets a fresh pool and a memo placed in it; scopeA and scopeB serve only as two
// distinct addresses for scope keys, and their values are never read.
class TextMemoTest : public testing::Test {
protected:
    POOL pool{1 << 17};
    TEXT_MEMO* memo = new (&pool) TEXT_MEMO();
    int scopeA = 0;
    int scopeB = 0;
};

TEST_F(TextMemoTest, KeepsAnswersPerScopeAndName) {
    intptr_t answer = -1;
    EXPECT_FALSE(memo->Find(&scopeA, "Age", &answer));
    memo->Keep(&scopeA, "Age", 7);
    memo->Keep(&scopeA, "Age", 9);  // the first answer stays
    memo->Keep(&scopeB, "Age", 8);
    // An empty name is a valid key and 0 is a valid answer, so callers must rely on the boolean
    // that Find returns, not on the answer's value.
    memo->Keep(&scopeA, "", 0);
    ASSERT_TRUE(memo->Find(&scopeA, "Age", &answer));
    EXPECT_EQ(answer, 7);
    ASSERT_TRUE(memo->Find(&scopeB, "Age", &answer));
    EXPECT_EQ(answer, 8);
    ASSERT_TRUE(memo->Find(&scopeA, "", &answer));
    EXPECT_EQ(answer, 0);
    // Names match on their whole text, so a prefix or an added trailing space does not hit.
    EXPECT_FALSE(memo->Find(&scopeA, "Ag", &answer));
    EXPECT_FALSE(memo->Find(&scopeA, "Age ", &answer));
    // A null scope is a key of its own and does not match either scope.
    EXPECT_FALSE(memo->Find(nullptr, "Age", &answer));
    // Three entries: scopeA "Age", scopeB "Age" and scopeA "". The repeated Keep for scopeA "Age"
    // added nothing.
    EXPECT_EQ(memo->Count(), 3);
}

TEST_F(TextMemoTest, LongNamesAndAFullMemoAreNotKept) {
    // A name of KEY_ROOM - 1 characters is still kept; one of KEY_ROOM characters is dropped
    // without any error.
    const std::string longest(TEXT_MEMO::KEY_ROOM - 1, 'x');
    const std::string tooLong(TEXT_MEMO::KEY_ROOM, 'x');
    intptr_t answer = -1;
    memo->Keep(&scopeA, longest.c_str(), 1);
    memo->Keep(&scopeA, tooLong.c_str(), 2);
    EXPECT_TRUE(memo->Find(&scopeA, longest.c_str(), &answer));
    EXPECT_EQ(answer, 1);
    EXPECT_FALSE(memo->Find(&scopeA, tooLong.c_str(), &answer));
    // Twice as many distinct names as the memo holds. The scopeA entry already takes one slot, so
    // Count stops at MOST_ANSWERS.
    for (int i = 0; i < 2 * TEXT_MEMO::MOST_ANSWERS; ++i) memo->Keep(&scopeB, ("n" + std::to_string(i)).c_str(), i);
    EXPECT_EQ(memo->Count(), TEXT_MEMO::MOST_ANSWERS);
    int found = 0;
    for (int i = 0; i < 2 * TEXT_MEMO::MOST_ANSWERS; ++i) {
        if (memo->Find(&scopeB, ("n" + std::to_string(i)).c_str(), &answer)) {
            EXPECT_EQ(answer, i);
            ++found;
        }
    }
    // Only MOST_ANSWERS - 1 scopeB names fit beside the earlier scopeA entry, and each one found
    // carries its own i.
    EXPECT_EQ(found, TEXT_MEMO::MOST_ANSWERS - 1);
    memo->Forget();
    EXPECT_EQ(memo->Count(), 0);
    EXPECT_FALSE(memo->Find(&scopeA, longest.c_str(), &answer));
}

// A memo that finds names by their address first still answers for what the text says now.
TEST_F(TextMemoTest, FoundByAddressTheTextStillDecides) {
    // The true argument makes this memo try the name's address before comparing text.
    TEXT_MEMO* byAddress = new (&pool) TEXT_MEMO(true);
    byAddress->Keep(&scopeA, "Age", 1);
    byAddress->Keep(&scopeA, "Sex", 2);
    char name[8] = "Age";
    intptr_t answer = -1;
    for (int round = 0; round < 2; ++round) {  // the second time by the address
        ASSERT_TRUE(byAddress->Find(&scopeA, name, &answer));
        EXPECT_EQ(answer, 1);
    }
    // Same buffer address, new text: the answer follows the text now in the buffer, giving 2
    // rather than 1.
    strcpy(name, "Sex");
    ASSERT_TRUE(byAddress->Find(&scopeA, name, &answer));
    EXPECT_EQ(answer, 2);
    // Even when found at the same address, the scope is still part of the key.
    EXPECT_FALSE(byAddress->Find(&scopeB, name, &answer));
    strcpy(name, "Ages");
    EXPECT_FALSE(byAddress->Find(&scopeA, name, &answer));
    strcpy(name, "Sex");
    // Forget also clears what was learned by address, so "Sex" in the same buffer is no longer
    // found.
    byAddress->Forget();
    EXPECT_FALSE(byAddress->Find(&scopeA, name, &answer));
    delete byAddress;
}

}  // namespace
