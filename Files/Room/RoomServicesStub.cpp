// STAND-IN run-loop and background services (see RoomServicesStub.h).
#include "Files/Room/RoomServicesStub.h"

#include <map>
#include <utility>

// Holds two timing rates and a table of background sizes, which setters write and getters read
// back. Resetting the frame counter does nothing.
InstancePtrList g_CarriedPersistentInstances;

namespace {
double s_fps = 30.0;
double s_gameSpeed = 30.0;

// Built on first use, so it is ready even if called during another file's static initialisation.
std::map<int32_t, std::pair<int32_t, int32_t>>& Backgrounds() {
  static std::map<int32_t, std::pair<int32_t, int32_t>> s;
  return s;
}
}  // namespace

double FrameTimer_GetFPS() { return s_fps; }
double FrameTimer_GetGameSpeed() { return s_gameSpeed; }
void Run_ResetFrameCounter() {}
void FrameTimerStub_Set(double fps, double gameSpeed) {
  s_fps = fps;
  s_gameSpeed = gameSpeed;
}

bool Background_Exists(int32_t index) { return Backgrounds().count(index) != 0; }
int32_t Background_GetWidth(int32_t index) {
  auto it = Backgrounds().find(index);
  // An unknown index gives 0, the same as a stored width of 0; Background_Exists tells them apart.
  return it == Backgrounds().end() ? 0 : it->second.first;
}
int32_t Background_GetHeight(int32_t index) {
  auto it = Backgrounds().find(index);
  return it == Backgrounds().end() ? 0 : it->second.second;
}
void BackgroundStub_Set(int32_t index, int32_t width, int32_t height) { Backgrounds()[index] = {width, height}; }
void BackgroundStub_Clear() { Backgrounds().clear(); }
