#include "Files/IO/LoadSave.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Files/IO/FileAccess.h"
#include "Platform/MemoryManager.h"

namespace {

void Extend(LoadSaveFile* f, size_t end) {
  if (f->data.size() < end) f->data.resize(end, 0);
}

size_t WriteBytes(LoadSaveFile* f, const void* src, size_t n) {
  if (n == 0) return 0;
  Extend(f, f->position + n);
  std::memcpy(f->data.data() + f->position, src, n);
  f->position += n;
  if (f->usedSize < f->position) f->usedSize = f->position;
  return n;
}

}  // namespace

LoadSaveFile* LoadSave_FOpen(const char* name, const char* mode) {
  if (!name || !mode) return nullptr;
  bool text = false, read = false, write = false, append = false;
  for (const char* m = mode; *m; ++m) {
    switch (*m) {
      case 't': text = true; break;
      case 'r': read = true; break;
      case 'w': write = true; break;
      case 'a': read = write = append = true; break;
      case '+': write = true; break;
      default: break;
    }
  }
  auto* f = new LoadSaveFile();
  f->text = text;
  bool loaded = false;
  if (read) {
    size_t size = 0;
    char* block = File_ReadBundleFile(name, &size);
    if (!block) block = File_ReadSaveFile(name, &size);
    if (block) {
      f->data.assign(reinterpret_cast<uint8_t*>(block), reinterpret_cast<uint8_t*>(block) + size);
      MemoryManager_Free(block);
      loaded = true;
      if (text && size > 2 && f->data[0] == 0xEF && f->data[1] == 0xBB && f->data[2] == 0xBF) f->position = 3;
    }
  }
  if (write) {
    if (loaded) {
      if (append) f->position = f->data.size();
      // Content loaded for reading and writing survives a close that changed nothing.
      f->usedSize = f->data.size();
    }
    size_t n = std::strlen(name);
    f->name = static_cast<char*>(MemoryManager_Alloc(n + 1, __FILE__, __LINE__, false));
    std::memcpy(f->name, name, n + 1);
    f->write = true;
  }
  if (read && !write && !loaded) {
    delete f;
    return nullptr;
  }
  return f;
}

void LoadSave_FClose(LoadSaveFile* f) {
  if (!f) return;
  if (f->write && f->name) File_WriteSaveFile(f->name, f->data.data(), f->usedSize);
  MemoryManager_Free(f->name);
  delete f;
}

int LoadSave_FGetC(LoadSaveFile* f) {
  if (f->position >= f->data.size()) {
    f->position = f->data.size();
    return 255;
  }
  return f->data[f->position++];
}

size_t LoadSave_FRead(void* dest, size_t elementSize, size_t count, LoadSaveFile* f) {
  if (elementSize != 0 && count > SIZE_MAX / elementSize) return 0;
  size_t want = elementSize * count;
  size_t avail = f->position < f->data.size() ? f->data.size() - f->position : 0;
  size_t n = want < avail ? want : avail;
  if (n) std::memcpy(dest, f->data.data() + f->position, n);
  f->position += n;
  return n;
}

size_t LoadSave_FWrite(const void* src, size_t elementSize, size_t count, LoadSaveFile* f) {
  if (elementSize != 0 && count > SIZE_MAX / elementSize) return 0;
  return WriteBytes(f, src, elementSize * count);
}

size_t LoadSave_FPuts(LoadSaveFile* f, const char* text) {
  if (!text || !*text) return 0;
  std::string out;
  size_t n = std::strlen(text);
  out.reserve(n + 8);
  for (size_t i = 0; i < n; ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out.push_back('\r');
    out.push_back(text[i]);
  }
  return WriteBytes(f, out.data(), out.size());
}

size_t LoadSave_FSeek(LoadSaveFile* f, int64_t offset, int origin) {
  int64_t size = static_cast<int64_t>(f->data.size());
  int64_t pos = static_cast<int64_t>(f->position);
  switch (origin) {
    case 0: pos = offset < 0 ? 0 : offset; break;
    case 1: pos += offset; break;
    case 2: pos = size - offset; break;
    default: return f->position;
  }
  if (pos < 0) pos = 0;
  if (pos > size) pos = size;
  f->position = static_cast<size_t>(pos);
  return f->position;
}

size_t LoadSave_FTell(const LoadSaveFile* f) { return f->position; }

bool LoadSave_FEof(const LoadSaveFile* f) { return f->position >= f->data.size(); }

bool LoadSave_FEoln(const LoadSaveFile* f) {
  if (f->position >= f->data.size()) return true;
  uint8_t c = f->data[f->position];
  return c == 13 || c == 10;
}

size_t LoadSave_FScanReal(LoadSaveFile* f, double* out) {
  while (f->position < f->data.size() && std::isspace(f->data[f->position])) ++f->position;
  *out = 0.0;
  if (f->position >= f->data.size()) return 0;
  // strtod needs a terminated text: copy the remaining bytes (numbers are short, cap the copy).
  size_t avail = f->data.size() - f->position;
  size_t take = avail < 512 ? avail : 512;
  std::string chunk(reinterpret_cast<const char*>(f->data.data() + f->position), take);
  char* end = nullptr;
  double v = std::strtod(chunk.c_str(), &end);
  size_t used = static_cast<size_t>(end - chunk.c_str());
  if (used == 0) return 0;
  *out = v;
  f->position += used;
  return used;
}
