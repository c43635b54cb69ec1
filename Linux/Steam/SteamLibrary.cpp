// The library back end: the store's API shared object, loaded from the program
// folder with dlopen and reached through its flat entry points. What the
// engine needs beyond the connection (the versioned interfaces) is not bound
// here: those calls answer "not available".
#include <dlfcn.h>

#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "Linux/Folders.h"
#include "Linux/Steam/SteamLayer.h"

const char* const kSteamLibraryFile = "libsteam_api.so";

namespace {

class LibrarySteamBackend final : public SteamBackend {
 public:
  bool LoadLibrary(int32_t* error) override {
    std::string path = Folder_GetProgramFolder();
    if (!path.empty() && path.back() != '/') path += '/';
    path += kSteamLibraryFile;
    errno = 0;
    m_module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_module) *error = errno != 0 ? errno : ENOENT;
    return m_module != nullptr;
  }
  bool BindEntryPoint(const char* name, int32_t* error) override {
    void* entry = m_module ? dlsym(m_module, name) : nullptr;
    if (!entry) {
      *error = ENOENT;
      return false;
    }
    m_entries[name] = entry;
    return true;
  }
  bool InitSafe() override {
    auto init = reinterpret_cast<bool (*)()>(Entry("SteamAPI_InitSafe"));
    return init && init();
  }
  void CreateContext() override {}
  void SetWarningHook(void (*)(int32_t, const char*)) override {}
  void RunCallbacks(SteamSink*) override {
    if (auto run = reinterpret_cast<void (*)()>(Entry("SteamAPI_RunCallbacks"))) run();
  }
  void ShutdownApi() override {
    if (auto stop = reinterpret_cast<void (*)()>(Entry("SteamAPI_Shutdown"))) stop();
  }
  void UnloadLibrary() override {
    if (m_module) dlclose(m_module);
    m_module = nullptr;
    m_entries.clear();
  }

