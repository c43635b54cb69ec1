// json_encode and json_decode, the JSON rows of the file family.
#include <cstdio>
#include <string>

#include "Files/Code/ArgReaders.h"
#include "Files/Code/Function.h"
#include "Files/Code/RefString.h"
#include "Files/Function/Function_DsRoutines.h"
#include "Files/Code/Function_Rows.h"
#include "Files/Support/Support_Json.h"

TESSARO_BUILTIN(F_json_encode) {
  const std::string text = Json_EncodeIndex(Arg_GetInt32(args, 0));
  RValue_SetStringN(result, text.c_str(), static_cast<int32_t>(text.size()));
}

TESSARO_BUILTIN(F_json_decode) {
  if (args[0].Kind() == VALUE_STRING) {
    const char* text = RValue_GetString(&args[0]);
    RValue_SetReal(result, Json_Decode(text ? text : ""));
    return;
  }
  // Any other value stands for its number, as a string member with two decimals.
  const double number = Arg_GetReal(args, 0);
  const int n = std::snprintf(nullptr, 0, "{ \"default\" : \"%.2f\" }", number);
  std::string text(static_cast<size_t>(n > 0 ? n : 0), '\0');
  std::snprintf(text.data(), text.size() + 1, "{ \"default\" : \"%.2f\" }", number);
  RValue_SetReal(result, Json_Decode(text.c_str()));
}

void Json_RegisterFunctions() {
  static constexpr BuiltinRow kRows[] = {
      {"json_encode", F_json_encode, 1},
      {"json_decode", F_json_decode, 1},
  };
  Function_AddRows(kRows);
}
