// The SOND, AUDO and AGRP writers against the audio system's readers: the
// bytes where the readers look, a full load that gives back every sound,
// group and sound file as written, and bad counts, offsets and lengths that
// fail the load cleanly.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "Files/Option/Option_Main.h"
#include "Files/Sound/Audio_Group.h"
#include "Files/Sound/Audio_Main.h"
#include "Platform/ByteRead.h"
#include "tests/Files/Runner/DataFile_Support.h"
#include "tools/datafile/OptionsChunk.h"
#include "tools/datafile/SoundChunks.h"

using namespace datafile;
using namespace datafile_test;

namespace {

// Writes sounds, audio groups and sound files into a data file and checks them at three levels:
// the raw words, the tables after a full load, and the error text when one word is spoiled.
// AddSample makes the common file; its options chunk has to come before the sound chunks, because
// the options decide which audio system reads them. The fixture empties the sound and group tables
// and turns the new audio system on, so that a load starts from a known state. Two tests call
// SetUp and TearDown themselves to get that state again for each pass of a loop.
std::string Text(const std::vector<uint8_t>& b, uint32_t offset) {
  return std::string(reinterpret_cast<const char*>(&b[offset]));
}

// The two files differ in sample width, rate and content, so an entry bound to the wrong sound
// shows up in the comparisons.
const std::vector<uint8_t> kWavA = MakeWav({1, 2, 3, 4}, 1, 22050);
const std::vector<uint8_t> kWavB = MakeWav8({128, 130, 126}, 1, 11025);

// The sample sounds; with option flags, an OPTN chunk before them.
void AddSample(DataFileWriter& w, bool groups, std::optional<uint64_t> optionFlags = std::nullopt) {
  w.Header(HeaderInfo{});
  if (optionFlags) w.AddChunk(std::make_unique<OptionsChunkWriter>()).flags = *optionFlags;
  if (groups) {
    auto& g = w.AddChunk(std::make_unique<AudioGroupChunkWriter>());
    g.Add("audiogroup_default");
    g.Add("music");
  }
  auto& sounds = w.AddChunk(std::make_unique<SoundChunkWriter>());
  // No file type is given here; the layout test finds ".wav" in the record, which is the default.
  sounds.Add({.name = "snd_click", .kind = 101, .fileName = "click.wav", .effects = 3, .volume = 0.5f,
              .pitch = 2.0f, .group = 0, .waveIndex = 1});
  sounds.AddEmpty();
  sounds.Add({.name = "snd_theme", .kind = 100, .fileType = ".ogg", .fileName = "theme.ogg", .group = 1,
              .waveIndex = -1});
  // The same name as sound 0, for the lookup test, and two absent texts, which are written as
  // offset 0.
  sounds.Add({.name = "snd_click", .kind = 5, .fileType = std::nullopt, .fileName = std::nullopt, .waveIndex = 0});
  auto& audio = w.AddChunk(std::make_unique<AudioChunkWriter>());
  // kWavB goes in first, so wave index 0 means kWavB and index 1 means kWavA. The order is crossed
  // on purpose of the checks: sound 0 uses entry 1 and sound 3 uses entry 0.
  audio.Add(kWavB);
  audio.Add(kWavA);
  audio.AddEmpty();
}

class SoundChunks : public GameDataTest {
 protected:
  void SetUp() override {
    GameDataTest::SetUp();
    Audio_StaticSetup();
    g_AudioGroups.Destroy();
    // Without an options chunk in the file this switch stands as set here, and the tests need the
    // new system to fill the tables they read.
    g_GameOptions.UseNewAudio = true;
  }
  void TearDown() override {
    Audio_StaticSetup();
    g_AudioGroups.Destroy();
    g_GameOptions.UseNewAudio = false;
    // A load with an options chunk changes the global options, so they go back to their defaults
    // before the next test.
    Option_SetDefaults();
    GameDataTest::TearDown();
  }
};

TEST_F(SoundChunks, Layout) {
  DataFileWriter w;
  AddSample(w, true);
  const auto b = w.Build();

  const size_t sond = ChunkData(b, "SOND");
  ASSERT_NE(sond, 0u);
  ASSERT_EQ(ReadU32(b, sond), 4u);
  EXPECT_EQ(ReadU32(b, sond + 8), 0u);
  const uint32_t r = ReadU32(b, sond + 4);
  // The chunk opens with a count and four offsets, 5 x 4 = 20 bytes, and the first record follows
  // at once. Offsets count from the start of the file, not of the chunk.
  EXPECT_EQ(r, sond + 20);
  EXPECT_EQ(Text(b, ReadU32(b, r)), "snd_click");
  EXPECT_EQ(ReadU32(b, r + 4), 101u);
  EXPECT_EQ(Text(b, ReadU32(b, r + 8)), ".wav");
  EXPECT_EQ(Text(b, ReadU32(b, r + 12)), "click.wav");
  EXPECT_EQ(ReadU32(b, r + 16), 3u);
  EXPECT_EQ(Bytes_F32(&b[r + 20]), 0.5f);
  EXPECT_EQ(Bytes_F32(&b[r + 24]), 2.0f);
  EXPECT_EQ(ReadU32(b, r + 28), 0u);
  EXPECT_EQ(ReadU32(b, r + 32), 1u);
  // The empty slot has only a zero offset and no record, so sound 2 comes directly after sound 0.
  // A record is nine words, 36 bytes.
  EXPECT_EQ(ReadU32(b, sond + 12), r + 36);  // records follow each other
  const uint32_t last = ReadU32(b, sond + 16);
  EXPECT_EQ(ReadU32(b, last + 8), 0u);  // no file type
  EXPECT_EQ(ReadU32(b, last + 12), 0u);

  const size_t audo = ChunkData(b, "AUDO");
  ASSERT_EQ(ReadU32(b, audo), 3u);
  EXPECT_EQ(ReadU32(b, audo + 12), 0u);
  const uint32_t second = ReadU32(b, audo + 8);
  EXPECT_EQ(second % 4, 0u);
  EXPECT_EQ(ReadU32(b, second), kWavA.size());
  // An entry is a length word followed by the bytes of the sound file, hence the 4.
  EXPECT_EQ(std::memcmp(&b[second + 4], kWavA.data(), kWavA.size()), 0);
  EXPECT_EQ(ReadU32(b, ReadU32(b, audo + 4)), kWavB.size());

  const size_t agrp = ChunkData(b, "AGRP");
  ASSERT_EQ(ReadU32(b, agrp), 2u);
  // Three steps lead to the text: the second offset in the chunk, the group's record there, and
  // the name offset in that record's first word.
  EXPECT_EQ(Text(b, ReadU32(b, ReadU32(b, agrp + 8))), "music");
}

TEST_F(SoundChunks, FullLoadGivesBackWhatWasWritten) {
  DataFileWriter w;
  AddSample(w, true);
  ASSERT_TRUE(Load(w.Build())) << release.text;
  // The groups must be read before the sounds; without a group list the sounds' group numbers are
  // dropped, as a later test shows.
  EXPECT_NE(loader.text.find("AudioGroup_Load()\nProcess Chunk: SOND"), std::string::npos) << loader.text;
  EXPECT_NE(loader.text.find("Audio_Load()\n"), std::string::npos);
  EXPECT_NE(loader.text.find("Audio_WAVs()\n"), std::string::npos);

  ASSERT_EQ(g_AudioGroups.Count(), 2);
  EXPECT_STREQ(g_AudioGroups.GetName(1), "music");
  // The empty entry counts and keeps its index, so the index of a later sound does not shift;
  // lookups at 1 must cope with a null sound.
  ASSERT_EQ(Audio_GetSoundCount(), 4);
  EXPECT_EQ(Audio_GetSound(1), nullptr);
  EXPECT_EQ(Audio_GetSoundName(1), nullptr);
  EXPECT_FALSE(Audio_Exists(1));
  EXPECT_EQ(Audio_FindSoundByName("snd_click"), 3);  // the last of two equal names
  EXPECT_EQ(Audio_FindSoundByName("snd_theme"), 2);
  EXPECT_EQ(Audio_FindSoundByName("snd_Theme"), -1);
  EXPECT_STREQ(Audio_GetName(2), "snd_theme");
  EXPECT_STREQ(Audio_GetName(1), "<undefined>");

  const CAudioSound* click = Audio_GetSound(0);
  ASSERT_NE(click, nullptr);
  EXPECT_STREQ(click->fileName, "click.wav");
  EXPECT_EQ(click->gain, 0.5f);
  EXPECT_EQ(click->pitch, 1.0f);  // the record's pitch is not read
  EXPECT_EQ(click->mixerBuffer, 0);
  EXPECT_EQ(click->length, -1.0f);
  EXPECT_FALSE(click->IsOgg());
  ASSERT_NE(click->waveData, nullptr);
  // waveData points at the entry's length word and not at the sound itself, so the file's bytes
  // start 4 further on.
  EXPECT_EQ(Bytes_U32(click->waveData), kWavA.size());
  EXPECT_EQ(std::memcmp(click->waveData + 4, kWavA.data(), kWavA.size()), 0);

  const CAudioSound* theme = Audio_GetSound(2);
  EXPECT_EQ(theme->group, 1);
  EXPECT_TRUE(theme->streamed && theme->compressed);
  EXPECT_EQ(theme->waveData, nullptr);  // group 1 is not bound by the data file's AUDO
  const CAudioSound* old = Audio_GetSound(3);
  EXPECT_EQ(old->fileName, nullptr);
  // Kind 5 is streamed like the theme, yet this sound has data: it names entry 0 of the list,
  // where the theme's wave index is -1.
  EXPECT_EQ(Bytes_U32(old->waveData), kWavB.size());
}

// The options' audio switch, read before the sound chunks, chooses their
// reader: the audio system, or the legacy system (whose table is not built:
// its chunks are left unread and the audio system's tables stay empty).
TEST_F(SoundChunks, TheOptionsChooseTheReaderOfTheSoundChunks) {
  for (const bool newAudio : {true, false}) {
    SCOPED_TRACE(newAudio);
    // A fresh state for each pass, since the tables of the first load would otherwise be counted
    // in the second.
    SetUp();
    // The switch starts at the opposite of what the file asks for, so the pass succeeds only if
    // the load itself changes it. Bit 2 of the option flags, value 4, asks for the new system.
    g_GameOptions.UseNewAudio = !newAudio;
    DataFileWriter w;
    AddSample(w, true, newAudio ? 1u << 2 : 0u);
    ASSERT_TRUE(Load(w.Build())) << release.text;
    EXPECT_EQ(Audio_NewSystemOn(), newAudio);
    EXPECT_EQ(loader.text.find("Audio_Load()\n") != std::string::npos, newAudio) << loader.text;
    EXPECT_EQ(Audio_GetSoundCount(), newAudio ? 4 : 0);
    EXPECT_EQ(g_AudioGroups.Count(), newAudio ? 2 : 0);
    TearDown();
  }
}

TEST_F(SoundChunks, WithoutGroupsEverySoundIsOfGroupZero) {
  DataFileWriter w;
  AddSample(w, false);
  ASSERT_TRUE(Load(w.Build())) << release.text;
  EXPECT_EQ(g_AudioGroups.Count(), 0);
  // The record still says group 1; with no AGRP chunk in the file the reader puts the sound in
  // group 0.
  EXPECT_EQ(Audio_GetSound(2)->group, 0);
  EXPECT_EQ(Audio_GetSound(2)->waveData, nullptr);  // streamed: no entry of its own
}

TEST_F(SoundChunks, KindsSetTheFlags) {
  struct Case {
    uint32_t kind;
    bool streamed, compressed, decompress;
  };
  // The values sit on the edges of the ranges: 1 and 100 are both streamed and compressed, while 0
  // and 101 are neither. 102 is only compressed, 103 only decompressed on load, and 104 is plain
  // again. 0xFFFFFFFF is -1 as a signed number and must not be taken for a streamed kind.
  const Case cases[] = {{0, false, false, false},   {1, true, true, false},     {5, true, true, false},
                        {99, true, true, false},    {100, true, true, false},   {101, false, false, false},
                        {102, false, true, false},  {103, false, false, true},  {104, false, false, false},
                        {0xFFFFFFFF, false, false, false}};
  DataFileWriter w;
  w.Header(HeaderInfo{});
  auto& sounds = w.AddChunk(std::make_unique<SoundChunkWriter>());
  for (const Case& c : cases) sounds.Add({.name = "k" + std::to_string(c.kind), .kind = c.kind});
  ASSERT_TRUE(Load(w.Build())) << release.text;
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].kind);
    const CAudioSound* s = Audio_GetSound(int32_t(i));
    EXPECT_EQ(s->streamed, cases[i].streamed);
    EXPECT_EQ(s->compressed, cases[i].compressed);
    EXPECT_EQ(s->decompressOnLoad, cases[i].decompress);
  }
}

