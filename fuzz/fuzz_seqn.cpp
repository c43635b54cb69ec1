// Fuzzes the SEQN reader: the input is a whole data file whose first four
// bytes give where the chunk starts and the next four its length (cut to the
// file). Every sequence read is then played: its objects listed and its
// tracks evaluated at a few heads (sequences that nest themselves included).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Files/Code/GC.h"
#include "Platform/GameData.h"
#include "Files/TimeLine/Sequence_Main.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> file(data, data + size);
  if (file.size() < 12) file.resize(12, 0);
  g_GameData = GameDataState{};
  g_GameData.data = file.data();
  g_GameData.size = file.size();
  uint32_t offset, length;
  std::memcpy(&offset, file.data(), 4);
  std::memcpy(&length, file.data() + 4, 4);
  offset = std::min<uint32_t>(offset, uint32_t(file.size()));
  length = std::min<uint32_t>(length, uint32_t(file.size() - offset));

  if (Sequence_Load(file.data() + offset, length, file.data())) {
    for (int32_t i = 0; i < g_SequenceManager.SequenceTableLength(); ++i) {
      CSequence* s = g_SequenceManager.GetSequence(i);
      if (!s) continue;
      Sequence_Find(Sequence_GetName(i));
      Sequence_CollectInstanceObjects(s);
      CSequenceInstance* inst = g_SequenceManager.AddInstance();
      inst->sequenceIndex = i;
      SequenceEvalStack_Push(s);
      for (float head : {0.0f, 3.5f, 30.0f, 61.0f, -2.0f}) {
        inst->previousHeadPosition = inst->headPosition;
        inst->headPosition = head;
        float direction = 1.0f;
        Sequence_ApplyLoopMode(s, &inst->headPosition, &direction);
        Sequence_EvaluateInstance(nullptr, s, inst);
      }
      SequenceEvalStack_Pop();
      g_SequenceManager.FreeInstance(inst);
    }
  }
  Sequence_Shutdown();
  GC_EndGamePass();
  GC_FreeAllObjects();
  g_GameData = GameDataState{};
  return 0;
}
