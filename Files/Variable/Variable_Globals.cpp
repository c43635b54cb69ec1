// The game-wide values behind score, lives, health, the captions, the cursor,
// the transition kind and the working directory, and the folder texts.
#include "Files/Variable/Variable_Globals.h"

#include <cstring>
#include <initializer_list>
#include <string>

#include "Files/Code/RefString.h"
#include "Platform/Console.h"
#include "Platform/EngineOptions.h"

// Holds the game-wide values as plain globals and gives them their starting state.
// Variable_ResetGameValues restores the numbers and builds the three captions, which start as
// null; Variable_FreeGameValues releases them and sets them back to null, so a later reset can
// build them afresh. The working directory has its own cycle: it is computed from the game file
// path while empty, and clearing it allows a new computation.
int32_t g_Score = 0;
int32_t g_Lives = -1;
double g_Health = 100.0;
bool g_ShowScore = true;
bool g_ShowLives = false;
bool g_ShowHealth = false;
bool g_CaptionsSet = false;
RefString* g_CaptionScore = nullptr;
RefString* g_CaptionLives = nullptr;
RefString* g_CaptionHealth = nullptr;
int32_t g_CursorSprite = -1;
int32_t g_TransitionKind = 0;
bool g_ArgumentRelative = false;
std::string g_WorkingDirectory;

namespace {
void SetCaption(RefString** record, const char* text) {
  // The old text gives up its reference before the pointer is overwritten, so repeated resets do
  // not pile up captions.
  if (*record) RefString_Release(*record);
  *record = RefString_Make(text, static_cast<int32_t>(std::strlen(text)));
}
}  // namespace

void Variable_ResetGameValues() {
  g_Score = 0;
  g_Lives = -1;
  g_Health = 100.0;
  g_ShowScore = true;
  g_ShowLives = false;
  g_ShowHealth = false;
  g_CursorSprite = -1;
  g_TransitionKind = 0;
  SetCaption(&g_CaptionScore, "Score: '");
  SetCaption(&g_CaptionLives, "Lives: ");
  SetCaption(&g_CaptionHealth, "Health: ");
}

void Variable_FreeGameValues() {
  for (RefString** record : {&g_CaptionScore, &g_CaptionLives, &g_CaptionHealth}) {
    if (*record) RefString_Release(*record);
    *record = nullptr;
  }
}

void Variable_InitWorkingDirectory() {
  if (!g_WorkingDirectory.empty()) return;
  const std::string& path = g_EngineOptions.GameFilePath;
  size_t sep = path.rfind('/');
  if (sep == std::string::npos) sep = path.rfind('\\');
  // No separator, or one only at position 0 as in "/game", leaves the directory empty.
  if (sep == std::string::npos || sep == 0) {
    g_WorkingDirectory.clear();
    return;
  }
  // sep + 1 keeps the separator: "/a/b.win" has sep 2 and gives "/a/".
  g_WorkingDirectory = path.substr(0, sep + 1);
  const std::string line(73, '#');
  g_LoaderConsole->Output("%s\n", line.c_str());
  g_LoaderConsole->Output("####!!!!$$$$$$ pwd - %s\n", g_WorkingDirectory.c_str());
  g_LoaderConsole->Output("%s\n", line.c_str());
}

void Variable_ResetWorkingDirectory() { g_WorkingDirectory.clear(); }

void Variable_MakeFolderValue(RValue* out, const char* path) {
  std::string folder = path ? path : "";
  // The empty test must come first, since back() on an empty string is undefined.
  if (folder.empty() || (folder.back() != '/' && folder.back() != '\\')) folder.push_back('/');
  RValue_SetString(out, folder.c_str());
}
