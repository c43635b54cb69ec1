/*
 * Serves the workshop calls: creating, updating, querying, subscribing to and downloading items.
 * An asynchronous call goes through Bind, which hands out a request id and files a Handler under
 * the Steam call id; the callback that gets the answer takes the record out with Take and posts an
 * event with the same id. Notifications about items have no request behind them and are filtered
 * by app id instead. Folders of installed items go on g_SaveAllowList at start-up, on installation
 * and when install info is asked for.
 */
#include "Files/Steam/Steam_UGC.h"

#include <algorithm>
#include <map>
#include <vector>

#include "Files/IO/FileAccess.h"
#include "Files/Steam/Steam_UserStats.h"
#include "Files/Support/Support_Async.h"
#include "Files/Support/Support_DsPools.h"
#include "Linux/Steam/SteamLayer.h"
#include "Platform/Console.h"

namespace {

const char* const kNone = nullptr;

// Item state bits.
constexpr uint32_t kStateLegacy = 2;
constexpr uint32_t kStateInstalled = 4;
constexpr uint32_t kStateNeedsUpdate = 8;
constexpr uint32_t kStateDownloading = 16;
constexpr uint32_t kStateDownloadPending = 32;

// Folder text sizes: the start-up walk and the install notification, and the
// install-info built-in.
constexpr uint32_t kWalkFolderSize = 1024;
// Also bounds the folder text a script receives: 511 bytes and the terminator.
constexpr uint32_t kInfoFolderSize = 512;

// Indexed by the status number of GetItemUpdateProgress, so the order must stay as it is.
const char* const kUpdateStatusNames[] = {"Invalid",          "PreparingConfig",      "PreparingContent",
                                          "UploadingContent", "UploadingPreviewFile", "CommittingChanges"};

// One pending call result: the request id its event carries and what the
// answer needs besides.
struct Handler {
  int32_t id = 0;
  // Kept as a pointer, not a copy. The callers of Bind pass string literals; a temporary text
  // would be gone when the answer arrives.
  const char* eventType = "";
  std::string destination;  // downloads: the name the script gave
  uint64_t query = 0;       // queries: the handle to release
};

// Keyed by Steam call id. A record stays from Bind until Take, or until Init or Shutdown clears
// the map.
std::map<uint64_t, Handler> s_handlers;

SteamBackend* Api() { return Steam_Backend(); }

// The request id is drawn even when call is 0, but then no record is kept.
int32_t Bind(uint64_t call, const char* eventType, std::string destination = {}, uint64_t query = 0) {
  const int32_t id = Http_TakeRequestId();
  if (call != 0) s_handlers[call] = {id, eventType, std::move(destination), query};
  return id;
}

// Moves the record out and erases it, so a call is answered at most once. False means the call was
// not started here or was dropped by a restart, and the callbacks then return without an event.
bool Take(uint64_t call, Handler* out) {
  auto it = s_handlers.find(call);
  if (it == s_handlers.end()) return false;
  *out = std::move(it->second);
  s_handlers.erase(it);
  return true;
}

// Gives a state bit as the 1 or 0 the script sees: for state 12, which is 4 + 8, installed and
// needs update give 1 and downloading (16) gives 0.
double Flag(uint32_t state, uint32_t bit) { return (state & bit) ? 1.0 : 0.0; }

// Opens an installed item's folder to the file functions: a legacy item's
// install path names a file, so its folder is the path up to the last
// separator. A folder the allow-list already covers is left alone.
void AllowItemFolder(uint64_t item, uint32_t capacity) {
  const uint32_t state = Api()->GetItemState(item);
  std::vector<char> text(capacity, '\0');
  uint64_t size = 0;
  uint32_t stamp = 0;
  if (!Api()->GetItemInstallInfo(item, &size, text.data(), capacity, &stamp)) return;
  // Ends the text by hand, so that building the string stops inside the buffer even if the path
  // fills it completely.
  text[capacity - 1] = '\0';
  std::string folder = text.data();
  // For a legacy item, /ws/77/map.bin becomes /ws/77. A path without a separator becomes empty,
  // and nothing is added to the list.
  if (state & kStateLegacy) {
    const size_t cut = folder.find_last_of('/');
    folder = cut == std::string::npos ? std::string() : folder.substr(0, cut);
  }
  if (folder.empty()) return;
  // The list is asked for both spellings, since an entry may have been written with or without the
  // final separator: /ws/77 is also looked for as /ws/77/.
  const std::string asFolder = folder.back() == '/' ? folder : folder + "/";
  if (PathList_Contains(g_SaveAllowList, folder.c_str()) || PathList_Contains(g_SaveAllowList, asFolder.c_str()))
    return;
  g_ReleaseConsole->Output("Adding Workshop Item to whitelist: %s\n", folder.c_str());
  PathList_Add(&g_SaveAllowList, folder.c_str(), true);
}

// The map has no id key, because these events do not answer a request; the script tells them apart
// by event_type and item.
void PostItemNotification(const char* eventType, uint64_t item) {
  const int32_t map = DsMap_CreateWithPairs(1, "event_type", 0.0, eventType);
  DsMap_AddInt64(map, "published_file_id", static_cast<int64_t>(item));
  Async_PostEvent(map, ASYNC_SUBTYPE_STEAM);
}

// A directory or file of the save area, else of the program folder; empty
// when in neither (names that leave both resolve to nothing).
std::string FindFolder(const char* name) {
  char path[FILE_PATH_MAX];
  // The name is resolved first and the check is made on the full path, whereas FindFile asks by
  // name before it resolves.
  if (File_SavePath(path, sizeof path, name) == 0 && path[0] && Directory_Exists(path)) return path;
  if (File_BundlePath(path, sizeof path, name) == 0 && path[0] && Directory_Exists(path)) return path;
  return {};
}
std::string FindFile(const char* name) {
  char path[FILE_PATH_MAX];
  if (File_SaveExists(name) && File_SavePath(path, sizeof path, name) == 0 && path[0]) return path;
  if (File_BundleExists(name) && File_BundlePath(path, sizeof path, name) == 0 && path[0]) return path;
  return {};
}

// The low 32 bits of a 64-bit Steam id are the account number; the upper half holds the universe,
// account type and instance.
uint32_t UserAccountId() { return static_cast<uint32_t>(Api()->UserSteamId() & 0xFFFFFFFFu); }

}  // namespace

