// The audio built-ins: their registration in the fixed order, the result
// conventions of the playback and query rows, "-noaudio", the deprecated music
// rows.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Code/RefString.h"
#include "Files/Function/Function_Families.h"
#include "support/BuiltinCall.h"
#include "tests/Files/Sound/AudioFixture.h"

namespace {

// Calls the script-facing audio rows by name and checks the kind and value each one answers. Every
// test starts with a function table holding the audio rows alone, one loaded sound at index 0 and
// an empty release console, so exact row numbers and exact console texts can be compared. Row
// turns a name into its table position, and Num unwraps a result that must be a real. The engine
// options, the audio state and the table are globals, which is why TearDown puts them back before
// the next test.
class AudioBuiltins : public AudioTest {
 protected:
  void SetUp() override {
    AudioTest::SetUp();
    // Emptied first, so that the audio rows start at row 0 and the count covers them alone.
    Function_Free();
    InitAudioFunctions();
    ASSERT_TRUE(LoadWavSounds({audio_test::ToneWav()}));
    // Drops anything the loading wrote, since the tests compare the whole text.
    release.text.clear();
  }
  void TearDown() override {
    Function_Free();
    // This global outlives the fixture; clearing it keeps a value set in one test from reaching
    // the next.
    g_ErrorSuppress = false;
    AudioTest::TearDown();
  }
  // Linear search for an exact name. A missing name gives -1, which is below every valid row and
  // so fails the order check too.
  static int32_t Row(const char* name) {
    for (int32_t i = 0; i < Function_GetCount(); ++i)
      if (std::strcmp(Function_GetRow(i)->name, name) == 0) return i;
    return -1;
  }
  // Uses EXPECT because the ASSERT macros need a function returning void; a wrong kind is reported
  // and the value is still handed back.
  static double Num(const RValue& v) {
    EXPECT_EQ(v.Kind(), uint32_t(VALUE_REAL));
    return v.val;
  }
};

TEST_F(AudioBuiltins, AllRowsAreRegisteredInTheirOrder) {
  EXPECT_EQ(Function_GetCount(), 137);
  const char* order[] = {"sound_play", "sound_3d_set_sound_cone", "cd_init", "MCI_command",
                         "audio_listener_position", "audio_system", "audio_play_sound", "audio_channel_num",
                         "audio_sound_gain", "audio_get_name", "audio_group_load", "audio_sound_get_listener_mask",
                         "audio_create_sync_group", "audio_debug"};
  // Starting at -1 lets row 0 pass, while a missing first name (also -1) fails the strict
  // comparison.
  int32_t previous = -1;
  for (const char* name : order) {
    const int32_t row = Row(name);
    EXPECT_GT(row, previous) << name;
    previous = row;
  }
  EXPECT_EQ(Row("sound_play"), 0);
  EXPECT_EQ(Row("MCI_command"), 41);
  EXPECT_EQ(Row("audio_play_sound"), 50);
  EXPECT_EQ(Row("audio_debug"), 136);
  // Neither check below expects -2, so a call that wrote nothing would be noticed.
  int32_t args = -2;
  Function_GetInfo(Row("audio_play_sound_at"), nullptr, nullptr, &args);
  EXPECT_EQ(args, 9);
  Function_GetInfo(Row("sound_effect_chorus"), nullptr, nullptr, &args);
  EXPECT_EQ(args, 8);
}

// Follows one voice from start to stop, so the calls depend on their order: the queries see the
// gain, pitch and pause set just before them.
TEST_F(AudioBuiltins, PlaybackRowsCallTheirWorkers) {
  const double voice = Num(CallBuiltinWithReals("audio_play_sound", nullptr, nullptr, {0, 0, 0}));
  // The first voice of a fresh audio system. Ids above 400000 name voices and small numbers name
  // sounds, so many rows accept either.
  EXPECT_EQ(voice, 400001.0);
  EXPECT_EQ(Num(CallBuiltinWithReals("audio_is_playing", nullptr, nullptr, {voice})), 1.0);
  // Here 0 is the sound index; the answer is 1 because a voice of that sound is playing.
  EXPECT_EQ(Num(CallBuiltinWithReals("audio_is_playing", nullptr, nullptr, {0})), 1.0);
  // A setter answers undefined; its effect shows only through the matching getter. 0.25 has an
  // exact float form, so the value can be compared without a tolerance.
  RValue none = CallBuiltinWithReals("audio_sound_gain", nullptr, nullptr, {voice, 0.25, 0});
  EXPECT_EQ(none.Kind(), uint32_t(VALUE_UNDEFINED));
  EXPECT_EQ(Num(CallBuiltinWithReals("audio_sound_get_gain", nullptr, nullptr, {voice})), 0.25);
  CallBuiltinWithReals("audio_sound_pitch", nullptr, nullptr, {voice, 2});
  EXPECT_EQ(Num(CallBuiltinWithReals("audio_sound_get_pitch", nullptr, nullptr, {voice})), 2.0);
  EXPECT_EQ(Num(CallBuiltinWithReals("audio_exists", nullptr, nullptr, {0})), 1.0);
  // Only sound 0 was loaded, so index 3 answers a real 0 instead of undefined.
  EXPECT_EQ(Num(CallBuiltinWithReals("audio_sound_is_playable", nullptr, nullptr, {3})), 0.0);
  EXPECT_EQ(Num(CallBuiltinWithReals("audio_get_type", nullptr, nullptr, {0})), 0.0);
  // 22050 frames at 22050 Hz last exactly one second.
  EXPECT_EQ(Num(CallBuiltinWithReals("audio_sound_length", nullptr, nullptr, {0})), 1.0);
  EXPECT_EQ(Num(CallBuiltinWithReals("audio_system", nullptr, nullptr, {})), 1.0);
  EXPECT_EQ(Num(CallBuiltinWithReals("audio_system_is_available", nullptr, nullptr, {})), 1.0);
  // A voice id is resolved to the name of the sound it plays.
  RValue name = CallBuiltinWithReals("audio_get_name", nullptr, nullptr, {voice});
  ASSERT_EQ(name.Kind(), uint32_t(VALUE_STRING));
  EXPECT_STREQ(RValue_GetString(&name), "snd0");
  // The text belongs to the result, so it is freed only after the comparison.
  RValue_Free(&name);
  // Paused through the sound, queried through the voice: a pause by sound index reaches its
  // voices.
  CallBuiltinWithReals("audio_pause_sound", nullptr, nullptr, {0});
  EXPECT_EQ(Num(CallBuiltinWithReals("audio_is_paused", nullptr, nullptr, {voice})), 1.0);
  CallBuiltinWithReals("audio_resume_all", nullptr, nullptr, {});
  EXPECT_EQ(Num(CallBuiltinWithReals("audio_is_paused", nullptr, nullptr, {voice})), 0.0);
  CallBuiltinWithReals("audio_stop_sound", nullptr, nullptr, {voice});
  EXPECT_EQ(Num(CallBuiltinWithReals("audio_is_playing", nullptr, nullptr, {voice})), 0.0);
  EXPECT_EQ(Num(CallBuiltinWithReals("audio_play_sound", nullptr, nullptr, {9, 0, 0})), 0.0);
  // Comparing the whole text also shows that none of the earlier calls wrote a message.
  EXPECT_EQ(release.text, "Error: no sound exists for soundid 9\n");
}

TEST_F(AudioBuiltins, NoAudioWritesNoResultsButTheTwoThatAlwaysAnswer) {
  // Switched off after SetUp, so the sound and the rows exist and the flag alone changes the
  // answers. The base TearDown switches it on again.
  g_EngineOptions.AudioOn = false;
  for (const char* name : {"audio_play_sound", "audio_is_playing", "audio_exists", "audio_system", "audio_get_name",
                           "audio_sound_length", "audio_music_is_playing", "audio_debug"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(CallBuiltinWithReals(name, nullptr, nullptr, {0, 0, 0}).Kind(), uint32_t(VALUE_UNDEFINED));
  }
  // Availability still answers 1 with audio off, so a script cannot use it to detect "-noaudio".
  EXPECT_EQ(Num(CallBuiltinWithReals("audio_system_is_available", nullptr, nullptr, {})), 1.0);
  EXPECT_EQ(Num(CallBuiltinWithReals("audio_sound_is_playable", nullptr, nullptr, {0})), 0.0);
  // The play call above named the valid sound 0, yet no voice was made.
  EXPECT_TRUE(g_Audio.voices.empty());
  EXPECT_EQ(release.text, "");
}

TEST_F(AudioBuiltins, PositionalAndGroupRowsPassTheirArgumentsThrough) {
  EXPECT_EQ(Num(CallBuiltinWithReals("audio_emitter_create", nullptr, nullptr, {})), 0.0);
  // Emitter 0 gets three different coordinates, so reading 2 back as y would expose swapped
  // arguments.
  CallBuiltinWithReals("audio_emitter_position", nullptr, nullptr, {0, 1, 2, 3});
  EXPECT_EQ(Num(CallBuiltinWithReals("audio_emitter_get_y", nullptr, nullptr, {0})), 2.0);
  CallBuiltinWithReals("audio_emitter_gain", nullptr, nullptr, {0, 0.5});
  EXPECT_EQ(Num(CallBuiltinWithReals("audio_emitter_get_gain", nullptr, nullptr, {0})), 0.5);
  const double voice = Num(CallBuiltinWithReals("audio_play_sound_on", nullptr, nullptr, {0, 0, 0, 1}));
  EXPECT_GT(voice, 400000.0);
  // 4294967295 is 2^32 - 1, all 32 bits set; a trip through a signed 32-bit result would come back
  // as -1.
  CallBuiltinWithReals("audio_sound_set_listener_mask", nullptr, nullptr, {voice, 4294967295.0});
  EXPECT_EQ(Num(CallBuiltinWithReals("audio_sound_get_listener_mask", nullptr, nullptr, {voice})), 4294967295.0);
  EXPECT_EQ(Num(CallBuiltinWithReals("audio_get_listener_count", nullptr, nullptr, {})), 1.0);
  EXPECT_EQ(Num(CallBuiltinWithReals("audio_group_is_loaded", nullptr, nullptr, {0})), 1.0);
  // Group 0 counts as loaded from the start, so loading it is refused while its progress reads
  // 100.
  EXPECT_EQ(Num(CallBuiltinWithReals("audio_group_load", nullptr, nullptr, {0})), 0.0);
  EXPECT_EQ(Num(CallBuiltinWithReals("audio_group_load_progress", nullptr, nullptr, {0})), 100.0);
  RValue group = CallBuiltinWithReals("audio_group_name", nullptr, nullptr, {5});
  ASSERT_EQ(group.Kind(), uint32_t(VALUE_STRING));
  // An unknown group answers a string with this text, not the undefined kind.
  EXPECT_STREQ(RValue_GetString(&group), "<undefined>");
  RValue_Free(&group);
  // The sync-group rows without an answer still make the result a real.
  RValue result = CallBuiltinWithReals("audio_start_sync_group", nullptr, nullptr, {3});
  EXPECT_EQ(result.Kind(), uint32_t(VALUE_REAL));
  EXPECT_EQ(release.text, "");
}

TEST_F(AudioBuiltins, WithoutAudioOnlyStoppingARecorderAnswers) {
  g_EngineOptions.AudioOn = false;
  for (const char* name : {"audio_emitter_create", "audio_group_load", "audio_create_play_queue",
                           "audio_get_recorder_count", "audio_create_sync_group", "audio_destroy_stream"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(CallBuiltinWithReals(name, nullptr, nullptr, {1, 8000, 0}).Kind(), uint32_t(VALUE_UNDEFINED));
  }
  // This row reaches its worker even with audio off, hence both the -1 and the message.
  EXPECT_EQ(Num(CallBuiltinWithReals("audio_stop_recording", nullptr, nullptr, {0})), -1.0);
  EXPECT_EQ(release.text, "audio_stop_recording : recorder 0 is not currently recording\n");
}

TEST_F(AudioBuiltins, DeprecatedMusicRowsOnlySaySo) {
  CallBuiltinWithReals("audio_play_music", nullptr, nullptr, {0, 1});
  CallBuiltinWithReals("audio_stop_music", nullptr, nullptr, {});
  CallBuiltinWithReals("audio_pause_music", nullptr, nullptr, {});
  CallBuiltinWithReals("audio_resume_music", nullptr, nullptr, {});
  CallBuiltinWithReals("audio_music_gain", nullptr, nullptr, {1, 0});
  // The one row here whose answer is checked: a real 0, where the same row leaves undefined under
  // "-noaudio".
  EXPECT_EQ(Num(CallBuiltinWithReals("audio_music_is_playing", nullptr, nullptr, {})), 0.0);
  EXPECT_EQ(release.text,
            "audio_play_music :: deprecated function\naudio_stop_music :: deprecated function\n"
            "audio_pause_music :: deprecated function\naudio_resume_music :: deprecated function\n"
            "audio_music_gain :: deprecated function\naudio_music_is_playing :: deprecated function\n");
}

TEST_F(AudioBuiltins, DebugReplacesTheOverlayFlagWordAndLeavesARealWithoutValue) {
  // A bit other than the one the row sets: replacing the word gives 16, whereas merging would give
  // 18.
  g_EngineOptions.DebugOverlayFlags = 2;
  RValue result;
  RValue_SetUndefined(&result);
  // A marker in the value field. The row changes the kind to real but leaves the value alone, so
  // 12.5 must survive.
  result.val = 12.5;
  const int32_t row = Row("audio_debug");
  RValue on = RValue_MakeReal(1);
  // Called through the table entry, because the test needs to prepare the result itself.
  Function_GetRow(row)->routine(&result, nullptr, nullptr, 1, &on);
  EXPECT_EQ(g_EngineOptions.DebugOverlayFlags, 16u);
  EXPECT_EQ(result.Kind(), uint32_t(VALUE_REAL));
  EXPECT_EQ(result.val, 12.5);
  CallBuiltinWithReals("audio_debug", nullptr, nullptr, {0});
  EXPECT_EQ(g_EngineOptions.DebugOverlayFlags, 0u);
}

}  // namespace
