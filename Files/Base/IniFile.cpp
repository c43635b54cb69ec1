/*
 * Parses INI text into linked lists of sections and keys, answers lookups from those lists and
 * turns them back into text. Loading fills a buffer that Parse walks with one shared position and
 * then frees, since the nodes own copies of their strings. New nodes go to the front of their
 * list, so a lookup, which stops at the first match, finds the latest duplicate. Changes mark the
 * object dirty, and Serialise is what writes the save file.
 */
#include "Files/Base/IniFile.h"

#include <cstdlib>
#include <cstring>

#include "Files/IO/FileAccess.h"
#include "Platform/MemoryManager.h"

IniFile* g_IniFile = nullptr;

namespace {

char* CopyText(const char* text, size_t n) {
  char* out = static_cast<char*>(MemoryManager_Alloc(n + 1, __FILE__, __LINE__, false));
  if (n) std::memcpy(out, text, n);
  out[n] = '\0';
  return out;
}
char* CopyText(const char* text) { return CopyText(text ? text : "", text ? std::strlen(text) : 0); }

// Comment signs count as blanks so that the opening test of SkipBlanks lets a comment through to
// its loop.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ';' || c == '#'; }

// Frees the whole chain from k onwards, so a single key must be unlinked and its next cleared
// first.
void FreeKeys(IniKey* k) {
  while (k) {
    IniKey* next = k->next;
    MemoryManager_Free(k->key);
    MemoryManager_Free(k->value);
    MemoryManager_Free(k);
    k = next;
  }
}

}  // namespace

IniFile::IniFile() = default;

IniFile::IniFile(const char* name, bool loadNow) {
  m_fileName = CopyText(name);
  if (loadNow) LoadText();
  Parse();
}

// Changes not yet written are dropped: nothing is saved here.
IniFile::~IniFile() {
  while (m_sections) {
    IniSection* next = m_sections->next;
    FreeKeys(m_sections->keys);
    MemoryManager_Free(m_sections->name);
    MemoryManager_Free(m_sections);
    m_sections = next;
  }
  MemoryManager_Free(m_fileName);
  FreeText();
}

void IniFile::FreeText() {
  MemoryManager_Free(m_text);
  m_text = nullptr;
  m_textSize = 0;
}

void IniFile::LoadText() {
  if (!m_fileName) return;
  size_t size = 0;
  char* text = nullptr;
  if (File_SaveExists(m_fileName)) {
    text = File_ReadSaveFile(m_fileName, &size);
  } else {
    text = File_ReadBundleFile(m_fileName, &size);
  }
  if (!text) return;
  // Sizes and positions are int, so a larger file is refused; text held before stays in place.
  if (size > 0x7FFFFFFF) {
    MemoryManager_Free(text);
    return;
  }
  FreeText();
  m_text = text;
  m_textSize = static_cast<int>(size);
}

// Null text becomes an empty buffer and not a missing one, so Parse does not fall back to loading
// the named file. Sections already held are kept, and the new ones go in front of them.
void IniFile::LoadFromString(const char* text) {
  FreeText();
  size_t n = text ? std::strlen(text) : 0;
  if (n > 0x7FFFFFFF) n = 0x7FFFFFFF;
  m_text = CopyText(text ? text : "", n);
  m_textSize = static_cast<int>(n);
  Parse();
}

void IniFile::SkipBlanks() {
  if (m_position >= m_textSize || !IsBlank(m_text[m_position])) return;
  while (m_position < m_textSize) {
    char c = m_text[m_position];
    if (c == ';' || c == '#') {
      while (m_position < m_textSize && m_text[m_position] != '\r' && m_text[m_position] != '\n') ++m_position;
      if (m_position < m_textSize) {
        if (m_text[m_position] == '\r' && m_position + 1 < m_textSize && m_text[m_position + 1] == '\n')
          m_position += 2;
        else
          ++m_position;
      }
      // The line end behind a comment counts too, which lets ReadEntry see that no value followed
      // the '=' on its line.
      ++m_lineCount;
      continue;
    }
    if (!IsBlank(c)) break;
    if (c == '\n') ++m_lineCount;
    ++m_position;
  }
}

// Passes over anything before the next '[' and takes the name up to ']' untrimmed. Without a ']'
// the position moves to the end of the text, which ends the parse.
IniSection* IniFile::ReadSection() {
  SkipBlanks();
  while (m_position < m_textSize && m_text[m_position] != '[') ++m_position;
  if (m_position >= m_textSize) return nullptr;
  int start = m_position + 1;
  int end = start;
  while (end < m_textSize && m_text[end] != ']') ++end;
  if (end >= m_textSize) {
    m_position = m_textSize;
    return nullptr;
  }
  auto* s = static_cast<IniSection*>(MemoryManager_Alloc(sizeof(IniSection), __FILE__, __LINE__, true));
  s->name = CopyText(m_text + start, static_cast<size_t>(end - start));
  m_position = end + 1;
  return s;
}

