// Rule tables in memory. Keys are line numbers, unique by construction, so each line is appended at the
// chain's end in constant time: loading grows with the size of the table, not with its square.
#include "checks/parameter_server.h"

#include <cstring>

#include "foundation/csv/csv.h"
#include "foundation/memory/fatal_error.h"
#include "foundation/memory/pool_sizes.h"
#include "foundation/port/c_locale.h"
#include "foundation/text/text.h"

namespace {

// Every pool of a table begins with the address of the pool chained before it (null in the first), so the
// chain needs no storage besides the pools themselves.
POOL*& PreviousOf(POOL* pool) {
    // The reference lets a caller read or replace the link that NewChainedPool stored at the start
    // of the pool's block.
    return *reinterpret_cast<POOL**>(pool->block);
}

POOL* NewChainedPool(int32_t size, POOL* previous) {
    POOL* pool = new POOL(size);
    *static_cast<POOL**>(pool->Allocate(static_cast<int32_t>(sizeof(POOL*)))) = previous;
    return pool;
}

bool HasRoom(const POOL* pool, int32_t n) {
    // The next allocation begins at Used() rounded up to POOL_ALIGNMENT: were that 8, with 13
    // bytes used the start is 16, and 10 more bytes fit only if Size() is at least 26.
    const int64_t start = (static_cast<int64_t>(pool->Used()) + POOL_ALIGNMENT - 1) / POOL_ALIGNMENT * POOL_ALIGNMENT;
    return start + n <= pool->Size();
}

// Room for the link and one allocation of n bytes, whatever the pool size asked for.
int32_t ChainedPoolSize(int32_t poolSize, int32_t n) {
    // Two alignments cover the link and the padding before the allocation. With poolSize 100 and n
    // 500 the pool gets 500 plus two alignments; the constructor passes n 0, so its first pool is
    // at least two alignments.
    const int32_t least = n + 2 * POOL_ALIGNMENT;
    return poolSize > least ? poolSize : least;
}

}  // namespace

TOKEN_LIST_MANAGER::TOKEN_LIST_MANAGER(int32_t size)
    : pool(NewChainedPool(ChainedPoolSize(size, 0), nullptr)), poolSize(size) {}

TOKEN_LIST_MANAGER::~TOKEN_LIST_MANAGER() {
    // Walks from the newest pool back to the first, reading each link before deleting the pool
    // that holds it.
    while (pool != nullptr) {
        POOL* previous = PreviousOf(pool);
        delete pool;
        pool = previous;
    }
}

int32_t TOKEN_LIST_MANAGER::PoolCount() const {
    int32_t count = 0;
    for (POOL* link = pool; link != nullptr; link = PreviousOf(link)) ++count;
    return count;
}

void TOKEN_LIST_MANAGER::Chain(int32_t atLeast) {
    pool = NewChainedPool(ChainedPoolSize(poolSize, atLeast), pool);
}

void* TOKEN_LIST_MANAGER::Allocate(int32_t n) {
    // A request that does not fit chains a new pool sized for it; whatever is left in the old pool
    // stays unused.
    if (!HasRoom(pool, n)) Chain(n);
    return pool->Allocate(n);
}

