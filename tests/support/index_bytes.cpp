// Index files laid out byte by byte for the tests.
#include "support/index_bytes.h"

void PutLittleEndian(std::string* bytes, size_t at, uint32_t value, int width) {
    // Byte i holds bits 8i to 8i+7 of value, so 0x1234 at width 2 is stored as 0x34 then 0x12;
    // bits above the width are dropped.
    for (int i = 0; i < width; ++i) (*bytes)[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

uint32_t GetLittleEndian(const std::string& bytes, size_t at, int width) {
    uint32_t value = 0;
    // Each byte is taken as unsigned first, so that a byte of 0x80 or more does not sign-extend
    // into the higher bits.
    for (int i = 0; i < width; ++i) value |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
    return value;
}

std::string IndexHeaderBlock(int blockSize, int maxKeyLength, int32_t freeHead, int32_t root,
                             const std::vector<int32_t>& otherRoots) {
    std::string block(static_cast<size_t>(blockSize), '\0');
    PutLittleEndian(&block, 0, static_cast<uint32_t>(blockSize), 2);
    PutLittleEndian(&block, 2, static_cast<uint32_t>(maxKeyLength), 2);
    PutLittleEndian(&block, 4, static_cast<uint32_t>(freeHead), 4);
    // The check is head plus root plus 16, wrapping in 32 bits: head 0 and root 1 give 17.
    PutLittleEndian(&block, 8, static_cast<uint32_t>(freeHead) + static_cast<uint32_t>(root) + 16, 4);
    PutLittleEndian(&block, 12, static_cast<uint32_t>(root), 4);
    for (size_t i = 0; i < otherRoots.size(); ++i)
        PutLittleEndian(&block, 16 + 4 * i, static_cast<uint32_t>(otherRoots[i]), 4);
    return block;
}

std::string IndexNodeBlock(int blockSize, const std::vector<INDEX_ENTRY>& entries, int32_t rightmost) {
    std::string block(static_cast<size_t>(blockSize), '\0');
    // Entries start after the 2-byte used count; each one is a 4-byte child, a 4-byte value, then
    // the stored key bytes.
    size_t at = 2;
    for (const INDEX_ENTRY& e : entries) {
        PutLittleEndian(&block, at, static_cast<uint32_t>(e.child), 4);
        PutLittleEndian(&block, at + 4, static_cast<uint32_t>(e.value), 4);
        block.replace(at + 8, e.key.size(), e.key);
        at += 8 + e.key.size();
    }
    // Used is the offset just past the last entry, known only once all are laid out; one entry
    // with key "a" and its NUL ends at 2 + 8 + 2 = 12. The rightmost child sits at that offset,
    // outside the counted bytes.
    PutLittleEndian(&block, 0, static_cast<uint32_t>(at), 2);
    PutLittleEndian(&block, at, static_cast<uint32_t>(rightmost), 4);
    return block;
}

std::string IndexFreeBlock(int blockSize, int32_t next) {
    std::string block(static_cast<size_t>(blockSize), '\0');
    // The next free block is the block's only field.
    PutLittleEndian(&block, 0, static_cast<uint32_t>(next), 4);
    return block;
}

std::string PlainKey(const std::string& key) {
    // Appending the char makes the NUL part of the string, as stored keys carry it.
    return key + '\0';
}

std::string KeyValueKey(const std::string& key, const std::string& value) {
    return key + '\0' + value + '\0';
}