void Steam_UGC_Init() {
  // Done before the early returns below, so records of an earlier connection are dropped even when
  // the walk does not take place.
  s_handlers.clear();
  SteamBackend* api = Api();
  if (api->LoggedOn()) g_ReleaseConsole->Output("Logged in steam user id %ld\n", long(UserAccountId()));
  if (!api->UGCAvailable()) {
    g_ReleaseConsole->Output("SteamUGC is NULL, stopping init\n");
    return;
  }
  const uint32_t count = api->NumSubscribedItems();
  g_ReleaseConsole->Output("Found %d subscribed items\n", static_cast<int32_t>(count));
  if (count == 0) return;
  std::vector<uint64_t> ids(count);
  // Fewer items may come back than were counted a moment ago, and the minimum also keeps the loop
  // inside ids if more are reported.
  const uint32_t read = std::min(api->GetSubscribedItems(ids.data(), count), count);
  for (uint32_t i = 0; i < read; ++i) AllowItemFolder(ids[i], kWalkFolderSize);
}

void Steam_UGC_Shutdown() { s_handlers.clear(); }

void Steam_UGC_OnItemCreated(uint64_t call, bool ioFailure, int32_t result, bool legal, uint64_t item) {
  Handler h;
  if (!Take(call, &h)) return;
  // The leading number counts the triples that follow, each a key, a number and a text, so it must
  // change with them. A text value has 0.0 in the number place, and a numeric value has kNone in
  // the text place. An IO failure is told to the script as result 0, whatever result came with it.
  const int32_t map = DsMap_CreateWithPairs(4, "id", double(h.id), kNone, "event_type", 0.0, h.eventType, "result",
                                            ioFailure ? 0.0 : double(result), kNone, "legal_agreement_required",
                                            legal ? 1.0 : 0.0, kNone);
  // Item ids are 64 bits wide, so they are added as int64 to keep every digit; a double is exact
  // only up to 2^53.
  DsMap_AddInt64(map, "published_file_id", static_cast<int64_t>(item));
  Async_PostEvent(map, ASYNC_SUBTYPE_STEAM);
}

