// Stand-in for HTTP requests: none reaches the network and no worker thread
// finishes. A GET joins the real request list already complete as a failure
// (HTTP status 404, no bytes), so its completion routine runs in the next
// asynchronous phase and posts its event as for any failed request.
#include "Files/IO/Http.h"
#include "Files/Stubs/StandIn.h"
#include "Platform/Console.h"

bool g_HttpLogErrors = false;

namespace {
constinit StandIn s_standIn("HTTP requests");
}  // namespace

void Http_ReapThreads() { s_standIn.Missing(); }

bool Http_Get(const char* url, HttpCompletionRoutine completion, HttpFreeRoutine free, void* user) {
  s_standIn.Missing();
  if (g_HttpLogErrors) g_ReleaseConsole->Output("HttpError:%s\n", "HTTP requests: not available in this build");
  auto* request = new HTTP_REQ_CONTEXT(url, 0, completion, free, user, true);
  request->m_httpStatus.store(404);
  request->m_status.store(HTTP_STATUS_COMPLETE, std::memory_order_release);
  return true;
}
