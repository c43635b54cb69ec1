// The Steam layer: the engine's view of the store's API library. The real back
// end loads the library from the program folder at run time and binds its flat
// entry points by name; another back end of the interface may stand in its place.
// Asynchronous answers (call results and notifications) are handed to a sink
// during RunCallbacks, on the main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One downloaded leaderboard row as the API fills it.
struct SteamLeaderboardEntry {
  uint64_t user = 0;
  int32_t globalRank = 0;
  int32_t score = 0;
  int32_t detailCount = 0;
  uint64_t ugcHandle = 0;
};

// One workshop item's details as the API fills them (texts already cut to
// the API's fields).
struct SteamUGCDetails {
  uint64_t publishedFileId = 0;
  int32_t result = 0;
  int32_t fileType = 0;
  uint32_t creatorAppId = 0;
  uint32_t consumerAppId = 0;
  std::string title;
  std::string description;
  uint64_t steamIdOwner = 0;
  uint32_t timeCreated = 0;
  uint32_t timeUpdated = 0;
  uint32_t timeAddedToUserList = 0;
  int32_t visibility = 0;
  bool banned = false;
  bool acceptedForUse = false;
  bool tagsTruncated = false;
  std::string tags;
  uint64_t handleFile = 0;
  uint64_t handlePreviewFile = 0;
  std::string fileName;
  int32_t fileSize = 0;
  int32_t previewFileSize = 0;
  std::string url;
  uint32_t votesUp = 0;
  uint32_t votesDown = 0;
  float score = 0;
  uint32_t numChildren = 0;
};

// Receives what the API delivers inside RunCallbacks. Call results carry the
// 64-bit handle their call returned and the I/O-failure flag.
class SteamSink {
 public:
  virtual ~SteamSink() = default;
  // Notifications (callback ids 1101, 1102, 1103, 331, 2302).
  virtual void OnStatsReceived(uint64_t gameId, int32_t result) = 0;
  virtual void OnStatsStored(uint64_t gameId, int32_t result) = 0;
  virtual void OnAchievementStored(uint64_t gameId) = 0;
  virtual void OnOverlayActivated(bool active) = 0;
  virtual void OnScreenshotRequested() = 0;
  // Call results (ids 1104, 1105, 1106).
  virtual void OnLeaderboardFound(uint64_t call, bool ioFailure, uint64_t board, bool found) = 0;
  virtual void OnScoresDownloaded(uint64_t call, bool ioFailure, uint64_t board, uint64_t entries, int32_t count) = 0;
  virtual void OnScoreUploaded(uint64_t call, bool ioFailure, bool success, uint64_t board, int32_t score,
                               bool changed) = 0;
  // Call results of remote storage (ids 1307, 1309).
  virtual void OnFileShared(uint64_t call, bool ioFailure, int32_t result) = 0;
  virtual void OnWorkshopFilePublished(uint64_t call, bool ioFailure, int32_t result) = 0;
  // Call results of workshop items (ids 3403, 1313, 1315, 1317).
  virtual void OnItemCreated(uint64_t call, bool ioFailure, int32_t result, bool legalAgreementRequired,
                             uint64_t item) = 0;
  virtual void OnItemSubscription(uint64_t call, bool ioFailure, int32_t result, uint64_t item) = 0;
  virtual void OnContentDownloaded(uint64_t call, bool ioFailure, int32_t result, uint64_t content,
                                   const std::string& fileName) = 0;
  // Call results of workshop updates, queries and details (ids 3404, 3401, 3402).
  virtual void OnItemUpdateSubmitted(uint64_t call, bool ioFailure, int32_t result, bool legalAgreementRequired) = 0;
  virtual void OnQueryCompleted(uint64_t call, bool ioFailure, uint64_t query, int32_t result, uint32_t numResults,
                                uint32_t totalMatching, bool cached) = 0;
  virtual void OnItemDetails(uint64_t call, bool ioFailure, const SteamUGCDetails& details, bool cached) = 0;
  // Workshop notifications (ids 1321, 1322, 3405), with the app the record names.
  virtual void OnItemSubscribed(uint32_t app, uint64_t item) = 0;
  virtual void OnItemUnsubscribed(uint32_t app, uint64_t item) = 0;
  virtual void OnItemInstalled(uint32_t app, uint64_t item) = 0;
};

