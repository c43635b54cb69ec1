// The extension tree read from "EXTN", its lookups, and the extension
// function table whose entries are functions of shared objects.
#include "Files/Extension/Extension_Main.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Files/Code/ArgReaders.h"
#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Extension/Extension_Class.h"
#include "Files/IO/FileAccess.h"
#include "Files/Instance/Instance.h"
#include "Platform/GameData.h"
#include "Files/Script/Script.h"
#include "Files/Support/Support_Async.h"
#include "Files/Support/Support_DsPools.h"
#include "Linux/External/DLL.h"
#include "Platform/ByteRead.h"
#include "Platform/Console.h"
#include "Platform/EngineOptions.h"

namespace {

constexpr int32_t kCallKindDLL = 0;
constexpr int32_t kCallKindNone = -1;
// Ids index a table sized by the largest one: a larger id is a damaged file.
constexpr uint32_t kMaxFunctionId = 1u << 20;

// The kind says whether an id is known at all; dll is the handle from DLL_Define, or -1 when the
// definition failed. A known id with handle -1 is still answered, with 0.
struct TableEntry {
  int32_t kind = kCallKindNone;
  int32_t dll = -1;
};

// An element is null when its offset in the file was 0 or when Extension_Prepare dropped it, so
// every walk tests for null.
std::vector<std::unique_ptr<CExtensionPackage>> s_packages;
std::vector<TableEntry> s_table(1);  // ids 0..largest
int32_t s_largestId = 0;

// Reads a u32 of the file and a text it refers to.
bool ReadU32(uint64_t at, uint32_t* out) { return GameData_U32(at, out); }

// The record holds the text's offset, not the text; it fails when either of the two lies outside
// the file.
bool ReadText(uint64_t at, const char** out) {
  uint32_t offset = 0;
  return GameData_U32(at, &offset) && GameData_Text(offset, out);
}

// Clears the whole tree, including the package and file being read, so callers must return at once
// without touching them.
bool Fail(const char* what, uint32_t offset) {
  s_packages.clear();
  return GameData_Fail("the EXTN chunk's %s at %u lies outside the file", what, offset);
}

// Record layout: name at 0, id at 4, kind at 8, result type at 12, external name at 16, argument
// count at 20, then one u32 type per argument from 24.
bool ReadFunction(CExtensionFunction* f, uint32_t at) {
  const char* name = nullptr;
  const char* external = nullptr;
  uint32_t id = 0, kind = 0, result = 0, count = 0;
  // The ull constants make the sums 64-bit, so an offset near the top of the u32 range cannot wrap
  // round to the start of the file.
  if (!ReadText(at, &name) || !ReadU32(at + 4ull, &id) || !ReadU32(at + 8ull, &kind) ||
      !ReadU32(at + 12ull, &result) || !ReadText(at + 16ull, &external) || !ReadU32(at + 20ull, &count))
    return false;
  // Refuses 1048576 up to 0x7FFFFFFF, which would make the table huge. Values from 0x80000000 turn
  // negative (0xFFFFFFFF is -1) and are let through, as they take no table entry.
  if (id >= kMaxFunctionId && id < 0x80000000u) return false;
  f->SetName(name);
  f->SetId(static_cast<int32_t>(id));
  f->SetKind(static_cast<int32_t>(kind));
  f->SetReturnType(static_cast<int32_t>(result));
  f->SetExternalName(external);
  f->SetArgCount(static_cast<int32_t>(count));
  if (count > 0) {  // the whole type list must lie inside the file
    uint32_t last = 0;
    // With 3 arguments the last type is at 24 + 4 * 2 = 32 bytes into the record.
    if (!ReadU32(at + 24ull + 4ull * (uint64_t(count) - 1), &last)) return false;
  }
  for (uint32_t a = 0; a < count && a < uint32_t(EXTENSION_MAX_ARGUMENT_TYPES); ++a) {
    uint32_t type = 0;
    // The result needs no test, because the last entry of the list was already found to lie inside
    // the file.
    ReadU32(at + 24ull + 4ull * a, &type);
    f->SetArgType(static_cast<int32_t>(a), static_cast<int32_t>(type));
  }
  return true;
}

bool ReadFile(CExtensionFile* file, uint32_t at) {
  const char* name = nullptr;
  const char* final = nullptr;
  const char* init = nullptr;
  uint32_t kind = 0, count = 0;
  if (!ReadText(at, &name) || !ReadText(at + 4ull, &final) || !ReadText(at + 8ull, &init) ||
      !ReadU32(at + 12ull, &kind) || !ReadU32(at + 16ull, &count))
    return Fail("file record", at);
  uint32_t last = 0;
  // Tested before anything is allocated: a damaged count would otherwise create objects without
  // limit, and one above 0x7FFFFFFF would turn negative in the cast below.
  if (count > 0 && (count > 0x7FFFFFFFu || !ReadU32(at + 20ull + 4ull * (uint64_t(count) - 1), &last)))
    return Fail("function list", at);
  file->SetFileName(name);
  file->SetFinalName(final);
  file->SetInitName(init);
  file->SetKind(static_cast<int32_t>(kind));
  file->SetFunctionCount(static_cast<int32_t>(count));
  for (uint32_t k = 0; k < count; ++k) {
    uint32_t offset = 0;
    ReadU32(at + 20ull + 4ull * k, &offset);
    if (!ReadFunction(file->GetFunction(static_cast<int32_t>(k)), offset)) return Fail("function record", offset);
  }
  return true;
}

bool ReadPackage(CExtensionPackage* package, uint32_t at) {
  const char* name = nullptr;
  const char* second = nullptr;
  const char* third = nullptr;
  uint32_t count = 0;
  if (!ReadText(at, &name) || !ReadText(at + 4ull, &second) || !ReadText(at + 8ull, &third) ||
      !ReadU32(at + 12ull, &count))
    return Fail("package record", at);
  uint32_t last = 0;
  if (count > 0 && (count > 0x7FFFFFFFu || !ReadU32(at + 16ull + 4ull * (uint64_t(count) - 1), &last)))
    return Fail("file list", at);
  package->SetName(name);
  package->SetSecondText(second);
  package->SetThirdText(third);
  package->SetFileCount(static_cast<int32_t>(count));
  // The same pattern as the function list of a file: the last offset was checked above, so the
  // reads in this loop are not.
  for (uint32_t j = 0; j < count; ++j) {
    uint32_t offset = 0;
    ReadU32(at + 16ull + 4ull * j, &offset);
    // The default file made by SetFileCount stays in place, so the files after it keep their
    // index.
    if (offset == 0) continue;
    if (!ReadFile(package->GetFile(static_cast<int32_t>(j)), offset)) return false;
  }
  return true;
}

// Visits in file order; a visitor that returns false ends both loops, not just the inner one.
template <typename F>
void ForEachFunction(const CExtensionPackage* package, F visit) {
  for (int32_t j = 0; j < package->GetFileCount(); ++j) {
    const CExtensionFile* file = package->GetFile(j);
    for (int32_t k = 0; k < file->GetFunctionCount(); ++k)
      if (!visit(file->GetFunction(k))) return;
  }
}

// The shared object of an extension file: a plain file name of the program
// folder (a name ending in ".dll" is also looked for with ".so"). Names with
// a folder part, and "." or "..", are refused ("").
std::string LibraryPath(const std::string& name) {
  if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos) return {};
  const std::string folder = File_ProgramFolder();
  if (folder.empty()) return {};
  std::string path = folder + name;
  // "foo.dll" becomes "foo.so" only if the first is absent and the second exists. If neither
  // exists the ".dll" path is returned. The ending is compared case-sensitively.
  if (!File_Exists(path.c_str()) && path.size() > 4 && path.compare(path.size() - 4, 4, ".dll") == 0) {
    std::string so = path.substr(0, path.size() - 4) + ".so";
    if (File_Exists(so.c_str())) path = so;
  }
  return path;
}

