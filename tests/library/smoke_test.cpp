// Loads every edition's shared library as a host does, finds every name of the interface in it, asks its
// version, and unloads it.
#include <dlfcn.h>
#include <gtest/gtest.h>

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

}  // namespace
