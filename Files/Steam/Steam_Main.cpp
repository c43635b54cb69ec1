// The Steam connection: loading the library, binding its entry points,
// starting the API and the feature modules, the pump and shutdown.
#include "Files/Steam/Steam_Main.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Files/IO/FileAccess.h"
#include "Platform/GameData.h"
#include "Files/Steam/Steam_RemoteStorage.h"
#include "Files/Steam/Steam_UGC.h"
#include "Files/Steam/Steam_UserStats.h"
#include "Linux/Folders.h"
#include "Linux/Steam/SteamLayer.h"
#include "Platform/Console.h"
#include "Platform/Thread.h"

namespace {

// BindEntryPoints looks these up one by one, and a single missing name makes LoadSteamLib fail, so
// an entry added here becomes a condition for starting Steam at all.
constexpr const char* kEntryPoints[] = {
    "SteamAPI_Init",           "SteamAPI_InitSafe",          "SteamClient",
    "SteamAPI_RunCallbacks",   "SteamAPI_Shutdown",          "SteamAPI_GetHSteamUser",
    "SteamAPI_GetHSteamPipe",  "SteamAPI_RegisterCallback",  "SteamAPI_UnregisterCallback",
    "SteamAPI_RegisterCallResult", "SteamAPI_UnregisterCallResult",
};

bool s_initialised = false;
// Latches a failed start so that later Steam_Init calls return at once; only Steam_ForgetFailure
// clears it.
bool s_initFailed = false;
// Tracked apart from s_initialised, because the library can be loaded while binding or InitSafe
// fails, and it must then still be unloaded.
bool s_loaded = false;
// Points at string literals, so there is nothing to free; null means that no reason has been
// recorded.
const char* s_failureText = nullptr;
bool s_overlayActive = false;
bool s_screenshotRequested = false;

// Hands what the API delivers to the modules.
class Sink final : public SteamSink {
 public:
  void OnStatsReceived(uint64_t gameId, int32_t result) override { Steam_UserStats_OnStatsReceived(gameId, result); }
  void OnStatsStored(uint64_t gameId, int32_t result) override { Steam_UserStats_OnStatsStored(gameId, result); }
  void OnAchievementStored(uint64_t gameId) override { Steam_UserStats_OnAchievementStored(gameId); }
  void OnOverlayActivated(bool active) override {
    // Stored before the notification, so code that asks Steam_IsOverlayActivated while being
    // notified sees the new state.
    s_overlayActive = active;
    Steam_OverlayNotification(active);
  }
  // A flag and not a counter: two requests before the next read are reported as one.
  void OnScreenshotRequested() override { s_screenshotRequested = true; }
  void OnLeaderboardFound(uint64_t call, bool ioFailure, uint64_t board, bool found) override {
    Steam_UserStats_OnLeaderboardFound(call, ioFailure, board, found);
  }
  void OnScoresDownloaded(uint64_t call, bool ioFailure, uint64_t board, uint64_t entries, int32_t count) override {
    Steam_UserStats_OnScoresDownloaded(call, ioFailure, board, entries, count);
  }
  void OnScoreUploaded(uint64_t call, bool ioFailure, bool success, uint64_t board, int32_t score,
                       bool changed) override {
    Steam_UserStats_OnScoreUploaded(call, ioFailure, success, board, score, changed);
  }
  void OnFileShared(uint64_t call, bool ioFailure, int32_t result) override {
    Steam_RemoteStorage_OnFileShared(call, ioFailure, result);
  }
  void OnWorkshopFilePublished(uint64_t call, bool ioFailure, int32_t result) override {
    Steam_RemoteStorage_OnWorkshopFilePublished(call, ioFailure, result);
  }
  void OnItemCreated(uint64_t call, bool ioFailure, int32_t result, bool legal, uint64_t item) override {
    Steam_UGC_OnItemCreated(call, ioFailure, result, legal, item);
  }
  void OnItemSubscription(uint64_t call, bool ioFailure, int32_t result, uint64_t item) override {
    Steam_UGC_OnItemSubscription(call, ioFailure, result, item);
  }
  void OnContentDownloaded(uint64_t call, bool ioFailure, int32_t result, uint64_t content,
                           const std::string& fileName) override {
    Steam_UGC_OnContentDownloaded(call, ioFailure, result, content, fileName);
  }
  void OnItemUpdateSubmitted(uint64_t call, bool ioFailure, int32_t result, bool legal) override {
    Steam_UGC_OnItemUpdateSubmitted(call, ioFailure, result, legal);
  }
  void OnQueryCompleted(uint64_t call, bool ioFailure, uint64_t query, int32_t result, uint32_t numResults,
                        uint32_t totalMatching, bool cached) override {
    Steam_UGC_OnQueryCompleted(call, ioFailure, query, result, numResults, totalMatching, cached);
  }
  void OnItemDetails(uint64_t call, bool ioFailure, const SteamUGCDetails& details, bool cached) override {
    Steam_UGC_OnItemDetails(call, ioFailure, details, cached);
  }
  void OnItemSubscribed(uint32_t app, uint64_t item) override { Steam_UGC_OnItemSubscribed(app, item); }
  void OnItemUnsubscribed(uint32_t app, uint64_t item) override { Steam_UGC_OnItemUnsubscribed(app, item); }
  void OnItemInstalled(uint32_t app, uint64_t item) override { Steam_UGC_OnItemInstalled(app, item); }
};
Sink s_sink;

void WarningHook(int32_t, const char* text) {
  // The "%s" keeps percent signs in Steam's own text from being taken as format specifiers.
  if (text) g_ReleaseConsole->Output("%s", text);
}

bool BindEntryPoints() {
  bool all = true;
  for (const char* name : kEntryPoints) {
    int32_t error = 0;
    if (!Steam_Backend()->BindEntryPoint(name, &error)) {
      g_ReleaseConsole->Output("ERROR: Failed to find function %s error %d\n", name, error);
      // The loop goes on after a miss, so a single run logs every missing name.
      all = false;
    }
  }
  return all;
}

bool LoadSteamLib() {
  int32_t error = 0;
  if (!Steam_Backend()->LoadLibrary(File_ProgramFolder().c_str(), &error)) {
    g_ReleaseConsole->Output("ERROR: Failed to load steam_api.dll error %d\n", error);
    s_failureText = "Error loading steam_api.dll";
    return false;
  }
  // Set before binding, so that UnloadLib releases the library when an entry point is missing.
  s_loaded = true;
  if (BindEntryPoints()) return true;
  s_failureText = "Failed to find steam api functions";
  return false;
}

void UnloadLib() {
  if (s_loaded) Steam_Backend()->UnloadLibrary();
  s_loaded = false;
}

bool SteamInitApi() {
  SteamBackend* api = Steam_Backend();
  g_ReleaseConsole->Output("Steam - SteamAPI_InitSafe\n");
  if (!api->InitSafe()) {
    g_ReleaseConsole->Output("SteamAPI_InitSafe() failed\n");
    s_failureText = "Steam must be running to play this game (SteamAPI_InitSafe() failed)";
    return false;
  }
  // Reached only after InitSafe succeeded. The context comes before the hooks and module starts,
  // so that these find the API ready.
  api->CreateContext();
  g_ReleaseConsole->Output("Steam - SteamClient()->SetWarningMessageHook()\n");
  api->SetWarningHook(&WarningHook);
  g_ReleaseConsole->Output("Steam - Steam_UserStats_Init()\n");
  Steam_UserStats_Init();
  g_ReleaseConsole->Output("Steam - Steam_RemoteStorage_Init()\n");
  Steam_RemoteStorage_Init();
  g_ReleaseConsole->Output("Steam - Steam_Screenshots_Init()\n");
  // Steam_Shutdown leaves this flag and the overlay flag as they were, so both are reset here to
  // keep an earlier session's state from showing through.
  s_screenshotRequested = false;
  // With the hook on, Steam sends a request instead of taking the picture itself; it arrives at
  // OnScreenshotRequested.
  api->HookScreenshots(true);
  g_ReleaseConsole->Output("Steam - Steam_Friends_Init()\n");
  s_overlayActive = false;
  g_ReleaseConsole->Output("Steam - Steam_UGC_Init()\n");
  Steam_UGC_Init();
  // Set last, so Steam_Update and the script built-ins stay off until the modules have started.
  // The module starts above therefore run while Steam_IsInitialised() is still false.
  s_initialised = true;
  g_ReleaseConsole->Output("g_bSteamInitialised being set to true");
  return true;
}

}  // namespace

