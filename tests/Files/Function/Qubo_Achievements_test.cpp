// The achievement request list: its cache file read and written back, cut
// and malformed caches, the limit of the list, and the request state machine.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Code/Function.h"
#include "Files/Function/Function_Families.h"
#include "Files/Function/Qubo_Achievements.h"
#include "Files/Function/Qubo_Functions.h"
#include "Files/IO/FileAccess.h"
#include "support/TempFolder.h"

namespace {

// Checks the list of waiting achievement requests against the exact bytes of its cache file, and
// the steps by which requests are sent. Queueing or removing a request rewrites the cache at once,
// and loading reads it back into the list. Achievement_Process moves the state machine one step
// per call; the tests write the outcome of a request into the state themselves, in place of the
// platform. The list and the folders are process-wide, so the fixture clears them around each
// test.
constexpr const char* kCache = "playerachievementcache.dat";

// A cache record is four bytes of kind, the text with its NUL, then four raw bytes of value, both
// numbers in the byte order of the machine. Record(1, "cut", 5) is 4 + 4 + 4 = 12 bytes.
std::string Record(uint32_t kind, const std::string& text, uint32_t value) {
  std::string r(reinterpret_cast<const char*>(&kind), 4);
  r += text;
  r.push_back('\0');
  r.append(reinterpret_cast<const char*>(&value), 4);
  return r;
}

class AchievementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Program and save folders are kept apart, which shows that the cache is read from and written
    // to the save folder.
    File_SetFolders(program.Text(), save.Text(), program.Text());
    Achievement_FreeAll();
    Achievement_SetAvailable(false);
  }
  void TearDown() override {
    Achievement_FreeAll();
    Achievement_SetAvailable(false);
    Function_Free();
    // The temporary folders are destroyed with the fixture after this, so the global paths let go
    // of them first.
    File_SetFolders("", "", "");
  }

  // A copy of a request that owns its text, so it stays valid after the request is freed and whole
  // lists compare with ==.
  struct Seen {
    uint32_t kind;
    std::string text;
    uint32_t value;
    bool operator==(const Seen&) const = default;
  };
  static std::vector<Seen> List() {
    std::vector<Seen> out;
    for (const AchievementRequest* r = Achievement_List().head; r; r = r->next) out.push_back({r->kind, r->text, r->value});
    return out;
  }

  TempFolder program, save;
};

}  // namespace

TEST_F(AchievementTest, ACacheIsLoadedAtRegistrationAndWrittenBackUnchanged) {
  // The cache holds the bits of a value, not its type, so a float is compared through its bit
  // pattern.
  const uint32_t half = std::bit_cast<uint32_t>(0.5f);
  const std::string cache = Record(1, "ach_first", 42) + Record(2, "board", half) + Record(7, "", 0xDEADBEEF);
  save.WriteFile(kCache, cache);
  Function_Free();
  InitQuboFunctions();
  EXPECT_EQ(Achievement_List().count, 3);
  EXPECT_EQ(List(), (std::vector<Seen>{{1, "ach_first", 42}, {2, "board", half}, {7, "", 0xDEADBEEF}}));
  EXPECT_FALSE(Achievement_IsAvailable());
  // Unavailable: the frames leave the list alone, and shutdown writes it back.
  for (int i = 0; i < 5; ++i) Qubo_Tick();
  EXPECT_EQ(Achievement_List().count, 3);
  // The file is emptied first, so the bytes found afterwards must have been written by the
  // shutdown.
  save.WriteFile(kCache, "");
  Qubo_Shutdown();
  EXPECT_EQ(save.ReadFile(kCache), cache);
  // A second registration pass does not load the requests twice.
  Function_Free();
  // The function table was emptied but the list was not; a second load would make the count 6.
  InitQuboFunctions();
  EXPECT_EQ(Achievement_List().count, 3);
}

