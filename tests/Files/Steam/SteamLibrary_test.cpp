// The store's built-ins through the real library back end: a stand-in library
// of our own (tests/Files/Steam/library/) is copied into the program folder,
// loaded with dlopen and bound by name, so that every value passed, every
// call result and every notification crosses the same flat entry points a
// real library exposes.
#include <dlfcn.h>

#include <filesystem>

#include "Files/Code/Array.h"
#include "Linux/Steam/SteamRecords.h"
#include "SteamFixture.h"
#include "support/TempFolder.h"

namespace {

// Checks store built-ins against a shared library loaded at run time, by comparing what a built-in
// returns, the call log the library keeps and the events that reach the script. A test calls
// UseLibrary first, since that places the library, sets the folders and fills the control
// pointers, and then Start. Notifications and call results are looked for after Frame, so calls
// and checks are split by it. The engine's folders are shared state outside the fixture, saved
// before a test and put back after it.
class SteamLibraryTest : public SteamTest {
 protected:
  void SetUp() override {
    SteamTest::SetUp();
    // Comes after the base set-up, so that nothing chosen there can replace it.
    Steam_SetBackend(nullptr);  // the library back end, not the twin
    m_savedProgram = File_ProgramFolder();
    m_savedSave = File_SaveFolder();
    m_savedWorking = File_WorkingDirectory();
  }
  void TearDown() override {
    // The base is torn down while the folders and the library handle still hold. The handle goes
    // last, because the pointers taken with dlsym point into that library.
    SteamTest::TearDown();
    File_SetFolders(m_savedProgram, m_savedSave, m_savedWorking);
    // Null when UseLibrary never ran or its copy threw, and dlclose needs a real handle.
    if (m_handle) dlclose(m_handle);
  }
  // Puts the built library into the program folder and opens it for the
  // test's own control calls (the engine's dlopen finds the same object).
  void UseLibrary(const char* built) {
    // No separator is added, so the folder text has to end in a slash.
    const std::string path = m_program.Text() + "libsteam_api.so";
    // Throws if the target already exists, so a test can call UseLibrary once.
    std::filesystem::copy_file(built, path);
    File_SetFolders(m_program.Text(), m_save.Text(), m_program.Text());
    // Opening one file twice gives one reference-counted object, so the log and switches reached
    // here are those the engine's calls touch. RTLD_NOW makes an unresolved function fail here,
    // not in a later call.
    m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(m_handle, nullptr) << dlerror();
    // dlsym gives a bare address, so the compiler cannot check these signatures; they must be kept
    // equal to the library's own.
    m_log = reinterpret_cast<const char* (*)()>(dlsym(m_handle, "TestStore_Log"));
    m_notify = reinterpret_cast<void (*)(int32_t, const void*, int32_t)>(dlsym(m_handle, "TestStore_Notify"));
    m_warn = reinterpret_cast<void (*)(const char*)>(dlsym(m_handle, "TestStore_Warn"));
    m_failCalls = reinterpret_cast<void (*)(bool)>(dlsym(m_handle, "TestStore_FailCalls"));
  }
  static std::string Text(RValue v) { return TextOf(&v); }
  // Wrapping both texts in newlines matches whole lines only: "InitSafe" is found even as the
  // first line, while "Init" alone would not match it.
  bool Logged(const std::string& line) const {
    return ("\n" + std::string(m_log())).find("\n" + line + "\n") != std::string::npos;
  }
  // Sends the raw bytes of the record, so T must be plain data laid out as the library expects.
  // The record may be a temporary, as in the overlay check, so its address holds only during the
  // call.
  template <typename T>
  void Notify(int32_t id, const T& record) {
    m_notify(id, &record, sizeof record);
  }
  void StatsArrive() {
    steamrec::StatsReceived r{};
    r.gameId = 480;
    r.result = 1;
    Notify(steamrec::kStatsReceived, r);
    Frame();
  }
  // The events delivered so far of one type.
  std::vector<SteamEvent> Events(const std::string& type) const {
    // Copies are returned, so a result stays usable after further frames. m_events keeps growing
    // during a test: a second upload is found at index 1, not 0.
    std::vector<SteamEvent> out;
    for (const SteamEvent& e : m_events)
      if (e.count("event_type") && e.at("event_type") == type) out.push_back(e);
    return out;
  }

