// INI files: sections of key/value pairs read from text, changed in memory and
// written back whole into the save area.
#pragma once

#include <cstddef>

struct IniKey {
  IniKey* next;
  char* key;
  char* value;
};

struct IniSection {
  IniSection* next;
  IniKey* keys;
  char* name;
};

class IniFile {
 public:
  IniFile();  // empty, unnamed (never written to disk)
  IniFile(const char* name, bool loadNow);
  ~IniFile();
  IniFile(const IniFile&) = delete;
  IniFile& operator=(const IniFile&) = delete;

  void LoadFromString(const char* text);
  bool Parse();

  IniSection* FindSection(const char* section) const;
  IniKey* FindKey(const char* section, const char* key) const;
  const char* ReadString(const char* section, const char* key, const char* defaultText) const;
  int ReadInt(const char* section, const char* key, int defaultValue) const;
  bool Write(const char* section, const char* key, const char* value);
  bool DeleteKey(const char* section, const char* key);
  bool DeleteSection(const char* section);
  size_t SerialisedSize() const;
  // A new NUL-terminated text of the whole file (free with MemoryManager_Free);
  // a dirty, named file is also written to disk.
  char* Serialise();

  const char* FileName() const { return m_fileName; }
  bool Dirty() const { return m_dirty; }
  IniSection* Sections() const { return m_sections; }

 private:
  void LoadText();
  void SkipBlanks();
  IniSection* ReadSection();
  IniKey* ReadEntry();
  void FreeText();

  char* m_fileName = nullptr;
  int m_textSize = 0;
  IniSection* m_sections = nullptr;
  int m_position = 0;
  char* m_text = nullptr;
  int m_lineCount = 0;
  bool m_dirty = false;
};

// The INI file of the ini_* built-ins (one open at a time), or null.
extern IniFile* g_IniFile;