char* TOKEN_LIST_MANAGER::Copy(const char* text, size_t most) {
    // strnlen bounds the read, so text needs a NUL only within most characters when most is given.
    const size_t length = strnlen(text, most);
    auto* copy = static_cast<char*>(Allocate(static_cast<int32_t>(length + 1)));
    memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

TOKEN_LIST* TOKEN_LIST_MANAGER::NewRow(const char* key) {
    auto* row = static_cast<TOKEN_LIST*>(Allocate(sizeof(TOKEN_LIST)));
    row->key = Copy(key);
    // Fields the line does not fill stay null, which CopyToken turns into "".
    for (char*& token : row->token) token = nullptr;
    row->next = nullptr;
    return row;
}

TOKEN_LIST* TOKEN_LIST_MANAGER::FindOrAddRow(const char* key, TOKEN_LIST** head) {
    TOKEN_LIST** link = head;
    // Walking a pointer to the link lets a new row attach to the head or to the last row's next
    // without a special case; the search grows with the chain.
    for (; *link != nullptr; link = &(*link)->next)
        if (strcmp((*link)->key, key) == 0) return *link;
    *link = NewRow(key);
    return *link;
}

TOKEN_LIST* TOKEN_LIST_MANAGER::AppendRow(const char* key, TOKEN_LIST** head, TOKEN_LIST** tail) {
    TOKEN_LIST* row = NewRow(key);
    // On an empty chain the new row becomes the head as well as the tail.
    if (*tail == nullptr) *head = row;
    else (*tail)->next = row;
    *tail = row;
    return row;
}

int16_t TOKEN_LIST_MANAGER::SetToken(TOKEN_LIST* row, uint16_t index, const char* text) {
    // Refuses index 16 and above; ReadRow turns this into -1, which Open makes fatal.
    if (row == nullptr || index >= TOKEN_LIST_FIELDS) return -1;
    row->token[index] = Copy(text);
    return 0;
}

TOKEN_LIST_READER::TOKEN_LIST_READER(const char* path, TOKEN_LIST_MANAGER* owner)
    : reader(nullptr), manager(owner), token{} {
    reader = new (PoolOf()) CSV_READER(path);
}

TOKEN_LIST_READER::~TOKEN_LIST_READER() {
    delete reader;
}

int16_t TOKEN_LIST_READER::NextLine() {
    return reader->NextLine();
}

int16_t TOKEN_LIST_READER::NextToken() {
    return reader->NextField(token, sizeof token);
}

int16_t TOKEN_LIST_READER::ReadRow(TOKEN_LIST* row) {
    int16_t result = 0;
    // Reading goes on past a refused field, so the whole line is consumed before the result is
    // given.
    for (uint16_t index = 0; NextToken() == 0; ++index)
        if (manager->SetToken(row, index, token) != 0) result = -1;
    return result;
}

KAV_PARAMETER_SERVER::KAV_PARAMETER_SERVER()
    : rows(nullptr), owner(nullptr), current(nullptr), currentIndex(-1), prepared(nullptr) {}

KAV_PARAMETER_SERVER::~KAV_PARAMETER_SERVER() {
    Close();
}

int16_t KAV_PARAMETER_SERVER::Open(const char* csvPath) {
    if (rows != nullptr || owner != nullptr) FatalError("Parameter Server Already Open");
    // The manager outlives loading and holds every row until Close; the reader is deleted as soon
    // as the file is read.
    owner = new (PoolOf()) TOKEN_LIST_MANAGER(RULE_TABLE_POOL_SIZE);
    auto* reader = new (PoolOf()) TOKEN_LIST_READER(csvPath, owner);
    TOKEN_LIST* tail = nullptr;
    char key[16];
    for (int32_t line = 0; reader->NextLine() == 0; ++line) {
        FormatBounded(key, sizeof key, "%08ld", static_cast<long>(line));
        TOKEN_LIST* row = owner->AppendRow(key, &rows, &tail);
        if (row == nullptr || reader->ReadRow(row) != 0) FatalError("Invalid Item (%s)", key);
    }
    delete reader;
    Rewind();
    return 0;
}

void KAV_PARAMETER_SERVER::Close() {
    // Deleting the manager frees every row, text and prepared data in its pools, so the pointers
    // into them are nulled too.
    delete owner;
    owner = nullptr;
    rows = nullptr;
    prepared = nullptr;
    Rewind();
}

void KAV_PARAMETER_SERVER::Rewind() {
    current = nullptr;
    currentIndex = -1;
}

int16_t KAV_PARAMETER_SERVER::NextRow() {
    // An index of -1 marks the cursor before the first row; once current is null the cursor stays
    // past the end.
    if (currentIndex == -1) {
        current = rows;
        currentIndex = 0;
    } else if (current != nullptr) {
        current = current->next;
        ++currentIndex;
    }
    return current != nullptr ? 0 : -1;
}

int16_t KAV_PARAMETER_SERVER::GetToken(uint16_t index, char* out, uint16_t size) {
    return CopyToken(current, index, out, size);
}

int16_t KAV_PARAMETER_SERVER::CopyToken(const TOKEN_LIST* row, uint16_t index, char* out, uint16_t size) {
    if (row == nullptr || index >= TOKEN_LIST_FIELDS || size == 0 || out == nullptr) return -1;
    const char* token = row->token[index] != nullptr ? row->token[index] : "";
    // Only the token's own bytes are copied, the buffer's rest is left.
    const size_t length = strnlen(token, size - 1u);
    memcpy(out, token, length);
    out[length] = '\0';
    return 0;
}