// Gives the handle of DLL_Define, or -1 when the file name is refused.
int32_t DefineFunction(const CExtensionFile* file, const CExtensionFunction* f) {
  const std::string path = LibraryPath(file->GetFileName());
  if (path.empty()) {
    g_DebugConsole->Output("Extension file \"%s\" is not a file of the program folder\n", file->GetFileName().c_str());
    return -1;
  }
  const int32_t count = f->GetArgCount();
  // One slot more than the limit, since the loop runs up to and including index 16: with 20
  // arguments it fills 17 entries and stops inside the array.
  int32_t types[EXTENSION_MAX_ARGUMENT_TYPES + 1] = {};
  for (int32_t i = 0; i < count && i <= EXTENSION_MAX_ARGUMENT_TYPES; ++i)
    types[i] = f->GetArgType(i) == EXTENSION_TYPE_STRING ? DLL_TYPE_STRING : DLL_TYPE_REAL;
  const int32_t result = f->GetReturnType() == EXTENSION_TYPE_STRING ? DLL_TYPE_STRING : DLL_TYPE_REAL;
  const int32_t convention = f->GetKind() == 12 ? 0 : 1;
  // More than 16 arguments is refused (with its message) before any type is read.
  return DLL_Define(path.c_str(), f->GetExternalName().c_str(), convention, result, count, types);
}

