// Stand-in for motion planning grids: none exists.
#include "Files/Motion/MotionGrid.h"
#include "Files/Stubs/StandIn.h"

namespace {
constinit StandIn s_standIn("Motion planning");
}  // namespace

int32_t MPGrid_CountUsed() {
  s_standIn.Missing();
  return 0;
}
