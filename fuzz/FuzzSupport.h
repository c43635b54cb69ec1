// Shared pieces of the fuzz targets: a console that drops everything, and the
// lookup of one chunk in a file made from the fuzzer's bytes.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "Files/Code/Array.h"
#include "Files/Code/RValue.h"
#include "Files/Room/Room.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Main.h"
#include "Files/Runner/GameLoader.h"
#include "Linux/Window/NullWindow.h"
#include "Linux/Window/PlatformWindow.h"
#include "Platform/Console.h"

namespace fuzz {

struct QuietConsole final : tagIConsole {
  void Output(const char*, ...) override {}
};

// The process lives on after a load error: the input's run just ends.
struct KeptProcess final : GameDataExit {
  void Exit(int) override {}
};
inline void KeepProcessAfterLoadError() {
  static KeptProcess s_kept;
  GameData_SetExit(&s_kept);
}

// Points the loader, release and debug consoles at one console that drops all
// output, so the loaders' reports do not flood the run.
inline void SilenceConsoles() {
  static QuietConsole s_quiet;
  g_LoaderConsole = g_ReleaseConsole = g_DebugConsole = &s_quiet;
}

// A folder of this process's own under the temporary folder, removed at exit:
// the scratch files of the targets and, through XDG_DATA_HOME, the save areas
// of the games they start, never the user's.
inline const std::string& PrivateFolder() {
  static std::string folder;
  if (folder.empty()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "tessaro_fuzz_XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    folder = pattern + "/";
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(folder, ec);
    });
  }
  return folder;
}

inline void UsePrivateDataFolder() {
  const std::string data = PrivateFolder() + "data";
  setenv("XDG_DATA_HOME", data.c_str(), 1);
}

// Writes bytes to a file of the private folder; gives its path.
inline std::string WriteScratchFile(const char* name, const std::vector<uint8_t>& bytes) {
  const std::string path = PrivateFolder() + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return path;
}

// The null window (and so the null graphics device): a fuzz run opens no
// display and no OpenGL context.
inline void UseNullDevices() {
  if (PlatformWindow_Backend() != NullWindow_Backend()) PlatformWindow_SetBackend(NullWindow_Backend());
}

inline void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// Builds a run-time room from every loaded room, as entering it does, runs
// its layer steps and clears it again.
inline void BuildEveryRoom() {
  for (int32_t i = 0; i < Room_Count(); i++) {
    CRoom* tmpl = Room_Data(i);
    if (!tmpl) continue;
    Room_Name(i);
    CRoom run;
    CRoom* previous = g_RunRoom;
    g_RunRoom = &run;
    run.Assign(tmpl, false, true);
    run.SortTiles();
    run.ScrollBackgrounds();
    Layers_RoomStart(&run);
    Layers_UpdateAnimatedElements(&run, 30);
    Layer_CleanUpElements(&run);
    g_RunRoom = previous;
  }
  if (Room_Count() > 0) Room_Duplicate(0);
}

// Frees what a load made, as the engine's shutdown does, so that the next
// input starts from nothing (and leaves no memory for a leak scan).
inline void FreeGame() {
  Runner_InstallLoader();
  Engine_Shutdown();
}

// Where a chunk handler is run: an offset into the file and a length.
struct ChunkSpan {
  size_t at;
  uint32_t length;
};

// The body of the file's first chunk with the given tag when it lies inside
// the file, else the whole file (offset 0). The walk stops at the first chunk
// whose length runs past the end.
inline ChunkSpan FindChunkOrWhole(const std::vector<uint8_t>& file, size_t fileSize, const char* tag) {
  ChunkSpan span{0, static_cast<uint32_t>(fileSize)};
  for (size_t at = 8; at + 8 <= fileSize;) {
    uint32_t len;
    std::memcpy(&len, &file[at + 4], 4);
    if (std::memcmp(&file[at], tag, 4) == 0) {
      if (len <= fileSize - at - 8) span = {at + 8, len};
      break;
    }
    if (len > fileSize - at - 8) break;
    at += 8 + len;
  }
  return span;
}

// True when the walk of FindChunkOrWhole meets a chunk with this tag that
// lies inside the file.
inline bool HasChunk(const std::vector<uint8_t>& file, size_t fileSize, const char* tag) {
  for (size_t at = 8; at + 8 <= fileSize;) {
    uint32_t len;
    std::memcpy(&len, &file[at + 4], 4);
    if (len > fileSize - at - 8) return false;
    if (std::memcmp(&file[at], tag, 4) == 0) return true;
    at += 8 + len;
  }
  return false;
}

// Stands in for the collector after a read: frees every array reachable from
// the value (each once, cycles included) and leaves the value undefined.
inline void GatherArrays(const RValue* v, std::set<RefDynamicArrayOfRValue*>& found) {
  if (v->Kind() != VALUE_ARRAY || v->pArray == nullptr || found.count(v->pArray)) return;
  found.insert(v->pArray);
  for (int32_t i = 0; i < v->pArray->m_length; ++i) GatherArrays(&v->pArray->m_items[i], found);
}

inline void ReleaseValue(RValue* v) {
  std::set<RefDynamicArrayOfRValue*> found;
  GatherArrays(v, found);
  for (RefDynamicArrayOfRValue* a : found)
    for (int32_t i = 0; i < a->m_length; ++i)
      if (a->m_items[i].Kind() == VALUE_ARRAY) RValue_SetUndefined(&a->m_items[i]);
  for (RefDynamicArrayOfRValue* a : found) a->Free(false);
  if (v->Kind() != VALUE_ARRAY) RValue_Free(v);
  RValue_SetUndefined(v);
}

}  // namespace fuzz
