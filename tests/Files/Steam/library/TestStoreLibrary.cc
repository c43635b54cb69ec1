// A stand-in for the store's API library, built by the tests and loaded by the
// engine's real library back end. It exports the flat entry points the engine
// binds, records every call with its arguments in a log, keeps small tables
// (stats, achievements, cloud files) and answers each asynchronous call with
// a call result through the manual dispatch. Built twice: the full library,
// and (TESTSTORE_OLD) one without the manual dispatch, the workshop accessor
// and the float stats, as an older library would be.
//
// Control entry points for the tests: TestStore_Log, TestStore_Notify,
// TestStore_FailCalls.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "Linux/Steam/SteamRecords.h"

using namespace steamrec;

namespace {

// Each call lands in shared globals: most exports append a text line to the log, and the stat,
// achievement and cloud functions also read or change their table. An asynchronous call goes
// through Result, which files its record under a new call number and queues a completion notice.
// The caller then polls GetNextCallback, reads the call number from the notice and collects the
// record with GetAPICallResult. No lock guards the globals, so calls must not overlap between
// threads. The log is not cleared by any export, so a test sees the lines of all calls made since
// the library was loaded.
std::string g_log;
std::map<std::string, int32_t> g_statsInt;
std::map<std::string, float> g_statsFloat;
std::map<std::string, bool> g_achievements;
std::map<std::string, std::string> g_cloud;
// Board names by handle. Handles come from the size of this map, so the first board found gets 500
// and the next 501.
std::map<uint64_t, std::string> g_boards;
// Read when a call starts, not when its result is fetched, so switching it leaves calls already
// queued as they were.
bool g_failCalls = false;
// Result increments before use, so the first call number is 1001.
uint64_t g_nextCall = 1000;

// Holds its own copy of a record as raw bytes, so the struct it was made from may go out of scope.
// It serves both for queued callbacks and for call results waiting to be fetched.
struct Pending {
  int32_t id;
  std::vector<uint8_t> bytes;
};
std::deque<Pending> g_pending;  // callbacks waiting for the dispatch
Pending g_current;              // the one handed out last
// Keyed by call number. An entry stays until GetAPICallResult accepts a request for it, however
// long ago its notice was handed out.
std::map<uint64_t, Pending> g_results;
// Filled together with g_results, so a call found there has its flag here too.
std::map<uint64_t, bool> g_resultFailed;
void (*g_warningHook)(int, const char*) = nullptr;

// A line longer than 511 characters is cut by vsnprintf; the newline is added afterwards, so a cut
// entry still ends its own line.
void Log(const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  g_log += line;
  g_log += '\n';
}

// Copies the object as it lies in memory, so T must be trivially copyable: a record holding a
// std::string, say, would not survive this.
template <typename T>
std::vector<uint8_t> Bytes(const T& record) {
  std::vector<uint8_t> bytes(sizeof(T));
  std::memcpy(bytes.data(), &record, sizeof(T));
  return bytes;
}

// Starts a call whose result arrives at the next dispatch.
template <typename T>
uint64_t Result(int32_t id, const T& record) {
  const uint64_t call = ++g_nextCall;
  g_results[call] = Pending{id, Bytes(record)};
  g_resultFailed[call] = g_failCalls;
  // The notice names the call, the id of its record and the record's size, which is what the
  // receiver has to pass to GetAPICallResult.
  CallCompleted done{call, id, static_cast<uint32_t>(sizeof(T))};
  // Only the notice is queued. The record itself waits in g_results until it is asked for.
  g_pending.push_back(Pending{kCallCompleted, Bytes(done)});
  return call;
}

// N is deduced from the array, so this takes real array fields and not pointers. Longer text is
// cut to N - 1 characters plus the terminator, and null gives an empty string.
template <size_t N>
void Copy(char (&field)[N], const char* text) {
  std::snprintf(field, N, "%s", text ? text : "");
}

// Distinct non-null interface objects.
char g_client, g_user, g_friends, g_utils, g_userStats, g_apps, g_remoteStorage, g_screenshots, g_ugc;

// The version string goes into the log, so a test can check which interface version the engine
// asked for.
void* Interface(const char* which, void* object, const char* version) {
  Log("Get%s(%s)", which, version ? version : "");
  return object;
}

}  // namespace

// C linkage keeps the names unmangled, so they can be looked up by their plain text; the
// visibility attribute exports them even where the build hides symbols by default.
#define EXPORT extern "C" __attribute__((visibility("default")))

