// The media control layer over libmpg123 and the engine's mixer (music), and
// a CD drive without media. Main thread only.
#include "Linux/Media/Mci.h"

#include <mpg123.h>
#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <map>

namespace {

// At most this many bytes of decoded samples (about 45 minutes of 48 kHz
// stereo): a longer file is refused rather than filling memory.
constexpr size_t kMaxDecodedBytes = size_t(512) << 20;

// One opened music file. The handle comes from the sink's Load, and 0 means none. The flags record
// what was asked for; the "status" command combines them with the sink's IsPlaying.
struct MusicDevice {
  int32_t handle = 0;
  // Remembered from the last "play", so that "resume" can repeat in the same way.
  bool loop = false;
  bool started = false;  // played and not stopped since
  bool paused = false;
};

struct MciState {
  MciAudioSink* sink = nullptr;
  MciBackend* backend = nullptr;  // null: the layer's own
  std::map<std::string, MusicDevice> devices;  // by lower-case alias
};

MciState& State() {
  static MciState* state = new MciState();  // kept to the end: devices may close at exit
  return *state;
}

// Changes only A to Z, whatever the locale; other bytes, such as those of UTF-8 text, pass
// unchanged.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return text;
}

// Words separated by spaces; a word in double quotes may hold spaces. A quote
// that is never closed makes the whole text unusable (false).
bool Split(const char* text, std::vector<std::string>* words, std::vector<bool>* quoted) {
  const char* p = text;
  while (*p) {
    if (*p == ' ' || *p == '\t') {
      ++p;
      continue;
    }
    std::string word;
    if (*p == '"') {
      // The quotes are not kept in the word: play "my song" gives two words, the second marked in
      // quoted. A quote counts only at the start of a word; a"b keeps it as a plain character.
      const char* end = std::strchr(p + 1, '"');
      if (!end) return false;
      word.assign(p + 1, end);
      p = end + 1;
      quoted->push_back(true);
    } else {
      while (*p && *p != ' ' && *p != '\t') word += *p++;
      quoted->push_back(false);
    }
    words->push_back(word);
  }
  return true;
}

// An index past the end answers false, so callers can test optional words without checking the
// size.
bool Is(const std::vector<std::string>& w, size_t i, const char* word) {
  return i < w.size() && strcasecmp(w[i].c_str(), word) == 0;
}

// Cuts the text to fit: "playing" in a buffer of 5 becomes "play". The result is MCI_OK even
// without a buffer, so callers can return it directly.
int32_t Answer(const char* text, char* answer, uint32_t size) {
  if (answer && size > 0) {
    std::strncpy(answer, text, size - 1);
    answer[size - 1] = '\0';
  }
  return MCI_OK;
}

// "cdaudio" commands to the drive without media (the words after the device
// name are w[2...]).
int32_t CdCommand(const std::vector<std::string>& w, char* answer, uint32_t size) {
  const std::string& verb = w[0];
  if (strcasecmp(verb.c_str(), "open") == 0 || strcasecmp(verb.c_str(), "close") == 0) return MCI_OK;
  if (strcasecmp(verb.c_str(), "status") == 0) {
    std::string item;
    // Joins the words in lower case with single spaces, so "Media   Present" still matches.
    for (size_t i = 2; i < w.size(); ++i) item += (item.empty() ? "" : " ") + Lower(w[i]);
    if (item.empty()) return MCI_ERROR_BAD_ARGUMENT;
    return item == "media present" ? Answer("false", answer, size) : MCI_ERROR_NO_MEDIA;
  }
  if (strcasecmp(verb.c_str(), "set") == 0 && Is(w, 2, "time")) return MCI_OK;
  return MCI_ERROR_NO_MEDIA;
}

// Stops the sound before releasing it. The zeroed handle makes a second call do nothing; removing
// the map entry is left to the caller.
void CloseDevice(MusicDevice& device) {
  MciState& s = State();
  if (s.sink && device.handle) {
    s.sink->Stop(device.handle);
    s.sink->Release(device.handle);
  }
  device.handle = 0;
}

