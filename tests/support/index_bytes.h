// Index files laid out byte by byte from the file format, without the library's B-tree code, so that a
// writer and a reader that shared one misreading of the format would still be caught.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Little-endian fields of a byte string.
void PutLittleEndian(std::string* bytes, size_t at, uint32_t value, int width);
uint32_t GetLittleEndian(const std::string& bytes, size_t at, int width);

// Block 0: block size, maximum key length, free-list head, check (free-list head + root 0 + 16), roots.
std::string IndexHeaderBlock(int blockSize, int maxKeyLength, int32_t freeHead, int32_t root,
                             const std::vector<int32_t>& otherRoots = {});

struct INDEX_ENTRY {
    int32_t child;
    int32_t value;
    std::string key;  // the stored key bytes: the text and its NUL (for key/value files, value and NUL too)
};

// A node: used, the entries, the rightmost child, zeros to the block's end.
std::string IndexNodeBlock(int blockSize, const std::vector<INDEX_ENTRY>& entries, int32_t rightmost);
// A free block: the next free block, zeros to the block's end.
std::string IndexFreeBlock(int blockSize, int32_t next);

// The stored key bytes of a plain key, and of a key/value entry.
std::string PlainKey(const std::string& key);
std::string KeyValueKey(const std::string& key, const std::string& value);
