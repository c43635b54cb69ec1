// The scripted twin of the Steam back end: answers from tables a test fills,
// records what the engine asked for, and delivers every call result in the
// RunCallbacks after the call (results started inside a delivery wait for the
// next one).
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Linux/Steam/SteamLayer.h"

class ScriptedSteamBackend final : public SteamBackend {
 public:
  struct Row {
    uint64_t user = 0;
    int32_t score = 0;
    std::vector<int32_t> details;
  };
  struct Board {
    uint64_t handle = 0;
    std::vector<Row> rows;
  };
  // A workshop item the twin knows: its state bits, install and download
  // info, and the details a details request or a query answers.
  struct Item {
    uint32_t state = 0;
    uint64_t sizeOnDisk = 0;
    std::string folder;  // install path (a file for a legacy item)
    uint32_t timeStamp = 0;
    bool downloadInfo = false;
    uint64_t downloaded = 0;
    uint64_t total = 0;
    SteamUGCDetails details;
  };
  // An item update being prepared, as the engine filled it.
  struct Update {
    uint32_t app = 0;
    uint64_t item = 0;
    std::string title, description, content, preview, note;
    int32_t visibility = -1;
    std::vector<std::string> tags;
  };
  // A query: how it was created and the settings given, in order.
  struct Query {
    std::string created;
    std::vector<std::string> settings;
    bool released = false;
  };
  struct Upload {
    uint64_t board;
    int32_t method;
    int32_t score;
    std::vector<int32_t> details;
  };

  // What the library offers.
  bool libraryPresent = true;
  int32_t loadError = 2;
  std::vector<std::string> missingEntryPoints;
  bool initSafe = true;
  bool loggedOn = true;
  uint32_t appId = 480;
  uint64_t steamId = 76561197960265729ull;
  std::string persona = "Player";
  std::map<uint64_t, std::string> friendNames;
  std::string language = "english";
  std::string languages = "english,french";
  bool storeStatsAnswer = true;
  bool ioFailure = false;  // every call result reports an I/O failure
  bool overlayEnabled = true;

  // Tables.
  std::map<std::string, Board> boards;  // boards that exist
  std::map<std::string, int32_t> statsInt;
  std::map<std::string, float> statsFloat;
  std::map<std::string, bool> achievements;
  std::map<std::string, std::string> cloud;

  // Records.
  std::vector<std::string> calls;  // "Init", "Shutdown", "Unload", "StoreStats", "Find:<name>", ...
  std::vector<Upload> uploads;
  std::vector<std::string> overlays;
  std::vector<std::string> shares;     // cloud names shared, in order
  std::vector<std::string> published;  // "file|preview|title|description" of every publish
  std::vector<std::string> screenshots;
  std::vector<uint64_t> subscribed;
  std::vector<std::string> downloads;  // full destination paths, in order
  // Workshop items.
  bool ugcPresent = true;
  std::map<uint64_t, Item> items;
  std::map<uint64_t, Update> updates;  // by update handle
  std::map<uint64_t, Query> queries;   // by query handle
  std::vector<SteamUGCDetails> queryResults;  // what every sent query returns
  uint32_t queryTotalMatching = 0;
  int32_t queryResult = 1;     // the result code of every query
  int32_t submitResult = 1;    // the result code of every submitted update
  bool legalAgreementRequired = false;
  int32_t updateStatus = 0;    // what GetItemUpdateProgress answers
  uint64_t updateProcessed = 0, updateTotal = 0;
  int32_t shareResult = 1;    // the result code of every share
  int32_t publishResult = 1;  // the result code of every publish

  // Queues a notification for the next RunCallbacks.
  void Notify(std::function<void(SteamSink*)> event) { m_pending.push_back(std::move(event)); }

  bool LoadLibrary(const char* folder, int32_t* error) override;
  bool BindEntryPoint(const char* name, int32_t* error) override;
  bool InitSafe() override;
  void CreateContext() override {}
  void SetWarningHook(void (*hook)(int32_t, const char*)) override { warningHook = hook; }
  void RunCallbacks(SteamSink* sink) override;
  void ShutdownApi() override { calls.push_back("Shutdown"); }
  void UnloadLibrary() override { calls.push_back("Unload"); }

