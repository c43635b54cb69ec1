// The byte form of values in a buffer (saved games): kind, then the payload by
// kind, arrays recursively, each item aligned by the buffer.
#pragma once

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/RValue.h"

void RValue_Serialise(const RValue* v, IBuffer* buffer);
// A damaged stream reads as undefined or zero values; nesting past 1000
// arrays or an array count the bytes left cannot hold is reported.
void RValue_Deserialise(RValue* v, IBuffer* buffer);
