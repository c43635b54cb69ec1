// The command line reader over arbitrary bytes: as one text, and split at NUL
// bytes into a word list.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Runner/CommandLine.h"
#include "Platform/EngineSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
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
  CommandLine_ParseWords(static_cast<int>(list.size()), list.data());
  if (Parameter_Count() > COMMANDLINE_MAX_PARAMETERS) __builtin_trap();

  // Nothing is written to files by the fuzzer.
  g_OutputToFile = false;
  g_DebugOutputToFile = false;
  CommandLine_FreeAll();
  return 0;
}