// Commands to an open music device.
int32_t MusicCommand(const std::vector<std::string>& w, MusicDevice& device, char* answer, uint32_t size) {
  MciAudioSink* sink = State().sink;
  if (Is(w, 0, "set")) {
    // These settings are accepted without effect. Like "status", they come before the sink check
    // and so work without sound.
    if ((Is(w, 2, "time") && Is(w, 3, "format")) || (Is(w, 2, "seek") && Is(w, 3, "exactly"))) return MCI_OK;
    return MCI_ERROR_BAD_ARGUMENT;
  }
  if (Is(w, 0, "status")) {
    if (!Is(w, 2, "mode") || w.size() != 3) return MCI_ERROR_BAD_ARGUMENT;
    // A track that has run out reports "stopped": started is still true, but the sink no longer
    // plays it.
    const bool playing = sink && device.handle && device.started && !device.paused && sink->IsPlaying(device.handle);
    return Answer(playing ? "playing" : device.started && device.paused ? "paused" : "stopped", answer, size);
  }
  if (!sink || !device.handle) return MCI_ERROR_NO_SOUND;
  if (Is(w, 0, "play")) {
    if (w.size() > 3 || (w.size() == 3 && !Is(w, 2, "repeat"))) return MCI_ERROR_BAD_ARGUMENT;
    device.loop = w.size() == 3;
    device.started = true;
    device.paused = false;
    sink->Play(device.handle, device.loop);
    return MCI_OK;
  }
  if (Is(w, 0, "pause")) {
    // Pausing a device that was not started leaves paused false, so "resume" does not start it and
    // its mode stays "stopped".
    if (device.started) device.paused = true;
    sink->Pause(device.handle);
    return MCI_OK;
  }
  if (Is(w, 0, "resume")) {
    if (device.paused) {
      device.paused = false;
      // Continuing goes through Play again, with the repeat setting of the last "play".
      sink->Play(device.handle, device.loop);
    }
    return MCI_OK;
  }
  if (Is(w, 0, "stop")) {
    device.started = device.paused = false;
    sink->Stop(device.handle);
    return MCI_OK;
  }
  if (Is(w, 0, "seek")) {
    if (!Is(w, 2, "to") || !Is(w, 3, "start") || w.size() != 4) return MCI_ERROR_BAD_ARGUMENT;
    sink->Rewind(device.handle);
    return MCI_OK;
  }
  if (Is(w, 0, "setaudio")) {
    if (w.size() != 5 || !Is(w, 2, "volume") || !Is(w, 3, "to")) return MCI_ERROR_BAD_ARGUMENT;
    char* end = nullptr;
    const long level = std::strtol(w[4].c_str(), &end, 10);
    // The whole word must be a number: "500" gives volume 0.5, while "500x", an empty word and
    // 1001 are refused.
    if (end == w[4].c_str() || *end || level < 0 || level > 1000) return MCI_ERROR_BAD_ARGUMENT;
    sink->SetVolume(device.handle, static_cast<float>(level) / 1000.0f);
    return MCI_OK;
  }
  return MCI_ERROR_UNRECOGNIZED_COMMAND;
}

// Opens `file` with the device words `w` ("type mpegvideo alias <name>", in
// either order).
int32_t OpenFile(const char* file, const std::vector<std::string>& w) {
  MciState& s = State();
  std::string alias;
  bool typed = false;
  // Words are taken in pairs, so one left over at the end is an error. If alias is given twice,
  // the last one counts.
  for (size_t i = 0; i < w.size(); i += 2) {
    if (i + 1 >= w.size()) return MCI_ERROR_BAD_ARGUMENT;
    if (Is(w, i, "type") && Is(w, i + 1, "mpegvideo")) typed = true;
    else if (Is(w, i, "alias")) alias = Lower(w[i + 1]);
    else return MCI_ERROR_BAD_ARGUMENT;
  }
  // Send handles "cdaudio" and "close all" before it looks up an alias, so devices with these
  // names could not be reached properly.
  if (!typed || alias.empty() || alias == "cdaudio" || alias == "all") return MCI_ERROR_BAD_ARGUMENT;
  // Checked before decoding: a duplicate alias costs no work and leaves the open device as it is.
  if (s.devices.count(alias)) return MCI_ERROR_DEVICE_OPEN;
  if (!s.sink) return MCI_ERROR_NO_SOUND;
  MciPcm pcm;
  std::string reason;
  // The comparison relies on the exact text that MCI_DecodeMp3 sets when the file cannot be
  // opened; changing it there changes the error code here.
  if (!MCI_DecodeMp3(file, &pcm, &reason)) return reason == "missing" ? MCI_ERROR_FILE_NOT_FOUND : MCI_ERROR_BAD_FILE;
  const int32_t handle = s.sink->Load(std::move(pcm));
  if (!handle) return MCI_ERROR_NO_SOUND;
  // The entry is made only after Load has given a handle, so a failed open leaves nothing in the
  // map.
  s.devices[alias].handle = handle;
  return MCI_OK;
}

