/*
 * Tests the byte ring on its own, then the capture calls over a scripted audio endpoint. A pushed
 * packet is picked up by a recording thread, brought to 16000 Hz mono 16-bit samples and buffered
 * until alcCaptureSamples takes it. Since that happens on another thread, tests poll with
 * Eventually for a sample count or a log line before they compare anything. Device lists are
 * requested before a device is opened, and the console must be in place before recording starts.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Files/Sound/DEVadaVE/AL.h"
#include "Files/Sound/DEVadaVE/RingBuffer.h"
#include "Platform/Console.h"
#include "support/ScriptedAudioCapture.h"
#include "tests/support/Eventually.h"

namespace {

// Records the release console from any thread (the recording thread logs).
class LockedConsole final : public tagIConsole {
 public:
  // Installs itself and remembers the console it displaced, so instances can nest as long as they
  // are destroyed in reverse order.
  LockedConsole() : m_previous(g_ReleaseConsole) { g_ReleaseConsole = this; }
  ~LockedConsole() override { g_ReleaseConsole = m_previous; }
  void Output(const char* format, ...) override {
    char buf[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    // Formatting uses a local buffer, so only the append needs the lock. A line longer than 1023
    // characters is cut.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_text += buf;
  }
  // Returns a copy made under the lock, so a test can compare it while the recording thread goes
  // on logging.
  std::string Text() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_text;
  }

 private:
  tagIConsole* m_previous;
  std::mutex m_mutex;
  std::string m_text;
};

int32_t Available(ALCdevice_struct* device) {
  // Starts at -1 so that a query that writes nothing cannot pass for an empty buffer.
  int32_t samples = -1;
  alcGetIntegerv(device, ALC_CAPTURE_SAMPLES, 1, &samples);
  return samples;
}

// Takes what is available at the moment of the call, counted in samples rather than bytes. Samples
// that arrive later wait for the next read.
std::vector<int16_t> ReadAll(ALCdevice_struct* device) {
  std::vector<int16_t> out(size_t(Available(device)));
  alcCaptureSamples(device, out.data(), int32_t(out.size()));
  return out;
}

// A capture device over one scripted endpoint giving the stream.
class CaptureTest : public ::testing::Test {
 protected:
  ALCdevice_struct* Open(AudioStreamFormat stream) {
    scripted.backend.devices.push_back({"Microphone", stream, false});
    alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
    // Room for 32000 two-byte samples is asked for; the full-ring test below shows that 31999 can
    // be held.
    device = alcCaptureOpenDevice("Microphone", 16000, AL_FORMAT_MONO16, 32000);
    return device;
  }
  // Runs before the members are destroyed, so the log and the scripted backend still exist while
  // the device closes. Tests whose open fails leave device null.
  void TearDown() override {
    if (device) alcCaptureCloseDevice(device);
  }
  // frames is the count the packet announces and is independent of the data passed; shortBy makes
  // the endpoint deliver that many frames fewer.
  template <typename T>
  void Push(const std::vector<T>& samples, int32_t frames, bool silent = false, int32_t shortBy = 0) {
    scripted.backend.Push(samples.data(), samples.size() * sizeof(T), frames, silent, shortBy);
  }

  LockedConsole log;  // installed before any recording thread starts
  ScriptedAudioCaptureScope scripted;
  ALCdevice_struct* device = nullptr;
};

}  // namespace

TEST(RingBuffer, HoldsOneByteLessThanItsSize) {
  RingBuffer ring(64000);
  std::vector<uint8_t> data(70000);
  for (size_t i = 0; i < data.size(); i++) data[i] = uint8_t(i * 7);
  EXPECT_EQ(ring.Write(data.data(), 70000), 63999u);
  EXPECT_EQ(ring.Available(), 63999u);
  EXPECT_EQ(ring.Write(data.data(), 10), 0u);

  // Reads and writes wrap around the end in order.
  std::vector<uint8_t> out(64000);
  // Leaves 13999 bytes. The next write of 40000 starts one byte before the end of the storage and
  // wraps, giving 53999 in total.
  EXPECT_EQ(ring.Read(out.data(), 50000), 50000u);
  EXPECT_EQ(out[49999], data[49999]);
  EXPECT_EQ(ring.Write(data.data() + 100, 40000), 40000u);
  EXPECT_EQ(ring.Available(), 53999u);
  EXPECT_EQ(ring.Read(out.data(), 64000), 53999u);
  // The last old byte is data[50000 + 13998]; the wrapped write follows directly, beginning at
  // data[100].
  EXPECT_EQ(out[13998], data[63998]);
  EXPECT_EQ(out[13999], data[100]);
  EXPECT_EQ(out[53998], data[40099]);
  EXPECT_EQ(ring.Read(out.data(), 10), 0u);
}

TEST_F(CaptureTest, DeviceListAndOpeningByName) {
  scripted.backend.devices = {{"Built-in Microphone"}, {"USB Headset"}};
  const char* list = alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
  ASSERT_NE(list, nullptr);
  // The names with their terminators take 20 + 12 bytes, and one more zero ends the list, making
  // 33. The lengths are explicit because a plain string would stop at the first zero; the other
  // six bytes check that the tail is clear.
  EXPECT_EQ(std::string(list, 39), std::string("Built-in Microphone\0USB Headset\0\0", 33) + std::string(6, '\0'));

  EXPECT_EQ(alcCaptureOpenDevice("Missing", 16000, AL_FORMAT_MONO16, 32000), nullptr);
  EXPECT_EQ(alcCaptureOpenDevice(nullptr, 16000, AL_FORMAT_MONO16, 32000), nullptr);
  EXPECT_EQ(log.Text(), "could not find device Missing\ncould not find device (null)\n");

  device = alcCaptureOpenDevice("USB Headset", 16000, AL_FORMAT_MONO16, 32000);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(scripted.backend.openedIndex, 1);
  EXPECT_TRUE(scripted.backend.started);
  // It asked for 16000 Hz float mono.
  ASSERT_EQ(scripted.backend.wanted.size(), 1u);
  EXPECT_EQ(scripted.backend.wanted[0].frequency, 16000);
  EXPECT_EQ(scripted.backend.wanted[0].channels, 1);
  EXPECT_TRUE(scripted.backend.wanted[0].isFloat);

  scripted.backend.devices[1].failOpen = true;
  alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
  EXPECT_EQ(alcCaptureOpenDevice("USB Headset", 16000, AL_FORMAT_MONO16, 32000), nullptr);
}

TEST_F(CaptureTest, ANameThatNoLongerFitsEndsTheList) {
  // Each name takes 61 bytes with its terminator: sixteen need 976, a seventeenth would bring it
  // to 1037. The log counts from 0, so "string 16" is the seventeenth, and only one line appears
  // because the list ends there.
  for (int i = 0; i < 20; i++) scripted.backend.devices.push_back({std::string(60, char('a' + i))});
  const char* list = alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
  EXPECT_EQ(log.Text(), "out of space for device string 16\n");
  int entries = 0;
  // Steps over each name and its terminator; the empty name at the end stops the walk.
  for (const char* p = list; *p; p += std::strlen(p) + 1) entries++;
  EXPECT_EQ(entries, 16);
}

TEST_F(CaptureTest, FloatAt48kHzKeepsEveryThirdSample) {
  ASSERT_NE(Open({48000, 1, 32, true}), nullptr);
  EXPECT_EQ(log.Text(), "m_pAudioClient->GetMixFormat failed, using closest match\n");
  alcCaptureStart(device);
  // One second in 10 ms packets.
  std::vector<float> second(48000);
  for (size_t i = 0; i < second.size(); i++) second[i] = std::sin(float(i) * 0.01f) * 0.9f;
  // 480 frames divide evenly by 3, so each packet yields 160 samples and the every-third pattern
  // continues unbroken across packets.
  for (size_t at = 0; at < second.size(); at += 480) {
    Push(std::vector<float>(second.begin() + std::ptrdiff_t(at), second.begin() + std::ptrdiff_t(at + 480)), 480);
  }
  ASSERT_TRUE(Eventually([&] { return Available(device) == 16000; }));
  std::vector<int16_t> samples = ReadAll(device);
  ASSERT_EQ(samples.size(), 16000u);
  for (size_t k = 0; k < samples.size(); k++) {
    // Samples are picked, not averaged, and the scaled value is truncated towards zero.
    ASSERT_EQ(samples[k], int16_t(second[3 * k] * 32767.0f)) << k;
  }
  EXPECT_EQ(Available(device), 0);
}

TEST_F(CaptureTest, StreamShapes) {
  struct Case {
    AudioStreamFormat stream;
    std::vector<uint8_t> packet;
    int32_t frames;
    std::vector<int16_t> expected;
    const char* log;
  };
  // Flattens typed samples into raw bytes so that one table can hold float, 16-bit and 24-bit
  // packets.
  auto bytes = [](auto values) {
    std::vector<uint8_t> b(values.size() * sizeof(values[0]));
    std::memcpy(b.data(), values.data(), b.size());
    return b;
  };
  // Stereo is averaged: 0.5 and 0.25 give 12287. Values beyond full scale are clamped, so 2.0
  // becomes 32767, and NAN becomes 0. Unsupported shapes yield no samples, just a log line.
  const Case cases[] = {
      {{16000, 2, 32, true}, bytes(std::vector<float>{0.5f, 0.25f, -1.0f, -1.0f, 2.0f, 2.0f}), 3,
       {int16_t((0.5f * 32767 + 0.25f * 32767) * 0.5f), -32767, 32767}, ""},
      {{16000, 1, 16, false}, bytes(std::vector<int16_t>{7, -8, 9}), 3, {7, -8, 9}, ""},
      {{16000, 1, 32, true}, bytes(std::vector<float>{NAN, -0.5f}), 2, {0, -16383}, ""},
      {{16000, 3, 32, true}, bytes(std::vector<float>{0.5f, 0.5f, 0.5f}), 1, {},
       "Unhandled input format : 3 channels, 32 bits per sample\n"},
      {{16000, 1, 24, false}, bytes(std::vector<uint8_t>{1, 2, 3}), 1, {},
       "Unhandled input format : 1 channels, 24 bits per sample\n"},
  };
  for (const Case& c : cases) {
    LockedConsole caseLog;
    ScriptedAudioCaptureScope scope;
    scope.backend.devices.push_back({"Mic", c.stream, false});
    alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
    ALCdevice_struct* capture = alcCaptureOpenDevice("Mic", 16000, AL_FORMAT_MONO16, 32000);
    ASSERT_NE(capture, nullptr);
    alcCaptureStart(capture);
    // Taken before the push, so that whatever the packet logs can be told apart from what opening
    // logged.
    const std::string opened = caseLog.Text();  // the closest-match line, when the stream differs
    scope.backend.Push(c.packet.data(), c.packet.size(), c.frames);
    ASSERT_TRUE(Eventually([&] { return scope.backend.Pending() == 0; }));
    if (!c.expected.empty()) {
      // An empty queue means only that the packet was taken; its samples may reach the buffer a
      // little later, hence the second wait.
      ASSERT_TRUE(Eventually([&] { return Available(capture) == int32_t(c.expected.size()); }));
      EXPECT_EQ(ReadAll(capture), c.expected) << c.stream.channels << " channels " << c.stream.bitsPerSample;
    } else {
      ASSERT_TRUE(Eventually([&] { return caseLog.Text() == opened + c.log; })) << caseLog.Text();
      EXPECT_EQ(Available(capture), 0);
    }
    alcCaptureCloseDevice(capture);
  }
}

TEST_F(CaptureTest, SilenceWhileStoppedOrFlaggedSilent) {
  ASSERT_NE(Open({16000, 1, 16, false}), nullptr);
  std::vector<int16_t> loud(100, 1000);
  Push(loud, 100);  // not started yet: recorded as silence
  // This wait must come before the start: a packet still queued when capture starts could be
  // recorded at full volume.
  ASSERT_TRUE(Eventually([&] { return Available(device) == 100; }));
  alcCaptureStart(device);
  Push(loud, 100, true);  // the endpoint marks it silent
  Push(loud, 100);
  ASSERT_TRUE(Eventually([&] { return Available(device) == 300; }));
  // Samples 0-99 predate the start, 100-199 were flagged silent and 200-299 are real. Reading them
  // all also empties the buffer, so the later count of 10 covers just the packet pushed after the
  // stop.
  std::vector<int16_t> samples = ReadAll(device);
  EXPECT_EQ(samples[99], 0);
  EXPECT_EQ(samples[199], 0);
  EXPECT_EQ(samples[200], 1000);
  alcCaptureStop(device);
  Push(loud, 10);
  ASSERT_TRUE(Eventually([&] { return Available(device) == 10; }));
  EXPECT_EQ(ReadAll(device)[0], 0);
}

TEST_F(CaptureTest, AShortPacketIsReadOnlyAsFarAsItGoes) {
  ASSERT_NE(Open({16000, 1, 16, false}), nullptr);
  alcCaptureStart(device);
  const std::string before = log.Text();
  std::vector<int16_t> packet = {1, 2, 3, 4};
  Push(packet, 6, false, 2);  // announced 6 frames, holds 4
  ASSERT_TRUE(Eventually([&] { return Available(device) == 4; }));
  EXPECT_EQ(ReadAll(device), packet);
  EXPECT_EQ(log.Text(), before + "m_captureClient->GetBuffer returning pNumFramesToRead not as expected (4 != 6)\n");
}

TEST_F(CaptureTest, AFullRingKeepsWholeSamplesInOrder) {
  ASSERT_NE(Open({16000, 1, 16, false}), nullptr);
  alcCaptureStart(device);
  std::vector<int16_t> all;
  for (int p = 0; p < 20; p++) {
    std::vector<int16_t> packet(2000);
    // The values pass the 16-bit limit only after 32767. The 31999 samples that fit run from 0 to
    // 31998, so each is distinct and any gap or reordering shows.
    for (int i = 0; i < 2000; i++) packet[size_t(i)] = int16_t(p * 2000 + i);
    all.insert(all.end(), packet.begin(), packet.end());
    Push(packet, 2000);
  }
  // Fifteen packets fit whole and the sixteenth gives 1999 samples; the rest is dropped. 31999
  // samples take 63998 bytes, so no half sample is stored.
  ASSERT_TRUE(Eventually([&] { return scripted.backend.Pending() == 0 && Available(device) == 31999; }));
  // Lets the thread finish the last packet it took. Reading sooner would free room and let late
  // samples in after the gap.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::vector<int16_t> samples = ReadAll(device);
  ASSERT_EQ(samples.size(), 31999u);
  EXPECT_TRUE(std::equal(samples.begin(), samples.end(), all.begin()));
  // Room again: the next packet lands whole, right after.
  std::vector<int16_t> next = {-5, -6};
  Push(next, 2);
  ASSERT_TRUE(Eventually([&] { return Available(device) == 2; }));
  EXPECT_EQ(ReadAll(device), next);
}
