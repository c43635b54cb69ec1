// A written data file held for a chunk-handler test: installed as the game's
// file, its chunks found by tag, and its 32-bit words read and patched in place.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "Platform/GameData.h"

struct ChunkFileHolder {
  // Keeps the bytes and makes them the game's file.
  void Install(const std::vector<uint8_t>& bytes) {
    file = bytes;
    g_GameData.data = file.data();
    g_GameData.size = file.size();
  }
  // Offset of the body of the chunk with the given tag (just past its tag and
  // length), or 0 when the file has no such chunk.
  size_t ChunkBody(const char* tag) const {
    size_t at = 8;
    while (at + 8 <= file.size()) {
      if (std::memcmp(&file[at], tag, 4) == 0) return at + 8;
      at += 8 + size_t(Get(at + 4));
    }
    return 0;
  }
  // Runs a chunk handler over the named chunk of the installed file.
  template <typename Handler>
  bool LoadChunk(const char* tag, Handler load) {
    const size_t body = ChunkBody(tag);
    if (body == 0) {
      ADD_FAILURE() << "no " << tag << " chunk";
      return false;
    }
    return load(file.data() + body, Get(body - 4), file.data());
  }
  void Put(size_t at, uint32_t v) { std::memcpy(&file[at], &v, 4); }
  uint32_t Get(size_t at) const {
    uint32_t v;
    std::memcpy(&v, &file[at], 4);
    return v;
  }

  std::vector<uint8_t> file;
};
