// The achievement request list: requests for an achievement service (a kind,
// a text and a 32-bit value) wait in a list mirrored to the cache file
// "playerachievementcache.dat" in the save area, so they survive a restart,
// and are handed one at a time to the platform's achievement service, with a
// pause after a failure. This platform has no achievement service: the list
// is loaded and saved but never processed.
//
// Cache file: records one after another from offset 0 to the end, no header;
// little-endian {u32 kind, the text, a 0 byte, the 32 value bits}.
#pragma once

#include <cstddef>
#include <cstdint>

struct AchievementRequest {
  AchievementRequest* next;
  AchievementRequest* previous;
  uint32_t kind;   // 1: integer value; 2, 3: float value; others are dropped when they reach the head
  char* text;      // stored behind the record, in the same block
  uint32_t value;  // the value's 32 bits, copied bit for bit
};

enum AchievementState : int32_t {
  ACHIEVEMENT_IDLE = 0,
  ACHIEVEMENT_IN_FLIGHT = 1,
  ACHIEVEMENT_SUCCEEDED = 2,
  ACHIEVEMENT_FAILED = 3,
  ACHIEVEMENT_WAITING = 4,
};

struct AchievementRequestList {
  AchievementRequest* head;
  AchievementRequest* tail;
  bool dirty;      // changed since the cache was written
  int32_t count;
  int32_t state;   // AchievementState
  AchievementRequest* current;  // the request in flight
  int32_t retryCountdown;       // frames left in the waiting state
};

// Requests beyond this many are dropped (the list can reach one more).
constexpr int32_t kAchievementRequestLimit = 2048;
// Frames to wait after a failed or dropped request.
constexpr int32_t kAchievementRetryFrames = 600;

// The list (read by tests and the platform's senders).
AchievementRequestList& Achievement_List();

// Appends a request (kind, text, the 32 bits at `value`) and rewrites the cache.
void Achievement_QueueRequest(uint32_t kind, const char* text, const void* value);
void Achievement_AppendRequest(AchievementRequest* request);
void Achievement_UnlinkRequest(AchievementRequest* request);
// Unlinks and frees the request, then rewrites the cache.
void Achievement_RemoveRequest(AchievementRequest* request);
// Frees every request (the list starts empty again).
void Achievement_FreeAll();

// The cache file: loaded into an empty list; written from the list (an empty
// list writes an empty file, so sent requests are not sent again).
void Achievement_LoadCache();
void Achievement_SaveCache();
// Appends the whole records of a cache file's bytes (a record cut short at
// the end is dropped). Gives the number of requests read.
int32_t Achievement_ReadCache(const uint8_t* data, size_t size);
const char* Achievement_GetCacheFolder();

// One step of the request state machine (per frame).
void Achievement_Process();
void Achievement_SetAvailable(bool available);
bool Achievement_IsAvailable();
void Achievement_PlatformInit();
// The platform's senders; their completion sets the state to 2 or 3.
bool Achievement_SendValueRequest(uint32_t kind, const char* text, int32_t value);
bool Achievement_SendRequest(uint32_t kind, const char* text, float value);
