// The audio system as a whole: preparing each kind of sound, the start, tick
// and end through the sound back end's hooks, "-noaudio", and a sound heard
// in the captured output of the real output device.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include "Files/Option/Option_Main.h"
#include "Files/Sound/Audio_Ogg.h"
#include "Files/Sound/Sound_Main.h"
#include "support/ScriptedAudioOutput.h"
#include "support/TempFolder.h"
#include "tests/Files/Sound/AudioFixture.h"
#include "tests/Files/Sound/OggEncode.h"

namespace {

using audio_test::ToneWav;

// Adds nothing to AudioTest beyond a suite name of its own. The lifecycle and output tests below
// do without the fixture, because they open and close the mixer through the back end themselves.
class PrepareTest : public AudioTest {};

TEST_F(PrepareTest, EachKindOfSoundIsPreparedItsOwnWay) {
  // Empty when the encoder is not installed. The WAV then takes its place below, so the sound
  // indices stay the same and only the Ogg checks are skipped.
  const auto ogg = audio_test::EncodeOgg(ToneWav(1000));
  ASSERT_TRUE(LoadSounds([&](datafile::DataFileWriter& w) {
    auto& sounds = w.AddChunk(std::make_unique<datafile::SoundChunkWriter>());
    auto& audio = w.AddChunk(std::make_unique<datafile::AudioChunkWriter>());
    const int wav = audio.Add(ToneWav(100));
    // Begins like a WAV but stops after six bytes, so preparing it must fail without affecting the
    // other sounds.
    const int bad = audio.Add({'R', 'I', 'F', 'F', 0, 0});
    const int compressed = ogg ? audio.Add(*ogg) : wav;
    sounds.Add({.name = "in_memory", .kind = 101, .waveIndex = wav});
    sounds.Add({.name = "broken", .kind = 101, .waveIndex = bad});
    sounds.Add({.name = "decoded", .kind = 103, .waveIndex = compressed});
    sounds.Add({.name = "compressed", .kind = 102, .waveIndex = compressed});
    sounds.Add({.name = "streamed", .kind = 100, .fileName = "music.ogg", .waveIndex = wav});
    // With -1 the sound names no audio entry at all.
    sounds.Add({.name = "no_file", .kind = 101, .waveIndex = -1});
  })) << release.text;

  const CAudioSound* memory = Audio_GetSound(0);
  EXPECT_GT(memory->mixerBuffer, 0);
  // 100 frames at 22050 Hz, about 4.5 ms; both sides are floats, so rounding matches.
  EXPECT_FLOAT_EQ(float(Audio_SoundLength(0)), 100.0f / 22050.0f);
  EXPECT_EQ(Audio_GetSound(1)->mixerBuffer, 0);  // refused: stays silent
  EXPECT_EQ(Audio_GetSound(5)->mixerBuffer, 0);
  const CAudioSound* streamed = Audio_GetSound(4);
  // A streamed sound gets no buffer even though its record names a valid wave entry, and its path
  // stays null as no such file was found.
  EXPECT_EQ(streamed->mixerBuffer, 0);
  EXPECT_EQ(streamed->resolvedPath, nullptr);
  EXPECT_EQ(Audio_GetType(4), 1);

  // A sound without samples starts no voice, but the call still answers its id.
  const int32_t silent = Audio_PlaySound(1, 0.0, 0);
  // An id is no proof of a running voice: the slot exists but is inactive, so callers have to ask
  // Audio_IsPlaying.
  EXPECT_EQ(silent, 400001);
  EXPECT_FALSE(Audio_IsPlaying(silent));
  EXPECT_FALSE(g_Audio.voices[0]->active);

  // Placed after the checks that need no encoder, so those run on every machine.
  if (!ogg) GTEST_SKIP() << "oggenc is not installed";
  const CAudioSound* decoded = Audio_GetSound(2);
  ASSERT_GT(decoded->mixerBuffer, 0) << release.text;
  // 1000 mono frames of 16 bits decode to 2000 bytes.
  EXPECT_EQ(AL_FindBuffer(context, decoded->mixerBuffer)->size, 2000);
  EXPECT_NE(release.text.find("Decoding ogg decoded ...\n"), std::string::npos);
  EXPECT_FALSE(decoded->IsOgg());  // plays from its buffer
  EXPECT_TRUE(Audio_IsPlaying(Audio_PlaySound(2, 0.0, 0)));
  const CAudioSound* compressedSound = Audio_GetSound(3);
  // This kind stays compressed: no mixer buffer, and the stored data equals the encoder's output
  // byte for byte.
  EXPECT_EQ(compressedSound->mixerBuffer, 0);
  EXPECT_EQ(compressedSound->compressedSize, ogg->size());
  EXPECT_EQ(std::memcmp(compressedSound->compressedData, ogg->data(), ogg->size()), 0);
}

TEST(SoundLifecycle, TheBackEndOpensTheMixerAndStartsTicksAndEndsTheAudioSystem) {
  // Stands in for the output device, so opening the mixer needs no sound hardware.
  ScriptedAudioOutputScope output;
  CaptureConsole release(&g_ReleaseConsole);
  g_EngineOptions.AudioOn = true;
  Audio_StaticSetup();
  g_GameOptions.UseNewAudio = true;
  SoundSlot_Init();
  ASSERT_NE(SoundSlot_Hardware(), nullptr);
  EXPECT_TRUE(SoundSlot_Hardware()->hardwareReady);
  ALCcontext_struct* context = alcGetCurrentContext();
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(g_Audio.sourceIds.size(), 128u);
  EXPECT_EQ(g_Audio.voiceLimit, 128);
  EXPECT_EQ(context->distanceModel, AL_INVERSE_DISTANCE);
  // OpenAL's default listener faces negative z, so a positive 1 shows that the start-up set the
  // orientation.
  EXPECT_EQ(context->listener.at[2], 1.0f);
  EXPECT_EQ(context->listener.up[1], 1.0f);
  EXPECT_EQ(Audio_IsRunning(), 1);

  // Zeroed so that a nonzero value afterwards can only come from the running system.
  g_LastMixTime = 0;
  g_AudioTickTime = 0;
  Sound_Tick();
  EXPECT_NE(g_AudioTickTime.load(), 0);
  EXPECT_NE(g_LastMixTime.load(), 0);

  // Quitting must undo the whole start: the hardware object, the current context and the list of
  // sources.
  SoundSlot_Quit();
  EXPECT_EQ(SoundSlot_Hardware(), nullptr);
  EXPECT_EQ(alcGetCurrentContext(), nullptr);
  EXPECT_TRUE(g_Audio.sourceIds.empty());
  EXPECT_EQ(release.text, "");
  SoundSlot_Quit();  // a second quit does nothing
}

TEST(SoundLifecycle, NoAudioLeavesTheMixerClosedAndTheAudioSystemOff) {
  CaptureConsole release(&g_ReleaseConsole);
  // The option wins over the game's own setting: UseNewAudio is true here, yet the new system
  // reports itself off.
  g_EngineOptions.AudioOn = false;
  Audio_StaticSetup();
  g_GameOptions.UseNewAudio = true;
  SoundSlot_Init();
  EXPECT_EQ(alcGetCurrentContext(), nullptr);
  // The hardware object is created even without audio; only its ready flag stays false.
  EXPECT_FALSE(SoundSlot_Hardware()->hardwareReady);
  EXPECT_FALSE(Audio_NewSystemOn());
  EXPECT_EQ(Audio_PlaySound(0, 0.0, 0), -1);
  EXPECT_FALSE(Audio_Exists(0));
  EXPECT_FALSE(Audio_Exists(250000));
  // A tick with the system off must create nothing.
  Sound_Tick();
  EXPECT_TRUE(g_Audio.voices.empty());
  SoundSlot_Quit();
  // There is no fixture here, so the globals are restored by hand for the tests that follow.
  g_EngineOptions.AudioOn = true;
  g_GameOptions.UseNewAudio = false;
  EXPECT_EQ(release.text, "");
}

// Mean of the captured stereo float frames that are not silent, and how many.
struct Heard {
  double left = 0.0, right = 0.0;
  size_t frames = 0;
};
// Reads the raw file as interleaved floats and averages each side. A missing or empty file gives
// zero frames, which the caller's frame count check catches.
Heard Listen(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<float> samples(bytes.size() / 4);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 4);
  Heard h;
  for (size_t i = 0; i + 1 < samples.size(); i += 2) {
    // Frames silent on both sides are the output before and after the sound; counting them would
    // pull the mean down.
    if (samples[i] == 0.0f && samples[i + 1] == 0.0f) continue;
    h.left += samples[i];
    h.right += samples[i + 1];
    ++h.frames;
  }
  // Avoids dividing by zero when nothing was heard.
  if (h.frames) {
    h.left /= double(h.frames);
    h.right /= double(h.frames);
  }
  return h;
}