  bool LoggedOn() override { return false; }
  uint64_t UserSteamId() override { return 0; }
  uint32_t AppId() override { return 0; }
  std::string PersonaName() override { return {}; }
  std::string FriendPersonaName(uint64_t) override { return {}; }
  std::string GameLanguage() override { return {}; }
  std::string AvailableLanguages() override { return {}; }
  bool OverlayEnabled() override { return false; }
  void ActivateOverlay(const char*) override {}
  void ActivateOverlayWebPage(const char*) override {}
  void ActivateOverlayStore(uint32_t) override {}
  void ActivateOverlayUser(const char*, uint64_t) override {}
  void HookScreenshots(bool) override {}
  bool WriteScreenshot(const void*, uint32_t, int32_t, int32_t) override { return false; }
  bool CloudEnabledForApp() override { return false; }
  bool CloudEnabledForAccount() override { return false; }
  bool Quota(uint64_t*, uint64_t*) override { return false; }
  bool FileExists(const char*) override { return false; }
  bool FilePersisted(const char*) override { return false; }
  bool FileDelete(const char*) override { return false; }
  int32_t FileSize(const char*) override { return 0; }
  bool FileWrite(const char*, const void*, int32_t) override { return false; }
  int32_t FileRead(const char*, void*, int32_t) override { return 0; }
  uint64_t FileShare(const char*) override { return 0; }
  uint64_t PublishWorkshopFile(const char*, const char*, uint32_t, const char*, const char*) override { return 0; }
  bool RequestUserInformation(uint64_t) override { return true; }
  uint32_t AddScreenshotToLibrary(const char*, int32_t, int32_t) override { return 0; }
  bool RequestCurrentStats() override { return false; }
  bool SetAchievement(const char*) override { return false; }
  bool GetAchievement(const char*, bool*) override { return false; }
  bool ClearAchievement(const char*) override { return false; }
  bool SetStatInt(const char*, int32_t) override { return false; }
  bool SetStatFloat(const char*, float) override { return false; }
  bool UpdateAvgRateStat(const char*, float, double) override { return false; }
  bool GetStatInt(const char*, int32_t*) override { return false; }
  bool GetStatFloat(const char*, float*) override { return false; }
  bool ResetAllStats(bool) override { return false; }
  bool StoreStats() override { return false; }
  uint64_t CreateItem(uint32_t, int32_t) override { return 0; }
  uint64_t SubscribeItem(uint64_t) override { return 0; }
  uint64_t UnsubscribeItem(uint64_t) override { return 0; }
  uint32_t NumSubscribedItems() override { return 0; }
  uint64_t DownloadContentToLocation(uint64_t, const char*, uint32_t) override { return 0; }
  bool UGCAvailable() override { return false; }
  uint32_t GetSubscribedItems(uint64_t*, uint32_t) override { return 0; }
  uint32_t GetItemState(uint64_t) override { return 0; }
  bool GetItemInstallInfo(uint64_t, uint64_t*, char* folder, uint32_t capacity, uint32_t*) override {
    if (folder && capacity) folder[0] = '\0';
    return false;
  }
  bool GetItemDownloadInfo(uint64_t, uint64_t*, uint64_t*) override { return false; }
  uint64_t RequestUGCDetails(uint64_t, uint32_t) override { return 0; }
  uint64_t StartItemUpdate(uint32_t, uint64_t) override { return 0; }
  bool SetItemTitle(uint64_t, const char*) override { return false; }
  bool SetItemDescription(uint64_t, const char*) override { return false; }
  bool SetItemVisibility(uint64_t, int32_t) override { return false; }
  bool SetItemTags(uint64_t, const std::vector<std::string>&) override { return false; }
  bool SetItemContent(uint64_t, const char*) override { return false; }
  bool SetItemPreview(uint64_t, const char*) override { return false; }
  uint64_t SubmitItemUpdate(uint64_t, const char*) override { return 0; }
  int32_t GetItemUpdateProgress(uint64_t, uint64_t* processed, uint64_t* total) override {
    *processed = *total = 0;
    return 0;
  }
  uint64_t CreateQueryAllUGCRequest(int32_t, int32_t, uint32_t, uint32_t, uint32_t) override { return 0; }
  uint64_t CreateQueryUserUGCRequest(uint32_t, int32_t, int32_t, int32_t, uint32_t, uint32_t, uint32_t) override {
    return 0;
  }
  bool AddRequiredTag(uint64_t, const char*) override { return false; }
  bool AddExcludedTag(uint64_t, const char*) override { return false; }
  bool SetReturnLongDescription(uint64_t, bool) override { return false; }
  bool SetReturnTotalOnly(uint64_t, bool) override { return false; }
  bool SetAllowCachedResponse(uint64_t, uint32_t) override { return false; }
  bool SetCloudFileNameFilter(uint64_t, const char*) override { return false; }
  bool SetMatchAnyTag(uint64_t, bool) override { return false; }
  bool SetSearchText(uint64_t, const char*) override { return false; }
  bool SetRankedByTrendDays(uint64_t, uint32_t) override { return false; }
  uint64_t SendQueryUGCRequest(uint64_t) override { return 0; }
  bool GetQueryUGCResult(uint64_t, uint32_t, SteamUGCDetails*) override { return false; }
  bool ReleaseQueryUGCRequest(uint64_t) override { return false; }
  uint64_t FindLeaderboard(const char*) override { return 0; }
  uint64_t FindOrCreateLeaderboard(const char*, int32_t, int32_t) override { return 0; }
  std::string LeaderboardName(uint64_t) override { return {}; }
  uint64_t DownloadLeaderboardEntries(uint64_t, int32_t, int32_t, int32_t) override { return 0; }
  bool GetDownloadedLeaderboardEntry(uint64_t, int32_t, SteamLeaderboardEntry*, int32_t*, int32_t) override {
    return false;
  }
  uint64_t UploadLeaderboardScore(uint64_t, int32_t, int32_t, const int32_t*, int32_t) override { return 0; }

 private:
  void* Entry(const char* name) const {
    auto it = m_entries.find(name);
    return it == m_entries.end() ? nullptr : it->second;
  }
  void* m_module = nullptr;
  std::map<std::string, void*> m_entries;
};

LibrarySteamBackend s_library;
SteamBackend* s_backend = nullptr;

}  // namespace

SteamBackend* Steam_Backend() { return s_backend ? s_backend : &s_library; }
void Steam_SetBackend(SteamBackend* backend) { s_backend = backend; }