// --- Control --------------------------------------------------------------
EXPORT const char* TestStore_Log() { return g_log.c_str(); }
// Queues a callback that belongs to no call. The bytes are copied, so the record may be released
// on return. With size 0 the record pointer is not read; a negative size must not be passed, as it
// would turn into a huge size_t.
EXPORT void TestStore_Notify(int32_t id, const void* record, int32_t size) {
  Pending p{id, std::vector<uint8_t>(size_t(size))};
  if (size > 0) std::memcpy(p.bytes.data(), record, size_t(size));
  g_pending.push_back(std::move(p));
}
EXPORT void TestStore_FailCalls(bool fail) { g_failCalls = fail; }
// Does nothing until the engine has installed a hook through SetWarningMessageHook.
EXPORT void TestStore_Warn(const char* text) {
  if (g_warningHook) g_warningHook(1, text);
}

// --- Connection -------------------------------------------------------------
EXPORT bool SteamAPI_Init() { return true; }
EXPORT bool SteamAPI_InitSafe() {
  Log("InitSafe");
  return true;
}
EXPORT void* SteamClient() { return &g_client; }
EXPORT void SteamAPI_RunCallbacks() { Log("RunCallbacks"); }
EXPORT void SteamAPI_Shutdown() { Log("Shutdown"); }
// The user 7 and pipe 9 are checked again later: Utils and RunFrame expect the pipe, UGC expects
// both, and each callback message carries the user.
EXPORT int32_t SteamAPI_GetHSteamUser() { return 7; }
EXPORT int32_t SteamAPI_GetHSteamPipe() { return 9; }
// Registration is accepted and ignored. Queued callbacks leave only through the manual dispatch,
// so in the TESTSTORE_OLD build they stay in g_pending and reach nobody.
EXPORT void SteamAPI_RegisterCallback(void*, int) {}
EXPORT void SteamAPI_UnregisterCallback(void*) {}
EXPORT void SteamAPI_RegisterCallResult(void*, uint64_t) {}
EXPORT void SteamAPI_UnregisterCallResult(void*, uint64_t) {}

#ifndef TESTSTORE_OLD
EXPORT void SteamAPI_ManualDispatch_Init() { Log("ManualDispatch_Init"); }
// Logs only a wrong pipe, so correct frames do not fill the log. There is nothing to pump here,
// since Result and Notify have already queued their callbacks.
EXPORT void SteamAPI_ManualDispatch_RunFrame(int32_t pipe) {
  if (pipe != 9) Log("RunFrame(wrong pipe %d)", pipe);
}
// Hands out callbacks oldest first, one per call. When none is left it returns false and does not
// touch msg.
EXPORT bool SteamAPI_ManualDispatch_GetNextCallback(int32_t, CallbackMsg* msg) {
  if (g_pending.empty()) return false;
  // The entry is moved out of the queue because msg->param points into its bytes. They stay valid
  // while the handler runs, even if it queues more callbacks, until FreeLastCallback or the next
  // callback replaces g_current.
  g_current = std::move(g_pending.front());
  g_pending.pop_front();
  msg->user = 7;
  msg->callback = g_current.id;
  msg->param = g_current.bytes.data();
  msg->paramSize = static_cast<int32_t>(g_current.bytes.size());
  return true;
}
EXPORT void SteamAPI_ManualDispatch_FreeLastCallback(int32_t) { g_current = Pending{}; }
EXPORT bool SteamAPI_ManualDispatch_GetAPICallResult(int32_t, uint64_t call, void* out, int32_t size, int32_t id,
                                                     bool* failed) {
  auto it = g_results.find(call);
  // The call number and the id must both match, and the buffer may be larger than the record but
  // not smaller. A refused request leaves the result in place, so the caller can try again with
  // the right values.
  if (it == g_results.end() || it->second.id != id || size_t(size) < it->second.bytes.size()) return false;
  std::memcpy(out, it->second.bytes.data(), it->second.bytes.size());
  *failed = g_resultFailed[call];
  // A result can be fetched once; a second request for the same call returns false. A failed call
  // also returns true and copies its record, so the failure shows only in the failed flag.
  g_results.erase(it);
  return true;
}
#endif

