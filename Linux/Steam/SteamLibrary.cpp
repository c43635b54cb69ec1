// The library back end: the store's API shared object, loaded from the program
// folder with dlopen and reached only through its flat C entry points (the
// interface accessors of the client object and one function per interface
// method, each taking the interface as its first argument). Asynchronous
// answers come through the library's manual dispatch: RunCallbacks drains the
// pending callbacks, fetches each finished call's result record and hands the
// fields the engine reads to the sink.
//
// An entry point the library lacks (an older library) makes only the calls
// that need it answer "not available" (false, 0 or an empty text), with one
// line on the console per missing name. Without the manual dispatch no call
// result could ever arrive, so the calls that start asynchronous work start
// nothing and answer 0.
#include <dlfcn.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Linux/Steam/SteamLayer.h"
#include "Linux/Steam/SteamRecords.h"
#include "Platform/Console.h"

// The header's extern declaration gives this constant external linkage; without that include it
// would be private to this file and its other users would not link.
const char* const kSteamLibraryFile = "libsteam_api.so";

namespace {

using namespace steamrec;

// The interface versions the engine asks the client for.
constexpr const char* kUserVersion = "SteamUser018";
constexpr const char* kFriendsVersion = "SteamFriends015";
constexpr const char* kUtilsVersion = "SteamUtils007";
constexpr const char* kUserStatsVersion = "STEAMUSERSTATS_INTERFACE_VERSION011";
constexpr const char* kAppsVersion = "STEAMAPPS_INTERFACE_VERSION007";
constexpr const char* kRemoteStorageVersion = "STEAMREMOTESTORAGE_INTERFACE_VERSION013";
constexpr const char* kScreenshotsVersion = "STEAMSCREENSHOTS_INTERFACE_VERSION002";
constexpr const char* kUGCVersion = "STEAMUGC_INTERFACE_VERSION007";

// The five functions work as a set: CreateContext turns m_async on only when all of them resolve,
// and RunCallbacks and DeliverCallResult then call them without testing for null.
constexpr const char* kManualDispatch[] = {
    "SteamAPI_ManualDispatch_Init",           "SteamAPI_ManualDispatch_RunFrame",
    "SteamAPI_ManualDispatch_GetNextCallback", "SteamAPI_ManualDispatch_FreeLastCallback",
    "SteamAPI_ManualDispatch_GetAPICallResult",
};

// A text the library hands back, or empty.
std::string Text(const char* text) { return text ? std::string(text) : std::string(); }

// The record keeps the id as eight bytes; memcpy reads them as a number in the machine's byte
// order without needing 8-byte alignment.
uint64_t UserId(const uint8_t (&bytes)[8]) {
  uint64_t id;
  std::memcpy(&id, bytes, sizeof id);
  return id;
}

// Copies a fixed text field that the library may have left unterminated.
template <size_t N>
std::string Field(const char (&text)[N]) {
  // strnlen stops at N, so a full field without a terminator is still read within its bounds. With
  // N = 4, the bytes a b c d give "abcd", and a b 0 d give "ab".
  return std::string(text, strnlen(text, N));
}

// Turns the library's fixed-layout record into the engine's own struct. The texts become owned
// strings, so the result stays valid after the record's memory is reused. A flag counts as true
// for any non-zero value.
SteamUGCDetails Convert(const UGCDetails& d) {
  SteamUGCDetails out;
  out.publishedFileId = d.item;
  out.result = d.result;
  out.fileType = d.fileType;
  out.creatorAppId = d.creatorApp;
  out.consumerAppId = d.consumerApp;
  out.title = Field(d.title);
  out.description = Field(d.description);
  out.steamIdOwner = d.owner;
  out.timeCreated = d.timeCreated;
  out.timeUpdated = d.timeUpdated;
  out.timeAddedToUserList = d.timeAddedToUserList;
  out.visibility = d.visibility;
  out.banned = d.banned != 0;
  out.acceptedForUse = d.acceptedForUse != 0;
  out.tagsTruncated = d.tagsTruncated != 0;
  out.tags = Field(d.tags);
  out.handleFile = d.file;
  out.handlePreviewFile = d.previewFile;
  out.fileName = Field(d.fileName);
  out.fileSize = d.fileSize;
  out.previewFileSize = d.previewFileSize;
  out.url = Field(d.url);
  out.votesUp = d.votesUp;
  out.votesDown = d.votesDown;
  out.score = d.score;
  out.numChildren = d.numChildren;
  return out;
}

// Reads a record of type T from a callback's bytes; false when it is shorter.
template <typename T>
bool Read(const uint8_t* data, size_t size, T* out) {
  // A longer record is accepted and its extra bytes are ignored; a null or shorter one leaves *out
  // untouched. The copy is bytewise, so T must be a plain record with the library's layout.
  if (!data || size < sizeof(T)) return false;
  std::memcpy(out, data, sizeof(T));
  return true;
}

// Finds flat functions by name on first use and calls them through pointers typed from the
// arguments at the call site. The order is LoadLibrary, InitSafe, CreateContext, then the
// interface calls and RunCallbacks, and at the end ShutdownApi before UnloadLibrary. Until
// CreateContext has run the interfaces are null and their calls answer the fallback. Nothing here
// is locked, so calls must not overlap on several threads.
class LibrarySteamBackend final : public SteamBackend {
 public:
  bool LoadLibrary(const char* folder, int32_t* error) override {
    std::string path = folder ? folder : "";
    // The folder /opt/game gives /opt/game/libsteam_api.so, with or without a trailing slash. A
    // null or empty folder leaves the bare file name, which dlopen looks up on the system's
    // library search path.
    if (!path.empty() && path.back() != '/') path += '/';
    path += kSteamLibraryFile;
    // RTLD_NOW resolves the library's undefined functions here, so an unresolved one fails the
    // load instead of a later call. RTLD_LOCAL keeps its symbols out of the global scope; they are
    // reached through dlsym on this handle.
    m_module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    // Whatever made dlopen fail, the code reported is ENOENT; on success *error is not written.
    if (!m_module) *error = ENOENT;
    return m_module != nullptr;
  }
  bool BindEntryPoint(const char* name, int32_t* error) override {
    // Asks without a console line, since the caller gets the failure as a result. The answer is
    // cached either way, so a later call of the same name does not search again.
    if (Lookup(name, false)) return true;
    *error = ENOENT;
    return false;
  }
  bool InitSafe() override {
    auto init = reinterpret_cast<bool (*)()>(Lookup("SteamAPI_InitSafe"));
    return init && init();
  }
  void CreateContext() override {
    // The handles and the client object come first because the accessors below take them. When the
    // client is null, Call skips the accessors, the interfaces become null, and later interface
    // calls answer their fallbacks.
    auto user = reinterpret_cast<int32_t (*)()>(Lookup("SteamAPI_GetHSteamUser"));
    auto pipe = reinterpret_cast<int32_t (*)()>(Lookup("SteamAPI_GetHSteamPipe"));
    auto client = reinterpret_cast<void* (*)()>(Lookup("SteamClient"));
    m_user = user ? user() : 0;
    m_pipe = pipe ? pipe() : 0;
    m_client = client ? client() : nullptr;
    m_iUser = Interface("SteamAPI_ISteamClient_GetISteamUser", kUserVersion);
    m_iFriends = Interface("SteamAPI_ISteamClient_GetISteamFriends", kFriendsVersion);
    // The utils accessor takes the pipe but no user handle, so it cannot go through Interface.
    m_iUtils = Call<void*>(m_client, "SteamAPI_ISteamClient_GetISteamUtils", nullptr, m_pipe, kUtilsVersion);
    m_iUserStats = Interface("SteamAPI_ISteamClient_GetISteamUserStats", kUserStatsVersion);
    m_iApps = Interface("SteamAPI_ISteamClient_GetISteamApps", kAppsVersion);
    m_iRemoteStorage = Interface("SteamAPI_ISteamClient_GetISteamRemoteStorage", kRemoteStorageVersion);
    m_iScreenshots = Interface("SteamAPI_ISteamClient_GetISteamScreenshots", kScreenshotsVersion);
    m_iUGC = Interface("SteamAPI_ISteamClient_GetISteamUGC", kUGCVersion);
    m_async = std::all_of(std::begin(kManualDispatch), std::end(kManualDispatch),
                          [this](const char* name) { return Lookup(name) != nullptr; });
    // Switches the library to manual dispatch, which has to happen before the first RunFrame.
    if (m_async) reinterpret_cast<void (*)()>(Lookup("SteamAPI_ManualDispatch_Init"))();
  }
  void SetWarningHook(void (*hook)(int32_t, const char*)) override {
    CallVoid(m_client, "SteamAPI_ISteamClient_SetWarningMessageHook", hook);
  }
  void RunCallbacks(SteamSink* sink) override {
    // Past this test all five dispatch functions are known to be present, so the pointers below
    // are not checked.
    if (!m_async) return;
    auto runFrame = reinterpret_cast<void (*)(int32_t)>(Lookup("SteamAPI_ManualDispatch_RunFrame"));
    auto next = reinterpret_cast<bool (*)(int32_t, CallbackMsg*)>(Lookup("SteamAPI_ManualDispatch_GetNextCallback"));
    auto freeLast = reinterpret_cast<void (*)(int32_t)>(Lookup("SteamAPI_ManualDispatch_FreeLastCallback"));
    runFrame(m_pipe);
    CallbackMsg msg{};
    while (next(m_pipe, &msg)) {
      // A negative size becomes 0; converted straight to size_t it would be a huge value that
      // passes the length check in Read.
      const size_t size = msg.paramSize > 0 ? size_t(msg.paramSize) : 0;
      // This message only says that a call has finished. The result itself has to be fetched with
      // the call handle and callback id it names.
      if (msg.callback == kCallCompleted) {
        CallCompleted done;
        if (Read(msg.param, size, &done)) DeliverCallResult(done, sink);
      } else {
        DeliverNotification(msg.callback, msg.param, size, sink);
      }
      // msg.param belongs to the library and is valid only until this call, so the sink has to be
      // served first. Each message taken with next is released once before the following one is
      // fetched.
      freeLast(m_pipe);
    }
  }
  void ShutdownApi() override {
    if (auto stop = reinterpret_cast<void (*)()>(Lookup("SteamAPI_Shutdown"))) stop();
  }
  void UnloadLibrary() override {
    if (m_module) dlclose(m_module);
    m_module = nullptr;
    // The cached addresses point into the library just closed, so they must go with it; a later
    // load then looks the names up afresh. Clearing m_reported lets a missing name be reported
    // again after that load.
    m_entries.clear();
    m_reported.clear();
    m_client = m_iUser = m_iFriends = m_iUtils = m_iUserStats = m_iApps = nullptr;
    m_iRemoteStorage = m_iScreenshots = m_iUGC = nullptr;
    m_async = false;
  }

