// The legacy sound system: its table read from SOND/AUDO, hardware slots and
// their four sources, fades, music files played by name through the media
// control layer, CD audio, and the legacy sound, resource and CD built-ins.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Code/RefString.h"
#include "Files/Function/Function_Families.h"
#include "Files/Function/Function_ResourceRows.h"
#include "Files/IO/FileAccess.h"
#include "Files/Option/Option_Main.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/DEVadaVE/AL.h"
#include "Files/Sound/DEVadaVE/ALContext.h"
#include "Files/Sound/Sound_Main.h"
#include "Files/Sound/Sound_Music.h"
#include "Linux/Media/Mci.h"
#include "Platform/EngineOptions.h"
#include "Platform/GameData.h"
#include "support/BuiltinCall.h"
#include "support/CaptureConsole.h"
#include "support/ChunkFileHolder.h"
#include "support/Mp3Frames.h"
#include "support/ScriptedAudioOutput.h"
#include "support/ScriptedCdDrive.h"
#include "support/TempFolder.h"
#include "tests/Files/Sound/AudioFixture.h"
#include "tools/datafile/DataFileWriter.h"
#include "tools/datafile/SoundChunks.h"

namespace {

using datafile::LegacySoundRecord;

// Sound_Init and Wave_Init take mutable pointers, while the holder's LoadChunk hands its callback
// const ones; these two wrappers bridge the difference.
bool LoadSond(const uint8_t* c, uint32_t l, const uint8_t* d) {
  return Sound_Init(const_cast<uint8_t*>(c), l, const_cast<uint8_t*>(d));
}
bool LoadAudo(const uint8_t* c, uint32_t l, const uint8_t* d) {
  return Wave_Init(const_cast<uint8_t*>(c), l, const_cast<uint8_t*>(d));
}

// The stream is a temporary, destroyed at the end of the statement, so the file is flushed and
// closed before a test asks the player to open it.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The legacy system over a scripted output device (its sources move only as
// far as the device's small buffer lets the mixer run ahead).
class LegacySound : public ::testing::Test {
 protected:
  // The drive's answer, the audio option and the choice of the legacy system are all in place
  // before SoundSlot_Init runs. Setting UseNewAudio to false here also undoes whatever a test
  // before this one left in it.
  void SetUp() override {
    media.drive.status = {{"media present", "false"}};
    g_EngineOptions.AudioOn = true;
    Audio_StaticSetup();
    g_GameOptions.UseNewAudio = false;
    File_SetFolders(program.Text(), save.Text(), program.Text());
    SoundSlot_Init();
  }
  // The slots are shut down before the sound table they serve is freed. The rest are globals that
  // outlive the fixture, so they are put back by hand; g_ErrorSuppress is among them because
  // LegacyBuiltins turns it on.
  void TearDown() override {
    SoundSlot_Quit();
    Sound_FreeAll();
    g_LegacyMusic = LegacyMusicState{};
    File_SetFolders("", "", "");
    g_GameData = GameDataState{};
    g_ErrorSuppress = false;
  }
  // Reads a SOND (and AUDO) chunk made by `build`.
  bool Load(const std::function<void(datafile::LegacySoundChunkWriter&, datafile::AudioChunkWriter&)>& build) {
    // `build` fills both chunks through references owned by the writer, so it has to run before
    // Build. SOND is read first and AUDO second, and a failed SOND means AUDO is not tried. The
    // holder keeps the image, which lets a test damage it and load a chunk again.
    datafile::DataFileWriter w;
    auto& sounds = w.AddChunk(std::make_unique<datafile::LegacySoundChunkWriter>());
    auto& audio = w.AddChunk(std::make_unique<datafile::AudioChunkWriter>());
    build(sounds, audio);
    holder.Install(w.Build());
    return holder.LoadChunk("SOND", LoadSond) && holder.LoadChunk("AUDO", LoadAudo);
  }
  // The index must name an existing entry, since the record is used without a check. The result is
  // null for a music slot and for a sound whose WAV could not be loaded.
  CHardwareSound* Hardware(int32_t index) { return SoundSlot_GetHardwareSound(Sound_Data(index)->hardwareSlot); }
  // The gain last set on the source (what the mixer applies next).
  static float Gain(int32_t source) { return AL_FindSource(alcGetCurrentContext(), source)->gain; }
  static int32_t State(int32_t source) {
    // Zero is none of the source states, so a query that fails cannot pass for AL_INITIAL or
    // AL_STOPPED.
    int32_t state = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state;
  }

