/*
 * Answers Steam calls from in-memory tables that a test fills: cloud files, achievements, stats,
 * leaderboards and workshop items. Plain reads and writes act on the tables at once. A request
 * with a later result takes a number from m_nextCall, gives Notify a closure that reports to the
 * sink under that number, and returns the number so that the two can be matched. The closures read
 * fields such as ioFailure through this, so the value when they run is the one that counts, and
 * the backend must outlive them. RunCallbacks runs the events held in m_pending.
 */
#include "support/ScriptedSteam.h"

#include <algorithm>
#include <cstring>

bool ScriptedSteamBackend::LoadLibrary(const char*, int32_t* error) {
  calls.push_back("Load");
  // The error is written only on failure; on success the caller's value stays as it was.
  if (!libraryPresent) *error = loadError;
  return libraryPresent;
}

bool ScriptedSteamBackend::BindEntryPoint(const char* name, int32_t* error) {
  // An entry point binds unless the test has listed its name as missing.
  if (std::find(missingEntryPoints.begin(), missingEntryPoints.end(), name) == missingEntryPoints.end()) return true;
  *error = 127;
  return false;
}

bool ScriptedSteamBackend::InitSafe() {
  calls.push_back("Init");
  return initSafe;
}

void ScriptedSteamBackend::RunCallbacks(SteamSink* sink) {
  std::deque<std::function<void(SteamSink*)>> now;
  // Swapping the list out first means that an event added to m_pending while these run waits for
  // the next RunCallbacks, and cannot disturb the loop below.
  now.swap(m_pending);
  for (auto& event : now) event(sink);
}

std::string ScriptedSteamBackend::FriendPersonaName(uint64_t user) {
  auto it = friendNames.find(user);
  // A user without a scripted name gets one built from the id: 42 becomes "user42".
  return it == friendNames.end() ? "user" + std::to_string(user) : it->second;
}

bool ScriptedSteamBackend::Quota(uint64_t* total, uint64_t* available) {
  // Usage is summed from the stored files on each call. With 300 bytes stored, 999700 are
  // available; above the total, the min makes the answer 0 instead of letting the unsigned
  // subtraction wrap.
  uint64_t used = 0;
  for (const auto& [name, data] : cloud) used += data.size();
  *total = 1000000;
  *available = *total - std::min<uint64_t>(used, *total);
  return true;
}

int32_t ScriptedSteamBackend::FileSize(const char* name) {
  auto it = cloud.find(name);
  // A missing file and an empty one both answer 0.
  return it == cloud.end() ? 0 : static_cast<int32_t>(it->second.size());
}

bool ScriptedSteamBackend::FileWrite(const char* name, const void* data, int32_t size) {
  if (size < 0) return false;
  // Creates the file or replaces its whole content; nothing is appended.
  cloud[name].assign(static_cast<const char*>(data), size_t(size));
  return true;
}

int32_t ScriptedSteamBackend::FileRead(const char* name, void* data, int32_t size) {
  auto it = cloud.find(name);
  if (it == cloud.end() || size <= 0) return 0;
  // Copies the smaller of the two sizes: a 5-byte file read with size 3 gives its first 3 bytes
  // and answers 3. No terminator is added.
  const int32_t n = std::min<int32_t>(size, static_cast<int32_t>(it->second.size()));
  std::memcpy(data, it->second.data(), size_t(n));
  return n;
}