  // User, friends, utils, apps.
  bool LoggedOn() override { return Call<bool>(m_iUser, "SteamAPI_ISteamUser_BLoggedOn", false); }
  uint64_t UserSteamId() override { return Call<uint64_t>(m_iUser, "SteamAPI_ISteamUser_GetSteamID", 0); }
  uint32_t AppId() override { return Call<uint32_t>(m_iUtils, "SteamAPI_ISteamUtils_GetAppID", 0); }
  std::string PersonaName() override {
    // Text copies the characters at once, so the caller does not depend on the library's buffer,
    // and it turns the null fallback into an empty text.
    return Text(Call<const char*>(m_iFriends, "SteamAPI_ISteamFriends_GetPersonaName", nullptr));
  }
  std::string FriendPersonaName(uint64_t user) override {
    return Text(Call<const char*>(m_iFriends, "SteamAPI_ISteamFriends_GetFriendPersonaName", nullptr, user));
  }
  std::string GameLanguage() override {
    return Text(Call<const char*>(m_iApps, "SteamAPI_ISteamApps_GetCurrentGameLanguage", nullptr));
  }
  std::string AvailableLanguages() override {
    return Text(Call<const char*>(m_iApps, "SteamAPI_ISteamApps_GetAvailableGameLanguages", nullptr));
  }

