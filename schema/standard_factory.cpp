// The standard field factory and the numbering of a record's fields. Counting works on descriptors and the
// walk on fields; both follow the same shape, and the exploder still refuses to store past its table.
#include "schema/standard_factory.h"

#include "foundation/memory/fatal_error.h"
#include "schema/field_container.h"
#include "schema/memo_fields.h"
#include "schema/numeric_fields.h"
#include "schema/repeating_fields.h"
#include "schema/scalar_fields.h"

namespace {

// Every creator shares this signature so that both tables can be indexed alike; the factory is
// passed so that nested kinds and String can reach it, and Plain ignores it.
typedef SCHEMA_FIELD* (*FIELD_CREATOR)(STANDARD_SCHEMA_FACTORY* factory, POOL* pool, SCHEMA_FIELD_INFO* info,
                                       SCHEMA_FIELD* parent);

// Kinds built from the descriptor and the parent alone.
template <typename FIELD, typename INFO>
SCHEMA_FIELD* Plain(STANDARD_SCHEMA_FACTORY*, POOL* pool, SCHEMA_FIELD_INFO* info, SCHEMA_FIELD* parent) {
    // The unchecked downcast relies on the table slot: the slot for a type code names the INFO
    // class of that code, so the descriptor's type must match the slot it was dispatched from.
    return new (pool) FIELD(static_cast<INFO*>(info), parent);
}

// Kinds that build their elements or members through the factory.
template <typename FIELD, typename INFO>
SCHEMA_FIELD* Nested(STANDARD_SCHEMA_FACTORY* factory, POOL* pool, SCHEMA_FIELD_INFO* info, SCHEMA_FIELD* parent) {
    return new (pool) FIELD(static_cast<INFO*>(info), factory, parent);
}

// Memo and blob fields get the factory's blob data-interface factory, not the schema factory
// itself.
template <typename FIELD, typename INFO>
SCHEMA_FIELD* WithBlobs(STANDARD_SCHEMA_FACTORY* factory, POOL* pool, SCHEMA_FIELD_INFO* info,
                        SCHEMA_FIELD* parent) {
    return new (pool) FIELD(static_cast<INFO*>(info), factory->blobFactory, parent);
}

// A list field receives both the schema factory and the list data-interface factory.
SCHEMA_FIELD* List(STANDARD_SCHEMA_FACTORY* factory, POOL* pool, SCHEMA_FIELD_INFO* info, SCHEMA_FIELD* parent) {
    return new (pool)
        SCHEMA_LIST_FIELD(static_cast<SCHEMA_LIST_FIELD_INFO*>(info), factory, factory->listFactory, parent);
}

// Strings take a second dispatch, by subtype through STRING_CREATORS, so one type-code slot covers
// every string kind.
SCHEMA_FIELD* String(STANDARD_SCHEMA_FACTORY* factory, POOL* pool, SCHEMA_FIELD_INFO* info, SCHEMA_FIELD* parent) {
    return factory->CreateStringField(pool, info, parent);
}

// Indexed by type code.
const FIELD_CREATOR FIELD_CREATORS[MDM_TYPE_COUNT] = {
    String,
    Plain<SCHEMA_MASKED_FIELD, SCHEMA_MASKED_FIELD_INFO>,
    Plain<SCHEMA_FILENAME_FIELD, SCHEMA_FILENAME_FIELD_INFO>,
    Plain<SCHEMA_DIRNAME_FIELD, SCHEMA_DIRNAME_FIELD_INFO>,
    Plain<SCHEMA_BOOL_FIELD, SCHEMA_BOOL_FIELD_INFO>,
    Plain<SCHEMA_BYTE_FIELD, SCHEMA_BYTE_FIELD_INFO>,
    Plain<SCHEMA_SHORT_FIELD, SCHEMA_SHORT_FIELD_INFO>,
    Plain<SCHEMA_LONG_FIELD, SCHEMA_LONG_FIELD_INFO>,
    Plain<SCHEMA_FLOAT_FIELD, SCHEMA_FLOAT_FIELD_INFO>,
    Plain<SCHEMA_FIXED_FIELD, SCHEMA_FIXED_FIELD_INFO>,
    Plain<SCHEMA_DATE_FIELD, SCHEMA_DATE_FIELD_INFO>,
    Plain<SCHEMA_TIME_FIELD, SCHEMA_TIME_FIELD_INFO>,
    Plain<SCHEMA_DATE_TIME_FIELD, SCHEMA_DATE_TIME_FIELD_INFO>,
    WithBlobs<SCHEMA_MEMO_FIELD, SCHEMA_MEMO_FIELD_INFO>,
    WithBlobs<SCHEMA_BLOB_FIELD, SCHEMA_BLOB_FIELD_INFO>,
    Nested<SCHEMA_ARRAY_FIELD, SCHEMA_ARRAY_FIELD_INFO>,
    List,
    Nested<SCHEMA_LIST_ARRAY_FIELD, SCHEMA_LIST_ARRAY_FIELD_INFO>,
    Nested<SCHEMA_LINK_FIELD, SCHEMA_LINK_FIELD_INFO>,
    Nested<SCHEMA_AGGREGATE_FIELD, SCHEMA_AGGREGATE_FIELD_INFO>,
    Nested<SCHEMA_TABLE, SCHEMA_TABLE_INFO>,
    Nested<SCHEMA_UNION, SCHEMA_UNION_INFO>,
};

// Indexed by string subtype.
const FIELD_CREATOR STRING_CREATORS[MDM_SUBTYPE_COUNT] = {
    Plain<SCHEMA_STRING_FIELD, SCHEMA_STRING_FIELD_INFO>,
    Plain<SCHEMA_TEXT_STRING_FIELD, SCHEMA_STRING_FIELD_INFO>,
    Plain<SCHEMA_ALPHA_STRING_FIELD, SCHEMA_STRING_FIELD_INFO>,
    Plain<SCHEMA_ALPHANUM_STRING_FIELD, SCHEMA_STRING_FIELD_INFO>,
    Plain<SCHEMA_ALPHADASH_STRING_FIELD, SCHEMA_STRING_FIELD_INFO>,
    Plain<SCHEMA_ID_STRING_FIELD, SCHEMA_STRING_FIELD_INFO>,
    Plain<SCHEMA_NUMERIC_STRING_FIELD, SCHEMA_STRING_FIELD_INFO>,
};

// Shared by CountTree and the traverser's default hook, so counting and walking report an unknown
// type with the same message.
[[noreturn]] void UnknownTypeForCount(uint16_t type) {
    FatalError("Unknown field type (%u) - unable to determine count", static_cast<unsigned>(type));
}

// The count in 16 bits, wrapping as the numbering counts.
int64_t Wrap16(int64_t n) {
    // Truncation to 16 bits: a count of 70000 becomes 70000 - 65536 = 4464.
    return static_cast<uint16_t>(n);
}

// Any count above INT32_MAX is as good as INT32_MAX (and no product overflows).
int64_t Cap32(int64_t n) {
    // Cap32(3000000000) gives 2147483647, and smaller values pass unchanged.
    return n > INT32_MAX ? INT32_MAX : n;
}

// Every intermediate result goes through ADJUST, so 64 bits never overflow.
template <int64_t (*ADJUST)(int64_t)>
int64_t CountTree(const SCHEMA_FIELD_INFO* info) {
    // A missing descriptor counts 0, so an array without an element counts only itself: 1 +
    // dimension * 0.
    if (info == nullptr) return 0;
    const uint16_t type = info->GetType();
    if (IsScalarType(type)) return 1;
    switch (type) {
    case MDM_ARRAY: {
        const auto* array = static_cast<const SCHEMA_DIMENSION_FIELD_INFO*>(info);
        // An array of dimension 3 whose element is an aggregate of two scalars: the element counts
        // 1 + 2 = 3, the array 1 + 3 * 3 = 10.
        return ADJUST(1 + array->dimension * CountTree<ADJUST>(array->element));
    }
    case MDM_LIST:
        // A list counts one element however long it is, as Traverse visits only its current
        // element.
        return ADJUST(1 + CountTree<ADJUST>(static_cast<const SCHEMA_LIST_FIELD_INFO*>(info)->element));
    case MDM_LIST_ARRAY: {
        const auto* array = static_cast<const SCHEMA_DIMENSION_FIELD_INFO*>(info);
        // The buffer element plus each element gives dimension + 1 copies: dimension 2 over a
        // scalar counts 1 + 3 * 1 = 4.
        return ADJUST(1 + (array->dimension + 1) * CountTree<ADJUST>(array->element));
    }
    default:
        break;
    }
    // Whatever is not scalar, array, list or list-array must be a container with a code below
    // MDM_TYPE_COUNT; anything else stops the program.
    if (!IsContainerType(type) || type >= MDM_TYPE_COUNT) UnknownTypeForCount(type);
    const auto* container = static_cast<const SCHEMA_FIELD_INFO_CONTAINER*>(info);
    int64_t sum = 1;
    for (uint16_t i = 0; i < container->memberCount; ++i)
        sum = ADJUST(sum + CountTree<ADJUST>(container->members[i]));
    return sum;
}

}  // namespace

