// Reads arbitrary text as json_decode and the secure-map payload reader do,
// then writes each new map back and reads that text again: must never crash,
// read past the text or nest without bound, and what was read must be
// written as text that reads back.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Files/Code/GC.h"
#include "Files/Support/Support_DsPools.h"
#include "Files/Support/Support_Json.h"
#include "fuzz/FuzzSupport.h"

namespace {

void RoundTrip(int32_t index) {
  if (index < 0) return;
  const std::string text = Json_EncodeIndex(index);
  if (Json_DecodeIntoMap(text.c_str(), -1) < 0) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SilenceConsoles();
  const std::string text(reinterpret_cast<const char*>(data), size);
  RoundTrip(Json_Decode(text.c_str()));
  RoundTrip(Json_DecodeIntoMap(text.c_str(), -1));
  DS_FreeAll();
  GC_FreeAllObjects();
  return 0;
}