bool ScriptedSteamBackend::RequestCurrentStats() {
  calls.push_back("RequestStats");
  return true;
}
bool ScriptedSteamBackend::SetAchievement(const char* name) {
  // Only names the test has defined can be set. The check must come before the index operator,
  // which would otherwise insert the unknown name. The other setters for achievements and stats
  // follow the same rule.
  if (!achievements.count(name)) return false;
  achievements[name] = true;
  return true;
}
bool ScriptedSteamBackend::GetAchievement(const char* name, bool* achieved) {
  auto it = achievements.find(name);
  // On an unknown name the output is left untouched, as in the stat getters below.
  if (it == achievements.end()) return false;
  *achieved = it->second;
  return true;
}
bool ScriptedSteamBackend::ClearAchievement(const char* name) {
  if (!achievements.count(name)) return false;
  achievements[name] = false;
  return true;
}
bool ScriptedSteamBackend::SetStatInt(const char* name, int32_t value) {
  if (!statsInt.count(name)) return false;
  statsInt[name] = value;
  return true;
}
bool ScriptedSteamBackend::SetStatFloat(const char* name, float value) {
  if (!statsFloat.count(name)) return false;
  statsFloat[name] = value;
  return true;
}
bool ScriptedSteamBackend::UpdateAvgRateStat(const char* name, float count, double length) {
  if (!statsFloat.count(name) || length <= 0) return false;
  // Stores the rate of this call alone: count 30 over length 10 gives 3, and earlier rates are not
  // blended in. The length check above keeps the divisor positive.
  statsFloat[name] = static_cast<float>(count / length);
  return true;
}
bool ScriptedSteamBackend::GetStatInt(const char* name, int32_t* value) {
  auto it = statsInt.find(name);
  if (it == statsInt.end()) return false;
  *value = it->second;
  return true;
}
bool ScriptedSteamBackend::GetStatFloat(const char* name, float* value) {
  auto it = statsFloat.find(name);
  if (it == statsFloat.end()) return false;
  *value = it->second;
  return true;
}
bool ScriptedSteamBackend::ResetAllStats(bool achievementsToo) {
  // Only the values are cleared. The names stay defined, so later set calls on them still succeed.
  for (auto& [name, value] : statsInt) value = 0;
  for (auto& [name, value] : statsFloat) value = 0;
  if (achievementsToo)
    for (auto& [name, value] : achievements) value = false;
  // The plus sign in the log marks a reset that included the achievements.
  calls.push_back(achievementsToo ? "ResetAll+" : "ResetAll");
  return true;
}
bool ScriptedSteamBackend::StoreStats() {
  calls.push_back("StoreStats");
  return storeStatsAnswer;
}

uint64_t ScriptedSteamBackend::FindLeaderboard(const char* name) {
  calls.push_back(std::string("Find:") + name);
  const uint64_t call = m_nextCall++;
  const std::string key = name;
  // The board is looked up when the closure runs, so one added after the request is still found. A
  // board gets its handle the first time it is found and keeps it for later requests; an unknown
  // name reports handle 0 and not found.
  Notify([this, call, key](SteamSink* sink) {
    auto it = boards.find(key);
    if (it != boards.end() && it->second.handle == 0) it->second.handle = m_nextBoard++;
    sink->OnLeaderboardFound(call, ioFailure, it == boards.end() ? 0 : it->second.handle, it != boards.end());
  });
  return call;
}

uint64_t ScriptedSteamBackend::FindOrCreateLeaderboard(const char* name, int32_t, int32_t) {
  calls.push_back(std::string("FindOrCreate:") + name);
  // An existing board keeps its rows and handle, as try_emplace does nothing when the key is
  // present. The request then goes through FindLeaderboard, so the log holds both a
  // "FindOrCreate:" and a "Find:" entry.
  boards.try_emplace(name);
  return FindLeaderboard(name);
}

// Handle 0 marks a board that has not been found yet, so it must not match: several boards can
// hold 0 at once.
const ScriptedSteamBackend::Board* ScriptedSteamBackend::BoardOf(uint64_t handle) const {
  for (const auto& [name, board] : boards)
    if (board.handle == handle && handle != 0) return &board;
  return nullptr;
}

std::string ScriptedSteamBackend::LeaderboardName(uint64_t handle) {
  for (const auto& [name, board] : boards)
    if (board.handle == handle && handle != 0) return name;
  return {};
}

uint64_t ScriptedSteamBackend::DownloadLeaderboardEntries(uint64_t board, int32_t request, int32_t start,
                                                          int32_t end) {
  // For an unknown handle LeaderboardName gives an empty string, so the name field of this log
  // entry is blank.
  calls.push_back("Download:" + LeaderboardName(board) + ":" + std::to_string(request) + ":" +
                  std::to_string(start) + ":" + std::to_string(end));
  const uint64_t call = m_nextCall++;
  Notify([this, call, board](SteamSink* sink) {
    const Board* b = BoardOf(board);
    // The board handle is passed a second time as the handle of the downloaded entries, which is
    // why GetDownloadedLeaderboardEntry can resolve it with BoardOf. The count covers all rows of
    // the board; start and end appear only in the log.
    sink->OnScoresDownloaded(call, ioFailure, board, board, b ? static_cast<int32_t>(b->rows.size()) : 0);
  });
  return call;
}

