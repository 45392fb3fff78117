// Replays the fuzz corpus kept in the repository through the XML syntax checker: every input keeps the
// target's promises, and the checker run on the file agrees with the verdict on its text.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fuzz/syntax_checker_target.h"
#include "support/temp_dir.h"

namespace {

TEST(SyntaxCheckerCorpusTest, EveryKeptInputKeepsTheCheckersPromises) {
    const std::filesystem::path corpus = std::filesystem::path(RAVOK_SOURCE_DIR) / "fuzz" / "corpus" / "syntax_checker";
    int inputs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        if (!entry.is_regular_file()) continue;
        ++inputs;
        const std::string path = entry.path().string();
        const std::string bytes = ReadFileBytes(path);
        EXPECT_TRUE(syntax_checker_fuzz::CheckInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()))
            << path;

        syntax_checker_fuzz::CAPTURE messages;
        syntax_checker_fuzz::RECORDER recorder;
        XML_PARSE_MANAGER manager(&messages);
        manager.documentHandler = &recorder;
        const int16_t result = manager.ParseFile(path.c_str());
        STRING_LEXER_INPUT raw(bytes.data(), static_cast<int32_t>(bytes.size()));
        TEXT_MODE_LEXER_INPUT text(raw);
        const std::string outcome = syntax_checker_fuzz::Outcome(text);
        const char* verdict = result == 0 ? "parse 0" : result == -4 ? "parse 1" : result == -2 ? "error " : "?";
        EXPECT_EQ(outcome.rfind(verdict, 0), 0u) << path << "\n" << messages.log;
    }
    EXPECT_GT(inputs, 0);
}

}  // namespace