// ---------------------------------------------------------------- STANDARD_SCHEMA_FACTORY

SCHEMA_FIELD* STANDARD_SCHEMA_FACTORY::CreateField(POOL* target, SCHEMA_FIELD_INFO* info, SCHEMA_FIELD* parent) {
    // A missing descriptor is reported as type -1.
    if (info == nullptr) FatalError("Unknown field type - %d", -1);
    const uint16_t type = info->GetType();
    // The range check comes before indexing FIELD_CREATORS, so a code past the table never reaches
    // a pointer outside it.
    if (type >= MDM_TYPE_COUNT) FatalError("Unknown field type - %d", static_cast<int>(type));
    return FIELD_CREATORS[type](this, target, info, parent);
}

SCHEMA_FIELD* STANDARD_SCHEMA_FACTORY::CreateFieldInOwnPool(SCHEMA_FIELD_INFO* info, SCHEMA_FIELD* parent) {
    // The target is the pool given to the constructor.
    return CreateField(pool, info, parent);
}

SCHEMA_FIELD* STANDARD_SCHEMA_FACTORY::CreateStringField(POOL* target, SCHEMA_FIELD_INFO* info,
                                                         SCHEMA_FIELD* parent) {
    const uint16_t subType = info->GetSubType();
    // As with type codes, the subtype is checked before it indexes STRING_CREATORS.
    if (subType >= MDM_SUBTYPE_COUNT) FatalError("Unknown string subtype - %d", static_cast<int>(subType));
    return STRING_CREATORS[subType](this, target, info, parent);
}