  TempFolder m_program, m_save;
  std::string m_savedProgram, m_savedSave, m_savedWorking;
  void* m_handle = nullptr;
  // Set by UseLibrary; Logged and Notify call through these without a null check.
  const char* (*m_log)() = nullptr;
  void (*m_notify)(int32_t, const void*, int32_t) = nullptr;
  void (*m_warn)(const char*) = nullptr;
  void (*m_failCalls)(bool) = nullptr;
};

TEST_F(SteamLibraryTest, StartsThroughTheLibraryWithEachInterfaceAtItsVersion) {
  UseLibrary(TESSARO_TEST_STORE_FULL);
  Start();
  ASSERT_TRUE(Steam_IsInitialised()) << m_startText;
  // The version is part of the logged line, so asking for another interface version fails here
  // even if the library would accept it.
  for (const char* line : {"InitSafe", "GetUser(SteamUser018)", "GetFriends(SteamFriends015)", "GetUtils(SteamUtils007)",
                           "GetUserStats(STEAMUSERSTATS_INTERFACE_VERSION011)",
                           "GetApps(STEAMAPPS_INTERFACE_VERSION007)",
                           "GetRemoteStorage(STEAMREMOTESTORAGE_INTERFACE_VERSION013)",
                           "GetScreenshots(STEAMSCREENSHOTS_INTERFACE_VERSION002)",
                           "GetUGC(STEAMUGC_INTERFACE_VERSION007)", "ManualDispatch_Init", "HookScreenshots(1)"})
    EXPECT_TRUE(Logged(line)) << line << "\n" << m_log();
  EXPECT_EQ(m_startText.find("not available"), std::string::npos) << m_startText;

  EXPECT_EQ(Call("steam_get_app_id").val, 480);
  RValue id = Call("steam_get_user_steam_id");
  // The id lies above 2^53, where doubles step by 16. Only the 64-bit integer keeps
  // 76561197960287930; a double would give 76561197960287936 and fail.
  EXPECT_EQ(id.Kind() == VALUE_INT64 ? id.v64 : int64_t(id.val), 76561197960287930LL);
  EXPECT_EQ(Call("steam_is_user_logged_on").val, 1);
  EXPECT_EQ(Text(Call("steam_get_persona_name")), "Tester");
  EXPECT_EQ(Text(Call("steam_current_game_language")), "german");
  EXPECT_EQ(Text(Call("steam_available_languages")), "english,german");
  EXPECT_EQ(Call("steam_is_overlay_enabled").val, 1);

  EXPECT_EQ(Call("steam_activate_overlay", {R(0)}).val, 1);
  Call("steam_activate_overlay_browser", {S("https://example.org/a b")});
  Call("steam_activate_overlay_store", {R(480)});
  EXPECT_TRUE(Logged("OverlayWeb(https://example.org/a b,0)")) << m_log();
  EXPECT_TRUE(Logged("OverlayStore(480,0)")) << m_log();

  // The overlay notification and the library's warnings (shown as plain text).
  Notify(steamrec::kOverlayActivated, steamrec::OverlayActivated{1});
  Frame();
  EXPECT_EQ(Call("steam_is_overlay_activated").val, 1);
  CaptureConsole release(&g_ReleaseConsole);
  // The text holds format marks on purpose: used as a format string it would read arguments that
  // were never passed, so it must come out unchanged.
  m_warn("careful %s %d");
  EXPECT_EQ(release.text, "careful %s %d");
}

TEST_F(SteamLibraryTest, StatsAchievementsAndLeaderboardsCrossTheLibrary) {
  UseLibrary(TESSARO_TEST_STORE_FULL);
  Start();
  StatsArrive();
  EXPECT_EQ(Call("steam_stats_ready").val, 1);
  EXPECT_EQ(Call("steam_set_achievement", {S("WIN")}).val, 1);
  EXPECT_EQ(Call("steam_get_achievement", {S("WIN")}).val, 1);
  EXPECT_EQ(Call("steam_set_achievement", {S("NO_SUCH")}).val, 0);
  EXPECT_EQ(Call("steam_set_stat_int", {S("kills"), R(5)}).val, 1);
  EXPECT_EQ(Call("steam_get_stat_int", {S("kills")}).val, 5);
  // 0.25 is exact in binary, so it survives the trip through a float and can be compared with ==;
  // 0.1 could not.
  EXPECT_EQ(Call("steam_set_stat_float", {S("ratio"), R(0.25)}).val, 1);
  EXPECT_EQ(Call("steam_get_stat_float", {S("ratio")}).val, 0.25);
  EXPECT_TRUE(Logged("SetStatInt32(kills,5)")) << m_log();
  EXPECT_TRUE(Logged("SetStatFloat(ratio,0.25)")) << m_log();
  Frame();
  EXPECT_TRUE(Logged("StoreStats")) << m_log();

  // An upload waits for the board's lookup, whose call result comes back
  // through the dispatch; the upload's own result becomes the event.
  const double post = Call("steam_upload_score", {S("Best"), R(10)}).val;
  // Two frames are needed: by the end of the first the board is found and the upload issued, and
  // the second delivers the upload's result.
  Frame();
  EXPECT_TRUE(Logged("FindLeaderboard(Best)")) << m_log();
  EXPECT_TRUE(Logged("UploadLeaderboardScore(Best,1,10,0)")) << m_log();
  Frame();
  std::vector<SteamEvent> uploads = Events("leaderboard_upload");
  ASSERT_EQ(uploads.size(), 1u);
  // The cast to int matters, as to_string on a double would give "1.000000" instead of "1".
  EXPECT_EQ(uploads[0].at("post_id"), std::to_string(int(post)));
  EXPECT_EQ(uploads[0].at("lb_name"), "Best");
  EXPECT_EQ(uploads[0].at("success"), "1");
  EXPECT_EQ(uploads[0].at("score"), "10");

  // A download: the rows are read back through the library.
  Call("steam_download_scores", {S("Best"), R(1), R(2)});
  Frame();
  Frame();
  EXPECT_TRUE(Logged("DownloadLeaderboardEntries(Best,0,1,2)")) << m_log();
  std::vector<SteamEvent> downloads = Events("leaderboard_download");
  ASSERT_EQ(downloads.size(), 1u);
  EXPECT_EQ(downloads[0].at("num_entries"), "2");
  EXPECT_NE(downloads[0].at("entries").find("76561190000000001"), std::string::npos) << downloads[0].at("entries");

  // A call that fails in transport reaches the script as a failed upload.
  m_failCalls(true);
  // The failure switch is not turned off again, so checks that need working calls belong above
  // this point.
  Call("steam_upload_score", {S("Best"), R(11)});
  Frame();
  Frame();
  uploads = Events("leaderboard_upload");
  ASSERT_EQ(uploads.size(), 2u);
  EXPECT_EQ(uploads[1].at("success"), "0");
}

TEST_F(SteamLibraryTest, CloudAndWorkshopCrossTheLibrary) {
  UseLibrary(TESSARO_TEST_STORE_FULL);
  Start();
  EXPECT_EQ(Call("steam_is_cloud_enabled_for_app").val, 1);
  // The two cloud answers differ, as do the two quotas below, so a built-in bound to its
  // neighbour's entry point is noticed.
  EXPECT_EQ(Call("steam_is_cloud_enabled_for_account").val, 0);
  EXPECT_EQ(Call("steam_get_quota_total").val, 5000);
  EXPECT_EQ(Call("steam_get_quota_free").val, 4000);
  EXPECT_EQ(Call("steam_file_write", {S("a.txt"), S("hello"), R(5)}).val, 1);
  EXPECT_TRUE(Logged("FileWrite(a.txt,5)")) << m_log();
  EXPECT_EQ(Call("steam_file_exists", {S("a.txt")}).val, 1);
  EXPECT_EQ(Call("steam_file_size", {S("a.txt")}).val, 5);
  EXPECT_EQ(Text(Call("steam_file_read", {S("a.txt")})), "hello");
  EXPECT_EQ(Call("steam_file_delete", {S("a.txt")}).val, 1);
  EXPECT_EQ(Call("steam_file_exists", {S("a.txt")}).val, 0);

  const double created = Call("steam_ugc_create_item", {R(480), R(0)}).val;
  Frame();
  std::vector<SteamEvent> items = Events("ugc_create_item");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].at("id"), std::to_string(int(created)));
  EXPECT_EQ(items[0].at("published_file_id"), "7001");
  EXPECT_EQ(items[0].at("legal_agreement_required"), "1");

  RValue update = Call("steam_ugc_start_item_update", {R(480), I64(7001)});
  EXPECT_TRUE(Logged("StartItemUpdate(480,7001)")) << m_log();
  EXPECT_EQ(Call("steam_ugc_set_item_title", {update, S("My level")}).val, 1);
  // The number between the strings is dropped: the library sees only maps and hard.
  RValue tags = Array({S("maps"), R(2), S("hard")});
  EXPECT_EQ(Call("steam_ugc_set_item_tags", {update, tags}).val, 1);
  EXPECT_TRUE(Logged("SetItemTitle(66,My level)")) << m_log();
  EXPECT_TRUE(Logged("SetItemTags(maps,hard)")) << m_log();
  Call("steam_ugc_submit_item_update", {update, S("first")});
  Frame();
  EXPECT_TRUE(Logged("SubmitItemUpdate(66,first)")) << m_log();
  ASSERT_EQ(Events("ugc_update_item").size(), 1u);
  EXPECT_EQ(Events("ugc_update_item")[0].at("result"), "1");

  RValue query = Call("steam_ugc_create_query_all", {R(0), R(0), R(1)});
  // Three arguments become five: 0 and 480 are put in by the built-in, and the script's third
  // argument, 1, moves to the end.
  EXPECT_TRUE(Logged("CreateQueryAll(0,0,0,480,1)")) << m_log();
  EXPECT_EQ(Call("steam_ugc_query_add_required_tag", {query, S("maps")}).val, 1);
  Call("steam_ugc_send_query", {query});
  Frame();
  std::vector<SteamEvent> results = Events("ugc_query");
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].at("num_results"), "2");
  // The total counts matches in the store, not rows returned, so 17 can stand beside a list of 2.
  EXPECT_EQ(results[0].at("total_matching"), "17");
  EXPECT_EQ(results[0].at("results_list"), "2");
  EXPECT_EQ(results[0].at("results_list/1/title"), "Result 1");

  Call("steam_ugc_request_item_details", {I64(11), R(60)});
  Frame();
  std::vector<SteamEvent> details = Events("ugc_item_details");
  ASSERT_EQ(details.size(), 1u);
  EXPECT_EQ(details[0].at("title"), "A level");
  EXPECT_EQ(details[0].at("tags"), "maps,hard");

  Call("steam_ugc_subscribe_item", {I64(12)});
  Frame();
  ASSERT_EQ(Events("ugc_subscribe_item").size(), 1u);
  EXPECT_EQ(Events("ugc_subscribe_item")[0].at("published_file_id"), "12");
  // The count is the library's own answer, not a tally of the one subscription made above.
  EXPECT_EQ(Call("steam_ugc_num_subscribed_items").val, 2);
}