TEST(SoundOutput, APlayedWavIsHeardAtItsGain) {
  TempFolder folder;
  const std::string path = folder.Text() + "mix.raw";
  const char* saved = std::getenv("SDL_AUDIODRIVER");
  // Copied, because the pointer from getenv may become invalid once setenv changes the variable.
  const std::string previous = saved ? saved : "";
  // SDL's disk driver writes the output to a file. Both variables must be set before
  // SoundSlot_Init opens the device.
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
  CaptureConsole release(&g_ReleaseConsole);
  g_EngineOptions.AudioOn = true;
  Audio_StaticSetup();
  g_GameOptions.UseNewAudio = true;
  SoundSlot_Init();

  // 0.1 s of a constant 0.5 at the device's own rate.
  ChunkFileHolder holder;
  datafile::DataFileWriter w;
  auto& sounds = w.AddChunk(std::make_unique<datafile::SoundChunkWriter>());
  auto& audio = w.AddChunk(std::make_unique<datafile::AudioChunkWriter>());
  // 16384 / 32768 is 0.5. Matching the device's rate avoids resampling, so 4800 samples give about
  // 4800 output frames.
  sounds.Add({.name = "snd_level", .waveIndex = audio.Add(datafile::MakeWav(std::vector<int16_t>(4800, 16384), 1, 48000))});
  holder.Install(w.Build());
  ASSERT_TRUE(holder.LoadChunk("SOND", Audio_Load));
  ASSERT_TRUE(holder.LoadChunk("AUDO", [](const uint8_t* c, uint32_t l, const uint8_t* d) { return Audio_WAVs(c, l, d, 0); }));
  Audio_Prepare();
  // Set on the sound before it is played, so the voice uses it from its first frame.
  Audio_SetSoundGain(0, 0.5f, 0);
  const int32_t voice = Audio_PlaySound(0, 0.0, 0);
  ASSERT_TRUE(Audio_IsPlaying(voice));
  // The device runs in real time here, so the test waits for the end, giving up after 2000 rounds.
  for (int i = 0; i < 2000 && Audio_IsPlaying(0); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_FALSE(Audio_IsPlaying(0));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the last blocks reach the file
  // Closes the output before the file is read.
  SoundSlot_Quit();
  setenv("SDL_AUDIODRIVER", previous.c_str(), 1);
  unsetenv("SDL_DISKAUDIOFILE");
  g_GameData = GameDataState{};

  // Centred on the listener: each side gets the sample times the gain over the
  // square root of two.
  const Heard h = Listen(path);
  // 0.25 / 1.41421, about 0.17678 on each side.
  const double expected = 0.5 * 0.5 / std::sqrt(2.0);
  EXPECT_NEAR(h.left, expected, 1e-5);
  EXPECT_NEAR(h.right, expected, 1e-5);
  // One frame of leeway; more missing frames would mean a cut-off sound, and extra ones a repeated
  // block.
  EXPECT_GE(h.frames, 4799u);
  EXPECT_LE(h.frames, 4800u);
  EXPECT_EQ(release.text, "");
}

}  // namespace
