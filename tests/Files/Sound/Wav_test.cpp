// WAV images to mixer buffers: the accepted shapes, the chunk walk and the
// images that give no buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Files/Sound/Audio_Wav.h"
#include "Files/Sound/DEVadaVE/ALContext.h"
#include "Files/Sound/DEVadaVE/ALu.h"
#include "tests/Files/Sound/DEVadaVE/MixerFixture.h"
#include "tools/datafile/SoundChunks.h"

namespace {

// Little-endian pieces of a hand-made image.
struct Image {
  std::vector<uint8_t> b;
  // Copies exactly four characters, so the terminating zero stays out and a shorter name needs its
  // blank, as in "fmt ".
  Image& Tag(const char* t) {
    b.insert(b.end(), t, t + 4);
    return *this;
  }
  // Lowest byte first whatever the host's byte order: 8000 (0x1F40) becomes 40 1F 00 00.
  Image& U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
    return *this;
  }
  Image& U16(uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
    return *this;
  }
  Image& Bytes(size_t n, uint8_t value = 0x11) {
    b.insert(b.end(), n, value);
    return *this;
  }
  // The RIFF size stays 0 even in images that must load, so the cases also pin that this field is
  // not held against the image's length.
  Image& Header() { return Tag("RIFF").U32(0).Tag("WAVE"); }
  // A size above 16 appends zero bytes after the fixed fields. It must not be below 16: the
  // subtraction is unsigned, and 14 would ask for about 4 GiB of filler, which is why the short
  // body below is written by hand. An odd size gets no pad byte here; the caller adds it.
  Image& Fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, uint32_t size = 16) {
    Tag("fmt ").U32(size).U16(tag).U16(channels).U32(rate).U32(rate * channels * bits / 8);
    U16(uint16_t(channels * bits / 8)).U16(bits);
    return Bytes(size - 16, 0);
  }
  // States and writes the same size. Cases whose stated size must disagree with the bytes present
  // spell the chunk out instead.
  Image& Data(uint32_t size) { return Tag("data").U32(size).Bytes(size); }
};

class WavTest : public MixerContextTest {
 protected:
  ALbuffer* Buffer(int32_t name) const { return AL_FindBuffer(context, name); }
};

