// The fuzz target of the whole validation path, shared by the libFuzzer program and the plain replay driver:
// one input is a submission file, validated through the C interface with the whole-file call (first pass,
// reader, populater, every check, file-level checks, result file) and again record by record. It finds any
// answer the interface does not define, a result file that is not rows of the records read, a disagreement
// between the two roads, and any state an input leaves behind for the next one.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "editions/edition.h"
#include "fuzz/result_rows.h"
#include "foundation/memory/pool.h"
#include "include/ravok.h"

namespace whole_file_fuzz {

inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline std::set<std::string> FilesIn(const std::string& dir) {
    std::set<std::string> names;
    if (DIR* listing = opendir(dir.c_str())) {
        while (const dirent* entry = readdir(listing))
            if (entry->d_name[0] != '.') names.insert(entry->d_name);
        closedir(listing);
    }
    return names;
}

// The library attached once for every input, with a scratch directory as its temporary directory and, while
// an input runs, as the current directory (the version note is written there); what the pools hold between
// inputs.
class SESSION {
public:
    SESSION() {
        const char* base = getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/ravok-fuzz-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) return;
        dir = pattern;
        input = dir + "/input.xml";
        result = dir + "/result.csv";
        SelectEdition(EDITION_2012_1_5);
        DllEntryPoint(nullptr, 1, nullptr);
        ready = InitializeRavok(RAVOK_FUZZ_DATA_DIR, dir.c_str()) == 0;
        if (ready) {
            mainUsed = MainPool->Used();
            scratchUsed = ScratchPool->Used();
        }
    }
    ~SESSION() {
        DllEntryPoint(nullptr, 0, nullptr);
        for (const std::string& name : FilesIn(dir)) unlink((dir + "/" + name).c_str());
        rmdir(dir.c_str());
    }
    SESSION(const SESSION&) = delete;
    SESSION& operator=(const SESSION&) = delete;

    // Nothing of the last input is left: no run, no pool memory, no scratch file.
    bool IsClean() const {
        static const std::set<std::string> kept = {"input.xml", "result.csv", "VUDEFVR.NTS"};
        for (const std::string& name : FilesIn(dir))
            if (kept.count(name) == 0) return false;
        return VudeSchema() == nullptr && MainPool->Used() == mainUsed && ScratchPool->Used() == scratchUsed;
    }

    bool ready = false;
    std::string dir;
    std::string input;
    std::string result;

private:
    int32_t mainUsed = 0;
    int32_t scratchUsed = 0;
};

// Every message of the current record read back through the interface.
inline bool MessagesReadable() {
    const int32_t total = NumVudeMessages(0);
    int32_t byLevel = 0;
    for (int16_t level = 1; level <= 5; ++level) byLevel += NumVudeMessages(level);
    if (total < 0 || byLevel > total) return false;
    for (int32_t i = 1; i <= total; ++i) {
        int32_t level = 0, rule = 0;
        char text[512];
        char tag[256];
        if (GetVudeMessageEntry(i, &level, 0, &rule, text, sizeof text) != 0 || level < 0 || level > 5) return false;
        if (GetVudeMessageEntryTagName(i, tag, sizeof tag) != 0) return false;
    }
    return true;
}

// The same file record by record: the start answers as the whole-file call did, the same records are read,
// and the records end the same way.
inline bool StepwiseAgrees(const SESSION& session, int32_t records, int16_t completed) {
    const int16_t started = StartValidatingVudeFile(session.input.c_str(), 5);
    if (records < 0) return started == records;
    if (started != 0) return false;
    int32_t read = 0;
    int16_t next;
    bool readable = true;
    while ((next = ValidateNextVudeRecord()) == 0) {
        ++read;
        readable = readable && MessagesReadable();
    }
    StopValidatingVudeFile();
    return readable && read == records && next == (completed == 1 ? -2 : -1);
}

// The scratch directory as the current one while an input runs; the fuzzer's own again afterwards, for its
// corpus and artifact paths.
class IN_DIRECTORY {
public:
    explicit IN_DIRECTORY(const std::string& dir) {
        if (getcwd(previous, sizeof previous) != nullptr) entered = chdir(dir.c_str()) == 0;
    }
    ~IN_DIRECTORY() {
        if (entered && chdir(previous) != 0) abort();
    }
    IN_DIRECTORY(const IN_DIRECTORY&) = delete;
    IN_DIRECTORY& operator=(const IN_DIRECTORY&) = delete;

    bool entered = false;

private:
    char previous[4096] = "";
};

// False when the library failed one of its promises on the input.
inline bool CheckInput(const uint8_t* data, size_t size) {
    static SESSION session;
    if (!session.ready) return false;
    const IN_DIRECTORY current(session.dir);
    if (!current.entered) return false;
    {
        std::ofstream out(session.input, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    constexpr int16_t UNTOUCHED = 7;
    int16_t completed = UNTOUCHED;
    const int32_t records =
        ValidateVudeFileWithModeOptions(session.input.c_str(), session.result.c_str(), 0, &completed, 5, 3);
    if (records < -2) return false;
    if (completed != UNTOUCHED && (records < 0 || completed != 1)) return false;
    if (!session.IsClean()) return false;
    const std::string rows = ReadBytes(session.result);
    // -2: the first pass's texts; -1: a file without the root (nothing written); else the rows.
    if (records == -2 ? rows.empty() : records == -1 ? !rows.empty() : !IsResultOf(rows, records)) return false;
    return StepwiseAgrees(session, records, completed) && session.IsClean();
}

}  // namespace whole_file_fuzz