bool ScriptedSteamBackend::GetDownloadedLeaderboardEntry(uint64_t entries, int32_t index,
                                                         SteamLeaderboardEntry* entry, int32_t* details,
                                                         int32_t maxDetails) {
  const Board* b = BoardOf(entries);
  if (!b || index < 0 || index >= static_cast<int32_t>(b->rows.size())) return false;
  const Row& row = b->rows[size_t(index)];
  entry->user = row.user;
  // The rank follows from the position, so index 0 is rank 1 and a test must list the rows in
  // ranking order.
  entry->globalRank = index + 1;
  entry->score = row.score;
  entry->detailCount = static_cast<int32_t>(row.details.size());
  entry->ugcHandle = 0;
  // Copies no more than the caller's array holds, while detailCount still tells the full number: 5
  // details with maxDetails 2 copies 2 and reports 5.
  for (int32_t i = 0; i < std::min<int32_t>(maxDetails, entry->detailCount); ++i) details[i] = row.details[size_t(i)];
  return true;
}

uint64_t ScriptedSteamBackend::UploadLeaderboardScore(uint64_t board, int32_t method, int32_t score,
                                                      const int32_t* details, int32_t count) {
  // A negative count is treated as 0, giving an empty range. The upload is only recorded here; the
  // rows of the board do not change.
  uploads.push_back({board, method, score, std::vector<int32_t>(details, details + std::max(count, 0))});
  const uint64_t call = m_nextCall++;
  Notify([this, call, board, score](SteamSink* sink) {
    sink->OnScoreUploaded(call, ioFailure, !ioFailure, board, score, true);
  });
  return call;
}

uint64_t ScriptedSteamBackend::FileShare(const char* name) {
  shares.push_back(name);
  const uint64_t call = m_nextCall++;
  Notify([this, call](SteamSink* sink) { sink->OnFileShared(call, ioFailure, shareResult); });
  return call;
}

uint64_t ScriptedSteamBackend::PublishWorkshopFile(const char* file, const char* preview, uint32_t,
                                                   const char* title, const char* description) {
  // The four texts are joined with "|" into one entry for the test to compare.
  published.push_back(std::string(file) + "|" + preview + "|" + title + "|" + description);
  const uint64_t call = m_nextCall++;
  Notify([this, call](SteamSink* sink) { sink->OnWorkshopFilePublished(call, ioFailure, publishResult); });
  return call;
}

uint64_t ScriptedSteamBackend::CreateItem(uint32_t, int32_t) {
  const uint64_t call = m_nextCall++;
  // The new id follows from the call number, so call 7 creates item 5007. Nothing is added to
  // items, so GetItemState answers 0 for it until the test adds an entry.
  const uint64_t item = 5000 + call;
  Notify([this, call, item](SteamSink* sink) { sink->OnItemCreated(call, ioFailure, 1, false, item); });
  return call;
}

uint64_t ScriptedSteamBackend::SubscribeItem(uint64_t item) {
  const uint64_t call = m_nextCall++;
  // The list changes at once, before the sink hears of it. Subscribing twice lists the item twice.
  subscribed.push_back(item);
  Notify([this, call, item](SteamSink* sink) { sink->OnItemSubscription(call, ioFailure, 1, item); });
  return call;
}

uint64_t ScriptedSteamBackend::UnsubscribeItem(uint64_t item) {
  const uint64_t call = m_nextCall++;
  // Removes every copy of the item, and reports the same result when it was not in the list.
  subscribed.erase(std::remove(subscribed.begin(), subscribed.end(), item), subscribed.end());
  Notify([this, call, item](SteamSink* sink) { sink->OnItemSubscription(call, ioFailure, 1, item); });
  return call;
}

uint64_t ScriptedSteamBackend::DownloadContentToLocation(uint64_t content, const char* path, uint32_t) {
  const uint64_t call = m_nextCall++;
  // Only the path is recorded; no file is written there.
  downloads.push_back(path);
  Notify([this, call, content](SteamSink* sink) {
    sink->OnContentDownloaded(call, ioFailure, 1, content, "original.dat");
  });
  return call;
}

