/*
 * Reads the code, function, variable and string chunks of the game data and links names to ids
 * directly in the loaded bytecode. The sites that use a name form a chain: each holds the distance
 * to the next until linking overwrites it with the id, so a chain can be followed only once. The
 * code and string loaders just check their lists and record where they lie. Code_LoadBytecode
 * later uses the recorded code list to give a CCode its block, which points into the game data, so
 * it sees whatever was patched there.
 */
#include "Files/Code/CodeChunks.h"
#include "Platform/ByteRead.h"

#include <cstring>

#include "Files/Code/Code.h"

#include "Files/Code/CompiledGame.h"
#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Code/VariableNames.h"
#include "Platform/GameData.h"
#include "Platform/Console.h"

// Set by Code_Load and read whenever an entry is counted or its bytecode is looked up.
CodeTableSource g_CodeTableSource;

namespace {

uint32_t ReadU32(const uint8_t* p) { return Bytes_U32(p); }

void WriteU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t FileOffset(const uint8_t* p, const uint8_t* data) { return static_cast<uint32_t>(p - data); }

// Reports a name that cannot be linked and ends as a load error does. True when
// loading goes on (a launched game, whose sites then hold -1).
bool ReportUnresolved(const char* format, const char* name) {
  // A script exception thrown by the report is swallowed here, so that the load error is ended
  // below instead of unwinding through the chunk readers.
  try {
    Error_Report(format, name ? name : "<null>");
  } catch (const QBTSLException&) {
  }
  GameData_EndAfterLoadError();
  if (g_GameDataSwitches.launchedGame) return true;
  return GameData_Fail("%s", Error_LastReportText());
}

// Follows an occurrence chain of `count` sites from file offset `first`; at each
// site the word `wordOffset` bytes on is handed to `link`, which gives the
// distance to the next site and rewrites the word.
template <typename Link>
bool WalkChain(const char* what, const char* name, uint32_t count, int64_t first, uint32_t wordOffset, Link link) {
  const size_t size = g_GameData.size;
  if (count == 0) return true;
  // Each site needs a word of its own, so a larger count cannot be true; this also bounds the loop
  // before any word is changed.
  if (count > size / 4) return GameData_Fail("%s %s has %u occurrences, more than the file holds", what, name, count);
  int64_t site = first;
  // For example, with a first site of 1000 and a word offset of 4, the word at 1004 is read; if it
  // gives 24, the next site is 1024. Sites are signed 64-bit values, so a negative distance that
  // leads before the file is caught by the range check and does not wrap.
  for (uint32_t k = 0; k < count; ++k) {
    const int64_t word = site + wordOffset;
    if (site < 8 || word < 8 || word + 4 > static_cast<int64_t>(size))
      return GameData_Fail("occurrence %u of %s %s lies outside the file", k, what, name);
    // The link reads the distance before it overwrites the word, as the way to the next site is
    // lost afterwards. Sites already linked stay changed if a later one fails.
    const int64_t distance = link(g_GameData.data + word);
    // The last site has no successor, so its distance may be zero; a zero anywhere else would link
    // the same word again, taking the id just written for a distance.
    if (k + 1 < count && distance == 0)
      return GameData_Fail("the occurrence chain of %s %s does not advance", what, name);
    site += distance;
  }
  return true;
}

}  // namespace

bool Code_Load(uint8_t* chunk, uint32_t length, uint8_t* data) {
  if (length < 4) return GameData_Fail("the code chunk is too short");
  const uint32_t count = ReadU32(chunk);
  // Dividing the length instead of multiplying the count keeps a huge count from overflowing and
  // passing the check.
  if (count > (length - 4) / 4) return GameData_Fail("the code chunk lists %u entries but holds fewer", count);
  if (!g_pCompiledGame) {
    g_CodeTableSource.count = count;
    g_CodeTableSource.listOffset = FileOffset(chunk + 4, data);
  } else {
    g_CodeTableSource = {};
  }
  return true;
}

