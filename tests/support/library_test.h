// The library attached and initialised for a test, and a message handler that keeps what is written to it.
#pragma once

#include <string>
#include <vector>

#include "foundation/messages/message_handler.h"
#include "support/temp_dir.h"

// The library attached, the data set as data directory and the test's scratch directory as temporary
// directory; the current edition again at the end.
class LibraryTest : public TempDirTest {
protected:
    void SetUp() override;
    void TearDown() override;
};

// Keeps the text of every message (the indent texts are empty and not kept).
class RECORDING_HANDLER : public BASE_MESSAGE_HANDLER {
public:
    void WriteText(const char* text) override {
        if (text[0] != '\0') texts.emplace_back(text);
    }
    std::vector<std::string> texts;
};
