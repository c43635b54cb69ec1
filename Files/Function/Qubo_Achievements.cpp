// The achievement request list, its cache file and its per-frame processing.
#include "Files/Function/Qubo_Achievements.h"

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "Files/IO/FileAccess.h"
#include "Platform/ByteRead.h"
#include "Platform/MemoryManager.h"
#include "Platform/Mutex.h"

namespace {

// Queues achievement requests in a linked list, mirrors them to a cache file and works through
// them from the head. Queueing appends and saves, and loading refills an empty list from the file.
// Achievement_Process advances the state held in s_list: idle sends the head, in flight waits for
// an outcome, success removes the request, failure moves it to the tail, and a countdown precedes
// the next attempt.
AchievementRequestList s_list = {};
bool s_available = false;

// Mutex has to allow nested locking by one thread: Achievement_Process holds it while it calls
// functions that lock again.
Mutex& ListLock() {
  static Mutex s_lock("comsachievementcache");
  return s_lock;
}

// Holds the list lock for a scope.
class ListLockScope {
 public:
  ListLockScope() { ListLock().Lock(); }
  ~ListLockScope() { ListLock().Unlock(); }
  ListLockScope(const ListLockScope&) = delete;
  ListLockScope& operator=(const ListLockScope&) = delete;
};

std::string CacheName() { return std::string(Achievement_GetCacheFolder()) + "achievementcache.dat"; }

// Struct and text share one allocation, with the text right behind the struct, so a single
// MEM_FREE releases both. The text is copied by length and terminated here.
AchievementRequest* NewRequest(uint32_t kind, const char* text, size_t length, uint32_t value) {
  auto* r = static_cast<AchievementRequest*>(MEM_ALLOC(sizeof(AchievementRequest) + length + 1));
  r->next = r->previous = nullptr;
  r->kind = kind;
  r->text = reinterpret_cast<char*>(r + 1);
  std::memcpy(r->text, text, length);
  r->text[length] = 0;
  r->value = value;
  return r;
}

// Appends without rewriting the cache; false when the list is full.
bool Append(uint32_t kind, const char* text, size_t length, uint32_t value) {
  if (s_list.count > kAchievementRequestLimit) return false;
  Achievement_AppendRequest(NewRequest(kind, text, length, value));
  return true;
}

}  // namespace

AchievementRequestList& Achievement_List() { return s_list; }

// Links the request in at the tail without testing the limit, which Append does. A failed request
// can therefore be unlinked and put back.
void Achievement_AppendRequest(AchievementRequest* request) {
  ListLockScope lock;
  request->next = request->previous = nullptr;
  if (s_list.tail) {
    s_list.tail->next = request;
    request->previous = s_list.tail;
  } else {
    s_list.head = request;
  }
  s_list.tail = request;
  ++s_list.count;
  s_list.dirty = true;
}

// The request must be in the list: a null previous or next is taken to mean that it is the head or
// the tail. It is not freed, so the caller owns it afterwards.
void Achievement_UnlinkRequest(AchievementRequest* request) {
  ListLockScope lock;
  if (request->previous) request->previous->next = request->next;
  else s_list.head = request->next;
  if (request->next) request->next->previous = request->previous;
  else s_list.tail = request->previous;
  request->next = request->previous = nullptr;
  --s_list.count;
  s_list.dirty = true;
}

void Achievement_RemoveRequest(AchievementRequest* request) {
  Achievement_UnlinkRequest(request);
  MEM_FREE(request);
  Achievement_SaveCache();
}

void Achievement_QueueRequest(uint32_t kind, const char* text, const void* value) {
  uint32_t bits = 0;
  // Copies four raw bytes, so the value may be an integer or a float; Achievement_Process turns
  // them back according to the kind.
  std::memcpy(&bits, value, sizeof bits);
  if (!text) text = "";
  // When the list is full the request is dropped and the file stays as it is.
  if (Append(kind, text, std::strlen(text), bits)) Achievement_SaveCache();
}

void Achievement_FreeAll() {
  ListLockScope lock;
  for (AchievementRequest* r = s_list.head; r;) {
    AchievementRequest* next = r->next;
    MEM_FREE(r);
    r = next;
  }
  // Also resets the state and the current request, which could point at freed memory. The cache
  // file is not touched, so its requests can be loaded again.
  s_list = AchievementRequestList{};
}

const char* Achievement_GetCacheFolder() { return "player"; }

