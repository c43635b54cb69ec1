// The external_* built-ins: functions of shared objects in the program folder.
#include <vector>

#include <string>

#include "Files/Code/ArgReaders.h"
#include "Files/Code/Error.h"
#include "Files/Code/RefString.h"
#include "Files/Function/Function_MiscMembers.h"
#include "Files/IO/FileAccess.h"
#include "Linux/External/DLL.h"
#include "Platform/EngineOptions.h"

namespace misc_family {
namespace {

// The library's path inside the program folder, or "" when it lies outside.
// A missing name ending in ".dll" is also looked for with ".so"; a library
// that is missing either way keeps its path, so that its load fails with the
// loader's message.
std::string ResolveLibrary(const char* library) {
  if (!library || !*library) return std::string();
  const std::string& folder = File_ProgramFolder();
  if (folder.empty()) return std::string();
  std::string path = Path_Normalise(library, folder);
  if (!Path_IsInside(path, folder)) return std::string();
  if (File_Exists(path.c_str())) return path;
  if (path.size() > 4 && path.compare(path.size() - 4, 4, ".dll") == 0) {
    std::string so = path.substr(0, path.size() - 4) + ".so";
    if (File_Exists(so.c_str())) return so;
  }
  return path;
}

int32_t Define(const char* library, const char* name, int32_t convention, int32_t resultType, int32_t count,
               const int32_t* types) {
  const std::string path = ResolveLibrary(library);
  if (path.empty()) return -1;
  return DLL_Define(path.c_str(), name, convention, resultType, count, types);
}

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
  const int32_t id = Define(library, name, 0, resultType, count, types.data());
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
  // Each argument read by its defined type from the given values; a missing
  // value reads as real 0.
  const int32_t wanted = DLL_ArgumentCount(id);
  RValue zero = RValue_MakeReal(0.0);
  DLLArgument call[DLL_MAX_ARGUMENTS];
  for (int32_t i = 0; i < wanted && i < DLL_MAX_ARGUMENTS; ++i) {
    RValue* v = i < count ? &args[1 + i] : &zero;
    if (DLL_ArgumentType(id, i) == DLL_TYPE_STRING) call[i].text = Arg_GetString(v, 0);
    else call[i].real = Arg_GetReal(v, 0);
  }
  if (g_EngineOptions.ExternalCallsSuppressed) {  // "-ext": no library is entered
    RValue_SetReal(result, 0.0);
    return;
  }
  DLLResult out;
  if (!DLL_Call(id, call, &out)) return;
  if (out.type == DLL_TYPE_STRING) RValue_SetString(result, out.text.c_str());
  else RValue_SetReal(result, out.real);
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
  const int32_t id = Define(Arg_GetString(args, 0), Arg_GetString(args, 1), Arg_GetInt32(args, 2), TypeOf(args, 3),
                            n, types.data());
  RValue_SetReal(result, id);
  if (id == -1) Error_Report("Error defining an external function.");
}

TESSARO_BUILTIN(F_external_call) { CallWith(result, argc, args); }

TESSARO_BUILTIN(F_external_free) {
  const std::string path = ResolveLibrary(Arg_GetString(args, 0));
  if (!path.empty()) DLL_FreeByName(path.c_str());
}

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
