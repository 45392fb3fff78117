// A close that reports a write that failed after it was taken, as a network file system reports it there:
// the close shim (../close_shim.c) closes every descriptor of a file below one directory and then answers
// EIO. A file kept whole (the result file's rows) is cut back to its last whole piece then too, whether it
// is closed or only destroyed, and under its lock: at the cut no other process can lock the file (and so
// write rows of its own that the cut would take), as the shim's probe shows. Without the failure a piece
// left without its end stays as written. The program runs itself as the child that the shim is preloaded
// into.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "foundation/files/cache.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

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

class FailingCloseTest : public TempDirTest {};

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
    // A sanitized program accepts a library loaded before its runtime only when told so; the shim itself is
    // built without the sanitizers.
    const char* asan = getenv("ASAN_OPTIONS");
    const std::string asanOptions = (asan != nullptr ? std::string(asan) + ":" : "") + "verify_asan_link_order=0";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(path);
        std::filesystem::remove(File("probe.txt"));
        const std::map<std::string, std::string> env = {{"LD_PRELOAD", RAVOK_CLOSE_SHIM},
                                                        {"RAVOK_FAULT_CLOSE_DIR", c.failing ? File("files") : ""},
                                                        {"RAVOK_FAULT_CLOSE_PROBE", File("probe.txt")},
                                                        {"ASAN_OPTIONS", asanOptions}};
        const CHILD_RUN run =
            RunChildProgram({std::filesystem::read_symlink("/proc/self/exe").string(), "--child", path,
                             c.close ? "close" : "destroy"},
                            env, File("child.out"), File("child.err"));
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(ReadFileBytes(path), c.content);
        EXPECT_EQ(FileExists(File("probe.txt")) ? ReadFileBytes(File("probe.txt")) : "", c.probed);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // The child: --child PATH close|destroy.
    if (argc == 4 && strcmp(argv[1], "--child") == 0) return ChildMain(argv[2], strcmp(argv[3], "close") == 0);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
