// Where the rows of a result go when its path is no regular file: a descriptor the program inherited
// (/dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N), a pipe or FIFO, or a character device such as
// /dev/null. The library never writes these itself: it writes a regular temporary file, which the host
// counts, and the host then copies the rows through the descriptor, at its offset (so that ">>" appends
// and a file that was removed after it was opened is still the one written), or into the FIFO or device.
// A name such as /dev/fd/3 is never opened again by path, which would empty the file or make a new one.
// It never calls the library.
#pragma once

#include <string>

// The descriptor a result path names, also through symbolic links at the path: 0, 1 and 2 for /dev/stdin,
// /dev/stdout and /dev/stderr, N for /dev/fd/N, /proc/self/fd/N and /proc/PID/fd/N of this process; -1
// when it names none.
int DescriptorNamed(const std::string& path);

// The descriptor through which a result's rows go.
struct ROWS_DESCRIPTOR {
    int fd = -1;          // -1 when the result path names no descriptor, or one that cannot take rows
    std::string problem;  // why the descriptor it names cannot take rows; "" when it can or names none
};

// For a result path that names a descriptor: a duplicate of it, which shares its open file description
// (its offset, and its appending for ">>"). When that is standard output, the program's own lines go to
// standard error from now on, so that the rows are all standard output holds. Call it before anything is
// printed.
ROWS_DESCRIPTOR TakeRowsDescriptor(const std::string& resultPath);

// Opens the FIFO or character device at path for the rows, without waiting: a FIFO that no process reads
// is refused at once. The descriptor, or -1 with why not in *problem.
int OpenRowsDevice(const std::string& path, std::string* problem);

// Copies the file at from to descriptor to, from to's offset on: "" when every byte went, else why not.
std::string CopyRows(const std::string& from, int to);
