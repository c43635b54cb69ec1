/*
 * Passes cloud file, workshop publishing, screenshot, overlay and persona name requests on to the
 * Steam backend. Publishing runs in steps: Steam_PublishWorkshopFile shares the file and an
 * optional preview, Steam_RemoteStorage_OnFileShared counts the answers down, and the last one
 * starts the publish call that Steam_RemoteStorage_OnWorkshopFilePublished ends. s_publish holds
 * that one publish, while s_shareHandlers tells its shares from those of Steam_FileShare. None of
 * the functions checks that the connection is up, so callers must have asked Steam_IsInitialised
 * first.
 */
#include "Files/Steam/Steam_RemoteStorage.h"

#include <map>
#include <string>
#include <vector>

#include "Files/IO/FileAccess.h"
#include "Files/Steam/Steam_Main.h"
#include "Files/Steam/Steam_UserStats.h"
#include "Files/Support/Support_Async.h"
#include "Files/Support/Support_DsPools.h"
#include "Linux/Steam/SteamLayer.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

namespace {

// Fills the text place of a DsMap_CreateWithPairs triple whose value is a number.
const char* const kNone = nullptr;

struct PublishState {
  bool inProgress = false;
  // Shares not answered yet: 1 for the file alone, 2 with a preview. The publish call goes out
  // when this reaches 0.
  int32_t pendingShares = 0;
  bool shareFailed = false;
  std::string file, preview, title, description;
};

PublishState s_publish;
std::map<uint64_t, bool> s_shareHandlers;  // call -> part of the publish flow
// Zero while no publish call is running, which is why a zero call id is turned down when an answer
// comes in.
uint64_t s_publishCall = 0;

SteamBackend* Api() { return Steam_Backend(); }

// Records which flow a share belongs to, so that its answer can be routed; a zero call id is not
// recorded.
void BindShare(uint64_t call, bool publishFlow) {
  if (call != 0) s_shareHandlers[call] = publishFlow;
}

// The local file in the save area, else in the program folder; empty when in neither.
std::string LocalPath(const char* name) {
  char path[4096];
  // The save area is asked first, so a file saved there wins over one of the same name in the
  // program folder.
  if (File_SaveExists(name) && File_SavePath(path, sizeof path, name) == 0 && path[0]) return path;
  if (File_BundleExists(name) && File_BundlePath(path, sizeof path, name) == 0 && path[0]) return path;
  return {};
}

}  // namespace

void Steam_RemoteStorage_Init() {
  s_publish = PublishState{};
  s_shareHandlers.clear();
  s_publishCall = 0;
}

void Steam_RemoteStorage_Shutdown() { Steam_RemoteStorage_Init(); }

void Steam_RemoteStorage_OnFileShared(uint64_t call, bool ioFailure, int32_t result) {
  auto it = s_shareHandlers.find(call);
  if (it == s_shareHandlers.end()) return;
  const bool publishFlow = it->second;
  // Erased before the answer is handled, so one call can lower pendingShares just once.
  s_shareHandlers.erase(it);
  if (!publishFlow) {
    if (ioFailure)
      g_ReleaseConsole->Output("File share failed : IO Failure\n");
    else if (result != 1)
      g_ReleaseConsole->Output("File share failed with error: %d\n", result);
    else
      g_ReleaseConsole->Output("File share success\n");
    return;
  }
  if (ioFailure) {
    g_ReleaseConsole->Output("File share failed: IO Failure\n");
    s_publish.shareFailed = true;
  } else if (result != 1) {
    g_ReleaseConsole->Output("File share failed with error: %d\n", result);
    s_publish.shareFailed = true;
  } else {
    g_ReleaseConsole->Output("File share success\n");
  }
  // With a preview the count goes 2, 1, 0: the first answer returns here even if it failed, and
  // shareFailed remembers the failure until the second one is in.
  if (--s_publish.pendingShares != 0) return;
  // One failed share gives up the whole publish; clearing inProgress lets the script start
  // another.
  if (s_publish.shareFailed) {
    s_publish.inProgress = false;
    return;
  }
  // inProgress stays set here, since the publish is over when this second call is answered.
  s_publishCall = Api()->PublishWorkshopFile(s_publish.file.c_str(), s_publish.preview.c_str(), Api()->AppId(),
                                             s_publish.title.c_str(), s_publish.description.c_str());
}

void Steam_RemoteStorage_OnWorkshopFilePublished(uint64_t call, bool ioFailure, int32_t result) {
  if (call == 0 || call != s_publishCall) return;
  s_publishCall = 0;
  if (result == 1 && !ioFailure)
    g_ReleaseConsole->Output("workshop publish success\n");
  else
    g_ReleaseConsole->Output("Error publishing to workshop - error code %d\n", result);
  // Cleared on success and failure alike, or each later publish would be refused as already in
  // progress.
  s_publish.inProgress = false;
}

int32_t Steam_FileExists(const char* name) { return Api()->FileExists(name) ? 1 : 0; }
int32_t Steam_FilePersisted(const char* name) { return Api()->FilePersisted(name) ? 1 : 0; }
int32_t Steam_FileDelete(const char* name) { return Api()->FileDelete(name) ? 1 : 0; }
int32_t Steam_FileSize(const char* name) { return Api()->FileSize(name); }

