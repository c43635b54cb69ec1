/*
 * Owns the paths and their names in two parallel arrays that share one index. Loading fills the
 * arrays from the data file, while adding and duplicating append a slot at the end. Deleting
 * empties a slot without moving the others, so an index held elsewhere never shifts. Lookups go
 * through Used, which treats an emptied slot like an index out of range.
 */
#include "Files/Path/Path_Main.h"

#include <cstdio>
#include <cstring>

#include "Files/Code/Error.h"
#include "Files/IO/ChunkRecords.h"
#include "Platform/GameData.h"
#include "Platform/MemoryManager.h"
#include "Platform/TextUtils.h"

namespace {

// Counts slots, emptied ones included; slots from here up to s_capacity hold null.
int32_t s_count = 0;
int32_t s_capacity = 0;
CPath** s_paths = nullptr;
char** s_names = nullptr;

// Index 12 gives "__newpath12". The text is duplicated because buf ends with the call, and the
// slot then owns the copy.
char* NewName(int32_t index) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "__newpath%d", index);
  return String_Duplicate(buf);
}

// Both arrays to `capacity` slots; new slots start empty.
void Resize(int32_t capacity) {
  s_paths = static_cast<CPath**>(MEM_REALLOC(s_paths, sizeof(CPath*) * size_t(capacity)));
  s_names = static_cast<char**>(MEM_REALLOC(s_names, sizeof(char*) * size_t(capacity)));
  // Clearing starts at s_count, so callers must raise s_count only after resizing, or the new
  // slots would keep garbage.
  for (int32_t i = s_count; i < capacity; ++i) {
    s_paths[i] = nullptr;
    s_names[i] = nullptr;
  }
  s_capacity = capacity;
}

bool Used(int32_t index) { return index >= 0 && index < s_count && s_paths[index] != nullptr; }

}  // namespace

void Path_Free() {
  for (int32_t i = 0; i < s_count; ++i) {
    delete s_paths[i];
    MEM_FREE(s_names[i]);
  }
  MEM_FREE(s_paths);
  MEM_FREE(s_names);
  s_paths = nullptr;
  s_names = nullptr;
  s_count = 0;
  s_capacity = 0;
}

void Path_Init() { Path_Free(); }

bool Path_Load(uint8_t* chunk, uint32_t length, uint8_t* data) {
  (void)data;  // records are read through the loader's bounds-checked access
  Path_Free();
  return ChunkRecords_Read(
      chunk, length, "PATH",
      [](uint32_t n) {
        // Path_Free has set s_count to 0, so this clears all n slots. A load that fails midway
        // then leaves null in the slots not reached, which Path_Free can walk.
        if (n > 0) Resize(int32_t(n));
        s_count = int32_t(n);
      },
      [](uint32_t i, uint32_t offset) {
        // Must come before the subtraction below, which would otherwise pass a wrong number of
        // available bytes.
        if (offset > g_GameData.size) return GameData_Fail("path %u lies outside the file", i);
        const char* name = nullptr;
        if (!ChunkRecords_Name(offset, "path", i, &name)) return false;
        CPath* path = new CPath();
        if (!path->LoadFromChunk(g_GameData.data + offset, g_GameData.size - offset)) {
          delete path;
          return GameData_Fail("path %u's points do not fit the file", i);
        }
        s_paths[i] = path;
        s_names[i] = String_Duplicate(name);
        return true;
      });
}

int32_t Path_Add() {
  const int32_t index = s_count;
  const int32_t wanted = s_count + 1;
  if (s_capacity < wanted) {
    // Grows by half, or to wanted plus 10 when that is too little: a full table of 20 goes to 30,
    // an empty one to 11.
    int32_t capacity = s_capacity * 3 / 2;
    if (capacity < wanted) capacity = wanted + 10;
    Resize(capacity);
  }
  s_paths[index] = new CPath();
  s_names[index] = NewName(index);
  s_count = wanted;
  return index;
}

int32_t Path_Duplicate(int32_t index) {
  if (!Used(index)) return -1;
  const int32_t result = s_count;
  Resize(s_count + 1);
  CPath* copy = new CPath();
  // The source is read from s_paths after the resize, since the array may have moved.
  copy->Assign(s_paths[index]);
  s_paths[result] = copy;
  s_names[result] = NewName(result);
  s_count = result + 1;
  return result;
}

bool Path_Assign(int32_t target, int32_t source) {
  if (!Used(source) || target < 0 || target >= s_count) return false;
  if (target == source) {
    Error_Report("ERROR: Can not assign a path to itself!");
    return false;
  }
  // An emptied target slot gets a new path but no name, so Path_Name gives "" and Path_Find passes
  // it over.
  if (!s_paths[target]) s_paths[target] = new CPath();
  s_paths[target]->Assign(s_paths[source]);
  return true;
}

bool Path_Delete(int32_t index) {
  if (!Used(index)) return false;
  delete s_paths[index];
  MEM_FREE(s_names[index]);
  s_paths[index] = nullptr;
  s_names[index] = nullptr;
  return true;
}

// Growing the table moves only the array of pointers, so the returned path stays valid until it is
// deleted or the table is freed.
CPath* Path_Data(int32_t index) { return Used(index) ? s_paths[index] : nullptr; }

bool Path_Exists(int32_t index) { return Used(index); }

int32_t Path_Find(const char* name) {
  if (!name) return -1;
  // With duplicate names the lowest index wins.
  for (int32_t i = 0; i < s_count; ++i)
    if (s_paths[i] && s_names[i] && std::strcmp(s_names[i], name) == 0) return i;
  return -1;
}

const char* Path_Name(int32_t index) {
  if (!Used(index)) return "<undefined>";
  return s_names[index] ? s_names[index] : "";
}

int32_t Path_Count() { return s_count; }

int32_t Path_CountUsed() {
  int32_t used = 0;
  for (int32_t i = 0; i < s_count; ++i)
    if (s_paths[i]) ++used;
  return used;
}

// The loader's entry points.
void Path_Reset() { Path_Init(); }
bool Path_LoadChunk(uint8_t* chunk, uint32_t length, uint8_t* data) { return Path_Load(chunk, length, data); }
