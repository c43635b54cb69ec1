// Reading debugger requests and writing replies: packed little-endian words,
// count strings and placeholder counts. The reader never goes past the
// request's end: a read beyond it gives 0 (or an empty text) and marks the
// request as short.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Debug/Debug_NetworkInterface.h"

struct RValue;

constexpr uint32_t DEBUG_TAG = 0xBE11C0DEu;
constexpr int32_t DEBUG_PAGE_ITEMS = 50;

class DebugReader {
 public:
  DebugReader(const uint8_t* data, int32_t length) : m_data(data), m_length(length < 0 ? 0 : length) {}

  uint32_t U32() { return Take<uint32_t>(); }
  int32_t S32() { return Take<int32_t>(); }
  uint64_t U64() { return Take<uint64_t>(); }
  double F64() { return Take<double>(); }
  // A count string: u32 n, then n bytes, the last the terminating NUL. The
  // count is bounded by the bytes left; the text stops at its first NUL.
  std::string CountString() {
    const uint32_t n = U32();
    if (n > uint32_t(Left())) {
      m_short = true;
      m_position = m_length;
      return std::string();
    }
    const char* at = reinterpret_cast<const char*>(m_data + m_position);
    m_position += int32_t(n);
    return std::string(at, strnlen(at, n));
  }
  // n raw bytes (bounded by the bytes left); null when they are not there.
  const uint8_t* Bytes(uint32_t n) {
    if (n > uint32_t(Left())) {
      m_short = true;
      m_position = m_length;
      return nullptr;
    }
    const uint8_t* at = m_data + m_position;
    m_position += int32_t(n);
    return at;
  }
  void Skip(int32_t n) { Bytes(uint32_t(n < 0 ? 0 : n)); }
  int32_t Left() const { return m_length - m_position; }
  int32_t Position() const { return m_position; }
  // A read went past the end of the request.
  bool Short() const { return m_short; }

 private:
  template <typename T>
  T Take() {
    T v{};
    if (Left() < int32_t(sizeof(T))) {
      m_short = true;
      m_position = m_length;
      return v;
    }
    std::memcpy(&v, m_data + m_position, sizeof(T));
    m_position += int32_t(sizeof(T));
    return v;
  }
  const uint8_t* m_data;
  int32_t m_length;
  int32_t m_position = 0;
  bool m_short = false;
};

class DebugWriter {
 public:
  explicit DebugWriter(std::vector<uint8_t>* out) : m_out(out) {}

  void U16(uint16_t v) { Put(v); }
  void U32(uint32_t v) { Put(v); }
  void S32(int32_t v) { Put(v); }
  void F32(float v) { Put(v); }
  void F64(double v) { Put(v); }
  void U64(uint64_t v) { Put(v); }
  void Raw(const void* data, size_t n) {
    const auto* p = static_cast<const uint8_t*>(data);
    m_out->insert(m_out->end(), p, p + n);
  }
  // u32 length + 1, the text and its NUL; a null text is sent as "<null>".
  void CountString(const char* text) {
    if (!text) text = "<null>";
    const size_t n = std::strlen(text);
    U32(uint32_t(n + 1));
    Raw(text, n + 1);
  }
  // A u32 0 now; Patch(at, n) writes the real count later.
  size_t Placeholder() {
    const size_t at = m_out->size();
    U32(0);
    return at;
  }
  void Patch(size_t at, uint32_t v) {
    if (at + 4 <= m_out->size()) std::memcpy(m_out->data() + at, &v, 4);
  }
  size_t Size() const { return m_out->size(); }
  std::vector<uint8_t>* Bytes() { return m_out; }

 private:
  template <typename T>
  void Put(T v) {
    uint8_t b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));
    m_out->insert(m_out->end(), b, b + sizeof(T));
  }
  std::vector<uint8_t>* m_out;
};

// One script value: its kind word, then the kind's payload.
void Debug_WriteValue(DebugWriter& w, const RValue* value);
// A range header: total, then the number of items that follow (paged 50 at a
// time; start < 0 asks for everything when total <= 50, else nothing). Gives
// the first item's position and the count.
int32_t Debug_WriteRange(DebugWriter& w, int32_t total, int32_t* start);

// The data requests (status, instances, objects, state, arrays, data
// structures, buffers, set element, pixels) answered into the reply.
void Debug_ReadCommand(int32_t request, DebugWriter& w, DebugReader& r, const uint8_t* packet);
// Request 10: evaluate the watches of the request.
void Debug_EvaluateWatches(DebugWriter& w, DebugReader& r);
// Command 9: set or clear breakpoints.
void Debug_SetBreakpoints(DebugReader& r);
// Commands 2 and 21.
void Debug_SendGameData(DebugWriter& w);
void Debug_SendQBDebug(DebugWriter& w);

// Link state shared by the link's files.
struct DebugLinkState {
  bool breakpointsSuspended = false;
  bool breakpointsReceived = false;
  bool quitRequested = false;
  int32_t pickedInstance = -1;
  std::vector<float> fpsSamples;  // layer mode
  double fpsSum = 0;
  int32_t fpsCount = 0;
  std::vector<DebugMessage> messages;
  std::string console;
  bool consoleMade = false;
  std::string publishedError;
  bool hasPublishedError = false;
};
DebugLinkState& Debug_State();
// Memory the game itself holds (the C heap in use, less the link's own buffers).
uint32_t Debug_MemoryInUse(size_t replySize);
