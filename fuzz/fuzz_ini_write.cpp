// Changes INI files as the ini_* built-ins do: the input's text up to its
// first NUL is loaded, then each following operation runs: an opcode byte and
// three NUL-terminated texts (section, key, value). Opcodes (mod 5): write,
// delete a key, delete a section, read, write out and read back. The file is
// finally written to the save area and read back from there; when every name
// and value in it is plain, each value written must read back as it was.
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "Files/Base/IniFile.h"
#include "Files/IO/FileAccess.h"
#include "Platform/MemoryManager.h"
#include "fuzz/FuzzSupport.h"

namespace {

// A text that survives being written and parsed again unchanged: no line
// breaks, quotes, brackets, '=', comment marks, and no blanks at its ends.
bool Plain(const std::string& t, bool value) {
  if (!value && t.empty()) return false;
  for (char c : t)
    if (c == '\r' || c == '\n' || c == '"' || c == '\'' || c == '[' || c == ']' || c == '=' || c == ';' ||
        c == '#' || c == '\0')
      return false;
  if (!t.empty() && (t.front() == ' ' || t.front() == '\t' || t.back() == ' ' || t.back() == '\t')) return false;
  return true;
}

struct Reader {
  const uint8_t* p;
  const uint8_t* end;
  std::string Text() {
    const uint8_t* start = p;
    while (p < end && *p) ++p;
    std::string t(reinterpret_cast<const char*>(start), static_cast<size_t>(p - start));
    if (p < end) ++p;
    return t;
  }
};

// A name met twice flips on every write and read (the writer emits the lists
// from the head, the reader puts each node at the head): only unique
// section and key names read back as written.
bool Unique(const IniFile& ini, const std::string& section, const std::string& key) {
  int sections = 0, keys = 0;
  for (IniSection* s = ini.Sections(); s; s = s->next) {
    if (section != s->name) continue;
    ++sections;
    for (IniKey* k = s->keys; k; k = k->next) keys += key == k->key;
  }
  return sections == 1 && keys == 1;
}

// The writer does not quote what it writes: a value with a line break or a
// quote in it (written by a script, or read with single quotes) comes back
// cut, and may even add sections when read again. Only a file whose every
// name and value is plain is read back exactly.
bool AllPlain(const IniFile& ini) {
  for (IniSection* s = ini.Sections(); s; s = s->next) {
    if (!Plain(s->name, false)) return false;
    for (IniKey* k = s->keys; k; k = k->next)
      if (!Plain(k->key, false) || !Plain(k->value, true)) return false;
  }
  return true;
}

void CheckSerialised(IniFile& ini) {
  const size_t expected = ini.SerialisedSize();
  char* out = ini.Serialise();
  if (std::strlen(out) != expected) __builtin_trap();
  IniFile again;
  again.LoadFromString(out);
  MemoryManager_Free(out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SilenceConsoles();
  static const std::string saveFolder = fuzz::PrivateFolder() + "ini_save/";
  File_SetFolders(fuzz::PrivateFolder() + "ini_program/", saveFolder, std::string());

  Reader in{data, data + size};
  const std::string text = in.Text();
  std::map<std::pair<std::string, std::string>, std::string> written;
  {
    IniFile ini("fuzz.ini", false);
    ini.LoadFromString(text.c_str());
    while (in.p < in.end) {
      const uint8_t op = *in.p++ % 5;
      const std::string section = in.Text(), key = in.Text(), value = in.Text();
      switch (op) {
        case 0:
          ini.Write(section.c_str(), key.c_str(), value.c_str());
          if (section != "SYSTEM_COMMAND") written[{section, key}] = value;
          break;
        case 1:
          ini.DeleteKey(section.c_str(), key.c_str());
          written.erase({section, key});
          break;
        case 2:
          ini.DeleteSection(section.c_str());
          for (auto it = written.begin(); it != written.end();)
            it = it->first.first == section ? written.erase(it) : std::next(it);
          break;
        case 3:
          ini.ReadString(section.c_str(), key.c_str(), value.c_str());
          ini.ReadInt(section.c_str(), key.c_str(), 0);
          break;
        default: CheckSerialised(ini); break;
      }
    }
    for (auto it = written.begin(); it != written.end();) {
      const char* got = ini.ReadString(it->first.first.c_str(), it->first.second.c_str(), nullptr);
      if (!got || it->second != got) __builtin_trap();
      it = Unique(ini, it->first.first, it->first.second) ? std::next(it) : written.erase(it);
    }
    if (!AllPlain(ini)) written.clear();
    CheckSerialised(ini);  // dirty: written to the save area
  }
  // Read back from the file: plain texts come back as they were written.
  IniFile back("fuzz.ini", true);
  for (const auto& [where, value] : written) {
    const char* got = back.ReadString(where.first.c_str(), where.second.c_str(), nullptr);
    if (!got || value != got) __builtin_trap();
  }
  File_DeleteSaveFile("fuzz.ini");
  File_SetFolders(std::string(), std::string(), std::string());
  return 0;
}
