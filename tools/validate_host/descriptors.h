// The descriptor primitives of the example host, which every other piece uses. What the program checked by
// name it then uses by descriptor, never walking the name a second time. It never calls the library and
// uses no other piece of the host.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string>

bool SameFile(const struct stat& one, const struct stat& other);
// Sets (F_WRLCK, F_RDLCK) or drops (F_UNLCK) the open file description's lock on the whole file, or with test
// asks whether another open holds one that keeps type out: 0, or the error (EAGAIN: another holds it).
// Safe in a signal handler, as every function here that takes no std::string.
int Lock(int fd, short type, bool test = false);

// "/proc/self/fd/N": the file held at fd as a path, for the library and for a second open of that very file.
void HeldPath(int fd, char (&path)[32]);
std::string HeldPath(int fd);
// A file without a name in the directory held at `at`, which the kernel removes with its last descriptor,
// readable and writable by its owner alone whatever the umask: the descriptor, or -1 (errno tells why).
int UnnamedFile(int at, std::string* heldPath);
// The permissions a new file gets under the program's umask.
mode_t CreationMode();
// Writes the bytes, never waiting (the caller waits, where it may let its signals through): the bytes
// written, short where a write failed (errno tells why: EAGAIN for a full descriptor set not to block).
size_t WriteAll(int fd, const char* bytes, size_t size);

// The directory of a path ("." for a bare name) and the name within it ("." for a path that ends in "/").
void SplitPath(const std::string& path, std::string* directory, std::string* leaf);
// Whether the directory held at fd lies in /dev or /proc, where no file of a run is ever made.
bool InSystemDirectory(int fd);

// A descriptor the program was started with, and the file it held then.
struct HELD {
    int fd;
    int access;  // O_RDONLY, O_WRONLY or O_RDWR
    struct stat file;
};
// Notes the descriptors the program was started with: call it first in main, before anything is opened.
void NoteHeldDescriptors();
// fd as the program was started with it; null when it was closed then, whatever has taken its number since.
const HELD* HeldAtStart(int fd);
// The descriptor a name leads to through links (/dev/stdout, /dev/fd/3, /proc/self/fd/3, a link to one), or -1.
int DescriptorNamed(const std::string& name);
// A pipe or FIFO that the program reads would take rows only to give them back to it.
bool ReadByProgram(const struct stat& file);
