// Runs the string built-ins over arbitrary bytes: the input is split at its
// first 0x01 byte into a text and a part, the first two bytes also give a
// position and a count. Decoding must never read past a text's end.
#include <cstdint>
#include <cstring>
#include <string>

#include "Files/Code/RefString.h"
#include "Files/Function/Function_MathMembers.h"
#include "Files/Base/UTF8.h"

namespace {

RValue Text(const std::string& s) {
  RValue v;
  RValue_SetUndefined(&v);
  RValue_SetStringN(&v, s.data(), static_cast<int32_t>(s.size()));
  return v;
}

void Run(BuiltinRoutine routine, RValue* args, int32_t argc) {
  RValue result;
  RValue_SetUndefined(&result);
  try {
    routine(&result, nullptr, nullptr, argc, args);
  } catch (...) {
  }
  RValue_Clear(&result);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Exact-size copies, so that a read past the end is caught.
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find('\x01');
  const std::string text = input.substr(0, split);
  const std::string part = split == std::string::npos ? std::string() : input.substr(split + 1);
  const double position = size > 0 ? static_cast<int8_t>(data[0]) : 0;
  const double count = size > 1 ? static_cast<int8_t>(data[1]) : 0;

  using namespace math_family;
  RValue t = Text(text), p = Text(part), n1 = RValue_MakeReal(position), n2 = RValue_MakeReal(count);
  RValue one[] = {t};
  RValue textPos[] = {t, n1};
  RValue textPosCount[] = {t, n1, n2};
  RValue partText[] = {p, t};
  RValue partTextPos[] = {p, t, n1};
  RValue replace[] = {t, p, t};
  const BuiltinRoutine unary[] = {F_string_length, F_string_byte_length, F_ord, F_string_lower, F_string_upper,
                                  F_string_letters, F_string_digits, F_string_lettersdigits, F_string_hash_to_newline};
  for (BuiltinRoutine r : unary) Run(r, one, 1);
  for (BuiltinRoutine r : {F_string_char_at, F_string_ord_at, F_string_byte_at}) Run(r, textPos, 2);
  for (BuiltinRoutine r : {F_string_copy, F_string_delete}) Run(r, textPosCount, 3);
  for (BuiltinRoutine r : {F_string_pos, F_string_last_pos, F_string_count}) Run(r, partText, 2);
  for (BuiltinRoutine r : {F_string_pos_ext, F_string_last_pos_ext, F_string_insert}) Run(r, partTextPos, 3);
  for (BuiltinRoutine r : {F_string_replace, F_string_replace_all}) Run(r, replace, 3);

  std::string edited = text;
  UTF8_DeleteChars(edited.data(), static_cast<int32_t>(position), static_cast<int32_t>(count));
  UTF8_CompareNoCase(text.c_str(), part.c_str());
  UTF8_FindSubstring(text.c_str(), part.c_str());
  UTF8_FindLastOf(text.c_str(), '/', '\\');
  RValue_Clear(&t);
  RValue_Clear(&p);
  return 0;
}