// Rewrites old-format instructions in place, keeping the top three bits of the opcode byte. It
// must run once per block, since a second pass would map the results again: 0x01 becomes 0x05,
// which would then become 0x09.
void Code_RemapOldOpcodes(uint8_t* bytecode, uint8_t*, uint32_t length) {
  static const uint8_t kMap[32] = {0x00, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E,
                                   0x0F, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x15, 0x15, 0x15, 0x15,
                                   0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1F};
  uint32_t at = 0;
  // The length test comes first because length - 4 is unsigned and would wrap for a block shorter
  // than one word.
  while (length >= 4 && at <= length - 4) {
    uint8_t* w = bytecode + at;
    const uint8_t b = w[3];
    const uint8_t type = w[2] & 0x0F;
    uint32_t operand = 0;
    // Operand bytes have to be stepped over, or they would be taken for instructions and altered.
    // That also leaves the chain distances stored in operands intact.
    if (b & 0x40) {
      if (type == 0 || type == 3) operand = 8;
      else if (type == 1 || type == 2 || type == 4 || type == 5 || type == 6) operand = 4;
    }
    const uint8_t fresh = static_cast<uint8_t>((b & 0xE0) | kMap[b & 0x1F]);
    w[3] = fresh;
    // Several old opcodes share 0x15, so the old opcode less 16 goes into the second byte to keep
    // them apart: 0x13 becomes 0x15 with 3 beside it.
    if (fresh == 0x15) w[1] = static_cast<uint8_t>(b - 16);
    at += 4 + operand;
  }
}

// Gives -1 when there is neither a compiled game nor a code chunk, which means the count is
// unknown, not that the list is empty.
int64_t Code_ListCount() {
  if (g_pCompiledGame) return CompiledGame_EventCount();
  return Code_HasCodeChunk() ? int64_t(g_CodeTableSource.count) : -1;
}

// An index of -1 passes whatever the count is, and with an unknown count every index passes, as
// there is nothing to check against.
bool Code_IndexInList(int64_t index) {
  const int64_t count = Code_ListCount();
  return index == -1 || count < 0 || (index >= 0 && index < count);
}

bool Code_LoadBytecode(CCode* code) {
  const CodeTableSource& src = g_CodeTableSource;
  if (!code || code->m_index < 0 || uint32_t(code->m_index) >= src.count || !g_GameData.data) return false;
  const size_t size = g_GameData.size;
  // The sum is made in 64 bits so that a large offset or index cannot wrap back into the file.
  const uint64_t slot = uint64_t(src.listOffset) + 4 * uint64_t(code->m_index);
  if (slot + 4 > size) return false;
  const uint32_t entry = ReadU32(g_GameData.data + slot);
  const uint32_t record = g_NewCodeFormat ? 20 : 8;
  if (entry < 8 || uint64_t(entry) + record > size) return false;
  const uint8_t* r = g_GameData.data + entry;
  const uint32_t length = ReadU32(r + 4);
  int64_t at = int64_t(entry) + 8;
  auto* vm = new VMBuffer();
  if (g_NewCodeFormat) {
    // The start is relative to the field at entry + 12, not to the entry, and the value is signed
    // because the bytecode may lie before its record: entry 5000 with -1012 gives 4000.
    at = int64_t(entry) + 12 + int32_t(ReadU32(r + 12));
    vm->m_numLocals = r[8] | (r[9] << 8);
    vm->m_args = r[10] | (r[11] << 8);
    code->m_locals = uint16_t(vm->m_numLocals);
    // The low 13 bits are the argument count and the three above them the flags, so 0x2002 means 2
    // arguments and flags 1.
    code->m_argCount = uint16_t(vm->m_args & 0x1FFF);
    code->m_argFlags = uint32_t(vm->m_args) >> 13;
    code->m_offset = int32_t(ReadU32(r + 16));
  }
  // The block must lie inside the file; anything else runs nothing.
  if (at < 8 || at + int64_t(length) > int64_t(size) || length > 0x7FFFFFFF) {
    delete vm;
    return false;
  }
  // The bytes are not copied, so the game data must outlive this buffer; m_ownsBuffer stays false
  // to keep the destructor from freeing them.
  vm->m_pBuffer = g_GameData.data + at;
  vm->m_size = int32_t(length);
  vm->m_ownsBuffer = false;
  const char* name = nullptr;
  // An unreadable name is no failure: the entry keeps the name it had and still gets its bytecode.
  if (GameData_Text(ReadU32(r), &name) && name) code->m_name = name;
  code->m_pVM = vm;
  return true;
}