// Goes through the files in load order and stops at the first name that cannot be run. Functions
// are reached through the table, so Extension_Prepare must have filled it first.
bool RunEach(bool initialisers) {
  for (const std::unique_ptr<CExtensionPackage>& package : s_packages) {
    if (!package) continue;
    for (int32_t j = 0; j < package->GetFileCount(); ++j) {
      const CExtensionFile* file = package->GetFile(j);
      const std::string& name = initialisers ? file->GetInitName() : file->GetFinalName();
      if (name.empty()) continue;
      // A temporary instance for this file alone; it serves as both self and other and is gone
      // after this pass.
      CInstance self(0.0f, 0.0f, 0, 0, false);
      RValue result = RValue_MakeReal(0.0);
      // A script with this prefixed name wins over an extension function of the same name.
      const int32_t script = Script_Find(("tsl_Script_" + name).c_str());
      if (script >= 0) {
        ScriptArgs args{0, nullptr};
        const bool ran = Script_Perform(script, &self, &self, 0, &result, &args);
        // The value is not used, but it may own a string or another counted object, so it is
        // released on both outcomes.
        RValue_Free(&result);
        if (!ran) {
          Error_Report("%s", ("Could not run the script " + name).c_str());
          return false;
        }
        continue;
      }
      // Searches this package only, so equal names in two packages do not mix.
      const CExtensionFunction* f = Extension_FindFunction(package.get(), name.c_str());
      if (!f) {
        Error_Report(initialisers ? "Could not locate initialization function %s"
                                  : "Could not locate finalization function %s",
                     name.c_str());
        return false;
      }
      Extension_CallByIndex(f->GetId(), 0, nullptr, &result);
      RValue_Free(&result);
    }
  }
  return true;
}

}  // namespace

// The chunk is a package count followed by that many offsets, where 0 stands for an empty slot.
// The hooks are set before any check, so after a failed load a lookup still gets its answer, -1,
// from an empty tree.
bool Extension_Load(uint8_t* chunk, uint32_t length, uint8_t*) {
  s_packages.clear();
  Function_SetExtensionFind(&Extension_FindFunctionId);
  Function_SetExtensionCall(&Extension_Call);
  if (length < 4) return GameData_Fail("the EXTN chunk is too short for its package count");
  const uint32_t count = Bytes_U32(chunk);
  // Computed in 64 bits: a count of 0x40000000 times 4 would be 0 in 32 bits and pass.
  if (4 + 4 * uint64_t(count) > length)
    return GameData_Fail("the EXTN chunk's %u package offsets do not fit the chunk", count);
  s_packages.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    // The table is read from the chunk, but each offset counts from the start of the file, as the
    // GameData readers expect.
    const uint32_t offset = Bytes_U32(chunk + 4 + 4 * size_t(i));
    if (offset == 0) continue;
    s_packages[i] = std::make_unique<CExtensionPackage>();
    if (!ReadPackage(s_packages[i].get(), offset)) return false;
  }
  return true;
}

// Gives the id as the file has it, without FUNCTION_ID_EXTENSION added. When a package's first
// match has a negative id, the search goes on with the next package.
int32_t Extension_FindFunctionId(const char* name) {
  if (!name) return -1;
  for (const std::unique_ptr<CExtensionPackage>& package : s_packages) {
    if (!package) continue;
    int32_t id = -1;
    ForEachFunction(package.get(), [&](const CExtensionFunction* f) {
      if (f->GetName() != name) return true;
      id = f->GetId();
      return false;
    });
    if (id >= 0) return id;
  }
  return -1;
}

// The function stays owned by the tree, and the pointer dies with its package. With duplicate
// names the first in file order is found.
CExtensionFunction* Extension_FindFunction(const CExtensionPackage* package, const char* name) {
  if (!package || !name) return nullptr;
  CExtensionFunction* found = nullptr;
  for (int32_t j = 0; j < package->GetFileCount() && !found; ++j) {
    const CExtensionFile* file = package->GetFile(j);
    for (int32_t k = 0; k < file->GetFunctionCount() && !found; ++k)
      if (file->GetFunction(k)->GetName() == name) found = file->GetFunction(k);
  }
  return found;
}

int32_t Extension_PackageCount() { return static_cast<int32_t>(s_packages.size()); }

// Null can mean an index out of range or an empty slot, so callers counting up to
// Extension_PackageCount must test it.
CExtensionPackage* Extension_GetPackage(int32_t i) {
  return i >= 0 && static_cast<size_t>(i) < s_packages.size() ? s_packages[size_t(i)].get() : nullptr;
}

