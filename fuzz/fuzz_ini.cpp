// Parses arbitrary bytes as INI text, reads every key back and serialises the
// result; must never crash or read past the text.
#include <cstdint>
#include <cstring>
#include <string>

#include "Files/Base/IniFile.h"
#include "Platform/MemoryManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  IniFile ini;
  ini.LoadFromString(text.c_str());
  for (IniSection* s = ini.Sections(); s; s = s->next)
    for (IniKey* k = s->keys; k; k = k->next) ini.ReadString(s->name, k->key, nullptr);
  char* out = ini.Serialise();
  IniFile again;
  again.LoadFromString(out);
  MemoryManager_Free(out);
  return 0;
}
