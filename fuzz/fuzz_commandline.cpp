// The command line reader over arbitrary bytes: as one text, and split at NUL
// bytes into a word list. The words name files (-output, -debugoutput): every
// console is kept silent, so nothing is written to them, and the target works
// in its private folder, so that a relative name can only land there.
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Runner/CommandLine.h"
#include "Platform/EngineSettings.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool s_inPrivateFolder = chdir(fuzz::PrivateFolder().c_str()) == 0;
  if (!s_inPrivateFolder) __builtin_trap();
  fuzz::SilenceConsoles();
  std::string text(reinterpret_cast<const char*>(data), size);
  CommandLine_Parse(text.c_str());
  for (int i = 0; i < Parameter_Count(); ++i) {
    const char* p = Parameter_String(i);
    if (!p || std::strlen(p) >= COMMANDLINE_WORD_SIZE) __builtin_trap();
  }

  std::vector<std::string> words;
  size_t start = 0;
  for (size_t i = 0; i <= size; ++i) {
    if (i == size || data[i] == 0) {
      words.emplace_back(reinterpret_cast<const char*>(data) + start, i - start);
      start = i + 1;
    }
  }
  std::vector<const char*> list;
  for (const auto& w : words) list.push_back(w.c_str());
  fuzz::SilenceConsoles();  // -debugoutput routes the loader's console to the main one
  CommandLine_ParseWords(static_cast<int>(list.size()), list.data());
  if (Parameter_Count() > COMMANDLINE_MAX_PARAMETERS) __builtin_trap();

  // Nothing is written to files by the fuzzer.
  g_OutputToFile = false;
  g_DebugOutputToFile = false;
  fuzz::SilenceConsoles();
  CommandLine_FreeAll();
  return 0;
}