  // Overlay and screenshots.
  bool OverlayEnabled() override { return Call<bool>(m_iUtils, "SteamAPI_ISteamUtils_IsOverlayEnabled", false); }
  void ActivateOverlay(const char* dialog) override {
    CallVoid(m_iFriends, "SteamAPI_ISteamFriends_ActivateGameOverlay", dialog);
  }
  void ActivateOverlayWebPage(const char* url) override {
    CallVoid(m_iFriends, "SteamAPI_ISteamFriends_ActivateGameOverlayToWebPage", url, int32_t{0});
  }
  void ActivateOverlayStore(uint32_t app) override {
    CallVoid(m_iFriends, "SteamAPI_ISteamFriends_ActivateGameOverlayToStore", app, int32_t{0});
  }
  void ActivateOverlayUser(const char* dialog, uint64_t user) override {
    CallVoid(m_iFriends, "SteamAPI_ISteamFriends_ActivateGameOverlayToUser", dialog, user);
  }
  void HookScreenshots(bool hook) override {
    CallVoid(m_iScreenshots, "SteamAPI_ISteamScreenshots_HookScreenshots", hook);
  }
  bool WriteScreenshot(const void* rgb, uint32_t size, int32_t width, int32_t height) override {
    // The library answers a screenshot handle, where 0 means that none was made; the handle itself
    // is not passed on.
    return Call<uint32_t>(m_iScreenshots, "SteamAPI_ISteamScreenshots_WriteScreenshot", 0u, rgb, size, width,
                          height) != 0;
  }

