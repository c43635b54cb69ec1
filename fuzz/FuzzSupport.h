// Shared pieces of the fuzz targets: a console that drops everything, and the
// lookup of one chunk in a file made from the fuzzer's bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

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

}  // namespace fuzz