TEST_F(AchievementTest, OnlyWholeRecordsAreRead) {
  const std::string whole = Record(1, "a", 1) + Record(3, "bb", 2);
  struct Case {
    const char* what;
    // The tail follows two whole records. The first one keeps 10 of 12 bytes, which cuts the value
    // after two of its four; the others give their length explicitly because they contain NULs.
    std::string tail;
  } cases[] = {
      {"value cut short", Record(1, "cut", 5).substr(0, 10)},
      {"text without its end", std::string("\x01\0\0\0unterminated", 16)},
      {"kind cut short", std::string("\x01\0", 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Loading adds to the list, so the requests of the previous case have to go first.
    Achievement_FreeAll();
    save.WriteFile(kCache, whole + c.tail);
    Achievement_LoadCache();
    EXPECT_EQ(List(), (std::vector<Seen>{{1, "a", 1}, {3, "bb", 2}}));
    EXPECT_EQ(save.ReadFile(kCache), whole);  // rewritten without the broken record
  }
  Achievement_FreeAll();
  // Three bytes are less than a kind, so not even one record can be read.
  save.WriteFile(kCache, std::string("\x05\0\0", 3));
  Achievement_LoadCache();
  EXPECT_EQ(Achievement_List().count, 0);
}

TEST_F(AchievementTest, AnEmptyListEmptiesTheCacheButMakesNone) {
  Achievement_SaveCache();
  EXPECT_FALSE(save.Exists(kCache));
  const int32_t value = 3;
  Achievement_QueueRequest(1, "x", &value);
  // Queueing alone has written the file; no save was asked for.
  EXPECT_EQ(save.ReadFile(kCache), Record(1, "x", 3));
  Achievement_RemoveRequest(Achievement_List().head);
  EXPECT_TRUE(save.Exists(kCache));
  EXPECT_EQ(save.ReadFile(kCache), "");  // the sent request is not loaded again
  Achievement_LoadCache();
  EXPECT_EQ(Achievement_List().count, 0);
}

TEST_F(AchievementTest, TheListStopsOnePastItsLimit) {
  const int32_t value = 0;
  for (int i = 0; i < kAchievementRequestLimit + 5; ++i) Achievement_QueueRequest(1, "r", &value);
  // The list takes one request more than the limit, and the further ones are dropped without an
  // error. Loading a cache that is too long, below, stops at the same count.
  EXPECT_EQ(Achievement_List().count, kAchievementRequestLimit + 1);
  std::string big;
  for (int i = 0; i < kAchievementRequestLimit + 10; ++i) big += Record(2, "z", 1);
  Achievement_FreeAll();
  save.WriteFile(kCache, big);
  Achievement_LoadCache();
  EXPECT_EQ(Achievement_List().count, kAchievementRequestLimit + 1);
}

TEST_F(AchievementTest, RequestsMoveThroughTheStatesWhenAvailable) {
  const int32_t one = 1;
  // The value is passed by address and its four bytes are kept as they are, which lets one call
  // take an integer or a float.
  const float two = 2.0f;
  Achievement_QueueRequest(9, "dropped", &one);
  Achievement_QueueRequest(1, "int", &one);
  Achievement_QueueRequest(2, "float", &two);
  Achievement_SetAvailable(true);
  AchievementRequestList& list = Achievement_List();

  Achievement_Process();  // a kind that no sender takes is removed, then a pause
  EXPECT_EQ(list.count, 2);
  EXPECT_EQ(list.state, ACHIEVEMENT_WAITING);
  EXPECT_EQ(list.retryCountdown, kAchievementRetryFrames);
  // This many calls use up the countdown while the state stays waiting. It takes one more call to
  // become idle, and another to send.
  for (int i = 0; i < kAchievementRetryFrames; ++i) Achievement_Process();
  EXPECT_EQ(list.state, ACHIEVEMENT_WAITING);
  Achievement_Process();
  EXPECT_EQ(list.state, ACHIEVEMENT_IDLE);

  Achievement_Process();  // sent, in flight until the platform answers
  EXPECT_EQ(list.state, ACHIEVEMENT_IN_FLIGHT);
  EXPECT_STREQ(list.current->text, "int");
  // Without an answer from the platform a further call changes nothing and the request stays in
  // flight.
  Achievement_Process();
  EXPECT_EQ(list.state, ACHIEVEMENT_IN_FLIGHT);

  list.state = ACHIEVEMENT_FAILED;  // a failure goes to the back of the list
  Achievement_Process();
  EXPECT_EQ(list.state, ACHIEVEMENT_WAITING);
  EXPECT_EQ(list.current, nullptr);
  // The failed request is kept and moved behind the others, and the cache is rewritten in the new
  // order.
  EXPECT_EQ(List(), (std::vector<Seen>{{2, "float", std::bit_cast<uint32_t>(two)}, {1, "int", 1}}));
  EXPECT_EQ(save.ReadFile(kCache), Record(2, "float", std::bit_cast<uint32_t>(two)) + Record(1, "int", 1));

  // Setting idle by hand skips the pause that follows a failure.
  list.state = ACHIEVEMENT_IDLE;
  Achievement_Process();
  EXPECT_STREQ(list.current->text, "float");
  list.state = ACHIEVEMENT_SUCCEEDED;  // a success leaves the list
  Achievement_Process();
  // A success goes straight to idle, without the pause that a failure or a dropped request brings.
  EXPECT_EQ(list.state, ACHIEVEMENT_IDLE);
  EXPECT_EQ(List(), (std::vector<Seen>{{1, "int", 1}}));
  EXPECT_EQ(save.ReadFile(kCache), Record(1, "int", 1));
}