  // Remote storage.
  bool CloudEnabledForApp() override {
    return Call<bool>(m_iRemoteStorage, "SteamAPI_ISteamRemoteStorage_IsCloudEnabledForApp", false);
  }
  bool CloudEnabledForAccount() override {
    return Call<bool>(m_iRemoteStorage, "SteamAPI_ISteamRemoteStorage_IsCloudEnabledForAccount", false);
  }
  bool Quota(uint64_t* total, uint64_t* available) override {
    *total = *available = 0;
    // Both outputs are zeroed beforehand because Call does not touch them when the interface or
    // the function is missing. The stat, achievement and item getters below clear theirs for the
    // same reason.
    return Call<bool>(m_iRemoteStorage, "SteamAPI_ISteamRemoteStorage_GetQuota", false, total, available);
  }
  bool FileExists(const char* name) override {
    return Call<bool>(m_iRemoteStorage, "SteamAPI_ISteamRemoteStorage_FileExists", false, name);
  }
  bool FilePersisted(const char* name) override {
    return Call<bool>(m_iRemoteStorage, "SteamAPI_ISteamRemoteStorage_FilePersisted", false, name);
  }
  bool FileDelete(const char* name) override {
    return Call<bool>(m_iRemoteStorage, "SteamAPI_ISteamRemoteStorage_FileDelete", false, name);
  }
  int32_t FileSize(const char* name) override {
    return Call<int32_t>(m_iRemoteStorage, "SteamAPI_ISteamRemoteStorage_GetFileSize", 0, name);
  }
  bool FileWrite(const char* name, const void* data, int32_t size) override {
    return Call<bool>(m_iRemoteStorage, "SteamAPI_ISteamRemoteStorage_FileWrite", false, name, data, size);
  }
  int32_t FileRead(const char* name, void* data, int32_t size) override {
    const int32_t read = Call<int32_t>(m_iRemoteStorage, "SteamAPI_ISteamRemoteStorage_FileRead", 0, name, data, size);
    // Keeps the answer usable as a length: with size 100, an answer of 120 becomes 100 and -1
    // becomes 0. A negative size counts as 0, because clamp needs an upper bound that is not below
    // the lower one.
    return std::clamp(read, 0, std::max(size, 0));
  }
  uint64_t FileShare(const char* name) override {
    return AsyncCall(m_iRemoteStorage, "SteamAPI_ISteamRemoteStorage_FileShare", name);
  }
  uint64_t PublishWorkshopFile(const char* file, const char* preview, uint32_t app, const char* title,
                               const char* description) override {
    // Having no tags is passed as a record with count 0, not as a null pointer. Being static, the
    // record also outlives the call.
    static ParamStringArray noTags{nullptr, 0};
    return AsyncCall(m_iRemoteStorage, "SteamAPI_ISteamRemoteStorage_PublishWorkshopFile", file, preview, app, title,
                     description, int32_t{0}, &noTags, int32_t{0});
  }
  bool RequestUserInformation(uint64_t user) override {
    return Call<bool>(m_iFriends, "SteamAPI_ISteamFriends_RequestUserInformation", false, user, true);
  }
  uint32_t AddScreenshotToLibrary(const char* path, int32_t width, int32_t height) override {
    // The null path needs its cast: a bare nullptr would be deduced as nullptr_t and not as const
    // char* in the signature Call builds.
    return Call<uint32_t>(m_iScreenshots, "SteamAPI_ISteamScreenshots_AddScreenshotToLibrary", 0u, path,
                          static_cast<const char*>(nullptr), width, height);
  }

  // User stats and achievements.
  bool RequestCurrentStats() override {
    // True says only that the request was accepted; the arrival of the stats is announced through
    // OnStatsReceived.
    return Call<bool>(m_iUserStats, "SteamAPI_ISteamUserStats_RequestCurrentStats", false);
  }
  bool SetAchievement(const char* name) override {
    return Call<bool>(m_iUserStats, "SteamAPI_ISteamUserStats_SetAchievement", false, name);
  }
  bool GetAchievement(const char* name, bool* achieved) override {
    *achieved = false;
    return Call<bool>(m_iUserStats, "SteamAPI_ISteamUserStats_GetAchievement", false, name, achieved);
  }
  bool ClearAchievement(const char* name) override {
    return Call<bool>(m_iUserStats, "SteamAPI_ISteamUserStats_ClearAchievement", false, name);
  }
  bool SetStatInt(const char* name, int32_t value) override {
    return Call<bool>(m_iUserStats, "SteamAPI_ISteamUserStats_SetStatInt32", false, name, value);
  }
  bool SetStatFloat(const char* name, float value) override {
    return Call<bool>(m_iUserStats, "SteamAPI_ISteamUserStats_SetStatFloat", false, name, value);
  }
  bool UpdateAvgRateStat(const char* name, float count, double length) override {
    return Call<bool>(m_iUserStats, "SteamAPI_ISteamUserStats_UpdateAvgRateStat", false, name, count, length);
  }
  bool GetStatInt(const char* name, int32_t* value) override {
    *value = 0;
    return Call<bool>(m_iUserStats, "SteamAPI_ISteamUserStats_GetStatInt32", false, name, value);
  }
  bool GetStatFloat(const char* name, float* value) override {
    *value = 0;
    return Call<bool>(m_iUserStats, "SteamAPI_ISteamUserStats_GetStatFloat", false, name, value);
  }
  bool ResetAllStats(bool achievementsToo) override {
    return Call<bool>(m_iUserStats, "SteamAPI_ISteamUserStats_ResetAllStats", false, achievementsToo);
  }
  bool StoreStats() override { return Call<bool>(m_iUserStats, "SteamAPI_ISteamUserStats_StoreStats", false); }