// The answer brings no item id, so the script has to match the event to its update by the request
// id.
void Steam_UGC_OnItemUpdateSubmitted(uint64_t call, bool ioFailure, int32_t result, bool legal) {
  Handler h;
  if (!Take(call, &h)) return;
  const int32_t map = DsMap_CreateWithPairs(4, "id", double(h.id), kNone, "event_type", 0.0, h.eventType, "result",
                                            ioFailure ? 0.0 : double(result), kNone, "legal_agreement_required",
                                            legal ? 1.0 : 0.0, kNone);
  Async_PostEvent(map, ASYNC_SUBTYPE_STEAM);
}

// The event type comes from the record, so the same code fits both ugc_subscribe_item and
// ugc_unsubscribe_item.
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
  // dest_filename is the name as the script gave it, kept in the record, not the resolved path;
  // original_filename comes with the answer.
  const int32_t map = DsMap_CreateWithPairs(5, "id", double(h.id), kNone, "event_type", 0.0, h.eventType, "result",
                                            ioFailure ? 0.0 : double(result), kNone, "original_filename", 0.0,
                                            fileName.c_str(), "dest_filename", 0.0, h.destination.c_str());
  DsMap_AddInt64(map, "ugc_handle", static_cast<int64_t>(content));
  Async_PostEvent(map, ASYNC_SUBTYPE_STEAM);
}

void Steam_UGC_OnQueryCompleted(uint64_t call, bool ioFailure, uint64_t query, int32_t result, uint32_t numResults,
                                uint32_t totalMatching, bool cached) {
  Handler h;
  if (!Take(call, &h)) return;
  // The fields of a failed answer are not used. The counts become 0, and the handle is the one
  // Steam_UGC_SendQuery filed, so the release further down still gets the right query.
  if (ioFailure) {
    result = 0;
    numResults = 0;
    totalMatching = 0;
    query = h.query;
  }
  const int32_t map = DsMap_CreateWithPairs(
      5, "id", double(h.id), kNone, "event_type", 0.0, h.eventType, "result", double(result), kNone, "num_results",
      double(numResults), kNone, "total_matching", double(totalMatching), kNone);
  DsMap_AddInt64(map, "ugc_query_handle", static_cast<int64_t>(query));
  DsMap_AddDouble(map, "cached_data", cached ? 1.0 : 0.0);
  // results_list is added just for a successful answer with at least one result, so a script must
  // be ready for its absence.
  if (result == 1 && numResults > 0) {
    const int32_t list = DsList_Create();
    DsMap_AddList(map, "results_list", list);
    for (uint32_t i = 0; i < numResults; ++i) {
      SteamUGCDetails details;
      // A result that cannot be read is skipped, so the list may be shorter than num_results says.
      if (!Api()->GetQueryUGCResult(query, i, &details)) continue;
      const int32_t entry = DsMap_Create();
      Steam_UGCDetailsToMap(entry, details);
      DsList_AddMap(list, entry);
    }
  }
  // Must come after the loop, which reads the results through this handle. It runs on failure too,
  // so once the event is posted ugc_query_handle names a released query.
  Api()->ReleaseQueryUGCRequest(query);
  Async_PostEvent(map, ASYNC_SUBTYPE_STEAM);
}

void Steam_UGC_OnItemDetails(uint64_t call, bool ioFailure, const SteamUGCDetails& details, bool cached) {
  Handler h;
  if (!Take(call, &h)) return;
  // The result sits inside the details here, and the detail keys are added only when it is 1;
  // otherwise the event has just the four pairs above them.
  const int32_t result = ioFailure ? 0 : details.result;
  const int32_t map = DsMap_CreateWithPairs(4, "id", double(h.id), kNone, "event_type", 0.0, h.eventType, "result",
                                            double(result), kNone, "cached_data", cached ? 1.0 : 0.0, kNone);
  if (result == 1) Steam_UGCDetailsToMap(map, details);
  Async_PostEvent(map, ASYNC_SUBTYPE_STEAM);
}

