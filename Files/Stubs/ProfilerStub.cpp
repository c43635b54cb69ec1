// Stand-in for the profiler: nothing is profiled, so there is no dump to write.
#include "Files/Debug/Profiler.h"
#include "Files/Stubs/StandIn.h"

namespace {
constinit StandIn s_standIn("The profiler");
}  // namespace

void CProfiler::Finish() { s_standIn.Missing(); }
