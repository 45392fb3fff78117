// The rules of a result's destination, and its rows put there only once the file's validation reached a
// verdict. The library writes a file without a name (O_TMPFILE), which the kernel removes whatever ends the
// run: made in the result's directory and given the name at the end, or in the scratch directory and copied
// where a descriptor, a FIFO or a device takes the rows. Rules borrowed rather than copied:
// - The result's directory is opened once (the submission's, for its default result) and everything after
//   is made relative to it; nothing is made in /dev or /proc.
// - A descriptor's name (/dev/stdout, /dev/fd/3) is judged by the descriptors the program was started with;
//   other links the kernel follows, never the host. Only --csv names a device, a FIFO or a descriptor.
// - The lock protocol: the library's writers lock a result file by its open, and so does the host, which
//   holds an earlier result under an open file description's write lock for the whole run; only that file is
//   ever exchanged for the rows, and a result that appears meanwhile stays.
// - A result is no more readable than its submission: its rows carry patient identifiers.
// It never calls the library.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

#include "tools/validate_host/run_end.h"

// Whether the result file named with --csv is standard output: the program's own lines then go elsewhere.
bool RowsOnStandardOutput(const std::string& csv);

// The result file of a submission, as the report names it: csv (--csv) when given, else its default result.
std::string ResultPath(const std::string& csv, const std::string& given);
// Two submissions of one run never share a result file, and no result file is another submission: the
// second would replace the first's rows. "" when they are apart, else why not.
std::string ResultFilesApart(const std::string& csv, const std::vector<std::string>& given);

class RESULT_FILE {
public:
    RESULT_FILE() = default;
    ~RESULT_FILE();
    RESULT_FILE(const RESULT_FILE&) = delete;
    RESULT_FILE& operator=(const RESULT_FILE&) = delete;

    // Makes the file the library writes for the result at path: RUN_END{} when done, else why not (nothing
    // is made). named: given with --csv, else made in the directory held at `at`; submission: never a
    // destination, and the only readers of the rows are its readers.
    RUN_END Open(const std::string& path, bool named, int at, const struct stat& submission);
    int Rows() const { return unnamed; }  // the file the library writes, and its name for the library
    const std::string& RowsPath() const { return rowsPath; }
    // The directory the library writes the rows in, as the report names it: "" for the scratch directory.
    std::string RowsDirectory() const { return destination >= 0 ? "" : directoryName; }
    // Puts the rows in place: RUN_END{} when done, else why not (what stood at the name stays); a verdict
    // with a cause when the rows stand at the name but something else went wrong.
    RUN_END Commit();

private:
    RUN_END Descriptor(int number);
    std::string Refusal(const struct stat& file) const;
    RUN_END Beside(bool earlier);
    RUN_END Through();
    RUN_END MakeUnnamed(int at, STAGE stage);
    RUN_END Link();
    RUN_END Replace();
    void Settle(mode_t mode, uid_t owner, gid_t group);
    RUN_END CopyRows();
    RUN_END CopyFailed(int error, const std::vector<off_t>& ends, off_t from, size_t written, bool regular);
    bool IsOwn(const std::string& name, const struct stat& file) const;

    std::string path, directoryName, leaf;  // as given, and split
    int directory = -1;         // the result's directory, opened at the start (O_PATH)
    struct stat submission {};
    std::string rowsPath;
    int unnamed = -1;           // the file without a name that the library writes
    int earlier = -1;           // an earlier result file at the name, locked
    struct stat earlierStatus {};
    int destination = -1;       // the descriptor the rows are copied through, or -1 when they get the name
    bool ownsDestination = false;
};