uint32_t ScriptedSteamBackend::GetSubscribedItems(uint64_t* out, uint32_t max) {
  const uint32_t n = std::min<uint32_t>(max, static_cast<uint32_t>(subscribed.size()));
  for (uint32_t i = 0; i < n; ++i) out[i] = subscribed[i];
  return n;
}

uint32_t ScriptedSteamBackend::GetItemState(uint64_t item) {
  auto it = items.find(item);
  return it == items.end() ? 0 : it->second.state;
}

bool ScriptedSteamBackend::GetItemInstallInfo(uint64_t item, uint64_t* sizeOnDisk, char* folder, uint32_t capacity,
                                              uint32_t* timeStamp) {
  // Cleared first, so a failed call leaves an empty string whenever the buffer has room for one.
  if (capacity) folder[0] = '\0';
  auto it = items.find(item);
  // Install details are given only when the state has the bit of value 4 set. The capacity test
  // must also come before the next line, where 0 - 1 would wrap to a huge size.
  if (it == items.end() || !(it->second.state & 4) || capacity == 0) return false;
  // Leaves room for the terminator: capacity 4 with folder "/data" gives "/da".
  const size_t n = std::min<size_t>(capacity - 1, it->second.folder.size());
  std::memcpy(folder, it->second.folder.data(), n);
  folder[n] = '\0';
  *sizeOnDisk = it->second.sizeOnDisk;
  *timeStamp = it->second.timeStamp;
  return true;
}

bool ScriptedSteamBackend::GetItemDownloadInfo(uint64_t item, uint64_t* downloaded, uint64_t* total) {
  auto it = items.find(item);
  if (it == items.end() || !it->second.downloadInfo) return false;
  *downloaded = it->second.downloaded;
  *total = it->second.total;
  return true;
}

uint64_t ScriptedSteamBackend::RequestUGCDetails(uint64_t item, uint32_t maxAgeSeconds) {
  calls.push_back("Details:" + std::to_string(item) + ":" + std::to_string(maxAgeSeconds));
  const uint64_t call = m_nextCall++;
  // The details are copied when the request is made, so later changes to items do not reach this
  // answer, unlike ioFailure, which is read when the closure runs.
  SteamUGCDetails details;
  auto it = items.find(item);
  if (it != items.end()) {
    details = it->second.details;
  } else {
    details.publishedFileId = item;
    details.result = 9;  // file not found
  }
  Notify([this, call, details](SteamSink* sink) { sink->OnItemDetails(call, ioFailure, details, false); });
  return call;
}

ScriptedSteamBackend::Update* ScriptedSteamBackend::UpdateOf(uint64_t handle) {
  auto it = updates.find(handle);
  return it == updates.end() ? nullptr : &it->second;
}

uint64_t ScriptedSteamBackend::StartItemUpdate(uint32_t app, uint64_t item) {
  const uint64_t handle = m_nextHandle++;
  // The values are matched to the fields by position, so a change to the field order of Update
  // must be repeated here. The -1 stands in visibility until SetItemVisibility replaces it.
  updates[handle] = Update{app, item, {}, {}, {}, {}, {}, -1, {}};
  return handle;
}
bool ScriptedSteamBackend::SetItemTitle(uint64_t update, const char* title) {
  // The setters here share one pattern: an unknown handle changes nothing and answers false.
  Update* u = UpdateOf(update);
  if (u) u->title = title;
  return u != nullptr;
}
bool ScriptedSteamBackend::SetItemDescription(uint64_t update, const char* description) {
  Update* u = UpdateOf(update);
  if (u) u->description = description;
  return u != nullptr;
}
bool ScriptedSteamBackend::SetItemVisibility(uint64_t update, int32_t visibility) {
  Update* u = UpdateOf(update);
  if (u) u->visibility = visibility;
  return u != nullptr;
}
bool ScriptedSteamBackend::SetItemTags(uint64_t update, const std::vector<std::string>& tags) {
  Update* u = UpdateOf(update);
  if (u) u->tags = tags;
  return u != nullptr;
}
bool ScriptedSteamBackend::SetItemContent(uint64_t update, const char* folder) {
  Update* u = UpdateOf(update);
  if (u) u->content = folder;
  return u != nullptr;
}
bool ScriptedSteamBackend::SetItemPreview(uint64_t update, const char* file) {
  Update* u = UpdateOf(update);
  if (u) u->preview = file;
  return u != nullptr;
}

