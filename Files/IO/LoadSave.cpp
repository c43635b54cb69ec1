/*
 * Offers stdio-like calls on files that are held whole in a growing memory buffer. LoadSave_FOpen
 * loads the content or starts empty, the calls in between work on the buffer's position, and
 * LoadSave_FClose saves the buffer under its name if the mode allowed writing. Written data is
 * therefore handed to storage at the close, which also frees the handle. Apart from
 * LoadSave_FClose, the calls on an open file expect a handle that is not null.
 */
#include "Files/IO/LoadSave.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Files/Buffer/IBuffer.h"
#include "Files/IO/FileAccess.h"
#include "Platform/MemoryManager.h"

namespace {

size_t End(const LoadSaveFile* f) { return static_cast<size_t>(f->buffer->m_Size); }
// A negative position counts as the start, which keeps the unsigned comparisons with End
// meaningful.
size_t Position(const LoadSaveFile* f) { return f->buffer->m_Position < 0 ? 0 : static_cast<size_t>(f->buffer->m_Position); }

}  // namespace

LoadSaveFile* LoadSave_FOpen(const char* name, const char* mode) {
  if (!name || !mode) return nullptr;
  bool text = false, read = false, write = false, append = false;
  for (const char* m = mode; *m; ++m) {
    switch (*m) {
      case 't': text = true; break;
      case 'r': read = true; break;
      case 'w': write = true; break;
      // Appending also sets read, because the old content must be loaded before anything can be
      // added after it.
      case 'a': read = write = append = true; break;
      case '+': write = true; break;
      default: break;
    }
  }
  IBuffer* buffer = nullptr;
  if (read) {
    size_t size = 0;
    // The bundle is tried first, so a bundle file hides a save file of the same name.
    char* block = File_ReadBundleFile(name, &size);
    if (!block) block = File_ReadSaveFile(name, &size);
    // A buffer holds at most 2^31 - 1 bytes: a larger file does not open.
    if (block && size <= static_cast<size_t>(INT32_MAX)) {
      buffer = new Buffer_Standard(static_cast<int32_t>(size), BUFFER_GROW, 1);
      buffer->WriteBlockAt(block, static_cast<int32_t>(size), 0, -1, 0);
      // In text mode a UTF-8 byte order mark is skipped by starting at byte 3; it stays in the
      // buffer.
      if (text && size > 2 && static_cast<uint8_t>(block[0]) == 0xEF && static_cast<uint8_t>(block[1]) == 0xBB &&
          static_cast<uint8_t>(block[2]) == 0xBF)
        buffer->m_Position = 3;
    }
    MemoryManager_Free(block);
  }
  // With nothing loaded, a read-only mode fails while a writing mode starts empty. Mode "w" comes
  // here without trying to load, which is how it drops the old content.
  if (!buffer) {
    if (!write) return nullptr;
    buffer = new Buffer_Standard(0, BUFFER_GROW, 1);
  } else if (write && append) {
    // A 10-byte file opened with "a" starts at position 10. This sets only the starting point; a
    // later seek can move it.
    buffer->m_Position = buffer->m_Size;
  }
  auto* f = new LoadSaveFile();
  f->buffer = buffer;
  f->text = text;
  if (write) {
    // Content loaded for reading and writing survives a close that changed nothing.
    if (buffer->m_UsedSize < buffer->m_Position) buffer->m_UsedSize = std::min(buffer->m_Position, buffer->m_Size);
    const size_t n = std::strlen(name);
    // The handle owns this copy, so the caller's name need not outlive the call. It is released
    // with MemoryManager_Free and so must come from the matching allocator.
    f->name = static_cast<char*>(MemoryManager_Alloc(n + 1, __FILE__, __LINE__, false));
    std::memcpy(f->name, name, n + 1);
    f->write = true;
  }
  return f;
}

void LoadSave_FClose(LoadSaveFile* f) {
  if (!f) return;
  // The save must come first, since it needs both the name and the buffer that are released below.
  if (f->write && f->name) f->buffer->Save(f->name, 0, -1);
  MemoryManager_Free(f->name);
  delete f->buffer;
  delete f;
}

