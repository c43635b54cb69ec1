// The text form of the ds containers: a binary record (marker, fields, then
// self-describing values) built in a CStream and written as uppercase hex.
// The *WriteText and *ReadText members of each container live in
// Support_DsText.cpp; the value coding is here.
//
// Texts come back from outside (files, INI entries, servers), so the reader
// checks every count, size and length against the bytes that remain and
// refuses a record whose fields cannot fit, leaving the container unchanged.
#pragma once

#include <cstdint>

#include "Files/Code/RValue.h"

class CStream;

// Value codings: 0 the current one, 1 the legacy one (every value a kind, a
// real and a string field, read as the string), 2 the one of the older x01
// markers (reals, strings and arrays).
enum DsValueCoding : int32_t {
  DS_CODING_CURRENT = 0,
  DS_CODING_LEGACY = 1,
  DS_CODING_OLD = 2,
};

// Markers written by the current writers (the older marker of each kind is
// one less).
constexpr int32_t DS_MARKER_STACK = 102;
constexpr int32_t DS_MARKER_QUEUE = 202;
constexpr int32_t DS_MARKER_LIST = 302;
constexpr int32_t DS_MARKER_MAP = 402;
constexpr int32_t DS_MARKER_PRIORITY = 502;
constexpr int32_t DS_MARKER_GRID = 602;

// Arrays nest at most this deep in a ds text, written or read.
constexpr int32_t DS_TEXT_MAX_DEPTH = 128;

// Appends the value in the current coding (the marks of its kind word are
// not written). An array that holds itself, or nests deeper than the limit,
// is written as undefined with a message.
void DS_WriteValue(CStream* stream, const RValue* value);
// Releases out, then reads one value into it. False when the data is refused
// (an array length the remaining bytes cannot hold, or nesting past the
// limit); out is then undefined.
bool DS_ReadValue(RValue* out, CStream* stream, int32_t coding);