  bool LoggedOn() override { return loggedOn; }
  uint64_t UserSteamId() override { return steamId; }
  uint32_t AppId() override { return appId; }
  std::string PersonaName() override { return persona; }
  std::string FriendPersonaName(uint64_t user) override;
  std::string GameLanguage() override { return language; }
  std::string AvailableLanguages() override { return languages; }

  bool OverlayEnabled() override { return overlayEnabled; }
  void ActivateOverlay(const char* dialog) override { overlays.push_back(dialog); }
  void ActivateOverlayWebPage(const char* url) override { overlays.push_back(std::string("web:") + url); }
  void ActivateOverlayStore(uint32_t app) override { overlays.push_back("store:" + std::to_string(app)); }
  void ActivateOverlayUser(const char* dialog, uint64_t user) override {
    overlays.push_back(std::string(dialog) + ":" + std::to_string(user));
  }
  void HookScreenshots(bool) override {}
  bool WriteScreenshot(const void*, uint32_t, int32_t, int32_t) override { return true; }

  bool CloudEnabledForApp() override { return true; }
  bool CloudEnabledForAccount() override { return true; }
  bool Quota(uint64_t* total, uint64_t* available) override;
  bool FileExists(const char* name) override { return cloud.count(name) != 0; }
  bool FilePersisted(const char* name) override { return cloud.count(name) != 0; }
  bool FileDelete(const char* name) override { return cloud.erase(name) != 0; }
  int32_t FileSize(const char* name) override;
  bool FileWrite(const char* name, const void* data, int32_t size) override;
  int32_t FileRead(const char* name, void* data, int32_t size) override;
  uint64_t FileShare(const char* name) override;
  uint64_t PublishWorkshopFile(const char* file, const char* preview, uint32_t app, const char* title,
                               const char* description) override;
  bool RequestUserInformation(uint64_t user) override { return !friendNames.count(user); }
  uint32_t AddScreenshotToLibrary(const char* path, int32_t, int32_t) override {
    screenshots.push_back(path);
    return static_cast<uint32_t>(screenshots.size());
  }

  bool RequestCurrentStats() override;
  bool SetAchievement(const char* name) override;
  bool GetAchievement(const char* name, bool* achieved) override;
  bool ClearAchievement(const char* name) override;
  bool SetStatInt(const char* name, int32_t value) override;
  bool SetStatFloat(const char* name, float value) override;
  bool UpdateAvgRateStat(const char* name, float count, double length) override;
  bool GetStatInt(const char* name, int32_t* value) override;
  bool GetStatFloat(const char* name, float* value) override;
  bool ResetAllStats(bool achievementsToo) override;
  bool StoreStats() override;

