// Audio groups: the table, loading a group's file (read on the main thread,
// prepared on the load thread), unloading once its voices have ended, and
// the tick that finishes both.
#include "Files/Sound/Audio_Group.h"

#include <cstdio>
#include <cstring>

#include "Files/IO/FileAccess.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Support/Support_Async.h"
#include "Files/Support/Support_DsPools.h"
#include "Platform/ByteRead.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

// Keeps the table of audio groups and moves each group through four states: unloaded, loading,
// loaded and unloading. AudioGroup_LoadFile reads a file and passes it to AudioGroup_LoadImage,
// which points the sounds into it and starts a thread that runs Audio_PrepareGroup.
// AudioGroup_PostLoadedEvent must be called repeatedly, since only it completes a load or an
// unload. Sounds point into the file image without owning it, so those pointers are cleared before
// the image is freed. Group 0 stays outside this cycle and always counts as loaded.
CAudioGroupManager g_AudioGroups;

namespace {

constexpr int32_t kSaveLoadEvent = 72;

void LogState(int32_t index, const char* what) {
  g_ReleaseConsole->Output("Audio group %d -> %s\n", index, what);
}

// The argument is the group index itself packed into a pointer, not an address, so there is
// nothing to keep alive or free.
int LoadThreadEntry(Thread* thread) {
  Audio_PrepareGroup(static_cast<int32_t>(reinterpret_cast<intptr_t>(thread->argument)));
  return 0;
}

// Forgets every pointer of the group's sounds into its file image.
void UnpointSounds(CAudioGroup* group) {
  for (CAudioSound* sound : group->sounds) {
    sound->waveData = nullptr;
    sound->compressedData = nullptr;
    sound->compressedSize = 0;
  }
}

}  // namespace

CAudioGroup::CAudioGroup() = default;

// The load thread may still be working on the sounds, so it must end before the file image they
// point into is freed.
CAudioGroup::~CAudioGroup() {
  if (loadThread) {
    loadThread->WaitForExit();
    delete loadThread;
  }
  MEM_FREE(fileData);
}

// Runs once per prepared sound, possibly on the load thread, while Progress reads the value from
// another; the lock covers both.
void CAudioGroup::StepProgress() {
  progressLock.Lock();
  ++soundsPrepared;
  const int32_t count = static_cast<int32_t>(sounds.size());
  // Integer division rounds down: with 8 sounds, the third gives 300 / 8 = 37, and only the last
  // gives 100.
  progress = count > 0 ? soundsPrepared * 100 / count : 100;
  progressLock.Unlock();
}

int32_t CAudioGroup::Progress() {
  progressLock.Lock();
  const int32_t value = progress;
  progressLock.Unlock();
  return value;
}

void CAudioGroupManager::Init(int32_t count) {
  Destroy();
  for (int32_t i = 0; i < count; ++i) {
    m_groups.push_back(new CAudioGroup());
    m_groups.back()->index = i;
  }
}

// An index outside the table is ignored, and a null text becomes an empty name.
void CAudioGroupManager::SetName(int32_t group, const char* text) {
  if (CAudioGroup* g = GetGroup(group)) g->name = text ? text : "";
}

// Rebuilds the lists from scratch, leaving out null sounds and those whose group is not in the
// table. Audio_PrepareGroup walks the same lists without a lock, so this must not run during a
// load.
void CAudioGroupManager::AssignSounds(const std::vector<CAudioSound*>& sounds) {
  for (CAudioGroup* group : m_groups) group->sounds.clear();
  for (CAudioSound* sound : sounds)
    if (sound)
      if (CAudioGroup* group = GetGroup(sound->group)) group->sounds.push_back(sound);
}

CAudioGroup* CAudioGroupManager::GetGroup(int32_t group) const {
  if (group < 0 || group >= Count()) return nullptr;
  return m_groups[static_cast<size_t>(group)];
}

// The pointer belongs to the group's name, so it goes stale when the group is renamed or
// destroyed.
const char* CAudioGroupManager::GetName(int32_t group) const {
  const CAudioGroup* g = GetGroup(group);
  return g ? g->name.c_str() : "<undefined>";
}

bool CAudioGroupManager::IsLoaded(int32_t group) const {
  if (group == 0) return true;
  const CAudioGroup* g = GetGroup(group);
  return g && g->state == CAudioGroup::kLoaded;
}

double CAudioGroupManager::GetProgress(int32_t group) const {
  if (group == 0) return 100.0;
  CAudioGroup* g = GetGroup(group);
  if (!g) return 0.0;
  if (g->state == CAudioGroup::kLoaded) return 100.0;
  // This can reach 100 while IsLoaded is still false, because the state changes only at the next
  // AudioGroup_PostLoadedEvent.
  if (g->state == CAudioGroup::kLoading) return g->Progress();
  return 0.0;
}

void CAudioGroupManager::Destroy() {
  for (CAudioGroup* group : m_groups) {
    // The order matters: the thread ends, the sounds drop their pointers, then the group frees the
    // image. The sounds themselves must still exist at this point.
    if (group->loadThread) group->loadThread->WaitForExit();
    UnpointSounds(group);
    delete group;
  }
  m_groups.clear();
  m_groups.shrink_to_fit();
}

