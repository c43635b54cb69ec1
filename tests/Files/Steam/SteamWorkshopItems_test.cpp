// Workshop item updates, queries, details, subscribed and installed items, the
// workshop notifications and the start-up walk over the twin.
#include <filesystem>

#include "Files/Code/Array.h"
#include "Files/Code/Error.h"
#include "Files/Support/Support_DsList.h"
#include "SteamFixture.h"
#include "support/TempFolder.h"

namespace {

// Drives the workshop built-ins over a scripted back end. A test fills steam.backend with items,
// results or failures, calls Start and then built-ins by name, and runs Frame so that pending
// results become entries in m_events. Maps are compared after being flattened into string pairs,
// so an unexpected key fails as surely as a missing one. Folders opened for reading are checked
// through the global allow list, and the program and save folders are swapped for temporary ones
// during each test. The suffix helper here serves error texts that may follow other console
// output; the size test keeps its subtraction from wrapping.
bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

class SteamWorkshopTest : public SteamTest {
 protected:
  void SetUp() override {
    SteamTest::SetUp();
    m_oldProgram = File_ProgramFolder();
    m_oldSave = File_SaveFolder();
    m_oldWorking = File_WorkingDirectory();
    File_SetFolders(m_program.Text(), m_save.Text(), m_program.Text());
  }
  void TearDown() override {
    // The old folders go back before the temporary ones are destroyed with the fixture, so the
    // engine is not left pointing at them.
    File_SetFolders(m_oldProgram, m_oldSave, m_oldWorking);
    SteamTest::TearDown();
  }
  // An installed item whose folder lies in the items folder of the test.
  void Installed(uint64_t id, const std::string& folder, uint32_t extraState = 0) {
    ScriptedSteamBackend::Item& item = steam.backend.items[id];
    // State is a bit mask: 1 is subscribed and 4 installed, and extraState adds more. Passing 2
    // for a legacy item gives 7.
    item.state = 1 | 4 | extraState;
    item.folder = folder;
    item.sizeOnDisk = 4096;
  }
  static std::vector<std::string> AllowList() {
    std::vector<std::string> paths;
    // Walks from the head, so the order shown is the list's own; a folder added later stands
    // before an earlier one.
    for (const PathList* p = g_SaveAllowList; p; p = p->next) paths.push_back(p->path);
    return paths;
  }