void Achievement_SaveCache() {
  std::vector<uint8_t> block;
  {
    ListLockScope lock;
    for (const AchievementRequest* r = s_list.head; r; r = r->next) {
      const size_t at = block.size();
      const size_t length = std::strlen(r->text);
      // A record is the kind, the text with its terminator, and the value. For "abc" that is 12
      // bytes: kind at 0, text at 4, value at 8.
      block.resize(at + length + 9);
      std::memcpy(&block[at], &r->kind, 4);
      std::memcpy(&block[at + 4], r->text, length + 1);
      std::memcpy(&block[at + 5 + length], &r->value, 4);
    }
    s_list.dirty = false;
  }
  // An empty list empties an existing file, so requests that left the list
  // are not loaded and sent again; no file is made for an empty list.
  // The cache lives in the save area: a game without one keeps no cache.
  if (File_SaveFolder().empty()) return;
  const std::string name = CacheName();
  if (block.empty() && !File_SaveExists(name.c_str())) return;
  File_WriteSaveFile(name.c_str(), block.data(), block.size());
}

// Appends records until the data ends, a record is cut short or the list is full. Records read
// before that point stay in the list and are counted in the result.
int32_t Achievement_ReadCache(const uint8_t* data, size_t size) {
  int32_t read = 0;
  size_t at = 0;
  while (at < size) {
    if (size - at < 4) break;
    const uint32_t kind = Bytes_U32(data + at);
    const uint8_t* text = data + at + 4;
    const void* end = std::memchr(text, 0, size - at - 4);
    if (!end) break;
    const size_t length = static_cast<size_t>(static_cast<const uint8_t*>(end) - text);
    const size_t valueAt = at + 4 + length + 1;
    // The terminator was found inside the data, so valueAt is at most size and the subtraction
    // cannot wrap.
    if (size - valueAt < 4) break;
    if (!Append(kind, reinterpret_cast<const char*>(text), length, Bytes_U32(data + valueAt))) break;
    ++read;
    at = valueAt + 4;
  }
  return read;
}

void Achievement_LoadCache() {
  // Loading only into an empty list keeps the file's requests from being added twice.
  if (s_list.count != 0 || File_SaveFolder().empty()) return;
  size_t size = 0;
  char* data = File_ReadSaveFile(CacheName().c_str(), &size);
  if (!data) return;
  // One rewrite after the whole file instead of one per record: the same bytes.
  if (Achievement_ReadCache(reinterpret_cast<const uint8_t*>(data), size) > 0) Achievement_SaveCache();
  MEM_FREE(data);
}

void Achievement_SetAvailable(bool available) { s_available = available; }
bool Achievement_IsAvailable() { return s_available; }
void Achievement_PlatformInit() { Achievement_SetAvailable(false); }

bool Achievement_SendValueRequest(uint32_t, const char*, int32_t) { return false; }
bool Achievement_SendRequest(uint32_t, const char*, float) { return false; }

void Achievement_Process() {
  if (!s_available || s_list.count == 0) return;
  ListLockScope lock;
  switch (s_list.state) {
    case ACHIEVEMENT_IDLE: {
      AchievementRequest* r = s_list.head;
      if (!r) return;
      if (r->kind == 1) {
        s_list.current = r;
        // Set before the send, so an outcome stored during that call would not be overwritten.
        s_list.state = ACHIEVEMENT_IN_FLIGHT;
        Achievement_SendValueRequest(r->kind, r->text, static_cast<int32_t>(r->value));
      } else if (r->kind == 2 || r->kind == 3) {
        s_list.current = r;
        s_list.state = ACHIEVEMENT_IN_FLIGHT;
        Achievement_SendRequest(r->kind, r->text, std::bit_cast<float>(r->value));
      } else {
        // A request of another kind is discarded; left at the head, it would block those behind
        // it.
        Achievement_RemoveRequest(r);
        s_list.retryCountdown = kAchievementRetryFrames;
        s_list.state = ACHIEVEMENT_WAITING;
      }
      return;
    }
    case ACHIEVEMENT_IN_FLIGHT:
      return;
    case ACHIEVEMENT_SUCCEEDED:
      if (s_list.current) Achievement_RemoveRequest(s_list.current);
      s_list.current = nullptr;
      s_list.state = ACHIEVEMENT_IDLE;
      return;
    case ACHIEVEMENT_FAILED:
      s_list.retryCountdown = kAchievementRetryFrames;
      s_list.state = ACHIEVEMENT_WAITING;
      if (AchievementRequest* r = s_list.current) {
        // Goes to the tail so that the other requests get their turn first. The cache is saved
        // again to keep the same order.
        Achievement_UnlinkRequest(r);
        Achievement_AppendRequest(r);
        Achievement_SaveCache();
      }
      s_list.current = nullptr;
      return;
    case ACHIEVEMENT_WAITING:
      // Reaching 0 and going idle take separate calls: from 3, three calls count down, the fourth
      // goes idle and the fifth can send.
      if (s_list.retryCountdown > 0) --s_list.retryCountdown;
      else s_list.state = ACHIEVEMENT_IDLE;
      return;
    default:
      return;
  }
}
