/*
 * Computes a CRC one byte at a time from a constant 256-entry table, so no call has to come before
 * the first checksum.
 */
#include "Platform/Crc32.h"

#include <array>
#include <cstring>

namespace {

constexpr std::array<uint32_t, 256> BuildTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    // Eight steps, one per bit: entry 128 shifts down to 1 in seven, and the eighth gives
    // 0xEDB88320.
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    table[i] = c;
  }
  return table;
}

constexpr std::array<uint32_t, 256> kTable = BuildTable();

}  // namespace

void Crc32_InitTable() {}

uint32_t Crc32_Update(const void* bytes, size_t length) {
  uint32_t crc = 0xFFFFFFFFu;
  if (!bytes) return crc;
  const auto* p = static_cast<const unsigned char*>(bytes);
  for (size_t i = 0; i < length; ++i) crc = kTable[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return crc;
}

uint32_t Crc32_String(const char* text) {
  if (!text) return 0xFFFFFFFFu;
  return Crc32_Update(text, std::strlen(text));
}
