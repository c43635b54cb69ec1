// STAND-IN asynchronous events (see AsyncEventStub.h).
#include "Files/Stubs/AsyncEventStub.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "Platform/Console.h"

namespace {

// Records asynchronous events in memory instead of dispatching them. A map is created first and
// its index then goes to Async_PostEvent, which copies the pairs into the event record. The mutex
// guards both lists while they are being changed.
std::mutex s_mutex;
std::vector<std::vector<std::pair<std::string, std::string>>> s_maps;
std::vector<AsyncStubEvent> s_posted;
std::atomic<bool> s_noted{false};

}  // namespace

int32_t DsMap_CreateWithPairs(int32_t n, ...) {
  std::vector<std::pair<std::string, std::string>> pairs;
  va_list args;
  va_start(args, n);
  for (int32_t i = 0; i < n; ++i) {
    const char* key = va_arg(args, const char*);
    // Varargs carry no types, so the caller must pass a real double here; an int such as 0 would
    // be misread.
    const double real = va_arg(args, double);
    const char* text = va_arg(args, const char*);
    char number[64];
    std::snprintf(number, sizeof number, "%g", real);
    // Text wins over the number: (3.0, null) stores "3", while (3.0, "ok") stores "ok".
    pairs.emplace_back(key ? key : "", text ? text : number);
  }
  va_end(args);
  std::lock_guard<std::mutex> lock(s_mutex);
  s_maps.push_back(std::move(pairs));
  return static_cast<int32_t>(s_maps.size() - 1);
}

HTTP_REQ_CONTEXT* Async_PostEvent(int32_t mapIndex, int32_t subtype) {
  // exchange returns the old flag, so one caller prints the notice even when threads race.
  if (!s_noted.exchange(true))
    g_DebugConsole->Output("Asynchronous events are not available in this build: events reach no script\n");
  std::lock_guard<std::mutex> lock(s_mutex);
  AsyncStubEvent event{subtype, {}};
  // An unknown index still posts the event, with no pairs.
  if (mapIndex >= 0 && mapIndex < static_cast<int32_t>(s_maps.size())) event.pairs = s_maps[size_t(mapIndex)];
  s_posted.push_back(std::move(event));
  return nullptr;
}

const std::vector<AsyncStubEvent>& AsyncEventStub_Posted() { return s_posted; }

void AsyncEventStub_Clear() {
  std::lock_guard<std::mutex> lock(s_mutex);
  s_maps.clear();
  s_posted.clear();
}
