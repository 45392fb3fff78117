// The XML syntax checker over a generated well-formed submission file of several megabytes, beside expat
// parsing the same bytes from the same file (with empty handlers, as the record reader sets them).
#include <benchmark/benchmark.h>
#include <expat.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/memory/pool.h"
#include "foundation/messages/message_handler.h"
#include "foundation/xml_syntax/xml_document_handler.h"
#include "foundation/xml_syntax/xml_parse_manager.h"

namespace {

// A file of our own in the temporary directory, created exclusively and removed at exit.
class GENERATED_FILE {
public:
    // mkstemp creates the file exclusively, and its descriptor is closed at once because the file
    // is reopened later by path through an ofstream.
    GENERATED_FILE() {
        std::string pattern = (std::filesystem::temp_directory_path() / "ravok-bench-XXXXXX").string();
        const int fd = mkstemp(pattern.data());
        if (fd >= 0) close(fd);
        path = pattern;
    }
    // This runs at program exit, since the only instance is a function-local static.
    ~GENERATED_FILE() { std::filesystem::remove(path); }
    std::string path;
};

// About 8 MB of records with attributes, text, references, comments, blank lines and CR LF line ends.
const std::string& SubmissionFile() {
    // The file is generated once, on first use, and shared by both benchmarks; generated is built
    // before path, so it is destroyed after it.
    static const GENERATED_FILE generated;
    static const std::string path = [] {
        const std::string file = generated.path;
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << "<?xml version=\"1.0\" encoding=\"US-ASCII\"?>\r\n<VudeRecords VUDEVersion=\"2012.1.5\">\r\n";
        // FacilityId cycles through 97 values (record % 97), while PatientId is unique to each
        // record.
        for (int record = 0; record < 10000; ++record) {
            out << "  <VudeRecord>\r\n"
                << "    <FacilityId>F" << record % 97 << "</FacilityId>\r\n"
                << "    <PatientId>P" << record << "</PatientId>\r\n"
                << "    <ArrivalDate biu=\"2\"/>\r\n"
                << "    <Mechanism>Fall from height &amp; struck by object</Mechanism>\r\n"
                << "    <!-- derived at export -->\r\n"
                << "    <InjuryDiagnoses>\r\n";
            // d from 0 to 3 gives codes 800.1 to 803.1 and Ais values 140600 to 140603.
            for (int d = 0; d < 4; ++d) {
                out << "      <InjuryDiagnosis Code=\"" << 800 + d << ".1\" Ais=\"" << 140600 + d
                    << "\">Closed fracture of vault of skull without intracranial injury</InjuryDiagnosis>\r\n";
            }
            out << "    </InjuryDiagnoses>\r\n  </VudeRecord>\r\n";
        }
        out << "</VudeRecords>\r\n";
        // The ofstream closes when the lambda returns, so the file is complete before any
        // benchmark reads it.
        return file;
    }();
    return path;
}

int64_t FileBytes() {
    return static_cast<int64_t>(std::filesystem::file_size(SubmissionFile()));
}

void BM_SyntaxChecker(benchmark::State& state) {
    const std::string& path = SubmissionFile();
    // The handler, manager and document handler are placed in the pool and deleted in reverse
    // order before the pool leaves scope.
    POOL pool(8192);
    auto* handler = new (&pool) NO_MESSAGE_HANDLER;
    auto* manager = new (&pool) XML_PARSE_MANAGER(handler);
    auto* document = new (&pool) BASIC_XML_DOCUMENT_HANDLER;
    manager->documentHandler = document;
    // The same manager parses the whole file on every iteration, and a nonzero result marks the
    // run as failed.
    for (auto _ : state) {
        if (manager->ParseFile(path.c_str()) != 0) state.SkipWithError("checker refused the file");
    }
    // The throughput figure is iterations times the file's size in bytes.
    state.SetBytesProcessed(state.iterations() * FileBytes());
    delete document;
    delete manager;
    delete handler;
}
BENCHMARK(BM_SyntaxChecker)->Unit(benchmark::kMillisecond);

// These handlers are empty, so expat still makes every callback but no work is done in them.
void XMLCALL OnStart(void*, const XML_Char*, const XML_Char**) {}
void XMLCALL OnEnd(void*, const XML_Char*) {}
void XMLCALL OnText(void*, const XML_Char*, int) {}

void BM_Expat(benchmark::State& state) {
    const std::string& path = SubmissionFile();
    // The static 64 KB buffer is kept off the stack and reused across iterations.
    static char block[65536];
    for (auto _ : state) {
        // Parser creation and the file's open and close fall inside the timed loop, so each
        // iteration pays for them.
        XML_Parser parser = XML_ParserCreate("US-ASCII");
        XML_SetElementHandler(parser, OnStart, OnEnd);
        XML_SetCharacterDataHandler(parser, OnText);
        FILE* file = fopen(path.c_str(), "rb");
        bool ok = file != nullptr;
        // n starts at 1 so the loop is entered; a read of 0 becomes expat's final call, and the
        // loop stops then or on a parse error. A file that failed to open skips the loop
        // altogether.
        for (size_t n = 1; ok && n > 0;) {
            n = fread(block, 1, sizeof block, file);
            ok = XML_Parse(parser, block, static_cast<int>(n), n == 0) == XML_STATUS_OK;
        }
        if (file != nullptr) fclose(file);
        XML_ParserFree(parser);
        if (!ok) state.SkipWithError("expat refused the file");
    }
    state.SetBytesProcessed(state.iterations() * FileBytes());
}
BENCHMARK(BM_Expat)->Unit(benchmark::kMillisecond);

}  // namespace
