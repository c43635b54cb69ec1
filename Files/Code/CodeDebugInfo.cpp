/*
 * Keeps a private copy of the debug companion and serves lookups in it by offset.
 * GameData_ReadDebugInfo walks the chunks, notes where the lists lie, and installs the result in
 * s_debug once the walk has succeeded. The getters then check an index against the noted counts
 * and hand out pointers into that copy. Such pointers end with the next read or free, so a caller
 * that needs the data longer must copy it.
 */
#include "Files/Code/CodeDebugInfo.h"

#include <cstring>
#include <vector>

#include "Platform/ByteRead.h"
#include "Platform/Console.h"

namespace {

// Places are byte offsets into block, not pointers, so they stay right when the whole struct is
// moved into s_debug. The zero defaults make every lookup fail until a list has been found.
struct Companion {
  std::vector<uint8_t> block;
  uint32_t entryCount = 0;   // n: slot numbers, one per code entry
  size_t slotsAt = 0;
  uint32_t recordCount = 0;  // m: record offsets
  size_t recordsAt = 0;
  size_t scriptsAt = 0, scriptsLength = 0;
  size_t instancesAt = 0, instancesLength = 0;
};
Companion s_debug;

// Checks the list as u32 n, n slots, u32 m, m offsets, and stores the places once both counts fit.
// Dividing the remaining length by 4 avoids an overflowing product: with n = 2 and m = 1,
// afterSlots is 12 and length must be at least 20.
bool ReadDbgi(Companion& c, size_t at, uint32_t length) {
  const uint8_t* p = c.block.data() + at;
  if (length < 4) return false;
  const uint32_t n = Bytes_U32(p);
  if (n > (length - 4) / 4) return false;
  const size_t afterSlots = 4 + size_t(n) * 4;
  if (length - afterSlots < 4) return false;
  const uint32_t m = Bytes_U32(p + afterSlots);
  if (m > (length - afterSlots - 4) / 4) return false;
  c.entryCount = n;
  c.slotsAt = at + 4;
  c.recordCount = m;
  c.recordsAt = at + afterSlots + 4;
  return true;
}

}  // namespace

void GameData_ReadDebugInfo(const uint8_t* block, size_t size) {
  // The old companion goes first, so a rejected block leaves no debug info rather than stale
  // records.
  GameData_FreeDebugInfo();
  // The sum is taken in 64 bits so that a length word near the 32-bit limit cannot wrap round to a
  // small size.
  if (!block || size < 8 || uint64_t(Bytes_U32(block + 4)) + 8 != size) return;
  Companion c;
  c.block.assign(block, block + size);
  size_t at = 8;
  while (size - at >= 8) {
    const uint8_t* h = c.block.data() + at;
    const uint32_t tag = Bytes_U32(h), length = Bytes_U32(h + 4);
    if (length > size - at - 8) {
      g_ReleaseConsole->Output("WARNING: the debug companion's chunk at %zu runs past its end\n", at);
      return;
    }
    char name[5] = {char(h[0]), char(h[1]), char(h[2]), char(h[3]), 0};
    g_LoaderConsole->Output("Process Chunk: %s   %d\n", name, static_cast<int>(length));
    const size_t data = at + 8;
    // Tags compare as little-endian words, so the first letter is the lowest byte (D is 0x44).
    // Chunks with other tags are stepped over, and a repeated tag replaces the earlier places.
    if (tag == 0x49474244u /* DBGI */) {
      if (!ReadDbgi(c, data, length)) {
        g_ReleaseConsole->Output("WARNING: the debug companion's record list is malformed\n");
        return;
      }
    } else if (tag == 0x54504353u /* SCPT */) {
      c.scriptsAt = data;
      c.scriptsLength = length;
    } else if (tag == 0x54534E49u /* INST */) {
      c.instancesAt = data;
      c.instancesLength = length;
    }
    at = data + length;
  }
  s_debug = std::move(c);
}

