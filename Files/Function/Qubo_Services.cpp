// The platform family's service built-ins on this platform: game-centre
// achievements and leaderboards, challenges, cloud saves, advertising,
// analytics and phone live tiles check and read their arguments and return a
// fixed result (there is no service behind them); runner control starts
// another game or reports how this one was started.
#include <cstdio>
#include <cstring>
#include <string>

#include "Files/Code/ArgReaders.h"
#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Code/RefString.h"
#include "Files/Function/Qubo_Achievements.h"
#include "Files/Function/Qubo_Functions.h"
#include "Files/Function/Qubo_Routines.h"
#include "Files/IO/FileAccess.h"
#include "Platform/RunState.h"
#include "Files/Support/Support_Async.h"
#include "Linux/Folders.h"
#include "Platform/Console.h"
#include "Platform/EngineOptions.h"
#include "Platform/MemoryManager.h"

namespace {

// Slots run from 0 to 4; 5 is the first number CheckAdSlot refuses above the range.
constexpr int32_t kAdSlots = 5;

void Real(RValue* result, double d) { RValue_SetReal(result, d); }

bool IsString(const RValue& v) { return v.Kind() == VALUE_STRING; }

// The checks of the posting built-ins: exactly two arguments, a name and a real.
bool CheckNameAndReal(int32_t argc, const RValue* args) {
  // The count is tested first because the type test below reads args[1], which a shorter call does
  // not have. Error_Report can return, so the false result is what stops the caller.
  if (argc != 2) {
    Error_Report("Illegal argument count");
    return false;
  }
  // Only VALUE_REAL passes for the second argument; a number held under another kind is refused.
  if (!IsString(args[0]) || args[1].Kind() != VALUE_REAL) {
    Error_Report("Illegal argument type");
    return false;
  }
  return true;
}

// Reports slots such as -1 and 5 and returns false. F_ads_move stops on that; the other callers
// want only the report and ignore the value.
bool CheckAdSlot(int32_t slot) {
  if (slot >= 0 && slot < kAdSlots) return true;
  Error_Report("Illegal advertising slot number");
  return false;
}

// The checks of the cloud saves: two arguments, at least one a string.
bool CheckCloudArguments(int32_t argc, const RValue* args) {
  if (argc != 2) {
    Error_Report("Illegal argument count");
    return false;
  }
  // Refuses the call only when neither argument is a string: ("a", 3) passes and (3, 4) does not.
  // Callers therefore cannot assume that both are strings.
  if (!IsString(args[0]) && !IsString(args[1])) {
    Error_Report("Illegal argument type");
    return false;
  }
  return true;
}

// The id the next asynchronous request will get.
double NextRequestId() { return double(Http_PeekRequestId()); }

// Carries its own newline and is printed through "%s", so the text is never treated as a format.
constexpr const char* kNoPhone = "Windows Phone functionality not supported on this platform\n";

void Tile(int32_t argc, const RValue* args, const char* name, const char* parameter) {
  // Exactly one string argument gets the platform notice. Otherwise the expected form is printed,
  // for example "incorrect arguments to winphone_tile_title( title )". Neither case raises a
  // script error.
  if (argc == 1 && IsString(args[0])) g_ReleaseConsole->Output("%s", kNoPhone);
  else g_ReleaseConsole->Output("incorrect arguments to %s( %s )\n", name, parameter);
}

std::string SavePath(const char* name) {
  char path[1024];
  File_SavePath(path, sizeof path, name);
  // The return value is a std::string with its own copy, so it outlives the local buffer.
  return path;
}

}  // namespace

// ---------------------------------------------------------------------------
// Achievements, leaderboards and challenges