// --- Client -----------------------------------------------------------------
EXPORT void* SteamAPI_ISteamClient_GetISteamUser(void*, int32_t, int32_t, const char* v) {
  return Interface("User", &g_user, v);
}
EXPORT void* SteamAPI_ISteamClient_GetISteamFriends(void*, int32_t, int32_t, const char* v) {
  return Interface("Friends", &g_friends, v);
}
// A wrong pipe gives null and no log line, because the check comes before Interface runs.
EXPORT void* SteamAPI_ISteamClient_GetISteamUtils(void*, int32_t pipe, const char* v) {
  return pipe == 9 ? Interface("Utils", &g_utils, v) : nullptr;
}
EXPORT void* SteamAPI_ISteamClient_GetISteamUserStats(void*, int32_t, int32_t, const char* v) {
  return Interface("UserStats", &g_userStats, v);
}
EXPORT void* SteamAPI_ISteamClient_GetISteamApps(void*, int32_t, int32_t, const char* v) {
  return Interface("Apps", &g_apps, v);
}
EXPORT void* SteamAPI_ISteamClient_GetISteamRemoteStorage(void*, int32_t, int32_t, const char* v) {
  return Interface("RemoteStorage", &g_remoteStorage, v);
}
EXPORT void* SteamAPI_ISteamClient_GetISteamScreenshots(void*, int32_t, int32_t, const char* v) {
  return Interface("Screenshots", &g_screenshots, v);
}
#ifndef TESTSTORE_OLD
// Checks the user as well as the pipe, so swapping the two arguments gives null.
EXPORT void* SteamAPI_ISteamClient_GetISteamUGC(void*, int32_t user, int32_t pipe, const char* v) {
  return user == 7 && pipe == 9 ? Interface("UGC", &g_ugc, v) : nullptr;
}
#endif
EXPORT void SteamAPI_ISteamClient_SetWarningMessageHook(void*, void (*hook)(int, const char*)) {
  g_warningHook = hook;
}

// --- User, friends, utils, apps --------------------------------------------
EXPORT bool SteamAPI_ISteamUser_BLoggedOn(void* self) { return self == &g_user; }
EXPORT uint64_t SteamAPI_ISteamUser_GetSteamID(void*) { return 76561197960287930ull; }
EXPORT uint32_t SteamAPI_ISteamUtils_GetAppID(void*) { return 480; }
EXPORT bool SteamAPI_ISteamUtils_IsOverlayEnabled(void*) { return true; }
EXPORT const char* SteamAPI_ISteamFriends_GetPersonaName(void*) { return "Tester"; }
// The static string keeps the text alive after the return, but the next call overwrites it, so two
// names cannot be held by pointer at once. User 5 gives "friend5".
EXPORT const char* SteamAPI_ISteamFriends_GetFriendPersonaName(void*, uint64_t user) {
  static std::string name;
  name = "friend" + std::to_string(user);
  return name.c_str();
}
EXPORT bool SteamAPI_ISteamFriends_RequestUserInformation(void*, uint64_t user, bool nameOnly) {
  // The cast is needed because uint64_t is unsigned long on 64-bit Linux, which does not match
  // %llu.
  Log("RequestUserInformation(%llu,%d)", static_cast<unsigned long long>(user), nameOnly);
  // Only user 5 gets true, so a test can reach both answers by choosing the user. The request is
  // logged either way.
  return user == 5;
}
EXPORT void SteamAPI_ISteamFriends_ActivateGameOverlay(void*, const char* dialog) { Log("Overlay(%s)", dialog); }
EXPORT void SteamAPI_ISteamFriends_ActivateGameOverlayToWebPage(void*, const char* url, int mode) {
  Log("OverlayWeb(%s,%d)", url, mode);
}
EXPORT void SteamAPI_ISteamFriends_ActivateGameOverlayToStore(void*, uint32_t app, int flag) {
  Log("OverlayStore(%u,%d)", app, flag);
}
EXPORT void SteamAPI_ISteamFriends_ActivateGameOverlayToUser(void*, const char* dialog, uint64_t user) {
  Log("OverlayUser(%s,%llu)", dialog, static_cast<unsigned long long>(user));
}
EXPORT const char* SteamAPI_ISteamApps_GetCurrentGameLanguage(void*) { return "german"; }
EXPORT const char* SteamAPI_ISteamApps_GetAvailableGameLanguages(void*) { return "english,german"; }

