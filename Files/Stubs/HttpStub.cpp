// Stand-in for HTTP requests: none can be made, so none finishes.
#include "Files/IO/Http.h"
#include "Files/Stubs/StandIn.h"

namespace {
constinit StandIn s_standIn("HTTP requests");
}  // namespace

void Run_HttpRequests() { s_standIn.Missing(); }
