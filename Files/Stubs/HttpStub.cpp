// Stand-in for HTTP requests: none can be made, so no worker thread finishes.
#include "Files/IO/Http.h"
#include "Files/Stubs/StandIn.h"

namespace {
constinit StandIn s_standIn("HTTP requests");
}  // namespace

void Http_ReapThreads() { s_standIn.Missing(); }