TESSARO_BUILTIN(F_achievement_available) { Real(result, Achievement_IsAvailable() ? 1.0 : 0.0); }
TESSARO_BUILTIN(F_achievement_login_status) { Real(result, 0.0); }
// Leaves result unwritten, as the other empty bodies below do, so the caller must have given it a
// valid value beforehand.
TESSARO_BUILTIN(F_achievement_login) {}
TESSARO_BUILTIN(F_achievement_logout) {}

// The 0 is stored before the checks so that a refused call also yields a defined real.
TESSARO_BUILTIN(F_achievement_post) {
  Real(result, 0.0);
  // The value is converted only after the count and kinds have passed and achievements are
  // available; the converted number is then dropped.
  if (CheckNameAndReal(argc, args) && Achievement_IsAvailable()) (void)Arg_GetFloat(args, 1);
}
TESSARO_BUILTIN(F_achievement_increment) {
  Real(result, 0.0);
  if (CheckNameAndReal(argc, args) && Achievement_IsAvailable()) (void)Arg_GetFloat(args, 1);
}
// Differs from the two above only in converting the value to a 32-bit integer instead of a float.
TESSARO_BUILTIN(F_achievement_post_score) {
  Real(result, 0.0);
  if (CheckNameAndReal(argc, args) && Achievement_IsAvailable()) (void)Arg_GetInt32(args, 1);
}

TESSARO_BUILTIN(F_achievement_event) {
  // Goes to the debug console, while the other messages here go to the release console.
  g_DebugConsole->Output("Calling F_Qubo_AchievementEvent\n");
  (void)Arg_GetString(args, 0);
  Real(result, 0.0);
}
TESSARO_BUILTIN(F_achievement_reset) {}
TESSARO_BUILTIN(F_achievement_show_achievements) {}
TESSARO_BUILTIN(F_achievement_show_leaderboards) {}
TESSARO_BUILTIN(F_achievement_load_friends) {}
TESSARO_BUILTIN(F_achievement_get_challenges) {}
// Does not look at argc, so it depends on being called with both arguments.
TESSARO_BUILTIN(F_achievement_show) {
  (void)Arg_GetInt32(args, 0);
  (void)Arg_GetString(args, 1);
}
TESSARO_BUILTIN(F_achievement_load_leaderboard) {
  (void)Arg_GetString(args, 0);
  (void)Arg_GetInt32(args, 1);
  (void)Arg_GetInt32(args, 2);
  (void)Arg_GetInt32(args, 3);
  Real(result, 0.0);
}
TESSARO_BUILTIN(F_achievement_load_progress) { Real(result, 0.0); }
TESSARO_BUILTIN(F_achievement_get_info) {
  (void)Arg_GetString(args, 0);
  Real(result, 0.0);
}
TESSARO_BUILTIN(F_achievement_get_pic) { (void)Arg_GetString(args, 0); }
// Expects five arguments: strings at 0, 1 and 4, integers at 2 and 3.
TESSARO_BUILTIN(F_achievement_send_challenge) {
  (void)Arg_GetString(args, 0);
  (void)Arg_GetString(args, 1);
  (void)Arg_GetInt32(args, 2);
  (void)Arg_GetInt32(args, 3);
  (void)Arg_GetString(args, 4);
  Real(result, 0.0);
}
TESSARO_BUILTIN(F_achievement_show_challenge_notifications) {
  for (int i = 0; i < 3; ++i) (void)Arg_GetInt32(args, i);
}
TESSARO_BUILTIN(F_achievement_map_achievement) {
  (void)Arg_GetString(args, 0);
  (void)Arg_GetString(args, 1);
}
TESSARO_BUILTIN(F_achievement_map_leaderboard) {
  (void)Arg_GetString(args, 0);
  (void)Arg_GetString(args, 1);
  // The third argument is optional, so args[2] is touched only when the call has it.
  if (argc >= 3) (void)Arg_GetInt32(args, 2);
}
TESSARO_BUILTIN(F_openfeint_start) {}
TESSARO_BUILTIN(F_openfeint_send_challenge) {
  for (int i = 0; i < 3; ++i) (void)Arg_GetString(args, i);
}
TESSARO_BUILTIN(F_openfeint_send_social) {
  for (int i = 0; i < 3; ++i) (void)Arg_GetString(args, i);
}
TESSARO_BUILTIN(F_openfeint_send_invite) { (void)Arg_GetString(args, 0); }
TESSARO_BUILTIN(F_openfeint_set_url) { (void)Arg_GetString(args, 0); }
TESSARO_BUILTIN(F_openfeint_send_result) {
  (void)Arg_GetInt32(args, 0);
  (void)Arg_GetString(args, 1);
}
TESSARO_BUILTIN(F_openfeint_accept_challenge) { RValue_SetString(result, ""); }

