// The seed inputs of the audio fuzz targets are made here: WAV images and
// data files built in code, Ogg files encoded by oggenc. The committed seeds
// must match (or, for Ogg, decode); set TESSARO_UPDATE_CORPUS=1 to rewrite them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Audio_Ogg.h"
#include "tests/Files/Sound/AudioFixture.h"
#include "tests/Files/Sound/OggEncode.h"

namespace {

using Seeds = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

// An environment override wins; otherwise the root is found from this source's own path, where
// four parent_path calls strip the file name, Sound, Files and tests. If the build passes a
// relative __FILE__, the result is relative to the working directory.
std::filesystem::path CorpusFolder(const char* target) {
  const char* env = std::getenv("TESSARO_SOURCE_DIR");
  const std::filesystem::path src = env ? std::filesystem::path(env)
                                        : std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().parent_path();
  return src / "fuzz/corpus" / target;
}

// A file that cannot be opened gives an empty vector rather than an error, so a missing seed shows
// up as a mismatch in CheckSeeds and as the empty check in the Ogg test.
std::vector<uint8_t> ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Presence alone counts: the variable set to 0 or to an empty string still rewrites the seeds.
bool Updating() { return std::getenv("TESSARO_UPDATE_CORPUS") != nullptr; }

// Writes the seeds when updating; otherwise the committed ones must equal them.
void CheckSeeds(const char* target, const Seeds& seeds) {
  const std::filesystem::path dir = CorpusFolder(target);
  for (const auto& [name, bytes] : seeds) {
    SCOPED_TRACE(name);
    EXPECT_LT(bytes.size(), 4096u);
    if (Updating()) {
      std::filesystem::create_directories(dir);
      // A failed write returns from CheckSeeds at once, so the seeds after it are neither written
      // nor compared.
      ASSERT_TRUE(datafile::WriteFile((dir / name).string(), bytes));
    }
    // Runs after an update too, as a read-back of what was just written.
    EXPECT_EQ(ReadAll(dir / name), bytes);
  }
}

// Builds two stereo 8-bit frames with an extra chunk in front of the data. The LIST chunk states a
// length of 3, so its body is "abc" and the last 0 is the pad byte that RIFF puts after an odd
// length; a reader that skips just 3 bytes lands one byte early on the next header.
std::vector<uint8_t> WithOddListChunk() {
  std::vector<uint8_t> wav = datafile::MakeWav8({120, 130, 140, 150}, 2, 8000);
  const uint8_t list[] = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
  // Offset 36 is the 12-byte RIFF header, the 8-byte chunk header and the 16-byte "fmt " body.
  wav.insert(wav.begin() + 36, std::begin(list), std::end(list));  // after "fmt "
  return wav;
}

Seeds WavSeeds() {
  std::vector<int16_t> ramp;
  // Runs from -16000 to 15000 in steps of 1000: 32 frames as mono, 16 as stereo.
  for (int i = 0; i < 32; ++i) ramp.push_back(int16_t(i * 1000 - 16000));
  std::vector<uint8_t> extensible = datafile::MakeWav(ramp, 2, 44100);
  // Bytes 20 and 21 hold the format tag, low byte first, so the tag becomes 0xFFFE, the extensible
  // format. The rest of the header stays as MakeWav wrote it.
  extensible[20] = 0xFE;
  extensible[21] = 0xFF;
  return {{"mono16.wav", datafile::MakeWav(ramp, 1, 22050)},
          {"stereo8_list.wav", WithOddListChunk()},
          {"extensible.wav", extensible}};
}

// The chunk references returned by AddChunk belong to the writer, so they are filled before Build
// and not used after its block ends.
Seeds ChunkSeeds() {
  Seeds seeds;
  {
    datafile::DataFileWriter w;
    auto& groups = w.AddChunk(std::make_unique<datafile::AudioGroupChunkWriter>());
    groups.Add("audiogroup_default");
    groups.Add("music");
    auto& sounds = w.AddChunk(std::make_unique<datafile::SoundChunkWriter>());
    auto& audio = w.AddChunk(std::make_unique<datafile::AudioChunkWriter>());
    const int click = audio.Add(datafile::MakeWav({100, -100, 200, -200, 300, -300}, 1, 22050));
    // Takes the second AUDO entry, the one that snd_none points at below with waveIndex 1: a named
    // sound whose wave is empty.
    audio.AddEmpty();
    sounds.Add({.name = "snd_click", .fileName = "click.wav", .volume = 0.75f, .waveIndex = click});
    sounds.AddEmpty();
    sounds.Add({.name = "snd_theme", .kind = 100, .fileType = ".ogg", .fileName = "theme.ogg", .group = 1});
    sounds.Add({.name = "snd_none", .waveIndex = 1});
    seeds.emplace_back("groups_and_sounds", w.Build());
  }
  {
    datafile::DataFileWriter w;
    auto& sounds = w.AddChunk(std::make_unique<datafile::SoundChunkWriter>());
    auto& audio = w.AddChunk(std::make_unique<datafile::AudioChunkWriter>());
    const int wav = audio.Add(datafile::MakeWav8({128, 250, 5, 128}, 2, 11025));
    // Starts with the Ogg capture pattern but stops after 8 bytes, well short of the 27 bytes of a
    // page header, so a decoder must cope with a cut-off page.
    const int junk = audio.Add({'O', 'g', 'g', 'S', 0, 2, 0, 0});
    // Kinds 0, 5 and 101 get the WAV entry, 102 and 103 the broken Ogg one.
    for (uint32_t kind : {0u, 5u, 101u, 102u, 103u})
      sounds.Add({.name = "k" + std::to_string(kind), .kind = kind, .waveIndex = kind >= 102 ? junk : wav});
    seeds.emplace_back("kinds", w.Build());
  }
  return seeds;
}

Seeds LegacySeeds() {
  Seeds seeds;
  datafile::DataFileWriter w;
  auto& sounds = w.AddChunk(std::make_unique<datafile::LegacySoundChunkWriter>());
  auto& audio = w.AddChunk(std::make_unique<datafile::AudioChunkWriter>());
  const int click = audio.Add(datafile::MakeWav({100, -100, 200, -200}, 1, 22050));
  sounds.Add({.name = "snd_click", .fileName = "click.wav", .volume = 0.5f, .waveIndex = click});
  sounds.AddEmpty();
  sounds.Add({.name = "snd_theme", .kind = 1, .fileType = ".mp3", .fileName = "theme.mp3"});
  sounds.Add({.name = "snd_lazy", .kind = 2, .preload = 0, .waveIndex = click});
  seeds.emplace_back("legacy_sounds", w.Build());
  // This seed is no data file but the bare text of a media command, without a terminating zero.
  const std::string commands = "status cdaudio media present wait";
  seeds.emplace_back("command", std::vector<uint8_t>(commands.begin(), commands.end()));
  return seeds;
}

TEST(FuzzSeeds, WavSeedsAreMadeHere) { CheckSeeds("fuzz_wav", WavSeeds()); }

TEST(FuzzSeeds, SoundChunkSeedsAreWrittenByTheWriter) { CheckSeeds("fuzz_sound_chunks", ChunkSeeds()); }

TEST(FuzzSeeds, LegacySoundSeedsAreWrittenByTheWriter) { CheckSeeds("fuzz_legacy_sound", LegacySeeds()); }

// GoogleTest wants one fixture class per suite, so the test that needs AudioTest cannot join the
// plain FuzzSeeds tests and gets a suite of its own.
class OggSeeds : public AudioTest {};

TEST_F(OggSeeds, OggSeedsAreEncodedByOggencAndDecode) {
  const std::filesystem::path dir = CorpusFolder("fuzz_ogg");
  if (Updating()) {
    // Both files are encoded before either is written, so a missing encoder skips the test with
    // the committed pair untouched.
    const auto mono = audio_test::EncodeOgg(audio_test::ToneWav(300, 1));
    const auto stereo = audio_test::EncodeOgg(audio_test::ToneWav(200, 2));
    if (!mono || !stereo) GTEST_SKIP() << "oggenc is not installed";
    std::filesystem::create_directories(dir);
    ASSERT_TRUE(datafile::WriteFile((dir / "mono.ogg").string(), *mono));
    ASSERT_TRUE(datafile::WriteFile((dir / "stereo.ogg").string(), *stereo));
  }
  struct Seed {
    const char* name;
    int32_t bytes;
  };
  // The sizes are decoded 16-bit PCM: 300 mono frames of 2 bytes are 600, and 200 stereo frames of
  // 4 bytes are 800. They must follow the tone lengths given to the encoder above.
  for (const Seed& s : {Seed{"mono.ogg", 600}, Seed{"stereo.ogg", 800}}) {
    SCOPED_TRACE(s.name);
    const std::vector<uint8_t> bytes = ReadAll(dir / s.name);
    ASSERT_FALSE(bytes.empty());
    CAudioSound sound;
    // The sound borrows the pointer, so the bytes must stay alive and unchanged until
    // DecompressOgg returns.
    sound.compressedData = bytes.data();
    sound.compressedSize = uint32_t(bytes.size());
    const int32_t buffer = DecompressOgg(&sound, s.name);
    ASSERT_NE(buffer, 0) << release.text;
    EXPECT_EQ(AL_FindBuffer(context, buffer)->size, s.bytes);
  }
}

// fuzz_ogg_stream: byte 0 the options (bit 0 looping, bit 1 a file of its
// own, bits 2-3 the start, bit 4 a sync group), then fuzz_ogg's sounds.
TEST(FuzzSeeds, OggStreamSeedsAreTheOggSeedsWithTheirOptions) {
  const std::filesystem::path ogg = CorpusFolder("fuzz_ogg");
  // The Ogg part is read from the fuzz_ogg folder, not encoded again, so a change to those files
  // changes these seeds as well.
  auto seed = [&](uint8_t options, const char* name) {
    std::vector<uint8_t> out = {options};
    const std::vector<uint8_t> sound = ReadAll(ogg / name);
    out.insert(out.end(), sound.begin(), sound.end());
    return out;
  };
  // For example, 0x03 sets looping and a file of its own, while 0x04 | 0x08 fills both start bits
  // for a start value of 3. In the last seed 0x11 | 0x04 is looping, a sync group and start value
  // 1.
  CheckSeeds("fuzz_ogg_stream", {{"mono_memory", seed(0x00, "mono.ogg")},
                                 {"mono_file_looping", seed(0x03, "mono.ogg")},
                                 {"stereo_memory_late_start", seed(0x04 | 0x08, "stereo.ogg")},
                                 {"stereo_file_half_second", seed(0x02 | 0x08, "stereo.ogg")},
                                 {"mono_sync_group", seed(0x10, "mono.ogg")},
                                 {"stereo_sync_group_looping", seed(0x11 | 0x04, "stereo.ogg")}});
}

}  // namespace
