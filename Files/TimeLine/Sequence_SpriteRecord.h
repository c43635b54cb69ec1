// The sequence that a sprite record embeds (layer mode): read from the data
// file with the sprite, giving the sprite its origin, and owned by it.
#pragma once

#include <cstdint>

class CSequence;

// The sequence record at `offset` of the loaded file; null when it could not
// be read.
CSequence* Sequence_ReadRecord(uint32_t offset);
// The sequence's origin in pixels.
void Sequence_GetOrigin(const CSequence* sequence, float* x, float* y);
// Releases a sequence read with Sequence_ReadRecord.
void Sequence_FreeEmbedded(CSequence* sequence);