// ---------------------------------------------------------------- counting

uint16_t CountFields(const SCHEMA_FIELD_INFO* info) {
    // The 16-bit result wraps: a tree of 65537 fields gives 1.
    return static_cast<uint16_t>(CountTree<Wrap16>(info));
}

int32_t CountFieldsWide(const SCHEMA_FIELD_INFO* info) {
    // Cap32 keeps every value at or below INT32_MAX, so this cast keeps the count unchanged.
    return static_cast<int32_t>(CountTree<Cap32>(info));
}

// ---------------------------------------------------------------- SCHEMA_TRAVERSER

void SCHEMA_TRAVERSER::Traverse(SCHEMA_FIELD* field) {
    if (field == nullptr) return;
    // Visiting before descending makes the root the first visit, which the exploder's starting
    // counter of -1 turns into an unstored slot.
    Visit(field);
    const uint16_t type = field->GetInfo()->GetType();
    if (IsScalarType(type)) return;
    switch (type) {
    case MDM_ARRAY: {
        auto* array = static_cast<SCHEMA_ARRAY_FIELD*>(field);
        // Elements are visited by index from 0 to dimension - 1, each with its whole subtree
        // before the next.
        for (uint16_t i = 0; i < array->info->dimension; ++i) Traverse(array->GetElement(i));
        return;
    }
    case MDM_LIST:
        // Only the current element is walked, so one list contributes a single subtree however
        // many items it holds.
        Traverse(static_cast<SCHEMA_LIST_FIELD*>(field)->GetCurrent());
        return;
    case MDM_LIST_ARRAY: {
        auto* listArray = static_cast<SCHEMA_LIST_ARRAY_FIELD*>(field);
        // The buffer element comes first, so its fields are numbered before those of element 0.
        Traverse(listArray->GetCurrent());
        for (uint16_t i = 0; i < listArray->info->dimension; ++i) Traverse(listArray->GetElement(i));
        return;
    }
    default:
        break;
    }
    // Unknown types go to the virtual hook; the default stops the program, and a subclass may
    // override it to go on.
    if (!IsContainerType(type) || type >= MDM_TYPE_COUNT) {
        OnUnknownType(field);
        return;
    }
    auto* container = static_cast<SCHEMA_FIELD_CONTAINER*>(field);
    // Children are walked in index order, each fully before the next.
    for (uint16_t i = 0; i < container->GetChildCount(); ++i) Traverse(container->GetChild(i));
}