void Steam_Init() {
  if (s_initialised || s_initFailed) {
    g_ReleaseConsole->Output("Steam already initialised\n");
    return;
  }
  // The sign selects a mode: 480 writes "480" to steam_appid.txt, -480 logs 480 but writes no
  // file, and 0 skips Steam altogether. The 0 case marks no failure, so a later call can still
  // start.
  const int32_t signedId = static_cast<int32_t>(g_SteamAppId);
  if (signedId == 0) return;
  std::string path = Folder_GetProgramFolder();
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  // Trailing slashes are gone by now, so /games/demo// becomes /games/demo/steam_appid.txt.
  path += "/steam_appid.txt";
  g_ReleaseConsole->Output("steamfile:%s\n", path.c_str());
  if (signedId < 0) {
    g_ReleaseConsole->Output("Steam being initialised with appId %d\n", static_cast<int32_t>(-int64_t(signedId)));
  } else {
    const std::string text = std::to_string(signedId);
    // The Steam API looks for this file as it initialises, so it is written before SteamInitApi
    // runs. A failed write is only logged and the start goes on.
    if (!File_WriteWholeUtf8(path.c_str(), text.data(), text.size()))
      g_ReleaseConsole->Output("Failed to open %s\n", path.c_str());
  }
  g_ReleaseConsole->Output("Steam_Init\n");
  if (LoadSteamLib()) {
    const bool ok = SteamInitApi();
    g_ReleaseConsole->Output("Steam_Init\n");
    if (ok) {
      g_ReleaseConsole->Output("LoadSteamLib and _steamInit both ok\n");
      return;
    }
  } else {
    g_ReleaseConsole->Output("Failed LoadSteamLib() call: %s\n", s_failureText ? s_failureText : "");
  }
  s_initFailed = true;
  if (s_failureText)
    g_ReleaseConsole->Output("SteamInit failed: %s\n", s_failureText);
  else
    g_ReleaseConsole->Output("SteamInit failed with no msg\n");
  // Serves each failing path: it releases the library after a binding or InitSafe failure and does
  // nothing when loading itself failed.
  UnloadLib();
}

