/* validate_file: a whole host of the VUDE validation library in a page of C. It validates one submission
 * file twice, as a registry's software would: with the whole-file call, which writes the result file, and
 * record by record, reading every message through the interface. It calls nothing that ravok.h does not
 * document, and never exits through anything but main's return.
 *
 *   validate_file DATA_DIR SUBMISSION RESULT.csv
 *
 * Exit status: 0 read to the end and no message at level 1; 2 some message at level 1; 3 the file could
 * not be validated to its end; 4 a usage error, or a directory that holds no data set. 1 is never this
 * host's own: it is the library's fatal-error exit (see ravok.h).
 *
 * Build it against an installed library with pkg-config:
 *   cc validate_file.c $(pkg-config --cflags --libs ravok-2012.1.5) -o validate_file
 * or with CMake, as examples/CMakeLists.txt does:
 *   find_package(ravok REQUIRED)
 *   target_link_libraries(validate_file PRIVATE ravok::ravok-2012.1.5)
 */
#include <stdio.h>
#include <stdlib.h>

#include <ravok/ravok.h>

/* The library's scratch files go to the usual temporary directory. */
static const char* TemporaryDirectory(void) {
    const char* dir = getenv("TMPDIR");
    return dir != NULL && *dir != '\0' ? dir : "/tmp";
}

/* Exit statuses of this host, the most serious one wins. */
enum { READ_CLEAN = 0, LEVEL_ONE = 2, NOT_READ = 3, NOT_STARTED = 4 };

/* The whole file in one call: one row per message in the result file. READ_CLEAN, or NOT_READ. */
static int ValidateWholeFile(const char* xml, const char* csv) {
    int16_t completed = 0; /* the library only ever sets it to 1: clear it before every call */
    const int32_t records = ValidateVudeFile(xml, csv, 0, &completed, 5);
    if (records == -2) {
        printf("whole file: missing or not well formed (the reasons are in %s)\n", csv);
        return NOT_READ;
    }
    if (records < 0) {
        /* Refused, or failed on the way: the rows in the result file are then no result. */
        printf("whole file: not validated (not a VudeRecords file, a file of 2 GB or more, or %s or the "
               "temporary directory cannot be written)\n", csv);
        return NOT_READ;
    }
    printf("whole file: %ld records, %s; the rows are in %s\n", (long)records,
           completed ? "read to the end" : "not read to the end", csv);
    return completed ? READ_CLEAN : NOT_READ;
}

/* Record by record: after each record the host reads its messages, numbered from 1. Its exit status. */
static int ValidateRecordByRecord(const char* xml) {
    if (StartValidatingVudeFile(xml, 5) != 0) {
        printf("record by record: not validated\n");
        return NOT_READ; /* no run is open: no stop is due */
    }
    long records = 0, messages = 0, levelOne = 0;
    int16_t step;
    while ((step = ValidateNextVudeRecord()) == 0) {
        ++records;
        levelOne += NumVudeMessages(1);
        const int32_t count = NumVudeMessages(0);
        for (int32_t i = 1; i <= count; ++i) {
            int32_t level = 0, ruleId = 0;
            char text[512], tag[256];
            if (GetVudeMessageEntry(i, &level, 0, &ruleId, text, sizeof text) != 0) continue;
            if (GetVudeMessageEntryTagName(i, tag, sizeof tag) != 0) tag[0] = '\0';
            printf("record %ld: level %ld, rule %ld, %s: %s\n", records, (long)level, (long)ruleId, tag, text);
            ++messages;
        }
    }
    /* -2: the end of the records; -1: the reading broke off at an XML or read error, or a scratch file of
     * the run failed (a full temporary device): the run gave up, and the stop still ends it. */
    StopValidatingVudeFile();
    printf("record by record: %ld records, %s, %ld messages\n", records,
           step == -2 ? "read to the end" : "not read to the end", messages);
    if (step != -2) return NOT_READ;
    return levelOne > 0 ? LEVEL_ONE : READ_CLEAN;
}

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: validate_file DATA_DIR SUBMISSION RESULT.csv\n");
        return NOT_STARTED;
    }
    int16_t edition = 0, release = 0, build = 0;
    RavokVersion(&edition, &release, &build);
    printf("library of edition %d.%d.%d\n", edition, release, build);
    if (InitializeRavok(argv[1], TemporaryDirectory()) != 0) {
        fprintf(stderr, "validate_file: %s is not a data set of the library\n", argv[1]);
        return NOT_STARTED;
    }
    const int whole = ValidateWholeFile(argv[2], argv[3]);
    const int stepwise = ValidateRecordByRecord(argv[2]);
    ShutdownRavok(); /* removes the library's note in the current directory, unless another process holds it */
    return whole > stepwise ? whole : stepwise;
}