// Checks each entry against the file and, in the old format only, converts its opcodes where they
// lie. A failure stops at the bad entry, with earlier ones already converted.
bool Code_PatchChunk(uint8_t* chunk, uint32_t length, uint8_t* data) {
  if (length < 4) return GameData_Fail("the code chunk is too short");
  const uint32_t count = ReadU32(chunk);
  if (count > (length - 4) / 4) return GameData_Fail("the code chunk lists %u entries but holds fewer", count);
  const size_t size = g_GameData.size;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t entry = ReadU32(chunk + 4 + 4 * i);
    const uint32_t record = g_NewCodeFormat ? 20 : 8;
    if (entry < 8 || static_cast<uint64_t>(entry) + record > size)
      return GameData_Fail("code entry %u lies outside the file", i);
    const uint32_t codeLength = ReadU32(data + entry + 4);
    if (g_NewCodeFormat) {
      if (ReadU32(data + entry + 16) != 0) continue;  // shares another entry's bytecode
      const int64_t at = int64_t(entry) + 12 + int32_t(ReadU32(data + entry + 12));
      if (at < 8 || at + int64_t(codeLength) > static_cast<int64_t>(size))
        return GameData_Fail("the bytecode of code entry %u lies outside the file", i);
    } else {
      if (static_cast<uint64_t>(entry) + 8 + codeLength > size)
        return GameData_Fail("the bytecode of code entry %u lies outside the file", i);
      // In the old format the bytecode directly follows the 8-byte record.
      Code_RemapOldOpcodes(data + entry + 8, data, codeLength);
    }
  }
  return true;
}

namespace {

// Each 12-byte record holds a name offset, a number of occurrences and the first site. In the old
// format a site is the instruction and its operand lies 4 bytes on; otherwise the site is the
// operand word itself.
bool LinkFunctionEntries(uint8_t* entries, uint32_t count, bool old) {
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* e = entries + 12 * i;
    const char* name = nullptr;
    if (!GameData_Text(ReadU32(e), &name)) return GameData_Fail("function %u has a bad name offset", i);
    int id = -1;
    if (!Code_Function_Find(name, &id)) {
      id = -1;
      if (!ReportUnresolved("Error on load\nUnable to find function %s\n", name)) return false;
    }
    const uint32_t occurrences = ReadU32(e + 4);
    const uint32_t first = ReadU32(e + 8);
    // The whole word is the distance here, so the id replaces all of it, with no bits to preserve.
    const bool ok = WalkChain("function", name ? name : "<null>", occurrences, first, old ? 4 : 0, [id](uint8_t* w) {
      const int64_t distance = int32_t(ReadU32(w));
      WriteU32(w, static_cast<uint32_t>(id));
      return distance;
    });
    if (!ok) return false;
  }
  return true;
}

}  // namespace

bool Function_LinkChunk(uint8_t* chunk, uint32_t length, uint8_t* data) {
  if (!g_NewCodeFormat) return Function_LinkChunkOld(chunk, length, data);
  if (length < 4) return GameData_Fail("the function chunk is too short");
  const uint32_t count = ReadU32(chunk);
  if (count > (length - 4) / 12) return GameData_Fail("the function chunk lists %u functions but holds fewer", count);
  if (!LinkFunctionEntries(chunk + 4, count, false)) return false;
  // The count was checked against the length above, so this product cannot overflow or exceed the
  // chunk.
  const uint32_t used = 4 + 12 * count;
  if (used == length) return true;  // no local-variable lists
  return Code_Variable_LoadLocalNames(chunk + used, length - used);
}

// The old chunk has no leading count; the number of records comes from its length, and a remainder
// under 12 bytes is ignored.
bool Function_LinkChunkOld(uint8_t* chunk, uint32_t length, uint8_t*) {
  return LinkFunctionEntries(chunk, length / 12, true);
}

