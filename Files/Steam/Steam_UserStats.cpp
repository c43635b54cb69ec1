// Stats, achievements and leaderboards: stats are stored back from the frame
// tick; boards are found by name through a cache, and uploads and downloads for
// a board whose lookup is still running wait in a queue until it is found.
#include "Files/Steam/Steam_UserStats.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Support/Support_Async.h"
#include "Files/Support/Support_DsPools.h"
#include "Linux/Steam/SteamLayer.h"
#include "Platform/Base64.h"
#include "Platform/Console.h"

namespace {

constexpr size_t kNameSize = 128;
// Entries beyond this number in one download answer are not read.
constexpr int32_t kMaxEntries = 100;
constexpr int32_t kMaxDetails = 64;
// The same limit as kMaxDetails, counted in bytes: 64 values of 4 bytes are 256. Change the two
// together.
constexpr int32_t kMaxDetailBytes = 256;
const char* const kNone = nullptr;

// Board names are kept and compared on at most their first 128 bytes.
std::string BoardName(const char* name) { return std::string(name, strnlen(name, kNameSize)); }

// One entry per board name. It is added with found false when the lookup starts, gets its handle
// when Steam answers, and is removed if the board does not exist, so that a later call looks
// again.
struct CacheEntry {
  uint64_t handle = 0;
  std::string name;
  bool found = false;
  // Set once a find-or-create has been sent, so that it is not sent twice.
  bool createRequested = false;
};

// What a leaderboard download brings back, kept with its request record.
struct DownloadData {
  int32_t result = 0;
  uint64_t board = 0;
  std::string name;
  std::vector<SteamLeaderboardEntry> entries;
  // Runs parallel to entries: details[i] holds the extra values of entries[i].
  std::vector<std::vector<int32_t>> details;
};

// A request waiting for its board. Downloads use dataRequest, the range and request; uploads use
// score, method, postId and details.
struct QueuedRequest {
  std::string name;
  bool isUpload = false;
  int32_t dataRequest = 0, rangeStart = 0, rangeEnd = 0;
  // The same record s_downloads points to; the queue does not free it.
  HTTP_REQ_CONTEXT* request = nullptr;
  int32_t score = 0, method = 1, postId = 0;
  std::vector<int32_t> details;
};

// Holds the full arguments of a lookup, so that it can be sent again after an IO failure.
struct FindHandler {
  std::string name;
  bool create = false;
  int32_t sortMethod = 0, displayType = 0;
};

// Set when Steam has delivered the user's stats. Until then the stat and achievement functions
// give 0 and change nothing.
bool s_statsReceived = false;
// Set by each accepted change and cleared when StoreStats takes them.
bool s_statsChanged = false;
bool s_running = false;
std::vector<CacheEntry> s_cache;
std::vector<QueuedRequest> s_queue;  // newest first
int32_t s_nextPostId = 1;
std::map<uint64_t, FindHandler> s_findHandlers;
std::map<uint64_t, int32_t> s_downloadHandlers;  // call -> request id
std::map<uint64_t, int32_t> s_uploadHandlers;    // call -> post id
std::map<int32_t, HTTP_REQ_CONTEXT*> s_downloads;  // pending download records by id

SteamBackend* Api() { return Steam_Backend(); }

// For an ordinary app the 64-bit game id equals the app id, so the two can be compared directly.
bool ForThisGame(uint64_t gameId) { return gameId == uint64_t(Api()->AppId()); }

// The pointer leads into s_cache and is void after the vector grows or shrinks, so use it at once
// and do not keep it.
CacheEntry* Cached(const std::string& name) {
  for (CacheEntry& entry : s_cache)
    if (entry.name == name) return &entry;
  return nullptr;
}

void Bind(uint64_t call, FindHandler handler) {
  if (call != 0) s_findHandlers[call] = std::move(handler);
}

// Puts a backslash before each quote and backslash, as a JSON string requires: a"b becomes a\"b.
std::string Escaped(const std::string& name) {
  std::string out;
  for (char c : name) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// Handed to HTTP_REQ_CONTEXT by Steam_DownloadScores, it turns the finished record into the event
// map. A negative result gives status -1 without a board name or entries; otherwise the entries
// are written as JSON text.
int32_t PostDownloadEvent(HTTP_REQ_CONTEXT* request, void* user, int32_t* mapIndex) {
  auto* data = static_cast<DownloadData*>(user);
  if (data->result >= 0) {
    // The text grows with the entries: no fixed room per entry.
    std::string text = "{\n\"entries\": [\n";
    for (size_t i = 0; i < data->entries.size(); ++i) {
      const SteamLeaderboardEntry& e = data->entries[i];
      const std::string name = Escaped(Api()->FriendPersonaName(e.user));
      // Takes just fixed text and two integers, which fit easily; the name and the base64 data
      // have no fixed length and are appended to text directly.
      char line[256];
      text += "{ \"name\":\"" + name + "\" , ";
      const std::vector<int32_t>& details = data->details[i];
      if (details.empty()) {
        std::snprintf(line, sizeof line, "\"score\":%d , \"rank\":%d }", e.score, e.globalRank);
        text += line;
      } else {
        // Each value is written low byte first whatever the machine's own order: 0x01020304
        // becomes 04 03 02 01. This undoes the packing in Steam_UploadScoreBuffer, so the script
        // gets its bytes back in order.
        std::vector<uint8_t> bytes(details.size() * 4);
        for (size_t d = 0; d < details.size(); ++d)
          for (int b = 0; b < 4; ++b) bytes[d * 4 + b] = uint8_t(uint32_t(details[d]) >> (8 * b));
        // Base64 makes 4 characters of every 3 bytes begun, and one more is for the terminator: 8
        // bytes need 4 * 3 + 1 = 13. The resize then cuts the string down to the text written.
        std::string base64(4 * ((bytes.size() + 2) / 3) + 1, '\0');
        Base64_Encode(bytes.data(), bytes.size(), base64.data());
        base64.resize(std::strlen(base64.c_str()));
        std::snprintf(line, sizeof line, "\"score\":%d , \"rank\":%d, \"data\":\"", e.score, e.globalRank);
        text += line + base64 + "\" }";
      }
      text += i + 1 < data->entries.size() ? ",\n" : "\n";
    }
    text += "]}";
    *mapIndex = DsMap_CreateWithPairs(6, "event_type", 0.0, "leaderboard_download", "id", double(request->m_id),
                                      kNone, "status", 0.0, kNone, "lb_name", 0.0, data->name.c_str(),
                                      "num_entries", double(data->entries.size()), kNone, "entries", 0.0,
                                      text.c_str());
  } else {
    *mapIndex = DsMap_CreateWithPairs(6, "event_type", 0.0, "leaderboard_download", "id", double(request->m_id),
                                      kNone, "status", -1.0, kNone, "lb_name", 0.0, kNone, "num_entries", 0.0,
                                      kNone, "entries", 0.0, kNone);
  }
  return ASYNC_SUBTYPE_STEAM;
}

void FreeDownload(HTTP_REQ_CONTEXT* request) {
  // The id leaves the map together with the data, so an answer arriving later finds no record
  // instead of a freed one.
  s_downloads.erase(request->m_id);
  delete static_cast<DownloadData*>(request->m_pUserData);
  request->m_pUserData = nullptr;
}

// Just marks the record as finished; PostDownloadEvent makes the event from it. The result is
// stored before the status, so a record marked complete has its result.
void Complete(HTTP_REQ_CONTEXT* request, int32_t result) {
  static_cast<DownloadData*>(request->m_pUserData)->result = result;
  request->m_status = HTTP_STATUS_COMPLETE;
}

void SendDownload(uint64_t board, int32_t dataRequest, int32_t start, int32_t end, int32_t requestId) {
  const uint64_t call = Api()->DownloadLeaderboardEntries(board, dataRequest, start, end);
  // Files the request id and not the pointer, because the record may be freed before Steam
  // answers.
  if (call != 0) s_downloadHandlers[call] = requestId;
}

void SendUpload(uint64_t board, int32_t method, int32_t score, const std::vector<int32_t>& details,
                int32_t postId) {
  const uint64_t call = Api()->UploadLeaderboardScore(board, method, score, details.data(),
                                                      static_cast<int32_t>(details.size()));
  if (call != 0) s_uploadHandlers[call] = postId;
}

// Sends each waiting request whose board is now known, whatever its name, and leaves the others in
// place.
void FlushQueue() {
  for (auto it = s_queue.begin(); it != s_queue.end();) {
    CacheEntry* entry = Cached(it->name);
    if (!entry || !entry->found) {
      ++it;
      continue;
    }
    const std::string boardName = Api()->LeaderboardName(entry->handle);
    if (it->isUpload) {
      g_ReleaseConsole->Output("Sending queued LB post: %s, %d \n", boardName.c_str(), it->score);
      SendUpload(entry->handle, it->method, it->score, it->details, it->postId);
    } else {
      g_ReleaseConsole->Output("Sending queued LB get: %s, %d, %d, %d, %d \n", boardName.c_str(), it->request->m_id,
                               it->dataRequest, it->rangeStart, it->rangeEnd);
      SendDownload(entry->handle, it->dataRequest, it->rangeStart, it->rangeEnd, it->request->m_id);
    }
    // erase gives the position after the removed element, so the loop does not step on from an
    // iterator that is no longer valid.
    it = s_queue.erase(it);
  }
}

}  // namespace

// Starts with an empty cache and the stats marked as not received; Steam_UserStats_OnStatsReceived
// opens them once the request made here is answered.
void Steam_UserStats_Init() {
  s_running = true;
  s_cache.clear();
  // Saves regrowth for the first 64 boards; more of them still fit.
  s_cache.reserve(64);
  s_statsReceived = false;
  s_statsChanged = false;
  Api()->RequestCurrentStats();
}

void Steam_UserStats_Shutdown() {
  s_running = false;
  s_cache.clear();
  s_queue.clear();  // queued download records stay pending
  s_findHandlers.clear();
  s_downloadHandlers.clear();
  s_uploadHandlers.clear();
}

void Steam_UserStats_Tick() {
  // Several changes within a frame are gathered into a single StoreStats.
  if (!s_statsReceived || !s_statsChanged) return;
  g_ReleaseConsole->Output("StoreStats called\n");
  // If Steam refuses, the mark stays set and the next tick tries again.
  if (Api()->StoreStats()) s_statsChanged = false;
}

void Steam_UserStats_OnStatsReceived(uint64_t gameId, int32_t result) {
  if (!ForThisGame(gameId)) return;
  if (result != 1) {
    g_ReleaseConsole->Output("RequestStats - failed: %d\n", result);
    return;
  }
  g_ReleaseConsole->Output("Received stats and achievements from Steam\n");
  s_statsReceived = true;
}

void Steam_UserStats_OnStatsStored(uint64_t gameId, int32_t result) {
  if (!ForThisGame(gameId)) return;
  if (result == 1)
    g_ReleaseConsole->Output("StoreStats - success\n");
  else if (result == 8)
    g_ReleaseConsole->Output("StoreStats - some failed to validate\n");
  else
    g_ReleaseConsole->Output("Error storing stats\n");
}

void Steam_UserStats_OnAchievementStored(uint64_t gameId) {
  if (ForThisGame(gameId)) g_ReleaseConsole->Output("achievement store SUCCESS\n");
}

void Steam_UserStats_OnLeaderboardFound(uint64_t call, bool ioFailure, uint64_t board, bool found) {
  auto it = s_findHandlers.find(call);
  if (it == s_findHandlers.end()) return;
  // Taken out before the entry is erased, because a retry files the same arguments under a new
  // call id.
  FindHandler handler = std::move(it->second);
  s_findHandlers.erase(it);
  CacheEntry* entry = Cached(handler.name);
  if (!entry) {
    g_ReleaseConsole->Output("ERROR: failed to find entry for leaderboard: %s\n", handler.name.c_str());
    return;
  }
  if (ioFailure) {
    g_ReleaseConsole->Output("IO Error finding leaderboard \"%s\" - retrying\n", handler.name.c_str());
    // Repeats the same kind of lookup. The cache entry stays unfound meanwhile, so queued requests
    // go on waiting.
    const uint64_t again =
        handler.create
            ? Api()->FindOrCreateLeaderboard(handler.name.c_str(), handler.sortMethod, handler.displayType)
            : Api()->FindLeaderboard(handler.name.c_str());
    Bind(again, std::move(handler));
    return;
  }
  if (found) {
    g_ReleaseConsole->Output("found leaderboard: %s\n", handler.name.c_str());
    entry->handle = board;
    entry->found = true;
    // Must follow the two lines above, as FlushQueue skips boards not marked found and takes the
    // handle from the cache.
    FlushQueue();
    return;
  }
  g_ReleaseConsole->Output("Failed to find leaderboard \"%s\"\n", handler.name.c_str());
  for (auto q = s_queue.begin(); q != s_queue.end();) {
    if (q->name != handler.name) {
      ++q;
      continue;
    }
    // A download has a record to finish, which becomes an event with status -1; an upload has none
    // and just leaves the queue.
    if (!q->isUpload) Complete(q->request, -1);
    q = s_queue.erase(q);
  }
  *entry = s_cache.back();
  // The last entry has been copied over the removed one, which closes the gap without moving the
  // rest; the order of the cache has no meaning.
  s_cache.pop_back();
}

void Steam_UserStats_OnScoresDownloaded(uint64_t call, bool ioFailure, uint64_t board, uint64_t entries,
                                        int32_t count) {
  auto handler = s_downloadHandlers.find(call);
  if (handler == s_downloadHandlers.end()) return;
  const int32_t id = handler->second;
  s_downloadHandlers.erase(handler);
  // The answer is traced in two steps, from call to request id and from id to record, and the
  // record may be gone by now.
  auto it = s_downloads.find(id);
  if (it == s_downloads.end()) {
    g_ReleaseConsole->Output("ERROR: failed to identify context for leaderboard download result\n");
    return;
  }
  HTTP_REQ_CONTEXT* request = it->second;
  auto* data = static_cast<DownloadData*>(request->m_pUserData);
  if (ioFailure) {
    g_ReleaseConsole->Output("Download leaderboard scores: IO Failure\n");
    Complete(request, -1);
    return;
  }
  data->board = board;
  data->name = BoardName(Api()->LeaderboardName(board).c_str());
  // Bounds what Steam reports: a count of 250 becomes 100, a negative one becomes 0.
  const int32_t n = std::clamp(count, 0, kMaxEntries);
  g_ReleaseConsole->Output("got scores for lb:%s %d entries\n", data->name.c_str(), n);
  // Both vectors get the same length, since PostDownloadEvent reads them with one index.
  data->entries.assign(size_t(n), SteamLeaderboardEntry{});
  data->details.assign(size_t(n), {});
  for (int32_t i = 0; i < n; ++i) {
    int32_t values[kMaxDetails] = {};
    Api()->GetDownloadedLeaderboardEntry(entries, i, &data->entries[size_t(i)], values, kMaxDetails);
    // detailCount may name more values than there was room for: 80 is cut to 64, so the copy stays
    // inside values.
    const int32_t kept = std::clamp(data->entries[size_t(i)].detailCount, 0, kMaxDetails);
    data->details[size_t(i)].assign(values, values + kept);
  }
  Complete(request, 1);
}

void Steam_UserStats_OnScoreUploaded(uint64_t call, bool ioFailure, bool success, uint64_t board, int32_t score,
                                     bool changed) {
  auto handler = s_uploadHandlers.find(call);
  if (handler == s_uploadHandlers.end()) return;
  const int32_t postId = handler->second;
  s_uploadHandlers.erase(handler);
  const std::string name = BoardName(Api()->LeaderboardName(board).c_str());
  const bool ok = !ioFailure && success;
  if (ioFailure)
    g_ReleaseConsole->Output("IO Error uploading score %d to \"%s\"\n", score, name.c_str());
  else if (success)
    g_ReleaseConsole->Output(changed ? "uploaded score %d to lb %s - score was updated\n"
                                     : "uploaded score %d to lb %s - score was not updated\n",
                             score, name.c_str());
  else
    g_ReleaseConsole->Output("Failed to upload score %d to \"%s\"\n", score, name.c_str());
  // updated is 1 only if the upload itself succeeded. post_id is the number
  // Steam_UploadScoreBuffer gave the script, which lets it match the event to its call.
  const int32_t map = DsMap_CreateWithPairs(6, "event_type", 0.0, "leaderboard_upload", "lb_name", 0.0,
                                            name.c_str(), "success", ok ? 1.0 : 0.0, kNone, "updated",
                                            ok && changed ? 1.0 : 0.0, kNone, "post_id", double(postId), kNone,
                                            "score", double(score), kNone);
  Async_PostEvent(map, ASYNC_SUBTYPE_STEAM);
}

int32_t Steam_StatsReady() { return s_statsReceived ? 1 : 0; }

// Gives 1 when Steam has accepted the change; it is sent to the server from a later
// Steam_UserStats_Tick.
int32_t Steam_SetAchievement(const char* name) {
  if (!s_statsReceived || !Api()->SetAchievement(name)) return 0;
  s_statsChanged = true;
  return 1;
}

int32_t Steam_GetAchievement(const char* name) {
  bool achieved = false;
  // The whole && chain is the condition of the ?:, so 0 can mean not achieved, an unknown name or
  // stats not yet received.
  return s_statsReceived && Api()->GetAchievement(name, &achieved) && achieved ? 1 : 0;
}

int32_t Steam_ClearAchievement(const char* name) {
  if (!s_statsReceived || !Api()->ClearAchievement(name)) return 0;
  s_statsChanged = true;
  return 1;
}

int32_t Steam_SetStatInt(const char* name, int32_t value) {
  if (!s_statsReceived || !Api()->SetStatInt(name, value)) return 0;
  s_statsChanged = true;
  return 1;
}

int32_t Steam_SetStatFloat(const char* name, float value) {
  if (!s_statsReceived || !Api()->SetStatFloat(name, value)) return 0;
  s_statsChanged = true;
  return 1;
}

// Steam works out the average from count and length, so no old value has to be read back first.
int32_t Steam_SetStatAvgRate(const char* name, float count, double length) {
  if (!s_statsReceived || !Api()->UpdateAvgRateStat(name, count, length)) return 0;
  s_statsChanged = true;
  return 1;
}

int32_t Steam_GetStatInt(const char* name) {
  int32_t value = 0;
  // Zero is also the answer when the stats are not ready or Steam refuses the name.
  return s_statsReceived && Api()->GetStatInt(name, &value) ? value : 0;
}

double Steam_GetStatFloat(const char* name) {
  float value = 0;
  return s_statsReceived && Api()->GetStatFloat(name, &value) ? double(value) : 0.0;
}

double Steam_GetStatAvgRate(const char* name) { return Steam_GetStatFloat(name); }

int32_t Steam_ResetAllStats(bool achievementsToo) {
  if (!s_statsReceived) return 0;
  Api()->ResetAllStats(achievementsToo);
  // Makes the next tick store the reset like any other change.
  s_statsChanged = true;
  return 1;
}

// Gives true and the handle if the board is known. The first call for a name starts the lookup and
// gives false; later calls also give false, without a new lookup, until the answer is in.
bool Steam_FindLeaderboard(const char* rawName, uint64_t* handle) {
  const std::string name = BoardName(rawName);
  if (CacheEntry* entry = Cached(name)) {
    if (!entry->found) return false;
    *handle = entry->handle;
    return true;
  }
  s_cache.push_back({0, name, false, false});
  Bind(Api()->FindLeaderboard(name.c_str()), {name, false, 0, 0});
  return false;
}

bool Steam_FindOrCreateLeaderboard(const char* rawName, int32_t sortMethod, int32_t displayType, uint64_t* handle) {
  const std::string name = BoardName(rawName);
  CacheEntry* entry = Cached(name);
  if (entry && entry->found) {
    *handle = entry->handle;
    return true;
  }
  // A plain lookup still running does not hold back a create, since it cannot make the board; an
  // earlier create does.
  if (entry && entry->createRequested) return false;
  if (entry)
    entry->createRequested = true;
  else
    s_cache.push_back({0, name, false, true});
  Bind(Api()->FindOrCreateLeaderboard(name.c_str(), sortMethod, displayType),
       {name, true, sortMethod, displayType});
  return false;
}

int32_t Steam_CreateLeaderboard(const char* name, int32_t sortMethod, int32_t displayType) {
  if (!Api()->LoggedOn()) {
    g_ReleaseConsole->Output("Create leaderboard failed: must be logged on\n");
    return 0;
  }
  uint64_t handle = 0;
  Steam_FindOrCreateLeaderboard(name, sortMethod, displayType, &handle);
  // Tells that the request was accepted, not that the board exists; a handle found in the cache is
  // not used here.
  return 1;
}

int32_t Steam_DownloadScores(const char* name, int32_t dataRequest, int32_t rangeStart, int32_t rangeEnd) {
  if (!Api()->LoggedOn()) {
    g_ReleaseConsole->Output("Download scores failed: must be logged on\n");
    return -1;
  }
  auto* data = new DownloadData;
  // Made before the board is looked up, because its id is given back whether the download is sent
  // now or queued. The context carries FreeDownload, which deletes data.
  auto* request = new HTTP_REQ_CONTEXT(nullptr, 0, &PostDownloadEvent, &FreeDownload, data, false);
  const int32_t id = request->m_id;
  s_downloads[id] = request;
  uint64_t handle = 0;
  if (Steam_FindLeaderboard(name, &handle)) {
    SendDownload(handle, dataRequest, rangeStart, rangeEnd, id);
  } else {
    QueuedRequest queued;
    queued.name = BoardName(name);
    queued.dataRequest = dataRequest;
    queued.rangeStart = rangeStart;
    queued.rangeEnd = rangeEnd;
    queued.request = request;
    s_queue.insert(s_queue.begin(), std::move(queued));
  }
  return id;
}

// Gives the post id, or -1 when not logged on. A negative buffer index, a missing buffer or an
// empty one sends the score without details.
int32_t Steam_UploadScoreBuffer(const char* name, int32_t score, int32_t bufferIndex, bool force) {
  if (!Api()->LoggedOn()) {
    g_ReleaseConsole->Output("Upload score failed: must be logged on\n");
    return -1;
  }
  std::vector<int32_t> details;
  if (bufferIndex >= 0) {
    IBuffer* buffer = Buffer_Get(bufferIndex);
    if (!buffer) {
      g_ReleaseConsole->Output("buffer index %d does not exist - no data will be uploaded\n", bufferIndex);
    } else if (buffer->m_Size >= 1) {
      int32_t n = buffer->m_Size;
      if (n > kMaxDetailBytes) {
        g_ReleaseConsole->Output(
            "steam_upload_score_buffer: requested upload of %d bytes was truncated to max of 256 bytes\n", n);
        n = kMaxDetailBytes;
      }
      // Rounded up to whole 4-byte values and padded with zeros, so that the last value is
      // complete: 5 bytes give (5 + 3) / 4 = 2 values, the last 3 bytes being 0.
      std::vector<uint8_t> bytes(size_t((n + 3) / 4) * 4, 0);
      std::memcpy(bytes.data(), buffer->m_pData, size_t(n));
      details.resize(bytes.size() / 4);
      // Packs low byte first: 04 03 02 01 becomes 0x01020304. The shifts are done unsigned, so a
      // high top byte does not overflow a signed value.
      for (size_t i = 0; i < details.size(); ++i)
        details[i] = int32_t(uint32_t(bytes[i * 4]) | uint32_t(bytes[i * 4 + 1]) << 8 |
                             uint32_t(bytes[i * 4 + 2]) << 16 | uint32_t(bytes[i * 4 + 3]) << 24);
    }
  }
  // Steam's upload methods: 1 keeps the better score, 2 replaces the old one in any case.
  const int32_t method = force ? 2 : 1;
  // Drawn before the lookup, so a queued upload reports under the number returned here.
  const int32_t postId = s_nextPostId++;
  uint64_t handle = 0;
  if (Steam_FindLeaderboard(name, &handle)) {
    SendUpload(handle, method, score, details, postId);
  } else {
    QueuedRequest queued;
    queued.name = BoardName(name);
    queued.isUpload = true;
    queued.score = score;
    queued.method = method;
    queued.postId = postId;
    queued.details = std::move(details);
    s_queue.insert(s_queue.begin(), std::move(queued));
  }
  return postId;
}