// ---------------------------------------------------------------------------
// Cloud saves

TESSARO_BUILTIN(F_cloud_file_save) {
  // Each early return below leaves this 0 in place; only a file that was read replaces it with an
  // id.
  Real(result, 0.0);
  if (!CheckCloudArguments(argc, args)) return;
  const std::string name = Arg_GetString(args, 0);
  std::string path;
  char resolved[FILE_PATH_MAX];
  // The save area is searched first, so a saved file hides an included one of the same name. A
  // path counts only if its resolver returns 0; if the saved path does not resolve, the included
  // file is tried next.
  if (File_SaveExists(name.c_str()) && File_SavePath(resolved, sizeof resolved, name.c_str()) == 0) path = resolved;
  else if (File_BundleExists(name.c_str()) && File_BundlePath(resolved, sizeof resolved, name.c_str()) == 0)
    path = resolved;
  // Still empty means neither place gave a path. This message prints the name as passed and the
  // later one the resolved path, which tells the two failures apart in the log.
  if (path.empty()) {
    g_ReleaseConsole->Output("ERROR!!! :: Failed to open file: %s\n", name.c_str());
    return;
  }
  size_t size = 0;
  // Reading the whole file proves that it can be opened. The buffer then belongs to this routine
  // and is released below with MEM_FREE.
  char* data = File_ReadWholeUtf8(path.c_str(), &size);
  if (!data) {
    g_ReleaseConsole->Output("ERROR!!! :: Failed to open file: %s\n", path.c_str());
    return;
  }
  (void)Arg_GetString(args, 1);  // the description; there is no cloud to hand them to
  MEM_FREE(data);
  // No request is started here; the script just receives the number the next one will carry.
  Real(result, NextRequestId());
}

TESSARO_BUILTIN(F_cloud_string_save) {
  Real(result, 0.0);
  if (!CheckCloudArguments(argc, args)) return;
  (void)Arg_GetString(args, 0);
  (void)Arg_GetString(args, 1);
  Real(result, NextRequestId());
}

TESSARO_BUILTIN(F_cloud_synchronise) { Real(result, NextRequestId()); }

// ---------------------------------------------------------------------------
// Advertising and store rating

