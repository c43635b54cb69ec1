// STAND-IN for the sequences that sprite records embed, until sequences are
// read: no sequence is made, so such a sprite keeps its record's origin.
#include "Files/TimeLine/Sequence_SpriteRecord.h"
#include "Platform/Console.h"

CSequence* Sequence_ReadRecord(uint32_t) {
  static bool noted = false;
  if (!noted && g_DebugConsole) {
    noted = true;
    g_DebugConsole->Output("Sequences: not available in this build\n");
  }
  return nullptr;
}

void Sequence_GetOrigin(const CSequence*, float* x, float* y) { *x = *y = 0.0f; }

void Sequence_FreeEmbedded(CSequence*) {}