TEST_F(WavTest, AFortyFourByteHeaderGivesTwoStereoFramesOverTheImage) {
  // Four 16-bit samples in two channels are 8 bytes, or two frames of 4. The 44 bytes before them
  // are 12 of RIFF header, 8 + 16 of fmt chunk and 8 of data chunk header.
  const std::vector<uint8_t> wav = datafile::MakeWav({1, -1, 2, -2}, 2, 44100);
  ASSERT_EQ(wav.size(), 44u + 8u);
  const int32_t name = WAV_LoadBuffer(wav.data(), uint32_t(wav.size()));
  ASSERT_NE(name, 0);
  const ALbuffer* buffer = Buffer(name);
  EXPECT_EQ(buffer->format, AL_FORMAT_STEREO16);
  EXPECT_EQ(buffer->size, 8);
  EXPECT_EQ(buffer->frameCount, 2);
  EXPECT_EQ(buffer->frequency, 44100);
  EXPECT_EQ(buffer->data, wav.data() + 44);  // nothing copied
  EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

TEST_F(WavTest, ChunkWalk) {
  struct Case {
    const char* what;
    Image image;
    int32_t format;  // 0: no buffer
    int32_t size;
  };
  std::vector<Case> cases;
  cases.push_back({"8-bit mono", Image().Header().Fmt(1, 1, 8000, 8).Data(5), AL_FORMAT_MONO8, 5});
  cases.push_back({"16-bit mono", Image().Header().Fmt(1, 1, 8000, 16).Data(6), AL_FORMAT_MONO16, 6});
  cases.push_back({"8-bit stereo", Image().Header().Fmt(1, 2, 8000, 8).Data(4), AL_FORMAT_STEREO8, 4});
  // The stated size of 3 leaves out the pad byte. A walk that stepped by 3 would take the pad as
  // the first character of the next id and miss the data chunk.
  cases.push_back({"an odd LIST chunk with its pad byte",
                   Image().Header().Fmt(1, 1, 8000, 16).Tag("LIST").U32(3).Bytes(3).Bytes(1, 0).Data(4),
                   AL_FORMAT_MONO16, 4});
  cases.push_back({"a longer fmt body", Image().Header().Fmt(1, 2, 8000, 16, 18).Data(8), AL_FORMAT_STEREO16, 8});
  cases.push_back({"an odd fmt body padded", Image().Header().Fmt(1, 1, 8000, 8, 17).Bytes(1, 0).Data(2),
                   AL_FORMAT_MONO8, 2});
  // From here on each image must be refused. This one differs from an accepted 16-bit mono image
  // in its format tag, so the bit depth alone must not decide.
  cases.push_back({"float samples (tag 3)", Image().Header().Fmt(3, 1, 8000, 16).Data(4), 0, 0});
  cases.push_back({"extensible (tag 0xFFFE)", Image().Header().Fmt(0xFFFE, 2, 8000, 16).Data(8), 0, 0});
  cases.push_back({"data before fmt", Image().Header().Data(4).Fmt(1, 1, 8000, 16), 0, 0});
  // Six bytes are two whole 24-bit frames, so the refusal has to come from the depth and not from
  // a part frame.
  cases.push_back({"24-bit samples", Image().Header().Fmt(1, 1, 8000, 24).Data(6), 0, 0});
  cases.push_back({"three channels", Image().Header().Fmt(1, 3, 8000, 16).Data(6), 0, 0});
  cases.push_back({"no data chunk", Image().Header().Fmt(1, 1, 8000, 16), 0, 0});
  cases.push_back({"a short fmt body", Image().Header().Tag("fmt ").U32(14).Bytes(14).Data(4), 0, 0});
  // One byte short: the chunk claims 9 and 8 follow.
  cases.push_back({"a data size past the end", Image().Header().Fmt(1, 1, 8000, 16).Tag("data").U32(9).Bytes(8), 0,
                   0});
  cases.push_back({"a chunk size past the end", Image().Header().Fmt(1, 1, 8000, 16).Tag("junk").U32(99).Bytes(4),
                   0, 0});
  // Six of the eight bytes of a chunk header: the id can be read, its size cannot.
  cases.push_back({"a chunk id without its size", Image().Header().Fmt(1, 1, 8000, 16).Tag("data").U16(4), 0, 0});
  cases.push_back({"not RIFF", Image().Tag("RIFX").U32(0).Tag("WAVE").Fmt(1, 1, 8000, 16).Data(2), 0, 0});
  cases.push_back({"not WAVE", Image().Tag("RIFF").U32(0).Tag("AVI ").Fmt(1, 1, 8000, 16).Data(2), 0, 0});
  cases.push_back({"three bytes", Image().Bytes(3), 0, 0});
  cases.push_back({"a rate of 0 Hz", Image().Header().Fmt(1, 1, 0, 16).Data(4), 0, 0});
  // A frame is 4 bytes here, so 6 bytes would be one and a half.
  cases.push_back({"a part frame of 16-bit stereo", Image().Header().Fmt(1, 2, 8000, 16).Data(6), 0, 0});
  // A loaded buffer points into its image, so the images stay in the vector until the buffers have
  // been counted.
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int32_t name = WAV_LoadBuffer(c.image.b.data(), uint32_t(c.image.b.size()));
    if (c.format == 0) {
      EXPECT_EQ(name, 0);
      continue;
    }
    ASSERT_NE(name, 0);
    EXPECT_EQ(Buffer(name)->format, c.format);
    EXPECT_EQ(Buffer(name)->size, c.size);
    EXPECT_EQ(Buffer(name)->frequency, 8000);
  }
  // Refused images leave no buffer behind and no error pending.
  int buffers = 0;
  for (const ALbuffer* b = context->bufferHead; b; b = b->next) ++buffers;
  EXPECT_EQ(buffers, 6);
  EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

TEST_F(WavTest, ReadsNeverPassTheGivenSize) {
  const std::vector<uint8_t> wav = datafile::MakeWav({5, 6, 7, 8}, 1, 8000);
  // Every cut of the image short of its samples gives no buffer.
  for (uint32_t size = 0; size < wav.size(); ++size) {
    SCOPED_TRACE(size);
    // A copy of exactly the cut's length, so that a read past the given size also leaves the
    // allocation instead of finding the rest of the image.
    std::vector<uint8_t> cut(wav.begin(), wav.begin() + size);
    EXPECT_EQ(WAV_LoadBuffer(cut.data(), size), 0);
  }
  // The size alone would be enough for a full header, so the null pointer has to be noticed by
  // itself.
  EXPECT_EQ(WAV_LoadBuffer(nullptr, 44), 0);
  EXPECT_NE(WAV_LoadBuffer(wav.data(), uint32_t(wav.size())), 0);
}

// A plain TEST without the fixture, so this test sets up no mixer context for the loader to put a
// buffer in.
TEST(WavNoContext, GivesNoBufferWithoutAMixer) {
  const std::vector<uint8_t> wav = datafile::MakeWav({1, 2}, 1, 8000);
  EXPECT_EQ(WAV_LoadBuffer(wav.data(), uint32_t(wav.size())), 0);
  alGetError();
}

}  // namespace