class SteamBackend {
 public:
  virtual ~SteamBackend() = default;

  // Connection.
  // Loads the library from the folder given; false with the system's error
  // code on failure.
  virtual bool LoadLibrary(const char* folder, int32_t* error) = 0;
  // Looks one entry point up by name; false with the system's error code.
  virtual bool BindEntryPoint(const char* name, int32_t* error) = 0;
  virtual bool InitSafe() = 0;
  // Obtains the interfaces for the user and pipe handles (outcome unchecked).
  virtual void CreateContext() = 0;
  // Hands the warning hook to the API (text is shown as plain text).
  virtual void SetWarningHook(void (*hook)(int32_t severity, const char* text)) = 0;
  virtual void RunCallbacks(SteamSink* sink) = 0;
  virtual void ShutdownApi() = 0;
  virtual void UnloadLibrary() = 0;

  // User, friends, utils, apps.
  virtual bool LoggedOn() = 0;
  virtual uint64_t UserSteamId() = 0;
  virtual uint32_t AppId() = 0;
  virtual std::string PersonaName() = 0;
  virtual std::string FriendPersonaName(uint64_t user) = 0;
  virtual std::string GameLanguage() = 0;
  virtual std::string AvailableLanguages() = 0;

  // Overlay and screenshots.
  virtual bool OverlayEnabled() = 0;
  virtual void ActivateOverlay(const char* dialog) = 0;
  virtual void ActivateOverlayWebPage(const char* url) = 0;
  virtual void ActivateOverlayStore(uint32_t app) = 0;
  virtual void ActivateOverlayUser(const char* dialog, uint64_t user) = 0;
  virtual void HookScreenshots(bool hook) = 0;
  virtual bool WriteScreenshot(const void* rgb, uint32_t size, int32_t width, int32_t height) = 0;

  // Remote storage.
  virtual bool CloudEnabledForApp() = 0;
  virtual bool CloudEnabledForAccount() = 0;
  virtual bool Quota(uint64_t* total, uint64_t* available) = 0;
  virtual bool FileExists(const char* name) = 0;
  virtual bool FilePersisted(const char* name) = 0;
  virtual bool FileDelete(const char* name) = 0;
  virtual int32_t FileSize(const char* name) = 0;
  virtual bool FileWrite(const char* name, const void* data, int32_t size) = 0;
  // Reads at most size bytes; answers the bytes read.
  virtual int32_t FileRead(const char* name, void* data, int32_t size) = 0;
  virtual uint64_t FileShare(const char* name) = 0;
  virtual uint64_t PublishWorkshopFile(const char* file, const char* preview, uint32_t app, const char* title,
                                       const char* description) = 0;
  // True when the name must be fetched first.
  virtual bool RequestUserInformation(uint64_t user) = 0;
  virtual uint32_t AddScreenshotToLibrary(const char* path, int32_t width, int32_t height) = 0;

  // User stats and achievements.
  virtual bool RequestCurrentStats() = 0;
  virtual bool SetAchievement(const char* name) = 0;
  virtual bool GetAchievement(const char* name, bool* achieved) = 0;
  virtual bool ClearAchievement(const char* name) = 0;
  virtual bool SetStatInt(const char* name, int32_t value) = 0;
  virtual bool SetStatFloat(const char* name, float value) = 0;
  virtual bool UpdateAvgRateStat(const char* name, float count, double length) = 0;
  virtual bool GetStatInt(const char* name, int32_t* value) = 0;
  virtual bool GetStatFloat(const char* name, float* value) = 0;
  virtual bool ResetAllStats(bool achievementsToo) = 0;
  virtual bool StoreStats() = 0;

  // Workshop items: the call creators answer the call handle (0: not started).
  virtual uint64_t CreateItem(uint32_t app, int32_t fileType) = 0;
  virtual uint64_t SubscribeItem(uint64_t item) = 0;
  virtual uint64_t UnsubscribeItem(uint64_t item) = 0;
  virtual uint32_t NumSubscribedItems() = 0;
  // Downloads the content to the full path given.
  virtual uint64_t DownloadContentToLocation(uint64_t content, const char* path, uint32_t priority) = 0;
  // False when the workshop interface could not be obtained.
  virtual bool UGCAvailable() = 0;
  // Fills at most max ids; answers the number filled.
  virtual uint32_t GetSubscribedItems(uint64_t* items, uint32_t max) = 0;
  // Item state bits: 1 subscribed, 2 legacy, 4 installed, 8 needs update,
  // 16 downloading, 32 download pending.
  virtual uint32_t GetItemState(uint64_t item) = 0;
  // The folder text is cut to capacity bytes with its terminator.
  virtual bool GetItemInstallInfo(uint64_t item, uint64_t* sizeOnDisk, char* folder, uint32_t capacity,
                                  uint32_t* timeStamp) = 0;
  virtual bool GetItemDownloadInfo(uint64_t item, uint64_t* downloaded, uint64_t* total) = 0;
  virtual uint64_t RequestUGCDetails(uint64_t item, uint32_t maxAgeSeconds) = 0;