bool Steam_FileRead(const char* name, std::string* text) {
  if (!Api()->FileExists(name)) {
    g_ReleaseConsole->Output("File read failed: file does not exist\n");
    return false;
  }
  const int32_t size = Api()->FileSize(name);
  // An empty file counts as a failed read, and text keeps what it held.
  if (size <= 0) return false;
  text->assign(size_t(size), '\0');
  // A short read fails as well, but by now text has been resized and overwritten.
  if (Api()->FileRead(name, text->data(), size) < size) return false;
  return true;
}

int32_t Steam_FileWrite(const char* name, const void* data, int32_t length) {
  return Api()->FileWrite(name, data, length) ? 1 : 0;
}

int32_t Steam_FileWriteFile(const char* cloudName, const char* localName) {
  const std::string path = LocalPath(localName);
  if (path.empty()) {
    g_ReleaseConsole->Output("Failed to find local file %s\n", localName);
    return 0;
  }
  size_t size = 0;
  char* block = File_ReadWholeUtf8(path.c_str(), &size);
  if (!block) {
    g_ReleaseConsole->Output("ERROR!!! :: Failed to open file: %s\n", path.c_str());
    return 0;
  }
  // The block belongs to this function and is freed after the write, whatever the write gives.
  const int32_t result = Steam_FileWrite(cloudName, block, static_cast<int32_t>(size));
  MemoryManager_Free(block);
  return result;
}

int32_t Steam_FileShare(const char* name) {
  if (!Api()->LoggedOn()) {
    g_ReleaseConsole->Output("File share failed: must be logged on\n");
    return 0;
  }
  if (!Api()->FileExists(name)) {
    g_ReleaseConsole->Output("File share failed: \"%s\" does not exist, must write first\n", name);
    return 0;
  }
  g_ReleaseConsole->Output("Uploading %s to cloud...\n", name);
  BindShare(Api()->FileShare(name), false);
  return 1;
}

// All checks come before the first share, so a refused publish leaves s_publish untouched.
int32_t Steam_PublishWorkshopFile(const char* file, const char* preview, const char* title,
                                  const char* description) {
  if (s_publish.inProgress) {
    g_ReleaseConsole->Output("Workshop publish already in progress...\n");
    return 0;
  }
  if (!Api()->FileExists(file)) {
    g_ReleaseConsole->Output("Write file \"%s\" to remote storage first\n", file);
    return 0;
  }
  // An empty preview name means there is no preview; it is then neither checked nor shared.
  if (preview[0] != '\0' && !Api()->FileExists(preview)) {
    g_ReleaseConsole->Output("Write file \"%s\" to remote storage first\n", preview);
    return 0;
  }
  if (!Api()->LoggedOn()) {
    g_ReleaseConsole->Output("Workshop publish error - user must be logged on\n");
    return 0;
  }
  g_ReleaseConsole->Output("workshop publish - uploading to cloud...\n");
  BindShare(Api()->FileShare(file), true);
  s_publish.pendingShares = 1;
  if (preview[0] != '\0') {
    BindShare(Api()->FileShare(preview), true);
    ++s_publish.pendingShares;
  }
  s_publish.inProgress = true;
  s_publish.shareFailed = false;
  // Copied into strings, because the texts are needed when the shares are answered, after this
  // call has returned.
  s_publish.file = file;
  s_publish.preview = preview;
  s_publish.title = title;
  s_publish.description = description;
  return 1;
}

int64_t Steam_SendScreenshot(const char* file, int32_t width, int32_t height) {
  const std::string path = LocalPath(file);
  if (path.empty()) {
    g_ReleaseConsole->Output("steam_send_screenshot: failed to find file %s\n", file);
    return -1;
  }
  return Api()->AddScreenshotToLibrary(path.c_str(), width, height);
}

void Steam_OverlayNotification(bool active) {
  g_ReleaseConsole->Output(active ? "Steam overlay now active\n" : "Steam overlay now inactive\n");
}

int32_t Steam_ActivateOverlay(int32_t dialog) {
  static const char* const kDialogs[] = {"Friends", "Community", "Players", "Settings", "OfficialGameGroup",
                                         "Achievements"};
  // The bounds match the six names above: 0 opens Friends and 5 opens Achievements.
  if (dialog < 0 || dialog > 5) return 0;
  Api()->ActivateOverlay(kDialogs[dialog]);
  return 1;
}

int32_t Steam_GetUserPersonaName(uint64_t user) {
  // True means Steam still has to fetch the user's data, so just the request id goes back. False
  // means the name is at hand, and the event is posted right away.
  if (Api()->RequestUserInformation(user)) return Http_TakeRequestId();
  const int32_t id = Http_TakeRequestId();
  const std::string name = Api()->FriendPersonaName(user);
  const int32_t map = DsMap_CreateWithPairs(3, "id", double(id), kNone, "event_type", 0.0, "user_persona_name",
                                            "persona_name", 0.0, name.c_str());
  // Added as an int64, since a double holds whole numbers exactly only up to 2^53 and Steam ids of
  // users are larger.
  DsMap_AddInt64(map, "steamid", static_cast<int64_t>(user));
  Async_PostEvent(map, ASYNC_SUBTYPE_STEAM);
  return id;
}
