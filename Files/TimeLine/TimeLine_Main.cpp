/*
 * Keeps the game's timelines in a table of slots addressed by index. Loading fills the slots from
 * the data file, scripts append to them, and deletion empties a slot without moving the others, so
 * an index stays valid for its timeline. A slot counts as used while its timeline pointer is set,
 * and lookups by index go through that test. TimeLine_Init also hooks the table into error texts
 * and the sprite reader.
 */
#include "Files/TimeLine/TimeLine_Main.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "Files/Code/Error.h"
#include "Files/IO/ChunkRecords.h"
#include "Platform/GameData.h"
#include "Files/Sprite/Sprite_SequenceReader.h"
#include "Files/TimeLine/Sequence_SpriteRecord.h"

namespace {

struct Slot {
  CTimeLine* timeline = nullptr;
  const char* name = nullptr;  // the data file's own text, or an owned copy
  bool ownedName = false;
};

std::vector<Slot> s_slots;

// The name is freed only when the slot owns it, as a loaded name points into the data file.
// Resetting the slot makes it read as unused and a second release harmless.
void ReleaseSlot(Slot& s) {
  delete s.timeline;
  if (s.ownedName) delete[] s.name;
  s = Slot{};
}

bool Used(int32_t index) {
  return index >= 0 && index < static_cast<int32_t>(s_slots.size()) && s_slots[size_t(index)].timeline != nullptr;
}

}  // namespace

void TimeLine_Free() {
  for (Slot& s : s_slots) ReleaseSlot(s);
  s_slots.clear();
  s_slots.shrink_to_fit();
}

void TimeLine_Init() {
  // Frees the old timelines first, so a repeated initialisation starts from an empty table.
  TimeLine_Free();
  g_ErrorServices.timelineName = &TimeLine_Name;  // error texts of moments name their timeline
  g_SpriteSequenceReader = {&Sequence_ReadRecord, &Sequence_GetOrigin, &Sequence_FreeEmbedded};  // sprites' sequences
}

bool TimeLine_Load(uint8_t* chunk, uint32_t length, uint8_t* data) {
  (void)data;  // records are read through the loader's bounds-checked access
  TimeLine_Free();
  // The first callback sizes the table and the second fills slot i, so a slot whose record is
  // absent keeps its null timeline and reads as unused.
  return ChunkRecords_Read(
      chunk, length, "TMLN", [](uint32_t n) { s_slots.resize(n); },
      [](uint32_t i, uint32_t offset) {
        const char* name = nullptr;
        if (!ChunkRecords_Name(offset, "timeline", i, &name)) return false;
        CTimeLine* timeline = new CTimeLine();
        if (!timeline->LoadFromChunk(offset)) {
          delete timeline;
          return GameData_Fail("timeline %u's moments do not fit the file", i);
        }
        s_slots[i].timeline = timeline;
        s_slots[i].name = name;
        return true;
      });
}

// Appends even when earlier slots are empty: with three slots, one of them deleted, the new
// timeline gets index 3 and the name "__newtimeline3". The name is a heap copy, so the slot is
// marked as its owner.
int32_t TimeLine_Add() {
  const int32_t index = static_cast<int32_t>(s_slots.size());
  char buf[32];
  const int n = std::snprintf(buf, sizeof buf, "__newtimeline%d", index);
  char* name = new char[size_t(n) + 1];
  std::memcpy(name, buf, size_t(n) + 1);
  s_slots.push_back(Slot{new CTimeLine(), name, true});
  return index;
}

bool TimeLine_Delete(int32_t index) {
  if (!Used(index)) return false;
  ReleaseSlot(s_slots[size_t(index)]);
  return true;
}

CTimeLine* TimeLine_Data(int32_t index) { return Used(index) ? s_slots[size_t(index)].timeline : nullptr; }

bool TimeLine_Exists(int32_t index) { return Used(index); }

// Gives the lowest index when several timelines share a name, and -1 for a null or unknown name.
int32_t TimeLine_Find(const char* name) {
  if (!name) return -1;
  for (size_t i = 0; i < s_slots.size(); ++i)
    if (s_slots[i].timeline && s_slots[i].name && std::strcmp(s_slots[i].name, name) == 0) return int32_t(i);
  return -1;
}

const char* TimeLine_Name(int32_t index) {
  if (!Used(index)) return "<undefined>";
  const char* name = s_slots[size_t(index)].name;
  return name ? name : "";
}

int32_t TimeLine_Count() { return static_cast<int32_t>(s_slots.size()); }

int32_t TimeLine_CountUsed() {
  int32_t used = 0;
  for (const auto& slot : s_slots) used += slot.timeline ? 1 : 0;
  return used;
}

bool TimeLine_Prepare() {
  for (size_t i = 0; i < s_slots.size(); ++i) {
    if (!s_slots[i].timeline) continue;
    // Sets the object index to the timeline's own, completing the event type and number that
    // CTimeLine::Prepare sets for each moment.
    g_CurrentObjectIndex = static_cast<int32_t>(i);
    s_slots[i].timeline->Prepare();
  }
  return true;
}

// The loader's entry points.
void TimeLine_Reset() { TimeLine_Init(); }
bool TimeLine_LoadChunk(uint8_t* chunk, uint32_t length, uint8_t* data) { return TimeLine_Load(chunk, length, data); }
