// Starting Steam: the unused app id, the app id file, a missing library or
// entry point, a refused start, the second start, the pump and shutdown, and
// the built-ins' results while Steam is off.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "Linux/Folders.h"
#include "SteamFixture.h"

namespace {

// Trailing slashes are dropped so that one slash joins the parts: "/game//" gives
// "/game/steam_appid.txt". The size check keeps a bare "/" from being emptied.
std::string AppIdFile() {
  std::string path = Folder_GetProgramFolder();
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path + "/steam_appid.txt";
}

// A file that cannot be opened gives an empty text, so a comparison with the expected content
// fails without a separate check.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST_F(SteamTest, AppIdZeroIsSilentAndEveryBuiltinGivesItsOffResult) {
  // The rows are registered even though Steam is not started, which is why the calls below find
  // their built-ins.
  Start(0);
  EXPECT_EQ(m_startText, "");
  EXPECT_TRUE(steam.backend.calls.empty());
  EXPECT_FALSE(Steam_IsInitialised());

  RValue id = Call("steam_get_user_steam_id");
  // Kind and value are checked together, because the off result of an id is a 64-bit integer -1,
  // while most of the numeric calls below answer with a real.
  EXPECT_EQ(id.Kind(), static_cast<uint32_t>(VALUE_INT64));
  EXPECT_EQ(id.v64, -1);
  RValue text = Call("steam_file_read", {S("save.txt")});
  EXPECT_EQ(TextOf(&text), "");
  RValue persona = Call("steam_get_persona_name");
  EXPECT_EQ(TextOf(&persona), "");
  EXPECT_EQ(Call("steam_initialised").val, 0);
  EXPECT_EQ(Call("steam_activate_overlay_store", {R(480)}).val, 0);
  EXPECT_EQ(Call("steam_activate_overlay_user", {S("steamid"), R(1)}).val, 0);
  EXPECT_EQ(Call("steam_get_app_id").val, -1);
  EXPECT_EQ(Call("steam_set_achievement", {S("A")}).val, -1);
  EXPECT_EQ(Call("steam_upload_score", {S("board"), R(5)}).val, -1);
  RValue query = Call("steam_ugc_create_query_all", {R(0), R(0), R(1)});
  EXPECT_EQ(query.Kind(), static_cast<uint32_t>(VALUE_INT64));
  EXPECT_EQ(query.v64, -1);
  EXPECT_EQ(Call("steam_reset_all_stats").Kind(), static_cast<uint32_t>(VALUE_UNDEFINED));
  EXPECT_EQ(Call("steam_ugc_start_item_update", {R(480), R(1)}).Kind(), static_cast<uint32_t>(VALUE_UNDEFINED));
  EXPECT_EQ(Call("steam_ugc_set_item_tags", {R(1), R(2)}).val, -1);
  EXPECT_EQ(Call("steam_ugc_get_subscribed_items", {R(0)}).val, -1);
  // The two overlay calls above returned 0; the empty list shows that they also asked nothing of
  // the back end.
  EXPECT_TRUE(steam.backend.overlays.empty());
}

