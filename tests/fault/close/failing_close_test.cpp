// A close that reports a write that failed after it was taken, as a network file system reports it there:
// the close shim (../close_shim.c) closes every descriptor of a file below one directory and then answers
// EIO. A file kept whole (the result file's rows) is cut back to its last whole piece then too, whether it
// is closed or only destroyed, and under its lock: at the cut no other process can lock the file (and so
// write rows of its own that the cut would take), as the shim's probe shows. Without the failure a piece
// left without its end stays as written. The version note is such a file with no whole piece before its
// close. The program runs itself as the child that the shim is preloaded into.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "foundation/files/cache.h"
#include "foundation/memory/pool.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "validator/version_note.h"

namespace {

const std::string WHOLE = "row one\r\nrow two\r\n";
const std::string PART = "row thr";
// The shim's probe at a cut that no other process can get in the way of: both kinds of lock refused.
const char* const CUT_UNDER_LOCK = "open's lock refused, process's lock refused\n";

// The child: whole pieces and the start of one more into path, opened as a result file is, then the cache
// closed ("close") or only destroyed. Prints "close R", R being Close's answer (1: not called).
int ChildMain(const char* path, bool close) {
    int answer = 1;
    {
        POS_CACHE cache(path, OpenCreateOutput, 512, nullptr, HALT_NEVER);
        if (!cache.IsOpen()) return 2;
        cache.KeepWhole();
        cache.Write(WHOLE.data(), 1, static_cast<int32_t>(WHOLE.size()));
        cache.MarkWhole();
        cache.Write(PART.data(), 1, static_cast<int32_t>(PART.size()));
        if (close) answer = cache.Close();
    }
    printf("close %d\n", answer);
    return 0;
}

// The child of the note: this run's version written as the note of directory, then read back. Prints
// "read R", R being the reading's answer.
int NoteChildMain(const char* directory) {
    if (chdir(directory) != 0) return 2;
    POOL pool(64 * 1024);
    WriteVersionNote(&pool, "2.1");
    char version[16];
    printf("read %d\n", ReadVersionNote(&pool, version, sizeof version));
    return 0;
}

class FailingCloseTest : public TempDirTest {
protected:
    // This program as the shim's child with these arguments, closes failing below files/ when failing; the
    // shim's probe goes to probe.txt.
    CHILD_RUN RunChild(const std::vector<std::string>& arguments, bool failing) {
        // A sanitized program accepts a library loaded before its runtime only when told so; the shim itself
        // is built without the sanitizers.
        const char* asan = getenv("ASAN_OPTIONS");
        const std::string asanOptions = (asan != nullptr ? std::string(asan) + ":" : "") + "verify_asan_link_order=0";
        std::filesystem::remove(File("probe.txt"));
        const std::map<std::string, std::string> env = {{"LD_PRELOAD", RAVOK_CLOSE_SHIM},
                                                        {"RAVOK_FAULT_CLOSE_DIR", failing ? File("files") : ""},
                                                        {"RAVOK_FAULT_CLOSE_PROBE", File("probe.txt")},
                                                        {"ASAN_OPTIONS", asanOptions}};
        std::vector<std::string> argv = {std::filesystem::read_symlink("/proc/self/exe").string()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return RunChildProgram(argv, env, File("child.out"), File("child.err"));
    }
    // What the shim's probe found at the cuts, "" for none.
    std::string Probed() { return FileExists(File("probe.txt")) ? ReadFileBytes(File("probe.txt")) : ""; }
};

TEST_F(FailingCloseTest, AFileKeptWholeIsCutBackWhenItsCloseFails) {
    std::filesystem::create_directory(File("files"));
    const std::string path = File("files/rows.csv");
    const struct {
        const char* what;
        bool failing;
        bool close;
        const char* out;
        std::string content;
        const char* probed;  // what the shim's probe found at the cut
    } cases[] = {
        {"a failing close", true, true, "close -1\n", WHOLE, CUT_UNDER_LOCK},
        {"a failing close at the destruction", true, false, "close 1\n", WHOLE, CUT_UNDER_LOCK},
        {"a close that succeeds", false, true, "close 0\n", WHOLE + PART, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(path);
        const CHILD_RUN run = RunChild({"--child", path, c.close ? "close" : "destroy"}, c.failing);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(ReadFileBytes(path), c.content);
        EXPECT_EQ(Probed(), c.probed);
    }
}

// The version note whose close fails is emptied under its lock (an empty note holds no version) and never
// removed: by then another process may have taken the lock and written a note of its own. Before, the name
// was removed after the close had let the lock go. The process that wrote it answers -1 for its version.
TEST_F(FailingCloseTest, ANoteWhoseCloseFailsIsEmptiedUnderItsLock) {
    std::filesystem::create_directory(File("files"));
    const std::string note = File("files/VUDEFVR.NTS");
    WriteFileBytes(note, "1.0\r\n");
    for (const bool failing : {true, false}) {
        SCOPED_TRACE(failing ? "a failing close" : "a close that succeeds");
        const CHILD_RUN run = RunChild({"--note", File("files")}, failing);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, failing ? "read -1\n" : "read 0\n");
        ASSERT_TRUE(FileExists(note));
        EXPECT_EQ(ReadFileBytes(note), failing ? "" : "2.1\r\n");
        EXPECT_EQ(Probed(), failing ? CUT_UNDER_LOCK : "");
    }
}

}  // namespace

int main(int argc, char** argv) {
    // The child: --child PATH close|destroy.
    if (argc == 4 && strcmp(argv[1], "--child") == 0) return ChildMain(argv[2], strcmp(argv[3], "close") == 0);
    // The note's child: --note DIRECTORY.
    if (argc == 3 && strcmp(argv[1], "--note") == 0) return NoteChildMain(argv[2]);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
