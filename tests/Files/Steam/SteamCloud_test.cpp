/*
 * Calls the steam_* built-ins by name against a scripted Steam back end, then compares three
 * things: the returned value, the console text, and what the back end recorded. Direct cloud calls
 * answer at once. Publishing, overlay and screenshot notices arrive through Frame(), which pumps
 * Steam and then runs the asynchronous phase, so a step that waits on an answer needs its own
 * frame. Events delivered that way end up in m_events as texts.
 */
#include "Files/Run/Run_AsyncPhase.h"
// Cloud files, publishing to the workshop, screenshots, the overlay and the
// user's names over the twin.
#include "SteamFixture.h"

namespace {

TEST_F(SteamTest, CloudFilesReadBackAndNeverReadPastTheGivenText) {
  Start();
  EXPECT_EQ(Call("steam_file_write", {S("a.txt"), S("hello"), R(5)}).val, 1);
  EXPECT_EQ(Call("steam_file_exists", {S("a.txt")}).val, 1);
  EXPECT_EQ(Call("steam_file_size", {S("a.txt")}).val, 5);
  RValue text = Call("steam_file_read", {S("a.txt")});
  EXPECT_EQ(TextOf(&text), "hello");
  // A length past the text's end writes only the text.
  EXPECT_EQ(Call("steam_file_write", {S("b.txt"), S("hi"), R(1000)}).val, 1);
  EXPECT_EQ(steam.backend.cloud["b.txt"], "hi");

  steam.backend.cloud["empty"] = "";
  RValue empty = Call("steam_file_read", {S("empty")});
  EXPECT_EQ(TextOf(&empty), "");
  // Capturing starts after the empty file was read, so the message below belongs to the missing
  // one. Both reads return an empty text.
  CaptureConsole release(&g_ReleaseConsole);
  RValue missing = Call("steam_file_read", {S("none")});
  EXPECT_EQ(TextOf(&missing), "");
  EXPECT_EQ(release.text, "File read failed: file does not exist\n");
  EXPECT_EQ(Call("steam_file_delete", {S("a.txt")}).val, 1);
  EXPECT_EQ(Call("steam_file_exists", {S("a.txt")}).val, 0);
}

TEST_F(SteamTest, OnePublishRunsAtATimeAndPublishesAfterItsShares) {
  steam.backend.cloud["item.dat"] = "x";
  Start();
  CaptureConsole release(&g_ReleaseConsole);
  EXPECT_EQ(Call("steam_publish_workshop_file", {S("missing"), S(""), S("T"), S("D")}).val, 0);
  EXPECT_EQ(release.text, "Write file \"missing\" to remote storage first\n");
  EXPECT_EQ(Call("steam_publish_workshop_file", {S("item.dat"), S(""), S("Title"), S("Desc")}).val, 1);
  release.text.clear();
  EXPECT_EQ(Call("steam_publish_workshop_file", {S("item.dat"), S(""), S("Title"), S("Desc")}).val, 0);
  EXPECT_EQ(release.text, "Workshop publish already in progress...\n");
  // The refused second publish must not have queued another share, so the list still holds one
  // name.
  EXPECT_EQ(steam.backend.shares, std::vector<std::string>{"item.dat"});

  Frame();  // the one share arrives: the publish starts
  // The gap between the two bars is the empty second argument.
  ASSERT_EQ(steam.backend.published, std::vector<std::string>{"item.dat||Title|Desc"});
  EXPECT_NE(Frame().find("workshop publish success\n"), std::string::npos);
  // Done: a new publish may start; a failed share ends it quietly.
  steam.backend.shareResult = 2;
  // The call still returns 1, because the share's error 2 is not known until the next frame.
  EXPECT_EQ(Call("steam_publish_workshop_file", {S("item.dat"), S(""), S("T"), S("D")}).val, 1);
  EXPECT_EQ(Frame(), "File share failed with error: 2\n");
  EXPECT_EQ(steam.backend.published.size(), 1u);
  // Accepted again, which shows that a failed share also clears the in-progress state.
  EXPECT_EQ(Call("steam_publish_workshop_file", {S("item.dat"), S(""), S("T"), S("D")}).val, 1);
}

TEST_F(SteamTest, OverlayScreenshotAndPersonaName) {
  steam.backend.friendNames[42] = "Zed";
  Start();
  // 6 and -1 lie just outside the accepted range and 5 is its top value. The single recorded
  // overlay shows that the refused calls never reached the back end.
  EXPECT_EQ(Call("steam_activate_overlay", {R(6)}).val, 0);
  EXPECT_EQ(Call("steam_activate_overlay", {R(-1)}).val, 0);
  EXPECT_EQ(Call("steam_activate_overlay", {R(5)}).val, 1);
  EXPECT_EQ(steam.backend.overlays, std::vector<std::string>{"Achievements"});

  steam.backend.Notify([](SteamSink* sink) { sink->OnOverlayActivated(true); });
  EXPECT_EQ(Frame(), "Steam overlay now active\n");
  EXPECT_EQ(Call("steam_is_overlay_activated").val, 1);

  steam.backend.Notify([](SteamSink* sink) { sink->OnScreenshotRequested(); });
  Frame();
  EXPECT_EQ(Call("steam_is_screenshot_requested").val, 1);
  // Reading the request clears it, so one notice answers 1 once.
  EXPECT_EQ(Call("steam_is_screenshot_requested").val, 0);
  CaptureConsole release(&g_ReleaseConsole);
  EXPECT_EQ(Call("steam_send_screenshot", {S("no_such_shot.png"), R(10), R(10)}).val, -1);
  EXPECT_NE(release.text.find("steam_send_screenshot: failed to find file no_such_shot.png\n"), std::string::npos);

  const double known = Call("steam_get_user_persona_name", {R(42)}).val;
  const double unknown = Call("steam_get_user_persona_name", {R(7)}).val;
  // Both calls take a fresh, rising id, but user 7 has no name in the twin and so produces no
  // event.
  EXPECT_GT(unknown, known);
  Run_HttpRequests();
  ASSERT_EQ(m_events.size(), 1u);
  EXPECT_EQ(m_events[0].at("event_type"), "user_persona_name");
  EXPECT_EQ(m_events[0].at("persona_name"), "Zed");
  EXPECT_EQ(std::stod(m_events[0].at("id")), known);
}

}  // namespace