// Goes through two tables: the code index picks a slot number, and the slot picks a record offset
// counted from the start of the companion. A negative slot means the entry has no record.
const uint8_t* GameData_GetDebugInfo(int codeIndex) {
  const Companion& c = s_debug;
  if (codeIndex < 0 || static_cast<uint32_t>(codeIndex) >= c.entryCount) return nullptr;
  const int32_t slot = static_cast<int32_t>(Bytes_U32(c.block.data() + c.slotsAt + 4 * size_t(codeIndex)));
  if (slot < 0 || static_cast<uint32_t>(slot) >= c.recordCount) return nullptr;
  const uint32_t offset = Bytes_U32(c.block.data() + c.recordsAt + 4 * size_t(slot));
  // This proves just that the record starts inside the block; whoever reads on must bound the
  // record's own lengths, as GameData_DebugRecord does.
  if (offset == 0 || offset >= c.block.size()) return nullptr;
  return c.block.data() + offset;
}

// Use the outputs on true alone: words may already be filled when the text part turns out not to
// fit.
bool GameData_DebugRecord(int codeIndex, std::vector<int32_t>* words, std::string* text) {
  const uint8_t* record = GameData_GetDebugInfo(codeIndex);
  if (!record) return false;
  const std::vector<uint8_t>& block = s_debug.block;
  size_t left = block.size() - size_t(record - block.data());
  if (left < 4) return false;
  const uint32_t w = Bytes_U32(record);
  // With 24 bytes left, w may be at most 5; w = 4 leaves 4 bytes, just enough for the text length.
  if (w > (left - 4) / 4) return false;
  const uint8_t* p = record + 4;
  left -= 4 + size_t(w) * 4;
  words->resize(w);
  for (uint32_t i = 0; i < w; ++i) (*words)[i] = static_cast<int32_t>(Bytes_U32(p + 4 * size_t(i)));
  p += size_t(w) * 4;
  if (left < 4) return false;
  const uint32_t n = Bytes_U32(p);
  if (n > left - 4) return false;
  text->assign(reinterpret_cast<const char*>(p + 4), n);
  // The text ends at its first NUL, if it holds one.
  text->resize(std::strlen(text->c_str()));
  return true;
}

const char* GameData_DebugInstanceName(uint32_t k) {
  const Companion& c = s_debug;
  if (c.instancesLength < 4) return nullptr;
  const uint8_t* list = c.block.data() + c.instancesAt;
  const uint32_t count = Bytes_U32(list);
  // Both the stored count and the chunk's real length limit k; the 64-bit sum keeps the largest k
  // from wrapping to 0.
  if (k >= count || uint64_t(k) + 1 > (c.instancesLength - 4) / 4) return nullptr;
  const uint32_t offset = Bytes_U32(list + 4 + 4 * size_t(k));
  if (offset == 0 || offset >= c.block.size()) return nullptr;
  // The name must end inside the companion.
  const void* end = std::memchr(c.block.data() + offset, 0, c.block.size() - offset);
  return end ? reinterpret_cast<const char*>(c.block.data() + offset) : nullptr;
}

const uint8_t* GameData_DebugScripts(uint32_t* length) {
  *length = static_cast<uint32_t>(s_debug.scriptsLength);
  return s_debug.scriptsLength ? s_debug.block.data() + s_debug.scriptsAt : nullptr;
}

const uint8_t* GameData_DebugInstances(uint32_t* length) {
  *length = static_cast<uint32_t>(s_debug.instancesLength);
  return s_debug.instancesLength ? s_debug.block.data() + s_debug.instancesAt : nullptr;
}

void GameData_FreeDebugInfo() { s_debug = Companion{}; }

const uint8_t* GameData_DebugCompanion(size_t* size) {
  *size = s_debug.block.size();
  return s_debug.block.empty() ? nullptr : s_debug.block.data();
}
