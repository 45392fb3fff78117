// What the benchmarks that time a whole run do in their child processes: the library's whole-file call as a
// host makes it, and a handler-less expat parse of the same bytes as the floor it is measured against.
#pragma once

#include <chrono>
#include <cstddef>

double SecondsSince(std::chrono::steady_clock::time_point start);

// One handler-less expat parse of the file's bytes, read in blocks of blockSize; false on an error.
bool ExpatParseFile(const char* path, size_t blockSize);

// The whole-file call (mode 3, every level) with the data set in dataDirectory, `directory` as the
// temporary and the current directory (the file-version note goes there); with limitMb, under that
// address-space limit in megabytes. Prints "SECONDS RESULT COMPLETED" and answers 0, or 2 when the
// process could not be set up or the library not initialised.
int ValidateWholeFileChild(const char* dataDirectory, const char* path, const char* csv, const char* directory,
                           const char* limitMb = nullptr);