TEST_F(SoundChunks, BadCountsOffsetsAndLengthsFailTheLoad) {
  DataFileWriter w;
  AddSample(w, true);
  const std::vector<uint8_t> good = w.Build();
  const size_t sond = ChunkData(good, "SOND");
  const size_t audo = ChunkData(good, "AUDO");
  const size_t agrp = ChunkData(good, "AGRP");
  const uint32_t record = ReadU32(good, sond + 4);
  const uint32_t entry = ReadU32(good, audo + 8);
  // One word of the good file is replaced: the file position, the new value, and the error text
  // expected after the common prefix.
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
    const char* failure;
  };
  // Some values test the arithmetic as well as the limit. 0x40000000 offsets of 4 bytes make 2 to
  // the 32nd, which is 0 in 32 bits, so a narrow product would seem to fit. The record 20 bytes
  // before the chunk's end starts inside it but needs 36. Wave index 3 is the first one past a
  // list of three, whose indices are 0 to 2.
  const Case cases[] = {
      {"SOND count past the chunk", sond, 100000, "the SOND chunk's 100000 offsets do not fit the chunk"},
      {"a record before the chunk", sond + 4, uint32_t(sond - 8), "sound 0's record does not lie inside the SOND chunk"},
      {"a record past the chunk", sond + 4, uint32_t(sond + ReadU32(good, sond - 4) - 20),
       "sound 0's record does not lie inside the SOND chunk"},
      {"a name past the file", record, uint32_t(good.size()), "sound 0 has a bad name offset"},
      {"no name", record, 0, "sound 0 has a bad name offset"},
      {"a file name past the file", record + 12, 0xFFFFFFF0u, "sound 0 has a bad file name offset"},
      {"AUDO count past the chunk", audo, 0x40000000, "the AUDO chunk's 1073741824 offsets do not fit the chunk"},
      {"an entry length past the chunk", entry, 0x7FFFFFFF, "sound file 1 does not lie inside the AUDO chunk"},
      {"an entry outside the chunk", audo + 8, 16, "sound file 1 does not lie inside the AUDO chunk"},
      {"a wave index past the list", record + 32, 3, "sound 0 names sound file 3 of an AUDO list of 3"},
      {"AGRP count past the chunk", agrp, 5, "the AGRP chunk's 5 offsets do not fit the chunk"},
      {"a group record outside the chunk", agrp + 4, 8, "audio group 0's record does not lie inside the AGRP chunk"},
      {"a group name past the file", ReadU32(good, agrp + 4), 0xFFFFFF00u, "audio group 0 has a bad name offset"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    std::vector<uint8_t> bad = good;
    WriteU32(bad, c.at, c.value);
    EXPECT_FALSE(Load(bad));
    // The whole output is compared, so a second message, or text left from the case before, fails
    // the test too.
    EXPECT_EQ(release.text, std::string("Error loading game data: ") + c.failure + "\n");
    TearDown();
  }
}

}  // namespace
