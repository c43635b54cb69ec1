// Character properties: general categories from the generated table, the
// library's white space, and digits of a radix.
#include <cstdint>

#include "Files/Javascript/Javascript_Convert.h"
#include "Files/Javascript/Javascript_Library.h"

namespace {
#include "Files/Javascript/Javascript_CharTable.inc"

// Classifies and case-maps code points through a two-stage table, and reads digits in a radix up
// to 36 by searching two alphabets held in step. White space is decided by a fixed list first, and
// by general category only above 160.
constexpr char kLowerDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
constexpr char kUpperDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr int kMaxRadix = 36;

enum : int {
  kCategoryMc = 7,
  kCategoryZs = 23,
  kCategoryZl = 24,
  kCategoryZp = 25,
  kCategoryCc = 26,
  kCategoryCf = 27,
  kCategoryCs = 28,
  kCategoryCo = 29,
};
}  // namespace

int JS_GeneralCategory(uint32_t codePoint) {
  // Code points beyond the table take the category of its entry 0.
  if (codePoint > 0x10FFFF) return kJSCharRecords[0].category;
  // The first stage says where a 256-entry block starts in the second; the low eight bits pick the
  // entry. 0x2028 uses slot 0x20 and offset 0x28.
  const uint32_t block = kJSCharStage1[codePoint >> 8];
  return kJSCharRecords[kJSCharStage2[block + (codePoint & 0xFF)]].category;
}

bool JS_IsWhiteSpace(uint32_t c) {
  switch (c) {
    case 9: case 10: case 11: case 12: case 13: case 32: case 160: case 0x2028:
      return true;
    default:
      break;
  }
  // Without this exit, control characters such as 1 would count as white space through category
  // Cc.
  if (c <= 160) return false;
  switch (JS_GeneralCategory(c)) {
    case kCategoryMc: case kCategoryZs: case kCategoryZl: case kCategoryZp:
    case kCategoryCc: case kCategoryCf: case kCategoryCs: case kCategoryCo:
      return true;
    default:
      return false;
  }
}

int Radix_DigitValue(int c, int radix) {
  // The clamp keeps the search off the terminating zero, so c = 0 gives -1. 'F' gives 15 in radix
  // 16 but -1 in radix 10.
  if (radix > kMaxRadix) radix = kMaxRadix;
  for (int i = 0; i < radix; ++i)
    if (kLowerDigits[i] == c || kUpperDigits[i] == c) return i;
  return -1;
}

bool Radix_IsDigit(int c, int radix) { return Radix_DigitValue(c, radix) >= 0; }

namespace {
const JSCharRecord& RecordOf(uint32_t codePoint) {
  if (codePoint > 0x10FFFF) return kJSCharRecords[0];
  return kJSCharRecords[kJSCharStage2[kJSCharStage1[codePoint >> 8] + (codePoint & 0xFF)]];
}
}  // namespace

uint32_t JS_ToUpperCodePoint(uint32_t codePoint) {
  // A negative entry means no mapping.
  const int32_t m = RecordOf(codePoint).upper;
  return m < 0 ? codePoint : static_cast<uint32_t>(m);
}

uint32_t JS_ToLowerCodePoint(uint32_t codePoint) {
  const int32_t m = RecordOf(codePoint).lower;
  return m < 0 ? codePoint : static_cast<uint32_t>(m);
}