void Steam_UGC_OnItemSubscribed(uint32_t app, uint64_t item) {
  // Drops a notification that concerns another app.
  if (app != Api()->AppId()) return;
  // The console line shows the low 32 bits of the item id, while the event carries all 64.
  g_ReleaseConsole->Output("Steam UGC - an item was subscribed (%ld)\n", long(uint32_t(item & 0xFFFFFFFFu)));
  PostItemNotification("ugc_item_subscribed", item);
}

void Steam_UGC_OnItemUnsubscribed(uint32_t app, uint64_t item) {
  if (app != Api()->AppId()) return;
  g_ReleaseConsole->Output("Steam UGC - an item was unsubscribed (%ld)\n", long(uint32_t(item & 0xFFFFFFFFu)));
  PostItemNotification("ugc_item_unsubscribed", item);
}

void Steam_UGC_OnItemInstalled(uint32_t app, uint64_t item) {
  if (app != Api()->AppId()) return;
  g_ReleaseConsole->Output("SteamUGC - an item was installed (%x)\n", unsigned(item & 0xFFFFFFFFu));
  // Opened before the event is posted, so a script that reacts to it can already reach the files.
  AllowItemFolder(item, kWalkFolderSize);
  PostItemNotification("ugc_item_installed", item);
}

// Used for each query result as well as for the item details event, so a key changed here changes
// in both. Ids and file handles go in as int64, counts and times as doubles, and flags as 1 or 0.
void Steam_UGCDetailsToMap(int32_t map, const SteamUGCDetails& d) {
  DsMap_AddInt64(map, "published_file_id", static_cast<int64_t>(d.publishedFileId));
  DsMap_AddDouble(map, "result", d.result);
  DsMap_AddDouble(map, "file_type", d.fileType);
  DsMap_AddDouble(map, "creator_app_id", d.creatorAppId);
  DsMap_AddDouble(map, "consumer_app_id", d.consumerAppId);
  DsMap_AddString(map, "title", d.title.c_str());
  DsMap_AddString(map, "description", d.description.c_str());
  DsMap_AddInt64(map, "steam_id_owner", static_cast<int64_t>(d.steamIdOwner));
  DsMap_AddDouble(map, "time_created", d.timeCreated);
  DsMap_AddDouble(map, "time_updated", d.timeUpdated);
  DsMap_AddDouble(map, "time_added_to_user_list", d.timeAddedToUserList);
  DsMap_AddDouble(map, "visibility", d.visibility);
  DsMap_AddDouble(map, "banned", d.banned ? 1 : 0);
  DsMap_AddDouble(map, "accepted_for_use", d.acceptedForUse ? 1 : 0);
  DsMap_AddDouble(map, "tags_truncated", d.tagsTruncated ? 1 : 0);
  DsMap_AddString(map, "tags", d.tags.c_str());
  DsMap_AddInt64(map, "handle_file", static_cast<int64_t>(d.handleFile));
  DsMap_AddInt64(map, "handle_preview_file", static_cast<int64_t>(d.handlePreviewFile));
  DsMap_AddString(map, "filename", d.fileName.c_str());
  DsMap_AddDouble(map, "file_size", d.fileSize);
  DsMap_AddDouble(map, "preview_file_size", d.previewFileSize);
  DsMap_AddString(map, "url", d.url.c_str());
  DsMap_AddDouble(map, "votes_up", d.votesUp);
  DsMap_AddDouble(map, "votes_down", d.votesDown);
  DsMap_AddDouble(map, "score", d.score);
  DsMap_AddDouble(map, "num_children", d.numChildren);
  // The same owner as steam_id_owner, cut down to the 32-bit account number that
  // Steam_UGC_CreateQueryUserEx takes.
  DsMap_AddDouble(map, "account_id_owner", static_cast<uint32_t>(d.steamIdOwner & 0xFFFFFFFFu));
}

