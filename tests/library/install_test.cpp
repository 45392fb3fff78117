// The library as a host programmer gets it. The example host in C (examples/validate_file.c) validates the
// sample with the whole-file call and record by record, built here against the build tree; and
// `cmake --install` into a fresh prefix puts the edition libraries (versioned SONAME, and the plain name
// that hosts link and dlopen), the headers, the data set with its sample, vude_validate, a pkg-config file
// per edition and the CMake package where they belong, after which the same C host builds against the
// install both with pkg-config and with find_package and validates the installed sample with the installed
// data set, and the installed vude_validate needs no options to find its library and data set.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/sample_record.h"
#include "support/sample_submission.h"
#include "support/submission_file.h"
#include "support/temp_dir.h"

namespace {

const char* const EDITIONS[] = {"2009.1.1", "2010.1.5", "2011.1.3", "2012.1.1", "2012.1.5"};

struct COMMAND_RUN {
    int status;
    std::string output;  // standard output and standard error together
};

// A shell command in the current directory.
COMMAND_RUN Shell(const std::string& command) {
    const int status = std::system((command + " >command.txt 2>&1").c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFileBytes("command.txt")};
}

std::string Canonical(const std::string& path) {
    return std::filesystem::weakly_canonical(path).string();
}

// Words apart by blanks, with the path of each "-I", "-L" or bare absolute path made canonical.
std::string CanonicalPaths(const std::string& words) {
    std::istringstream in(words);
    std::string word, out;
    while (in >> word) {
        if (word.rfind("-I", 0) == 0 || word.rfind("-L", 0) == 0)
            word = word.substr(0, 2) + Canonical(word.substr(2));
        else if (word.rfind("/", 0) == 0)
            word = Canonical(word);
        out += (out.empty() ? "" : " ") + word;
    }
    return out;
}

std::string Trimmed(std::string text) {
    text.erase(text.find_last_not_of(" \n") + 1);
    return text;
}

std::string Quoted(const std::string& text) {
    return "'" + text + "'";
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The record rows of the sample's expected result file: what the plain whole-file call writes.
std::string ExpectedRecordRows() {
    std::string rows;
    for (const std::string& row : SampleExpectedRows())
        if (ExpectedColumn(row, 2) != "99999") rows += row + "\r\n";
    return rows;
}

// The example host's run on the sample: both ways read all 200 records; the whole-file call writes the
// record rows of the expected result file, and the stepwise loop reads the same messages, one per row.
void ExpectExampleRun(const COMMAND_RUN& run, const std::string& resultFile) {
    EXPECT_EQ(run.status, 2) << "the sample has messages at level 1\n" << run.output;
    EXPECT_TRUE(Contains(run.output, "library of edition 2012.1.5\n")) << run.output;
    EXPECT_TRUE(Contains(run.output, "whole file: 200 records, read to the end; the rows are in " + resultFile))
        << run.output;
    const std::string rows = ExpectedRecordRows();
    const long rowCount = static_cast<long>(std::count(rows.begin(), rows.end(), '\n'));
    EXPECT_TRUE(Contains(run.output, "record by record: 200 records, read to the end, " + std::to_string(rowCount) +
                                         " messages\n"))
        << run.output;
    EXPECT_EQ(ReadFileBytes(resultFile), rows);
    EXPECT_FALSE(FileExists("VUDEFVR.NTS")) << "the example removes the library's version note";
}

class ExampleHostTest : public TempDirTest {};

TEST_F(ExampleHostTest, ValidatesTheSampleWholeAndRecordByRecord) {
    const COMMAND_RUN run = Shell(Quoted(RAVOK_EXAMPLE_HOST) + " " + Quoted(RAVOK_DATA_DIR) + " " +
                                  Quoted(SampleSubmissionPath()) + " result.csv");
    ExpectExampleRun(run, "result.csv");

    const COMMAND_RUN usage = Shell(Quoted(RAVOK_EXAMPLE_HOST));
    EXPECT_EQ(usage.status, 4);
    EXPECT_TRUE(Contains(usage.output, "usage: validate_file DATA_DIR SUBMISSION RESULT.csv")) << usage.output;
    const COMMAND_RUN noData = Shell(Quoted(RAVOK_EXAMPLE_HOST) + " " + Quoted(Dir()) + " x.xml r.csv");
    EXPECT_EQ(noData.status, 4);
    EXPECT_TRUE(Contains(noData.output, "is not a data set of the library")) << noData.output;
}

// The host of the README, its one C block taken as it stands, built against this build tree and run in the
// test's directory: what a reader copies must build and do what the README says.
class ReadmeHostTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        const std::string readme = ReadFileBytes(std::string(RAVOK_SOURCE_DIR) + "/README.md");
        const std::string open = "```c\n";
        const size_t start = readme.find(open);
        ASSERT_NE(start, std::string::npos) << "the README shows a host in C";
        EXPECT_EQ(readme.find(open, start + 1), std::string::npos) << "one C block, the host";
        const size_t end = readme.find("```\n", start + open.size());
        ASSERT_NE(end, std::string::npos);
        WriteFileBytes("readme_host.c", readme.substr(start + open.size(), end - start - open.size()));
        const std::string libraries = std::string(RAVOK_BINARY_DIR) + "/lib";
        const COMMAND_RUN build =
            Shell(Quoted(RAVOK_C_COMPILER) + " " + RAVOK_HOST_FLAGS + " -std=c99 -Wall -Werror -I" +
                  Quoted(std::string(RAVOK_BINARY_DIR) + "/include") + " readme_host.c -L" + Quoted(libraries) +
                  " -lravok-2012.1.5 -Wl,-rpath," + Quoted(libraries) + " -o readme_host");
        ASSERT_EQ(build.status, 0) << build.output;
    }

