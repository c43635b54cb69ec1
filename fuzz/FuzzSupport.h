// Shared pieces of the fuzz targets: a console that drops everything, and the
// lookup of one chunk in a file made from the fuzzer's bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "Files/Code/Array.h"
#include "Files/Code/RValue.h"
#include "Platform/Console.h"

namespace fuzz {

struct QuietConsole final : tagIConsole {
  void Output(const char*, ...) override {}
};

// Points the loader, release and debug consoles at one console that drops all
// output, so the loaders' reports do not flood the run.
inline void SilenceConsoles() {
  static QuietConsole s_quiet;
  g_LoaderConsole = g_ReleaseConsole = g_DebugConsole = &s_quiet;
}

// Where a chunk handler is run: an offset into the file and a length.
struct ChunkSpan {
  size_t at;
  uint32_t length;
};

// The body of the file's first chunk with the given tag when it lies inside
// the file, else the whole file (offset 0). The walk stops at the first chunk
// whose length runs past the end.
inline ChunkSpan FindChunkOrWhole(const std::vector<uint8_t>& file, size_t fileSize, const char* tag) {
  ChunkSpan span{0, static_cast<uint32_t>(fileSize)};
  for (size_t at = 8; at + 8 <= fileSize;) {
    uint32_t len;
    std::memcpy(&len, &file[at + 4], 4);
    if (std::memcmp(&file[at], tag, 4) == 0) {
      if (len <= fileSize - at - 8) span = {at + 8, len};
      break;
    }
    if (len > fileSize - at - 8) break;
    at += 8 + len;
  }
  return span;
}

// Stands in for the collector after a read: frees every array reachable from
// the value (each once, cycles included) and leaves the value undefined.
inline void GatherArrays(const RValue* v, std::set<RefDynamicArrayOfRValue*>& found) {
  if (v->Kind() != VALUE_ARRAY || v->pArray == nullptr || found.count(v->pArray)) return;
  found.insert(v->pArray);
  for (int32_t i = 0; i < v->pArray->m_length; ++i) GatherArrays(&v->pArray->m_items[i], found);
}

inline void ReleaseValue(RValue* v) {
  std::set<RefDynamicArrayOfRValue*> found;
  GatherArrays(v, found);
  for (RefDynamicArrayOfRValue* a : found)
    for (int32_t i = 0; i < a->m_length; ++i)
      if (a->m_items[i].Kind() == VALUE_ARRAY) RValue_SetUndefined(&a->m_items[i]);
  for (RefDynamicArrayOfRValue* a : found) a->Free(false);
  if (v->Kind() != VALUE_ARRAY) RValue_Free(v);
  RValue_SetUndefined(v);
}

}  // namespace fuzz
