// Decodes arbitrary bytes as comma-separated text and as Base64 text.
//
// CSV: the whole input is parsed; every row must have at least one cell and
// the column count is the first row's cells. Base64: the input up to its first
// NUL is decoded into buffers of the decoded size (as the callers size them),
// of a size from byte 0, and of one byte, bounded and unbounded; nothing may be
// written past a buffer (guard bytes are checked), and what decodes within the
// decoded size must encode back to the same alphabet characters.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/Base64.h"
#include "Platform/Csv.h"

namespace {

constexpr uint8_t kGuard = 0xA5;

// Decodes into a block of `size` bytes followed by guard bytes; traps when a
// guard byte changed or more was reported than fits.
int32_t DecodeGuarded(const char* text, int32_t size, bool terminate, std::vector<uint8_t>* out) {
  std::vector<uint8_t> block(static_cast<size_t>(size < 0 ? 0 : size) + 16, kGuard);
  const int32_t n = Base64_Decode(text, size, block.data(), terminate);
  for (size_t i = static_cast<size_t>(size < 0 ? 0 : size); i < block.size(); ++i)
    if (block[i] != kGuard) __builtin_trap();
  if (n < 0 || (size > 0 && n > (terminate ? size - 1 : size)) || (size <= 0 && n != 0)) __builtin_trap();
  if (out) out->assign(block.begin(), block.begin() + n);
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const CsvTable table = CSV_Parse(reinterpret_cast<const char*>(data), size);
  for (const auto& row : table.rows)
    if (row.empty()) __builtin_trap();
  if (table.rows.empty() ? table.columns != 0 : table.columns != static_cast<int>(table.rows.front().size()))
    __builtin_trap();

  const std::string text(reinterpret_cast<const char*>(data), size);  // up to the first NUL as C text
  const char* t = text.c_str();
  const int32_t decodedSize = Base64_DecodedSize(t);
  std::vector<uint8_t> decoded;
  if (decodedSize > 0) {
    DecodeGuarded(t, decodedSize, false, &decoded);
    DecodeGuarded(t, decodedSize + 1, true, nullptr);
    // The decoded bytes encode back to the text's leading alphabet characters.
    std::vector<char> encoded(4 * ((decoded.size() + 2) / 3) + 1);
    Base64_Encode(decoded.data(), decoded.size(), encoded.data());
    const size_t full = decoded.size() / 3 * 4;  // the characters of whole groups
    if (std::strncmp(encoded.data(), t, full) != 0) __builtin_trap();
  }
  const int32_t small = size > 0 ? data[0] % 9 : 0;
  DecodeGuarded(t, small, false, nullptr);
  DecodeGuarded(t, small, true, nullptr);
  DecodeGuarded(t, 1, true, nullptr);
  DecodeGuarded(t, 0, false, nullptr);
  DecodeGuarded(nullptr, 4, true, nullptr);
  return 0;
}