int32_t Steam_UGC_CreateItem(uint32_t app, int32_t fileType) {
  return Bind(Api()->CreateItem(app, fileType), "ugc_create_item");
}
int32_t Steam_UGC_SubmitItemUpdate(uint64_t update, const char* changeNote) {
  return Bind(Api()->SubmitItemUpdate(update, changeNote), "ugc_update_item");
}
int32_t Steam_UGC_SendQuery(uint64_t query) {
  // The query handle travels in the record as well, because the callback falls back on it after an
  // IO failure.
  return Bind(Api()->SendQueryUGCRequest(query), "ugc_query", {}, query);
}
int32_t Steam_UGC_RequestItemDetails(uint64_t item, uint32_t maxAgeSeconds) {
  return Bind(Api()->RequestUGCDetails(item, maxAgeSeconds), "ugc_item_details");
}
int32_t Steam_UGC_SubscribeItem(uint64_t item) { return Bind(Api()->SubscribeItem(item), "ugc_subscribe_item"); }
int32_t Steam_UGC_UnsubscribeItem(uint64_t item) {
  return Bind(Api()->UnsubscribeItem(item), "ugc_unsubscribe_item");
}

int32_t Steam_UGC_Download(uint64_t content, const char* destination) {
  char path[FILE_PATH_MAX];
  // This check comes before Bind, so a refused download uses up no request id and leaves no
  // record.
  if (File_SavePath(path, sizeof path, destination) != 0 || path[0] == '\0') {
    g_ReleaseConsole->Output("steam_ugc_download: the destination %s lies outside the save area\n", destination);
    return -1;
  }
  std::string given(destination);
  // Shortens just the name echoed in dest_filename, to 1023 bytes; the download itself goes to the
  // full resolved path.
  if (given.size() > 1023) given.resize(1023);
  return Bind(Api()->DownloadContentToLocation(content, path, 0), "ugc_download", given);
}

// Looks for items used by the running game and passes 0 as the creator app; the Ex form lets the
// script set both.
uint64_t Steam_UGC_CreateQueryAll(int32_t queryType, int32_t matchingType, uint32_t page) {
  return Api()->CreateQueryAllUGCRequest(queryType, matchingType, 0, Api()->AppId(), page);
}
uint64_t Steam_UGC_CreateQueryAllEx(int32_t queryType, int32_t matchingType, uint32_t page, uint32_t creatorApp,
                                    uint32_t consumerApp) {
  return Api()->CreateQueryAllUGCRequest(queryType, matchingType, creatorApp, consumerApp, page);
}
// Lists for the logged-on user. Steam takes the 32-bit account number here, not the full Steam id.
uint64_t Steam_UGC_CreateQueryUser(int32_t listType, int32_t matchingType, int32_t sortOrder, uint32_t page) {
  return Api()->CreateQueryUserUGCRequest(UserAccountId(), listType, matchingType, sortOrder, 0, Api()->AppId(),
                                          page);
}
uint64_t Steam_UGC_CreateQueryUserEx(int32_t listType, int32_t matchingType, int32_t sortOrder, uint32_t page,
                                     uint32_t account, uint32_t creatorApp, uint32_t consumerApp) {
  return Api()->CreateQueryUserUGCRequest(account, listType, matchingType, sortOrder, creatorApp, consumerApp, page);
}

// The handle it gives goes to the SetItem functions, which gather the changes, and last to
// Steam_UGC_SubmitItemUpdate, which sends them.
uint64_t Steam_UGC_StartItemUpdate(uint32_t app, uint64_t item) { return Api()->StartItemUpdate(app, item); }

int32_t Steam_UGC_SetItemContent(uint64_t update, const char* folder) {
  const std::string path = FindFolder(folder);
  if (path.empty()) {
    g_ReleaseConsole->Output("ERROR:failed to find content directory %s\n", folder);
    return 0;
  }
  g_ReleaseConsole->Output("Found content directory: %s\n", path.c_str());
  // Steam gets the resolved path, not the script's name, which has a meaning only to the file
  // functions.
  const bool ok = Api()->SetItemContent(update, path.c_str());
  g_ReleaseConsole->Output("SetItemContent result=%d\n", ok ? 1 : 0);
  return ok ? 1 : 0;
}

int32_t Steam_UGC_SetItemPreview(uint64_t update, const char* file) {
  const std::string path = FindFile(file);
  if (path.empty()) {
    g_ReleaseConsole->Output("ERROR:failed to find preview file %s\n", file);
    return 0;
  }
  g_ReleaseConsole->Output("found preview file: %s\n", path.c_str());
  const bool ok = Api()->SetItemPreview(update, path.c_str());
  g_ReleaseConsole->Output("SetItemPreview result=%d\n", ok ? 1 : 0);
  return ok ? 1 : 0;
}

