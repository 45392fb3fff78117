// The descriptor primitives of the example host, which every other piece uses: one file told from another,
// the one lock call, a file without a name, a whole write, and the descriptors the program was started
// with. What the program checked by name it then uses by descriptor, never the name walked a second time.
// It never calls the library and uses no other piece of the host.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string>

// Whether two files are one.
bool SameFile(const struct stat& one, const struct stat& other);
// Sets (F_WRLCK, F_RDLCK) or drops (F_UNLCK) the open file description's lock on the whole file, or with
// test only asks whether another open holds one that keeps type out: 0, or the error (EAGAIN for a lock
// that another holds). Safe in a signal handler.
int Lock(int fd, short type, bool test = false);
// A file without a name in the directory (relative to at), which the kernel removes with its last
// descriptor: the descriptor, or -1 (errno tells why); *name: its name in /proc, for the library.
int UnnamedFile(int at, const std::string& directory, std::string* name);

// Writes the bytes to fd: the bytes written, short only where a write failed (errno tells why). Safe in a
// signal handler.
size_t WriteAll(int fd, const char* bytes, size_t size);

// A descriptor the program was started with, and the file it held then.
struct HELD {
    int fd;
    int access;  // O_RDONLY, O_WRONLY or O_RDWR
    struct stat file;
};
// Notes the descriptors the program was started with. Call it first in main, once 0, 1 and 2 are open.
void NoteHeldDescriptors();
// The descriptor that holds the file, one open for writing first; null when none does. A device held only
// for reading (standard input from /dev/null) is everybody's: a link to it names no descriptor.
const HELD* HeldFor(const struct stat& file);
// A pipe or FIFO that the program reads would take rows only to give them back to it.
bool ReadByProgram(const struct stat& file);
// What a name leads to as the kernel follows it (*error 0 when it leads to something), whether it is a link,
// and the descriptor it names: a descriptor's name (/dev/stdout, /dev/fd/3) is always a link.
const HELD* LeadsTo(int at, const std::string& name, struct stat* target, bool* link, int* error);
