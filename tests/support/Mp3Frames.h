// MP3 files made in code: MPEG-1 Layer III frames at 128 kbit/s, 44100 Hz,
// mono, each 417 bytes with its main data inside the frame. A silent frame
// has zeroed side information; a sounding frame codes one spectral line per
// granule (a count1 quadruple of table B) at the given global gain.
#pragma once

#include <cstdint>
#include <vector>

namespace mp3_test {

constexpr uint32_t kFrameBytes = 417;
constexpr uint32_t kSamplesPerFrame = 1152;
constexpr int32_t kRate = 44100;

// Writes `count` bits of `value` at bit position *at (most significant first).
inline void PutBits(std::vector<uint8_t>& out, size_t* at, uint32_t value, int count) {
  for (int i = count - 1; i >= 0; --i, ++*at)
    if ((value >> i) & 1u) out[*at / 8] |= static_cast<uint8_t>(0x80u >> (*at % 8));
}

inline std::vector<uint8_t> Frame(bool sounding, uint32_t globalGain = 190) {
  std::vector<uint8_t> frame(kFrameBytes, 0);
  frame[0] = 0xFF;
  frame[1] = 0xFB;  // MPEG-1, Layer III, no CRC
  frame[2] = 0x90;  // 128 kbit/s, 44100 Hz, no padding
  frame[3] = 0xC0;  // mono
  if (!sounding) return frame;
  size_t at = 32 + 9 + 5 + 4;  // main_data_begin 0, private bits, scfsi
  for (int granule = 0; granule < 2; ++granule) {
    PutBits(frame, &at, 5, 12);           // part2_3_length: one quadruple and its sign
    PutBits(frame, &at, 0, 9);            // big_values
    PutBits(frame, &at, globalGain, 8);   // global_gain
    PutBits(frame, &at, 0, 4);            // scalefac_compress: no scale factors
    PutBits(frame, &at, 0, 1);            // no window switching
    PutBits(frame, &at, 0, 15);           // table_select x3
    PutBits(frame, &at, 0, 7);            // region0_count, region1_count
    PutBits(frame, &at, 0, 2);            // preflag, scalefac_scale
    PutBits(frame, &at, 1, 1);            // count1table_select: table B
  }
  // Main data: per granule the quadruple v=1 ("0111" in table B) and a + sign.
  PutBits(frame, &at, 0x0E, 5);
  PutBits(frame, &at, 0x0E, 5);
  return frame;
}

inline std::vector<uint8_t> File(int frames, bool sounding) {
  std::vector<uint8_t> file;
  for (int i = 0; i < frames; ++i) {
    const std::vector<uint8_t> f = Frame(sounding);
    file.insert(file.end(), f.begin(), f.end());
  }
  return file;
}

}  // namespace mp3_test