TEST_F(SteamTest, AppId480WritesTheFileStartsTheModulesAndShutsDownInOrder) {
  Start(480);
  EXPECT_EQ(ReadFile(AppIdFile()), "480");
  EXPECT_TRUE(Steam_IsInitialised());
  // The whole text is compared, so this pins the order of the start: app id file, library start,
  // warning hook, then user stats, remote storage, screenshots, friends and workshop items. Moving
  // a module or rewording a message breaks it.
  EXPECT_EQ(m_startText,
            "steamfile:" + AppIdFile() +
                "\nSteam_Init\nSteam - SteamAPI_InitSafe\nSteam - SteamClient()->SetWarningMessageHook()\n"
                "Steam - Steam_UserStats_Init()\nSteam - Steam_RemoteStorage_Init()\n"
                "Steam - Steam_Screenshots_Init()\nSteam - Steam_Friends_Init()\nSteam - Steam_UGC_Init()\n"
                "Logged in steam user id 1\nFound 0 subscribed items\n"
                "g_bSteamInitialised being set to trueSteam_Init\nLoadSteamLib and _steamInit both ok\n");
  EXPECT_EQ(Call("steam_initialised").val, 1);
  EXPECT_EQ(Call("steam_get_app_id").val, 480);
  RValue id = Call("steam_get_user_steam_id");
  EXPECT_EQ(id.v64, int64_t(steam.backend.steamId));

  // A second start only says so.
  {
    CaptureConsole release(&g_ReleaseConsole);
    Steam_Init();
    EXPECT_EQ(release.text, "Steam already initialised\n");
  }
  // Warnings are shown as plain text, never as a format.
  {
    CaptureConsole release(&g_ReleaseConsole);
    // Stops the test here if no hook was installed, since the next line calls through the pointer.
    ASSERT_NE(steam.backend.warningHook, nullptr);
    steam.backend.warningHook(1, "50% %s done");
    EXPECT_EQ(release.text, "50% %s done");
  }

  CaptureConsole debug(&g_DebugConsole);
  // A running Steam is shut down with a pause of about a second. The steady clock is unaffected by
  // changes of the system time, and the bound of 990 ms leaves a little room for timer rounding.
  const auto before = std::chrono::steady_clock::now();
  Steam_Shutdown();
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(990));
  EXPECT_EQ(debug.text,
            "Steam_Shutdown1\nSteam_Shutdown2\nSteam_Shutdown3\nSteam_Shutdown4\nSteam_Shutdown5\n"
            "Steam_Shutdown6\nSteam_Shutdown7\nSteam_Shutdown8\nSteam_Shutdown9\n");
  EXPECT_FALSE(Steam_IsInitialised());
  // Unloading has to come last, after the shutdown steps that still use the library.
  EXPECT_EQ(steam.backend.calls.back(), "Unload");

  // Not running: no pause, one line.
  debug.text.clear();
  const auto again = std::chrono::steady_clock::now();
  Steam_Shutdown();
  EXPECT_LT(std::chrono::steady_clock::now() - again, std::chrono::milliseconds(500));
  EXPECT_EQ(debug.text, "Not shutting down steam as it is not initialised\n");
}

TEST_F(SteamTest, NegativeAppIdWritesNoFileAndShowsItsAbsoluteValue) {
  // Start casts to unsigned, so g_SteamAppId holds 4294966816 here; the start has to read it as
  // signed to arrive at 480.
  Start(-480);
  // The tail is copied from the captured text itself, so just the lines before "Steam -
  // SteamAPI_InitSafe" are really compared. If that line never appeared, substr would throw and
  // the test would fail.
  EXPECT_EQ(m_startText, "steamfile:" + AppIdFile() + "\nSteam being initialised with appId 480\nSteam_Init\n" +
                             m_startText.substr(m_startText.find("Steam - SteamAPI_InitSafe")));
  EXPECT_TRUE(Steam_IsInitialised());
}

