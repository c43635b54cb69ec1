// The media control layer: the command words it understands, the log of
// every command, files given apart from the command text, MP3 decoding (and
// the seeds of its fuzz target), and the CD drive without media (and its
// scripted twin).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <string>

#include "Linux/Media/Mci.h"
#include "support/HeapInUse.h"
#include "support/Mp3Frames.h"
#include "support/ScriptedCdDrive.h"
#include "support/SeedCorpus.h"
#include "support/TempFolder.h"

namespace {

// A sink that records what the layer asks of it.
class RecordingSink final : public MciAudioSink {
 public:
  int32_t Load(MciPcm&& pcm) override {
    // Handles are the count of loads so far, so handle h belongs to loaded[h - 1]. The first file
    // loaded is handle 1, which the tests below use as a plain index. Releasing a handle does not
    // shrink the list, so no number is given twice.
    loaded.push_back(std::move(pcm));
    return static_cast<int32_t>(loaded.size());
  }
  void Play(int32_t handle, bool loop) override {
    playing[handle] = true;
    looping[handle] = loop;
  }
  // Pause and Stop leave the same trace here, a cleared flag. IsPlaying therefore cannot tell a
  // paused device from a stopped one, and the "paused" that a test reads back has to come from the
  // layer's own memory.
  void Pause(int32_t handle) override { playing[handle] = false; }
  void Stop(int32_t handle) override { playing[handle] = false; }
  void Rewind(int32_t handle) override { ++rewinds; }
  void SetVolume(int32_t handle, float volume) override { volumes[handle] = volume; }
  // A handle that was loaded but never played is not in the map yet; indexing it adds it as false.
  bool IsPlaying(int32_t handle) override { return playing[handle]; }
  void Release(int32_t handle) override { released.push_back(handle); }

