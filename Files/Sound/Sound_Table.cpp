// The legacy sound table: the sounds of the data file's SOND and AUDO chunks
// (read when the game uses the legacy system) and those added from files at
// run time. Every offset, count and text read from the data file is checked
// against its chunk or the file before it is used; a bad one fails the load.
#include <memory>
#include <string>
#include <vector>

#include "Files/IO/FileAccess.h"
#include "Platform/GameData.h"
#include "Files/Sound/Sound_Main.h"
#include "Files/Support/Support_Stream.h"
#include "Platform/ByteRead.h"
#include "Platform/Console.h"
#include "Platform/FileName.h"

namespace {

// Keeps the sounds in one vector, where a sound's place is its index for the rest of the program.
// Sound_Init fills it from the SOND records and Wave_Init, which has to run after it, points those
// sounds at their data in the AUDO chunk. Sound_Prepare then loads the preloaded ones into
// hardware slots; the others wait for their first GetHardwareSound. Sounds added from files hold a
// stream of their own instead of a pointer into the data file.
constexpr uint32_t kRecordSize = 36;

// The sound is null in an unused or deleted place. The flag tells such a place from a sound whose
// name is an empty text.
struct Entry {
  std::unique_ptr<CSound> sound;
  std::string name;
  bool named = false;
};

std::vector<Entry> s_table;

bool OffsetList(const uint8_t* chunk, uint32_t length, const char* tag, uint32_t* count) {
  if (length < 4) return GameData_Fail("the %s chunk is too short for its count", tag);
  *count = Bytes_U32(chunk);
  // The product is taken in 64 bits: a count of 0x40000001 would wrap to 4 bytes in 32 bits and
  // pass. With a length of 12, 8 bytes remain, so 2 offsets fit and 3 do not.
  if (uint64_t(*count) * 4 > length - 4) return GameData_Fail("the %s chunk's %u offsets do not fit the chunk", tag, *count);
  return true;
}

// Subtracts instead of adding, so no sum can wrap. With start 100, length 50 and offset 140, a
// size of 10 fits and 11 does not.
bool InChunk(uint64_t start, uint32_t length, uint64_t offset, uint64_t size) {
  return offset >= start && offset - start <= length && size <= length - (offset - start);
}

// The pointer goes into the vector, so it holds only until the table grows or is cleared.
Entry* At(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(s_table.size())) return nullptr;
  return &s_table[size_t(index)];
}

}  // namespace

// ---------------------------------------------------------------------------
// CSound.

void CSound::Free() {
  fileType.clear();
  fileName.clear();
  // The stream belongs to the sound and is deleted; the wave data lies in the loaded file and is
  // only let go below.
  delete stream;
  stream = nullptr;
  kind = -1;
  volume = 1.0;
  pan = 0.0;
  effects = 0;
  preload = true;
  hardwareSlot = -1;
  waveData = nullptr;
}

// The caller must have checked all 36 bytes of the record and resolved its text offsets at 0, 8
// and 12.
void CSound::LoadFromData(const uint8_t* record, const char* type, const char* name) {
  Free();
  kind = Bytes_I32(record + 4);
  fileType = type ? type : "";
  fileName = name ? name : "";
  effects = Bytes_I32(record + 16);
  volume = Bytes_F32(record + 20);
  pan = Bytes_F32(record + 24);
  preload = Bytes_U32(record + 28) != 0;
  audoIndex = Bytes_I32(record + 32);
}

bool CSound::LoadFromFile(const char* path, int32_t newKind, bool newPreload) {
  Free();
  // The reset has already happened, so a path that is null or not found leaves the sound with its
  // defaults and kind -1.
  if (!path || !(File_SaveExists(path) || File_BundleExists(path))) return false;
  fileType = File_GetExtension(path);
  fileName = File_GetName(path);
  stream = new CStream();
  stream->LoadFromFile(path);
  kind = newKind;
  preload = newPreload;
  if (preload) LoadHardware();
  return true;
}

void CSound::Prepare() {
  if (preload) LoadHardware();
}

int32_t CSound::GetHardwareSound() {
  // A load that failed leaves the slot negative, so the next call tries again.
  if (hardwareSlot < 0) LoadHardware();
  return hardwareSlot;
}

void CSound::LoadHardware() {
  const char* name = fileName.c_str();
  // Such music is opened by name alone, without data, and returns before effects, volume and pan
  // are applied. The comparison is case-sensitive.
  if (kind != 0 && fileType.compare(0, 4, ".mp3") == 0) {
    hardwareSlot = SoundSlot_Load(nullptr, kind, name);
    return;
  }
  if (kind >= 0 && kind <= 2) {
    if (!waveData && !stream) return;
    hardwareSlot = waveData ? SoundSlot_Load(waveData, kind, name) : SoundSlot_LoadStream(stream, kind, name);
    // The changed kind stays, so a later load goes straight to opening the sound by name.
    if (hardwareSlot == -1) kind = 3;
  }
  if (kind == 3) hardwareSlot = SoundSlot_Load(nullptr, 3, name);
  if (hardwareSlot < 0) return;
  if (effects > 0) SoundSlot_SetEffect(hardwareSlot, effects);
  SoundSlot_SetVolume(hardwareSlot, static_cast<float>(volume), 0);
  SoundSlot_SetPan(hardwareSlot, pan);
}

// ---------------------------------------------------------------------------
// The table.

