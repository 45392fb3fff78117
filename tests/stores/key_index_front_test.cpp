// The front of a scratch key index: it never answers "never added" for a key that was added, it keeps the
// batch apart from what was written out, and its filter rules out nearly every key that was not added, at
// any number of keys up to its ceiling, in slices that it adds as the keys come.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/memory/pool.h"
#include "foundation/memory/pool_sizes.h"
#include "stores/key_index_front.h"

namespace {

std::string KeyOf(int n) {
    return "RECORD_ID_CHECK.FAC0001:P" + std::to_string(n) + ":41123.427083";
}

class KeyIndexFrontTest : public ::testing::Test {
protected:
    void SetUp() override {
        pool = new POOL(4096);
        front = new (pool) KEY_INDEX_FRONT();
        ASSERT_TRUE(front->IsReady());
    }
    void TearDown() override {
        delete front;
        delete pool;
    }
    // Adds keys from..to-1, writing the batch out (as its owner does) whenever it is full; the keys written.
    std::vector<std::string> AddRange(int from, int to) {
        std::vector<std::string> written;
        for (int n = from; n < to; ++n) {
            const std::string key = KeyOf(n);
            if (front->Add(key.c_str())) continue;
            for (const std::string& k : Batch()) written.push_back(k);
            front->EmptyBatch();
            EXPECT_TRUE(front->Add(key.c_str()));
        }
        return written;
    }
    std::vector<std::string> Batch() {
        int32_t count = 0;
        const char* const* keys = front->Sorted(&count);
        return std::vector<std::string>(keys, keys + count);
    }

