// Fixture of the data-file loader tests: captured consoles, a fixture function
// registry and a clean loader state around each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "Files/Code/CodeChunks.h"
#include "Files/Code/Function.h"
#include "Files/Code/VariableNames.h"
#include "Files/Runner/CompiledGame.h"
#include "Files/Runner/GameLoader.h"
#include "Platform/Console.h"
#include "support/CaptureConsole.h"
#include "support/FixtureBuiltinVariables.h"
#include "tools/datafile/DataFileWriter.h"
#include "tools/datafile/ScriptChunk.h"

namespace datafile_test {

// The built-in rows the fixture's files call, at the indices the tests expect
// (the rows between hold placeholders); the scripts they name
// (tsl_Script_scr_a, tsl_Script_scr_b) come from each file's own script chunk.
inline void FixtureBuiltin(RValue*, CInstance*, CInstance*, int32_t, RValue*) {}
inline void UseFixtureFunctions() {
  static const std::map<int, const char*> kRows = {
      {3, "abs"}, {5, "show_message"}, {17, "draw_text"}, {42, "mouse_check_button"}};
  Function_Free();
  for (int i = 0; i <= kRows.rbegin()->first; ++i) {
    const auto found = kRows.find(i);
    const std::string name = found != kRows.end() ? found->second : "fixture_row_" + std::to_string(i);
    Function_Add(name.c_str(), &FixtureBuiltin, -1);
  }
}

// The fixture's two scripts, tsl_Script_scr_a (100000, code entry 0) and
// tsl_Script_scr_b (100001, code entry 1), in a script chunk of their own.
inline void AddFixtureScripts(datafile::DataFileWriter& w) {
  auto& scripts = w.AddChunk(std::make_unique<datafile::ScriptChunkWriter>());
  scripts.Add("tsl_Script_scr_a", 0);
  scripts.Add("tsl_Script_scr_b", 1);
}

inline uint32_t ReadU32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

inline void WriteU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// File offset of the data of the first chunk with this tag, or 0.
inline size_t ChunkData(const std::vector<uint8_t>& b, const char* tag) {
  size_t at = 8;
  while (at + 8 <= b.size()) {
    if (std::string(reinterpret_cast<const char*>(&b[at]), 4) == tag) return at + 8;
    at += 8 + ReadU32(b, at + 4);
  }
  return 0;
}

inline std::vector<int> ExitCodes;
// Records the exit code in place of ending the process after a load error.
struct RecordingExit final : GameDataExit {
  void Exit(int code) override { ExitCodes.push_back(code); }
};
inline RecordingExit RecordedExit;

class GameDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!m_saved[0]) {  // SetUp may run again inside a table test
      m_saved[0] = g_LoaderConsole;
      m_saved[1] = g_ReleaseConsole;
      m_saved[2] = g_DebugConsole;
    }
    loader.text.clear();
    release.text.clear();
    debug.text.clear();
    g_LoaderConsole = &loader;
    g_ReleaseConsole = &release;
    g_DebugConsole = &debug;
    ExitCodes.clear();
    GameData_SetExit(&RecordedExit);
    UseFixtureFunctions();
    UseFixtureBuiltinVariables();
    g_pCompiledGame = nullptr;
    g_GameDataSwitches = {};
    g_LayerMode = false;
    g_ScriptObjectLibrary = false;
    g_ExternalCallsRestricted = false;
    g_HeaderGeneration = 0;
    g_InitialWindowWidth = g_InitialWindowHeight = g_GameOptionFlags = 0;
    g_SteamAppId = 0;
    g_GameData = GameDataState{};
    Code_Variable_ResetForTests();
  }
  void TearDown() override {
    GameData_Free();
    Function_Free();
    Variable_BuiltIn_Clear();
    g_LoaderConsole = m_saved[0];
    g_ReleaseConsole = m_saved[1];
    g_DebugConsole = m_saved[2];
  }

  // Both passes over the bytes (kept in `file`, which the loader patches in place).
  bool Load(std::vector<uint8_t> bytes) {
    file = std::move(bytes);
    prepassOk = GameData_Prepass(file.data(), file.size());
    return GameData_ProcessChunks(file.data(), file.size());
  }

  std::vector<uint8_t> file;
  bool prepassOk = false;
  RecordingConsole loader, release, debug;

 private:
  tagIConsole* m_saved[3] = {};
};

}  // namespace datafile_test
