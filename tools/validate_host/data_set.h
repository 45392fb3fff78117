// An edition's data set as the example host checks it before the library starts: what differs by edition,
// the data files every edition reads, and whether a data directory fits the edition, so that a data set
// that does not is a message here and not the library's end of the process. It never calls the library.
#pragma once

#include <fcntl.h>

#include <string>

// What differs by edition, as the interface documents it: the AIS predot lookup, the file-level checks
// (without them the plain whole-file export is used), and the times of the length-of-stay table, whose other
// layout would be read in the wrong columns.
struct EDITION {
    const char* name;
    bool predotLookup;
    bool fileLevelChecks;
    bool losDiffTimes;
};
// The edition of that name; else null, or for a library's the current one (an edition not listed).
const EDITION* EditionNamed(const std::string& name, bool library = false);

bool IsDirectory(const std::string& path);
// A regular file the program may read, at path relative to the directory held at `at`.
bool IsReadableFile(const std::string& path, int at = AT_FDCWD);

// Opens the data directory, held, and tells why it cannot serve the edition (it is missing, lacks a data
// file, or was made for another edition) as a line of the report; "" when it can. *held: its descriptor.
std::string OpenDataSet(const std::string& data, const std::string& edition, int* held);
// The edition its MANIFEST.txt names, else its directory's name (share/ravok/E, build/data/E), else "".
std::string DataSetEdition(const std::string& directory);
