// Loads every edition's shared library as a host does, finds every name of the interface in it, asks its
// version, and unloads it.
#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>

#include <iterator>
#include <sstream>
#include <string>

#include "support/temp_dir.h"

namespace {

using RAVOK_VERSION = void (*)(int16_t*, int16_t*, int16_t*);

// The C interface, every function in every edition, and the entry point.
const char* const C_NAMES[] = {
    "RavokVersion",           "InitializeRavok",          "ShutdownRavok",
    "StartValidatingVudeFile", "ValidateNextVudeRecord",  "StopValidatingVudeFile",
    "NumVudeMessages",        "GetVudeMessageEntry",      "ValidateVudeFile",
    "VudeFileVersion",        "TranslateEmsFileToVude",   "ValidateVudeFieldValue",
    "GetVudeFieldValue",      "GetVudeMessageEntryTagName", "VudeSchema",
    "GetVudeSchemaXml",       "StartMdmVudeValidating",   "StopMdmVudeValidating",
    "ValidateMdmVudeRecord",  "StartVudeAggregateComputing", "StopVudeAggregateComputing",
    "ClearVudeAggregateData", "ValidateVudeFileWithModeOptions", "NumVudeAggregateMessages",
    "GetVudeAggregateMessageEntry", "DllEntryPoint",
};
static_assert(std::size(C_NAMES) == 26, "the 25 functions of the interface and the entry point");

// The row-set data source member functions, exported under their C++ names.
const char* const ROW_SET_METHODS[] = {
    "_ZN29BASE_ROW_SET_LIST_DATA_SOURCE8OpenListEPKc",     "_ZN29BASE_ROW_SET_LIST_DATA_SOURCE9CloseListEv",
    "_ZN29BASE_ROW_SET_LIST_DATA_SOURCE7GetDataEPct",      "_ZN29BASE_ROW_SET_LIST_DATA_SOURCE6RewindEv",
    "_ZN29BASE_ROW_SET_LIST_DATA_SOURCE11GetPropertyEPKcPct", "_ZN29LINK_ROW_SET_LIST_DATA_SOURCE11GetPropertyEPKcPct",
};

std::vector<std::string> EditionLibraries() {
    std::vector<std::string> libraries;
    std::stringstream list(RAVOK_EDITION_LIBRARIES);
    for (std::string path; std::getline(list, path, ',');) libraries.push_back(path);
    return libraries;
}

// The functions of the library itself that its dynamic relocations name: each such call or address is
// resolved through the process's symbol table at load time, where a library loaded earlier with the same
// names takes it over.
std::vector<std::string> OwnFunctionsBoundAtLoad(const std::string& path) {
    const std::string image = ReadFileBytes(path);
    std::vector<std::string> names;
    if (image.size() < sizeof(Elf64_Ehdr) || image.compare(0, SELFMAG, ELFMAG) != 0 || image[EI_CLASS] != ELFCLASS64) {
        ADD_FAILURE() << "not a 64-bit ELF file: " << path;
        return names;
    }
    auto at = [&](uint64_t offset, auto* out) { memcpy(out, image.data() + offset, sizeof *out); };
    Elf64_Ehdr header;
    at(0, &header);
    auto section = [&](uint32_t index) {
        Elf64_Shdr entry;
        at(header.e_shoff + static_cast<uint64_t>(index) * header.e_shentsize, &entry);
        return entry;
    };
    for (uint32_t i = 0; i < header.e_shnum; ++i) {
        const Elf64_Shdr relocations = section(i);
        if (relocations.sh_type != SHT_RELA || relocations.sh_link == 0) continue;
        const Elf64_Shdr symbols = section(relocations.sh_link);
        const Elf64_Shdr strings = section(symbols.sh_link);
        for (uint64_t r = 0; r + sizeof(Elf64_Rela) <= relocations.sh_size; r += sizeof(Elf64_Rela)) {
            Elf64_Rela relocation;
            at(relocations.sh_offset + r, &relocation);
            const uint32_t symbol = ELF64_R_SYM(relocation.r_info);
            if (symbol == 0) continue;
            Elf64_Sym entry;
            at(symbols.sh_offset + static_cast<uint64_t>(symbol) * sizeof(Elf64_Sym), &entry);
            if (entry.st_shndx != SHN_UNDEF && ELF64_ST_TYPE(entry.st_info) == STT_FUNC)
                names.emplace_back(image.c_str() + strings.sh_offset + entry.st_name);
        }
    }
    return names;
}

class LibrarySmokeTest : public TempDirTest {};

TEST_F(LibrarySmokeTest, EveryEditionExportsTheWholeInterfaceAndAnswersItsVersion) {
    const auto libraries = EditionLibraries();
    ASSERT_EQ(libraries.size(), 5u);
    for (const std::string& path : libraries) {
        SCOPED_TRACE(path);
        void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        auto version = reinterpret_cast<RAVOK_VERSION>(dlsym(library, "RavokVersion"));
        ASSERT_NE(version, nullptr);
        for (const char* name : C_NAMES) EXPECT_NE(dlsym(library, name), nullptr) << name;
        for (const char* method : ROW_SET_METHODS) EXPECT_NE(dlsym(library, method), nullptr) << method;
        EXPECT_EQ(dlsym(library, "FatalError"), nullptr) << "only the C interface is exported";
        EXPECT_EQ(dlsym(library, "_Z10FatalErrorPKcz"), nullptr) << "only the C interface is exported";
        int16_t editionNumber = 0, release = 0, build = 0;
        version(&editionNumber, &release, &build);
        const std::string triple =
            std::to_string(editionNumber) + "." + std::to_string(release) + "." + std::to_string(build);
        EXPECT_NE(path.find("libravok-" + triple + ".so"), std::string::npos) << triple;
        EXPECT_EQ(dlclose(library), 0);
    }
}

// Two editions' libraries in one process export the same names: every use of its own functions inside a
// library is bound within it when it is linked, never left to the symbol table.
TEST_F(LibrarySmokeTest, NoEditionLeavesItsOwnFunctionsToTheSymbolTable) {
    for (const std::string& path : EditionLibraries())
        EXPECT_EQ(OwnFunctionsBoundAtLoad(path), std::vector<std::string>{}) << path;
}

}  // namespace