  // m_items is neither the program nor the save folder, so whatever lies in it can be reached only
  // if something opens it.
  TempFolder m_program, m_save, m_items;
  std::string m_oldProgram, m_oldSave, m_oldWorking;
};

TEST_F(SteamWorkshopTest, AnItemUpdateIsFilledAndSubmitted) {
  std::filesystem::create_directories(m_save.Path() / "content");
  m_program.WriteFile("preview.png", "png");
  Start();
  // The item id needs more than 32 bits, so a shortened id would show in update.item.
  RValue handle = Call("steam_ugc_start_item_update", {R(480), I64(123456789012345)});
  ASSERT_EQ(handle.Kind(), static_cast<uint32_t>(VALUE_INT64));
  // Checked before the lookup below, because operator[] would quietly create an update that the
  // built-in never made.
  ASSERT_EQ(steam.backend.updates.count(uint64_t(handle.v64)), 1u);
  // Taken by reference, so the checks further down see what later calls changed.
  const ScriptedSteamBackend::Update& update = steam.backend.updates[uint64_t(handle.v64)];
  EXPECT_EQ(update.item, 123456789012345u);

  EXPECT_EQ(Call("steam_ugc_set_item_title", {handle, S("My level")}).val, 1);
  EXPECT_EQ(Call("steam_ugc_set_item_description", {handle, S("Hard")}).val, 1);
  EXPECT_EQ(Call("steam_ugc_set_item_visibility", {handle, R(2)}).val, 1);
  // A handle that was never given out is refused, and the title stored for the real one is still
  // "My level" below.
  EXPECT_EQ(Call("steam_ugc_set_item_title", {I64(1), S("no such update")}).val, 0);
  // Only the string elements are tags; no string element sets nothing.
  EXPECT_EQ(Call("steam_ugc_set_item_tags", {handle, Array({R(1), S("maps"), R(2), S("easy")})}).val, 1);
  EXPECT_EQ(update.tags, (std::vector<std::string>{"maps", "easy"}));
  // An empty array, an array of numbers and a bare string are all refused, and the two tags set
  // before stay in place.
  EXPECT_EQ(Call("steam_ugc_set_item_tags", {handle, Array({})}).val, 0);
  EXPECT_EQ(Call("steam_ugc_set_item_tags", {handle, Array({R(3)})}).val, 0);
  EXPECT_EQ(Call("steam_ugc_set_item_tags", {handle, S("maps")}).val, 0);
  EXPECT_EQ(update.tags.size(), 2u);

  CaptureConsole release(&g_ReleaseConsole);
  // The name is relative and the folder exists only in the save folder, while the preview exists
  // only in the program folder. Together the two calls show that both are searched and that the
  // full path is passed on.
  EXPECT_EQ(Call("steam_ugc_set_item_content", {handle, S("content")}).val, 1);
  EXPECT_EQ(release.text, "Found content directory: " + m_save.Text() + "content\nSetItemContent result=1\n");
  EXPECT_EQ(update.content, m_save.Text() + "content");
  // Captured text piles up, so it is emptied to let the next check compare the output of one call.
  release.text.clear();
  EXPECT_EQ(Call("steam_ugc_set_item_preview", {handle, S("preview.png")}).val, 1);
  EXPECT_EQ(release.text, "found preview file: " + m_program.Text() + "preview.png\nSetItemPreview result=1\n");
  EXPECT_EQ(update.title, "My level");
  EXPECT_EQ(update.description, "Hard");
  EXPECT_EQ(update.visibility, 2);

  const double id = Call("steam_ugc_submit_item_update", {handle, S("first")}).val;
  EXPECT_EQ(update.note, "first");
  // Set after the submit but before the frame, and still expected in the event: the result is made
  // up at delivery, not when the call is issued.
  steam.backend.legalAgreementRequired = true;
  Frame();
  ASSERT_EQ(m_events.size(), 1u);
  EXPECT_EQ(m_events[0], (SteamEvent{{"id", std::to_string(int(id))},
                                     {"event_type", "ugc_update_item"},
                                     {"result", "1"},
                                     {"legal_agreement_required", "1"}}));
}

TEST_F(SteamWorkshopTest, ContentAndPreviewNamesThatLeaveBothFoldersAreNotFound) {
  // These exist on disk, so a refusal of their absolute path comes from where they lie; the name
  // "missing" covers plain absence.
  std::filesystem::create_directories(m_items.Path() / "outside");
  m_items.WriteFile("outside/p.png", "png");
  Start();
  RValue handle = Call("steam_ugc_start_item_update", {R(480), I64(1)});
  const std::string outside = m_items.Text() + "outside";
  // Eight steps up reach the root from a folder at most eight levels deep, since ".." at the root
  // stays there. The absolute path then follows directly, its leading slash joining the two.
  const std::string upAndOver = "../../../../../../../.." + outside;
  CaptureConsole release(&g_ReleaseConsole);
  for (const std::string& name : {std::string("missing"), outside, upAndOver}) {
    SCOPED_TRACE(name);
    release.text.clear();
    EXPECT_EQ(Call("steam_ugc_set_item_content", {handle, S(name.c_str())}).val, 0);
    EXPECT_TRUE(EndsWith(release.text, "ERROR:failed to find content directory " + name + "\n")) << release.text;
    release.text.clear();
    EXPECT_EQ(Call("steam_ugc_set_item_preview", {handle, S((name + "/p.png").c_str())}).val, 0);
    EXPECT_TRUE(EndsWith(release.text, "ERROR:failed to find preview file " + name + "/p.png\n")) << release.text;
  }
  // Refused names must not reach the back end at all, so both paths of the only update are still
  // empty.
  EXPECT_EQ(steam.backend.updates.begin()->second.content, "");
  EXPECT_EQ(steam.backend.updates.begin()->second.preview, "");
}

TEST_F(SteamWorkshopTest, UpdateProgressFillsTheMapWithTheStatusName) {
  Start();
  RValue handle = Call("steam_ugc_start_item_update", {R(480), I64(1)});
  const int32_t map = DsMap_Create();
  // Must be gone after the first call, which shows that the map is cleared before it is filled.
  DsMap_AddDouble(map, "stale", 1);
  steam.backend.updateProcessed = 300;
  steam.backend.updateTotal = 1000;
  // The last status, 9, has no name of its own and covers the fallback text.
  const std::pair<int32_t, const char*> cases[] = {{0, "Invalid"}, {3, "UploadingContent"},
                                                   {5, "CommittingChanges"}, {9, "unknown"}};
  for (const auto& [status, name] : cases) {
    SCOPED_TRACE(name);
    steam.backend.updateStatus = status;
    EXPECT_EQ(Call("steam_ugc_get_item_update_progress", {handle, R(map)}).val, 1);
    SteamEvent filled;
    Flatten(DS_Map(map), "", &filled);
    EXPECT_EQ(filled, (SteamEvent{{"status_code", std::to_string(status)},
                                  {"status_string", name},
                                  {"bytes_processed", "300"},
                                  {"bytes_total", "1000"}}));
  }
  // Map index -1, or no map index at all: 1 and nothing filled.
  DsMap_Clear(map);
  EXPECT_EQ(Call("steam_ugc_get_item_update_progress", {handle, R(-1)}).val, 1);
  EXPECT_EQ(Call("steam_ugc_get_item_update_progress", {handle}).val, 1);
  EXPECT_EQ(DS_Map(map)->FirstNode(), nullptr);
}

TEST_F(SteamWorkshopTest, AQueryCarriesItsSettingsAndItsResultsAndIsReleased) {
  SteamUGCDetails a;
  // Uses the upper 32 bits: 0x100000002 is 4294967298, and a shortened id would come out as 2.
  a.publishedFileId = 0x100000002ull;
  a.result = 1;
  a.title = "Castle";
  // The low 32 bits of this id are 1, which is the account_id_owner expected in the event.
  a.steamIdOwner = 76561197960265729ull;
  a.score = 0.5f;
  a.tags = "maps,easy";
  // Copied after a is filled, so the two rows differ only in id and title.
  SteamUGCDetails b = a;
  b.publishedFileId = 7;
  b.title = "Tower";
  steam.backend.queryResults = {a, b};
  steam.backend.queryTotalMatching = 40;
  Start();

  RValue query = Call("steam_ugc_create_query_all", {R(1), R(2), R(3)});
  ASSERT_EQ(query.Kind(), static_cast<uint32_t>(VALUE_INT64));
  // The third script argument, 3, ends up last; 0 and 480 are inserted before it by the built-in.
  EXPECT_EQ(steam.backend.queries[uint64_t(query.v64)].created, "all:1:2:0:480:3");
  EXPECT_EQ(Call("steam_ugc_query_add_required_tag", {query, S("maps")}).val, 1);
  EXPECT_EQ(Call("steam_ugc_query_add_excluded_tag", {query, S("hard")}).val, 1);
  EXPECT_EQ(Call("steam_ugc_query_set_search_text", {query, S("castle")}).val, 1);
  EXPECT_EQ(Call("steam_ugc_query_set_cloud_filename_filter", {query, S("lvl")}).val, 1);
  // Any non-zero number counts as true: 2 is recorded as any_tag:1. Settings that are real
  // numbers, such as the 7 days and 60 below, keep their value.
  EXPECT_EQ(Call("steam_ugc_query_set_match_any_tag", {query, R(2)}).val, 1);
  EXPECT_EQ(Call("steam_ugc_query_set_return_long_description", {query, R(0)}).val, 1);
  EXPECT_EQ(Call("steam_ugc_query_set_return_total_only", {query, R(1)}).val, 1);
  EXPECT_EQ(Call("steam_ugc_query_set_ranked_by_trend_days", {query, R(7)}).val, 1);
  EXPECT_EQ(Call("steam_ugc_query_set_allow_cached_response", {query, R(60)}).val, 1);
  EXPECT_EQ(steam.backend.queries[uint64_t(query.v64)].settings,
            (std::vector<std::string>{"required:maps", "excluded:hard", "search:castle", "file:lvl", "any_tag:1",
                                      "long:0", "total_only:1", "trend:7", "cached:60"}));

  const double id = Call("steam_ugc_send_query", {query}).val;
  Frame();
  ASSERT_EQ(m_events.size(), 1u);
  const SteamEvent& e = m_events[0];
  EXPECT_EQ(std::stod(e.at("id")), id);
  EXPECT_EQ(e.at("event_type"), "ugc_query");
  EXPECT_EQ(e.at("result"), "1");
  EXPECT_EQ(e.at("num_results"), "2");
  EXPECT_EQ(e.at("total_matching"), "40");
  EXPECT_EQ(e.at("ugc_query_handle"), std::to_string(query.v64));
  EXPECT_EQ(e.at("cached_data"), "0");
  EXPECT_EQ(e.at("results_list"), "2");
  EXPECT_EQ(e.at("results_list/0/title"), "Castle");
  EXPECT_EQ(e.at("results_list/0/published_file_id"), "4294967298");
  EXPECT_EQ(e.at("results_list/0/account_id_owner"), "1");
  EXPECT_EQ(e.at("results_list/0/score"), "0.5");
  EXPECT_EQ(e.at("results_list/0/tags"), "maps,easy");
  EXPECT_EQ(e.at("results_list/1/title"), "Tower");
  // The script never releases the query itself; sending it and having its event delivered is
  // enough.
  EXPECT_TRUE(steam.backend.queries[uint64_t(query.v64)].released);
  // A released handle takes no more settings.
  EXPECT_EQ(Call("steam_ugc_query_set_search_text", {query, S("x")}).val, 0);
}

TEST_F(SteamWorkshopTest, QueriesWithoutResultsOrThatFailPostNoResultsList) {
  Start();
  RValue user = Call("steam_ugc_create_query_user", {R(1), R(2), R(3), R(4)});
  EXPECT_EQ(steam.backend.queries[uint64_t(user.v64)].created, "user:1:1:2:3:0:480:4");
  // The fifth argument, 99, takes the leading place that is 1 in the plain form, and 10 and 20
  // replace its 0 and 480. The fourth argument stays last.
  RValue userEx = Call("steam_ugc_create_query_user_ex", {R(1), R(2), R(3), R(4), R(99), R(10), R(20)});
  EXPECT_EQ(steam.backend.queries[uint64_t(userEx.v64)].created, "user:99:1:2:3:10:20:4");
  RValue allEx = Call("steam_ugc_create_query_all_ex", {R(5), R(6), R(7), R(10), R(20)});
  EXPECT_EQ(steam.backend.queries[uint64_t(allEx.v64)].created, "all:5:6:10:20:7");

  Call("steam_ugc_send_query", {user});  // result 1, nothing returned
  Frame();
  // One row is on offer while the result is 2. The event then counts 1 row but carries no list, so
  // the list depends on the result and not on the count.
  steam.backend.queryResults.resize(1);
  steam.backend.queryResult = 2;
  Call("steam_ugc_send_query", {userEx});  // a failed query
  Frame();
  steam.backend.queryResult = 1;
  // A call lost in transport gives result 0, although queryResult has just been set back to 1.
  steam.backend.ioFailure = true;
  Call("steam_ugc_send_query", {allEx});
  Frame();
  ASSERT_EQ(m_events.size(), 3u);
  const char* expectedResults[] = {"1", "2", "0"};
  const char* expectedCounts[] = {"0", "1", "0"};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(m_events[i].at("result"), expectedResults[i]);
    EXPECT_EQ(m_events[i].at("num_results"), expectedCounts[i]);
    EXPECT_EQ(m_events[i].count("results_list"), 0u);
  }
  // Release has to follow on each of the three paths, empty, failed and lost, or handles would
  // pile up.
  for (const RValue& q : {user, userEx, allEx}) EXPECT_TRUE(steam.backend.queries[uint64_t(q.v64)].released);
}

