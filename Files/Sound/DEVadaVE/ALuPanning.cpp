// The panning data of a device: its output slots, the speaker layout and the
// 512-row panning table that maps a direction to per-channel gains.
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Files/Sound/DEVadaVE/ALu.h"
#include "Platform/Console.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kDegrees = kPi / 180.0f;

// The channels and degrees arrays run in parallel. The shared tables stay intact because
// ALC_ConfigureDevice copies the entries into local arrays before a layout text or the sort
// changes them.
struct SpeakerLayout {
  const char* key;
  int32_t numChannels;
  int32_t count;        // speakers in the list
  int32_t panned;       // the first entries of the sorted list that are panned over
  int32_t channels[OUTPUT_CHANNELS];
  float degrees[OUTPUT_CHANNELS];
  int32_t slotChannel[OUTPUT_CHANNELS];  // channel of each interleaved output slot
};

// Multi-channel layouts: the LFE takes no part in panning (it gets the plain
// gain), so each list holds the other speakers; the slots follow the channel
// order of the output layer's interleaved frames.
const SpeakerLayout kQuad = {"layout_quad", 4, 4, 4, {4, 0, 1, 5}, {-135, -45, 45, 135}, {0, 1, 4, 5}};
// Channel 3 has an output slot but no entry among the speakers, so numChannels is one more than
// count.
const SpeakerLayout k51 = {"layout_51chn", 6, 5, 5, {4, 0, 2, 1, 5}, {-110, -30, 0, 30, 110}, {0, 1, 2, 3, 4, 5}};
const SpeakerLayout k61 = {"layout_61chn", 7, 6, 6, {7, 0, 2, 1, 8, 6}, {-90, -30, 0, 30, 90, 180}, {0, 1, 2, 3, 6, 7, 8}};
const SpeakerLayout k71 = {
    "layout_71chn", 8, 7, 7, {4, 7, 0, 2, 1, 8, 5}, {-150, -90, -30, 0, 30, 90, 150}, {0, 1, 2, 3, 4, 5, 7, 8}};

const SpeakerLayout* MultiChannelLayout(int32_t channels) {
  switch (channels) {
    case 4: return &kQuad;
    case 6: return &k51;
    case 7: return &k61;
    case 8: return &k71;
    default: return nullptr;
  }
}

// Gives each row the constant-power gains of the two speakers on either side of its direction: cos
// and sin of the same alpha, whose squares add up to 1. The angles must be in radians and
// ascending, because only neighbours in the list are tried as pairs.
void FillTable(ALCdevice_struct* device, const float* angles, const int32_t* channels, int32_t count) {
  // A row sets two channels at most, so without this clearing a second configuration would leave
  // gains from the old layout behind.
  for (auto& row : device->panningTable) {
    for (float& g : row) g = 0.0f;
  }
  for (int32_t p = 0; p < PANNING_ROWS; p++) {
    float* row = device->panningTable[p];
    if (count == 1) {
      row[channels[0]] = 1.0f;
      continue;
    }
    float theta = ALC_PanningAngle(p);
    bool matched = false;
    for (int32_t s = 0; s + 1 < count; s++) {
      // The half-open range gives a direction exactly on a speaker to one pair only. Two speakers
      // at the same angle form an empty range, so the division by their difference is not reached.
      if (angles[s] <= theta && theta < angles[s + 1]) {
        // Stereo at -90 and 90 degrees with theta 45: alpha is 135 * 90 / 180 = 67.5 degrees, so
        // left gets about 0.38 and right about 0.92.
        float alpha = (theta - angles[s]) * (kPi / 2.0f) / (angles[s + 1] - angles[s]);
        row[channels[s]] = std::cos(alpha);
        row[channels[s + 1]] = std::sin(alpha);
        matched = true;
        break;
      }
    }
    if (!matched) {
      // What is left lies in the gap behind the listener, between the last speaker and the first.
      // Adding a full turn puts theta past the last speaker: in stereo, -180 becomes 180 degrees,
      // alpha is 90 * 90 / 180 = 45, and both sides get about 0.71.
      if (theta < angles[0]) theta += 2.0f * kPi;
      int32_t last = count - 1;
      float alpha = (theta - angles[last]) * (kPi / 2.0f) / (angles[0] + 2.0f * kPi - angles[last]);
      row[channels[last]] = std::cos(alpha);
      row[channels[0]] = std::sin(alpha);
    }
  }
}

struct SpeakerName {
  const char* shortName;
  const char* longName;
  int32_t channel;
};
constexpr SpeakerName kSpeakerNames[] = {
    {"fl", "front-left", AL_CH_FRONT_LEFT}, {"fr", "front-right", AL_CH_FRONT_RIGHT},
    {"fc", "front-center", AL_CH_FRONT_CENTER}, {"bl", "back-left", AL_CH_BACK_LEFT},
    {"br", "back-right", AL_CH_BACK_RIGHT}, {"bc", "back-center", AL_CH_BACK_CENTER},
    {"sl", "side-left", AL_CH_SIDE_LEFT}, {"sr", "side-right", AL_CH_SIDE_RIGHT},
};

// Strips spaces and tabs at both ends. Blank text gives an empty string, which matches no speaker
// name.
std::string Trim(const std::string& text) {
  size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return std::string();
  size_t end = text.find_last_not_of(" \t");
  return text.substr(begin, end - begin + 1);
}

}  // namespace