// Returns 1 when the records were linked, 0 for a chunk too short for the 12-byte header and one
// 20-byte record, and -1 on failure. The short case still initialises the variable tables, with
// zero counts.
int VARI_Load(uint8_t* chunk, uint32_t length, uint8_t* data) {
  if (length < 32) {
    Code_Variable_Init(0, 0, 0);
    return 0;
  }
  if (!g_NewCodeFormat) return Variable_LinkChunkOld(chunk, length, data) ? 1 : -1;
  const uint32_t globals = ReadU32(chunk);
  uint32_t instances = ReadU32(chunk + 4);
  const uint32_t locals = ReadU32(chunk + 8);
  if (instances == 0) instances = 2;
  // The tables get counts limited to VARIABLE_MAX_INDEX, while the console lines show the numbers
  // as the file states them.
  auto clampCount = [](uint32_t n) { return static_cast<int>(n > VARIABLE_MAX_INDEX ? VARIABLE_MAX_INDEX : n); };
  Code_Variable_Init(clampCount(globals), clampCount(instances), clampCount(locals));
  g_GameData.globalVariableCount = clampCount(globals);
  g_GameData.instanceVariableCount = clampCount(instances);
  g_LoaderConsole->Output("got %d global variables\n", static_cast<int>(globals));
  g_LoaderConsole->Output("got %d instance variables\n", static_cast<int>(instances));
  g_LoaderConsole->Output("got %d local variables\n", static_cast<int>(locals));
  if (g_ScriptObjectLibrary) Code_Variable_Add("arguments", VARIABLE_KIND_SELF, VARIABLE_ARGUMENTS_INDEX);
  // The unsigned subtraction cannot wrap: length is at least 32 here, and at moves on only after
  // 20 bytes were found to remain.
  for (uint32_t at = 12; length - at >= 20; at += 20) {
    const uint8_t* r = chunk + at;
    const uint32_t nameOffset = ReadU32(r);
    if (nameOffset == 0) break;
    const char* name = nullptr;
    if (!GameData_Text(nameOffset, &name)) {
      GameData_Fail("variable record %u has a bad name offset", (at - 12) / 20);
      return -1;
    }
    int kind = int32_t(ReadU32(r + 4));
    int index = int32_t(ReadU32(r + 8));
    if (index == VARIABLE_KIND_BUILTIN) kind = VARIABLE_KIND_BUILTIN;
    // This has to follow the line above, which would otherwise turn the kind back into the
    // built-in one. The record then names the same kind and index under which "arguments" was
    // added before the loop.
    if (g_ScriptObjectLibrary && index == VARIABLE_KIND_BUILTIN && std::strcmp(name, "arguments") == 0) {
      kind = VARIABLE_KIND_SELF;
      index = VARIABLE_ARGUMENTS_INDEX;
    }
    const int id = Code_Variable_Add(name, kind, index);
    if (id < 0) {
      if (!ReportUnresolved("Error on load\nUnable to find variable %s\n", name)) return -1;
    }
    const bool ok = WalkChain("variable", name, ReadU32(r + 12), int32_t(ReadU32(r + 16)), 4, [id](uint8_t* w) {
      const uint32_t old = ReadU32(w);
      const int64_t distance = int32_t(old << 4) >> 4;  // low 28 bits, signed
      // The top five bits of the reference are kept and the id fills the low 27. With id 5,
      // 0xA0000018 gives a distance of 24 and becomes 0xA0000005; an id of -1 leaves the low 27
      // bits all set.
      WriteU32(w, (old & 0xF8000000u) | (static_cast<uint32_t>(id) & 0x07FFFFFFu));
      return distance;
    });
    if (!ok) return -1;
  }
  return 1;
}

// Old records are 12 bytes with no header and carry no kind or index, so each name is added
// through Code_Variable_AddGlobal.
bool Variable_LinkChunkOld(uint8_t* chunk, uint32_t length, uint8_t*) {
  for (uint32_t at = 0; length - at >= 12; at += 12) {
    const uint8_t* r = chunk + at;
    const char* name = nullptr;
    if (!GameData_Text(ReadU32(r), &name)) return GameData_Fail("variable record %u has a bad name offset", at / 12);
    const int id = Code_Variable_AddGlobal(name);
    if (id < 0 && !ReportUnresolved("Error on load\nUnable to find variable %s\n", name)) return false;
    const bool ok = WalkChain("variable", name ? name : "<null>", ReadU32(r + 4), int32_t(ReadU32(r + 8)), 4,
                              [id](uint8_t* w) {
                                const uint32_t old = ReadU32(w);
                                // The distance is one bit wider than in the newer format; shifting
                                // left and back as a signed value extends its sign, so a chain can
                                // also run backwards.
                                const int64_t distance = int32_t(old << 3) >> 3;  // low 29 bits, signed
                                WriteU32(w, (old & 0xF8000000u) | (static_cast<uint32_t>(id) & 0x07FFFFFFu));
                                return distance;
                              });
    if (!ok) return false;
  }
  return true;
}

bool Strings_LoadChunk(uint8_t* chunk, uint32_t length, uint8_t* data) {
  if (length < 4) return GameData_Fail("the string chunk is too short");
  const uint32_t count = ReadU32(chunk);
  if (count > (length - 4) / 4) return GameData_Fail("the string chunk lists %u strings but holds fewer", count);
  g_GameData.stringCount = count;
  // Kept as a file offset, like the code list; the offsets in the list are not checked here.
  g_GameData.stringListOffset = FileOffset(chunk + 4, data);
  return true;
}
