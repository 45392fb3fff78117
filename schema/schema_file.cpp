// The schema file loader. Every value is read before anything is built from it, and every read reports a
// file that ends too early, so a cut-short table fails the load instead of using bytes that were not there.
#include "schema/schema_file.h"

#include <cstring>
#include <type_traits>

#include "foundation/memory/fatal_error.h"
#include "foundation/memory/pool_sizes.h"

namespace {

constexpr uint8_t FLAG_LOW = 0x01;   // minimum present, mask option, must exist, keep positions
constexpr uint8_t FLAG_HIGH = 0x02;  // maximum present, overwrite warning

uint16_t BiuOf(uint8_t flags) {
    return (flags & PAX2_FLAG_BIU) != 0 ? 1 : 0;
}

// A union's member slot holds the member's table number until the member table is loaded.
SCHEMA_FIELD_INFO* TableNumberSlot(uint16_t table) {
    // Packs the table number into the pointer's bits: table 7 becomes a pointer whose value is 7.
    // TableNumberOf reads it back from the low 16 bits until ResolveUnionMembers overwrites the
    // slot with the loaded tree.
    return reinterpret_cast<SCHEMA_FIELD_INFO*>(static_cast<uintptr_t>(table));
}

uint16_t TableNumberOf(const SCHEMA_FIELD_INFO* slot) {
    return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(slot) & 0xFFFF);
}

// The low word supplies bits 0 to 31 and the high word bits 32 to 63. The memcpy reinterprets the
// bits without breaking aliasing rules; for example, low 0 and high 0x3FF00000 give 1.0.
double BitsToDouble(uint32_t low, uint32_t high) {
    const uint64_t bits = low | (static_cast<uint64_t>(high) << 32);
    double value;
    memcpy(&value, &bits, sizeof value);
    return value;
}

// Both bounds are always in the file; only those its flags ask for are kept.
template <typename INFO, typename VALUE>
void KeepFlaggedBounds(INFO* info, uint8_t flags, VALUE minimum, VALUE maximum) {
    // The same two flag bits serve every record kind, so a range record with flags 0x02 keeps only
    // its maximum and leaves minimum and RANGE_HAS_MINIMUM unset.
    if ((flags & FLAG_LOW) != 0) {
        info->minimum = minimum;
        info->rangeFlags |= RANGE_HAS_MINIMUM;
    }
    if ((flags & FLAG_HIGH) != 0) {
        info->maximum = maximum;
        info->rangeFlags |= RANGE_HAS_MAXIMUM;
    }
}

}  // namespace

// ---------------------------------------------------------------- PAX2_READER

PAX2_READER::PAX2_READER(const char* path) : cache(nullptr), tableCount(0), directoryOffset(0) {
    // The cache comes from this reader's pool, so it lives and dies with the reader. ReadHeader's
    // result is ignored here, but a failed header leaves tableCount at 0, so every later
    // GetTableOffset returns -1.
    cache = new (::PoolOf(this)) BIN_CACHE(path, OpenRead, PAX2_WINDOW_SIZE, nullptr, HALT_ON_FAILURE);
    ReadHeader();
}

PAX2_READER::~PAX2_READER() {
    DestroyInPool(cache);
}

// Header layout: 4 magic bytes, the table count, then the directory offset, both little-endian
// u32. The counters are zeroed and the cache rewound first, so a second call reads from the start
// and leaves no stale values on failure.
int16_t PAX2_READER::ReadHeader() {
    tableCount = 0;
    directoryOffset = 0;
    cache->Rewind();
    char magic[4];
    uint32_t count = 0, offset = 0;
    if (Read(magic, 1, 4) < 0 || memcmp(magic, PAX2_MAGIC, 4) != 0) return -1;
    if (ReadU32(&count) < 0 || ReadU32(&offset) < 0) return -1;
    tableCount = count;
    directoryOffset = offset;
    return 0;
}

// The directory is an array of u32 offsets. Table 3 with directoryOffset 16 is read at 16 + 4*3 =
// 28. The sum is taken in 64 bits so it cannot wrap, and anything past INT32_MAX is refused
// because Seek takes an int32.
int32_t PAX2_READER::GetTableOffset(uint32_t table) {
    if (table >= tableCount) return -1;
    const uint64_t at = static_cast<uint64_t>(directoryOffset) + 4 * static_cast<uint64_t>(table);
    if (at > INT32_MAX) return -1;
    cache->Seek(static_cast<int32_t>(at), SeekStart);
    uint32_t offset;
    if (ReadU32(&offset) < 0) return -1;
    return static_cast<int32_t>(offset);
}

