// Lookup and insert in key/value indexes of 100,000 entries, in the two shapes the data files use:
// 512-byte blocks with entries of up to 96 bytes (rule ids, code texts) and 2048/500 (the property index).
// A lookup reads one block per level, so its cost follows the tree's height, not the number of entries.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "foundation/files/file_layer.h"
#include "foundation/index/btree.h"
#include "foundation/index/btree_checker.h"
#include "foundation/index/lru_cache.h"
#include "foundation/index/sxref.h"
#include "foundation/memory/pool.h"
#include "foundation/port/paths.h"

namespace {

// Keys 0 to ENTRIES - 1 are inserted; BUFFERS is the number of blocks each opened tree or index is
// given, and every benchmark's POOL gets the same pool size.
constexpr int32_t ENTRIES = 100000;
constexpr uint16_t BUFFERS = 8;
constexpr int32_t BENCH_POOL_SIZE = 1 << 20;

// Each key is unique because it ends in the full number, while the prefix repeats every 997
// numbers, so key order is not number order: 1000 gives "Object3.Property1000".
std::string KeyOf(int32_t n) {
    return "Object" + std::to_string(n % 997) + ".Property" + std::to_string(n);
}

// Values stay short: the largest, for 99999, is "value text 3099969", 18 characters, well inside
// the 64-byte buffers the lookups copy into.
std::string ValueOf(int32_t n) {
    return "value text " + std::to_string(n * 31);
}

// The index of ENTRIES entries for one block size, made once (in random key order) and kept until exit.
class INDEX_FILES {
public:
    // Runs at program exit, because the object is a global, and removes every file Build made.
    ~INDEX_FILES() {
        for (const auto& file : files) FileDelete(file.second.c_str());
    }

    // The map's operator[] adds an empty path on first use, so each block size is built only once;
    // the returned reference stays valid because map entries never move.
    const std::string& For(int32_t blockSize) {
        std::string& path = files[blockSize];
        if (path.empty()) path = Build(blockSize);
        return path;
    }

    static std::string NewPath() {
        char path[1024];
        const char* dir = getenv("TMPDIR");
        if (CreateUniqueFile(dir != nullptr && *dir != '\0' ? dir : "/tmp", path, sizeof path) != 0) {
            fprintf(stderr, "cannot create a temporary file\n");
            exit(1);
        }
        return path;
    }

private:
    // The fixed seed gives the same insertion order, and so the same tree, in every process;
    // 512-byte blocks take SXREF_MAX_ENTRY-byte entries and any other size takes 500.
    static std::string Build(int32_t blockSize) {
        const std::string path = NewPath();
        POOL pool(BENCH_POOL_SIZE);
        BTREE::Create(&pool, path.c_str(), blockSize, blockSize == 512 ? SXREF_MAX_ENTRY : 500, HALT_ON_FAILURE);
        auto* btree = new (&pool) BTREE(&pool, path.c_str(), OpenUpdate, BUFFERS, HALT_ON_FAILURE);
        btree->SetCallbacks(nullptr, SxrefEntryLength);
        std::vector<int32_t> order(ENTRIES);
        for (int32_t n = 0; n < ENTRIES; ++n) order[n] = n;
        std::shuffle(order.begin(), order.end(), std::mt19937(1));
        char entry[600];
        for (int32_t n : order) btree->Insert(SXREF::MakeEntry(entry, KeyOf(n).c_str(), ValueOf(n).c_str()), 0, 2);
        delete btree;
        return path;
    }

    std::map<int32_t, std::string> files;
};

INDEX_FILES indexFiles;

int32_t HeightOf(const std::string& path) {
    BTREE_CHECKER checker(BtreeKeyValue, nullptr, nullptr);
    checker.Check(path.c_str());
    return checker.Summary().height;
}

// Keys are drawn before timing with seed 2 and cycled by i & 4095, so only the lookup is timed;
// reads/lookup divides the cache's block reads by the iterations, so 24000 reads over 8000 lookups
// gives 3.0, a figure to set beside the height.
void BM_Lookup(benchmark::State& state) {
    const std::string& path = indexFiles.For(static_cast<int32_t>(state.range(0)));
    POOL pool(BENCH_POOL_SIZE);
    auto* index = new (&pool) SXREF2(path.c_str(), BUFFERS, OpenRead);
    std::vector<std::string> keys;
    std::mt19937 rng(2);
    for (int i = 0; i < 4096; ++i) keys.push_back(KeyOf(static_cast<int32_t>(rng() % ENTRIES)));
    char value[64];
    size_t i = 0;
    const int32_t readsBefore = index->Btree()->Cache()->BlockReads();
    for (auto _ : state) {
        const char* found = index->Lookup(value, sizeof value, keys[i++ & 4095].c_str());
        // Every drawn key was inserted by Build, so a miss means the index is wrong.
        if (found == nullptr) state.SkipWithError("key not found");
        benchmark::DoNotOptimize(found);
    }
    const int32_t reads = index->Btree()->Cache()->BlockReads() - readsBefore;
    delete index;
    state.counters["height"] = HeightOf(path);
    state.counters["reads/lookup"] = static_cast<double>(reads) / static_cast<double>(state.iterations());
}

// The appended "x" makes keys that were never inserted; the key is built inside the loop, so its
// construction is part of the measured time.
void BM_LookupMissing(benchmark::State& state) {
    const std::string& path = indexFiles.For(static_cast<int32_t>(state.range(0)));
    POOL pool(BENCH_POOL_SIZE);
    auto* index = new (&pool) SXREF2(path.c_str(), BUFFERS, OpenRead);
    char value[64];
    int32_t n = 0;
    for (auto _ : state) {
        const std::string key = KeyOf(n++ % ENTRIES) + "x";
        benchmark::DoNotOptimize(index->Lookup(value, sizeof value, key.c_str()));
    }
    delete index;
}

// Inserts new keys into a copy of the 100,000-entry index; each run starts from a fresh copy.
void BM_Insert(benchmark::State& state) {
    // Works on a fresh copy so that the shared file from For keeps its 100,000 entries for the
    // other benchmarks; keys end in "+" and so are new, though drawn numbers can repeat within one
    // run.
    const std::string& base = indexFiles.For(static_cast<int32_t>(state.range(0)));
    const std::string path = INDEX_FILES::NewPath();
    std::filesystem::copy_file(base, path, std::filesystem::copy_options::overwrite_existing);
    POOL pool(BENCH_POOL_SIZE);
    auto* btree = new (&pool) BTREE(&pool, path.c_str(), OpenUpdate, BUFFERS, HALT_ON_FAILURE);
    btree->SetCallbacks(nullptr, SxrefEntryLength);
    std::mt19937 rng(3);
    char entry[600];
    for (auto _ : state) {
        const std::string key = KeyOf(static_cast<int32_t>(rng() % ENTRIES)) + "+";
        btree->Insert(SXREF::MakeEntry(entry, key.c_str(), "new value"), 0, 2);
    }
    delete btree;
    FileDelete(path.c_str());
}

// Each argument is the block size, read back as state.range(0).
BENCHMARK(BM_Lookup)->Arg(512)->Arg(2048);
BENCHMARK(BM_LookupMissing)->Arg(512)->Arg(2048);
BENCHMARK(BM_Insert)->Arg(512)->Arg(2048);

}  // namespace
