// Whole-sound Ogg Vorbis decoding from memory and the in-memory callbacks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Audio_Ogg.h"
#include "Files/Sound/DEVadaVE/ALContext.h"
#include "Files/Sound/DEVadaVE/ALu.h"
#include "support/CaptureConsole.h"
#include "tests/Files/Sound/AudioFixture.h"
#include "tests/Files/Sound/OggEncode.h"

namespace {

class OggTest : public MixerContextTest {
 protected:
  // An Ogg of `frames` frames of a tone; skips the test without oggenc.
  std::vector<uint8_t> Ogg(uint32_t frames, uint16_t channels) {
    auto ogg = audio_test::EncodeOgg(audio_test::ToneWav(frames, channels));
    if (!ogg) return {};
    return *ogg;
  }
  int32_t Decode(const std::vector<uint8_t>& bytes) {
    CAudioSound sound;
    sound.compressedData = bytes.data();
    sound.compressedSize = uint32_t(bytes.size());
    return DecompressOgg(&sound, "snd_ogg");
  }

  CaptureConsole release{&g_ReleaseConsole};
};

TEST_F(OggTest, DecodesWholeSoundsIntoOwnedSixteenBitBuffers) {
  struct Case {
    uint16_t channels;
    int32_t format;
    int32_t bytes;
  };
  for (const Case& c : {Case{1, AL_FORMAT_MONO16, 2000}, Case{2, AL_FORMAT_STEREO16, 4000}}) {
    SCOPED_TRACE(c.channels);
    const std::vector<uint8_t> ogg = Ogg(1000, c.channels);
    if (ogg.empty()) GTEST_SKIP() << "oggenc is not installed";
    release.text.clear();
    const int32_t name = Decode(ogg);
    ASSERT_NE(name, 0) << release.text;
    const ALbuffer* buffer = AL_FindBuffer(context, name);
    EXPECT_EQ(buffer->format, c.format);
    EXPECT_EQ(buffer->size, c.bytes);
    EXPECT_EQ(buffer->frequency, 22050);
    EXPECT_TRUE(buffer->flags & ALBUFFER_OWNS_DATA);
    EXPECT_EQ(release.text, "Decoding ogg snd_ogg ...\n");
    // The tone survives the coding: loud samples of both signs.
    const int16_t* pcm = reinterpret_cast<const int16_t*>(buffer->data);
    int loud = 0;
    for (int i = 0; i < c.bytes / 2; ++i) loud += (pcm[i] > 4000 || pcm[i] < -4000);
    EXPECT_GT(loud, c.bytes / 4);
  }
}

TEST_F(OggTest, BadStreamsGiveNoBuffer) {
  const std::vector<uint8_t> ogg = Ogg(1000, 1);
  if (ogg.empty()) GTEST_SKIP() << "oggenc is not installed";
  // Not Ogg at all.
  const std::vector<uint8_t> junk(200, 0x5A);
  EXPECT_EQ(Decode(junk), 0);
  EXPECT_NE(release.text.find("opening ogg stream for snd_ogg\n"), std::string::npos) << release.text;
  // No data.
  CAudioSound empty;
  EXPECT_EQ(DecompressOgg(&empty, "x"), 0);
  EXPECT_EQ(DecompressOgg(nullptr, "x"), 0);
  // The stream cut short: whatever decodes is kept, the shortfall is logged.
  release.text.clear();
  std::vector<uint8_t> cut(ogg.begin(), ogg.begin() + ogg.size() * 3 / 4);
  const int32_t name = Decode(cut);
  if (name != 0) {
    EXPECT_LT(AL_FindBuffer(context, name)->size, 2000);
  }
  // Every cut decodes without reading past its end (ASan watches the reads).
  for (size_t size = 0; size < ogg.size(); size += 97) Decode(std::vector<uint8_t>(ogg.begin(), ogg.begin() + size));
  EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

TEST(OggMemory, ReadSeekAndTell) {
  const uint8_t bytes[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  OggMemSource source{bytes, 10, 0};
  uint8_t out[16] = {};
  EXPECT_EQ(OggMem_Read(out, 1, 4, &source), 4u);
  EXPECT_EQ(out[3], 3);
  EXPECT_EQ(OggMem_Tell(&source), 4);
  EXPECT_EQ(OggMem_Read(out, 1, 16, &source), 6u);  // only what remains
  EXPECT_EQ(out[0], 4);
  EXPECT_EQ(OggMem_Read(out, 1, 16, &source), 0u);

  struct Seek {
    uint32_t from;
    int64_t offset;
    int whence;
    int answer;
    uint32_t position;
  };
  const Seek seeks[] = {
      {5, 3, 0, 0, 3},     {5, 2, 1, 0, 7},    {5, -2, 1, 0, 3},   {5, -4, 2, 0, 6},  // from the end: size + offset
      {5, 0, 2, 0, 10},    {5, 11, 0, -1, 10}, {5, 6, 1, -1, 10},  {5, 1, 2, -1, 10},  // past the end: at the end
      {5, -1, 0, -1, 5},   {5, -6, 1, -1, 5},  {5, -11, 2, -1, 5},                     // before the start: no move
      {5, 0, 3, -1, 5},                                                                // unknown whence
  };
  for (const Seek& s : seeks) {
    SCOPED_TRACE(testing::Message() << s.offset << " whence " << s.whence);
    source.position = s.from;
    EXPECT_EQ(OggMem_Seek(&source, s.offset, s.whence), s.answer);
    EXPECT_EQ(source.position, s.position);
  }
  EXPECT_EQ(OggMem_Close(&source), 0);
}

}  // namespace