TESSARO_BUILTIN(F_ads_enable) {
  for (int i = 0; i < 3; ++i) (void)Arg_GetInt32(args, i);
}
// Reads two integers where F_ads_enable reads three.
TESSARO_BUILTIN(F_Qubo_EnableAds) {
  (void)Arg_GetInt32(args, 0);
  (void)Arg_GetInt32(args, 1);
}
// Qubo_DisableAds is registered with no arguments: called without one, it
// checks slot 0.
TESSARO_BUILTIN(F_ads_disable) { CheckAdSlot(argc >= 1 ? Arg_GetInt32(args, 0) : 0); }
TESSARO_BUILTIN(F_ads_move) {
  // The slot sits at index 2 and is checked before the other two are read: a call with 10, 20, 5
  // reports and stops, while 10, 20, 4 goes on.
  if (!CheckAdSlot(Arg_GetInt32(args, 2))) return;
  (void)Arg_GetInt32(args, 0);
  (void)Arg_GetInt32(args, 1);
}
TESSARO_BUILTIN(F_ads_get_display_width) {
  // Set before the check, so the answer is 0 for a good slot and a bad one alike; the check only
  // adds the error report.
  Real(result, 0.0);
  CheckAdSlot(Arg_GetInt32(args, 0));
}
TESSARO_BUILTIN(F_ads_get_display_height) {
  Real(result, 0.0);
  CheckAdSlot(Arg_GetInt32(args, 0));
}
TESSARO_BUILTIN(F_ads_event) { (void)Arg_GetString(args, 0); }
TESSARO_BUILTIN(F_ads_event_preload) { (void)Arg_GetString(args, 0); }
TESSARO_BUILTIN(F_ads_interstitial_available) { Real(result, 0.0); }
TESSARO_BUILTIN(F_ads_interstitial_display) { Real(result, 0.0); }
TESSARO_BUILTIN(F_ads_engagement_available) { Real(result, 0.0); }
TESSARO_BUILTIN(F_ads_engagement_active) { Real(result, 0.0); }
TESSARO_BUILTIN(F_ads_engagement_launch) {}
TESSARO_BUILTIN(F_ads_set_reward_callback) {}
TESSARO_BUILTIN(F_ads_setup) { (void)Arg_GetString(args, 0); }
TESSARO_BUILTIN(F_shop_leave_rating) {
  for (int i = 0; i < 4; ++i) (void)Arg_GetString(args, i);
}

// ---------------------------------------------------------------------------
// Analytics

TESSARO_BUILTIN(F_analytics_event) { (void)Arg_GetString(args, 0); }

TESSARO_BUILTIN(F_analytics_event_ext) {
  // A call without arguments is allowed, so args[0] is read only when it exists.
  if (argc >= 1) (void)Arg_GetString(args, 0);
  // Fewer than two arguments after the name cannot form a pair, so argc of 2 returns without a
  // report.
  if (argc - 1 < 2) return;
  // Integer division drops an unpaired last argument: argc of 6 gives 5 / 2 = 2 pairs, held in
  // args[1] to args[4], and args[5] is not checked.
  const int32_t pairs = (argc - 1) / 2;
  bool malformed = false;
  for (int32_t p = 0; p < pairs; ++p) {
    // Index 0 holds the name, hence the offset: pair 0 is args[1] and args[2], pair 1 is args[3]
    // and args[4].
    const RValue& key = args[1 + 2 * p];
    const RValue& value = args[2 + 2 * p];
    if (!IsString(key) || value.Kind() != VALUE_REAL) malformed = true;
  }
  // Reported after the loop, so several bad pairs still give one error.
  if (malformed) Error_Report("malformed analytics parameter must be string, number pair");
}

// ---------------------------------------------------------------------------
// Live tiles

#define TILE(fn, name, parameter)            \
  TESSARO_BUILTIN(fn) {                      \
    Tile(argc, args, name, parameter);       \
    Real(result, 0.0);                       \
  }
// Each use expands to a complete routine that prints through Tile and then answers 0. The quoted
// name and parameter appear in the usage message, so they must match what scripts call.
TILE(F_winphone_tile_title, "winphone_tile_title", "title")
TILE(F_winphone_tile_back_title, "winphone_tile_back_title", "title")
TILE(F_winphone_tile_back_content, "winphone_tile_back_content", "content")
TILE(F_winphone_tile_back_content_wide, "winphone_tile_back_content_wide", "content")
TILE(F_winphone_tile_front_image, "winphone_tile_front_image", "filename")
TILE(F_winphone_tile_front_image_small, "winphone_tile_front_image_small", "filename")
TILE(F_winphone_tile_front_image_wide, "winphone_tile_front_image_wide", "filename")
TILE(F_winphone_tile_back_image, "winphone_tile_back_image", "filename")
TILE(F_winphone_tile_back_image_wide, "winphone_tile_back_image_wide", "filename")
TILE(F_winphone_tile_icon_image, "winphone_tile_icon_image", "filename")
TILE(F_winphone_tile_small_icon_image, "winphone_tile_small_icon_image", "filename")
TILE(F_winphone_tile_small_background_image, "winphone_tile_small_background_image", "filename")
#undef TILE