int32_t Send(const char* command, const char* file, char* answer, uint32_t size) {
  MciState& s = State();
  if (!command) return MCI_ERROR_UNRECOGNIZED_COMMAND;
  const char* words = command;
  if (file) {
    // Only the words after the file are read: the file itself is taken as given.
    const std::string head = std::string("open \"") + file + "\"";
    // The command must begin with exactly this text, in the same case. What follows, such as type
    // mpegvideo alias music, is split into words, so spaces in the file name do not matter.
    if (std::strncmp(command, head.c_str(), head.size()) != 0) return MCI_ERROR_BAD_ARGUMENT;
    words = command + head.size();
  }
  std::vector<std::string> w;
  std::vector<bool> quoted;
  if (!Split(words, &w, &quoted)) return MCI_ERROR_BAD_ARGUMENT;
  while (!w.empty() && (Is(w, w.size() - 1, "wait") || Is(w, w.size() - 1, "notify"))) w.pop_back();
  if (file) return OpenFile(file, w);
  // Protects w[1] and quoted[1] below. Trailing "wait" and "notify" are already gone, so "play
  // wait" ends here.
  if (w.size() < 2) return MCI_ERROR_UNRECOGNIZED_COMMAND;
  if (Is(w, 1, "cdaudio") && !quoted[1]) return CdCommand(w, answer, size);
  if (Is(w, 0, "close") && Is(w, 1, "all")) {
    MCI_CloseAll();
    return MCI_OK;
  }
  if (Is(w, 0, "open")) {
    // Files are opened only with the file given apart (MCI_SendFileCommand).
    return quoted[1] || std::strchr(w[1].c_str(), '.') || std::strchr(w[1].c_str(), '/') ? MCI_ERROR_FILE_IN_TEXT
                                                                                          : MCI_ERROR_INVALID_DEVICE;
  }
  static const char* const kVerbs[] = {"close", "set", "status", "play", "pause", "resume", "stop", "seek", "setaudio"};
  bool known = false;
  for (const char* verb : kVerbs) known = known || Is(w, 0, verb);
  // The verb is judged before the alias, so an unknown verb gives this error even when the device
  // is not open either.
  if (!known) return MCI_ERROR_UNRECOGNIZED_COMMAND;
  const auto found = s.devices.find(Lower(w[1]));
  if (found == s.devices.end()) return MCI_ERROR_INVALID_DEVICE;
  if (Is(w, 0, "close")) {
    // Must come before the erase: MusicDevice has no destructor that would release the sink's
    // handle.
    CloseDevice(found->second);
    s.devices.erase(found);
    return MCI_OK;
  }
  return MusicCommand(w, found->second, answer, size);
}

// Closes and frees the decoder on every return path of MCI_DecodeMp3.
struct Mpg123Handle {
  mpg123_handle* handle = nullptr;
  ~Mpg123Handle() {
    if (handle) {
      mpg123_close(handle);
      mpg123_delete(handle);
    }
  }
};

// The layer's own back end: music files and the drive without media.
struct OwnBackend final : MciBackend {
  int32_t Send(const char* command, const char* file, char* answer, uint32_t size) override {
    // The :: is needed: a plain Send would find this member and call itself without end.
    return ::Send(command, file, answer, size);
  }
};

}  // namespace

MciBackend* MCI_OwnBackend() {
  static OwnBackend own;
  return &own;
}

void MCI_SetBackend(MciBackend* backend) { State().backend = backend; }

void MCI_SetAudioSink(MciAudioSink* sink) {
  MciState& s = State();
  // The handles belong to the old sink, so they are released while State still points to it.
  // Setting the same sink again closes nothing.
  if (s.sink && sink != s.sink) MCI_CloseAll();
  s.sink = sink;
}

int32_t MCI_SendString(const char* command, char* answer, uint32_t size) {
  MciBackend* backend = State().backend;
  return (backend ? backend : MCI_OwnBackend())->Send(command, nullptr, answer, size);
}

int32_t MCI_SendFileCommand(const char* command, const char* file, char* answer, uint32_t size) {
  MciBackend* backend = State().backend;
  return (backend ? backend : MCI_OwnBackend())->Send(command, file, answer, size);
}

