// The external_* built-ins: functions of shared objects in the program folder.
#include <vector>

#include "Files/Code/ArgReaders.h"
#include "Files/Code/Error.h"
#include "Files/Function/Function_MiscMembers.h"
#include "Linux/External/DLL.h"

namespace misc_family {
namespace {

// An argument or result type of 1 is a text, anything else a real.
inline int32_t TypeOf(RValue* args, int i) { return Arg_GetInt32(args, i) == 1 ? DLL_TYPE_STRING : DLL_TYPE_REAL; }

// external_define0..8: fixed argument counts, calling convention 0.
void DefineFixed(RValue* result, RValue* args, int32_t count, bool typesGiven) {
  const char* library = Arg_GetString(args, 0);
  const char* name = Arg_GetString(args, 1);
  std::vector<int32_t> types(size_t(count), DLL_TYPE_REAL);
  if (typesGiven)
    for (int32_t i = 0; i < count; ++i) types[size_t(i)] = TypeOf(args, 2 + i);
  const int32_t resultType = TypeOf(args, typesGiven ? 2 + count : 2);
  const int32_t id = DLL_Define(library, name, 0, resultType, count, types.data());
  RValue_SetReal(result, id);
  if (id == -1) Error_Report("Error defining an external function.");
}

// Calls the function with up to `limit` of the arguments after the id.
void CallWith(RValue* result, int32_t argc, RValue* args) {
  RValue_SetReal(result, -1.0);
  if (argc < 1) return;
  const int32_t id = Arg_GetInt32(args, 0);
  if (id < 0) return;
  const int32_t count = argc - 1;
  if (count > DLL_MAX_ARGUMENTS) {
    Error_Report("DLL functions can have at most 16 arguments");
    return;
  }
  // The call block: the given values, the rest real 0.
  RValue block[DLL_MAX_ARGUMENTS + 1];
  for (RValue& v : block) RValue_SetReal(&v, 0.0);
  for (int32_t i = 0; i < count; ++i) block[i] = args[1 + i];
  DLL_Call(id, count, block, result);
}

}  // namespace

TESSARO_BUILTIN(F_external_define) {
  RValue_SetReal(result, -1.0);
  if (argc < 5) return Error_Report("Wrong number of arguments to external_define()");
  const int32_t n = Arg_GetInt32(args, 4);
  if (int64_t(argc) != int64_t(n) + 5) return Error_Report("Wrong number of arguments to external_define()");
  if (n >= 17) return Error_Report("DLL functions can have at most 16 arguments");
  std::vector<int32_t> types(static_cast<size_t>(n));
  bool anyText = false;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t raw = Arg_GetInt32(args, 5 + i);
    anyText = anyText || raw != 0;
    types[size_t(i)] = raw == 1 ? DLL_TYPE_STRING : DLL_TYPE_REAL;
  }
  if (n > 4 && anyText) return Error_Report("DLL functions with more than 4 arguments cannot have string arguments");
  const int32_t id = DLL_Define(Arg_GetString(args, 0), Arg_GetString(args, 1), Arg_GetInt32(args, 2),
                                TypeOf(args, 3), n, types.data());
  RValue_SetReal(result, id);
  if (id == -1) Error_Report("Error defining an external function.");
}

TESSARO_BUILTIN(F_external_call) { CallWith(result, argc, args); }

TESSARO_BUILTIN(F_external_free) { DLL_Free(Arg_GetString(args, 0)); }

TESSARO_BUILTIN(F_external_define0) { DefineFixed(result, args, 0, true); }
TESSARO_BUILTIN(F_external_define1) { DefineFixed(result, args, 1, true); }
TESSARO_BUILTIN(F_external_define2) { DefineFixed(result, args, 2, true); }
TESSARO_BUILTIN(F_external_define3) { DefineFixed(result, args, 3, true); }
TESSARO_BUILTIN(F_external_define4) { DefineFixed(result, args, 4, true); }
TESSARO_BUILTIN(F_external_define5) { DefineFixed(result, args, 5, false); }
TESSARO_BUILTIN(F_external_define6) { DefineFixed(result, args, 6, false); }
TESSARO_BUILTIN(F_external_define7) { DefineFixed(result, args, 7, false); }
TESSARO_BUILTIN(F_external_define8) { DefineFixed(result, args, 8, false); }

// external_callN: exactly N arguments after the id.
#define TESSARO_EXTERNAL_CALL(n)                                        \
  TESSARO_BUILTIN(F_external_call##n) {                                 \
    CallWith(result, argc < (n) + 1 ? argc : (n) + 1, args);            \
  }
TESSARO_EXTERNAL_CALL(0)
TESSARO_EXTERNAL_CALL(1)
TESSARO_EXTERNAL_CALL(2)
TESSARO_EXTERNAL_CALL(3)
TESSARO_EXTERNAL_CALL(4)
TESSARO_EXTERNAL_CALL(5)
TESSARO_EXTERNAL_CALL(6)
TESSARO_EXTERNAL_CALL(7)
TESSARO_EXTERNAL_CALL(8)
#undef TESSARO_EXTERNAL_CALL

}  // namespace misc_family
