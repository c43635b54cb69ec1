/*
 * Runs one shared generator over sixteen 32-bit words. Seeding fills the words and rewinds the
 * index, each step rewrites two of them, and the integer and real forms draw from that step. Seed
 * first: an all-zero state yields only zeros.
 */
#include "Platform/Random.h"

namespace {

constexpr uint32_t kMask = 0xDA442D24u;
constexpr uint32_t kOldMask = 0xDA442D20u;

uint32_t s_state[16];
unsigned s_index = 0;
int32_t s_seed = 0;
uint32_t s_mask = kMask;

}  // namespace

void Random_SetSeed(int32_t seed) {
  s_seed = seed;
  int32_t x = seed;
  for (uint32_t& word : s_state) {
    // Signed 32-bit linear congruence with wrap-around, then an arithmetic shift.
    x = int32_t(uint32_t(x) * 214013u + 2531011u);
    // The masked value also feeds the next round; seed 0 gives 2531011, so the first word is 38.
    x = (x >> 16) & 0x7FFFFFFF;
    word = uint32_t(x);
  }
  s_index = 0;
}

int32_t Random_GetSeed() { return s_seed; }

uint32_t Random_Next() {
  uint32_t* s = s_state;
  uint32_t a = s[s_index];
  uint32_t c = s[(s_index + 13) & 15];
  const uint32_t b = a ^ c ^ (a << 16) ^ (c << 15);
  c = s[(s_index + 9) & 15];
  c ^= c >> 11;
  s[s_index] = b ^ c;
  a = s[s_index];
  const uint32_t d = a ^ ((a << 5) & s_mask);
  // Adding 15 modulo 16 moves the index back one place, 0 to 15.
  s_index = (s_index + 15) & 15;
  a = s[s_index];
  s[s_index] = a ^ b ^ d ^ (a << 2) ^ (b << 18) ^ (c << 28);
  return s[s_index];
}

uint32_t Random_Int(int32_t n) {
  if (n == 0) return 0;
  const uint32_t modulus = n < 0 ? 0u - uint32_t(n) : uint32_t(n);
  return Random_Next() % modulus;
}

double Random_Real(double x) { return double(Random_Next()) * (1.0 / 4294967296.0) * x; }

void Random_UseOldVersion(bool old) { s_mask = old ? kOldMask : kMask; }