TEST_F(SteamTest, FailuresLeaveSteamOffAndAreNotRetried) {
  // One way for the start to fail: the library does not load, entry points are not found in it, or
  // its own start refuses. The expected text begins at the first "Steam_Init" line.
  struct Case {
    const char* what;
    bool library;
    std::vector<std::string> missing;
    bool initSafe;
    std::string expected;
  };
  const Case cases[] = {
      {"no library", false, {}, true,
       "Steam_Init\nERROR: Failed to load steam_api.dll error 2\n"
       "Failed LoadSteamLib() call: Error loading steam_api.dll\nSteamInit failed: Error loading steam_api.dll\n"},
      {"missing entry points", true, {"SteamClient", "SteamAPI_Shutdown"}, true,
       "Steam_Init\nERROR: Failed to find function SteamClient error 127\n"
       "ERROR: Failed to find function SteamAPI_Shutdown error 127\n"
       "Failed LoadSteamLib() call: Failed to find steam api functions\n"
       "SteamInit failed: Failed to find steam api functions\n"},
      {"refused start", true, {}, false,
       "Steam_Init\nSteam - SteamAPI_InitSafe\nSteamAPI_InitSafe() failed\nSteam_Init\n"
       "SteamInit failed: Steam must be running to play this game (SteamAPI_InitSafe() failed)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Start registers the rows again, so the table is emptied first. The remembered failure must
    // go too, or the next case would stop at "Steam already initialised" without trying its own
    // fault.
    Function_Free();
    Steam_ForgetFailure();
    steam.backend.libraryPresent = c.library;
    steam.backend.missingEntryPoints = c.missing;
    steam.backend.initSafe = c.initSafe;
    steam.backend.calls.clear();
    Start(480);
    // Cuts off the app id file line, whose path depends on where the program runs.
    const std::string text = m_startText.substr(m_startText.find("Steam_Init\n"));
    EXPECT_EQ(text, c.expected);
    EXPECT_FALSE(Steam_IsInitialised());
    EXPECT_EQ(Call("steam_initialised").val, 0);
    // The library is let go when it was loaded.
    EXPECT_EQ(steam.backend.calls.back(), c.library ? "Unload" : "Load");

    CaptureConsole release(&g_ReleaseConsole);
    steam.backend.calls.clear();
    // A failed start is remembered just like a successful one: the same message appears and the
    // back end gets no call, not even a load.
    Steam_Init();
    EXPECT_EQ(release.text, "Steam already initialised\n");
    EXPECT_TRUE(steam.backend.calls.empty());
  }
}

TEST_F(SteamTest, TheLibraryBackEndWithoutTheLibraryStaysOff) {
  // With no back end given, the start goes to the real library, so this test needs a machine where
  // that library cannot be loaded.
  Steam_SetBackend(nullptr);
  Start(480);
  // The twin is put back straight after the start, so the remaining checks and TearDown run
  // against it again.
  Steam_SetBackend(&steam.backend);
  // The text stops before the error number, which comes from the system and may differ.
  EXPECT_NE(m_startText.find("ERROR: Failed to load steam_api.dll error "), std::string::npos);
  EXPECT_NE(m_startText.find("SteamInit failed: Error loading steam_api.dll\n"), std::string::npos);
  EXPECT_FALSE(Steam_IsInitialised());
}

TEST_F(SteamTest, EveryBuiltinIsRegisteredWithItsArgumentCount) {
  // App id 0 is enough, as registration does not depend on Steam running.
  Start(0);
  const std::map<std::string, int32_t> expected = {
      {"steam_initialised", 0}, {"steam_get_user_persona_name", 1}, {"steam_current_game_language", 1},
      {"steam_activate_overlay_user", 2}, {"steam_file_write", 3}, {"steam_file_write_file", 2},
      {"steam_publish_workshop_file", 4}, {"steam_send_screenshot", 3}, {"steam_set_stat_avg_rate", 3},
      {"steam_upload_score", 2}, {"steam_upload_score_ext", 3}, {"steam_upload_score_buffer", 3},
      {"steam_upload_score_buffer_ext", 4}, {"steam_download_friends_scores", 1},
      {"steam_ugc_get_item_update_progress", 1}, {"steam_ugc_create_query_user_ex", 7},
      {"steam_ugc_create_query_all_ex", 5}, {"steam_ugc_send_query", 1}, {"steam_reset_all_stats_achievements", 0},
  };
  int32_t steamRows = 0;
  for (int32_t i = 0; i < Function_GetCount(); ++i)
    if (std::strncmp(Function_GetRow(i)->name, "steam_", 6) == 0) ++steamRows;
  // The map above is a sample, while this total covers every row with the prefix. Adding or
  // removing a steam_ built-in means changing this number.
  EXPECT_EQ(steamRows, 82);
  for (const auto& [name, count] : expected) {
    BuiltinFunction* row = Row(name.c_str());
    ASSERT_NE(row, nullptr) << name;
    EXPECT_EQ(row->argCount, count) << name;
  }
}

}  // namespace