  // Workshop items.
  uint64_t CreateItem(uint32_t app, int32_t fileType) override {
    // The handle returned here comes back in OnItemCreated, which lets the caller match the answer
    // to its request. After a 0 no answer follows.
    return AsyncCall(m_iUGC, "SteamAPI_ISteamUGC_CreateItem", app, fileType);
  }
  uint64_t SubscribeItem(uint64_t item) override { return AsyncCall(m_iUGC, "SteamAPI_ISteamUGC_SubscribeItem", item); }
  uint64_t UnsubscribeItem(uint64_t item) override {
    // Subscribing and unsubscribing both end in OnItemSubscription, so the call handle is what
    // tells the two apart.
    return AsyncCall(m_iUGC, "SteamAPI_ISteamUGC_UnsubscribeItem", item);
  }
  uint32_t NumSubscribedItems() override {
    return Call<uint32_t>(m_iUGC, "SteamAPI_ISteamUGC_GetNumSubscribedItems", 0u);
  }
  uint64_t DownloadContentToLocation(uint64_t content, const char* path, uint32_t priority) override {
    return AsyncCall(m_iRemoteStorage, "SteamAPI_ISteamRemoteStorage_UGCDownloadToLocation", content, path, priority);
  }
  bool UGCAvailable() override { return m_iUGC != nullptr; }
  uint32_t GetSubscribedItems(uint64_t* items, uint32_t max) override {
    const uint32_t n = Call<uint32_t>(m_iUGC, "SteamAPI_ISteamUGC_GetSubscribedItems", 0u, items, max);
    // Limits the count to the ids that fit, so a loop over items stays inside the array: an answer
    // of 12 with max 10 gives 10.
    return std::min(n, max);
  }
  uint32_t GetItemState(uint64_t item) override {
    return Call<uint32_t>(m_iUGC, "SteamAPI_ISteamUGC_GetItemState", 0u, item);
  }
  bool GetItemInstallInfo(uint64_t item, uint64_t* sizeOnDisk, char* folder, uint32_t capacity,
                          uint32_t* timeStamp) override {
    if (folder && capacity) folder[0] = '\0';
    *sizeOnDisk = 0;
    *timeStamp = 0;
    const bool ok = Call<bool>(m_iUGC, "SteamAPI_ISteamUGC_GetItemInstallInfo", false, item, sizeOnDisk, folder,
                               capacity, timeStamp);
    // Ends the text even when the library filled the whole buffer: with capacity 4, the bytes /abc
    // become /ab. After a failed lookup of the function the text is the empty one set above.
    if (folder && capacity) folder[capacity - 1] = '\0';
    return ok;
  }
  bool GetItemDownloadInfo(uint64_t item, uint64_t* downloaded, uint64_t* total) override {
    *downloaded = *total = 0;
    return Call<bool>(m_iUGC, "SteamAPI_ISteamUGC_GetItemDownloadInfo", false, item, downloaded, total);
  }
  uint64_t RequestUGCDetails(uint64_t item, uint32_t maxAgeSeconds) override {
    return AsyncCall(m_iUGC, "SteamAPI_ISteamUGC_RequestUGCDetails", item, maxAgeSeconds);
  }

  // Item updates.
  uint64_t StartItemUpdate(uint32_t app, uint64_t item) override {
    // Answers the update handle itself, not a call handle, so it works without the manual
    // dispatch. That handle goes to the SetItem functions and then to SubmitItemUpdate, whose
    // outcome arrives in OnItemUpdateSubmitted.
    return Call<uint64_t>(m_iUGC, "SteamAPI_ISteamUGC_StartItemUpdate", 0, app, item);
  }
  bool SetItemTitle(uint64_t update, const char* title) override {
    return Call<bool>(m_iUGC, "SteamAPI_ISteamUGC_SetItemTitle", false, update, title);
  }
  bool SetItemDescription(uint64_t update, const char* description) override {
    return Call<bool>(m_iUGC, "SteamAPI_ISteamUGC_SetItemDescription", false, update, description);
  }
  bool SetItemVisibility(uint64_t update, int32_t visibility) override {
    return Call<bool>(m_iUGC, "SteamAPI_ISteamUGC_SetItemVisibility", false, update, visibility);
  }
  bool SetItemTags(uint64_t update, const std::vector<std::string>& tags) override {
    std::vector<const char*> texts;
    // The array only borrows the characters of tags, so both must live until the call below
    // returns. An empty list is passed with count 0.
    for (const std::string& tag : tags) texts.push_back(tag.c_str());
    ParamStringArray list{texts.data(), static_cast<int32_t>(texts.size())};
    return Call<bool>(m_iUGC, "SteamAPI_ISteamUGC_SetItemTags", false, update,
                      static_cast<const ParamStringArray*>(&list));
  }
  bool SetItemContent(uint64_t update, const char* folder) override {
    return Call<bool>(m_iUGC, "SteamAPI_ISteamUGC_SetItemContent", false, update, folder);
  }
  bool SetItemPreview(uint64_t update, const char* file) override {
    return Call<bool>(m_iUGC, "SteamAPI_ISteamUGC_SetItemPreview", false, update, file);
  }
  uint64_t SubmitItemUpdate(uint64_t update, const char* changeNote) override {
    return AsyncCall(m_iUGC, "SteamAPI_ISteamUGC_SubmitItemUpdate", update, changeNote);
  }
  int32_t GetItemUpdateProgress(uint64_t update, uint64_t* processed, uint64_t* total) override {
    *processed = *total = 0;
    // The fallback 0 lies within the status range, so a missing interface looks the same as status
    // 0 with both counts at 0.
    return Call<int32_t>(m_iUGC, "SteamAPI_ISteamUGC_GetItemUpdateProgress", 0, update, processed, total);
  }