TEST_F(SteamWorkshopTest, ItemDetailsAddTheDetailKeysOnlyOnSuccess) {
  ScriptedSteamBackend::Item& item = steam.backend.items[55];
  item.details.publishedFileId = 55;
  item.details.result = 1;
  item.details.title = "Bridge";
  item.details.url = "http://example.invalid/55";
  item.details.votesUp = 12;
  item.details.handleFile = 0x1234567890ull;
  Start();
  const double known = Call("steam_ugc_request_item_details", {I64(55), R(30)}).val;
  // Item 56 was never set up, so its event brings result 9 instead of 1.
  const double unknown = Call("steam_ugc_request_item_details", {I64(56), R(30)}).val;
  EXPECT_EQ(steam.backend.calls.back(), "Details:56:30");
  Frame();
  ASSERT_EQ(m_events.size(), 2u);
  EXPECT_EQ(std::stod(m_events[0].at("id")), known);
  EXPECT_EQ(m_events[0].at("event_type"), "ugc_item_details");
  EXPECT_EQ(m_events[0].at("result"), "1");
  EXPECT_EQ(m_events[0].at("cached_data"), "0");
  EXPECT_EQ(m_events[0].at("title"), "Bridge");
  EXPECT_EQ(m_events[0].at("url"), "http://example.invalid/55");
  EXPECT_EQ(m_events[0].at("votes_up"), "12");
  EXPECT_EQ(m_events[0].at("handle_file"), std::to_string(0x1234567890ll));
  // Four keys of the event itself and 27 of the details, less the shared one, make 30.
  EXPECT_EQ(m_events[0].size(), 4u + 27u - 1u);  // "result" is shared
  EXPECT_EQ(std::stod(m_events[1].at("id")), unknown);
  // The id was compared just above and is copied in here, so that the rest can be matched as a
  // whole: no detail key may appear.
  EXPECT_EQ(m_events[1], (SteamEvent{{"id", m_events[1].at("id")},
                                     {"event_type", "ugc_item_details"},
                                     {"result", "9"},
                                     {"cached_data", "0"}}));
}

