// Where the rows of a result go, and putting them there only once the file's validation reached a verdict.
// The library always writes a file without a name (O_TMPFILE), which the host counts before anything is put
// in place and which the kernel removes whatever ends the run. For a regular file at the result's name, or
// none, it is made in that directory and linked in at the end; rows through a descriptor the program holds,
// into a FIFO or onto a character device are copied from one in the scratch directory.
// The host relies on rules kept elsewhere rather than copies of them: the kernel follows links (with its own
// protections) and never the host, so a symbolic link at the name that leads to a regular file or to nothing
// is refused; the library's lock guards a result file, so an earlier one is held under an open file
// description's write lock, which the library's writers respect; and a result that appears at the name
// during the run is never replaced. It never calls the library.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

// Whether two files are one.
bool SameFile(const struct stat& one, const struct stat& other);
// A file without a name in directory (O_TMPFILE), open for reading and writing, which the kernel removes
// with its last descriptor: the descriptor, or -1 (errno tells why). *name: its name in /proc, through which
// the library opens it.
int UnnamedFile(const std::string& directory, std::string* name);

// Notes the descriptors the program was started with that are open for writing. Call it first in main.
void NoteHeldDescriptors();
// Whether one of the result paths leads to standard output: the program's own lines then go elsewhere.
bool RowsOnStandardOutput(const std::vector<std::string>& resultPaths);

class RESULT_FILE {
public:
    RESULT_FILE() = default;
    ~RESULT_FILE();
    RESULT_FILE(const RESULT_FILE&) = delete;
    RESULT_FILE& operator=(const RESULT_FILE&) = delete;

    // Makes the file the library writes for the result at path: "" when done, else why not (nothing is
    // made). submission: the file validated, which is never a destination.
    std::string Open(const std::string& path, const struct stat& submission, const std::string& scratchDirectory);
    // Whether the last failure was the environment's (a full device, too few descriptors, no locks).
    bool EnvironmentFailed() const { return environment; }
    // The name through which the library writes the file, and through which its rows are read back.
    const std::string& RowsPath() const { return rowsPath; }
    // Puts the rows in place: "" when done, else why not (what stood at the name then stays).
    std::string Commit();

private:
    std::string Fail(const std::string& why, int error = 0);
    std::string Beside(bool earlier);
    std::string Through(int fd, bool owned, const std::string& scratchDirectory);
    std::string ThroughDevice(const struct stat& target, const std::string& scratchDirectory);
    std::string MakeTemporary(const std::string& directory);
    std::string Replace();
    std::string CopyRows();

    std::string path;
    std::string rowsPath;
    int temporary = -1;  // the file without a name that the library writes
    int earlier = -1;    // an earlier result file at the name, locked
    struct stat earlierStatus {};
    int rows = -1;       // the descriptor the rows are copied through, or -1 when they are linked in
    bool ownsRows = false;
    bool environment = false;
};
