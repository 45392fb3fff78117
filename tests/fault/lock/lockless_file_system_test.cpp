// A file system that keeps no locks (fcntl answers ENOLCK, as an NFS mount without its lock service does),
// under the lock shim, for one directory at a time: the data set, the temporary directory, the result file's
// directory. The host is the fault subject (../fault_subject.cpp), whose armed call meets the file system.
// Where the lock cannot matter (a data file that is only read, a scratch file no other process knows) the
// run is normal; where it does (a result file another process may hold), the call is refused as the
// environment refuses: -1, an earlier result file untouched and none made where there was none (an empty
// one would read as a file without messages), no scratch file left, never the end of the host.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

// The subject's one line, "call=R completed=C version=V scratch=S after=R2/C2", as its fields.
std::map<std::string, std::string> Fields(const std::string& line) {
    std::map<std::string, std::string> fields;
    size_t at = 0;
    while (at < line.size()) {
        const size_t end = line.find_first_of(" \n", at);
        const std::string field = line.substr(at, end == std::string::npos ? std::string::npos : end - at);
        const size_t equals = field.find('=');
        if (equals != std::string::npos) fields[field.substr(0, equals)] = field.substr(equals + 1);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return fields;
}

class LocklessFileSystemTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        for (const char* dir : {"work", "temp", "results"}) std::filesystem::create_directory(File(dir));
    }

    // The subject's scenario into results/out, with the shim preloaded and the directory lockless (none
    // for ""), in the directory work; its output through files in the test's directory.
    CHILD_RUN Subject(const std::string& scenario, const std::string& lockless) {
        // A sanitized subject accepts a library loaded before its runtime only when told so; the shim itself
        // is built without the sanitizers.
        const char* asan = getenv("ASAN_OPTIONS");
        const std::map<std::string, std::string> env = {
            {"LD_PRELOAD", RAVOK_LOCK_SHIM},
            {"RAVOK_FAULT_LOCK_DIR", lockless},
            {"ASAN_OPTIONS", (asan != nullptr ? std::string(asan) + ":" : "") + "verify_asan_link_order=0"}};
        const std::string work = File("work");
        return RunChildProgram({RAVOK_FAULT_SUBJECT, scenario, RAVOK_EDITION_LIBRARY, RAVOK_DATA_DIR, File("temp"),
                                RAVOK_DATA_DIR "/SAMPLE.XML", Out()},
                               env, File("subject.out"), File("subject.err"),
                               [&] { return chdir(work.c_str()) == 0; });
    }

    std::string Out() const { return File("results/out"); }
};

TEST_F(LocklessFileSystemTest, OnlyAResultFileWithoutItsLockIsRefused) {
    const std::string earlier = "rows of an earlier run\r\n";
    for (const char* scenario : {"file", "modes", "steps", "host"}) {
        SCOPED_TRACE(scenario);
        const CHILD_RUN normal = Subject(scenario, "");
        ASSERT_EQ(normal.exitCode, 0) << normal.err;
        const std::string normalOut = ReadFileBytes(Out());
        const bool writesResult = scenario == std::string("file") || scenario == std::string("modes");
        const struct {
            const char* where;
            std::string dir;
            bool refused;
        } cases[] = {
            {"the data set", RAVOK_DATA_DIR, false},
            {"the temporary directory", File("temp"), false},
            {"the result file's directory", File("results"), writesResult},
            {"the current directory, where the version note is written", File("work"), false},
        };
        for (const auto& c : cases)
            for (const bool earlierFile : {true, false}) {
                SCOPED_TRACE(testing::Message() << c.where << (earlierFile ? ", an earlier file" : ", none before"));
                std::filesystem::remove(Out());
                if (earlierFile) WriteFileBytes(Out(), earlier);
                const CHILD_RUN run = Subject(scenario, c.dir);
                // Exit status 1 would be the fatal-error routine.
                ASSERT_EQ(run.exitCode, 0) << run.err;
                std::map<std::string, std::string> fields = Fields(run.out);
                EXPECT_EQ(fields["scratch"], "0") << run.out;
                EXPECT_EQ(fields["after"], Fields(normal.out)["after"]) << "the next run, with locks again, is normal";
                if (c.refused) {
                    EXPECT_EQ(fields["call"], "-1") << run.out;
                    EXPECT_EQ(fields["completed"], "7") << run.out;
                    if (earlierFile) EXPECT_EQ(ReadFileBytes(Out()), earlier);
                    else EXPECT_FALSE(FileExists(Out())) << "the refused call left a file where there was none";
                } else {
                    EXPECT_EQ(run.out, normal.out);
                    EXPECT_EQ(ReadFileBytes(Out()), normalOut);
                }
            }
    }
}

}  // namespace