void Sound_Clear() { s_table.clear(); }

void Sound_FreeAll() { s_table.clear(); }

bool Sound_Init(uint8_t* chunk, uint32_t length, uint8_t* data) {
  g_LoaderConsole->Output("Sound_Init()\n");
  uint32_t count = 0;
  if (!OffsetList(chunk, length, "SOND", &count)) return false;
  // Cleared only after the offset list has passed, so a bad list leaves the old table in place.
  s_table.clear();
  s_table.resize(count);
  const uint64_t start = static_cast<uint64_t>(chunk - data);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t offset = Bytes_U32(chunk + 4 + 4 * uint64_t(i));
    // The place stays empty, so the sounds after it keep their indexes.
    if (offset == 0) continue;
    if (!InChunk(start, length, offset, kRecordSize))
      return GameData_Fail("sound %u's record does not lie inside the SOND chunk", i);
    const uint8_t* record = data + offset;
    const char* name = nullptr;
    const char* type = nullptr;
    const char* file = nullptr;
    // The name is required, while a null type or file name is taken as an empty text.
    if (!GameData_Text(Bytes_U32(record), &name) || !name) return GameData_Fail("sound %u has a bad name offset", i);
    if (!GameData_Text(Bytes_U32(record + 8), &type)) return GameData_Fail("sound %u has a bad file type offset", i);
    if (!GameData_Text(Bytes_U32(record + 12), &file)) return GameData_Fail("sound %u has a bad file name offset", i);
    Entry& entry = s_table[i];
    entry.sound = std::make_unique<CSound>();
    entry.sound->LoadFromData(record, type, file);
    entry.name = name;
    entry.named = true;
  }
  return true;
}

bool Wave_Init(uint8_t* chunk, uint32_t length, uint8_t* data) {
  g_LoaderConsole->Output("Wave_Init()\n");
  uint32_t count = 0;
  if (!OffsetList(chunk, length, "AUDO", &count)) return false;
  const uint64_t start = static_cast<uint64_t>(chunk - data);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t offset = Bytes_U32(chunk + 4 + 4 * uint64_t(i));
    if (offset == 0) continue;
    // The first test covers the length word before the second reads it. With start 1000, length
    // 100 and offset 1040, the data may take at most 56 bytes.
    if (!InChunk(start, length, offset, 4) || !InChunk(start, length, offset + uint64_t(4), Bytes_U32(data + offset)))
      return GameData_Fail("sound file %u does not lie inside the AUDO chunk", i);
  }
  for (size_t s = 0; s < s_table.size(); ++s) {
    CSound* sound = s_table[s].sound.get();
    if (!sound) continue;
    sound->waveData = nullptr;
    if (sound->audoIndex < 0) continue;
    if (static_cast<uint32_t>(sound->audoIndex) >= count)
      return GameData_Fail("sound %zu names sound file %d of an AUDO list of %u", s, sound->audoIndex, count);
    const uint32_t offset = Bytes_U32(chunk + 4 + 4 * uint64_t(sound->audoIndex));
    // Points at the block's length word, not at the bytes after it, and stays valid only as long
    // as the loaded file does.
    if (offset != 0) sound->waveData = data + offset;
  }
  return true;
}

bool Sound_Prepare() {
  for (Entry& entry : s_table)
    if (entry.sound) entry.sound->Prepare();
  return true;
}

int32_t Sound_Add(const char* file, int32_t kind, bool preload) {
  // Growing may move the entries, but each CSound is allocated apart, so pointers from Sound_Data
  // survive an add.
  s_table.emplace_back();
  Entry& entry = s_table.back();
  entry.name = file ? file : "";
  entry.named = true;
  entry.sound = std::make_unique<CSound>();
  if (!entry.sound->LoadFromFile(file, kind, preload)) return -1;
  return static_cast<int32_t>(s_table.size()) - 1;
}

bool Sound_Replace(int32_t index, const char* file, int32_t kind, bool preload) {
  Entry* entry = At(index);
  if (!entry) return false;
  // Destroys the old sound first, so pointers to it from Sound_Data end here.
  entry->sound = std::make_unique<CSound>();
  return entry->sound->LoadFromFile(file, kind, preload);
}

bool Sound_Delete(int32_t index) {
  Entry* entry = At(index);
  if (!entry || !entry->sound) return false;
  // The entry itself stays in the vector; erasing it would shift the indexes of all later sounds.
  entry->sound.reset();
  entry->name.clear();
  entry->named = false;
  return true;
}

bool Sound_Exists(int32_t index) {
  const Entry* entry = At(index);
  return entry && entry->sound;
}

CSound* Sound_Data(int32_t index) {
  Entry* entry = At(index);
  return entry ? entry->sound.get() : nullptr;
}

const char* Sound_GetName(int32_t index) {
  const Entry* entry = At(index);
  return entry && entry->named ? entry->name.c_str() : "<undefined>";
}

// Counts empty places too, so it is the bound for indexes rather than the number of sounds.
int32_t Sound_GetCount() { return static_cast<int32_t>(s_table.size()); }

int32_t Sound_FindByName(const char* name) {
  if (!name) return -1;
  // With duplicate names the lowest index wins.
  for (size_t i = 0; i < s_table.size(); ++i)
    if (s_table[i].named && s_table[i].name == name) return static_cast<int32_t>(i);
  return -1;
}