// The inverse of PanningRow, so both must change together. Rows divide |x| / (|x| + |z|) evenly,
// not the angle, with 128 rows to a quadrant. Row 64 gives atan(64 / 64), 45 degrees; row 256
// gives -180 and row 448 gives -45. Each quadrant ends one row before its divisor would reach
// zero.
float ALC_PanningAngle(int32_t p) {
  float f = float(p);
  if (p < 128) return std::atan(f / (128.0f - f));
  if (p < 256) return kPi / 2.0f + std::atan((f - 128.0f) / (256.0f - f));
  if (p < 384) return std::atan((f - 256.0f) / (384.0f - f)) - kPi;
  return std::atan((f - 384.0f) / (512.0f - f)) - kPi / 2.0f;
}

// This system has no audio configuration source: every key gives its default.
const char* ALC_GetConfigString(const char*, const char* defaultValue) { return defaultValue; }
bool ALC_GetConfigBool(const char*, bool defaultValue) { return defaultValue; }

// Overrides the angles passed in, so speakers the text does not name keep theirs. Names are
// case-sensitive and angles are whole degrees from -180 to 180. A bad entry is skipped and the
// rest still apply; if a speaker is named twice, the later entry wins.
void ALC_ApplyChannelLayout(const char* key, const char* text, float* angles, int32_t* channels, int32_t count) {
  std::string layout(text ? text : "");
  if (layout.size() > 255) layout.resize(255);
  size_t start = 0;
  while (!layout.empty() && start <= layout.size()) {
    size_t comma = layout.find(',', start);
    std::string item = layout.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    // Going one past the size ends the loop after the last item. A trailing comma leaves start
    // equal to the size, which still gives a valid, empty item.
    start = comma == std::string::npos ? layout.size() + 1 : comma + 1;
    size_t equals = item.find('=');
    if (equals == std::string::npos) continue;
    std::string name = Trim(item.substr(0, equals));
    std::string value = Trim(item.substr(equals + 1));
    int32_t channel = -1;
    for (const SpeakerName& s : kSpeakerNames) {
      if (name == s.shortName || name == s.longName) channel = s.channel;
    }
    if (channel < 0) {
      g_ReleaseConsole->Output("Unknown speaker for %s: \"%s\"\n", key, name.c_str());
      continue;
    }
    // strtol reports overflow through errno but does not clear it on success, so an old ERANGE
    // would reject a good angle.
    errno = 0;
    char* end = nullptr;
    long angle = std::strtol(value.c_str(), &end, 10);
    if (end == value.c_str()) continue;
    if (errno == ERANGE || angle < -180 || angle > 180) {
      g_ReleaseConsole->Output("Invalid angle for speaker \"%s\": %ld\n", name.c_str(), angle);
      continue;
    }
    // A known speaker that this layout lacks, such as "bc" in stereo, matches nothing here and is
    // dropped without a message.
    for (int32_t i = 0; i < count; i++) {
      if (channels[i] == channel) angles[i] = float(angle) * kDegrees;
    }
  }
  // Selection sort by angle: the first smallest remaining entry moves forward.
  for (int32_t i = 0; i < count; i++) {
    int32_t smallest = i;
    for (int32_t j = i + 1; j < count; j++) {
      if (angles[j] < angles[smallest]) smallest = j;
    }
    if (smallest != i) {
      // Angle and channel move together, since FillTable pairs them by index.
      std::swap(angles[i], angles[smallest]);
      std::swap(channels[i], channels[smallest]);
    }
  }
}

void ALC_ParseChannelLayout(const char* key, float* angles, int32_t* channels, int32_t count) {
  ALC_ApplyChannelLayout(key, ALC_GetConfigString(key, ""), angles, channels, count);
}

void ALC_ConfigureDevice(ALCdevice_struct* device) {
  for (int32_t& c : device->slotChannel) c = 0;
  ALFormatShape shape = AL_FormatShape(device->format);
  if (shape.channels == 1) {
    device->numChannels = 1;
    device->slotChannel[0] = AL_CH_FRONT_CENTER;
    int32_t channel = AL_CH_FRONT_CENTER;
    float angle = 0.0f;
    FillTable(device, &angle, &channel, 1);
    return;
  }
  if (shape.channels == 2) {
    device->numChannels = 2;
    device->slotChannel[0] = AL_CH_FRONT_LEFT;
    device->slotChannel[1] = AL_CH_FRONT_RIGHT;
    // At 90 degrees to each side the front half circle is one wide pair, so a source turns fully
    // to one side only when it is directly beside the listener.
    float angles[2] = {-1.5707964f, 1.5707964f};
    int32_t channels[2] = {AL_CH_FRONT_LEFT, AL_CH_FRONT_RIGHT};
    ALC_ParseChannelLayout("layout", angles, channels, 2);
    FillTable(device, angles, channels, 2);
    return;
  }
  const SpeakerLayout* layout = MultiChannelLayout(shape.channels);
  if (!layout || shape.bytes == 0) {
    // Zero channels makes CalcParams fill no slots. The panning table keeps its earlier contents.
    device->numChannels = 0;
    AL_SetError(nullptr, AL_INVALID_VALUE);
    return;
  }
  device->numChannels = layout->numChannels;
  for (int32_t s = 0; s < layout->numChannels; s++) device->slotChannel[s] = layout->slotChannel[s];
  float angles[OUTPUT_CHANNELS];
  int32_t channels[OUTPUT_CHANNELS];
  for (int32_t i = 0; i < layout->count; i++) {
    angles[i] = float(layout->degrees[i]) * kDegrees;
    channels[i] = layout->channels[i];
  }
  ALC_ParseChannelLayout(layout->key, angles, channels, layout->count);
  FillTable(device, angles, channels, layout->panned);
}