void MCI_GetErrorString(int32_t error, char* text, uint32_t size) {
  // Indexed by the error code, so the order of the texts must follow the values of the codes.
  static const char* const kTexts[] = {
      "The specified command was carried out.",
      "The driver cannot recognize the specified command.",
      "The specified device is not open or is not recognized.",
      "A parameter of the command is not valid.",
      "The specified file cannot be found.",
      "The file cannot be played: it is not MP3 audio.",
      "The specified alias is already in use.",
      "There is no media in the device.",
      "Music cannot be played: the sound device is not open.",
      "Files are opened only by the engine's music player.",
  };
  const char* message = error >= 0 && error < int32_t(sizeof kTexts / sizeof kTexts[0]) ? kTexts[error]
                                                                                       : "Unknown error.";
  Answer(message, text, size);
}

bool MCI_DecodeMp3(const char* path, MciPcm* out, std::string* reason) {
  // Runs once; later calls reuse the stored result, even a failure.
  static const bool ready = mpg123_init() == MPG123_OK;
  *out = MciPcm{};
  if (!ready) {
    *reason = "the MP3 decoder did not start";
    return false;
  }
  Mpg123Handle mh;
  int error = MPG123_OK;
  mh.handle = mpg123_new(nullptr, &error);
  if (!mh.handle) {
    *reason = "the MP3 decoder did not start";
    return false;
  }
  mpg123_param(mh.handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
  // Clears the accepted formats so that the loop below allows only signed 16-bit output, mono or
  // stereo, at each rate the library lists. The copying further down relies on two bytes per
  // sample.
  mpg123_format_none(mh.handle);
  const long* rates = nullptr;
  size_t rateCount = 0;
  mpg123_rates(&rates, &rateCount);
  for (size_t i = 0; i < rateCount; ++i)
    mpg123_format(mh.handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
  if (mpg123_open(mh.handle, path) != MPG123_OK) {
    *reason = "missing";
    // Freed here and set to null, so that the destructor does not free it a second time.
    mpg123_delete(mh.handle);
    mh.handle = nullptr;
    return false;
  }
  long rate = 0;
  int channels = 0, encoding = 0;
  std::vector<uint8_t> chunk(65536);
  for (;;) {
    size_t done = 0;
    const int result = mpg123_read(mh.handle, chunk.data(), chunk.size(), &done);
    if (done > 0) {
      // Tested before the vector grows; samples are counted in two-byte units, hence the factor.
      if ((out->samples.size() * 2) + done > kMaxDecodedBytes) {
        *reason = "the file is too long";
        return false;
      }
      const size_t at = out->samples.size();
      out->samples.resize(at + done / 2);
      std::memcpy(out->samples.data() + at, chunk.data(), done / 2 * 2);
    }
    // The first report finds rate still 0 and is only recorded. A later one must match it, or the
    // stream is refused.
    if (result == MPG123_NEW_FORMAT) {
      long r = 0;
      int c = 0;
      mpg123_getformat(mh.handle, &r, &c, &encoding);
      // A stream that changes its shape half-way is not one piece of music.
      if (rate && (r != rate || c != channels)) {
        *reason = "the stream changes its format";
        return false;
      }
      rate = r;
      channels = c;
      continue;
    }
    // Bytes delivered together with the end mark were already stored above, which is why done is
    // handled before result.
    if (result == MPG123_DONE) break;
    if (result != MPG123_OK) {
      *reason = mpg123_strerror(mh.handle);
      return false;
    }
  }
  // The rate is still 0 if no format was ever reported, and fewer samples than channels is not
  // even one frame.
  if (rate <= 0 || channels < 1 || channels > 2 || out->samples.size() < size_t(channels)) {
    *reason = "no MP3 audio";
    out->samples.clear();
    return false;
  }
  // Drops an incomplete last frame: 4411 stereo samples become 4410.
  out->samples.resize(out->samples.size() / size_t(channels) * size_t(channels));
  out->rate = static_cast<int32_t>(rate);
  out->channels = channels;
  return true;
}

void MCI_CloseAll() {
  MciState& s = State();
  // Each handle goes back to the sink first, and the entries are removed together afterwards, so
  // the loop does not change the map it walks.
  for (auto& entry : s.devices) CloseDevice(entry.second);
  s.devices.clear();
}
