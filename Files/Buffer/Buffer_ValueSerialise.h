// The byte form of values in a buffer (saved games): kind, then the payload by
// kind, arrays recursively, each item aligned by the buffer.
//
// A struct is written as its members by name (s32 count, then each member's
// name, s32 1 when it lives under a built-in variable's index and 0 otherwise,
// and its value), or, when the same struct was written before within the
// scope that is open, as a reference to it; a struct that holds itself is
// therefore one struct again when read back. Other objects (functions,
// instances, engine objects) are not part of the form: each is written as
// such an object with no content, and reads back as undefined.
#pragma once

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/RValue.h"

void RValue_Serialise(const RValue* v, IBuffer* buffer);
// A damaged stream reads as undefined or zero values; nesting past 1000
// arrays or structs, an array or member count the bytes left cannot hold, or
// a reference to a struct not read before is reported.
void RValue_Deserialise(RValue* v, IBuffer* buffer);
// As RValue_Deserialise for a variable's value: false when the stored value
// is an object the form does not hold (the value is then undefined), so that
// the variable can keep what it holds.
bool RValue_DeserialiseVariable(RValue* v, IBuffer* buffer);

// The structs written or read while a scope is open are numbered in one
// sequence, so that one struct reached from several variables of a saved
// game is written once and read back as one struct. A saved game opens one
// scope for all of its values; without a scope each value stands alone.
// Scopes nest: an inner scope has a sequence of its own.
class RValueSerialiseScope {
 public:
  RValueSerialiseScope();
  ~RValueSerialiseScope();
  RValueSerialiseScope(const RValueSerialiseScope&) = delete;
  RValueSerialiseScope& operator=(const RValueSerialiseScope&) = delete;

  struct Table;

 private:
  Table* m_table;
  Table* m_outer;
};
