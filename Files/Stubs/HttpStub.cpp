// STAND-IN for HTTP requests and the asynchronous events they post, until
// the request layer lands: no request reaches the network. Every image
// request is answered in the next asynchronous phase as a failure (status
// 404, no bytes), whose event values are kept (HttpStub.h) since no event
// queue exists to post them to.
#include "Files/Stubs/HttpStub.h"

#include "Platform/Console.h"

bool g_HttpLogErrors = false;

namespace {

struct Pending {
  std::string url;
  HttpImageLoaded loaded;
  HttpImageFree free;
  void* user;
};

std::vector<Pending>& Requests() {
  static std::vector<Pending> r;
  return r;
}
std::vector<HttpStubEvent>& Events() {
  static std::vector<HttpStubEvent> e;
  return e;
}

constexpr const char* kMissing = "HTTP requests: not available in this build";

}  // namespace

bool Http_GetImage(const char* url, HttpImageLoaded loaded, HttpImageFree free, void* user) {
  static bool noted = false;
  if (!noted && g_DebugConsole) {
    noted = true;
    g_DebugConsole->Output("%s\n", kMissing);
  }
  if (!url || !loaded) return false;
  Requests().push_back({url, loaded, free, user});
  return true;
}

void Run_HttpRequests() {
  std::vector<Pending> due;
  due.swap(Requests());
  for (Pending& p : due) {
    if (g_HttpLogErrors) g_ReleaseConsole->Output("HttpError:%s\n", kMissing);
    const ImageResponse response{p.url.c_str(), 404, nullptr, 0};
    HttpStubEvent event{p.url, 0, {}};
    event.subtype = p.loaded(response, p.user, &event.values);
    Events().push_back(event);
    if (Events().size() > 64) Events().erase(Events().begin());  // the last 64
    if (p.free) p.free(p.user);
  }
}

const std::vector<HttpStubEvent>& HttpStub_Events() { return Events(); }
int HttpStub_Pending() { return static_cast<int>(Requests().size()); }
void HttpStub_Clear() {
  for (Pending& p : Requests())
    if (p.free) p.free(p.user);
  Requests().clear();
  Events().clear();
}