uint64_t ScriptedSteamBackend::SubmitItemUpdate(uint64_t update, const char* changeNote) {
  // The update stays in the table after submission, so the test can inspect it and
  // GetItemUpdateProgress still knows the handle.
  if (Update* u = UpdateOf(update)) u->note = changeNote;
  calls.push_back("Submit:" + std::to_string(update));
  const uint64_t call = m_nextCall++;
  Notify([this, call](SteamSink* sink) {
    sink->OnItemUpdateSubmitted(call, ioFailure, submitResult, legalAgreementRequired);
  });
  return call;
}

int32_t ScriptedSteamBackend::GetItemUpdateProgress(uint64_t update, uint64_t* processed, uint64_t* total) {
  // An unknown handle reports zeros; a known one reports the scripted progress, which is the same
  // for every update.
  if (!UpdateOf(update)) {
    *processed = *total = 0;
    return 0;
  }
  *processed = updateProcessed;
  *total = updateTotal;
  return updateStatus;
}

uint64_t ScriptedSteamBackend::CreateQueryAllUGCRequest(int32_t queryType, int32_t matchingType, uint32_t creatorApp,
                                                        uint32_t consumerApp, uint32_t page) {
  const uint64_t handle = m_nextHandle++;
  // The index operator creates the query, and its parameters are kept as text: type 1, matching 0,
  // apps 10 and 20, page 3 become "all:1:0:10:20:3".
  queries[handle].created = "all:" + std::to_string(queryType) + ":" + std::to_string(matchingType) + ":" +
                            std::to_string(creatorApp) + ":" + std::to_string(consumerApp) + ":" +
                            std::to_string(page);
  return handle;
}

uint64_t ScriptedSteamBackend::CreateQueryUserUGCRequest(uint32_t account, int32_t listType, int32_t matchingType,
                                                         int32_t sortOrder, uint32_t creatorApp,
                                                         uint32_t consumerApp, uint32_t page) {
  const uint64_t handle = m_nextHandle++;
  queries[handle].created = "user:" + std::to_string(account) + ":" + std::to_string(listType) + ":" +
                            std::to_string(matchingType) + ":" + std::to_string(sortOrder) + ":" +
                            std::to_string(creatorApp) + ":" + std::to_string(consumerApp) + ":" +
                            std::to_string(page);
  return handle;
}

bool ScriptedSteamBackend::Setting(uint64_t query, const char* what, const std::string& value) {
  auto it = queries.find(query);
  // A released query stays in the table with its flag set, so settings made after the release are
  // refused while the earlier ones can still be read.
  if (it == queries.end() || it->second.released) return false;
  it->second.settings.push_back(what + value);
  return true;
}

uint64_t ScriptedSteamBackend::SendQueryUGCRequest(uint64_t query) {
  calls.push_back("Query:" + std::to_string(query));
  const uint64_t call = m_nextCall++;
  // The count is fixed when the query is sent, but queryResult and queryTotalMatching are read
  // when the closure runs. Change queryResults between the two and the reported count no longer
  // matches the list.
  const uint32_t count = static_cast<uint32_t>(queryResults.size());
  Notify([this, call, query, count](SteamSink* sink) {
    sink->OnQueryCompleted(call, ioFailure, query, queryResult, count, queryTotalMatching, false);
  });
  return call;
}

bool ScriptedSteamBackend::GetQueryUGCResult(uint64_t query, uint32_t index, SteamUGCDetails* details) {
  auto it = queries.find(query);
  // All queries share the one queryResults list; the handle only decides whether reading is
  // allowed.
  if (it == queries.end() || it->second.released || index >= queryResults.size()) return false;
  *details = queryResults[index];
  return true;
}

bool ScriptedSteamBackend::ReleaseQueryUGCRequest(uint64_t query) {
  auto it = queries.find(query);
  if (it == queries.end() || it->second.released) return false;
  // Marked instead of erased, so a second release of the same handle answers false.
  it->second.released = true;
  return true;
}
