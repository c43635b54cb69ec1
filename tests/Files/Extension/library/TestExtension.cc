// A shared object for the extension tests: one function per call shape,
// returning what it received so a test sees every argument arrive.
#include <cstdio>
#include <cstring>
#include <string>

// C linkage keeps the plain symbol name the extension data refers to, and default visibility
// exports it even if the library is built with hidden symbols.
#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {
// One buffer serves every text result, so a returned text holds only until the next call of
// `Keep`. Longer texts are cut to 1023 characters.
char s_text[1024];
// Counts the calls of the shape functions only; those that read or reset state leave it alone.
int s_calls = 0;
int s_inits = 0;
int s_finals = 0;
void* s_callbacks[4] = {};

// A local string would be gone once the function returns, so its text is copied to static storage
// first.
const char* Keep(const std::string& text) {
  std::snprintf(s_text, sizeof s_text, "%s", text.c_str());
  return s_text;
}
std::string R(double v) {
  char b[64];
  // Whole numbers print without a decimal point: 1 gives "1" and 0.5 gives "0.5".
  std::snprintf(b, sizeof b, "%g", v);
  return b;
}
// The quotes tell an empty text, '', from a null pointer, null.
std::string S(const char* t) { return t ? std::string("'") + t + "'" : std::string("null"); }
}  // namespace

EXPORT double ext_r() { return ++s_calls, 42.0; }
EXPORT const char* ext_s() { return ++s_calls, "none"; }
EXPORT double ext_r_r(double a) { return ++s_calls, a * 2; }
EXPORT const char* ext_s_s(const char* a) { return ++s_calls, Keep(S(a)); }
EXPORT const char* ext_s_rs(double a, const char* b) { return ++s_calls, Keep(R(a) + "," + S(b)); }
EXPORT const char* ext_s_srsr(const char* a, double b, const char* c, double d) {
  return ++s_calls, Keep(S(a) + "," + R(b) + "," + S(c) + "," + R(d));
}
EXPORT const char* ext_s_ssss(const char* a, const char* b, const char* c, const char* d) {
  return ++s_calls, Keep(S(a) + "," + S(b) + "," + S(c) + "," + S(d));
}
// Each argument has its own decimal place: 1, 2, 3, 4 give 1 + 20 + 300 + 4000 = 4321, so swapped
// arguments change the result.
EXPORT double ext_r_rrrr(double a, double b, double c, double d) { return ++s_calls, a + 10 * b + 100 * c + 1000 * d; }
EXPORT double ext_r_5(double a, double b, double c, double d, double e) {
  return ++s_calls, a + 10 * b + 100 * c + 1000 * d + 10000 * e;
}
EXPORT const char* ext_s_16(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7,
                            double a8, double a9, double a10, double a11, double a12, double a13, double a14,
                            double a15) {
  ++s_calls;
  const double v[16] = {a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15};
  std::string out;
  for (double x : v) out += (out.empty() ? "" : ",") + R(x);
  return Keep(out);
}
EXPORT const char* ext_null() { return ++s_calls, nullptr; }

// State seen by the tests.
EXPORT double ext_calls() { return s_calls; }
// The chained assignment clears all three counters, and the comma then yields the 0 returned.
EXPORT double ext_reset() { return s_calls = s_inits = s_finals = 0, 0; }
EXPORT double ext_init() { return ++s_inits, 0; }
EXPORT double ext_final() { return ++s_finals, 0; }
EXPORT double ext_inits() { return s_inits; }
EXPORT double ext_finals() { return s_finals; }

// Registration: the engine hands over its four callbacks.
EXPORT void ext_RegisterCallbacks(void* post, void* create, void* addReal, void* addText) {
  s_callbacks[0] = post;
  s_callbacks[1] = create;
  s_callbacks[2] = addReal;
  s_callbacks[3] = addText;
}
EXPORT double ext_callbacks() {
  int n = 0;
  for (void* c : s_callbacks) n += c != nullptr;
  return n;
}
// Builds a map through the callbacks: {"value": v, "name": "made"}.
EXPORT double ext_make_map(double v) {
  using Create = int (*)(int, ...);
  using AddReal = bool (*)(int, const char*, double);
  using AddText = bool (*)(int, const char*, const char*);
  // The first callback is not used here and so not tested; -1 means that registration has not
  // supplied the others.
  if (!s_callbacks[1] || !s_callbacks[2] || !s_callbacks[3]) return -1;
  // The pointers arrive without a type, so each cast has to match the engine's real signature.
  // Only the 0 is passed, with no variadic arguments after it.
  const int map = reinterpret_cast<Create>(s_callbacks[1])(0);
  reinterpret_cast<AddReal>(s_callbacks[2])(map, "value", v);
  reinterpret_cast<AddText>(s_callbacks[3])(map, "name", "made");
  return map;
}