TEST_F(SteamLibraryTest, AnOlderLibraryAnswersNotAvailableOnlyForWhatItLacks) {
  UseLibrary(TESSARO_TEST_STORE_OLD);
  Start();
  ASSERT_TRUE(Steam_IsInitialised()) << m_startText;
  // A missing interface is named in the start-up text, yet start-up still succeeds.
  EXPECT_NE(m_startText.find("Steam: SteamAPI_ISteamClient_GetISteamUGC is not available in the library\n"),
            std::string::npos)
      << m_startText;
  EXPECT_FALSE(Logged("ManualDispatch_Init"));
  StatsArrive();  // without the dispatch no notification arrives
  EXPECT_EQ(Call("steam_stats_ready").val, 0);

  // What the library has still works; what it lacks answers 0, said once.
  EXPECT_EQ(Call("steam_get_app_id").val, 480);
  EXPECT_EQ(Call("steam_file_write", {S("a.txt"), S("hi"), R(2)}).val, 1);
  CaptureConsole release(&g_ReleaseConsole);
  EXPECT_EQ(Call("steam_ugc_num_subscribed_items").val, 0);
  // An id is handed out even though the call cannot be made; what stays away is the event. The
  // second call is there to show that the message is not repeated.
  EXPECT_EQ(Call("steam_ugc_create_item", {R(480), R(0)}).val >= 0, true);
  EXPECT_EQ(Call("steam_ugc_create_item", {R(480), R(0)}).val >= 0, true);
  Frame();
  EXPECT_TRUE(Events("ugc_create_item").empty());
  EXPECT_FALSE(Logged("CreateItem(480,0)")) << m_log();
  // If nothing is found, first + 1 wraps to 0 and the second search covers the whole text again,
  // so only the check for the first message fails.
  const size_t first = release.text.find("SteamAPI_ManualDispatch_GetAPICallResult is not available");
  EXPECT_NE(first, std::string::npos) << release.text;
  EXPECT_EQ(release.text.find("SteamAPI_ManualDispatch_GetAPICallResult is not available", first + 1),
            std::string::npos)
      << release.text;
}

}  // namespace