bool Extension_Prepare() {
  // Passed as untyped addresses, so the compiler cannot check the signatures: a changed parameter
  // in one of these functions must be matched where they are called.
  DLL_SetCallbacks(reinterpret_cast<void*>(&Async_PostEvent), reinterpret_cast<void*>(&DsMap_CreateWithPairs),
                   reinterpret_cast<void*>(&Extension_DsMapAddDouble),
                   reinterpret_cast<void*>(&Extension_DsMapAddString));
  for (std::unique_ptr<CExtensionPackage>& package : s_packages)
    if (package && package->GetName() == "QuboGames") package.reset();
  s_largestId = 0;
  for (const std::unique_ptr<CExtensionPackage>& package : s_packages)
    if (package)
      ForEachFunction(package.get(), [](const CExtensionFunction* f) {
        if (f->GetId() > s_largestId) s_largestId = f->GetId();
        return true;
      });
  // Ids 3, 7 and -1 give a largest id of 7 and 8 entries. The search starts from 0, so there is at
  // least one entry even without functions.
  s_table.assign(size_t(s_largestId) + 1, TableEntry{});
  for (const std::unique_ptr<CExtensionPackage>& package : s_packages) {
    if (!package) continue;
    for (int32_t j = 0; j < package->GetFileCount(); ++j) {
      const CExtensionFile* file = package->GetFile(j);
      for (int32_t k = 0; k < file->GetFunctionCount(); ++k) {
        const CExtensionFunction* f = file->GetFunction(k);
        if (f->GetId() < 0) continue;  // no table entry carries a negative id
        // When two functions share an id, the one visited last keeps the entry.
        TableEntry& entry = s_table[size_t(f->GetId())];
        entry.dll = DefineFunction(file, f);
        // Set even when the definition failed, so a call to such a function returns 0 instead of
        // counting as unknown.
        entry.kind = kCallKindDLL;
      }
    }
  }
  return true;
}

// False means the id is not in the table, and result is untouched. True means the call was
// answered, though the library may not have been entered, in which case result is 0.
bool Extension_CallByIndex(int32_t id, int32_t argc, RValue* args, RValue* result) {
  if (id < 0 || id > s_largestId || static_cast<size_t>(id) >= s_table.size()) return false;
  const TableEntry& entry = s_table[size_t(id)];
  if (entry.kind != kCallKindDLL) return false;
  RValue_Free(result);
  // The answer for every early return below; only a completed library call replaces it.
  RValue_SetReal(result, 0.0);
  // Only a call with exactly the defined number of arguments enters the library.
  if (entry.dll < 0 || argc < 0 || argc > DLL_MAX_ARGUMENTS || argc != DLL_ArgumentCount(entry.dll) ||
      (argc > 0 && !args))
    return true;
  DLLArgument call[DLL_MAX_ARGUMENTS];
  for (int32_t i = 0; i < argc; ++i) {
    const RValue& v = args[i];
    switch (v.Kind()) {
      case VALUE_REAL:
      case VALUE_INT32:
      case VALUE_INT64:
      case VALUE_BOOL: call[i].real = Arg_GetReal(&v, 0); break;
      case VALUE_STRING: {
        const char* text = RValue_GetString(&v);
        call[i].text = text ? text : "";
        break;
      }
      default: break;  // 0.0 for a real argument, an empty text for a string one
    }
    // A number given for a string argument is not converted: 5 arrives as an empty text.
    if (DLL_ArgumentType(entry.dll, i) == DLL_TYPE_STRING && v.Kind() != VALUE_STRING) call[i].text = "";
  }
  if (g_EngineOptions.ExternalCallsSuppressed) return true;  // "-ext": no library is entered
  DLLResult out;
  if (!DLL_Call(entry.dll, call, &out)) return true;
  if (out.type == DLL_TYPE_STRING) RValue_SetString(result, out.text.c_str());
  else RValue_SetReal(result, out.real);
  return true;
}

bool Extension_RunInitialisers() { return RunEach(true); }
// Runs in the same order as the initialisers, not in reverse.
bool Extension_RunFinalisers() { return RunEach(false); }

// Script-side ids are the table ids shifted by FUNCTION_ID_EXTENSION, so that base plus 5 calls
// entry 5. Lower ids belong to others and are declined; the two instances are not used.
bool Extension_Call(int32_t id, RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (id < FUNCTION_ID_EXTENSION) return false;
  return Extension_CallByIndex(id - FUNCTION_ID_EXTENSION, argc, args, result);
}
