/*
 * Keeps the two window options and the four texts of a relaunch request in globals; Replace does
 * the storing and the freeing of each text, so g_PlayerRun owns its copies.
 */
#include "Files/Stubs/PlatformServicesStub.h"

#include <cstring>

#include "Platform/MemoryManager.h"

bool g_OptionShowCursor = true;
bool g_OptionAllowFullscreenKey = true;
PlayerRunRequest g_PlayerRun = {};

void Qubo_RegisterPauseEvent() {}

namespace {
// The old text is freed before the new one is read, so text must not point into the field's own
// string.
void Replace(char** field, const char* text) {
  if (*field) MEM_FREE(*field);
  *field = nullptr;
  if (!text) return;
  size_t n = std::strlen(text);
  *field = static_cast<char*>(MEM_ALLOC(n + 1));
  // n + 1 takes the terminator along: "abc" has n = 3 and copies 4 bytes.
  std::memcpy(*field, text, n + 1);
}
}  // namespace

void PlayerRun_Store(const char* gameFile, const char* saveFolder, const char* returnSaveFolder,
                     const char* exitFile) {
  Replace(&g_PlayerRun.gameFile, gameFile);
  Replace(&g_PlayerRun.saveFolder, saveFolder);
  Replace(&g_PlayerRun.returnSaveFolder, returnSaveFolder);
  Replace(&g_PlayerRun.exitFile, exitFile);
}

void PlayerRun_FreeGameAndExit() {
  Replace(&g_PlayerRun.gameFile, nullptr);
  Replace(&g_PlayerRun.exitFile, nullptr);
}

void PlayerRun_FreeReturnSaveFolder() { Replace(&g_PlayerRun.returnSaveFolder, nullptr); }