int16_t PAX2_READER::SeekTable(uint32_t table) {
    const int32_t offset = GetTableOffset(table);
    // This single test rejects both the -1 of a bad table number and any offset that would point
    // into the header or directory.
    if (offset < PAX2_FIRST_TABLE_OFFSET) return -1;
    cache->Seek(offset, SeekStart);
    return 0;
}

// A zero count succeeds without touching the cache. Otherwise the read fails unless every
// requested item arrived, which is how a cut-short file is reported.
int16_t PAX2_READER::Read(void* buffer, uint16_t itemSize, uint16_t itemCount) {
    if (itemCount == 0) return 0;
    return cache->Read(buffer, itemSize, itemCount) == itemCount ? 0 : -1;
}

// Reads a u16 length followed by that many bytes. At most length-1 bytes are kept and terminated;
// the rest is consumed one character at a time so the stream ends up just past the string. For
// example, buffer length 8 and n 10 keep 7 bytes and skip 3.
char* PAX2_READER::ReadString(char* buffer, uint16_t length) {
    uint16_t n;
    if (length == 0 || ReadU16(&n) < 0) return nullptr;
    const uint16_t kept = n < length - 1 ? n : static_cast<uint16_t>(length - 1);
    if (Read(buffer, 1, kept) < 0) return nullptr;
    buffer[kept] = '\0';
    for (uint16_t i = kept; i < n; ++i)
        if (cache->GetChar() < 0) return nullptr;
    return buffer;
}

int16_t PAX2_READER::ReadU8(uint8_t* value) {
    return Read(value, 1, 1);
}

// Little-endian: the bytes 0x34, 0x12 give 0x1234.
int16_t PAX2_READER::ReadU16(uint16_t* value) {
    uint8_t bytes[2];
    if (Read(bytes, 1, 2) < 0) return -1;
    *value = static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
    return 0;
}

