// Workshop items over the twin: subscription events, downloads kept inside the
// save area, and the built-in that reads an optional argument.
#include "Files/IO/FileAccess.h"
#include "SteamFixture.h"
#include "support/TempFolder.h"

namespace {

// Checks subscribing, downloading and progress queries over the scripted back end. Requests return
// an id at once, and the event with the same id follows after Frame. For downloads, the script's
// name is turned into a full path under the save folder before the back end sees it, and names
// that lead out are refused with -1.
TEST_F(SteamTest, SubscribingPostsItsEventWithTheItemId) {
  Start();
  RValue item;
  RValue_SetInt64(&item, 123456789012345);
  const double id = Call("steam_ugc_subscribe_item", {item}).val;
  EXPECT_EQ(Call("steam_ugc_num_subscribed_items").val, 1);
  Frame();
  ASSERT_EQ(m_events.size(), 1u);
  EXPECT_EQ(m_events[0].at("event_type"), "ugc_subscribe_item");
  EXPECT_EQ(std::stod(m_events[0].at("id")), id);
  EXPECT_EQ(m_events[0].at("result"), "1");
}

TEST_F(SteamTest, DownloadDestinationsStayInsideTheSaveArea) {
  TempFolder program, saveArea;
  const std::string oldProgram = File_ProgramFolder(), oldSave = File_SaveFolder();
  const std::string oldWorking = File_WorkingDirectory();
  File_SetFolders(program.Text(), saveArea.Text(), program.Text());
  struct Restore {
    std::string p, s, w;
    // Runs even when an ASSERT leaves the test early. As restore is declared after the temporary
    // folders, it is destroyed before them.
    ~Restore() { File_SetFolders(p, s, w); }
  } restore{oldProgram, oldSave, oldWorking};
  Start();
  const std::string save = saveArea.Text();
  RValue content;
  RValue_SetInt64(&content, 77);
  const double id = Call("steam_ugc_download", {content, S("mods/level.dat")}).val;
  EXPECT_GE(id, 0);
  ASSERT_EQ(steam.backend.downloads.size(), 1u);
  EXPECT_EQ(steam.backend.downloads[0].rfind(save, 0), 0u) << steam.backend.downloads[0];
  // 14 is the length of "mods/level.dat".
  EXPECT_EQ(steam.backend.downloads[0].substr(steam.backend.downloads[0].size() - 14), "mods/level.dat");

  CaptureConsole release(&g_ReleaseConsole);
  // The last name goes down one level and up two, so checking only its start would miss it.
  for (const char* bad : {"../escape.dat", "/etc/passwd", "mods/../../up.dat"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(Call("steam_ugc_download", {content, S(bad)}).val, -1);
  }
  EXPECT_EQ(steam.backend.downloads.size(), 1u);

  Frame();
  ASSERT_EQ(m_events.size(), 1u);
  EXPECT_EQ(m_events[0].at("event_type"), "ugc_download");
  // The event repeats the script's own name, not the full path.
  EXPECT_EQ(m_events[0].at("dest_filename"), "mods/level.dat");
  EXPECT_EQ(m_events[0].at("original_filename"), "original.dat");
}

TEST_F(SteamTest, UpdateProgressReadsNoArgumentBeyondTheOneGiven) {
  Start();
  RValue handle;
  RValue_SetInt64(&handle, 5);
  // One argument only: nothing past it is touched (the sanitizer build checks the read).
  std::vector<RValue> one{handle};
  // Drops spare capacity, so a read past the single argument leaves the allocation and can be
  // detected.
  one.shrink_to_fit();
  RValue r = Call("steam_ugc_get_item_update_progress", std::move(one));
  EXPECT_EQ(r.Kind(), static_cast<uint32_t>(VALUE_REAL));
  EXPECT_EQ(r.val, 1);
}

}  // namespace