  // Queries.
  uint64_t CreateQueryAllUGCRequest(int32_t queryType, int32_t matchingType, uint32_t creatorApp,
                                    uint32_t consumerApp, uint32_t page) override {
    // A query goes through fixed steps: create it, add tags and options, send it, wait for
    // OnQueryCompleted, read rows 0 to numResults - 1 with GetQueryUGCResult, then release it. The
    // query handle names it throughout; the call handle from SendQueryUGCRequest only identifies
    // the completion.
    return Call<uint64_t>(m_iUGC, "SteamAPI_ISteamUGC_CreateQueryAllUGCRequestPage", 0, queryType, matchingType,
                          creatorApp, consumerApp, page);
  }
  uint64_t CreateQueryUserUGCRequest(uint32_t account, int32_t listType, int32_t matchingType, int32_t sortOrder,
                                     uint32_t creatorApp, uint32_t consumerApp, uint32_t page) override {
    return Call<uint64_t>(m_iUGC, "SteamAPI_ISteamUGC_CreateQueryUserUGCRequest", 0, account, listType, matchingType,
                          sortOrder, creatorApp, consumerApp, page);
  }
  bool AddRequiredTag(uint64_t query, const char* tag) override {
    return Call<bool>(m_iUGC, "SteamAPI_ISteamUGC_AddRequiredTag", false, query, tag);
  }
  bool AddExcludedTag(uint64_t query, const char* tag) override {
    return Call<bool>(m_iUGC, "SteamAPI_ISteamUGC_AddExcludedTag", false, query, tag);
  }
  bool SetReturnLongDescription(uint64_t query, bool on) override {
    return Call<bool>(m_iUGC, "SteamAPI_ISteamUGC_SetReturnLongDescription", false, query, on);
  }
  bool SetReturnTotalOnly(uint64_t query, bool on) override {
    return Call<bool>(m_iUGC, "SteamAPI_ISteamUGC_SetReturnTotalOnly", false, query, on);
  }
  bool SetAllowCachedResponse(uint64_t query, uint32_t maxAgeSeconds) override {
    return Call<bool>(m_iUGC, "SteamAPI_ISteamUGC_SetAllowCachedResponse", false, query, maxAgeSeconds);
  }
  bool SetCloudFileNameFilter(uint64_t query, const char* name) override {
    return Call<bool>(m_iUGC, "SteamAPI_ISteamUGC_SetCloudFileNameFilter", false, query, name);
  }
  bool SetMatchAnyTag(uint64_t query, bool on) override {
    return Call<bool>(m_iUGC, "SteamAPI_ISteamUGC_SetMatchAnyTag", false, query, on);
  }
  bool SetSearchText(uint64_t query, const char* text) override {
    return Call<bool>(m_iUGC, "SteamAPI_ISteamUGC_SetSearchText", false, query, text);
  }
  bool SetRankedByTrendDays(uint64_t query, uint32_t days) override {
    return Call<bool>(m_iUGC, "SteamAPI_ISteamUGC_SetRankedByTrendDays", false, query, days);
  }
  uint64_t SendQueryUGCRequest(uint64_t query) override {
    return AsyncCall(m_iUGC, "SteamAPI_ISteamUGC_SendQueryUGCRequest", query);
  }
  bool GetQueryUGCResult(uint64_t query, uint32_t index, SteamUGCDetails* details) override {
    static UGCDetails record;  // large: kept off the stack
    // The static record is shared by all calls, so clearing it keeps an earlier item's fields from
    // showing through. It also means two threads must not be in here together. When the call
    // fails, *details keeps what the caller had in it.
    std::memset(&record, 0, sizeof record);
    if (!Call<bool>(m_iUGC, "SteamAPI_ISteamUGC_GetQueryUGCResult", false, query, index, &record)) return false;
    *details = Convert(record);
    return true;
  }
  bool ReleaseQueryUGCRequest(uint64_t query) override {
    return Call<bool>(m_iUGC, "SteamAPI_ISteamUGC_ReleaseQueryUGCRequest", false, query);
  }

  // Leaderboards.
  uint64_t FindLeaderboard(const char* name) override {
    // The board handle that the other leaderboard calls need arrives later, in OnLeaderboardFound.
    return AsyncCall(m_iUserStats, "SteamAPI_ISteamUserStats_FindLeaderboard", name);
  }
  uint64_t FindOrCreateLeaderboard(const char* name, int32_t sortMethod, int32_t displayType) override {
    return AsyncCall(m_iUserStats, "SteamAPI_ISteamUserStats_FindOrCreateLeaderboard", name, sortMethod, displayType);
  }
  std::string LeaderboardName(uint64_t board) override {
    return Text(Call<const char*>(m_iUserStats, "SteamAPI_ISteamUserStats_GetLeaderboardName", nullptr, board));
  }
  uint64_t DownloadLeaderboardEntries(uint64_t board, int32_t request, int32_t start, int32_t end) override {
    // The answer does not carry the rows: OnScoresDownloaded brings an entries handle and a count,
    // and GetDownloadedLeaderboardEntry then reads them one index at a time.
    return AsyncCall(m_iUserStats, "SteamAPI_ISteamUserStats_DownloadLeaderboardEntries", board, request, start, end);
  }
  bool GetDownloadedLeaderboardEntry(uint64_t entries, int32_t index, SteamLeaderboardEntry* entry, int32_t* details,
                                     int32_t maxDetails) override {
    LeaderboardEntry row{};
    // The library fills a local row first, so *entry is untouched when the call fails. A negative
    // maxDetails is passed on as 0.
    if (!Call<bool>(m_iUserStats, "SteamAPI_ISteamUserStats_GetDownloadedLeaderboardEntry", false, entries, index,
                    &row, details, std::max(maxDetails, 0)))
      return false;
    entry->user = UserId(row.user);
    entry->globalRank = row.globalRank;
    entry->score = row.score;
    entry->detailCount = row.detailCount;
    entry->ugcHandle = row.ugcHandle;
    return true;
  }
  uint64_t UploadLeaderboardScore(uint64_t board, int32_t method, int32_t score, const int32_t* details,
                                  int32_t count) override {
    return AsyncCall(m_iUserStats, "SteamAPI_ISteamUserStats_UploadLeaderboardScore", board, method, score, details,
                     count);
  }