// At the end the result is 255, the same as for a stored byte 0xFF; a caller tells them apart by
// asking LoadSave_FEof before the call.
int LoadSave_FGetC(LoadSaveFile* f) {
  if (Position(f) >= End(f)) {
    f->buffer->Seek(BUFFER_SEEK_RELATIVE, 1);
    return 255;
  }
  RValue v;
  RValue_Init(&v);
  f->buffer->Read(BUFFER_U8, &v);
  const int c = RValue_ToInt32(&v);
  RValue_Free(&v);
  return c;
}

size_t LoadSave_FRead(void* dest, size_t elementSize, size_t count, LoadSaveFile* f) {
  // A larger size would turn negative in the signed casts below.
  if (elementSize > static_cast<size_t>(INT64_MAX) || count > static_cast<size_t>(INT64_MAX)) return 0;
  const int64_t n = f->buffer->ReadBytes(dest, static_cast<int64_t>(elementSize), static_cast<int64_t>(count));
  return n > 0 ? static_cast<size_t>(n) : 0;
}

size_t LoadSave_FWrite(const void* src, size_t elementSize, size_t count, LoadSaveFile* f) {
  if (elementSize > static_cast<size_t>(INT64_MAX) || count > static_cast<size_t>(INT64_MAX)) return 0;
  const int64_t n = f->buffer->WriteBytes(src, static_cast<int64_t>(elementSize), static_cast<int64_t>(count));
  return n > 0 ? static_cast<size_t>(n) : 0;
}

// Line feeds without a carriage return before them get one, whatever mode the file was opened in.
// "a\nb" is written as the four bytes a, CR, LF, b, while an existing CR LF pair stays as it is.
size_t LoadSave_FPuts(LoadSaveFile* f, const char* text) {
  if (!text || !*text) return 0;
  std::string out;
  const size_t n = std::strlen(text);
  out.reserve(n + 8);
  for (size_t i = 0; i < n; ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out.push_back('\r');
    out.push_back(text[i]);
  }
  return LoadSave_FWrite(out.data(), 1, out.size(), f);
}

size_t LoadSave_FSeek(LoadSaveFile* f, int64_t offset, int origin) {
  // An unknown origin moves nothing and answers the current position.
  if (origin < 0 || origin > 2) return Position(f);
  // The buffer seeks by 32-bit offsets, so larger ones are clamped rather than wrapped: 3000000000
  // becomes 2147483647.
  const int32_t o = offset < INT32_MIN ? INT32_MIN : offset > INT32_MAX ? INT32_MAX : static_cast<int32_t>(offset);
  return static_cast<size_t>(f->buffer->Seek(origin, o));
}

size_t LoadSave_FTell(const LoadSaveFile* f) { return Position(f); }

bool LoadSave_FEof(const LoadSaveFile* f) { return Position(f) >= End(f); }

// Looks at the next byte without moving; the end of the file also counts as the end of a line.
bool LoadSave_FEoln(const LoadSaveFile* f) {
  if (Position(f) >= End(f)) return true;
  const uint8_t c = f->buffer->m_pData[Position(f)];
  return c == 13 || c == 10;
}

// Skips white space, line breaks included, then parses a number. The result counts the number's
// own characters: "  12.5x" gives 4 and moves the position by 6.
size_t LoadSave_FScanReal(LoadSaveFile* f, double* out) {
  const uint8_t* data = f->buffer->m_pData;
  size_t at = Position(f);
  const size_t end = End(f);
  while (at < end && std::isspace(data[at])) ++at;
  // The skipped white space stays consumed even when no number follows.
  f->buffer->m_Position = static_cast<int32_t>(at);
  *out = 0.0;
  if (at >= end) return 0;
  // strtod needs a terminated text: copy the remaining bytes (numbers are short, cap the copy).
  const size_t take = end - at < 512 ? end - at : 512;
  std::string chunk(reinterpret_cast<const char*>(data + at), take);
  char* stop = nullptr;
  const double v = std::strtod(chunk.c_str(), &stop);
  const size_t used = static_cast<size_t>(stop - chunk.c_str());
  // No number was found: the output keeps its 0, and only the zero result tells this from a real
  // 0.
  if (used == 0) return 0;
  *out = v;
  f->buffer->m_Position = static_cast<int32_t>(at + used);
  return used;
}