  // The commands sent to the media layer, kept by its scripted twin.
  std::vector<std::string>& Log() { return media.drive.log; }
  // Compares whole lines anywhere in the log and ignores their order. A test therefore clears the
  // log before the step it looks at, or compares the full vector where order matters.
  bool Logged(const std::string& command) {
    for (const std::string& line : Log())
      if (line == command) return true;
    return false;
  }

  // The scripted devices are members, so they exist before SetUp starts the audio system and are
  // destroyed after TearDown has shut the slots down.
  ScriptedAudioOutputScope output;
  // The media layer's scripted twin: a drive without media until a test gives it some.
  ScriptedCdDriveScope media;
  CaptureConsole release{&g_ReleaseConsole};
  TempFolder program, save;
  ChunkFileHolder holder;
};

TEST_F(LegacySound, TheTableIsReadAndEachKindOfSoundPrepared) {
  ASSERT_TRUE(Load([](auto& sounds, auto& audio) {
    const int wav = audio.Add(audio_test::ToneWav(2000));
    // Has the RIFF mark but is only 6 bytes long, too short for a WAV header.
    const int bad = audio.Add({'R', 'I', 'F', 'F', 0, 0});
    sounds.Add({.name = "snd_click", .fileName = "click.wav", .volume = 0.5f, .pan = -0.25f, .waveIndex = wav});
    sounds.AddEmpty();
    sounds.Add({.name = "snd_music", .kind = 1, .fileName = "theme.wav", .waveIndex = wav});
    sounds.Add({.name = "snd_lazy", .kind = 2, .fileName = "lazy.wav", .effects = 3, .preload = 0, .waveIndex = wav});
    sounds.Add({.name = "snd_bad", .fileName = "bad.wav", .waveIndex = bad});
    // Repeats the first name to test the lookup, and names no wave entry, so its waveData stays
    // null after the load.
    sounds.Add({.name = "snd_click", .kind = 3, .fileType = ".mp3", .fileName = "song.mp3"});
  }));
  // The empty entry is counted and keeps its index, so valid indices run from 0 to 5 although
  // index 1 does not exist.
  EXPECT_EQ(Sound_GetCount(), 6);
  EXPECT_TRUE(Sound_Exists(0));
  EXPECT_FALSE(Sound_Exists(1));
  EXPECT_FALSE(Sound_Exists(6));
  EXPECT_STREQ(Sound_GetName(1), "<undefined>");
  EXPECT_STREQ(Sound_GetName(-1), "<undefined>");
  EXPECT_STREQ(Sound_GetName(2), "snd_music");
  EXPECT_EQ(Sound_FindByName("snd_click"), 0);  // the first of two
  EXPECT_EQ(Sound_FindByName("snd_none"), -1);
  const CSound* click = Sound_Data(0);
  EXPECT_EQ(click->kind, 0);
  EXPECT_EQ(click->fileType, ".wav");
  EXPECT_EQ(click->fileName, "click.wav");
  // 0.5 and -0.25 are exact in binary, so passing through the chunk's floats loses nothing and the
  // doubles can be compared closely.
  EXPECT_DOUBLE_EQ(click->volume, 0.5);
  EXPECT_DOUBLE_EQ(click->pan, -0.25);
  EXPECT_TRUE(click->preload);
  EXPECT_NE(click->waveData, nullptr);
  EXPECT_EQ(Sound_Data(3)->effects, 3);
  EXPECT_FALSE(Sound_Data(3)->preload);
  EXPECT_EQ(Sound_Data(5)->waveData, nullptr);

  // Slots are handed out here, not by Load, so the hardware checks have to come after it.
  ASSERT_TRUE(Sound_Prepare());
  ASSERT_NE(Hardware(0), nullptr);
  EXPECT_EQ(SoundSlot_GetKind(click->hardwareSlot), 0);
  // Background music from the data file gets a music slot without a hardware sound.
  EXPECT_GE(Sound_Data(2)->hardwareSlot, 0);
  EXPECT_EQ(SoundSlot_GetKind(Sound_Data(2)->hardwareSlot), 1);
  EXPECT_EQ(Hardware(2), nullptr);
  // Not preloaded: loaded on first use.
  EXPECT_EQ(Sound_Data(3)->hardwareSlot, -1);
  // The call itself does the loading and returns the new slot, which is why Hardware(3) works on
  // the next line and would have had slot -1 before.
  EXPECT_GE(Sound_Data(3)->GetHardwareSound(), 0);
  EXPECT_NE(Hardware(3), nullptr);
  // A file that is no WAV leaves a slot that plays nothing.
  EXPECT_GE(Sound_Data(4)->hardwareSlot, 0);
  EXPECT_EQ(Hardware(4), nullptr);
  EXPECT_NE(release.text.find("error on loading sfx\n"), std::string::npos);
  // A multimedia sound is a music slot (kind 3 kept as 1).
  EXPECT_EQ(SoundSlot_GetKind(Sound_Data(5)->hardwareSlot), 1);
}

TEST_F(LegacySound, BadChunksFailTheLoad) {
  const auto build = [](auto& sounds, auto& audio) {
    audio.Add(audio_test::ToneWav(100));
    sounds.Add({.name = "a", .fileName = "a.wav", .waveIndex = 0});
  };
  ASSERT_TRUE(Load(build));
  // The chunk body starts with the count, followed by the record offsets, so sond + 4 holds the
  // file position of the first record. In that record the name is at 0, the file name at 12 and
  // the wave index at 32. The positions stay valid for the later loads because the same `build`
  // gives the same image.
  const size_t sond = holder.ChunkBody("SOND");
  const size_t record = holder.Get(sond + 4);
  const size_t audo = holder.ChunkBody("AUDO");
  const struct {
    const char* what;
    size_t at;
    uint32_t value;
    bool sondFails;  // else the SOND chunk reads and the AUDO chunk fails
  } kCases[] = {
      {"count past the chunk", sond, 0x10000000u, true},
      {"record outside the chunk", sond + 4, 0xFFFFFF00u, true},
      {"bad name text", record, 0xFFFFFFF0u, true},
      {"bad file name text", record + 12, 0xFFFFFFF0u, true},
      {"entry index past the list", record + 32, 7, false},
      {"entry length past the chunk", holder.Get(audo + 4), 0x7FFFFFFFu, false},
  };
  for (const auto& c : kCases) {
    // A fresh image for each case keeps the damage of the one before out of it. This first load
    // must succeed, so the failure that follows is due to the single changed value.
    ASSERT_TRUE(Load(build));
    holder.Put(c.at, c.value);
    if (c.sondFails) {
      EXPECT_FALSE(holder.LoadChunk("SOND", LoadSond)) << c.what;
    } else {
      EXPECT_TRUE(holder.LoadChunk("SOND", LoadSond)) << c.what;
      // The wave index lives in SOND but is resolved when AUDO is read, so a bad one passes the
      // first load and fails the second.
      EXPECT_FALSE(holder.LoadChunk("AUDO", LoadAudo)) << c.what;
    }
  }
}

TEST_F(LegacySound, FivePlaysUseTheFourSourcesInTurn) {
  ASSERT_TRUE(Load([](auto& sounds, auto& audio) {
    // The tone must outlast the test: the fifth play has to come back to source 0 by rotation, not
    // because a source has run out.
    sounds.Add({.name = "s", .fileName = "s.wav", .waveIndex = audio.Add(audio_test::ToneWav(22050))});
  }));
  ASSERT_TRUE(Sound_Prepare());
  CHardwareSound* hw = Hardware(0);
  ASSERT_NE(hw, nullptr);
  const int32_t expected[] = {0, 1, 2, 3, 0};
  for (int play = 0; play < 5; ++play) {
    // nextSource is read before the play, as playing moves it on; after source 3 it wraps to 0,
    // which is then started again.
    EXPECT_EQ(hw->nextSource, expected[play]) << play;
    SoundSlot_Play("s.wav", Sound_Data(0)->hardwareSlot, false);
    EXPECT_EQ(State(hw->sources[expected[play]]), AL_PLAYING) << play;
    if (play == 0) {
      EXPECT_EQ(State(hw->sources[1]), AL_INITIAL);
    }
  }
  EXPECT_TRUE(SoundSlot_IsPlaying("s.wav", Sound_Data(0)->hardwareSlot));
  SoundSlot_Stop("s.wav", Sound_Data(0)->hardwareSlot);
  // One stop reaches the four sources of the slot, not just the one started last.
  for (int32_t source : hw->sources) EXPECT_EQ(State(source), AL_STOPPED);
  EXPECT_FALSE(SoundSlot_IsPlaying("s.wav", Sound_Data(0)->hardwareSlot));
  // A slot number without a sound answers false instead of failing.
  EXPECT_FALSE(SoundSlot_IsPlaying("s.wav", 99));
}

TEST_F(LegacySound, FadesStepOncePerFrameAndStayInRange) {
  ASSERT_TRUE(Load([](auto& sounds, auto& audio) {
    sounds.Add({.name = "s", .fileName = "s.wav", .waveIndex = audio.Add(audio_test::ToneWav(22050))});
  }));
  ASSERT_TRUE(Sound_Prepare());
  SoundHardware* hardware = SoundSlot_Hardware();
  CHardwareSound* hw = Hardware(0);
  const int32_t slot = Sound_Data(0)->hardwareSlot;
  hardware->Tick();  // the preparation's own volume step
  SoundSlot_Play("s.wav", slot, true);
  // Without a room the frame rate is 30: 1000 ms is 30 frames of -1/30.
  SoundSlot_SetVolume(slot, 0.0f, 1000);
  // 1000 ms at 30 frames per second gives 30 steps, and the way from 1 to 0 is split evenly: (0 -
  // 1) / 30 for each.
  EXPECT_EQ(hw->fadeFrames, 30);
  EXPECT_FLOAT_EQ(hw->fadeStep, -1.0f / 30.0f);
  int steps = 0;
  while (hw->fadeFrames > 0) {
    hardware->Tick();
    ++steps;
    EXPECT_GE(hw->volume, 0.0f);
  }
  EXPECT_EQ(steps, 30);
  // Thirty float steps of -1/30 need not add up to exactly -1, so this exact comparison, with the
  // range check in the loop, requires the fade to finish on its target without dipping below zero.
  EXPECT_EQ(hw->volume, 0.0f);
  EXPECT_EQ(Gain(hw->sources[0]), 0.0f);
  // 0 ms (and anything under one frame) takes one step.
  SoundSlot_SetVolume(slot, 0.8f, 0);
  // The fade from 0 to 0.8 is a single step, so one Tick completes it.
  EXPECT_EQ(hw->fadeFrames, 1);
  hardware->Tick();
  EXPECT_FLOAT_EQ(hw->volume, 0.8f);
  // The master volume scales what is played next.
  SoundSlot_SetMasterVolume(0.5f);
  SoundSlot_Play("s.wav", slot, false);
  // This is the second play, hence source 1, and its gain is the sound's 0.8 times the master's
  // 0.5. No Tick is needed, because the product is set when the play starts.
  EXPECT_FLOAT_EQ(Gain(hw->sources[1]), 0.4f);
}

TEST_F(LegacySound, MusicFilesPlayByNameThroughTheMediaLayer) {
  // No theme.mp3 yet: the open fails and the player says so, command by command.
  SoundSlot_Play("theme.mid", -1, true);
  EXPECT_TRUE(Logged("open \"" + program.Text() + "theme.mp3\" type mpegvideo alias MediaFile1"));
  // The play command goes out even though the open before it failed. The name is kept as well, so
  // the next play sees music that it has to stop.
  EXPECT_TRUE(Logged("play MediaFile1 repeat"));
  EXPECT_NE(release.text.find("error opening mp3 file " + program.Text() + "theme.mp3 - The specified file cannot be found.\n"),
            std::string::npos)
      << release.text;
  EXPECT_EQ(g_LegacyMusic.musicName, "theme.mp3");
  EXPECT_FALSE(SoundSlot_IsPlaying("theme.mid", -1));

  // With the file in place, a .midi name reaches the same theme.mp3 as .mid did: the extension is
  // replaced before the open.
  WriteBytes(program.Text() + "theme.mp3", mp3_test::File(40, true));
  Log().clear();
  release.text.clear();
  SoundSlot_Play("theme.midi", -1, false);  // the music before is stopped first
  // The failed attempt used up MediaFile1, so the alias moves on to 2; it starts over only after
  // an explicit stop, as shown at the end of this test.
  EXPECT_TRUE(Logged("open \"" + program.Text() + "theme.mp3\" type mpegvideo alias MediaFile2"));
  EXPECT_TRUE(Logged("play MediaFile2"));
  EXPECT_TRUE(Logged("setaudio MediaFile2 volume to 1000"));
  // Only the stop of the music that never opened failed.
  EXPECT_EQ(release.text, "error getting mp3 status - The specified device is not open or is not recognized.\n");
  EXPECT_TRUE(SoundSlot_IsPlaying("theme.midi", -1));
  EXPECT_TRUE(MP3_IsPlaying());

  // A music fade: the volume moves each frame and is sent to the layer.
  Log().clear();
  // A null hardware sound means the music. 66 ms at 30 frames per second is 1.98, taken as two
  // steps of -0.25, so the layer gets 750 and then 500 in its range of 0 to 1000. The third Tick
  // must send nothing, which the exact log comparison checks.
  SoundSlot_Hardware()->SetVolume(nullptr, 0.5f, 66);  // two frames at 30 per second
  SoundSlot_Hardware()->Tick();
  SoundSlot_Hardware()->Tick();
  SoundSlot_Hardware()->Tick();
  EXPECT_EQ(Log(), (std::vector<std::string>{"setaudio MediaFile2 volume to 750", "setaudio MediaFile2 volume to 500"}));

  Log().clear();
  SoundSlot_Stop("theme.midi", -1);
  // The order is part of the contract: ask for the mode, rewind, stop, and close last, since the
  // alias is gone after the close.
  EXPECT_EQ(Log(), (std::vector<std::string>{"status MediaFile2 mode", "seek MediaFile2 to start", "stop MediaFile2",
                                                 "close MediaFile2"}));
  EXPECT_EQ(MP3_MediaNumber(), 0);
  EXPECT_TRUE(g_LegacyMusic.musicName.empty());
  // After a stop the next music is MediaFile1 again.
  Log().clear();
  SoundSlot_Play("theme.mp3", -1, false);
  EXPECT_TRUE(Logged("open \"" + program.Text() + "theme.mp3\" type mpegvideo alias MediaFile1"));
  MP3_SetVolume(0.5f);
  EXPECT_EQ(Log().back(), "setaudio MediaFile1 volume to 500");
}

TEST_F(LegacySound, MusicNamesStayInsideTheGameFolder) {
  // The file exists and could be played, so the failures below come from the refused name and not
  // from a missing file.
  WriteBytes(save.Text() + "outside.mp3", mp3_test::File(4, true));
  const std::string outside = save.Text() + "outside.mp3";
  // Leaves the program folder with ".." and enters the save folder by its last path component, the
  // relative counterpart of the absolute name.
  const std::string climbing = "../" + save.Path().filename().string() + "/outside.mp3";
  for (const std::string& name : {outside, climbing}) {
    Log().clear();
    release.text.clear();
    SoundSlot_Play(name.c_str(), -1, false);
    // An empty log shows that the name was turned down before any open command was sent to the
    // media layer.
    EXPECT_TRUE(Log().empty()) << name;
    EXPECT_NE(release.text.find("error opening mp3 file"), std::string::npos) << name;
  }
  // A name longer than the player keeps is not played at all.
  Log().clear();
  // The name is 304 characters long with its extension.
  SoundSlot_Play((std::string(300, 'a') + ".mp3").c_str(), -1, false);
  EXPECT_TRUE(Log().empty());
}

TEST_F(LegacySound, CdOperationsSendTheirCommands) {
  EXPECT_FALSE(CD_IsPresent());
  EXPECT_EQ(CD_TrackCount(), 0);
  Log().clear();
  CD_Play(1, 3);
  // rfind with position 0 matches only at the start of the line, so this accepts status queries
  // and rejects any command that begins with "play".
  for (const std::string& line : Log()) EXPECT_EQ(line.rfind("play", 0), std::string::npos) << line;

  // The keys are the words that follow "status cdaudio"; replacing the map is how a disc of 12
  // tracks gets inserted.
  media.drive.status = {{"media present", "true"},
                        {"number of tracks", "12"},
                        {"mode", "stopped"},
                        {"position", "01:02:33:00"},
                        {"length", "180000"},
                        {"length track 3", "4000"}};
  Log().clear();
  CD_Play(2, 4);
  // "to" names the point where playing stops, so including track 4 means stopping at the start of
  // 5.
  EXPECT_TRUE(Logged("play cdaudio from 2 to 5"));
  Log().clear();
  // A first track after the last one sends no play command.
  CD_Play(3, 2);
  for (const std::string& line : Log()) EXPECT_EQ(line.rfind("play", 0), std::string::npos) << line;
  Log().clear();
  CD_Play(0, 20);
  // Track 0 is raised to 1, and a last track beyond the 12 on the disc drops the "to" part, so the
  // disc plays to its end.
  EXPECT_TRUE(Logged("play cdaudio from 1"));
  EXPECT_TRUE(CD_IsPlaying());
  EXPECT_EQ(CD_Track(), 1);
  // The position reads as track, minutes, seconds and frames: "01:02:33:00" is track 1 at 2:33, or
  // 153000 ms.
  EXPECT_EQ(CD_TrackPosition(), (2 * 60 + 33) * 1000);
  EXPECT_EQ(CD_Length(), 180000);
  EXPECT_EQ(CD_TrackLength(3), 4000);
  // Tracks are numbered 1 to 12 here, so 13 and 0 both answer a length of 0.
  EXPECT_EQ(CD_TrackLength(13), 0);
  EXPECT_EQ(CD_TrackLength(0), 0);
  Log().clear();
  CD_SetTrackPosition(95000);
  // 95000 ms is 1:35, put behind the number of the current track, 1.
  EXPECT_TRUE(Logged("play cdaudio from 1:1:35"));
  CD_Pause();
  EXPECT_TRUE(CD_IsPaused());
  Log().clear();
  CD_SetPosition(5000);
  // With the drive paused the new position goes out as a seek in plain milliseconds, not as a
  // play.
  EXPECT_TRUE(Logged("seek cdaudio to 5000"));
}

// A made MP3 heard in the captured output of the real output device.
TEST(LegacyMusicOutput, AnMp3IsHeardThroughTheMixer) {
  TempFolder program, save;
  const std::string capture = program.Text() + "mix.raw";
  const char* saved = std::getenv("SDL_AUDIODRIVER");
  // Copied into a string because the pointer from getenv may no longer be valid once setenv
  // changes the variable.
  const std::string previous = saved ? saved : "";
  // SDL's disk driver writes the mixed output to the named file instead of a sound card. Both
  // variables must be set before the audio system opens its device.
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", capture.c_str(), 1);
  CaptureConsole release(&g_ReleaseConsole);
  g_EngineOptions.AudioOn = true;
  Audio_StaticSetup();
  g_GameOptions.UseNewAudio = false;
  File_SetFolders(program.Text(), save.Text(), program.Text());
  WriteBytes(program.Text() + "song.mp3", mp3_test::File(8, true));
  SoundSlot_Init();
  SoundSlot_Play("song.mp3", -1, false);
  EXPECT_TRUE(MP3_IsPlaying());
  // Waits in steps of at least a millisecond, up to 3000 of them, and leaves as soon as the music
  // ends, so a player that never finishes fails the next check instead of hanging.
  for (int i = 0; i < 3000 && MP3_IsPlaying(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_FALSE(MP3_IsPlaying());
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the last blocks reach the file
  SoundSlot_Quit();
  setenv("SDL_AUDIODRIVER", previous.c_str(), 1);
  unsetenv("SDL_DISKAUDIOFILE");
  File_SetFolders("", "", "");
  g_LegacyMusic = LegacyMusicState{};

  std::ifstream file(capture, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // The capture is read as 32-bit float samples; bytes left over at the end that do not make a
  // whole sample are dropped. An empty capture gives no samples and fails both checks below.
  std::vector<float> samples(bytes.size() / 4);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 4);
  size_t sounding = 0;
  float peak = 0.0f;
  for (float s : samples) {
    if (s != 0.0f) ++sounding;
    peak = std::max(peak, std::fabs(s));
  }
  EXPECT_GT(sounding, 1000u);
  EXPECT_GT(peak, 0.003f);
  EXPECT_EQ(release.text, "");
}

// ---------------------------------------------------------------------------
// Built-ins.

class LegacyBuiltins : public LegacySound {
 protected:
  // The built-in table is emptied before the audio functions and sound rows are registered, so a
  // test sees just these. Errors are suppressed so that a raised one leaves its flag and text for
  // Call to read.
  void SetUp() override {
    LegacySound::SetUp();
    Function_Free();
    InitAudioFunctions();
    Resource_RegisterSoundRows();
    g_ErrorSuppress = true;
  }
  void TearDown() override {
    Function_Free();
    LegacySound::TearDown();
  }
  // Clears the error state first, so lastError describes this call alone and is empty when nothing
  // was raised. The arguments are freed here after the call, so callers hand them over and must
  // not free them; a string result is left to the caller to free.
  RValue Call(const char* name, std::vector<RValue> values) {
    g_ErrorRaised = false;
    lastError.clear();
    RValue result = CallBuiltinNamed(name, values);
    if (g_ErrorRaised) lastError = Error_LastReportText();
    for (RValue& v : values) RValue_Free(&v);
    return result;
  }
  RValue Call(const char* name, std::initializer_list<double> args = {}) {
    std::vector<RValue> values;
    for (double d : args) values.push_back(RValue_MakeReal(d));
    return Call(name, std::move(values));
  }
  static RValue Text(const char* text) {
    RValue v;
    // Gives the value a defined kind before RValue_SetString works on it.
    RValue_SetUndefined(&v);
    RValue_SetString(&v, text);
    return v;
  }
  std::string lastError;
};

TEST_F(LegacyBuiltins, MissingSoundsRaiseTheirErrorExceptWhereTheyAnswer) {
  for (const char* name : {"sound_play", "sound_loop", "sound_stop", "sound_pan", "sound_effect_echo",
                           "sound_3d_set_sound_cone"}) {
    // Eight arguments cover the longest of these rows, and index 3 cannot exist because no sounds
    // were loaded.
    std::vector<RValue> args(8, RValue_MakeReal(0.0));
    args[0] = RValue_MakeReal(3.0);
    Call(name, std::move(args));
    EXPECT_NE(lastError.find("Sound does not exist."), std::string::npos) << name;
  }
  EXPECT_EQ(Call("sound_isplaying", {3}).val, 0.0);
  EXPECT_TRUE(lastError.empty());
  EXPECT_EQ(Call("sound_exists", {0}).val, 0.0);
  EXPECT_EQ(Call("sound_get_kind", {0}).val, -1.0);
  EXPECT_EQ(Call("sound_get_preload", {0}).val, 0.0);
  // Deleting does both: it answers 0 and raises an error, while the queries above just answer.
  const RValue deleted = Call("sound_delete", {0});
  EXPECT_EQ(deleted.val, 0.0);
  EXPECT_NE(lastError.find("Trying to delete non-existing sound."), std::string::npos);
  EXPECT_EQ(Call("sound_replace", {0, 0, 0, 0}).val, 0.0);
}

TEST_F(LegacyBuiltins, SoundsAddedFromFilesPlayAndGo) {
  // The file goes into the save folder, so this also shows that sound_add finds files there by
  // their bare name.
  save.WriteFile("boom.wav", [] {
    const auto wav = audio_test::ToneWav(4000);
    return std::string(wav.begin(), wav.end());
  }());
  std::vector<RValue> args;
  args.push_back(Text("boom.wav"));
  args.push_back(RValue_MakeReal(1));  // a background sound from a file is still a hardware sound
  args.push_back(RValue_MakeReal(1));
  const double index = Call("sound_add", std::move(args)).val;
  // The table starts empty, so the first sound added gets index 0, which the rest of the test
  // uses.
  ASSERT_EQ(index, 0.0);
  EXPECT_EQ(Call("sound_exists", {0}).val, 1.0);
  EXPECT_EQ(Call("sound_get_kind", {0}).val, 1.0);
  EXPECT_EQ(Call("sound_get_preload", {0}).val, 1.0);
  RValue name = Call("sound_name", {0});
  EXPECT_STREQ(RValue_GetString(&name), "boom.wav");
  RValue_Free(&name);
  EXPECT_EQ(Sound_Data(0)->fileName, "boom.wav");
  ASSERT_NE(Hardware(0), nullptr);
  Call("sound_play", {0});
  EXPECT_TRUE(lastError.empty()) << lastError;
  EXPECT_EQ(Call("sound_isplaying", {0}).val, 1.0);
  Call("sound_stop_all");
  EXPECT_EQ(Call("sound_isplaying", {0}).val, 0.0);
  Call("sound_discard", {0});
  // Discarding gives up the slot but keeps the table entry, which is what allows sound_restore to
  // load it again.
  EXPECT_EQ(Sound_Data(0)->hardwareSlot, -1);
  Call("sound_restore", {0});
  EXPECT_GE(Sound_Data(0)->hardwareSlot, 0);

  std::vector<RValue> missing;
  missing.push_back(Text("none.wav"));
  missing.push_back(RValue_MakeReal(0));
  missing.push_back(RValue_MakeReal(1));
  EXPECT_EQ(Call("sound_add", std::move(missing)).val, -1.0);
  std::vector<RValue> replace;
  replace.push_back(RValue_MakeReal(0));
  replace.push_back(Text("boom.wav"));
  replace.push_back(RValue_MakeReal(0));
  replace.push_back(RValue_MakeReal(0));
  EXPECT_EQ(Call("sound_replace", std::move(replace)).val, 1.0);
  // The preload flag was 1 after sound_add; the last argument of the replace has changed it to 0.
  EXPECT_EQ(Call("sound_get_preload", {0}).val, 0.0);
  // audio_delete works on the legacy table too: the entry is gone afterwards and its name reads as
  // undefined.
  EXPECT_EQ(Call("audio_delete", {0}).val, 1.0);
  EXPECT_EQ(Call("sound_exists", {0}).val, 0.0);
  RValue gone = Call("sound_get_name", {0});
  EXPECT_STREQ(RValue_GetString(&gone), "<undefined>");
  RValue_Free(&gone);
}

TEST_F(LegacyBuiltins, WithTheAudioSystemInUseTheLegacyRowsStandAside) {
  g_GameOptions.UseNewAudio = true;
  Call("sound_play", {0});
  EXPECT_TRUE(lastError.empty());
  std::vector<RValue> args;
  args.push_back(Text("boom.wav"));
  args.push_back(RValue_MakeReal(0));
  args.push_back(RValue_MakeReal(1));
  // The row answers undefined instead of the -1 of a missing file, and the count below shows that
  // nothing was added.
  EXPECT_EQ(Call("sound_add", std::move(args)).Kind(), uint32_t(VALUE_UNDEFINED));
  EXPECT_EQ(Sound_GetCount(), 0);
  std::vector<RValue> cone(7, RValue_MakeReal(0.0));
  // Unlike sound_play, this row still looks its sound up and raises the error with the audio
  // system in use.
  Call("sound_3d_set_sound_cone", std::move(cone));
  EXPECT_NE(lastError.find("Sound does not exist."), std::string::npos);
  // TearDown does not reset this option, so it is put back here for tests that do not use this
  // fixture.
  g_GameOptions.UseNewAudio = false;
}

TEST_F(LegacyBuiltins, CdAndMciRowsAnswer) {
  RValue answer = Call("MCI_command", std::vector<RValue>{Text("foo")});
  ASSERT_EQ(answer.Kind(), uint32_t(VALUE_STRING));
  // An unknown command still answers with a string, an empty one, and not with undefined.
  EXPECT_STREQ(RValue_GetString(&answer), "");
  RValue_Free(&answer);
  EXPECT_EQ(Call("cd_present").val, 0.0);
  EXPECT_EQ(Call("cd_number").val, 0.0);
  // The disc is inserted halfway, so cd_number is seen to go from 0 to 12 without a restart of the
  // sound system.
  media.drive.status = {{"media present", "true"}, {"number of tracks", "12"}, {"mode", "stopped"}};
  answer = Call("MCI_command", std::vector<RValue>{Text("status cdaudio number of tracks")});
  EXPECT_STREQ(RValue_GetString(&answer), "12");
  RValue_Free(&answer);
  EXPECT_EQ(Call("cd_number").val, 12.0);
  Log().clear();
  Call("cd_play", {2, 4});
  EXPECT_TRUE(Logged("play cdaudio from 2 to 5"));
  // The drive was scripted as stopped, so this answer comes from the play command that has just
  // been sent.
  EXPECT_EQ(Call("cd_playing").val, 1.0);
}

}  // namespace
