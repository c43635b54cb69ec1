// Stand-in for skeleton sprites: no skeleton is loaded, so the loader met no
// errors.
#include "Files/Animation/SkeletonAnimation_Class.h"
#include "Files/Stubs/StandIn.h"

namespace {
constinit StandIn s_standIn("Skeleton sprites");
}  // namespace

int32_t SkeletonAnimation_ErrorCount() {
  s_standIn.Missing();
  return 0;
}
const char* SkeletonAnimation_LastError() { return ""; }