int16_t PAX2_READER::ReadU32(uint32_t* value) {
    uint8_t bytes[4];
    if (Read(bytes, 1, 4) < 0) return -1;
    *value = static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
             (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
    return 0;
}

// ---------------------------------------------------------------- CUSTOM_PAX2_INTERPRETER

CUSTOM_PAX2_INTERPRETER::CUSTOM_PAX2_INTERPRETER(const char* path) : reader(nullptr) {
    // The reader is placed in this interpreter's pool. For LoadSchemaTable that is the scratch
    // pool, so it never touches the caller's pool.
    reader = new (::PoolOf(this)) PAX2_READER(path);
}

CUSTOM_PAX2_INTERPRETER::~CUSTOM_PAX2_INTERPRETER() {
    delete reader;
}

// Each table begins with one u16 type code. The record it names reads all of its own children,
// recursively.
int16_t CUSTOM_PAX2_INTERPRETER::Interpret(uint16_t table) {
    uint16_t code;
    if (reader->SeekTable(table) < 0 || reader->ReadU16(&code) < 0) return -1;
    return ProcessType(code);
}

// Each child record carries its own type code. The loop stops at the first record that is cut
// short or refused.
int16_t CUSTOM_PAX2_INTERPRETER::InterpretRecords(uint16_t count) {
    for (uint16_t i = 0; i < count; ++i) {
        uint16_t code;
        if (reader->ReadU16(&code) < 0 || ProcessType(code) < 0) return -1;
    }
    return 0;
}

// ---------------------------------------------------------------- MEMDM_PAX2_INTERPRETER

MEMDM_PAX2_INTERPRETER::MEMDM_PAX2_INTERPRETER(const char* path) : CUSTOM_PAX2_INTERPRETER(path) {
    // By default the infos go into the interpreter's own pool; LoadSchemaTable redirects them to
    // the caller's pool.
    target = ::PoolOf(this);
}

// The interpreter and its reader live in a scratch pool that is deleted before returning. Only the
// infos, built in the caller's pool, survive. The result is nullptr when the load fails.
SCHEMA_FIELD_INFO* MEMDM_PAX2_INTERPRETER::LoadSchemaTable(POOL* pool, const char* path, uint16_t table) {
    POOL* scratch = new POOL(SCHEMA_LOADER_POOL_SIZE);
    auto* interpreter = new (scratch) MEMDM_PAX2_INTERPRETER(path);
    interpreter->target = pool;
    SCHEMA_FIELD_INFO* result = interpreter->ReadTable(table);
    delete interpreter;
    delete scratch;
    return result;
}

SCHEMA_FIELD_INFO* MEMDM_PAX2_INTERPRETER::ReadTable(uint16_t table) {
    // loading is a chain of stack-resident frames, one per ReadTable call still running, so a
    // union member naming any table on that chain is refused instead of recursing forever.
    for (const PAX2_LOADING_TABLE* open = loading; open != nullptr; open = open->outer)
        if (open->table == table) return nullptr;  // a union leads back to a table being loaded
    // depth is shared with ReadChildren, so nesting through containers and through union tables
    // counts against the same PAX2_MAX_NESTING limit.
    if (depth >= PAX2_MAX_NESTING) return nullptr;
    const PAX2_LOADING_TABLE self = {table, loading};
    loading = &self;
    ++depth;
    // Each table starts with fresh per-table state, because ResolveUnionMembers re-enters
    // ReadTable once per member and would otherwise attach into the outer table's records.
    root = nullptr;
    unionInfo = nullptr;
    current = nullptr;
    attachCount = 0;
    int16_t r = Interpret(table);
    // Member slots still hold table numbers at this point; they can only be loaded once the
    // union's own table has been read completely.
    if (r >= 0 && unionInfo != nullptr) r = ResolveUnionMembers(unionInfo);
    if (r < 0 && root != nullptr) {
        delete root;  // gives back the whole partial tree, which was allocated after it
        root = nullptr;
    }
    --depth;
    loading = self.outer;
    return r < 0 ? nullptr : root;
}

// attachCount counts siblings and advances even when the attach is refused. With no current
// container the info becomes the root. A repeating kind takes exactly one element at index 0.
// Other containers fill members in file order up to memberCount. A union is refused here because
// only ProcessUnionMember fills its slots.
int16_t MEMDM_PAX2_INTERPRETER::AttachInfo(SCHEMA_FIELD_INFO* info) {
    const uint16_t index = attachCount++;
    if (current == nullptr) {
        root = info;
        return 0;
    }
    const uint16_t type = current->GetType();
    if (IsRepeatingType(type)) {
        if (index != 0) return -1;
        static_cast<SCHEMA_FIELD_MODIFIER_FIELD_INFO*>(current)->element = info;
        return 0;
    }
    if (type == MDM_UNION || !IsContainerType(type)) return -1;
    auto* container = static_cast<SCHEMA_FIELD_INFO_CONTAINER*>(current);
    if (index >= container->memberCount) return -1;
    container->members[index] = info;
    return 0;
}

// current and attachCount are saved and restored so that, after a nested container returns, the
// next sibling attaches to its own parent at the right index. A record that attached no children
// fails even when count is 0.
int16_t MEMDM_PAX2_INTERPRETER::ReadChildren(SCHEMA_FIELD_INFO* container, uint16_t count) {
    if (depth >= PAX2_MAX_NESTING) return -1;
    SCHEMA_FIELD_INFO* const savedCurrent = current;
    const uint16_t savedCount = attachCount;
    current = container;
    attachCount = 0;
    ++depth;
    int16_t r = InterpretRecords(count);
    if (attachCount == 0) r = -1;
    --depth;
    current = savedCurrent;
    attachCount = savedCount;
    return r;
}

// root is saved and restored around the loop because every nested ReadTable overwrites it with the
// member's tree.
int16_t MEMDM_PAX2_INTERPRETER::ResolveUnionMembers(SCHEMA_UNION_INFO* info) {
    SCHEMA_FIELD_INFO* const savedRoot = root;
    for (uint16_t i = 0; i < info->memberCount; ++i) {
        SCHEMA_FIELD_INFO* member = ReadTable(TableNumberOf(info->members[i]));
        if (member == nullptr) {
            root = savedRoot;
            return -1;
        }
        info->members[i] = member;
    }
    root = savedRoot;
    return 0;
}

int16_t MEMDM_PAX2_INTERPRETER::ProcessType(uint16_t code) {
    // Every code up to PAX2_STRING_LAST is a string kind and is passed on unchanged as the info's
    // kind.
    if (code <= PAX2_STRING_LAST) return ProcessString(code);
    switch (code) {
    case PAX2_MASKED:
        return ProcessMasked();
    case PAX2_FILENAME:
    case PAX2_DIRNAME:
        return ProcessPath(code);
    case PAX2_BYTE:
        return ProcessRange<SCHEMA_BYTE_FIELD_INFO>();
    case PAX2_SHORT:
        return ProcessRange<SCHEMA_SHORT_FIELD_INFO>();
    case PAX2_LONG:
        return ProcessRange<SCHEMA_LONG_FIELD_INFO>();
    case PAX2_FLOAT:
        return ProcessDecimal<SCHEMA_FLOAT_FIELD_INFO>();
    case PAX2_FIXED:
        return ProcessDecimal<SCHEMA_FIXED_FIELD_INFO>();
    case PAX2_BOOL:
    case PAX2_DATE:
    case PAX2_TIME:
    case PAX2_DATE_TIME:
        return ProcessPlain(code);
    case PAX2_MEMO:
        return ProcessMemo();
    case PAX2_BLOB:
        return ProcessBlob();
    case PAX2_ARRAY:
    case PAX2_LIST_ARRAY:
        return ProcessArray(code);
    case PAX2_LIST:
    case PAX2_LIST_WITH_MAXIMUM:
        return ProcessList(code);
    case PAX2_LINK:
    case PAX2_AGGREGATE:
    case PAX2_TABLE:
        return ProcessContainer(code);
    case PAX2_UNION:
        return ProcessUnion();
    case PAX2_UNION_MEMBER:
        return ProcessUnionMember();
    default:
        FatalError("ProcessType: Unknown type(%u)", static_cast<unsigned>(code));
    }
}

// A name longer than the buffer is cut to fit, and its remaining bytes are skipped.
int16_t MEMDM_PAX2_INTERPRETER::ReadName(char* buffer) {
    return reader->ReadString(buffer, PAX2_TEXT_BUFFER_SIZE) != nullptr ? 0 : -1;
}

// Scalar and union-member records each end with a u16 zero. Any other value means the record's
// layout was misread, so the load fails.
int16_t MEMDM_PAX2_INTERPRETER::ReadEnd() {
    uint16_t end;
    return reader->ReadU16(&end) == 0 && end == 0 ? 0 : -1;
}

// The end marker is read only after the attach succeeds, so a refused attach stops the load
// without reading further.
int16_t MEMDM_PAX2_INTERPRETER::FinishScalar(SCHEMA_BIU_FIELD_INFO* info, uint8_t flags) {
    info->biuAllowed = BiuOf(flags);
    if (AttachInfo(info) < 0) return -1;
    return ReadEnd();
}

int16_t MEMDM_PAX2_INTERPRETER::ProcessString(uint16_t code) {
    char name[PAX2_TEXT_BUFFER_SIZE];
    uint16_t length;
    uint8_t flags;
    if (ReadName(name) < 0 || reader->ReadU16(&length) < 0 || reader->ReadU8(&flags) < 0) return -1;
    auto* info = new (target) SCHEMA_STRING_FIELD_INFO(length, code);
    info->SetName(name);
    return FinishScalar(info, flags);
}

int16_t MEMDM_PAX2_INTERPRETER::ProcessMasked() {
    char name[PAX2_TEXT_BUFFER_SIZE];
    char mask[PAX2_TEXT_BUFFER_SIZE];
    uint8_t flags;
    if (ReadName(name) < 0 || reader->ReadString(mask, sizeof mask) == nullptr || reader->ReadU8(&flags) < 0) return -1;
    // The mask option is the FLAG_LOW bit, passed through as 0 or 1.
    auto* info = new (target) SCHEMA_MASKED_FIELD_INFO(mask, flags & FLAG_LOW);
    info->SetName(name);
    return FinishScalar(info, flags);
}

int16_t MEMDM_PAX2_INTERPRETER::ProcessPath(uint16_t code) {
    char name[PAX2_TEXT_BUFFER_SIZE];
    uint16_t length;
    uint8_t flags;
    if (ReadName(name) < 0 || reader->ReadU16(&length) < 0 || reader->ReadU8(&flags) < 0) return -1;
    // For path records the two flag bits are options, not range bounds.
    const uint16_t mustExist = (flags & FLAG_LOW) != 0 ? 1 : 0;
    const uint16_t overwriteWarning = (flags & FLAG_HIGH) != 0 ? 1 : 0;
    SCHEMA_PATH_FIELD_INFO* info;
    if (code == PAX2_FILENAME) info = new (target) SCHEMA_FILENAME_FIELD_INFO(length, mustExist, overwriteWarning);
    else info = new (target) SCHEMA_DIRNAME_FIELD_INFO(length, mustExist, overwriteWarning);
    info->SetName(name);
    return FinishScalar(info, flags);
}

// Byte, short and long.
template <typename INFO>
int16_t MEMDM_PAX2_INTERPRETER::ProcessRange() {
    typedef typename INFO::VALUE_TYPE VALUE;
    char name[PAX2_TEXT_BUFFER_SIZE];
    uint8_t flags;
    uint8_t bounds[2][sizeof(VALUE)];
    // The two bounds follow as raw little-endian bytes, sizeof(VALUE) each, so a cut-short file
    // fails before any info is built.
    if (ReadName(name) < 0 || reader->ReadU8(&flags) < 0 || reader->Read(bounds, sizeof(VALUE), 2) < 0) return -1;
    auto* info = new (target) INFO();
    info->SetName(name);
    VALUE minimum = 0, maximum = 0;
    for (size_t i = 0; i < sizeof(VALUE); ++i) {
        using UNSIGNED = std::make_unsigned_t<VALUE>;
        // Bytes are OR-ed in through the unsigned type so the shifts never act on a signed value.
        // For a short, 0xFE 0xFF give 0xFFFE, which becomes -2.
        minimum = static_cast<VALUE>(static_cast<UNSIGNED>(minimum) | (static_cast<UNSIGNED>(bounds[0][i]) << (8 * i)));
        maximum = static_cast<VALUE>(static_cast<UNSIGNED>(maximum) | (static_cast<UNSIGNED>(bounds[1][i]) << (8 * i)));
    }
    KeepFlaggedBounds(info, flags, minimum, maximum);
    return FinishScalar(info, flags);
}

// Float and fixed: a precision, then bounds as for the integers, in IEEE doubles.
template <typename INFO>
int16_t MEMDM_PAX2_INTERPRETER::ProcessDecimal() {
    char name[PAX2_TEXT_BUFFER_SIZE];
    uint8_t precision, flags;
    // The words are, in order: minimum low, minimum high, maximum low, maximum high.
    uint32_t words[4];
    if (ReadName(name) < 0 || reader->ReadU8(&precision) < 0 || reader->ReadU8(&flags) < 0) return -1;
    for (uint32_t& word : words)
        if (reader->ReadU32(&word) < 0) return -1;
    auto* info = new (target) INFO(precision);
    info->SetName(name);
    KeepFlaggedBounds(info, flags, BitsToDouble(words[0], words[1]), BitsToDouble(words[2], words[3]));
    return FinishScalar(info, flags);
}

int16_t MEMDM_PAX2_INTERPRETER::ProcessPlain(uint16_t code) {
    char name[PAX2_TEXT_BUFFER_SIZE];
    uint8_t flags;
    if (ReadName(name) < 0 || reader->ReadU8(&flags) < 0) return -1;
    SCHEMA_BIU_FIELD_INFO* info;
    switch (code) {
    case PAX2_BOOL:
        info = new (target) SCHEMA_BOOL_FIELD_INFO();
        break;
    case PAX2_DATE:
        info = new (target) SCHEMA_DATE_FIELD_INFO();
        break;
    case PAX2_TIME:
        info = new (target) SCHEMA_TIME_FIELD_INFO();
        break;
    // Only PAX2_DATE_TIME reaches this branch, because ProcessType routes just these four codes
    // here.
    default:
        info = new (target) SCHEMA_DATE_TIME_FIELD_INFO();
        break;
    }
    info->SetName(name);
    return FinishScalar(info, flags);
}

int16_t MEMDM_PAX2_INTERPRETER::ProcessMemo() {
    char name[PAX2_TEXT_BUFFER_SIZE];
    uint32_t size;
    uint8_t flags;
    uint16_t lineLength, lines;
    if (ReadName(name) < 0 || reader->ReadU32(&size) < 0 || reader->ReadU8(&flags) < 0 ||
        reader->ReadU16(&lineLength) < 0 || reader->ReadU16(&lines) < 0)
        return -1;
    // The u32 size is narrowed to the int32 the info takes.
    auto* info = new (target) SCHEMA_MEMO_FIELD_INFO(static_cast<int32_t>(size), lineLength, lines);
    info->SetName(name);
    return FinishScalar(info, flags);
}

int16_t MEMDM_PAX2_INTERPRETER::ProcessBlob() {
    char name[PAX2_TEXT_BUFFER_SIZE];
    uint32_t size;
    uint8_t flags;
    if (ReadName(name) < 0 || reader->ReadU32(&size) < 0 || reader->ReadU8(&flags) < 0) return -1;
    auto* info = new (target) SCHEMA_BLOB_FIELD_INFO(static_cast<int32_t>(size));
    info->SetName(name);
    return FinishScalar(info, flags);
}

int16_t MEMDM_PAX2_INTERPRETER::ProcessArray(uint16_t code) {
    char name[PAX2_TEXT_BUFFER_SIZE];
    uint16_t dimension, count;
    uint8_t flags;
    if (ReadName(name) < 0 || reader->ReadU16(&dimension) < 0 || reader->ReadU8(&flags) < 0) return -1;
    SCHEMA_DIMENSION_FIELD_INFO* info;
    // The element is nullptr until the single child attaches through AttachInfo's repeating
    // branch.
    if (code == PAX2_ARRAY) info = new (target) SCHEMA_ARRAY_FIELD_INFO(nullptr, dimension);
    else info = new (target) SCHEMA_LIST_ARRAY_FIELD_INFO(nullptr, dimension);
    info->keepPositions = (flags & FLAG_LOW) != 0 ? 1 : 0;
    info->SetName(name);
    // The child count follows the attach. Because a repeating kind accepts only index 0, a count
    // above 1 fails on the second child.
    if (AttachInfo(info) < 0 || reader->ReadU16(&count) < 0) return -1;
    return ReadChildren(info, count);
}

int16_t MEMDM_PAX2_INTERPRETER::ProcessList(uint16_t code) {
    char name[PAX2_TEXT_BUFFER_SIZE];
    uint16_t maxItems = 0, count;
    if (ReadName(name) < 0) return -1;
    if (code == PAX2_LIST_WITH_MAXIMUM && reader->ReadU16(&maxItems) < 0) return -1;
    auto* info = new (target) SCHEMA_LIST_FIELD_INFO(nullptr);
    // A plain list carries no maximum in the file and keeps 0.
    info->maxItems = maxItems;
    info->SetName(name);
    if (AttachInfo(info) < 0 || reader->ReadU16(&count) < 0) return -1;
    return ReadChildren(info, count);
}

int16_t MEMDM_PAX2_INTERPRETER::ProcessContainer(uint16_t code) {
    char name[PAX2_TEXT_BUFFER_SIZE];
    uint16_t count;
    if (ReadName(name) < 0 || reader->ReadU16(&count) < 0) return -1;
    SCHEMA_FIELD_INFO_CONTAINER* info;
    // The info is sized from count and ReadChildren fills its members in order. A file giving
    // fewer children than count leaves later slots unfilled, since the check only requires at
    // least one.
    if (code == PAX2_LINK) info = new (target) SCHEMA_LINK_FIELD_INFO(count);
    else if (code == PAX2_AGGREGATE) info = new (target) SCHEMA_AGGREGATE_FIELD_INFO(count);
    else info = new (target) SCHEMA_TABLE_INFO(count);
    info->SetName(name);
    if (AttachInfo(info) < 0) return -1;
    return ReadChildren(info, count);
}

// Only a table's outermost record may be a union; its members are loaded once the table has been read.
int16_t MEMDM_PAX2_INTERPRETER::ProcessUnion() {
    char name[PAX2_TEXT_BUFFER_SIZE];
    uint16_t count;
    // A non-null current means the union is nested inside another record, which is refused. The
    // union then becomes the root directly, bypassing AttachInfo, which would refuse to place
    // children into it.
    if (ReadName(name) < 0 || current != nullptr || reader->ReadU16(&count) < 0) return -1;
    auto* info = new (target) SCHEMA_UNION_INFO(count);
    unionInfo = info;
    info->SetName(name);
    root = info;
    return ReadChildren(info, count);
}

int16_t MEMDM_PAX2_INTERPRETER::ProcessUnionMember() {
    uint16_t table;
    if (reader->ReadU16(&table) < 0) return -1;
    // The index is claimed before the checks, mirroring AttachInfo. A union member is valid only
    // as a direct child of the union being read.
    const uint16_t index = attachCount++;
    if (current == nullptr || current->GetType() != MDM_UNION) return -1;
    auto* info = static_cast<SCHEMA_UNION_INFO*>(current);
    if (index >= info->memberCount) return -1;
    // The slot holds the table number until ResolveUnionMembers replaces it with that table's
    // loaded tree.
    info->members[index] = TableNumberSlot(table);
    return ReadEnd();
}