// --- Screenshots --------------------------------------------------------------
EXPORT void SteamAPI_ISteamScreenshots_HookScreenshots(void*, bool hook) { Log("HookScreenshots(%d)", hook); }
// The pixels are not read; only their size and the dimensions are logged. The handle 1 differs
// from the 33 of AddScreenshotToLibrary, so a caller can tell which way a screenshot went.
EXPORT uint32_t SteamAPI_ISteamScreenshots_WriteScreenshot(void*, void*, uint32_t size, int w, int h) {
  Log("WriteScreenshot(%u,%d,%d)", size, w, h);
  return 1;
}
EXPORT uint32_t SteamAPI_ISteamScreenshots_AddScreenshotToLibrary(void*, const char* path, const char* thumb, int w,
                                                                  int h) {
  // Only the part after the last slash is logged, so the expected text does not depend on the
  // directory the test runs in: "/tmp/a/shot.png" becomes "shot.png". The thumbnail is logged
  // whole, with "null" for a null pointer, which %s must not be given.
  Log("AddScreenshot(%s,%s,%d,%d)", std::strrchr(path, '/') ? std::strrchr(path, '/') + 1 : path,
      thumb ? thumb : "null", w, h);
  return 33;
}

// --- Remote storage ----------------------------------------------------------
EXPORT bool SteamAPI_ISteamRemoteStorage_IsCloudEnabledForApp(void*) { return true; }
// Differs from the answer for the app on purpose of telling the two apart: an engine function that
// asks the wrong one returns the wrong value.
EXPORT bool SteamAPI_ISteamRemoteStorage_IsCloudEnabledForAccount(void*) { return false; }
EXPORT bool SteamAPI_ISteamRemoteStorage_GetQuota(void*, uint64_t* total, uint64_t* available) {
  *total = 5000;
  *available = 4000;
  return true;
}
EXPORT bool SteamAPI_ISteamRemoteStorage_FileExists(void*, const char* name) { return g_cloud.count(name) != 0; }
EXPORT bool SteamAPI_ISteamRemoteStorage_FilePersisted(void*, const char* name) { return g_cloud.count(name) != 0; }
EXPORT bool SteamAPI_ISteamRemoteStorage_FileDelete(void*, const char* name) { return g_cloud.erase(name) != 0; }
// A missing file and an empty one both give 0; FileExists tells them apart.
EXPORT int32_t SteamAPI_ISteamRemoteStorage_GetFileSize(void*, const char* name) {
  auto it = g_cloud.find(name);
  return it == g_cloud.end() ? 0 : static_cast<int32_t>(it->second.size());
}
EXPORT bool SteamAPI_ISteamRemoteStorage_FileWrite(void*, const char* name, const void* data, int32_t size) {
  Log("FileWrite(%s,%d)", name, size);
  // Replaces the whole content and creates the entry if needed, so writing 0 bytes still leaves a
  // file that exists. The size must not be negative.
  g_cloud[name].assign(static_cast<const char*>(data), size_t(size));
  return true;
}
EXPORT int32_t SteamAPI_ISteamRemoteStorage_FileRead(void*, const char* name, void* data, int32_t size) {
  auto it = g_cloud.find(name);
  if (it == g_cloud.end()) return 0;
  // Copies no more than the caller's buffer or the file holds: a 10-byte file read with size 4
  // gives the first 4 bytes and returns 4. No terminator is added.
  const int32_t n = std::min<int32_t>(size, static_cast<int32_t>(it->second.size()));
  std::memcpy(data, it->second.data(), size_t(n));
  return n;
}
EXPORT uint64_t SteamAPI_ISteamRemoteStorage_FileShare(void*, const char* name) {
  Log("FileShare(%s)", name);
  // The braces zero the fields that are not set below, so the bytes sent to the engine are
  // defined. The call reports success even for a name that is not in g_cloud.
  FileShared r{};
  r.result = 1;
  Copy(r.fileName, name);
  return Result(kFileShared, r);
}
EXPORT uint64_t SteamAPI_ISteamRemoteStorage_PublishWorkshopFile(void*, const char* file, const char* preview,
                                                                 uint32_t app, const char* title, const char* desc,
                                                                 int visibility, const ParamStringArray* tags,
                                                                 int type) {
  // A null tag list is logged as -1, which keeps it apart from an empty list, logged as 0. The tag
  // texts do not appear in the line.
  Log("PublishWorkshopFile(%s,%s,%u,%s,%s,%d,%d,%d)", file, preview, app, title, desc, visibility,
      tags ? tags->count : -1, type);
  FilePublished r{};
  r.result = 1;
  r.item = 4242;
  return Result(kFilePublished, r);
}
// Nothing is written to the path; the caller only gets a result that echoes the content handle and
// gives fixed values for the rest.
EXPORT uint64_t SteamAPI_ISteamRemoteStorage_UGCDownloadToLocation(void*, uint64_t content, const char* path,
                                                                   uint32_t priority) {
  Log("UGCDownloadToLocation(%llu,%s,%u)", static_cast<unsigned long long>(content),
      std::strrchr(path, '/') ? std::strrchr(path, '/') + 1 : path, priority);
  DownloadResult r{};
  r.result = 1;
  r.file = content;
  r.app = 480;
  r.size = 12;
  Copy(r.fileName, "level.dat");
  return Result(kDownloadResult, r);
}

