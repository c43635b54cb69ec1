// The store library's records as its flat C interface passes them on 64-bit
// Linux, declared from the library's published documentation: the callback
// and call-result records are packed to 4 bytes on this platform, the plain
// structures keep their natural alignment, and a user id is eight bytes with
// no alignment of its own. Only the fields the engine reads are named; the
// offsets below are checked so that a change of layout cannot slip in.
#pragma once

#include <cstddef>
#include <cstdint>

namespace steamrec {

// Callback ids of the records the engine asks for.
enum : int32_t {
  kOverlayActivated = 331,
  kCallCompleted = 703,
  kStatsReceived = 1101,
  kStatsStored = 1102,
  kAchievementStored = 1103,
  kLeaderboardFound = 1104,
  kScoresDownloaded = 1105,
  kScoreUploaded = 1106,
  kFileShared = 1307,
  kFilePublished = 1309,
  kSubscribeResult = 1313,
  kUnsubscribeResult = 1315,
  kDownloadResult = 1317,
  kItemSubscribed = 1321,
  kItemUnsubscribed = 1322,
  kScreenshotRequested = 2302,
  kQueryCompleted = 3401,
  kDetailsResult = 3402,
  kItemCreated = 3403,
  kItemUpdateSubmitted = 3404,
  kItemInstalled = 3405,
};

// What the manual dispatch hands over for each pending callback.
struct CallbackMsg {
  int32_t user;
  int32_t callback;
  uint8_t* param;
  int32_t paramSize;
};

// A string list handed to the library (tags).
struct ParamStringArray {
  const char** strings;
  int32_t count;
};

// One downloaded leaderboard row (natural alignment; the user id packed).
struct LeaderboardEntry {
  uint8_t user[8];
  int32_t globalRank;
  int32_t score;
  int32_t detailCount;
  uint64_t ugcHandle;
};
static_assert(offsetof(LeaderboardEntry, globalRank) == 8 && offsetof(LeaderboardEntry, ugcHandle) == 24 &&
              sizeof(LeaderboardEntry) == 32);

#pragma pack(push, 4)

struct CallCompleted {
  uint64_t call;
  int32_t callback;
  uint32_t paramSize;
};

struct OverlayActivated {
  uint8_t active;
};

struct StatsReceived {
  uint64_t gameId;
  int32_t result;
  uint8_t user[8];
};
static_assert(sizeof(StatsReceived) == 20);

struct StatsStored {
  uint64_t gameId;
  int32_t result;
};

struct AchievementStored {
  uint64_t gameId;
  uint8_t groupAchievement;
  char name[128];
  uint32_t curProgress;
  uint32_t maxProgress;
};
static_assert(offsetof(AchievementStored, curProgress) == 140);

struct LeaderboardFound {
  uint64_t board;
  uint8_t found;
};

struct ScoresDownloaded {
  uint64_t board;
  uint64_t entries;
  int32_t count;
};

struct ScoreUploaded {
  uint8_t success;
  uint64_t board;
  int32_t score;
  uint8_t changed;
  int32_t rankNew;
  int32_t rankPrevious;
};
static_assert(offsetof(ScoreUploaded, board) == 4 && offsetof(ScoreUploaded, score) == 12 &&
              offsetof(ScoreUploaded, changed) == 16 && sizeof(ScoreUploaded) == 28);

struct FileShared {
  int32_t result;
  uint64_t file;
  char fileName[260];
};

struct FilePublished {
  int32_t result;
  uint64_t item;
  uint8_t legalAgreementRequired;
};

struct SubscriptionResult {
  int32_t result;
  uint64_t item;
};
static_assert(offsetof(SubscriptionResult, item) == 4);

struct DownloadResult {
  int32_t result;
  uint64_t file;
  uint32_t app;
  int32_t size;
  char fileName[260];
  uint64_t owner;
};
static_assert(offsetof(DownloadResult, fileName) == 20 && offsetof(DownloadResult, owner) == 280);

struct ItemSubscription {
  uint64_t item;
  uint32_t app;
};

struct QueryCompleted {
  uint64_t query;
  int32_t result;
  uint32_t numResults;
  uint32_t totalMatching;
  uint8_t cached;
};
static_assert(offsetof(QueryCompleted, cached) == 20);

struct UGCDetails {
  uint64_t item;
  int32_t result;
  int32_t fileType;
  uint32_t creatorApp;
  uint32_t consumerApp;
  char title[129];
  char description[8000];
  uint64_t owner;
  uint32_t timeCreated;
  uint32_t timeUpdated;
  uint32_t timeAddedToUserList;
  int32_t visibility;
  uint8_t banned;
  uint8_t acceptedForUse;
  uint8_t tagsTruncated;
  char tags[1025];
  uint64_t file;
  uint64_t previewFile;
  char fileName[260];
  int32_t fileSize;
  int32_t previewFileSize;
  char url[256];
  uint32_t votesUp;
  uint32_t votesDown;
  float score;
  uint32_t numChildren;
};
static_assert(offsetof(UGCDetails, description) == 153 && offsetof(UGCDetails, owner) == 8156 &&
              offsetof(UGCDetails, tags) == 8183 && offsetof(UGCDetails, file) == 9208 &&
              offsetof(UGCDetails, url) == 9492 && sizeof(UGCDetails) == 9764);

struct DetailsResult {
  UGCDetails details;
  uint8_t cached;
};

struct ItemCreated {
  int32_t result;
  uint64_t item;
  uint8_t legalAgreementRequired;
};

struct ItemUpdateSubmitted {
  int32_t result;
  uint8_t legalAgreementRequired;
};

struct ItemInstalled {
  uint32_t app;
  uint64_t item;
};
static_assert(offsetof(ItemInstalled, item) == 4);

#pragma pack(pop)

}  // namespace steamrec