IniKey* IniFile::ReadEntry() {
  SkipBlanks();
  if (m_position >= m_textSize || m_text[m_position] == '[') return nullptr;
  // Key: up to the next '=', without the run of blanks before it.
  int start = m_position;
  int blankStart = -1;
  int i = start;
  // blankStart marks the start of the latest run of blanks and is reset by any other character, so
  // only the run before '=' is cut: "my key = 1" gives "my key".
  while (i < m_textSize && m_text[i] != '=') {
    if (IsBlank(m_text[i])) {
      if (blankStart < 0) blankStart = i;
    } else {
      blankStart = -1;
    }
    ++i;
  }
  if (i >= m_textSize) {
    m_position = m_textSize;
    return nullptr;
  }
  int keyEnd = blankStart >= 0 ? blankStart : i;
  m_position = i + 1;
  int lines = m_lineCount;
  SkipBlanks();
  if (m_lineCount != lines) return nullptr;  // empty rest of line or a comment: dropped

  int vStart, vEnd;
  bool skipRestOfLine = false;
  if (m_position >= m_textSize) {
    vStart = vEnd = m_position;
  } else if (m_text[m_position] == '"' || m_text[m_position] == '\'') {
    // Between quotes, ';' and '#' are ordinary characters and blanks are kept. The rest of the
    // line after the closing quote is ignored; without a closing quote the value ends with the
    // line.
    char quote = m_text[m_position++];
    vStart = m_position;
    while (m_position < m_textSize && m_text[m_position] != quote && m_text[m_position] != '\r' &&
           m_text[m_position] != '\n')
      ++m_position;
    vEnd = m_position;
    if (m_position < m_textSize && m_text[m_position] == quote) {
      ++m_position;
      skipRestOfLine = true;
    }
  } else {
    // An unquoted value stops at a comment and loses its trailing spaces and tabs: "b c ; note"
    // gives "b c".
    vStart = m_position;
    while (m_position < m_textSize && m_text[m_position] != '\r' && m_text[m_position] != '\n' &&
           m_text[m_position] != ';' && m_text[m_position] != '#')
      ++m_position;
    vEnd = m_position;
    while (vEnd > vStart && (m_text[vEnd - 1] == ' ' || m_text[vEnd - 1] == '\t')) --vEnd;
  }
  if (skipRestOfLine) {
    while (m_position < m_textSize && m_text[m_position] != '\r' && m_text[m_position] != '\n') ++m_position;
  }
  auto* k = static_cast<IniKey*>(MemoryManager_Alloc(sizeof(IniKey), __FILE__, __LINE__, true));
  k->key = CopyText(m_text + start, static_cast<size_t>(keyEnd - start));
  k->value = CopyText(m_text + vStart, static_cast<size_t>(vEnd - vStart));
  return k;
}

bool IniFile::Parse() {
  if (!m_text) LoadText();
  if (!m_text) return false;
  m_position = 0;
  m_lineCount = 0;
  if (m_textSize > 2 && static_cast<unsigned char>(m_text[0]) == 0xEF &&
      static_cast<unsigned char>(m_text[1]) == 0xBB && static_cast<unsigned char>(m_text[2]) == 0xBF)
    m_position = 3;
  IniSection* current = ReadSection();
  if (current) {
    current->next = m_sections;
    m_sections = current;
    while (m_position < m_textSize) {
      // Null can also mean a dropped entry. ReadEntry has then moved past it, so the loop simply
      // goes round again.
      if (IniKey* k = ReadEntry()) {
        k->next = current->keys;
        current->keys = k;
      } else if (m_position < m_textSize && m_text[m_position] == '[') {
        IniSection* s = ReadSection();
        if (!s) break;
        s->next = m_sections;
        m_sections = s;
        current = s;
      }
    }
  }
  FreeText();
  return true;
}

IniSection* IniFile::FindSection(const char* section) const {
  if (!section) return nullptr;
  for (IniSection* s = m_sections; s; s = s->next)
    if (std::strcmp(s->name, section) == 0) return s;
  return nullptr;
}

IniKey* IniFile::FindKey(const char* section, const char* key) const {
  if (!key) return nullptr;
  IniSection* s = FindSection(section);
  if (!s) return nullptr;
  for (IniKey* k = s->keys; k; k = k->next)
    if (std::strcmp(k->key, key) == 0) return k;
  return nullptr;
}