  // Item updates: StartItemUpdate answers the update handle.
  virtual uint64_t StartItemUpdate(uint32_t app, uint64_t item) = 0;
  virtual bool SetItemTitle(uint64_t update, const char* title) = 0;
  virtual bool SetItemDescription(uint64_t update, const char* description) = 0;
  virtual bool SetItemVisibility(uint64_t update, int32_t visibility) = 0;
  virtual bool SetItemTags(uint64_t update, const std::vector<std::string>& tags) = 0;
  // Full paths of a folder and a file.
  virtual bool SetItemContent(uint64_t update, const char* folder) = 0;
  virtual bool SetItemPreview(uint64_t update, const char* file) = 0;
  virtual uint64_t SubmitItemUpdate(uint64_t update, const char* changeNote) = 0;
  // Answers the update status (0 to 5).
  virtual int32_t GetItemUpdateProgress(uint64_t update, uint64_t* processed, uint64_t* total) = 0;

  // Queries: the creators answer the query handle.
  virtual uint64_t CreateQueryAllUGCRequest(int32_t queryType, int32_t matchingType, uint32_t creatorApp,
                                            uint32_t consumerApp, uint32_t page) = 0;
  virtual uint64_t CreateQueryUserUGCRequest(uint32_t account, int32_t listType, int32_t matchingType,
                                             int32_t sortOrder, uint32_t creatorApp, uint32_t consumerApp,
                                             uint32_t page) = 0;
  virtual bool AddRequiredTag(uint64_t query, const char* tag) = 0;
  virtual bool AddExcludedTag(uint64_t query, const char* tag) = 0;
  virtual bool SetReturnLongDescription(uint64_t query, bool on) = 0;
  virtual bool SetReturnTotalOnly(uint64_t query, bool on) = 0;
  virtual bool SetAllowCachedResponse(uint64_t query, uint32_t maxAgeSeconds) = 0;
  virtual bool SetCloudFileNameFilter(uint64_t query, const char* name) = 0;
  virtual bool SetMatchAnyTag(uint64_t query, bool on) = 0;
  virtual bool SetSearchText(uint64_t query, const char* text) = 0;
  virtual bool SetRankedByTrendDays(uint64_t query, uint32_t days) = 0;
  virtual uint64_t SendQueryUGCRequest(uint64_t query) = 0;
  virtual bool GetQueryUGCResult(uint64_t query, uint32_t index, SteamUGCDetails* details) = 0;
  virtual bool ReleaseQueryUGCRequest(uint64_t query) = 0;

  // Leaderboards: the call creators answer the call handle (0: not started).
  virtual uint64_t FindLeaderboard(const char* name) = 0;
  virtual uint64_t FindOrCreateLeaderboard(const char* name, int32_t sortMethod, int32_t displayType) = 0;
  virtual std::string LeaderboardName(uint64_t board) = 0;
  virtual uint64_t DownloadLeaderboardEntries(uint64_t board, int32_t request, int32_t start, int32_t end) = 0;
  // Fills the row and at most maxDetails detail values.
  virtual bool GetDownloadedLeaderboardEntry(uint64_t entries, int32_t index, SteamLeaderboardEntry* entry,
                                             int32_t* details, int32_t maxDetails) = 0;
  virtual uint64_t UploadLeaderboardScore(uint64_t board, int32_t method, int32_t score, const int32_t* details,
                                          int32_t count) = 0;
};

// The back end in use (the library one unless a test installed another).
SteamBackend* Steam_Backend();
// null: back to the library back end.
void Steam_SetBackend(SteamBackend* backend);
// The file the library back end loads, in the program folder.
extern const char* const kSteamLibraryFile;
