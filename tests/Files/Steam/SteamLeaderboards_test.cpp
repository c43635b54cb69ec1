// Stats and leaderboards over the twin: stats wait for their arrival and are
// stored from the tick; uploads and downloads wait for the board lookup; the
// downloaded entries are capped and written into the entries text.
#include "Files/Buffer/IBuffer.h"
#include "Platform/Base64.h"
#include "SteamFixture.h"

namespace {

TEST_F(SteamTest, StatsWaitForTheirArrivalAndAreStoredFromTheTick) {
  steam.backend.achievements["WIN"] = false;
  steam.backend.statsInt["kills"] = 3;
  Start();
  // The achievement and the stat both exist in the twin, so these zeros come from the stats not
  // having arrived, not from unknown names.
  EXPECT_EQ(Call("steam_set_achievement", {S("WIN")}).val, 0);
  EXPECT_EQ(Call("steam_get_stat_int", {S("kills")}).val, 0);
  EXPECT_EQ(Call("steam_stats_ready").val, 0);
  EXPECT_FALSE(steam.backend.achievements["WIN"]);

  // Stats of another game are ignored.
  steam.backend.Notify([](SteamSink* sink) { sink->OnStatsReceived(999, 1); });
  Frame();
  EXPECT_EQ(Call("steam_stats_ready").val, 0);

  StatsArrive();
  EXPECT_EQ(Call("steam_stats_ready").val, 1);
  EXPECT_EQ(Call("steam_get_stat_int", {S("kills")}).val, 3);
  EXPECT_EQ(Call("steam_set_achievement", {S("WIN")}).val, 1);
  EXPECT_EQ(Call("steam_get_achievement", {S("WIN")}).val, 1);
  EXPECT_EQ(Call("steam_set_achievement", {S("UNKNOWN")}).val, 0);

  // A refused store is tried again next frame.
  steam.backend.storeStatsAnswer = false;
  EXPECT_EQ(Frame(), "StoreStats called\n");
  steam.backend.storeStatsAnswer = true;
  EXPECT_EQ(Frame(), "StoreStats called\n");
  // The accepted store cleared the pending mark, so a frame without new changes sends nothing.
  EXPECT_EQ(Frame(), "");
}

TEST_F(SteamTest, UploadsBeforeTheLookupAreQueuedAndSentWithTheirOwnMethods) {
  // Indexing the map creates an empty board, which is what lets the lookup succeed.
  steam.backend.boards["Best"];
  Start();
  // Post ids count from 1 in a fresh process and go up by one per upload.
  const double first = Call("steam_upload_score", {S("Best"), R(10)}).val;
  EXPECT_GE(first, 1);
  EXPECT_EQ(Call("steam_upload_score_ext", {S("Best"), R(20), R(1)}).val, first + 1);
  // Both posts have their ids already, but nothing is sent until the board's handle is known.
  EXPECT_TRUE(steam.backend.uploads.empty());

  const std::string found = Frame();
  EXPECT_NE(found.find("found leaderboard: Best\n"), std::string::npos);
  EXPECT_NE(found.find("Sending queued LB post: Best, 10 \n"), std::string::npos);
  ASSERT_EQ(steam.backend.uploads.size(), 2u);
  // The order in which queued posts go out is not fixed, so the scores are checked by their sum,
  // 10 + 20, and the post ids below are matched by score.
  EXPECT_EQ(steam.backend.uploads[0].score + steam.backend.uploads[1].score, 30);
  // The script's flag is shifted to Steam's method number: 1 in the _ext call becomes 2, while the
  // plain upload uses 1.
  for (const auto& u : steam.backend.uploads) EXPECT_EQ(u.method, u.score == 20 ? 2 : 1);

  // The first frame answered the lookup and sent the posts; their results need a second one.
  Frame();
  ASSERT_EQ(m_events.size(), 2u);
  std::map<std::string, std::string> postOfScore;
  for (const SteamEvent& e : m_events) {
    EXPECT_EQ(e.at("event_type"), "leaderboard_upload");
    EXPECT_EQ(e.at("lb_name"), "Best");
    EXPECT_EQ(e.at("success"), "1");
    postOfScore[e.at("score")] = e.at("post_id");
  }
  EXPECT_EQ(std::stod(postOfScore["10"]), first);
  EXPECT_EQ(std::stod(postOfScore["20"]), first + 1);

  // The board is known now: the next upload goes out at once.
  EXPECT_EQ(Call("steam_upload_score", {S("Best"), R(5)}).val, first + 2);
  EXPECT_EQ(steam.backend.uploads.size(), 3u);
}

TEST_F(SteamTest, BufferDetailsAreCutTo256BytesAndPaddedToWholeValues) {
  steam.backend.boards["B"];
  Start();
  // This upload just gets the board looked up, so the ones under test go out at once. Clearing the
  // list afterwards makes their indexes start at 0.
  Call("steam_upload_score", {S("B"), R(0)});
  Frame();
  steam.backend.uploads.clear();

  const int32_t big = Buffer_Create(300, 1, 1);
  IBuffer* b = Buffer_Get(big);
  for (int32_t i = 0; i < 300; ++i) b->m_pData[i] = uint8_t(i);
  const int32_t small = Buffer_Create(5, 1, 1);
  std::memcpy(Buffer_Get(small)->m_pData, "\x01\x02\x03\x04\x05", 5);

  CaptureConsole release(&g_ReleaseConsole);
  Call("steam_upload_score_buffer", {S("B"), R(1), R(big)});
  EXPECT_EQ(release.text,
            "steam_upload_score_buffer: requested upload of 300 bytes was truncated to max of 256 bytes\n");
  Call("steam_upload_score_buffer_ext", {S("B"), R(2), R(small), R(0)});
  release.text.clear();
  // A missing buffer does not cancel the post: the score is still uploaded, with empty details.
  Call("steam_upload_score_buffer", {S("B"), R(3), R(99)});
  EXPECT_EQ(release.text, "buffer index 99 does not exist - no data will be uploaded\n");

  ASSERT_EQ(steam.backend.uploads.size(), 3u);
  EXPECT_EQ(steam.backend.uploads[0].details.size(), 64u);
  // 256 bytes make 64 values of four bytes. The last one is built from bytes 252 to 255, FC FD FE
  // FF, lowest byte first.
  EXPECT_EQ(steam.backend.uploads[0].details[63], int32_t(0xFFFEFDFC));
  // Five bytes need two values; the three bytes that lack data in the second are zero.
  EXPECT_EQ(steam.backend.uploads[1].details, (std::vector<int32_t>{0x04030201, 0x05}));
  EXPECT_EQ(steam.backend.uploads[1].method, 1);
  EXPECT_TRUE(steam.backend.uploads[2].details.empty());
}

TEST_F(SteamTest, ADownloadIsCappedAndWrittenIntoTheEntriesText) {
  auto& board = steam.backend.boards["Top"];
  for (int32_t i = 0; i < 250; ++i) board.rows.push_back({uint64_t(1000 + i), 500 - i, {}});
  // 70 values exceed the 64 that are kept per entry, so the encoded data below must stop at 256
  // bytes.
  board.rows[0].details.assign(70, 0x01020304);
  // Quotes and backslashes in a name have to be escaped, or the entries text would no longer
  // parse.
  steam.backend.friendNames[1001] = "Ann \"the\" \\Ace";
  Start();

  const double id = Call("steam_download_scores", {S("Top"), R(1), R(250)}).val;
  EXPECT_GE(id, 0);
  Frame();  // the lookup: the queued download is sent
  // The requested range is passed on whole, 1 to 250; the cap of 100 is applied when the results
  // are read.
  EXPECT_EQ(steam.backend.calls.back(), "Download:Top:0:1:250");
  EXPECT_TRUE(m_events.empty());
  const std::string text = Frame();  // the download arrives, its event is delivered
  EXPECT_NE(text.find("got scores for lb:Top 100 entries\n"), std::string::npos);
  ASSERT_EQ(m_events.size(), 1u);
  const SteamEvent& e = m_events[0];
  EXPECT_EQ(e.at("event_type"), "leaderboard_download");
  EXPECT_EQ(std::stod(e.at("id")), id);
  EXPECT_EQ(e.at("status"), "0");
  EXPECT_EQ(e.at("lb_name"), "Top");
  EXPECT_EQ(e.at("num_entries"), "100");

  std::vector<uint8_t> bytes;
  // 0x01020304 is stored lowest byte first, as 4, 3, 2, 1.
  for (int i = 0; i < 64; ++i) bytes.insert(bytes.end(), {4, 3, 2, 1});
  // Base64 turns each started group of three bytes into four characters: 256 bytes make 86 groups,
  // so 344 characters plus one for the terminator. The resize below then drops what follows the
  // text.
  std::string data(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  Base64_Encode(bytes.data(), bytes.size(), data.data());
  data.resize(std::strlen(data.c_str()));
  const std::string& entries = e.at("entries");
  // Searching backwards from position 0 can match just the start of the text, so this is a prefix
  // test. The second row has no details and therefore no "data" key.
  EXPECT_EQ(entries.rfind("{\n\"entries\": [\n{ \"name\":\"user1000\" , \"score\":500 , \"rank\":1, \"data\":\"" + data +
                              "\" },\n{ \"name\":\"Ann \\\"the\\\" \\\\Ace\" , \"score\":499 , \"rank\":2 },\n",
                          0),
            0u);
  // Rank 100 is row 99, with score 500 - 99 = 401. As the last row it has no comma after it.
  EXPECT_NE(entries.find("{ \"name\":\"user1099\" , \"score\":401 , \"rank\":100 }\n]}"), std::string::npos);
  EXPECT_EQ(entries.find("user1100"), std::string::npos);
}

TEST_F(SteamTest, AMissingBoardFailsItsQueuedDownloadAndDropsItsUploads) {
  Start();
  CaptureConsole release(&g_ReleaseConsole);
  const double id = Call("steam_download_friends_scores", {S("Nowhere")}).val;
  EXPECT_GE(Call("steam_upload_score", {S("Nowhere"), R(7)}).val, 1);
  Frame();
  // One event for two queued requests: the download reports its failure so the script can stop
  // waiting, while the upload is dropped without one.
  ASSERT_EQ(m_events.size(), 1u);
  EXPECT_EQ(m_events[0].at("event_type"), "leaderboard_download");
  EXPECT_EQ(std::stod(m_events[0].at("id")), id);
  EXPECT_EQ(m_events[0].at("status"), "-1");
  EXPECT_EQ(m_events[0].at("lb_name"), "0");
  EXPECT_EQ(m_events[0].at("entries"), "0");
  EXPECT_TRUE(steam.backend.uploads.empty());
  // The board was forgotten: the next lookup asks again.
  Call("steam_upload_score", {S("Nowhere"), R(8)});
  // The first two requests shared a single lookup, so the second "Find" comes from the upload just
  // above.
  EXPECT_EQ(std::count(steam.backend.calls.begin(), steam.backend.calls.end(), "Find:Nowhere"), 2);
}

TEST_F(SteamTest, NotLoggedOnRefusesBoardWork) {
  steam.backend.loggedOn = false;
  Start();
  CaptureConsole release(&g_ReleaseConsole);
  // Creating a board answers 0 when refused, while the calls that hand out ids answer -1.
  EXPECT_EQ(Call("steam_create_leaderboard", {S("B"), R(1), R(1)}).val, 0);
  EXPECT_EQ(Call("steam_download_scores", {S("B"), R(1), R(10)}).val, -1);
  EXPECT_EQ(Call("steam_upload_score", {S("B"), R(1)}).val, -1);
  EXPECT_EQ(release.text,
            "Create leaderboard failed: must be logged on\nDownload scores failed: must be logged on\n"
            "Upload score failed: must be logged on\n");
}

TEST_F(SteamTest, ALookupThatFailsInTransitIsRetried) {
  steam.backend.boards["R"];
  Start();
  // Simulates a lost answer rather than a missing board. It is switched off before the next frame
  // so that the repeated lookup can succeed.
  steam.backend.ioFailure = true;
  Call("steam_create_leaderboard", {S("R"), R(1), R(0)});
  EXPECT_NE(Frame().find("IO Error finding leaderboard \"R\" - retrying\n"), std::string::npos);
  steam.backend.ioFailure = false;
  EXPECT_NE(Frame().find("found leaderboard: R\n"), std::string::npos);
  // The retry repeats the same kind of request, find or create, so the board would still be
  // created if it did not exist.
  EXPECT_EQ(std::count(steam.backend.calls.begin(), steam.backend.calls.end(), "FindOrCreate:R"), 2);
}

}  // namespace