    POOL* pool = nullptr;
    KEY_INDEX_FRONT* front = nullptr;
};

TEST_F(KeyIndexFrontTest, WhereAKeyStandsFromAddToClear) {
    EXPECT_EQ(front->Look(KeyOf(1).c_str()), KeyNeverAdded);
    ASSERT_TRUE(front->Add(KeyOf(1).c_str()));
    EXPECT_EQ(front->Look(KeyOf(1).c_str()), KeyInBatch);
    EXPECT_NE(front->Look(KeyOf(2).c_str()), KeyInBatch);
    front->EmptyBatch();
    // Written out: only the index can tell now.
    EXPECT_EQ(front->Look(KeyOf(1).c_str()), KeyMaybeIndexed);
    EXPECT_TRUE(front->Add(KeyOf(2).c_str()));
    EXPECT_EQ(front->Look(KeyOf(2).c_str()), KeyInBatch);
    front->AddToFilter(KeyOf(3).c_str());
    EXPECT_EQ(front->Look(KeyOf(3).c_str()), KeyMaybeIndexed);
    front->Clear();
    for (int n : {1, 2, 3}) EXPECT_EQ(front->Look(KeyOf(n).c_str()), KeyNeverAdded) << n;
    EXPECT_EQ(front->BatchCount(), 0);
}

TEST_F(KeyIndexFrontTest, FullBatchesComeOutSortedAndNoKeyIsEverLost) {
    // Enough keys for several batches; every key added stays known, in the batch or as possibly written.
    constexpr int KEYS = 3 * KEY_BATCH_KEYS + 123;
    std::vector<std::string> written = AddRange(0, KEYS);
    const std::vector<std::string> batch = Batch();
    EXPECT_TRUE(std::is_sorted(batch.begin(), batch.end()));
    EXPECT_EQ(written.size() + batch.size(), static_cast<size_t>(KEYS));
    std::vector<std::string> all = written;
    all.insert(all.end(), batch.begin(), batch.end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::unique(all.begin(), all.end()), all.end()) << "each key written once";
    for (const std::string& key : batch) EXPECT_EQ(front->Look(key.c_str()), KeyInBatch) << key;
    for (const std::string& key : written) ASSERT_EQ(front->Look(key.c_str()), KeyMaybeIndexed) << key;
}

TEST_F(KeyIndexFrontTest, TheFilterRulesOutNearlyEveryNewKey) {
    AddRange(0, 200000);
    int alarms = 0;
    constexpr int PROBES = 100000;
    for (int n = 1000000; n < 1000000 + PROBES; ++n)
        alarms += front->Look(KeyOf(n).c_str()) == KeyNeverAdded ? 0 : 1;
    EXPECT_LT(alarms, PROBES / 1000) << "false alarms among keys never added";
}

TEST_F(KeyIndexFrontTest, TheBatchIsLimitedByItsBytesToo) {
    // Keys of the largest size an index entry takes fill the bytes before the count.
    const std::string tail(80, 'x');
    int added = 0;
    while (front->Add((std::to_string(added) + tail).c_str())) ++added;
    EXPECT_LT(added, KEY_BATCH_KEYS);
    EXPECT_GE(added, KEY_BATCH_BYTES / 96);
    front->EmptyBatch();
    EXPECT_TRUE(front->Add(("again" + tail).c_str()));
}

// Far more keys than the first slice was made for: it adds slices within its ceiling, keeps every key, and
// still rules out nearly every new key, where a filter held at its first size is soon of no use.
TEST_F(KeyIndexFrontTest, TheFilterGrowsWithItsKeysUpToItsCeiling) {
    KEY_FRONT_SIZES sizes;
    sizes.filterBytes = 16 * 1024;
    sizes.filterMaxBytes = 256 * 1024;
    constexpr int KEYS = 80000;
    sizes.mostKeys = KEYS;
    constexpr int PROBES = 100000;
    const auto alarms = [&]() {
        int count = 0;
        for (int n = 1000000; n < 1000000 + PROBES; ++n)
            count += front->Look(KeyOf(n).c_str()) == KeyNeverAdded ? 0 : 1;
        return count;
    };
    for (const bool grows : {true, false}) {
        if (!grows) sizes.filterMaxBytes = sizes.filterBytes;
        front->Resize(sizes);
        const std::vector<std::string> written = AddRange(0, KEYS);
        for (const std::string& key : written) ASSERT_EQ(front->Look(key.c_str()), KeyMaybeIndexed) << key;
        if (grows) {
            // Slices of 16, 32, 64 and 128 kB: the next one would pass the ceiling.
            EXPECT_EQ(front->FilterBytes(), 240 * 1024);
            EXPECT_LT(alarms(), PROBES / 1000);
        } else {
            EXPECT_EQ(front->FilterBytes(), sizes.filterBytes);
            EXPECT_GT(alarms(), PROBES / 10);
        }
    }
    front->Clear();
    EXPECT_EQ(front->FilterBytes(), sizes.filterBytes) << "a clear goes back to the first slice";
    EXPECT_EQ(front->Look(KeyOf(1).c_str()), KeyNeverAdded);
}

// Planned for more keys than its ceiling holds at full density: the slices fill the whole ceiling, and each
// key written out is placed among the batches that its slice took keys in, on average a stretch of them.
TEST_F(KeyIndexFrontTest, EachKeyIsPlacedAmongTheBatchesOfItsSlice) {
    KEY_FRONT_SIZES sizes;
    sizes.batchKeys = 100;
    sizes.filterBytes = 1024;
    sizes.filterMaxBytes = 39 * 1024;
    sizes.mostKeys = 18000;
    front->Resize(sizes);
    std::vector<int32_t> batchOf;
    for (int n = 0; n < sizes.mostKeys; ++n) {
        if (!front->Add(KeyOf(n).c_str())) {
            front->EmptyBatch();
            ASSERT_TRUE(front->Add(KeyOf(n).c_str()));
        }
        batchOf.push_back(n / sizes.batchKeys);
    }
    front->EmptyBatch();
    const int32_t batches = static_cast<int32_t>(sizes.mostKeys / sizes.batchKeys);
    EXPECT_EQ(front->FilterBytes(), sizes.filterMaxBytes);
    int64_t widths = 0;
    for (int n = 0; n < sizes.mostKeys; ++n) {
        KEY_BATCHES may{-1, -1};
        ASSERT_EQ(front->Look(KeyOf(n).c_str(), &may), KeyMaybeIndexed) << n;
        ASSERT_LE(may.first, batchOf[n]) << n;
        ASSERT_GE(may.last, batchOf[n]) << n;
        widths += may.last - may.first + 1;
    }
    EXPECT_LT(widths / sizes.mostKeys, batches / 2) << "of " << batches << " batches";
    front->Clear();
    KEY_BATCHES may{-1, -1};
    ASSERT_TRUE(front->Add(KeyOf(1).c_str()));
    front->EmptyBatch();
    ASSERT_EQ(front->Look(KeyOf(1).c_str(), &may), KeyMaybeIndexed);
    EXPECT_EQ(may.first, 0) << "a clear numbers the batches from 0 again";
    EXPECT_EQ(may.last, 1);
}

// With no memory for a filter the front still keeps its batch; every other key is for the index to tell.
TEST_F(KeyIndexFrontTest, WithoutAFilterOnlyTheBatchIsKnown) {
    KEY_FRONT_SIZES sizes;
    sizes.filterBytes = 0;
    front->Resize(sizes);
    ASSERT_TRUE(front->IsReady());
    EXPECT_EQ(front->FilterBytes(), 0);
    EXPECT_EQ(front->Look(KeyOf(1).c_str()), KeyMaybeIndexed);
    ASSERT_TRUE(front->Add(KeyOf(1).c_str()));
    EXPECT_EQ(front->Look(KeyOf(1).c_str()), KeyInBatch);
    front->EmptyBatch();
    EXPECT_EQ(front->Look(KeyOf(1).c_str()), KeyMaybeIndexed);
    front->Clear();
    EXPECT_EQ(front->FilterBytes(), 0);
}

}  // namespace