void SCHEMA_TRAVERSER::OnUnknownType(SCHEMA_FIELD* field) {
    // Reports the field's type code through the same fatal message that counting uses.
    UnknownTypeForCount(field->GetInfo()->GetType());
}

// ---------------------------------------------------------------- SCHEMA_EXPLODER

void SCHEMA_EXPLODER::Explode(SCHEMA_FIELD** table, uint16_t count, SCHEMA_FIELD* root) {
    // With counter at -1 the root's visit takes -1 and is not stored; the first field below it
    // gets 0.
    counter = -1;
    fields = table;
    limit = count;
    Traverse(root);
}

void SCHEMA_EXPLODER::Visit(SCHEMA_FIELD* field) {
    // With limit 2, fields a, b and c below the root take 0, 1 and 2; a and b are stored and c is
    // only counted.
    if (counter >= 0 && counter < limit) fields[counter] = field;
    // The constructor of the table refuses trees large enough to carry the counter past its range.
    if (counter < INT16_MAX) ++counter;
}

// ---------------------------------------------------------------- EXPLODED_SCHEMA

EXPLODED_SCHEMA::EXPLODED_SCHEMA(SCHEMA_FIELD* root) {
    // The wide count includes the root, so the table needs one slot fewer.
    const int32_t total = CountFieldsWide(root->GetInfo());
    // A total of 32769 (32768 fields below the root) passes, and a total of 32770 stops the
    // program.
    if (total - 1 > MAX_NUMBERED_FIELDS)
        FatalError("Too many fields in record - %ld", static_cast<long>(total - 1));
    // A total of 0 makes an empty table.
    Allocate(static_cast<uint16_t>(total > 0 ? total - 1 : 0));
    Fill(root);
}

void EXPLODED_SCHEMA::Allocate(uint16_t n) {
    count = n;
    // The table is taken from the pool holding this object, so it goes with the object's pool.
    fields = static_cast<SCHEMA_FIELD**>(::PoolOf(this)->Allocate(static_cast<int32_t>(n * sizeof(SCHEMA_FIELD*))));
    // Every slot starts null, so a slot the walk does not fill reads as null through FieldAt.
    for (uint16_t i = 0; i < n; ++i) fields[i] = nullptr;
}

void EXPLODED_SCHEMA::Fill(SCHEMA_FIELD* root) {
    // The exploder lives only for this fill and is deleted at once; the table is all that remains.
    auto* exploder = new (::PoolOf(this)) SCHEMA_EXPLODER();
    exploder->Explode(fields, count, root);
    delete exploder;
}

int32_t EXPLODED_SCHEMA::IndexOf(const SCHEMA_FIELD* field) const {
    // A linear search; the root is never stored, so it gives -1.
    return FindFieldIndex(fields, count, field);
}

int32_t FindFieldIndex(SCHEMA_FIELD* const* table, uint16_t count, const SCHEMA_FIELD* field) {
    // The first match wins, so a field stored twice gets its lower number.
    for (uint16_t n = 0; n < count; ++n)
        if (table[n] == field) return n;
    return -1;
}