bool AudioGroup_LoadFile(int32_t index) {
  CAudioGroup* group = index == 0 ? nullptr : g_AudioGroups.GetGroup(index);
  // Refuses before touching the disk. AudioGroup_LoadImage repeats the test because it can also be
  // called directly.
  if (!group || group->sounds.empty() || group->state != CAudioGroup::kUnloaded) return false;
  char fileName[128];
  std::snprintf(fileName, sizeof fileName, "audiogroup%d.dat", index);
  size_t size = 0;
  uint8_t* image = reinterpret_cast<uint8_t*>(File_ReadBundleFile(fileName, &size));
  if (!image) {
    g_ReleaseConsole->Output("Failed to load %s\n", fileName);
    return false;
  }
  return AudioGroup_LoadImage(index, image, size, fileName);
}

// Takes over the image in every case: it is freed on failure and kept in fileData on success, so
// the caller must not free it.
bool AudioGroup_LoadImage(int32_t index, uint8_t* image, size_t size, const char* fileName) {
  CAudioGroup* group = index == 0 ? nullptr : g_AudioGroups.GetGroup(index);
  if (!group || group->sounds.empty() || group->state != CAudioGroup::kUnloaded) {
    MemoryManager_Free(image);
    return false;
  }
  // The AUDO chunk must lie wholly inside the file; its entries are checked
  // against the chunk when the sounds are pointed at them.
  const bool headerOk = size >= 16 && std::memcmp(image + 8, "AUDO", 4) == 0 && Bytes_U32(image + 12) != 0 &&
                        uint64_t(Bytes_U32(image + 12)) <= size - 16;
  // Sizes are tested first, so the sounds are never pointed into a bad chunk. The header takes 16
  // bytes: a 1016-byte file may hold a chunk of up to 1000 bytes, and 1001 is refused.
  if (!headerOk || !AudioGroup_PointSounds(image + 16, Bytes_U32(image + 12), image, index)) {
    // Pointing may have failed partway, so sounds already set are cleared before the image goes.
    UnpointSounds(group);
    g_ReleaseConsole->Output("Format error loading %s\n", fileName);
    MemoryManager_Free(image);
    return false;
  }
  group->fileData = image;
  group->state = CAudioGroup::kLoading;
  LogState(index, "Loading...");
  // The counters are reset before the thread starts, as the thread adds to them.
  group->soundsPrepared = 0;
  group->progress = 0;
  if (!group->loadThread) group->loadThread = new Thread();
  group->loadThread->WaitForExit();
  if (!group->loadThread->Start(&LoadThreadEntry, reinterpret_cast<void*>(intptr_t(index)), "Audio group load thread",
                                kThreadPriorityNormal)) {
    // Without a thread the sounds are prepared here.
    Audio_PrepareGroup(index);
  }
  return true;
}

// Accepting only loaded groups keeps an unload from overlapping a running load.
bool AudioGroup_Unload(int32_t index) {
  CAudioGroup* group = index == 0 ? nullptr : g_AudioGroups.GetGroup(index);
  if (!group || group->state != CAudioGroup::kLoaded) return false;
  group->state = CAudioGroup::kUnloading;
  LogState(index, "Unloading...");
  Audio_StopGroup(index);
  return true;
}

void Audio_PrepareGroup(int32_t index) {
  CAudioGroup* group = g_AudioGroups.GetGroup(index);
  if (!group) return;
  for (CAudioSound* sound : group->sounds) {
    Audio_PrepareSound(sound, index);
    group->StepProgress();
  }
}

void AudioGroup_PostLoadedEvent() {
  for (int32_t i = 1; i < g_AudioGroups.Count(); ++i) {
    CAudioGroup* group = g_AudioGroups.GetGroup(i);
    if (group->state == CAudioGroup::kUnloading) {
      // Voices are still using the data, so the group is tried again on the next call.
      if (!Audio_IsGroupIdle(i)) continue;
      for (CAudioSound* sound : group->sounds) Audio_FreeSoundBuffer(sound);
      UnpointSounds(group);
      MEM_FREE(group->fileData);
      // Cleared so that the destructor does not free the same image again.
      group->fileData = nullptr;
      group->state = CAudioGroup::kUnloaded;
      LogState(i, "Unloaded");
    } else if (group->state == CAudioGroup::kLoading) {
      // Passes when the thread has ended or never started, which covers sounds prepared without a
      // thread.
      if (group->loadThread && group->loadThread->HasHandle() && group->loadThread->running.load()) continue;
      group->state = CAudioGroup::kLoaded;
      LogState(i, "Loaded");
      if (group->loadThread) group->loadThread->WaitForExit();
      // Built after the state change, so a script handling the event already finds the group
      // loaded.
      const int32_t map = DsMap_CreateWithPairs(2, "type", 0.0, "audiogroup_load", "group_id", double(i), nullptr);
      Async_PostEvent(map, kSaveLoadEvent);
    }
  }
}
