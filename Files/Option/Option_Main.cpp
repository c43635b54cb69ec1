// The game options record, its defaults and the OPTN chunk reader.
#include "Files/Option/Option_Main.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Files/IO/FileAccess.h"
#include "Platform/RunState.h"
#include "Platform/GameData.h"
#include "Platform/ByteRead.h"
#include "Platform/EngineSettings.h"
#include "Platform/MemoryManager.h"
#include "Platform/TextUtils.h"
#include "Platform/Timing.h"

// Holds the process-wide options record, which the code below fills from the OPTN chunk.
// Option_Load checks the lengths and resolves each constant's texts before it changes anything, so
// a rejected chunk leaves the record as it was. It then decodes one of two fixed layouts, sorts
// the constants into engine settings and owned name and value lists, and publishes the switches
// that are also kept outside the record. The record owns its constant arrays, so they must be
// freed before their pointers are overwritten.
GameOptions g_GameOptions;

namespace {

// The last four bytes of either fixed part hold the constant count: offset 60 here, offset 140 in
// the dword layout.
constexpr uint32_t kFlagWordFixed = 64;  // bytes before the constant pairs
constexpr uint32_t kDwordFixed = 144;

// The switches other parts of the engine read from their own settings.
void Publish() {
  // These are copies, so a later change to the record has no effect on them until this runs again.
  g_AbortOnAllErrors = g_GameOptions.AbortOnAllErrors;
  g_FreezeWhenInactive = g_GameOptions.FreezeWhenInactive;
  g_FileSandboxDisabled = g_GameOptions.AllowAnyFileAccess;
}

void FreeConstants() {
  for (int32_t i = 0; i < g_GameOptions.ConstantCount; ++i) {
    MEM_FREE(g_GameOptions.ConstantNames[i]);
    MEM_FREE(g_GameOptions.ConstantValues[i]);
  }
  MEM_FREE(g_GameOptions.ConstantNames);
  MEM_FREE(g_GameOptions.ConstantValues);
  // Both Option_SetDefaults and StoreConstants come through here; clearing the pointers and the
  // count keeps the second call from freeing the same memory again.
  g_GameOptions.ConstantNames = nullptr;
  g_GameOptions.ConstantValues = nullptr;
  g_GameOptions.ConstantCount = 0;
}

// The C library's atoi, without its undefined overflow: a value outside the
// 32-bit range saturates.
int32_t DecimalInt(const char* text) {
  if (!text) return 0;
  // strtoll itself saturates at the 64-bit limits, so the two clamps below hold for a number of
  // any length: "3000000000" gives 2147483647. Text without leading digits gives 0.
  const long long v = std::strtoll(text, nullptr, 10);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// strtol with base 0 (0x hexadecimal, leading 0 octal), saturated to the
// signed 32-bit range.
int32_t AutoBaseInt(const char* text) {
  if (!text) return 0;
  errno = 0;
  const long long v = std::strtoll(text, nullptr, 0);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// A constant's name may be null, which matches nothing.
bool NameIs(const char* name, const char* wanted) { return name && std::strcmp(name, wanted) == 0; }

// Borrowed text pointers as GameData_Text delivers them; StoreConstants duplicates what the record
// keeps.
struct ConstantText {
  const char* name;
  const char* value;
};

// Reads the n pairs {name offset, value offset} at `pairs`, every text
// checked against the file.
bool ReadPairs(const uint8_t* pairs, uint32_t n, std::vector<ConstantText>* out) {
  // The caller must already have checked that n pairs fit the chunk: n sizes this vector and
  // bounds the reads below.
  out->resize(n);
  for (uint32_t i = 0; i < n; ++i) {
    ConstantText& c = (*out)[i];
    if (!GameData_Text(Bytes_U32(pairs + 8 * i), &c.name))
      return GameData_Fail("the name of game option constant %u lies outside the file", i);
    if (!GameData_Text(Bytes_U32(pairs + 8 * i + 4), &c.value))
      return GameData_Fail("the value of game option constant %u lies outside the file", i);
  }
  return true;
}

bool Bit(uint64_t flags, int bit) { return (flags >> bit) & 1u; }
bool Word(const uint8_t* chunk, uint32_t at) { return Bytes_U32(chunk + at) != 0; }

void ReadFlagWordLayout(const uint8_t* c) {
  GameOptions& o = g_GameOptions;
  // Joins two little words into one 64-bit set, the dword at offset 8 giving bits 0 to 31 and the
  // one at 12 giving bits 32 to 63.
  const uint64_t flags = uint64_t(Bytes_U32(c + 8)) | uint64_t(Bytes_U32(c + 12)) << 32;
  o.FullScreen = Bit(flags, 0) && !g_GameDataSwitches.inAWindow;
  o.OptionFlag1 = Bit(flags, 1);
  o.UseNewAudio = Bit(flags, 2);
  o.OptionFlag3 = Bit(flags, 3);
  o.ShowCursor = Bit(flags, 4);
  o.OptionFlag5 = Bit(flags, 5);
  o.OptionFlag6 = Bit(flags, 6);
  o.ChangeDisplayMode = Bit(flags, 7);
  o.OptionFlag8 = Bit(flags, 8);
  o.AltEnterTogglesFullScreen = Bit(flags, 9);
  o.OptionFlag10 = Bit(flags, 10);
  o.OptionFlag11 = Bit(flags, 11);
  o.OptionFlag12 = Bit(flags, 12);
  o.OptionFlag13 = Bit(flags, 13);
  o.OptionFlag14 = Bit(flags, 14);
  o.FreezeWhenInactive = Bit(flags, 15);
  o.OptionFlag16 = Bit(flags, 16);
  o.OptionFlag17 = Bit(flags, 17);
  o.OptionFlag18 = Bit(flags, 18);
  o.OptionFlag20 = Bit(flags, 20);
  o.AbortOnAllErrors = Bit(flags, 21);
  o.OptionFlag22 = Bit(flags, 22);
  // Below version 5 the flag keeps whatever value it had, since the defaults do not reset it
  // either.
  if (g_BytecodeVersion >= 5) o.OptionFlag23 = Bit(flags, 23);
  o.OptionFlag24 = Bit(flags, 24);
  o.OptionFlag25 = Bit(flags, 25);
  o.AllowAnyFileAccess = Bit(flags, 28);
  o.OptionValue1 = Bytes_I32(c + 16);
  o.WindowColour = Bytes_U32(c + 20);
  o.ColourDepth = Bytes_I32(c + 24);
  o.Resolution = Bytes_I32(c + 28);
  o.Frequency = Bytes_I32(c + 32);
  o.OptionValue2 = Bytes_I32(c + 36);
  o.OptionValue3 = Bytes_I32(c + 40);
  o.OptionDataOffset = Bytes_U32(c + 52);
  // Loading replaces the default of 255 with 0 or 1.
  o.OptionValue4 = Word(c, 56) ? 1 : 0;
}

// This layout has no header: its first dword is already the FullScreen switch, and each switch
// takes a whole dword, where any nonzero value means on.
void ReadDwordLayout(const uint8_t* c) {
  GameOptions& o = g_GameOptions;
  o.FullScreen = Word(c, 0) && !g_GameDataSwitches.inAWindow;
  o.OptionFlag1 = Word(c, 4);
  o.UseNewAudio = Word(c, 8);
  o.OptionFlag3 = Word(c, 12);
  o.ShowCursor = Word(c, 16);
  o.OptionValue1 = Bytes_I32(c + 20);
  o.OptionFlag5 = Word(c, 24);
  o.OptionFlag6 = Word(c, 28);
  o.WindowColour = Bytes_U32(c + 32);
  o.ChangeDisplayMode = Word(c, 36);
  o.ColourDepth = Bytes_I32(c + 40);
  o.Resolution = Bytes_I32(c + 44);
  o.Frequency = Bytes_I32(c + 48);
  o.OptionFlag8 = Word(c, 52);
  o.OptionValue2 = Bytes_I32(c + 56);
  o.AltEnterTogglesFullScreen = Word(c, 60);
  o.OptionFlag10 = Word(c, 64);
  o.OptionFlag11 = Word(c, 68);
  o.OptionFlag12 = Word(c, 72);
  o.OptionFlag13 = Word(c, 76);
  o.OptionFlag14 = Word(c, 80);
  o.OptionValue3 = Bytes_I32(c + 84);
  o.FreezeWhenInactive = Word(c, 88);
  o.OptionFlag16 = Word(c, 92);
  o.OptionDataOffset = Bytes_U32(c + 104);
  o.OptionFlag17 = Word(c, 108);
  o.OptionValue4 = Word(c, 112) ? 1 : 0;
  o.OptionFlag18 = Word(c, 116);
  o.OptionFlag20 = Word(c, 124);
  o.AbortOnAllErrors = Word(c, 128);
  o.OptionFlag22 = Word(c, 132);
  if (g_BytecodeVersion >= 5) o.OptionFlag23 = Word(c, 136);
  // This layout has no dword for these two, and Option_SetDefaults preserves them, so they are
  // cleared here to keep an older value from surviving.
  o.OptionFlag24 = false;
  o.OptionFlag25 = false;
}

void StoreConstants(const std::vector<ConstantText>& pairs) {
  FreeConstants();
  // Starts at all pairs and drops by one for each engine setting: five pairs with one
  // "@@SleepMargin" and two "@@DrawColour" leave two slots. When a setting repeats, the last one
  // wins.
  int32_t count = static_cast<int32_t>(pairs.size());
  for (const ConstantText& c : pairs) {
    if (NameIs(c.name, "@@SleepMargin")) {
      g_SleepMargin = DecimalInt(c.value);
      --count;
    } else if (NameIs(c.name, "@@DrawColour")) {
      g_GameOptions.DrawColour = static_cast<uint32_t>(AutoBaseInt(c.value));
      g_GameOptions.DrawColourGiven = true;
      --count;
    }
  }
  // The arrays stay null here, as FreeConstants left them.
  if (count == 0) return;
  g_GameOptions.ConstantNames = static_cast<char**>(MEM_ALLOC_CLEAR(sizeof(char*) * size_t(count)));
  g_GameOptions.ConstantValues = static_cast<char**>(MEM_ALLOC_CLEAR(sizeof(char*) * size_t(count)));
  g_GameOptions.ConstantCount = count;
  int32_t at = 0;
  for (const ConstantText& c : pairs) {
    // Must skip exactly the names the first pass discounted, or the index would run past the
    // arrays sized by count.
    if (NameIs(c.name, "@@SleepMargin") || NameIs(c.name, "@@DrawColour")) continue;
    g_GameOptions.ConstantNames[at] = String_Duplicate(c.name);
    g_GameOptions.ConstantValues[at] = String_Duplicate(c.value);
    ++at;
    // Unlike the "@@" settings, the version constants also stay in the list.
    if (NameIs(c.name, "VersionMajor")) g_GameOptions.VersionMajor = DecimalInt(c.value);
    if (NameIs(c.name, "VersionMinor")) g_GameOptions.VersionMinor = DecimalInt(c.value);
  }
}

}  // namespace

void Option_SetDefaults() {
  GameOptions& o = g_GameOptions;
  // Has to come before the assignment below, which overwrites the array pointers with null and
  // would lose the memory.
  FreeConstants();
  const GameOptions defaults;
  // The fields the defaults leave alone.
  const bool newAudio = o.UseNewAudio, flag23 = o.OptionFlag23, flag24 = o.OptionFlag24, flag25 = o.OptionFlag25;
  const bool anyFile = o.AllowAnyFileAccess;
  const uint32_t dataOffset = o.OptionDataOffset;
  const int32_t major = o.VersionMajor, minor = o.VersionMinor;
  o = defaults;
  o.UseNewAudio = newAudio;
  o.OptionFlag23 = flag23;
  o.OptionFlag24 = flag24;
  o.OptionFlag25 = flag25;
  o.AllowAnyFileAccess = anyFile;
  o.OptionDataOffset = dataOffset;
  o.VersionMajor = major;
  o.VersionMinor = minor;
  // Runs after the preserved fields are back, so the file sandbox follows the kept
  // AllowAnyFileAccess and not its default.
  Publish();
}

bool Option_Load(uint8_t* chunk, uint32_t length, uint8_t*) {
  if (length < 4) return GameData_Fail("the OPTN chunk is too short for its layout word");
  // The top bit of the first dword selects the layout: set means flag words, clear means plain
  // dwords.
  const bool flagWord = Bytes_I32(chunk) < 0;
  if (flagWord) {
    if (length < 8) return GameData_Fail("the OPTN chunk is too short for its layout version");
    if (Bytes_U32(chunk + 4) != 2) return false;
  }
  const uint32_t fixed = flagWord ? kFlagWordFixed : kDwordFixed;
  if (length < fixed) return GameData_Fail("the OPTN chunk holds %u bytes, its layout needs %u", length, fixed);
  const uint32_t n = Bytes_U32(chunk + fixed - 4);
  // The 64-bit product keeps a huge count from wrapping: 0x20000000 pairs would come to 0 bytes in
  // 32 bits. The subtraction cannot go below zero after the length check above.
  if (uint64_t(n) * 8 > length - fixed)
    return GameData_Fail("the OPTN chunk's %u constants do not fit the chunk", n);
  std::vector<ConstantText> pairs;
  // Resolves the texts before the record is touched, so a bad offset changes no option.
  if (!ReadPairs(chunk + fixed, n, &pairs)) return false;

  if (flagWord) ReadFlagWordLayout(chunk);
  else ReadDwordLayout(chunk);
  StoreConstants(pairs);
  Publish();
  return true;
}

bool Audio_NewSystemOn() { return g_GameOptions.UseNewAudio; }