  std::vector<MciPcm> loaded;
  std::map<int32_t, bool> playing, looping;
  std::map<int32_t, float> volumes;
  std::vector<int32_t> released;
  int rewinds = 0;
};

class MciTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The layer gets a pointer to a member of the fixture, so it has to be taken back in TearDown,
    // before the sink is destroyed.
    MCI_SetAudioSink(&sink);
    // Eight frames with sound in them; a second argument of false makes silent ones.
    const auto bytes = mp3_test::File(8, true);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before any test opens it.
    std::ofstream(folder.Text() + "song.mp3", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  void TearDown() override {
    MCI_SetAudioSink(nullptr);
  }
  // The buffer starts with a known word, so a command that writes no answer is seen by "unchanged"
  // coming back. The result code goes to `last`, which the next call overwrites.
  std::string Status(const char* command) {
    char answer[64] = "unchanged";
    last = MCI_SendString(command, answer, sizeof answer);
    return answer;
  }
  // The path goes in twice: quoted inside the command text, and apart as the file to open. The
  // layer compares the two, so a test of a mismatch has to call MCI_SendFileCommand itself.
  int32_t Open(const std::string& file, const std::string& alias) {
    const std::string command = "open \"" + file + "\" type mpegvideo alias " + alias;
    return MCI_SendFileCommand(command.c_str(), file.c_str(), nullptr, 0);
  }

  TempFolder folder;
  RecordingSink sink;
  int32_t last = 0;
};

TEST_F(MciTest, AMusicDeviceOpensPlaysReportsItsModeAndCloses) {
  // Made before the first Open, so that the open command is the first entry of the log compared at
  // the end.
  ScriptedCdDriveScope twin;  // keeps the commands sent
  const std::string path = folder.Text() + "song.mp3";
  ASSERT_EQ(Open(path, "MediaFile1"), MCI_OK);
  ASSERT_EQ(sink.loaded.size(), 1u);
  EXPECT_EQ(sink.loaded[0].rate, 44100);
  EXPECT_EQ(sink.loaded[0].channels, 1);
  EXPECT_EQ(Status("status MediaFile1 mode"), "stopped");
  EXPECT_EQ(MCI_SendString("set MediaFile1 time format milliseconds", nullptr, 0), MCI_OK);
  EXPECT_EQ(MCI_SendString("set MediaFile1 seek exactly on", nullptr, 0), MCI_OK);
  EXPECT_EQ(MCI_SendString("play MediaFile1 repeat", nullptr, 0), MCI_OK);
  EXPECT_TRUE(sink.looping[1]);
  EXPECT_EQ(Status("status mediafile1 mode"), "playing");  // aliases ignore case
  EXPECT_EQ(MCI_SendString("setaudio MediaFile1 volume to 500", nullptr, 0), MCI_OK);
  // The command counts volume in thousandths: 500 of 1000 reaches the sink as 0.5.
  EXPECT_FLOAT_EQ(sink.volumes[1], 0.5f);
  EXPECT_EQ(MCI_SendString("pause MediaFile1", nullptr, 0), MCI_OK);
  EXPECT_EQ(Status("status MediaFile1 mode"), "paused");
  EXPECT_EQ(MCI_SendString("resume MediaFile1", nullptr, 0), MCI_OK);
  EXPECT_EQ(Status("status MediaFile1 mode"), "playing");
  sink.playing[1] = false;  // the music came to its end
  EXPECT_EQ(Status("status MediaFile1 mode"), "stopped");
  EXPECT_EQ(MCI_SendString("seek MediaFile1 to start", nullptr, 0), MCI_OK);
  EXPECT_EQ(sink.rewinds, 1);
  // An alias in use is refused even for the same file. The device already open is not disturbed,
  // as the close that follows still finds it.
  EXPECT_EQ(Open(path, "MediaFile1"), MCI_ERROR_DEVICE_OPEN);
  EXPECT_EQ(MCI_SendString("close MediaFile1", nullptr, 0), MCI_OK);
  // One release for handle 1 and nothing else: the refused second open left no extra sound behind.
  EXPECT_EQ(sink.released, std::vector<int32_t>{1});
  EXPECT_EQ(Status("status MediaFile1 mode"), "unchanged");
  EXPECT_EQ(last, MCI_ERROR_INVALID_DEVICE);

  const std::vector<std::string> expected = {
      "open \"" + path + "\" type mpegvideo alias MediaFile1", "status MediaFile1 mode",
      "set MediaFile1 time format milliseconds", "set MediaFile1 seek exactly on", "play MediaFile1 repeat"};
  // The log also holds the later commands, so only its first five entries are compared. The size
  // is asserted first because the loop indexes the log.
  ASSERT_GE(twin.drive.log.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(twin.drive.log[i], expected[i]);
}

TEST_F(MciTest, BadCommandsFailAndLeaveTheAnswerAlone) {
  ASSERT_EQ(Open(folder.Text() + "song.mp3", "m"), MCI_OK);
  // Device m is open, so the cases that name it fail for their other words. "play" alone is not a
  // command, while "play nothing" gets as far as looking for the device. A volume of 1001 is one
  // past the top of the range.
  const struct {
    const char* command;
    int32_t error;
  } kCases[] = {
      {"foo", MCI_ERROR_UNRECOGNIZED_COMMAND},
      {"", MCI_ERROR_UNRECOGNIZED_COMMAND},
      {"play", MCI_ERROR_UNRECOGNIZED_COMMAND},
      {"play nothing", MCI_ERROR_INVALID_DEVICE},
      {"frobnicate m", MCI_ERROR_UNRECOGNIZED_COMMAND},
      {"setaudio m volume to 1001", MCI_ERROR_BAD_ARGUMENT},
      {"setaudio m volume to -5", MCI_ERROR_BAD_ARGUMENT},
      {"setaudio m volume to 5x", MCI_ERROR_BAD_ARGUMENT},
      {"play m backwards", MCI_ERROR_BAD_ARGUMENT},
      {"status m \"mode", MCI_ERROR_BAD_ARGUMENT},
      {"status m length", MCI_ERROR_BAD_ARGUMENT},
      // A file is never opened from a command text.
      {"open \"song.mp3\" type mpegvideo alias x", MCI_ERROR_FILE_IN_TEXT},
      {"open song.mp3 alias x", MCI_ERROR_FILE_IN_TEXT},
  };
  for (const auto& c : kCases) {
    // Status sets `last`, so the answer has to be asked for before the code is compared.
    EXPECT_EQ(Status(c.command), "unchanged") << c.command;
    EXPECT_EQ(last, c.error) << c.command;
  }
  char text[128];
  MCI_GetErrorString(MCI_ERROR_NO_MEDIA, text, sizeof text);
  EXPECT_STREQ(text, "There is no media in the device.");
  // Room for 8 bytes holds seven letters and the ending zero, exactly "Unknown".
  MCI_GetErrorString(999, text, 8);
  EXPECT_STREQ(text, "Unknown");  // cut to the room given
}

TEST_F(MciTest, TheFileGivenApartIsOpenedWhateverItsNameHolds) {
  // A quote in the file name cannot end the name early and add words of its own.
  const std::string tricky = folder.Text() + "a\" type mpegvideo alias Other \"b.mp3";
  {
    const auto bytes = mp3_test::File(4, false);
    std::ofstream(tricky, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  // Read up to the first inner quote, the text would name a file ending in "a" and the alias
  // Other. The alias has to come out as MediaFile1, and Other must not exist.
  ASSERT_EQ(Open(tricky, "MediaFile1"), MCI_OK);
  EXPECT_EQ(Status("status MediaFile1 mode"), "stopped");
  EXPECT_EQ(Status("status Other mode"), "unchanged");
  EXPECT_EQ(last, MCI_ERROR_INVALID_DEVICE);
  // The text must name the same file; otherwise nothing is opened.
  EXPECT_EQ(MCI_SendFileCommand("open \"x.mp3\" type mpegvideo alias M2", tricky.c_str(), nullptr, 0),
            MCI_ERROR_BAD_ARGUMENT);
  EXPECT_EQ(Open(folder.Text() + "missing.mp3", "M3"), MCI_ERROR_FILE_NOT_FOUND);
  folder.WriteFile("text.mp3", "this is not an mp3 file at all");
  EXPECT_EQ(Open(folder.Text() + "text.mp3", "M4"), MCI_ERROR_BAD_FILE);
  // No file "f" was made, yet the answer is a bad argument and not a missing file: the device type
  // is refused first.
  EXPECT_EQ(MCI_SendFileCommand("open \"f\" type waveaudio alias M5", "f", nullptr, 0), MCI_ERROR_BAD_ARGUMENT);
  // Only the tricky file reached the sink; none of the failed opens loaded anything.
  EXPECT_EQ(sink.loaded.size(), 1u);
  // Without a sink nothing can be heard, so nothing opens.
  MCI_SetAudioSink(nullptr);
  // The file is a good one, so the missing sink is the only thing that can stop it.
  EXPECT_EQ(Open(folder.Text() + "song.mp3", "M6"), MCI_ERROR_NO_SOUND);
}

TEST_F(MciTest, MadeFramesDecodeToTheirLengthAndSoundingFramesAreHeard) {
  MciPcm pcm;
  std::string reason;
  ASSERT_TRUE(MCI_DecodeMp3((folder.Text() + "song.mp3").c_str(), &pcm, &reason)) << reason;
  EXPECT_EQ(pcm.rate, 44100);
  EXPECT_EQ(pcm.channels, 1);
  // Eight frames were made; the decoder may give up to two frames fewer, but never more than
  // eight.
  EXPECT_GE(pcm.samples.size(), 6u * mp3_test::kSamplesPerFrame);
  EXPECT_LE(pcm.samples.size(), 8u * mp3_test::kSamplesPerFrame);
  int peak = 0;
  // Widened to int first, since the absolute value of -32768 does not fit in 16 bits.
  for (int16_t s : pcm.samples) peak = std::max(peak, std::abs(int(s)));
  EXPECT_GT(peak, 100);

  const auto silent = mp3_test::File(8, false);
  folder.WriteFile("silent.mp3", std::string(silent.begin(), silent.end()));
  ASSERT_TRUE(MCI_DecodeMp3((folder.Text() + "silent.mp3").c_str(), &pcm, &reason)) << reason;
  EXPECT_GE(pcm.samples.size(), 6u * mp3_test::kSamplesPerFrame);
  // The same pcm held sounding samples a moment ago, so all zeros also shows that a decode
  // replaces what was there.
  for (int16_t s : pcm.samples) ASSERT_EQ(s, 0);

  // A file cut inside its first frame holds no audio.
  folder.WriteFile("cut.mp3", std::string(silent.begin(), silent.begin() + 100));
  // pcm still holds the silent samples here; a decode that fails has to empty it.
  EXPECT_FALSE(MCI_DecodeMp3((folder.Text() + "cut.mp3").c_str(), &pcm, &reason));
  EXPECT_TRUE(pcm.samples.empty());
}

// The layer keeps nothing of the commands it is sent (only the scripted twin
// does): an hour of a game asking at 60 frames a second whether the drive
// plays, as cd_playing asks it, leaves the heap where it was.
TEST_F(MciTest, CommandsSentAreNotKeptWithoutTheTwin) {
  auto poll = [] {
    MCI_SendString("open cdaudio", nullptr, 0);
    char answer[64];
    MCI_SendString("status cdaudio media present", answer, sizeof answer);
  };
  // One round before measuring, so that memory taken once on first use is not counted as growth.
  poll();
  const size_t before = HeapInUse();
  // 60 * 60 * 60 is 216000 rounds of two commands. Even one byte kept for each round would go far
  // past the 4096 allowed.
  for (int frame = 0; frame < 60 * 60 * 60; ++frame) poll();
  EXPECT_LT(HeapInUse(), before + 4096) << (HeapInUse() - before) << " bytes more";

  ScriptedCdDriveScope twin;
  poll();
  EXPECT_EQ(twin.drive.log, (std::vector<std::string>{"open cdaudio", "status cdaudio media present"}));
}

TEST_F(MciTest, TheCdDriveHasNoMediaUnlessScripted) {
  EXPECT_EQ(MCI_SendString("open cdaudio", nullptr, 0), MCI_OK);
  // An empty drive still answers this question; the number of tracks fails instead.
  EXPECT_EQ(Status("status cdaudio media present"), "false");
  EXPECT_EQ(Status("status cdaudio number of tracks"), "unchanged");
  EXPECT_EQ(last, MCI_ERROR_NO_MEDIA);
  EXPECT_EQ(MCI_SendString("play cdaudio from 1", nullptr, 0), MCI_ERROR_NO_MEDIA);

  ScriptedCdDriveScope cd;
  // The keys are the words after "status cdaudio". The trailing "wait" in the next command is not
  // part of the key.
  cd.drive.status = {{"media present", "true"}, {"number of tracks", "12"}, {"mode", "stopped"}};
  EXPECT_EQ(Status("status cdaudio media present wait"), "true");
  EXPECT_EQ(Status("status cdaudio number of tracks"), "12");
  EXPECT_EQ(MCI_SendString("play cdaudio from 2 to 5", nullptr, 0), MCI_OK);
  // The script said "stopped"; playing and pausing change the mode that is reported.
  EXPECT_EQ(Status("status cdaudio mode"), "playing");
  EXPECT_EQ(MCI_SendString("pause cdaudio", nullptr, 0), MCI_OK);
  EXPECT_EQ(Status("status cdaudio mode"), "paused");
  EXPECT_EQ(Status("status cdaudio door"), "unchanged");
}

}  // namespace

// The seeds of fuzz_mp3: MP3 files as the music player opens them.
TEST(Mp3FuzzSeeds, MatchTheCorpus) {
  auto join = [](std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  // An ID3v2 tag of 20 bytes of text in front of the frames.
  std::vector<uint8_t> tag = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 30, 'T', 'I', 'T', '2', 0, 0, 0, 20, 0, 0, 0};
  // The tag header's 10 bytes and the 30 it announces make 40. Those 30 are a text frame's 10-byte
  // header and its 20 bytes: the encoding byte and 19 letters x.
  tag.resize(40, 'x');
  const std::vector<uint8_t> sounding = mp3_test::File(3, true);
  CheckSeedCorpus("fuzz_mp3",
                  {{"silent", mp3_test::File(2, false)},
                   {"sounding", sounding},
                   {"tagged", join({tag, mp3_test::File(2, true)})},
                   {"cut_in_a_frame", std::vector<uint8_t>(sounding.begin(), sounding.begin() + 600)},
                   {"frames_then_noise", join({mp3_test::File(2, true), std::vector<uint8_t>(300, 0x5A)})}});
}
