// vude_schema: compiles the readable text form of a record definition into a "VUDE.PAX" schema file, and
// dumps any schema file back to that text form (the dump of a compiled file compiles to the same bytes).
//
//   vude_schema compile SOURCE.txt VUDE.PAX
//   vude_schema dump VUDE.PAX [SOURCE.txt]      (to standard output without a second name)
//
// Exit status: 0 done, 1 a file could not be read or written or the text has an error, 2 wrong usage.
#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/port/native_file.h"
#include "tools/schema_text/schema_text.h"

namespace {

constexpr int32_t CHUNK_SIZE = 65536;

bool ReadWholeFile(const char* path, std::string* bytes) {
    const int32_t handle = OpenNativeFile(path, FILE_READ, SHARE_READ);
    if (handle < 0) return false;
    bytes->clear();
    char chunk[CHUNK_SIZE];
    int32_t n;
    while ((n = ReadNativeFile(handle, chunk, CHUNK_SIZE)) > 0) bytes->append(chunk, static_cast<size_t>(n));
    CloseNativeFile(handle);
    return n == 0;
}

bool WriteWholeFile(const char* path, const std::string& bytes) {
    const int32_t handle = OpenNativeFile(path, FILE_WRITE | FILE_CREATE | FILE_TRUNCATE, SHARE_NONE);
    if (handle < 0) return false;
    bool ok = true;
    for (size_t at = 0; ok && at < bytes.size(); at += CHUNK_SIZE) {
        const size_t piece = bytes.size() - at < CHUNK_SIZE ? bytes.size() - at : CHUNK_SIZE;
        ok = WriteNativeFile(handle, bytes.data() + at, static_cast<int32_t>(piece)) == static_cast<int32_t>(piece);
    }
    return CloseNativeFile(handle) == 0 && ok;
}

int Usage() {
    fputs("usage: vude_schema compile SOURCE.txt VUDE.PAX\n"
          "       vude_schema dump VUDE.PAX [SOURCE.txt]\n",
          stderr);
    return 2;
}

int Complain(const char* path, const std::string& what) {
    fprintf(stderr, "vude_schema: %s: %s\n", path, what.c_str());
    return 1;
}

int Compile(const char* source, const char* target) {
    std::string text, bytes, error;
    if (!ReadWholeFile(source, &text)) return Complain(source, "cannot be read");
    if (!CompilePaxText(text, &bytes, &error)) return Complain(source, error);
    if (!WriteWholeFile(target, bytes)) return Complain(target, "cannot be written");
    return 0;
}

int Dump(const char* source, const char* target) {
    std::string bytes, text, error;
    if (!ReadWholeFile(source, &bytes)) return Complain(source, "cannot be read");
    if (!DumpPaxFile(bytes, &text, &error)) return Complain(source, error);
    if (target == nullptr) {
        fputs(text.c_str(), stdout);
        return fflush(stdout) == 0 ? 0 : 1;
    }
    if (!WriteWholeFile(target, text)) return Complain(target, "cannot be written");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && strcmp(argv[1], "compile") == 0) return Compile(argv[2], argv[3]);
    if ((argc == 3 || argc == 4) && strcmp(argv[1], "dump") == 0) return Dump(argv[2], argc == 4 ? argv[3] : nullptr);
    return Usage();
}