// --- User stats and leaderboards --------------------------------------------
EXPORT bool SteamAPI_ISteamUserStats_RequestCurrentStats(void*) {
  Log("RequestCurrentStats");
  return true;
}
EXPORT bool SteamAPI_ISteamUserStats_SetAchievement(void*, const char* name) {
  Log("SetAchievement(%s)", name);
  // The refusal comes after the log line, so a test still sees the attempt. Nothing is stored, so
  // GetAchievement does not find the name unless ClearAchievement has added it.
  if (std::strncmp(name, "NO_", 3) == 0) return false;  // unknown to the store
  g_achievements[name] = true;
  return true;
}
EXPORT bool SteamAPI_ISteamUserStats_GetAchievement(void*, const char* name, bool* achieved) {
  auto it = g_achievements.find(name);
  // A name that was neither set nor cleared gives false and leaves the output untouched, so the
  // return value must be checked first.
  if (it == g_achievements.end()) return false;
  *achieved = it->second;
  return true;
}
EXPORT bool SteamAPI_ISteamUserStats_ClearAchievement(void*, const char* name) {
  Log("ClearAchievement(%s)", name);
  // Stores false instead of erasing the entry: GetAchievement then succeeds and reports "not
  // achieved", which differs from an unknown name.
  g_achievements[name] = false;
  return true;
}
EXPORT bool SteamAPI_ISteamUserStats_SetStatInt32(void*, const char* name, int32_t value) {
  Log("SetStatInt32(%s,%d)", name, value);
  g_statsInt[name] = value;
  return true;
}
EXPORT bool SteamAPI_ISteamUserStats_GetStatInt32(void*, const char* name, int32_t* value) {
  auto it = g_statsInt.find(name);
  if (it == g_statsInt.end()) return false;
  *value = it->second;
  return true;
}
#ifndef TESTSTORE_OLD
EXPORT bool SteamAPI_ISteamUserStats_SetStatFloat(void*, const char* name, float value) {
  // %g keeps six significant digits, so 0.5 is logged as 0.5 but 1234567 as 1.23457e+06.
  Log("SetStatFloat(%s,%g)", name, value);
  g_statsFloat[name] = value;
  return true;
}
EXPORT bool SteamAPI_ISteamUserStats_GetStatFloat(void*, const char* name, float* value) {
  // Integer and float stats live in separate tables, so a stat written with SetStatInt32 is not
  // found here under the same name.
  auto it = g_statsFloat.find(name);
  if (it == g_statsFloat.end()) return false;
  *value = it->second;
  return true;
}
#endif
// Only logged: the stat tables do not change, so a later read does not show an average.
EXPORT bool SteamAPI_ISteamUserStats_UpdateAvgRateStat(void*, const char* name, float count, double length) {
  Log("UpdateAvgRateStat(%s,%g,%g)", name, count, length);
  return true;
}
EXPORT bool SteamAPI_ISteamUserStats_ResetAllStats(void*, bool achievements) {
  // The tables keep their values; a test can check the request and its flag in the log, not the
  // effect.
  Log("ResetAllStats(%d)", achievements);
  return true;
}
EXPORT bool SteamAPI_ISteamUserStats_StoreStats(void*) {
  Log("StoreStats");
  return true;
}
EXPORT uint64_t SteamAPI_ISteamUserStats_FindLeaderboard(void*, const char* name) {
  Log("FindLeaderboard(%s)", name);
  // Each search makes a new handle, also for a name searched before, so two searches for "a" give
  // 500 and then 501, both named "a".
  const uint64_t board = 500 + g_boards.size();
  g_boards[board] = name;
  LeaderboardFound r{board, 1};
  return Result(kLeaderboardFound, r);
}
EXPORT uint64_t SteamAPI_ISteamUserStats_FindOrCreateLeaderboard(void*, const char* name, int sort, int display) {
  Log("FindOrCreateLeaderboard(%s,%d,%d)", name, sort, display);
  const uint64_t board = 500 + g_boards.size();
  g_boards[board] = name;
  LeaderboardFound r{board, 1};
  return Result(kLeaderboardFound, r);
}
// The pointer leads into the map's string and stays usable while that entry is unchanged. An
// unknown board gives an empty name, not null.
EXPORT const char* SteamAPI_ISteamUserStats_GetLeaderboardName(void*, uint64_t board) {
  auto it = g_boards.find(board);
  return it == g_boards.end() ? "" : it->second.c_str();
}
EXPORT uint64_t SteamAPI_ISteamUserStats_DownloadLeaderboardEntries(void*, uint64_t board, int request, int start,
                                                                    int end) {
  // The indexing adds an empty name for a board that is not in the map, so the line then starts
  // with an empty field and the map grows by one, which also moves the next handle.
  Log("DownloadLeaderboardEntries(%s,%d,%d,%d)", g_boards[board].c_str(), request, start, end);
  // 900 is the only entries handle that GetDownloadedLeaderboardEntry accepts, and 2 matches the
  // two rows it can return. Changing one side means changing the other.
  ScoresDownloaded r{board, 900, 2};
  return Result(kScoresDownloaded, r);
}
EXPORT bool SteamAPI_ISteamUserStats_GetDownloadedLeaderboardEntry(void*, uint64_t entries, int index,
                                                                   LeaderboardEntry* row, int32_t* details, int max) {
  if (entries != 900 || index < 0 || index > 1) return false;
  // Row 0 is the user ending in 0 with rank 1 and score 100; row 1 is the user ending in 1 with
  // rank 2 and score 99.
  const uint64_t user = 76561190000000000ull + uint64_t(index);
  std::memcpy(row->user, &user, sizeof user);
  row->globalRank = index + 1;
  row->score = 100 - index;
  // With no details reported, the details buffer is left unwritten, whatever its size.
  row->detailCount = 0;
  row->ugcHandle = 0;
  (void)details;
  (void)max;
  return true;
}
EXPORT uint64_t SteamAPI_ISteamUserStats_UploadLeaderboardScore(void*, uint64_t board, int method, int32_t score,
                                                                const int32_t*, int count) {
  // Only the count of the details is logged, not their values. The result echoes board and score,
  // and the score is not kept for later downloads.
  Log("UploadLeaderboardScore(%s,%d,%d,%d)", g_boards[board].c_str(), method, score, count);
  ScoreUploaded r{};
  r.success = 1;
  r.board = board;
  r.score = score;
  r.changed = 1;
  r.rankNew = 1;
  return Result(kScoreUploaded, r);
}