  uint64_t CreateItem(uint32_t app, int32_t fileType) override;
  uint64_t SubscribeItem(uint64_t item) override;
  uint64_t UnsubscribeItem(uint64_t item) override;
  uint32_t NumSubscribedItems() override { return static_cast<uint32_t>(subscribed.size()); }
  uint64_t DownloadContentToLocation(uint64_t content, const char* path, uint32_t priority) override;
  bool UGCAvailable() override { return ugcPresent; }
  uint32_t GetSubscribedItems(uint64_t* items, uint32_t max) override;
  uint32_t GetItemState(uint64_t item) override;
  bool GetItemInstallInfo(uint64_t item, uint64_t* sizeOnDisk, char* folder, uint32_t capacity,
                          uint32_t* timeStamp) override;
  bool GetItemDownloadInfo(uint64_t item, uint64_t* downloaded, uint64_t* total) override;
  uint64_t RequestUGCDetails(uint64_t item, uint32_t maxAgeSeconds) override;
  uint64_t StartItemUpdate(uint32_t app, uint64_t item) override;
  bool SetItemTitle(uint64_t update, const char* title) override;
  bool SetItemDescription(uint64_t update, const char* description) override;
  bool SetItemVisibility(uint64_t update, int32_t visibility) override;
  bool SetItemTags(uint64_t update, const std::vector<std::string>& tags) override;
  bool SetItemContent(uint64_t update, const char* folder) override;
  bool SetItemPreview(uint64_t update, const char* file) override;
  uint64_t SubmitItemUpdate(uint64_t update, const char* changeNote) override;
  int32_t GetItemUpdateProgress(uint64_t update, uint64_t* processed, uint64_t* total) override;
  uint64_t CreateQueryAllUGCRequest(int32_t queryType, int32_t matchingType, uint32_t creatorApp,
                                    uint32_t consumerApp, uint32_t page) override;
  uint64_t CreateQueryUserUGCRequest(uint32_t account, int32_t listType, int32_t matchingType, int32_t sortOrder,
                                     uint32_t creatorApp, uint32_t consumerApp, uint32_t page) override;
  bool AddRequiredTag(uint64_t query, const char* tag) override { return Setting(query, "required:", tag); }
  bool AddExcludedTag(uint64_t query, const char* tag) override { return Setting(query, "excluded:", tag); }
  bool SetReturnLongDescription(uint64_t query, bool on) override { return Setting(query, "long:", on ? "1" : "0"); }
  bool SetReturnTotalOnly(uint64_t query, bool on) override { return Setting(query, "total_only:", on ? "1" : "0"); }
  bool SetAllowCachedResponse(uint64_t query, uint32_t maxAge) override {
    return Setting(query, "cached:", std::to_string(maxAge));
  }
  bool SetCloudFileNameFilter(uint64_t query, const char* name) override { return Setting(query, "file:", name); }
  bool SetMatchAnyTag(uint64_t query, bool on) override { return Setting(query, "any_tag:", on ? "1" : "0"); }
  bool SetSearchText(uint64_t query, const char* text) override { return Setting(query, "search:", text); }
  bool SetRankedByTrendDays(uint64_t query, uint32_t days) override {
    return Setting(query, "trend:", std::to_string(days));
  }
  uint64_t SendQueryUGCRequest(uint64_t query) override;
  bool GetQueryUGCResult(uint64_t query, uint32_t index, SteamUGCDetails* details) override;
  bool ReleaseQueryUGCRequest(uint64_t query) override;

  uint64_t FindLeaderboard(const char* name) override;
  uint64_t FindOrCreateLeaderboard(const char* name, int32_t sortMethod, int32_t displayType) override;
  std::string LeaderboardName(uint64_t board) override;
  uint64_t DownloadLeaderboardEntries(uint64_t board, int32_t request, int32_t start, int32_t end) override;
  bool GetDownloadedLeaderboardEntry(uint64_t entries, int32_t index, SteamLeaderboardEntry* entry,
                                     int32_t* details, int32_t maxDetails) override;
  uint64_t UploadLeaderboardScore(uint64_t board, int32_t method, int32_t score, const int32_t* details,
                                  int32_t count) override;

  void (*warningHook)(int32_t, const char*) = nullptr;

 private:
  const Board* BoardOf(uint64_t handle) const;
  Update* UpdateOf(uint64_t handle);
  // Records "<what><value>" on a live query; false for an unknown or released one.
  bool Setting(uint64_t query, const char* what, const std::string& value);
  uint64_t m_nextHandle = 9000;  // update and query handles
  uint64_t m_nextCall = 1000;
  uint64_t m_nextBoard = 1;
  std::deque<std::function<void(SteamSink*)>> m_pending;
};

// Installs a scripted back end for a scope and puts the previous one back.
class ScriptedSteamScope {
 public:
  ScriptedSteamScope() { Steam_SetBackend(&backend); }
  ~ScriptedSteamScope() { Steam_SetBackend(nullptr); }
  ScriptedSteamScope(const ScriptedSteamScope&) = delete;
  ScriptedSteamScope& operator=(const ScriptedSteamScope&) = delete;

  ScriptedSteamBackend backend;
};