TEST_F(SteamWorkshopTest, NotificationsPostTheirEventsAndOpenInstalledFolders) {
  Installed(900, m_items.Text() + "900");
  // A legacy item names a file, not a folder, so the folder to open must be cut from it.
  Installed(901, m_items.Text() + "901/legacy.bin", 2);
  Start();
  steam.backend.Notify([](SteamSink* sink) {
    sink->OnItemSubscribed(480, 0x1000000005ull);
    sink->OnItemSubscribed(481, 6);  // another game's: ignored
    sink->OnItemUnsubscribed(480, 7);
    sink->OnItemInstalled(480, 900);
    sink->OnItemInstalled(480, 900);  // already covered: nothing added
    sink->OnItemInstalled(480, 901);
    sink->OnItemInstalled(2, 901);
  });
  // Console ids are the low 32 bits in hexadecimal: 0x1000000005 shows as 5, 900 as 384 and 901 as
  // 385. The events below carry the full id in decimal.
  EXPECT_EQ(Frame(), "Steam UGC - an item was subscribed (5)\n"
                     "Steam UGC - an item was unsubscribed (7)\n"
                     "SteamUGC - an item was installed (384)\n"
                     "Adding Workshop Item to whitelist: " + m_items.Text() + "900\n"
                     "SteamUGC - an item was installed (384)\n"
                     "SteamUGC - an item was installed (385)\n"
                     "Adding Workshop Item to whitelist: " + m_items.Text() + "901\n");
  // Seven notifications give five events, because those for 481 and 2 are dropped. The repeated
  // install of 900 still posts one.
  ASSERT_EQ(m_events.size(), 5u);
  EXPECT_EQ(m_events[0], (SteamEvent{{"event_type", "ugc_item_subscribed"}, {"published_file_id", "68719476741"}}));
  EXPECT_EQ(m_events[1], (SteamEvent{{"event_type", "ugc_item_unsubscribed"}, {"published_file_id", "7"}}));
  EXPECT_EQ(m_events[2], (SteamEvent{{"event_type", "ugc_item_installed"}, {"published_file_id", "900"}}));
  // The newest folder comes first, each ends in a slash, and 900 is listed once.
  EXPECT_EQ(AllowList(), (std::vector<std::string>{m_items.Text() + "901/", m_items.Text() + "900/"}));

  // The opened folders are readable through the save area's resolver; the
  // legacy item's file path opens its folder, not the file path itself.
  CaptureConsole quiet(&g_ReleaseConsole);
  char path[FILE_PATH_MAX];
  for (const std::string& inside : {m_items.Text() + "900/data.bin", m_items.Text() + "901/other.bin"}) {
    ASSERT_EQ(File_SavePath(path, sizeof path, inside.c_str()), 0);
    EXPECT_EQ(std::string(path), inside);
  }
  // The return value is 0 here too; a refused path is told apart only by the empty text.
  ASSERT_EQ(File_SavePath(path, sizeof path, (m_items.Text() + "902/x").c_str()), 0);
  EXPECT_EQ(std::string(path), "");
}