// The returned text belongs to the key: it is valid until that key is rewritten or deleted, or its
// section or the whole object goes.
const char* IniFile::ReadString(const char* section, const char* key, const char* defaultText) const {
  IniKey* k = FindKey(section, key);
  return k ? k->value : defaultText;
}

// The default serves only for a missing key: a value of "abc" gives 0, and "12px" gives 12.
int IniFile::ReadInt(const char* section, const char* key, int defaultValue) const {
  IniKey* k = FindKey(section, key);
  return k ? std::atoi(k->value) : defaultValue;
}

bool IniFile::Write(const char* section, const char* key, const char* value) {
  m_dirty = true;
  // This section name is a command and is not stored. The flush runs Serialise for its file write
  // alone, so the text it returns is freed at once; m_dirty, set above, is what makes it write.
  if (section && std::strcmp(section, "SYSTEM_COMMAND") == 0) {
    if (key && value && std::strcmp(key, "INI_FILE_FLUSH") == 0 && std::strcmp(value, "NOW") == 0)
      MemoryManager_Free(Serialise());
    return true;
  }
  if (!section || !key) return false;
  IniKey* k = FindKey(section, key);
  if (!k) {
    IniSection* s = FindSection(section);
    if (!s) {
      s = static_cast<IniSection*>(MemoryManager_Alloc(sizeof(IniSection), __FILE__, __LINE__, true));
      s->name = CopyText(section);
      s->next = m_sections;
      m_sections = s;
    }
    k = static_cast<IniKey*>(MemoryManager_Alloc(sizeof(IniKey), __FILE__, __LINE__, true));
    k->key = CopyText(key);
    k->value = nullptr;
    k->next = s->keys;
    s->keys = k;
  }
  MemoryManager_Free(k->value);
  k->value = CopyText(value);
  return true;
}

bool IniFile::DeleteKey(const char* section, const char* key) {
  IniSection* s = FindSection(section);
  if (!s || !key) return false;
  // link addresses the pointer that leads to the current key, so the first key is unlinked in the
  // same way as a later one.
  for (IniKey** link = &s->keys; *link; link = &(*link)->next) {
    if (std::strcmp((*link)->key, key) == 0) {
      IniKey* k = *link;
      *link = k->next;
      k->next = nullptr;
      FreeKeys(k);
      m_dirty = true;
      return true;
    }
  }
  return false;
}

bool IniFile::DeleteSection(const char* section) {
  if (!section) return false;
  for (IniSection** link = &m_sections; *link; link = &(*link)->next) {
    if (std::strcmp((*link)->name, section) == 0) {
      IniSection* s = *link;
      *link = s->next;
      FreeKeys(s->keys);
      MemoryManager_Free(s->name);
      MemoryManager_Free(s);
      m_dirty = true;
      return true;
    }
  }
  return false;
}

// Must match what Serialise puts out: 4 characters for a section's brackets and line end, 5 for a
// key's '=', quotes and line end. Section "a" holding k with value 1 takes 5 + 7 = 12. The
// terminator is not counted, so Serialise allocates one more.
size_t IniFile::SerialisedSize() const {
  size_t n = 0;
  for (IniSection* s = m_sections; s; s = s->next) {
    n += std::strlen(s->name) + 4;
    for (IniKey* k = s->keys; k; k = k->next) n += std::strlen(k->key) + std::strlen(k->value) + 5;
  }
  return n;
}

char* IniFile::Serialise() {
  size_t size = SerialisedSize();
  char* out = static_cast<char*>(MemoryManager_Alloc(size + 1, __FILE__, __LINE__, false));
  char* p = out;
  auto put = [&p](const char* t) {
    size_t n = std::strlen(t);
    std::memcpy(p, t, n);
    p += n;
  };
  for (IniSection* s = m_sections; s; s = s->next) {
    put("[");
    put(s->name);
    put("]\r\n");
    for (IniKey* k = s->keys; k; k = k->next) {
      put(k->key);
      // The quotes let comment signs and blanks at either end of a value survive the next parse.
      put("=\"");
      put(k->value);
      put("\"\r\n");
    }
  }
  *p = '\0';
  if (m_dirty && m_fileName) {
    // The writer resolves the name into the save area first and makes the
    // missing folders of the resolved path only: a refused name creates none.
    // A file that could not be written stays dirty: a later flush tries again.
    if (File_WriteSaveFile(m_fileName, out, size)) m_dirty = false;
  }
  return out;
}