 private:
  // The entry point, looked up once; a missing one is reported once when
  // report is set.
  void* Lookup(const char* name, bool report = true) {
    auto it = m_entries.find(name);
    // A missing name is stored too, with a null address, so dlsym runs once per name until
    // UnloadLibrary clears the map.
    if (it == m_entries.end()) it = m_entries.emplace(name, m_module ? dlsym(m_module, name) : nullptr).first;
    if (!it->second && report) NotAvailable(name);
    return it->second;
  }
  void NotAvailable(const char* name) {
    // insert says whether the name is new, which limits the console to one line per name however
    // often the call is repeated.
    if (m_reported.insert(name).second) g_ReleaseConsole->Output("Steam: %s is not available in the library\n", name);
  }
  void* Interface(const char* accessor, const char* version) {
    return Call<void*>(m_client, accessor, nullptr, m_user, m_pipe, version);
  }
  // Calls the method of an interface; the fallback when the interface or the
  // entry point is missing.
  template <typename R, typename... A>
  R Call(void* self, const char* name, R fallback, A... args) {
    // Tested before Lookup so that, with no library loaded, no null address is cached and no name
    // is reported as missing.
    if (!m_module) return fallback;
    void* entry = Lookup(name);
    if (!self || !entry) return fallback;
    // The signature is made of R, a void* and the argument types deduced at the call site. Nothing
    // compares it with the library's real function, so an argument of the wrong width still
    // compiles and goes wrong at run time. That is why constants are written as int32_t{0} and the
    // like.
    return reinterpret_cast<R (*)(void*, A...)>(entry)(self, args...);
  }
  template <typename... A>
  void CallVoid(void* self, const char* name, A... args) {
    if (!m_module) return;
    void* entry = Lookup(name);
    if (self && entry) reinterpret_cast<void (*)(void*, A...)>(entry)(self, args...);
  }
  // A call whose answer arrives as a call result: not started without the
  // manual dispatch that would deliver it.
  template <typename... A>
  uint64_t AsyncCall(void* self, const char* name, A... args) {
    if (!m_async) {
      // One name stands for the whole dispatch here, so however many different asynchronous calls
      // are refused, they add at most one console line.
      NotAvailable("SteamAPI_ManualDispatch_GetAPICallResult");
      return 0;
    }
    return Call<uint64_t>(self, name, uint64_t{0}, args...);
  }

  // Handles messages that are not the result of a call. Each record is copied out of the library's
  // bytes before use; one that is too short is dropped silently, as is an id not listed. The sink
  // runs inside this function, before RunCallbacks frees the message.
  void DeliverNotification(int32_t id, const uint8_t* data, size_t size, SteamSink* sink) {
    switch (id) {
      case kOverlayActivated: {
        OverlayActivated r;
        if (Read(data, size, &r)) sink->OnOverlayActivated(r.active != 0);
        break;
      }
      case kStatsReceived: {
        StatsReceived r;
        if (Read(data, size, &r)) sink->OnStatsReceived(r.gameId, r.result);
        break;
      }
      case kStatsStored: {
        StatsStored r;
        if (Read(data, size, &r)) sink->OnStatsStored(r.gameId, r.result);
        break;
      }
      case kAchievementStored: {
        AchievementStored r;
        if (Read(data, size, &r)) sink->OnAchievementStored(r.gameId);
        break;
      }
      case kScreenshotRequested:
        // Carries no data the engine reads, so the size of the message does not matter.
        sink->OnScreenshotRequested();
        break;
      case kItemSubscribed:
      case kItemUnsubscribed: {
        ItemSubscription r;
        if (!Read(data, size, &r)) break;
        // Both ids use the same record layout, so the id decides which method is called. The app
        // number is passed on unfiltered; the sink has to compare it if it wants only its own
        // items.
        if (id == kItemSubscribed) sink->OnItemSubscribed(r.app, r.item);
        else sink->OnItemUnsubscribed(r.app, r.item);
        break;
      }
      case kItemInstalled: {
        ItemInstalled r;
        if (Read(data, size, &r)) sink->OnItemInstalled(r.app, r.item);
        break;
      }
      default:
        break;
    }
  }