    // The host on a submission with a data set, its scratch files in the temporary directory temp.
    COMMAND_RUN Run(const std::string& dataSet, const std::string& submission, const std::string& temp) {
        return Shell("TMPDIR=" + Quoted(temp) + " ./readme_host " + Quoted(dataSet) + " " + Quoted(submission) +
                     " result.csv");
    }
};

TEST_F(ReadmeHostTest, ValidatesTheSampleWholeAndRecordByRecord) {
    const COMMAND_RUN run = Run(RAVOK_DATA_DIR, SampleSubmissionPath(), Dir());
    EXPECT_EQ(run.status, 2) << "the sample has messages at level 1\n" << run.output;
    EXPECT_TRUE(Contains(run.output, "200 records, read to the end\n")) << run.output;
    const std::string rows = ExpectedRecordRows();
    EXPECT_EQ(ReadFileBytes("result.csv"), rows);
    // Record by record, one line per message: the same messages as the result file's rows.
    const std::vector<std::string> lines = TextLines(run.output);
    const long messageLines = std::count_if(lines.begin(), lines.end(),
                                            [](const std::string& line) { return line.rfind("level ", 0) == 0; });
    EXPECT_EQ(messageLines, static_cast<long>(std::count(rows.begin(), rows.end(), '\n'))) << run.output;
    EXPECT_FALSE(FileExists("VUDEFVR.NTS"));
}

// Every way a run can end has its own exit status, and none is 1, the library's fatal-error exit: a data set
// without a rule table ends the process there, which must not read as a file with errors.
TEST_F(ReadmeHostTest, ItsExitStatusesAreNotTheFatalErrorExit) {
    WriteFileBytes("clean.xml", SubmissionXml({RecordElement(CleanRecord())}));
    std::filesystem::copy(RAVOK_DATA_DIR, "no_rule_table");
    std::filesystem::remove("no_rule_table/DTEARLY.CSV");
    std::filesystem::create_directory("temp");
    const std::string temp = File("temp");
    struct CASE {
        const char* what;
        std::string dataSet, submission, temp;
        int status;
        const char* output;  // a part of standard output and standard error together
    };
    const CASE cases[] = {
        {"a clean record", RAVOK_DATA_DIR, "clean.xml", temp, 0, "1 records, read to the end\n"},
        {"the sample", RAVOK_DATA_DIR, SampleSubmissionPath(), temp, 2, "200 records, read to the end\n"},
        {"a missing submission", RAVOK_DATA_DIR, "missing.xml", temp, 3,
         "missing.xml not validated: missing or not well formed (see result.csv)\n"},
        // The temporary directory is the environment's: one that takes no file refuses the run.
        {"a temporary directory that is not there", RAVOK_DATA_DIR, SampleSubmissionPath(), File("gone"), 3,
         " not validated: refused, or failed on the way\n"},
        {"a directory without a data set", Dir(), SampleSubmissionPath(), temp, 4, ""},
        {"a data set without a rule table", File("no_rule_table"), SampleSubmissionPath(), temp, 1,
         "FATAL ERROR: "},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        const COMMAND_RUN run = Run(c.dataSet, c.submission, c.temp);
        EXPECT_EQ(run.status, c.status) << run.output;
        EXPECT_TRUE(Contains(run.output, c.output)) << run.output;
        EXPECT_FALSE(Contains(run.output, "-2 records")) << run.output;
        EXPECT_TRUE(std::filesystem::is_empty(temp)) << "no scratch file is left behind";
    }
    const COMMAND_RUN usage = Shell("./readme_host " + Quoted(RAVOK_DATA_DIR));
    EXPECT_EQ(usage.status, 4) << usage.output;
}

class InstallTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        prefix = File("prefix");
        const COMMAND_RUN install =
            Shell(Quoted(RAVOK_CMAKE_COMMAND) + " --install " + Quoted(RAVOK_BINARY_DIR) + " --prefix " + Quoted(prefix));
        ASSERT_EQ(install.status, 0) << install.output;
    }

    std::string Installed(const std::string& relative) const { return prefix + "/" + relative; }
    std::string DataSet() const { return Installed("share/ravok/2012.1.5"); }
    std::string Sample() const { return DataSet() + "/SAMPLE.XML"; }

    // pkg-config run on the installed .pc files only.
    COMMAND_RUN PkgConfig(const std::string& arguments) {
        return Shell("PKG_CONFIG_PATH=" + Quoted(Installed("lib/pkgconfig")) + " PKG_CONFIG_LIBDIR=" +
                     Quoted(Installed("lib/pkgconfig")) + " " + Quoted(RAVOK_PKG_CONFIG) + " " + arguments);
    }

    // The flags and the data directory that pkg-config gives lead to this install's directories.
    void ExpectPkgConfigPaths() {
        const COMMAND_RUN flags = PkgConfig("--cflags --libs ravok-2012.1.5");
        EXPECT_EQ(flags.status, 0) << flags.output;
        EXPECT_EQ(CanonicalPaths(flags.output), "-I" + Canonical(Installed("include")) + " -L" +
                                                    Canonical(Installed("lib")) + " -lravok-2012.1.5")
            << flags.output;
        const COMMAND_RUN data = PkgConfig("--variable=datadir ravok-2012.1.5");
        EXPECT_EQ(data.status, 0) << data.output;
        EXPECT_EQ(CanonicalPaths(data.output), Canonical(DataSet())) << data.output;
    }

    // The example host built with pkg-config's flags validates the installed sample with the installed data set.
    void ExpectPkgConfigHostRun() {
        const COMMAND_RUN flags = PkgConfig("--cflags --libs ravok-2012.1.5");
        ASSERT_EQ(flags.status, 0) << flags.output;
        const COMMAND_RUN build =
            Shell(Quoted(RAVOK_C_COMPILER) + " " + RAVOK_HOST_FLAGS + " -std=c99 -Wall -Werror " +
                  Quoted(std::string(RAVOK_SOURCE_DIR) + "/examples/validate_file.c") + " " + Trimmed(flags.output) +
                  " -o host");
        ASSERT_EQ(build.status, 0) << build.output;
        // pkg-config gives no run path: the host finds the library as a host on this machine would.
        const COMMAND_RUN run = Shell("LD_LIBRARY_PATH=" + Quoted(Installed("lib")) + " ./host " + Quoted(DataSet()) +
                                      " " + Quoted(Sample()) + " result.csv");
        ExpectExampleRun(run, "result.csv");
    }

    std::string prefix;
};