int32_t Steam_UGC_SetItemTags(uint64_t update, const std::vector<std::string>& tags) {
  if (tags.empty()) return 0;
  return Api()->SetItemTags(update, tags) ? 1 : 0;
}

int32_t Steam_UGC_GetItemUpdateProgress(uint64_t update, int32_t map) {
  uint64_t processed = 0, total = 0;
  const int32_t status = Api()->GetItemUpdateProgress(update, &processed, &total);
  if (map >= 0 && DsMap_GetOrReport(map)) {
    // Emptied first, so that keys from an earlier call cannot be taken for current ones.
    DsMap_Clear(map);
    DsMap_AddDouble(map, "status_code", status);
    // The range check keeps the table from being read outside its six names: 3 gives
    // UploadingContent, 6 or -1 gives unknown.
    DsMap_AddString(map, "status_string", status >= 0 && status <= 5 ? kUpdateStatusNames[status] : "unknown");
    DsMap_AddDouble(map, "bytes_processed", double(processed));
    DsMap_AddDouble(map, "bytes_total", double(total));
  }
  return 1;
}

int32_t Steam_UGC_NumSubscribedItems() { return static_cast<int32_t>(Api()->NumSubscribedItems()); }

int32_t Steam_UGC_GetSubscribedItems(int32_t list) {
  if (list < 0 || !DsList_Get(list)) return 0;
  // Cleared before the count is asked, so a user without subscriptions ends up with an empty list
  // and not with old ids.
  DsList_Clear(list);
  const uint32_t count = Api()->NumSubscribedItems();
  if (count == 0) return 0;
  std::vector<uint64_t> ids(count);
  const uint32_t read = std::min(Api()->GetSubscribedItems(ids.data(), count), count);
  for (uint32_t i = 0; i < read; ++i) DsList_AddInt64(list, static_cast<int64_t>(ids[i]));
  return static_cast<int32_t>(read);
}

// The map is optional: without one, a successful call still opens the item's folder and gives 1.
// The folder check inside AllowItemFolder asks Steam for the same info again.
int32_t Steam_UGC_GetItemInstallInfo(uint64_t item, int32_t map) {
  const uint32_t state = Api()->GetItemState(item);
  char folder[kInfoFolderSize] = {};
  uint64_t size = 0;
  uint32_t stamp = 0;
  const bool ok = Api()->GetItemInstallInfo(item, &size, folder, sizeof folder, &stamp);
  folder[sizeof folder - 1] = '\0';
  if (map >= 0 && DsMap_GetOrReport(map)) {
    DsMap_Clear(map);
    // Leaves after the clear, so on failure the script finds an empty map and not the info of
    // another item.
    if (!ok) return 0;
    DsMap_AddDouble(map, "size_on_disk", double(size));
    DsMap_AddDouble(map, "legacy_item", Flag(state, kStateLegacy));
    DsMap_AddString(map, "folder", folder);
  }
  if (!ok) return 0;
  AllowItemFolder(item, kInfoFolderSize);
  return 1;
}

int32_t Steam_UGC_GetItemUpdateInfo(uint64_t item, int32_t map) {
  uint64_t downloaded = 0, total = 0;
  const bool ok = Api()->GetItemDownloadInfo(item, &downloaded, &total);
  const uint32_t state = Api()->GetItemState(item);
  if (map >= 0 && DsMap_GetOrReport(map)) {
    DsMap_Clear(map);
    // Without download info the map stays empty, even though the state bits were read.
    if (ok) {
      DsMap_AddDouble(map, "needs_update", Flag(state, kStateNeedsUpdate));
      DsMap_AddDouble(map, "is_downloading", Flag(state, kStateDownloading));
      DsMap_AddDouble(map, "bytes_downloaded", double(downloaded));
      DsMap_AddDouble(map, "bytes_total", double(total));
      DsMap_AddDouble(map, "is_legacy", Flag(state, kStateLegacy));
      DsMap_AddDouble(map, "is_download_pending", Flag(state, kStateDownloadPending));
      DsMap_AddDouble(map, "is_installed", Flag(state, kStateInstalled));
    }
  }
  return ok ? 1 : 0;
}
