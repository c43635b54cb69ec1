// The audio system's readers of the data file: SOND (sound records), AGRP
// (audio group names) and AUDO (the sound files of a group). Every count,
// offset and length is checked against its chunk before it is used, and
// every text against the file; a bad one fails the load.
#include <vector>

#include "Files/Code/CompiledCode.h"
#include "Platform/GameData.h"
#include "Files/Sound/Audio_Group.h"
#include "Files/Sound/Audio_State.h"
#include "Platform/ByteRead.h"
#include "Platform/Console.h"
#include "Platform/TextUtils.h"

namespace {

constexpr uint32_t kSoundRecordSize = 36;

// Set while an audio group's own file is read: a bad entry then fails only
// that group (the caller reports it), not the game's load.
bool s_groupFile = false;

#define AUDO_FAIL(...) (s_groupFile ? false : GameData_Fail(__VA_ARGS__))

// A chunk: a count followed by that many u32 file offsets. Checks the list
// against the chunk and answers the count.
bool OffsetList(const uint8_t* chunk, uint32_t length, const char* tag, uint32_t* count) {
  if (length < 4) return AUDO_FAIL("the %s chunk is too short for its count", tag);
  *count = Bytes_U32(chunk);
  if (uint64_t(*count) * 4 > length - 4)
    return AUDO_FAIL("the %s chunk's %u offsets do not fit the chunk", tag, *count);
  return true;
}

// Whether size bytes at file offset `offset` lie inside the chunk, whose body
// starts at file offset `start`.
bool InChunk(uint64_t start, uint32_t length, uint64_t offset, uint64_t size) {
  return offset >= start && offset - start <= length && size <= length - (offset - start);
}

void ReadSoundRecord(CAudioSound* sound, const uint8_t* record, const char* fileName) {
  sound->fileName = String_Duplicate(fileName);
  sound->gain = Bytes_F32(record + 20);
  sound->pitch = 1.0f;
  sound->waveIndex = Bytes_I32(record + 32);
  sound->group = Bytes_I32(record + 28);
  sound->mixerBuffer = 0;
  sound->length = -1.0f;
  sound->channels = 1;
  const uint32_t kind = Bytes_U32(record + 4);
  if (kind < 100) {
    sound->streamed = sound->compressed = kind > 0;
  } else if (kind == 100) {
    sound->streamed = sound->compressed = true;
  } else if (kind == 102) {
    sound->compressed = true;
  } else if (kind == 103) {
    sound->decompressOnLoad = true;
  }
}

}  // namespace

bool Audio_Load(const uint8_t* chunk, uint32_t length, const uint8_t* file) {
  g_LoaderConsole->Output("Audio_Load()\n");
  uint32_t count = 0;
  if (!OffsetList(chunk, length, "SOND", &count)) return false;
  // Sounds read before go, and no source may still play their samples.
  Audio_StopAll(true);
  Audio_FreeSounds();
  g_Audio.sounds.assign(count, nullptr);
  g_Audio.soundNames.assign(count, nullptr);
  const uint64_t start = static_cast<uint64_t>(chunk - file);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t offset = Bytes_U32(chunk + 4 + 4 * uint64_t(i));
    if (offset == 0) continue;
    if (!InChunk(start, length, offset, kSoundRecordSize))
      return GameData_Fail("sound %u's record does not lie inside the SOND chunk", i);
    const uint8_t* record = file + offset;
    const char* name = nullptr;
    const char* fileName = nullptr;
    if (!GameData_Text(Bytes_U32(record), &name) || !name)
      return GameData_Fail("sound %u has a bad name offset", i);
    if (!GameData_Text(Bytes_U32(record + 12), &fileName))
      return GameData_Fail("sound %u has a bad file name offset", i);
    CAudioSound* sound = new CAudioSound();
    ReadSoundRecord(sound, record, fileName);
    g_Audio.sounds[i] = sound;
    g_Audio.soundNames[i] = String_Duplicate(name);
  }
  return true;
}

bool AudioGroup_Load(const uint8_t* chunk, uint32_t length, const uint8_t* file) {
  g_LoaderConsole->Output("AudioGroup_Load()\n");
  uint32_t count = 0;
  if (!OffsetList(chunk, length, "AGRP", &count)) return false;
  const uint64_t start = static_cast<uint64_t>(chunk - file);
  std::vector<const char*> names(count, nullptr);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t offset = Bytes_U32(chunk + 4 + 4 * uint64_t(i));
    if (offset == 0) continue;
    if (!InChunk(start, length, offset, 4))
      return GameData_Fail("audio group %u's record does not lie inside the AGRP chunk", i);
    if (!GameData_Text(Bytes_U32(file + offset), &names[i]))
      return GameData_Fail("audio group %u has a bad name offset", i);
  }
  if (count == 0) return true;
  g_AudioGroups.Init(static_cast<int32_t>(count));
  for (uint32_t i = 0; i < count; ++i) g_AudioGroups.SetName(static_cast<int32_t>(i), names[i]);
  return true;
}

bool Audio_WAVs(const uint8_t* chunk, uint32_t length, const uint8_t* base, int32_t group) {
  g_LoaderConsole->Output("Audio_WAVs()\n");
  uint32_t count = 0;
  if (!OffsetList(chunk, length, "AUDO", &count)) return false;
  const uint64_t start = static_cast<uint64_t>(chunk - base);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t offset = Bytes_U32(chunk + 4 + 4 * uint64_t(i));
    if (offset == 0) continue;
    if (!InChunk(start, length, offset, 4) || !InChunk(start, length, offset + uint64_t(4), Bytes_U32(base + offset)))
      return AUDO_FAIL("sound file %u does not lie inside the AUDO chunk", i);
  }
  const bool noGroups = g_AudioGroups.Count() == 0;
  for (size_t s = 0; s < g_Audio.sounds.size(); ++s) {
    CAudioSound* sound = g_Audio.sounds[s];
    if (!sound) continue;
    if (noGroups) sound->group = 0;
    if (sound->group != group) continue;
    if (sound->waveIndex < 0) {  // no entry of its own (a sound streamed from its file)
      sound->waveData = nullptr;
      continue;
    }
    if (static_cast<uint32_t>(sound->waveIndex) >= count)
      return AUDO_FAIL("sound %zu names sound file %d of an AUDO list of %u", s, sound->waveIndex, count);
    const uint32_t offset = Bytes_U32(chunk + 4 + 4 * uint64_t(sound->waveIndex));
    sound->waveData = offset == 0 ? nullptr : base + offset;
  }
  return true;
}

bool AudioGroup_PointSounds(const uint8_t* chunk, uint32_t length, const uint8_t* base, int32_t group) {
  s_groupFile = true;
  const bool ok = Audio_WAVs(chunk, length, base, group);
  s_groupFile = false;
  return ok;
}