TESSARO_BUILTIN(F_winphone_tile_count) { g_ReleaseConsole->Output("%s", kNoPhone); }
// Prints the notice without looking at the arguments and leaves result unwritten.
TESSARO_BUILTIN(F_winphone_tile_background_colour) { g_ReleaseConsole->Output("%s", kNoPhone); }
TESSARO_BUILTIN(F_winphone_tile_wide_content) {
  g_ReleaseConsole->Output("%s", kNoPhone);
  Real(result, 0.0);
}
TESSARO_BUILTIN(F_winphone_tile_cycle_images) {
  Real(result, 0.0);
  // Only the count and the first argument's kind are tested: ("a.png", 5) is accepted, while ten
  // strings are not.
  if (argc >= 1 && argc <= 9 && IsString(args[0])) {
    g_ReleaseConsole->Output("%s", kNoPhone);
    return;
  }
  g_ReleaseConsole->Output(
      "incorrect arguments to winphone_tile_cycle_images( filename1, filename2, ... up to filename9 )\n");
  // Reached both for a count outside 1 to 9 and for a first argument that is not a string.
  Error_Report("Illegal argument count");
}

// ---------------------------------------------------------------------------
// Runner control and extension stubs

TESSARO_BUILTIN(F_qbg_player_run) {
  const std::string game = Arg_GetString(args, 0);
  const std::string saveFolder = Arg_GetString(args, 1);
  std::string gamePath;
  // The included file is chosen only when it exists and no saved file has that name. If neither
  // exists, the save path is used and nothing is reported here.
  if (File_SaveExists(game.c_str()) || !File_BundleExists(game.c_str())) {
    gamePath = SavePath(game.c_str());
  } else {
    char path[FILE_PATH_MAX];
    File_BundlePath(path, sizeof path, game.c_str());
    gamePath = path;
  }
  const std::string savePath = SavePath(saveFolder.c_str());
  // The current save folder may be null; an empty name then stands in for it, because SavePath
  // needs a string.
  const char* current = Win32_GetSaveFolder();
  const std::string returnPath = SavePath(current ? current : "");
  // PlayerRun_Store copies the four texts and frees those of an earlier request, so the local
  // strings may go away and the latest call wins. The running game's own file is passed as the
  // exit file.
  PlayerRun_Store(gamePath.c_str(), savePath.c_str(), returnPath.c_str(), g_EngineOptions.GameFilePath.c_str());
  g_ReleaseConsole->Output("Launching game from qbg_player_run..\n");
}

// Answers 0 while g_FirstPass is set and 1 once it is cleared.
TESSARO_BUILTIN(F_qbg_player_restarted) { Real(result, g_FirstPass ? 0.0 : 1.0); }

TESSARO_BUILTIN(F_qbg_player_launch_args) {
  // LaunchArguments may be null, and a std::string must not be built from a null pointer.
  std::string text = g_EngineOptions.LaunchArguments ? g_EngineOptions.LaunchArguments : "";
  // Removes one slash at most: "a/b/" becomes "a/b" and "a//" becomes "a/". The empty test comes
  // first because back() needs at least one character.
  if (!text.empty() && text.back() == '/') text.pop_back();
  RValue_SetString(result, text.c_str());
}

// Answers 0 without reading its arguments, so it accepts whatever an extension call passes.
TESSARO_BUILTIN(F_extension_stubfunc_real) { Real(result, 0.0); }
TESSARO_BUILTIN(F_extension_stubfunc_string) { RValue_SetString(result, ""); }
