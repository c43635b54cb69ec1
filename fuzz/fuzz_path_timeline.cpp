// Fuzzes the PATH and TMLN readers: the input is a whole data file whose first
// four bytes give where the chunk starts and the next four its length (cut to
// the file). Both readers run over that chunk, then the tables are walked.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Files/Path/Path_Main.h"
#include "Platform/GameData.h"
#include "Files/TimeLine/TimeLine_Main.h"
#include "Files/TimeLine/TimeLine_Step.h"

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
  uint8_t* chunk = file.data() + offset;

  if (Path_Load(chunk, length, file.data())) {
    for (int32_t i = 0; i < Path_Count(); ++i) {
      Path_Find(Path_Name(i));
      if (CPath* p = Path_Data(i)) {
        p->SetPrecision(p->GetPrecision());  // recompute within the run-time limits
        float x, y, s;
        p->GetPosition(0.37f, &x, &y, &s);
        p->Reverse();
      }
    }
  }
  Path_Free();

  if (TimeLine_Load(chunk, length, file.data())) {
    for (int32_t i = 0; i < TimeLine_Count(); ++i) {
      TimeLine_Find(TimeLine_Name(i));
      TimeLineFollower f;
      f.index = i;
      f.running = true;
      f.looping = true;
      f.speed = 3.5f;
      for (int step = 0; step < 4; ++step) TimeLine_Step(nullptr, f);
    }
  }
  TimeLine_Free();
  g_GameData = GameDataState{};
  return 0;
}