// --- Workshop items -----------------------------------------------------------
EXPORT uint64_t SteamAPI_ISteamUGC_CreateItem(void*, uint32_t app, int type) {
  Log("CreateItem(%u,%d)", app, type);
  // The values are assigned by position, so they depend on the field order in SteamRecords.h;
  // reordering fields of compatible types there would shift them without an error.
  ItemCreated r{1, 7001, 1};
  return Result(kItemCreated, r);
}
EXPORT uint64_t SteamAPI_ISteamUGC_SubscribeItem(void*, uint64_t item) {
  Log("SubscribeItem(%llu)", static_cast<unsigned long long>(item));
  SubscriptionResult r{1, item};
  return Result(kSubscribeResult, r);
}
EXPORT uint64_t SteamAPI_ISteamUGC_UnsubscribeItem(void*, uint64_t item) {
  Log("UnsubscribeItem(%llu)", static_cast<unsigned long long>(item));
  SubscriptionResult r{1, item};
  // Subscribing and unsubscribing share one record type, so only the id tells the receiver which
  // of the two has finished.
  return Result(kUnsubscribeResult, r);
}
// Fixed, and equal to the length of the list in GetSubscribedItems; SubscribeItem and
// UnsubscribeItem do not change either.
EXPORT uint32_t SteamAPI_ISteamUGC_GetNumSubscribedItems(void*) { return 2; }
EXPORT uint32_t SteamAPI_ISteamUGC_GetSubscribedItems(void*, uint64_t* items, uint32_t max) {
  const uint64_t ids[] = {11, 12};
  uint32_t n = 0;
  // Stops at the shorter of list and buffer: with max 1 it writes only 11 and returns 1, with max
  // 0 it writes nothing.
  for (; n < 2 && n < max; ++n) items[n] = ids[n];
  return n;
}
// Item 11 is also the only one with install information, so 11 and 12 cover both cases of the
// subscribed list.
EXPORT uint32_t SteamAPI_ISteamUGC_GetItemState(void*, uint64_t item) { return item == 11 ? 5u : 1u; }
EXPORT bool SteamAPI_ISteamUGC_GetItemInstallInfo(void*, uint64_t item, uint64_t* size, char* folder, uint32_t cap,
                                                  uint32_t* stamp) {
  if (item != 11) return false;
  *size = 2048;
  // The folder name is cut to the caller's capacity, and the path is only text: this function
  // creates nothing on disk.
  std::snprintf(folder, cap, "/nonexistent/workshop/%llu", static_cast<unsigned long long>(item));
  *stamp = 1700000000;
  return true;
}
EXPORT bool SteamAPI_ISteamUGC_GetItemDownloadInfo(void*, uint64_t, uint64_t* done, uint64_t* total) {
  *done = 10;
  *total = 40;
  return true;
}
EXPORT uint64_t SteamAPI_ISteamUGC_RequestUGCDetails(void*, uint64_t item, uint32_t age) {
  Log("RequestUGCDetails(%llu,%u)", static_cast<unsigned long long>(item), age);
  static DetailsResult r;
  // The record is static, so it is cleared each time to keep values of an earlier request out.
  // Result copies it before returning, so the next request may reuse it.
  std::memset(&r, 0, sizeof r);
  r.details.item = item;
  r.details.result = 1;
  r.details.consumerApp = 480;
  Copy(r.details.title, "A level");
  Copy(r.details.tags, "maps,hard");
  r.details.votesUp = 9;
  return Result(kDetailsResult, r);
}
EXPORT uint64_t SteamAPI_ISteamUGC_StartItemUpdate(void*, uint32_t app, uint64_t item) {
  Log("StartItemUpdate(%u,%llu)", app, static_cast<unsigned long long>(item));
  // The setters that follow return true only for this handle, so an engine that loses it gets
  // false from each of them. SubmitItemUpdate does not check it but logs it.
  return 66;
}
EXPORT bool SteamAPI_ISteamUGC_SetItemTitle(void*, uint64_t update, const char* text) {
  Log("SetItemTitle(%llu,%s)", static_cast<unsigned long long>(update), text);
  return update == 66;
}
EXPORT bool SteamAPI_ISteamUGC_SetItemDescription(void*, uint64_t update, const char* text) {
  Log("SetItemDescription(%s)", text);
  return update == 66;
}
EXPORT bool SteamAPI_ISteamUGC_SetItemVisibility(void*, uint64_t update, int visibility) {
  Log("SetItemVisibility(%d)", visibility);
  return update == 66;
}
EXPORT bool SteamAPI_ISteamUGC_SetItemTags(void*, uint64_t update, const ParamStringArray* tags) {
  std::string list;
  // Joins the tags with commas, so "maps" and "hard" are logged as "maps,hard" and an empty list
  // as nothing between the brackets. The list pointer must not be null here.
  for (int32_t i = 0; i < tags->count; ++i) list += (i ? "," : "") + std::string(tags->strings[i]);
  Log("SetItemTags(%s)", list.c_str());
  return update == 66;
}
EXPORT bool SteamAPI_ISteamUGC_SetItemContent(void*, uint64_t update, const char* folder) {
  // Logs the last path part only, so a folder given with a trailing slash is logged as an empty
  // name.
  Log("SetItemContent(%s)", std::strrchr(folder, '/') ? std::strrchr(folder, '/') + 1 : folder);
  return update == 66;
}
EXPORT bool SteamAPI_ISteamUGC_SetItemPreview(void*, uint64_t update, const char* file) {
  Log("SetItemPreview(%s)", std::strrchr(file, '/') ? std::strrchr(file, '/') + 1 : file);
  return update == 66;
}
EXPORT uint64_t SteamAPI_ISteamUGC_SubmitItemUpdate(void*, uint64_t update, const char* note) {
  Log("SubmitItemUpdate(%llu,%s)", static_cast<unsigned long long>(update), note ? note : "null");
  ItemUpdateSubmitted r{1, 0};
  return Result(kItemUpdateSubmitted, r);
}
EXPORT int SteamAPI_ISteamUGC_GetItemUpdateProgress(void*, uint64_t, uint64_t* done, uint64_t* total) {
  *done = 3;
  *total = 4;
  return 2;
}
EXPORT uint64_t SteamAPI_ISteamUGC_CreateQueryAllUGCRequestPage(void*, int type, int matching, uint32_t creator,
                                                                uint32_t consumer, uint32_t page) {
  Log("CreateQueryAll(%d,%d,%u,%u,%u)", type, matching, creator, consumer, page);
  // This handle and the 8801 of the user query are the two that GetQueryUGCResult accepts.
  return 8800;
}
EXPORT uint64_t SteamAPI_ISteamUGC_CreateQueryUserUGCRequest(void*, uint32_t account, int list, int matching, int sort,
                                                             uint32_t creator, uint32_t consumer, uint32_t page) {
  Log("CreateQueryUser(%u,%d,%d,%d,%u,%u,%u)", account, list, matching, sort, creator, consumer, page);
  return 8801;
}
// Like the other query options below, it ignores the handle and only logs: the rows returned later
// are the same whatever filters were set.
EXPORT bool SteamAPI_ISteamUGC_AddRequiredTag(void*, uint64_t, const char* tag) {
  Log("AddRequiredTag(%s)", tag);
  return true;
}
EXPORT bool SteamAPI_ISteamUGC_AddExcludedTag(void*, uint64_t, const char* tag) {
  Log("AddExcludedTag(%s)", tag);
  return true;
}
EXPORT bool SteamAPI_ISteamUGC_SetReturnLongDescription(void*, uint64_t, bool on) {
  Log("SetReturnLongDescription(%d)", on);
  return true;
}
EXPORT bool SteamAPI_ISteamUGC_SetReturnTotalOnly(void*, uint64_t, bool on) {
  Log("SetReturnTotalOnly(%d)", on);
  return true;
}
EXPORT bool SteamAPI_ISteamUGC_SetAllowCachedResponse(void*, uint64_t, uint32_t age) {
  Log("SetAllowCachedResponse(%u)", age);
  return true;
}
EXPORT bool SteamAPI_ISteamUGC_SetCloudFileNameFilter(void*, uint64_t, const char* name) {
  Log("SetCloudFileNameFilter(%s)", name);
  return true;
}
EXPORT bool SteamAPI_ISteamUGC_SetMatchAnyTag(void*, uint64_t, bool on) {
  Log("SetMatchAnyTag(%d)", on);
  return true;
}
EXPORT bool SteamAPI_ISteamUGC_SetSearchText(void*, uint64_t, const char* text) {
  Log("SetSearchText(%s)", text);
  return true;
}
EXPORT bool SteamAPI_ISteamUGC_SetRankedByTrendDays(void*, uint64_t, uint32_t days) {
  Log("SetRankedByTrendDays(%u)", days);
  return true;
}
EXPORT uint64_t SteamAPI_ISteamUGC_SendQueryUGCRequest(void*, uint64_t query) {
  Log("SendQuery(%llu)", static_cast<unsigned long long>(query));
  // Echoes the query handle, which the receiver needs to read the rows; the 2 agrees with the two
  // rows of GetQueryUGCResult.
  QueryCompleted r{query, 1, 2, 17, 0};
  return Result(kQueryCompleted, r);
}
EXPORT bool SteamAPI_ISteamUGC_GetQueryUGCResult(void*, uint64_t query, uint32_t index, UGCDetails* details) {
  if (query != 8800 && query != 8801) return false;
  if (index > 1) return false;
  // Sets only the item, the result and the title; the other fields keep what the caller had in
  // them. Index 1 gives item 301 with the title "Result 1".
  details->item = 300 + index;
  details->result = 1;
  std::snprintf(details->title, sizeof details->title, "Result %u", index);
  return true;
}
EXPORT bool SteamAPI_ISteamUGC_ReleaseQueryUGCRequest(void*, uint64_t query) {
  // The handle stays usable afterwards, so a missing or early release shows only in the log.
  Log("ReleaseQuery(%llu)", static_cast<unsigned long long>(query));
  return true;
}
