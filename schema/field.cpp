// The field core: the generic copy, the value state of the value kinds and how a change climbs the tree.
#include "schema/field.h"

// States are tested as Unknown, Inappropriate, Blank, then the text is copied. The target's setter
// result is returned, so a basic target whose descriptor lacks I/U answers -1.
int16_t SCHEMA_FIELD::Assign(const SCHEMA_FIELD& source) {
    if (source.IsUnknown()) return SetUnknown();
    if (source.IsInappropriate()) return SetInappropriate();
    if (source.IsBlank()) return SetBlank();
    const STANDARD_READ_BUFFER text = source.GetTextBuffer();
    return SetTextBuffer(text);
}

void SCHEMA_FIELD::SetModified(int16_t flag) {
    // Only raising passes news upward; the base keeps no flag, so lowering does nothing here.
    if (flag != 0 && parent != nullptr) parent->ChildChanged(this, 1);
}

void SCHEMA_FIELD::ChildChanged(SCHEMA_FIELD* changed, int16_t flag) {
    // The changed pointer travels unchanged, so every ancestor sees the original descendant.
    if (parent != nullptr) parent->ChildChanged(changed, flag);
}

// ---------------------------------------------------------------- BASIC_SCHEMA_FIELD

void BASIC_SCHEMA_FIELD::SetState(uint8_t state, int16_t mark) {
    // Masked to the two state bits, so 5 becomes 1 (BIU_BLANK).
    state &= FIELD_STATE_BITS;
    // Returns before clearing or marking when the state is the same.
    if (state == State()) return;
    flags = static_cast<uint8_t>((flags & ~FIELD_STATE_BITS) | state);
    // Every state but BIU_VALUED empties the stored value.
    if (state != BIU_VALUED) ClearValue();
    if (mark != 0) SetModified(1);
}

int16_t BASIC_SCHEMA_FIELD::ValueStored() {
    // SetState marks nothing here, and SetModified(1) always follows. An already valued field is
    // therefore still marked and its parent told.
    SetState(BIU_VALUED, 0);
    SetModified(1);
    return 0;
}

int16_t BASIC_SCHEMA_FIELD::SetBlank() {
    SetState(BIU_BLANK, 1);
    return 0;
}

void BASIC_SCHEMA_FIELD::Reset() {
    // Writes the flags directly rather than through SetState, so no SetModified call and no parent
    // notice.
    flags = static_cast<uint8_t>((flags & ~(FIELD_STATE_BITS | FIELD_MODIFIED_BIT)) | BIU_BLANK);
    ClearValue();
}

int16_t BASIC_SCHEMA_FIELD::SetInappropriate() {
    // Refuses with -1 and leaves the state as it was when the descriptor disallows I/U.
    if (GetInfo()->SupportsIU() == 0) return -1;
    SetState(BIU_INAPPROPRIATE, 1);
    return 0;
}

int16_t BASIC_SCHEMA_FIELD::SetUnknown() {
    if (GetInfo()->SupportsIU() == 0) return -1;
    SetState(BIU_UNKNOWN, 1);
    return 0;
}

void BASIC_SCHEMA_FIELD::SetModified(int16_t flag) {
    if (flag != 0) flags |= FIELD_MODIFIED_BIT;
    else flags &= static_cast<uint8_t>(~FIELD_MODIFIED_BIT);
    // Only a raised flag notifies ancestors; lowering touches this field alone.
    if (flag != 0 && parent != nullptr) parent->ChildChanged(this, 1);
}

void BASIC_SCHEMA_FIELD::ChildChanged(SCHEMA_FIELD* changed, int16_t flag) {
    // Marks itself on a non-zero flag, then the base forwards to the parent.
    if (flag != 0) flags |= FIELD_MODIFIED_BIT;
    SCHEMA_FIELD::ChildChanged(changed, flag);
}

// ---------------------------------------------------------------- SCHEMA_DATALESS_FIELD

BASE_BUFFER& SCHEMA_DATALESS_FIELD::GetText(BASE_BUFFER& buffer) const {
    // Dataless nodes always yield empty text.
    buffer.SetText("");
    return buffer;
}