TEST_F(SteamWorkshopTest, StartUpWalksTheSubscribedItems) {
  Installed(11, m_items.Text() + "11");
  steam.backend.items[12].state = 1;  // subscribed, not installed yet
  steam.backend.subscribed = {11, 12};
  Start();
  // One unbroken piece of text, so it also fixes the order: the walk ends before the store reports
  // itself initialised. Item 12 is counted but opens no folder.
  EXPECT_NE(m_startText.find("Steam - Steam_UGC_Init()\nLogged in steam user id 1\nFound 2 subscribed items\n"
                             "Adding Workshop Item to whitelist: " +
                             m_items.Text() + "11\ng_bSteamInitialised"),
            std::string::npos)
      << m_startText;
  EXPECT_EQ(AllowList(), std::vector<std::string>{m_items.Text() + "11/"});
}

TEST_F(SteamWorkshopTest, StartUpWithoutTheWorkshopInterfaceStops) {
  Installed(11, m_items.Text() + "11");
  steam.backend.subscribed = {11};
  steam.backend.ugcPresent = false;
  steam.backend.loggedOn = false;
  Start();
  EXPECT_NE(m_startText.find("Steam - Steam_UGC_Init()\nSteamUGC is NULL, stopping init\ng_bSteamInitialised"),
            std::string::npos)
      << m_startText;
  // Item 11 is installed and subscribed, yet nothing is opened. Only the workshop part stops; the
  // store itself still counts as initialised.
  EXPECT_EQ(g_SaveAllowList, nullptr);
  EXPECT_TRUE(Steam_IsInitialised());
}