bool Steam_IsInitialised() { return s_initialised; }
// Makes another Steam_Init attempt possible after a failure; a running connection is not affected.
void Steam_ForgetFailure() {
  s_initFailed = false;
  s_failureText = nullptr;
}
bool Steam_IsOverlayActivated() { return s_overlayActive; }
bool Steam_IsScreenshotRequested() {
  // Copied before the flag is cleared, so each request is reported once.
  const bool requested = s_screenshotRequested;
  s_screenshotRequested = false;
  return requested;
}

void Steam_Update() {
  if (!s_initialised) return;
  // The sink's methods run inside this call, so the stats tick after it already works with what
  // this pump delivered.
  Steam_Backend()->RunCallbacks(&s_sink);
  Steam_UserStats_Tick();
}

void Steam_Shutdown() {
  if (!s_initialised) {
    g_DebugConsole->Output("Not shutting down steam as it is not initialised\n");
    return;
  }
  g_DebugConsole->Output("Steam_Shutdown1\n");
  Steam_UserStats_Shutdown();
  g_DebugConsole->Output("Steam_Shutdown2\n");
  Steam_RemoteStorage_Shutdown();
  g_DebugConsole->Output("Steam_Shutdown3\n");
  Steam_Backend()->HookScreenshots(false);
  g_DebugConsole->Output("Steam_Shutdown4\n");
  g_DebugConsole->Output("Steam_Shutdown5\n");
  Steam_UGC_Shutdown();
  g_DebugConsole->Output("Steam_Shutdown6\n");
  // The modules and the screenshot hook are taken down first, while the API is still there to be
  // called.
  Steam_Backend()->ShutdownApi();
  g_DebugConsole->Output("Steam_Shutdown7\n");
  // Cleared only now, so module shutdown code still sees Steam as initialised. No failure is
  // marked, so Steam_Init may connect again later.
  s_initialised = false;
  g_DebugConsole->Output("Steam_Shutdown8\n");
  // Has to follow ShutdownApi, whose code lives in the library being unloaded.
  UnloadLib();
  g_DebugConsole->Output("Steam_Shutdown9\n");
  Thread_Sleep(1000);
}
