// The fixed property vocabulary of the record interface: what a field and its descriptor answer by themselves
// ("Name", "Min", "IsValued", ...). Each function answers 1 with the value when the name belongs to the
// vocabulary and applies to the field's type, else 0, and the record then asks its property index.
// Names are matched ignoring letter case; nothing here reads a file or writes past out's length.
#pragma once

#include <cstdint>

#include "schema/field.h"

// Text properties: "Name" (display path below stop), "Mask", "FullName", "Id", "Level1Id", "Value". out gets
// at most length - 1 characters; length must be at least 1.
int16_t AnswerTextProperty(SCHEMA_FIELD* field, const SCHEMA_FIELD* stop, const char* name, char* out,
                           uint16_t length);
// Integer properties; fieldCount is the record's field count ("NumFields").
int16_t AnswerIntProperty(SCHEMA_FIELD* field, const char* name, uint16_t fieldCount, int32_t* out);
int16_t AnswerFloatProperty(SCHEMA_FIELD* field, const char* name, double* out);
// Boolean properties, "Contains:<text>" (case-sensitive prefix, always answered) first.
int16_t AnswerBoolProperty(SCHEMA_FIELD* field, const char* name, int16_t* out);

// 1 for the types with a descriptor range: byte, short, long, float, fixed, date, date-time.
int16_t IsRangeTypeCode(uint16_t type);
