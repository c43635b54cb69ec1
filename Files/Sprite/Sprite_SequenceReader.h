// The reader of the sequence that a sprite record embeds (layer mode). The
// sequence code registers it when it is set up for a load; the sprite owns
// the sequence it reads, takes its origin and releases it through the same
// reader. Without a reader, an embedded sequence cannot be read. Main thread
// only.
#pragma once

#include <cstdint>

class CSequence;

struct SpriteSequenceReader {
  // The sequence record at `offset` of the loaded file; null when it could
  // not be read.
  CSequence* (*read)(uint32_t offset) = nullptr;
  // The sequence's origin in pixels.
  void (*origin)(const CSequence* sequence, float* x, float* y) = nullptr;
  // Releases a sequence that `read` returned.
  void (*release)(CSequence* sequence) = nullptr;
};
extern SpriteSequenceReader g_SpriteSequenceReader;