TEST_F(InstallTest, EverythingLandsWhereHostsLookForIt) {
    for (const char* edition : EDITIONS) {
        SCOPED_TRACE(edition);
        const std::string plain = Installed(std::string("lib/libravok-") + edition + ".so");
        const std::string versioned = plain + ".1";
        EXPECT_TRUE(std::filesystem::is_symlink(plain)) << "the name hosts link and dlopen leads to the library";
        EXPECT_TRUE(std::filesystem::is_regular_file(versioned));
        EXPECT_TRUE(std::filesystem::equivalent(plain, versioned));
        const COMMAND_RUN dynamic = Shell("objdump -p " + Quoted(versioned));
        EXPECT_TRUE(Contains(dynamic.output, std::string("SONAME               libravok-") + edition + ".so.1"))
            << dynamic.output;
        EXPECT_TRUE(FileExists(Installed(std::string("lib/pkgconfig/ravok-") + edition + ".pc")));
    }
    for (const char* header : {"ravok.h", "ravok_schema.h", "ravok_rowset.h"})
        EXPECT_TRUE(FileExists(Installed(std::string("include/ravok/") + header))) << header;
    for (const char* file : {"VUDE.PAX", "VUDE.IDX", "ASTEXT.IDX", "RULEID.IDX", "PDOTLKUP.IDX", "LOSDIFF.CSV",
                             "SAMPLE.XML"})
        EXPECT_TRUE(FileExists(DataSet() + "/" + file)) << file;
    // Every edition's data set, with its own sample.
    for (const char* edition : EDITIONS)
        for (const char* file : {"VUDE.PAX", "RULEID.IDX", "LOSDIFF.CSV", "SAMPLE.XML"})
            EXPECT_TRUE(FileExists(Installed(std::string("share/ravok/") + edition + "/" + file))) << edition << file;
    EXPECT_TRUE(FileExists(Installed("bin/vude_validate")));
    EXPECT_TRUE(FileExists(Installed("lib/cmake/ravok/ravokConfig.cmake")));
    EXPECT_TRUE(FileExists(Installed("lib/cmake/ravok/ravokConfigVersion.cmake")));

    ExpectPkgConfigPaths();
}

// The pkg-config files find the install from their own place: moved as a whole, it is found where it is now.
TEST_F(InstallTest, AMovedInstallIsFoundWhereItNowIs) {
    const std::string moved = File("moved");
    std::filesystem::rename(prefix, moved);
    prefix = moved;
    ExpectPkgConfigPaths();
    ExpectPkgConfigHostRun();
}

TEST_F(InstallTest, AHostBuildsWithPkgConfigAndValidatesTheInstalledSample) {
    ExpectPkgConfigHostRun();
}

TEST_F(InstallTest, AHostBuildsWithFindPackageAndValidatesTheInstalledSample) {
    const COMMAND_RUN configure =
        Shell(Quoted(RAVOK_CMAKE_COMMAND) + " -S " + Quoted(std::string(RAVOK_SOURCE_DIR) + "/examples") +
              " -B host-build -G " + Quoted(RAVOK_CMAKE_GENERATOR) + " -DCMAKE_PREFIX_PATH=" + Quoted(prefix) +
              " -DCMAKE_C_COMPILER=" + Quoted(RAVOK_C_COMPILER) + " -DCMAKE_C_FLAGS=" + Quoted(RAVOK_HOST_FLAGS) +
              " -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF");
    ASSERT_EQ(configure.status, 0) << configure.output;
    const COMMAND_RUN build = Shell(Quoted(RAVOK_CMAKE_COMMAND) + " --build host-build");
    ASSERT_EQ(build.status, 0) << build.output;
    // The imported target carries the installed library's place: the host runs as it is.
    const COMMAND_RUN run =
        Shell("host-build/validate_file " + Quoted(DataSet()) + " " + Quoted(Sample()) + " result.csv");
    ExpectExampleRun(run, "result.csv");
    const COMMAND_RUN dynamic = Shell("objdump -p host-build/validate_file");
    EXPECT_TRUE(Contains(dynamic.output, "NEEDED               libravok-2012.1.5.so.1")) << dynamic.output;
    EXPECT_TRUE(Contains(dynamic.output, Installed("lib"))) << dynamic.output;
}

TEST_F(InstallTest, InstalledVudeValidateFindsItsLibraryAndDataSetAlone) {
    const COMMAND_RUN run = Shell(Quoted(Installed("bin/vude_validate")) + " --temp " + Quoted(Dir()) +
                                  " --csv sample.csv " + Quoted(Sample()));
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_TRUE(Contains(run.output, "edition 2012.1.5: " + Installed("lib/libravok-2012.1.5.so") + "\n"))
        << run.output;
    EXPECT_TRUE(Contains(run.output, "data set: " + DataSet() + "\n")) << run.output;
    EXPECT_EQ(TextLines(ReadFileBytes("sample.csv")), SampleExpectedRows());

    const COMMAND_RUN version = Shell(Quoted(Installed("bin/vude_validate")) + " --version");
    EXPECT_EQ(version.status, 0) << version.output;
    EXPECT_TRUE(Contains(version.output, "library: edition 2012.1.5, " + Installed("lib/libravok-2012.1.5.so") +
                                             "\ndata set: edition 2012.1.5, " + DataSet() + "\n"))
        << version.output;
}

}  // namespace