  // Fetches the record of a finished call and passes it to the sink method for its type, with the
  // handle the caller was given and the failure flag. Called only from RunCallbacks after its
  // m_async test, so fetch is not null.
  void DeliverCallResult(const CallCompleted& done, SteamSink* sink) {
    auto fetch = reinterpret_cast<bool (*)(int32_t, uint64_t, void*, int32_t, int32_t, bool*)>(
        Lookup("SteamAPI_ManualDispatch_GetAPICallResult"));
    // Drops a result larger than 1,048,576 bytes before memory is allocated for it; the sink hears
    // nothing about that call. The limit also keeps the size within int32_t for the cast below.
    if (done.paramSize > (1u << 20)) return;
    // At least one byte is allocated so that data() is not null for an empty result; the true
    // size, 0, is still what fetch and Read are given.
    std::vector<uint8_t> bytes(std::max<uint32_t>(done.paramSize, 1));
    bool failed = false;
    // When the fetch itself is refused the sink is not told. The failed flag is a separate matter:
    // it is delivered along with the record, and the sink has to look at it before trusting the
    // fields.
    if (!fetch(m_pipe, done.call, bytes.data(), int32_t(done.paramSize), done.callback, &failed)) return;
    const uint8_t* data = bytes.data();
    const size_t size = done.paramSize;
    const uint64_t call = done.call;
    switch (done.callback) {
      case kLeaderboardFound: {
        LeaderboardFound r;
        if (Read(data, size, &r)) sink->OnLeaderboardFound(call, failed, r.board, r.found != 0);
        break;
      }
      case kScoresDownloaded: {
        ScoresDownloaded r;
        // r.entries is only a handle to the downloaded rows; r.count gives the number of indexes
        // that can be read through it.
        if (Read(data, size, &r)) sink->OnScoresDownloaded(call, failed, r.board, r.entries, r.count);
        break;
      }
      case kScoreUploaded: {
        ScoreUploaded r;
        if (Read(data, size, &r)) sink->OnScoreUploaded(call, failed, r.success != 0, r.board, r.score, r.changed != 0);
        break;
      }
      case kFileShared: {
        FileShared r;
        if (Read(data, size, &r)) sink->OnFileShared(call, failed, r.result);
        break;
      }
      case kFilePublished: {
        FilePublished r;
        if (Read(data, size, &r)) sink->OnWorkshopFilePublished(call, failed, r.result);
        break;
      }
      case kSubscribeResult:
      case kUnsubscribeResult: {
        SubscriptionResult r;
        if (Read(data, size, &r)) sink->OnItemSubscription(call, failed, r.result, r.item);
        break;
      }
      case kDownloadResult: {
        DownloadResult r;
        // The file name is a temporary string that ends with this statement, so a sink that needs
        // it later must copy it.
        if (Read(data, size, &r)) sink->OnContentDownloaded(call, failed, r.result, r.file, Field(r.fileName));
        break;
      }
      case kItemCreated: {
        ItemCreated r;
        if (Read(data, size, &r))
          sink->OnItemCreated(call, failed, r.result, r.legalAgreementRequired != 0, r.item);
        break;
      }
      case kItemUpdateSubmitted: {
        ItemUpdateSubmitted r;
        if (Read(data, size, &r)) sink->OnItemUpdateSubmitted(call, failed, r.result, r.legalAgreementRequired != 0);
        break;
      }
      case kQueryCompleted: {
        QueryCompleted r;
        if (Read(data, size, &r))
          sink->OnQueryCompleted(call, failed, r.query, r.result, r.numResults, r.totalMatching, r.cached != 0);
        break;
      }
      case kDetailsResult: {
        static DetailsResult r;  // large: kept off the stack
        // Read overwrites the whole static record, so it needs no clearing first. The converted
        // details are a temporary, and the sink's reference to them is valid only during the call.
        if (Read(data, size, &r)) sink->OnItemDetails(call, failed, Convert(r.details), r.cached != 0);
        break;
      }
      // A result type without a case has been fetched by now, but it is dropped.
      default:
        break;
    }
  }

  void* m_module = nullptr;
  // Addresses by entry point name; a null value means the name was looked up and not found, which
  // differs from a name not yet in the map.
  std::map<std::string, void*> m_entries;
  std::set<std::string> m_reported;
  int32_t m_user = 0;
  int32_t m_pipe = 0;
  // The client and interface pointers belong to the library and are never freed here;
  // UnloadLibrary only forgets them.
  void* m_client = nullptr;
  void* m_iUser = nullptr;
  void* m_iFriends = nullptr;
  void* m_iUtils = nullptr;
  void* m_iUserStats = nullptr;
  void* m_iApps = nullptr;
  void* m_iRemoteStorage = nullptr;
  void* m_iScreenshots = nullptr;
  void* m_iUGC = nullptr;
  // True once CreateContext found the whole manual dispatch. It gates both ends: AsyncCall starts
  // nothing and RunCallbacks delivers nothing while it is false.
  bool m_async = false;
};

// The class has no destructor that closes the library, so unloading happens only through
// UnloadLibrary.
LibrarySteamBackend s_library;
// Null selects s_library. The pointer is not owned: an installed back end has to stay alive until
// another one, or null, is set.
SteamBackend* s_backend = nullptr;

}  // namespace

SteamBackend* Steam_Backend() { return s_backend ? s_backend : &s_library; }
// Only the pointer changes. No state moves between back ends, and a library that s_library has
// loaded stays loaded while another one is in use.
void Steam_SetBackend(SteamBackend* backend) { s_backend = backend; }
