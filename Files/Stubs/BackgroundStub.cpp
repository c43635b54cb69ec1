// Stand-in for the background table: the BGND chunk is not read, so no
// background exists. Tests register backgrounds through BackgroundStub.h.
#include <map>
#include <utility>

#include "Files/Background/Background_Main.h"
#include "Files/Stubs/BackgroundStub.h"
#include "Files/Stubs/StandIn.h"

namespace {

constinit StandIn s_standIn("Backgrounds");

// Built on first use, so it is ready even for a caller that runs during static initialisation.
std::map<int32_t, std::pair<int32_t, int32_t>>& Backgrounds() {
  static std::map<int32_t, std::pair<int32_t, int32_t>> backgrounds;
  return backgrounds;
}

const std::pair<int32_t, int32_t>* Find(int32_t index) {
  s_standIn.Missing();
  auto it = Backgrounds().find(index);
  return it == Backgrounds().end() ? nullptr : &it->second;
}

}  // namespace

// Registered sizes survive this; BackgroundStub_Clear is what empties the table.
void Background_Clear() { s_standIn.Missing(); }
bool Background_Load(uint8_t*, uint32_t, uint8_t*) { return s_standIn.IgnoreChunk("BGND"); }
void Background_InitTextures() { s_standIn.Missing(); }

bool Background_Exists(int32_t index) { return Find(index) != nullptr; }
// 0 also stands for an unknown index, so Background_Exists is needed to tell the cases apart.
int32_t Background_GetWidth(int32_t index) {
  const auto* b = Find(index);
  return b ? b->first : 0;
}
int32_t Background_GetHeight(int32_t index) {
  const auto* b = Find(index);
  return b ? b->second : 0;
}

// Registering an index again replaces its size.
void BackgroundStub_Set(int32_t index, int32_t width, int32_t height) { Backgrounds()[index] = {width, height}; }
void BackgroundStub_Clear() { Backgrounds().clear(); }