TEST_F(SteamWorkshopTest, SubscribedItemsInstallAndUpdateInfoFillTheirContainers) {
  Installed(0x200000001ull, m_items.Text() + "a");
  Installed(2, m_items.Text() + "b/old.bin", 2 | 8 | 32);
  ScriptedSteamBackend::Item& b = steam.backend.items[2];
  b.downloadInfo = true;
  b.downloaded = 10;
  b.total = 40;
  steam.backend.subscribed = {0x200000001ull, 2};
  Start();
  // The walk at start-up has already opened folders for these items, so the list is emptied to
  // show what the install query adds.
  PathList_Free(&g_SaveAllowList);

  const int32_t list = DsList_Create();
  // An old entry that must not survive: the list holds exactly the two subscribed ids afterwards.
  DsList_AddInt64(list, 99);
  const int32_t map_missing = 77;
  EXPECT_EQ(Call("steam_ugc_get_subscribed_items", {R(list)}).val, 2);
  ASSERT_EQ(DS_List(list)->Size(), 2);
  EXPECT_EQ(DS_List(list)->GetItem(0)->Kind(), static_cast<uint32_t>(VALUE_INT64));
  EXPECT_EQ(DS_List(list)->GetItem(0)->v64, 0x200000001ll);
  EXPECT_EQ(DS_List(list)->GetItem(1)->v64, 2);
  EXPECT_EQ(Call("steam_ugc_get_subscribed_items", {R(-1)}).val, 0);
  {
    // Containers that do not exist are reported once and filled with nothing.
    ErrorSuppressScope suppress;
    EXPECT_EQ(Call("steam_ugc_get_subscribed_items", {R(list + 50)}).val, 0);
    // Still 1, because the answer tells about the item and not about the map.
    EXPECT_EQ(Call("steam_ugc_get_item_update_info", {I64(2), R(map_missing)}).val, 1);
    EXPECT_EQ(Error_LastReportText(), std::string(kDsMissingText));
  }

  const int32_t map = DsMap_Create();
  SteamEvent filled;
  CaptureConsole release(&g_ReleaseConsole);
  EXPECT_EQ(Call("steam_ugc_get_item_install_info", {I64(2), R(map)}).val, 1);
  Flatten(DS_Map(map), "", &filled);
  EXPECT_EQ(filled, (SteamEvent{{"size_on_disk", "4096"},
                                {"legacy_item", "1"},
                                {"folder", m_items.Text() + "b/old.bin"}}));
  EXPECT_EQ(AllowList(), std::vector<std::string>{m_items.Text() + "b/"});
  EXPECT_EQ(release.text, "Adding Workshop Item to whitelist: " + m_items.Text() + "b\n");
  // An unknown item gives 0 and also empties the map, so old values cannot be taken for an answer.
  EXPECT_EQ(Call("steam_ugc_get_item_install_info", {I64(3), R(map)}).val, 0);
  EXPECT_EQ(DS_Map(map)->FirstNode(), nullptr);
  // Without a map the folder is opened all the same, which brings the allow list to two.
  EXPECT_EQ(Call("steam_ugc_get_item_install_info", {I64(0x200000001ll), R(-1)}).val, 1);
  EXPECT_EQ(AllowList().size(), 2u);

  EXPECT_EQ(Call("steam_ugc_get_item_update_info", {I64(2), R(map)}).val, 1);
  filled.clear();
  Flatten(DS_Map(map), "", &filled);
  // The state is 1 + 4 + 2 + 8 + 32 = 47. Bit 16 is not among them, hence is_downloading is 0
  // while the others are 1.
  EXPECT_EQ(filled, (SteamEvent{{"needs_update", "1"},
                                {"is_downloading", "0"},
                                {"bytes_downloaded", "10"},
                                {"bytes_total", "40"},
                                {"is_legacy", "1"},
                                {"is_download_pending", "1"},
                                {"is_installed", "1"}}));
  // This item never had downloadInfo set, so the call answers 0 and leaves the map empty.
  EXPECT_EQ(Call("steam_ugc_get_item_update_info", {I64(0x200000001ll), R(map)}).val, 0);
  EXPECT_EQ(DS_Map(map)->FirstNode(), nullptr);
}

TEST_F(SteamWorkshopTest, NoBuiltinReadsPastItsRegisteredArguments) {
  Start();
  CaptureConsole release(&g_ReleaseConsole);
  int32_t called = 0;
  for (int32_t i = 0; i < Function_GetCount(); ++i) {
    BuiltinFunction* row = Function_GetRow(i);
    if (std::strncmp(row->name, "steam_", 6) != 0) continue;
    SCOPED_TRACE(row->name);
    // Exactly the registered count, each -1 (no map, list or buffer is named);
    // the sanitizer build reports a read past the block.
    std::vector<RValue> args(size_t(row->argCount), R(-1));
    Call(row->name, args);
    ++called;
  }
  // Proves that the name filter matched something; the number has to follow when a steam_ built-in
  // is added or removed.
  EXPECT_EQ(called, 82);
  // Lets the update step run over whatever these calls have left pending.
  Steam_Update();
}

}  // namespace
