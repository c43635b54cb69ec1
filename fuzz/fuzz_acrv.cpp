// Fuzzes the ACRV reader: the input is a whole data file whose first four
// bytes give where the chunk starts and the next four its length (cut to the
// file). The curves read are looked up and every channel is evaluated; the
// table is emptied and the collector frees the curves before the next input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Files/Code/GC.h"
#include "Platform/GameData.h"
#include "Files/TimeLine/AnimCurve.h"
#include "Files/TimeLine/Sequence_Main.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SilenceConsoles();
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

  // A curve registered before the chunk, as a sequence read with a sprite leaves it.
  g_AnimCurveManager.Add();
  if (AnimCurve_Load(file.data() + offset, length, file.data())) {
    for (int32_t i = 0; i < g_AnimCurveManager.Length(); ++i) {
      CAnimCurve* c = g_AnimCurveManager.GetCurve(i);
      if (!c) continue;
      AnimCurve_Find(AnimCurve_GetName(i));
      for (int32_t j = 0; j < c->channelCount; ++j)
        for (float x : {-1.0f, 0.0f, 0.3f, 0.5f, 1.0f, 2.0f}) c->channels[j]->Evaluate(x);
    }
  }
  Sequence_Shutdown();
  GC_FreeAllObjects();
  g_GameData = GameDataState{};
  return 0;
}
