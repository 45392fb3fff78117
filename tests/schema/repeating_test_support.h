// Helpers of the list, repeating-field and memo tests: a factory that also makes memo, blob, array, list and
// list-array fields (with the in-memory value and list stores the record installs), and a fixture that builds
// record trees with it and logs the calls of the root's handler; and a run under a memory limit, for the
// memory that the system cannot give.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "schema/list_storage.h"
#include "schema/memo_fields.h"
#include "schema/repeating_fields.h"
#include "schema_test_support.h"

class FULL_TEST_SCHEMA_FACTORY : public TEST_SCHEMA_FACTORY {
public:
    explicit FULL_TEST_SCHEMA_FACTORY(POOL* ownPool) : TEST_SCHEMA_FACTORY(ownPool), lists(this, nullptr) {
        blobFactory = &blobs;
        listFactory = &lists;
    }

    MEM_BLOB_DATA_INTERFACE_FACTORY blobs;
    MEM_LIST_DATA_INTERFACE_FACTORY lists;
};

class RecordTreeTest : public FieldTreeTest {
protected:
    void SetUp() override {
        FieldTreeTest::SetUp();
        factory = new (pool) FULL_TEST_SCHEMA_FACTORY(pool);
    }

    // Builds the tree and counts the calls of the root's handler from then on.
    SCHEMA_FIELD* Build(const std::string& text) {
        FieldTreeTest::Build(text);
        static_cast<MODIFICATION_TRACKING_SCHEMA_FIELD_CONTAINER*>(root)->SetHandler(CountCall, &handlerCalls);
        return root;
    }

    SCHEMA_LIST_FIELD* List(const char* name) const { return static_cast<SCHEMA_LIST_FIELD*>(Field(name)); }
    SCHEMA_ARRAY_FIELD* Array(const char* name) const { return static_cast<SCHEMA_ARRAY_FIELD*>(Field(name)); }
    SCHEMA_LIST_ARRAY_FIELD* ListArray(const char* name) const {
        return static_cast<SCHEMA_LIST_ARRAY_FIELD*>(Field(name));
    }
    SCHEMA_BASE_BLOB_FIELD* Blob(const char* name) const { return static_cast<SCHEMA_BASE_BLOB_FIELD*>(Field(name)); }

    int handlerCalls = 0;

private:
    static int16_t CountCall(MODIFICATION_TRACKING_SCHEMA_FIELD_CONTAINER*, SCHEMA_FIELD*, void* calls) {
        ++*static_cast<int*>(calls);
        return 0;
    }
};

// Appends one committed item holding value to a list of longs.
inline int16_t AppendLong(SCHEMA_BASE_LIST_FIELD* list, int32_t value) {
    if (list->AppendItem() < 0) return -1;
    if (list->GetCurrent()->SetLong(value) < 0) return -1;
    return list->Commit();
}

// The long values of a list's or an array's items, read by walking it.
inline std::vector<int32_t> LongsOf(SCHEMA_REPEATING_FIELD* field) {
    std::vector<int32_t> values;
    for (int16_t r = field->First(); r >= 0; r = field->Next()) values.push_back(field->GetCurrent()->GetLong());
    return values;
}

// Under the address sanitizer a limit on the address space cannot make the allocator run out, so the tests of
// it skip themselves there; they are compiled in both builds all the same.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool ADDRESS_SANITIZER = true;
#else
constexpr bool ADDRESS_SANITIZER = false;
#endif

// In a child process: allows no more than 16 MB beyond what the process has now, then runs store, which asks
// for more; the fatal-error routine is to end the process before store returns (exit 4 if not).
template <typename STORE>
inline void StoreUnderMemoryLimit(STORE store) {
    long pages = 0;
    FILE* statm = fopen("/proc/self/statm", "r");
    if (statm == nullptr || fscanf(statm, "%ld", &pages) != 1) exit(2);
    fclose(statm);
    const rlim_t now = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
    const rlimit limit = {now + (16 << 20), now + (16 << 20)};
    if (setrlimit(RLIMIT_AS, &limit) != 0) exit(3);
    store();
    exit(4);
}
