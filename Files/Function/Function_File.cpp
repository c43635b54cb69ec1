// The file built-in family: this file holds the ini_* built-ins over the one
// INI file that scripts keep open at a time, and File_RegisterFunctions, which
// registers the whole family (file handles, folders, INI, HTTP, JSON, zip,
// CSV and saved games) from the files that hold the rest.
#include <cstdio>
#include <cstdlib>

#include "Files/Base/IniFile.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Code/RefString.h"
#include "Files/Code/RValue.h"
#include "Files/Function/Function_DsRoutines.h"
#include "Files/Function/Function_Families.h"
#include "Files/Function/Function_Directory.h"
#include "Files/Function/Function_FileHandles.h"
#include "Files/Function/Function_Http.h"
#include "Files/Code/Function_Rows.h"
#include "Files/Run/Run_GameSave.h"
#include "Files/Run/Run_Requests.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr const char* kReadUndefined = "Trying to read from undefined INI file";
constexpr const char* kWriteUndefined = "Trying to write to undefined INI file";
constexpr const char* kChangeUndefined = "Trying to change undefined INI file";

// Scripts get a truth value as a real, 1.0 or 0.0.
void SetBool(RValue* result, bool b) { RValue_SetReal(result, b ? 1.0 : 0.0); }

// Serialises the open INI file (writing it when changed), destroys it and
// gives its text to `result` when one is asked for.
void CloseIni(RValue* result) {
  // Closing with no file open is not an error: ini_close then returns an empty string.
  if (!g_IniFile) {
    if (result) RValue_SetString(result, "");
    return;
  }
  // The text has to be taken before the delete below. It belongs to this function, which gives it
  // back through MemoryManager_Free once the result is set.
  char* text = g_IniFile->Serialise();
  if (result) RValue_SetString(result, text);
  MemoryManager_Free(text);
  delete g_IniFile;
  // The other built-ins test this pointer to learn whether a file is open, so it must not outlive
  // the object.
  g_IniFile = nullptr;
}

TESSARO_BUILTIN(F_IniOpen) {
  const char* name = Arg_GetString(args, 0);
  // A missing or empty name returns before CloseIni, so the INI file opened earlier stays open.
  if (!name || !*name) return;
  CloseIni(nullptr);
  g_IniFile = new IniFile(name, false);
}

// Unlike ini_open, this closes the current file whatever the argument is; a null text opens an
// empty INI.
TESSARO_BUILTIN(F_IniOpenFromString) {
  const char* text = Arg_GetString(args, 0);
  CloseIni(nullptr);
  g_IniFile = new IniFile();
  g_IniFile->LoadFromString(text ? text : "");
}

TESSARO_BUILTIN(F_IniClose) { CloseIni(result); }

TESSARO_BUILTIN(F_IniReadString) {
  if (!g_IniFile) {
    Error_Report("%s", kReadUndefined);
    return;
  }
  const char* section = Arg_GetString(args, 0);
  const char* key = Arg_GetString(args, 1);
  if (IniKey* k = g_IniFile->FindKey(section, key)) {
    RValue_SetString(result, k->value);
    return;
  }
  // The default may be of any type and is returned as text, so a numeric default comes back as a
  // string. The buffer is freed only after the result has been set from it.
  TextBuffer text;
  RValue_ToText(&text, &args[2]);
  RValue_SetString(result, text.Text());
  text.Free();
}

TESSARO_BUILTIN(F_IniReadReal) {
  if (!g_IniFile) {
    Error_Report("%s", kReadUndefined);
    // The default is still returned after the error here, whereas ini_read_string leaves its
    // result untouched.
    RValue_SetReal(result, Arg_GetReal(args, 2));
    return;
  }
  const char* section = Arg_GetString(args, 0);
  const char* key = Arg_GetString(args, 1);
  if (IniKey* k = g_IniFile->FindKey(section, key)) {
    // The default stands in for a missing key, not for a bad value: atof turns "12abc" into 12 and
    // "abc" into 0.
    RValue_SetReal(result, std::atof(k->value));
    return;
  }
  RValue_SetReal(result, Arg_GetReal(args, 2));
}

TESSARO_BUILTIN(F_IniWriteString) {
  if (!g_IniFile) {
    Error_Report("%s", kWriteUndefined);
    return;
  }
  g_IniFile->Write(Arg_GetString(args, 0), Arg_GetString(args, 1), Arg_GetString(args, 2));
}

TESSARO_BUILTIN(F_IniWriteReal) {
  if (!g_IniFile) {
    Error_Report("%s", kWriteUndefined);
    return;
  }
  // "%f" writes six decimals, so 0.1 is stored as "0.100000" and 0.0000001 as "0.000000". The
  // largest double needs 309 digits, a sign, the point and six decimals, 317 characters, which
  // fits.
  char number[512];
  std::snprintf(number, sizeof number, "%f", Arg_GetReal(args, 2));
  g_IniFile->Write(Arg_GetString(args, 0), Arg_GetString(args, 1), number);
}

TESSARO_BUILTIN(F_IniKeyExists) {
  if (!g_IniFile) {
    Error_Report("%s", kReadUndefined);
    return;
  }
  SetBool(result, g_IniFile->FindKey(Arg_GetString(args, 0), Arg_GetString(args, 1)) != nullptr);
}

TESSARO_BUILTIN(F_IniSectionExists) {
  if (!g_IniFile) {
    Error_Report("%s", kReadUndefined);
    return;
  }
  SetBool(result, g_IniFile->FindSection(Arg_GetString(args, 0)) != nullptr);
}

TESSARO_BUILTIN(F_IniKeyDelete) {
  if (!g_IniFile) {
    Error_Report("%s", kChangeUndefined);
    return;
  }
  SetBool(result, g_IniFile->DeleteKey(Arg_GetString(args, 0), Arg_GetString(args, 1)));
}

TESSARO_BUILTIN(F_IniSectionDelete) {
  if (!g_IniFile) {
    Error_Report("%s", kChangeUndefined);
    return;
  }
  SetBool(result, g_IniFile->DeleteSection(Arg_GetString(args, 0)));
}

// The last number of a row is the count of arguments its function reads, such as section, key and
// default for the 3 of ini_read_string.
constexpr BuiltinRow kIniRows[] = {
    {"ini_open_from_string", &F_IniOpenFromString, 1},
    {"ini_open", &F_IniOpen, 1},
    {"ini_close", &F_IniClose, 0},
    {"ini_read_string", &F_IniReadString, 3},
    {"ini_read_real", &F_IniReadReal, 3},
    {"ini_write_string", &F_IniWriteString, 3},
    {"ini_write_real", &F_IniWriteReal, 3},
    {"ini_key_exists", &F_IniKeyExists, 2},
    {"ini_section_exists", &F_IniSectionExists, 1},
    {"ini_key_delete", &F_IniKeyDelete, 2},
    {"ini_section_delete", &F_IniSectionDelete, 1},
};

}  // namespace

void File_RegisterFunctions() {
  FileHandles_RegisterFunctions();
  Directory_RegisterFunctions();
  Function_AddRows(kIniRows);
  Http_RegisterFunctions();
  Json_RegisterFunctions();
  Zip_RegisterFunctions();
  LoadCsv_RegisterFunctions();
  GameSave_RegisterFunctions();
}
