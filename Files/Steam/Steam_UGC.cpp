#include "Files/Steam/Steam_UGC.h"

#include <map>

#include "Files/IO/FileAccess.h"
#include "Files/Steam/Steam_UserStats.h"
#include "Files/Support/Support_Async.h"
#include "Files/Support/Support_DsPools.h"
#include "Linux/Steam/SteamLayer.h"
#include "Platform/Console.h"

namespace {

const char* const kNone = nullptr;

struct Handler {
  int32_t id = 0;
  const char* eventType = "";
  std::string destination;  // downloads: the name the script gave
};

std::map<uint64_t, Handler> s_handlers;

SteamBackend* Api() { return Steam_Backend(); }

int32_t Bind(uint64_t call, const char* eventType, std::string destination = {}) {
  const int32_t id = Http_TakeRequestId();
  if (call != 0) s_handlers[call] = {id, eventType, std::move(destination)};
  return id;
}

bool Take(uint64_t call, Handler* out) {
  auto it = s_handlers.find(call);
  if (it == s_handlers.end()) return false;
  *out = std::move(it->second);
  s_handlers.erase(it);
  return true;
}

}  // namespace

void Steam_UGC_Init() { s_handlers.clear(); }
void Steam_UGC_Shutdown() { s_handlers.clear(); }

void Steam_UGC_OnItemCreated(uint64_t call, bool ioFailure, int32_t result, bool legal, uint64_t item) {
  Handler h;
  if (!Take(call, &h)) return;
  const int32_t map = DsMap_CreateWithPairs(4, "id", double(h.id), kNone, "event_type", 0.0, h.eventType, "result",
                                            ioFailure ? 0.0 : double(result), kNone, "legal_agreement_required",
                                            legal ? 1.0 : 0.0, kNone);
  DsMap_AddInt64(map, "published_file_id", static_cast<int64_t>(item));
  Async_PostEvent(map, ASYNC_SUBTYPE_STEAM);
}

void Steam_UGC_OnItemSubscription(uint64_t call, bool ioFailure, int32_t result, uint64_t item) {
  Handler h;
  if (!Take(call, &h)) return;
  const int32_t map = DsMap_CreateWithPairs(3, "id", double(h.id), kNone, "event_type", 0.0, h.eventType, "result",
                                            ioFailure ? 0.0 : double(result), kNone);
  DsMap_AddInt64(map, "published_file_id", static_cast<int64_t>(item));
  Async_PostEvent(map, ASYNC_SUBTYPE_STEAM);
}

void Steam_UGC_OnContentDownloaded(uint64_t call, bool ioFailure, int32_t result, uint64_t content,
                                   const std::string& fileName) {
  Handler h;
  if (!Take(call, &h)) return;
  const int32_t map = DsMap_CreateWithPairs(5, "id", double(h.id), kNone, "event_type", 0.0, h.eventType, "result",
                                            ioFailure ? 0.0 : double(result), kNone, "original_filename", 0.0,
                                            fileName.c_str(), "dest_filename", 0.0, h.destination.c_str());
  DsMap_AddInt64(map, "ugc_handle", static_cast<int64_t>(content));
  Async_PostEvent(map, ASYNC_SUBTYPE_STEAM);
}

int32_t Steam_UGC_CreateItem(uint32_t app, int32_t fileType) {
  return Bind(Api()->CreateItem(app, fileType), "ugc_create_item");
}
int32_t Steam_UGC_SubscribeItem(uint64_t item) { return Bind(Api()->SubscribeItem(item), "ugc_subscribe_item"); }
int32_t Steam_UGC_UnsubscribeItem(uint64_t item) {
  return Bind(Api()->UnsubscribeItem(item), "ugc_unsubscribe_item");
}
int32_t Steam_UGC_NumSubscribedItems() { return static_cast<int32_t>(Api()->NumSubscribedItems()); }

int32_t Steam_UGC_Download(uint64_t content, const char* destination) {
  char path[2048];
  if (File_SavePath(path, sizeof path, destination) != 0 || path[0] == '\0') {
    g_ReleaseConsole->Output("steam_ugc_download: the destination %s lies outside the save area\n", destination);
    return -1;
  }
  std::string given(destination);
  if (given.size() > 1023) given.resize(1023);
  return Bind(Api()->DownloadContentToLocation(content, path, 0), "ugc_download", given);
}
