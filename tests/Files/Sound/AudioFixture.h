// The audio system over a mixer context whose device has no thread: sources
// move only when a test mixes a block, so voices keep the states a test gives
// them. Sounds come from SOND/AUDO (and AGRP) chunks built with the writer and
// read by the loader's handlers.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <vector>

#include "Files/Option/Option_Main.h"
#include "Platform/GameData.h"
#include "Files/Sound/Audio_Group.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Audio_State.h"
#include "Files/Sound/Audio_Voice.h"
#include "Files/Sound/DEVadaVE/AL.h"
#include "Files/Sound/DEVadaVE/ALContext.h"
#include "Files/Sound/DEVadaVE/ALu.h"
#include "Platform/EngineOptions.h"
#include "Platform/Timing.h"
#include "support/CaptureConsole.h"
#include "support/ChunkFileHolder.h"
#include "tests/Files/Sound/DEVadaVE/MixerFixture.h"
#include "tools/datafile/DataFileWriter.h"
#include "tools/datafile/SoundChunks.h"

namespace audio_test {

inline std::atomic<int64_t> g_Now{1000000};
inline int64_t FakeClock() { return g_Now.load(); }

// A second of a 440 Hz-ish square wave, 16-bit mono at 22050 Hz.
inline std::vector<uint8_t> ToneWav(uint32_t frames = 22050, uint16_t channels = 1) {
  std::vector<int16_t> samples(size_t(frames) * channels);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = ((i / channels) / 25) % 2 ? 8000 : -8000;
  return datafile::MakeWav(samples, channels, 22050);
}

}  // namespace audio_test

class AudioTest : public MixerContextTest {
 protected:
  void SetUp() override {
    OpenContext(48000);
    g_EngineOptions.AudioOn = true;
    Audio_StaticSetup();
    g_GameOptions.UseNewAudio = true;
    g_AudioGroups.Destroy();
    g_AudioTickTime = 0;
    g_LastMixTime = 0;
    Audio_Init(nullptr);
  }
  void TearDown() override {
    Audio_Shutdown();
    Audio_StaticSetup();
    g_AudioGroups.Destroy();
    g_GameOptions.UseNewAudio = false;
    g_EngineOptions.AudioOn = true;
    CloseContext();
    g_GameData = GameDataState{};
    Timing_SetBackend(nullptr, nullptr);
  }

  // Builds a file with the chunks the callback adds, reads its AGRP, SOND and
  // AUDO chunks (those present, in that order) and prepares the sounds.
  bool LoadSounds(const std::function<void(datafile::DataFileWriter&)>& build) {
    datafile::DataFileWriter w;
    build(w);
    holder.Install(w.Build());
    bool ok = true;
    if (holder.ChunkBody("AGRP")) ok = ok && holder.LoadChunk("AGRP", AudioGroup_Load);
    if (holder.ChunkBody("SOND")) ok = ok && holder.LoadChunk("SOND", Audio_Load);
    if (holder.ChunkBody("AUDO"))
      ok = ok && holder.LoadChunk("AUDO", [](const uint8_t* c, uint32_t l, const uint8_t* d) {
             return Audio_WAVs(c, l, d, 0);
           });
    if (ok) Audio_Prepare();
    return ok;
  }
  // One sound per WAV image, named snd0, snd1, ...
  bool LoadWavSounds(const std::vector<std::vector<uint8_t>>& wavs) {
    return LoadSounds([&](datafile::DataFileWriter& w) {
      auto& sounds = w.AddChunk(std::make_unique<datafile::SoundChunkWriter>());
      auto& audio = w.AddChunk(std::make_unique<datafile::AudioChunkWriter>());
      for (size_t i = 0; i < wavs.size(); ++i) {
        datafile::SoundRecord r;
        r.name = "snd" + std::to_string(i);
        r.fileName = r.name + ".wav";
        r.waveIndex = audio.Add(wavs[i]);
        sounds.Add(r);
      }
    });
  }

  // The mixer source of a voice id, 0 when no voice has it.
  static int32_t SourceOf(int32_t voiceId) { return Audio_VoiceSource(Audio_FindVoice(voiceId)); }
  ALsource* Source(int32_t name) const { return AL_FindSource(context, name); }
  static int32_t State(int32_t source) {
    int32_t state = -1;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state;
  }
  // One mixed block of the device, moving every playing source on.
  void Mix(int32_t frames) {
    std::vector<float> out(size_t(frames) * 2);
    ALu_MixData(&device, out.data(), frames);
    ALu_AdvanceSources(&device, frames);
  }
  void UseFakeClock(int64_t now) {
    audio_test::g_Now = now;
    Timing_SetBackend(&audio_test::FakeClock, nullptr);
  }

  ChunkFileHolder holder;
  CaptureConsole loader{&g_LoaderConsole};
  CaptureConsole release{&g_ReleaseConsole};
};
