// Stand-in for the platform services, game options, languages and asset
// tags: the OPTN, LANG and TAGS chunks are not read (the options keep their
// defaults), the platform family registers no built-ins, and the per-frame
// step has no service to run. What qbg_player_run stores for the relaunch is
// kept as given.
#include <cstring>

#include "Files/Function/Function_Families.h"
#include "Files/Function/Qubo_Functions.h"
#include "Files/Language/Language_Manager.h"
#include "Files/Option/Option_Main.h"
#include "Files/Stubs/StandIn.h"
#include "Files/Tags/TagManager.h"
#include "Platform/MemoryManager.h"

GameOptions g_GameOptions;
PlayerRunRequest g_PlayerRun = {};

namespace {

constinit StandIn s_standIn("Platform services");

void Replace(char** field, const char* text) {
  if (*field) MEM_FREE(*field);
  *field = nullptr;
  if (!text) return;
  size_t n = std::strlen(text);
  *field = static_cast<char*>(MEM_ALLOC(n + 1));
  std::memcpy(*field, text, n + 1);
}

}  // namespace

void Option_SetDefaults() {
  const bool newAudio = g_GameOptions.UseNewAudio;
  g_GameOptions = GameOptions{};
  g_GameOptions.UseNewAudio = newAudio;
}
bool Option_Load(uint8_t*, uint32_t, uint8_t*) { return s_standIn.IgnoreChunk("OPTN"); }
bool Language_Load(uint8_t*, uint32_t, uint8_t*) { return s_standIn.IgnoreChunk("LANG"); }
bool Tag_Load(uint8_t*, uint32_t, uint8_t*) { return s_standIn.IgnoreChunk("TAGS"); }

void Qubo_Tick() { s_standIn.Missing(); }
void Qubo_RegisterPauseEvent() { s_standIn.Missing(); }
void Qubo_Shutdown() { s_standIn.Missing(); }

void InitPushFunctions() { s_standIn.Missing(); }
void InitQuboFunctions() { s_standIn.Missing(); }
void InitLiveTileFunctions() { s_standIn.Missing(); }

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
