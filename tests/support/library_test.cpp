// The library attached for a test.
#include "support/library_test.h"

#include "editions/edition.h"
#include "include/ravok.h"

void LibraryTest::SetUp() {
    TempDirTest::SetUp();
    SelectEdition(EDITION_2012_1_5);
    DllEntryPoint(nullptr, 1, nullptr);
    ASSERT_EQ(InitializeRavok(RAVOK_DATA_DIR, Dir().c_str()), 0);
}

void LibraryTest::TearDown() {
    // Detaching comes first, then 2012.1.5 is selected again, so each test starts from that
    // edition whatever it chose.
    DllEntryPoint(nullptr, 0, nullptr);
    SelectEdition(EDITION_2012_1_5);
    TempDirTest::TearDown();
}
