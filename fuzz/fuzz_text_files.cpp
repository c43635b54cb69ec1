// Fuzzes the readers of the file handles as scripts call them. Byte 0 says
// how the text is opened: bit 0 from a string (file_text_open_from_string)
// else from a file of the save area (file_text_open_read). Bytes 1 to 8 hold
// sixteen reads of four bits each, repeated for 512 calls: the text handle's readers (read_string, readln, read_real, eof,
// eoln), the single-file readers over the same file (read_string, readln,
// read_real, eof) and a binary handle's (read_byte, seek, position, size).
// The rest is the file. Every string read must lie inside what was read.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Function/Function_Families.h"
#include "Files/Function/Function_FileHandles.h"
#include "Files/IO/FileAccess.h"
#include "fuzz/FuzzSupport.h"

namespace {

enum Read : int {
  kTextString, kTextLine, kTextReal, kTextEof, kTextEoln,
  kSingleString, kSingleLine, kSingleReal, kSingleEof,
  kBinByte, kBinSeek, kBinPosition, kBinSize, kReadCount
};

const char* const kNames[kReadCount] = {
    "file_text_read_string", "file_text_readln", "file_text_read_real", "file_text_eof", "file_text_eoln",
    "file_read_string",      "file_readln",      "file_read_real",      "file_eof",      "file_bin_read_byte",
    "file_bin_seek",         "file_bin_position", "file_bin_size"};
BuiltinFunction* s_rows[kReadCount];
BuiltinFunction *s_openString, *s_openRead, *s_textClose, *s_binOpen, *s_binClose, *s_openSingle, *s_closeSingle;

// No scripts are loaded: a name found is a built-in row's index.
BuiltinFunction* Row(const char* name) {
  int32_t id = -1;
  BuiltinFunction* row = Code_Function_Find(name, &id) ? Function_GetRow(id) : nullptr;
  if (!row) std::abort();
  return row;
}

bool Prepare() {
  fuzz::SilenceConsoles();
  const std::string program = fuzz::PrivateFolder() + "program/", save = fuzz::PrivateFolder() + "save/";
  std::filesystem::create_directories(program);
  std::filesystem::create_directories(save);
  File_SetFolders(program, save, program);
  Function_Free();
  File_RegisterFunctions();
  for (int i = 0; i < kReadCount; ++i) s_rows[i] = Row(kNames[i]);
  s_openString = Row("file_text_open_from_string");
  s_openRead = Row("file_text_open_read");
  s_textClose = Row("file_text_close");
  s_binOpen = Row("file_bin_open");
  s_binClose = Row("file_bin_close");
  s_openSingle = Row("file_open_read");
  s_closeSingle = Row("file_close");
  g_ErrorSuppress = true;  // a read past the end reports an error: the script goes on
  return true;
}

RValue Call(BuiltinFunction* row, std::vector<RValue> args) {
  RValue result;
  RValue_SetUndefined(&result);
  {
    RunningBuiltinScope running(row);
    row->routine(&result, nullptr, nullptr, static_cast<int32_t>(args.size()), args.data());
  }
  for (RValue& a : args) RValue_Free(&a);
  return result;
}

RValue Text(const char* s, size_t n) {
  RValue v;
  RValue_Init(&v);
  RValue_SetStringN(&v, s, static_cast<int32_t>(n));
  return v;
}

double Real(RValue v) {
  const double d = v.Kind() == VALUE_REAL ? v.val : -1;
  RValue_Free(&v);
  return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = Prepare();
  (void)ready;
  if (size < 9) return 0;
  const uint8_t how = data[0];
  const uint8_t* reads = data + 1;
  const char* text = reinterpret_cast<const char*>(data + 9);
  const size_t length = size - 9;
  if (!File_WriteSaveFile("text.txt", text, length)) std::abort();
  g_ErrorRaised = false;

  const double handle = (how & 1) ? Real(Call(s_openString, {Text(text, length)}))
                                  : Real(Call(s_openRead, {Text("text.txt", 8)}));
  const double bin = Real(Call(s_binOpen, {Text("text.txt", 8), RValue_MakeReal(0)}));
  Call(s_openSingle, {Text("text.txt", 8)});
  if (handle < 1 || bin < 1) std::abort();

  for (int call = 0; call < 512; ++call) {
    const int read = ((reads[(call / 2) % 8] >> (4 * (call % 2))) & 15) % kReadCount;
    std::vector<RValue> args;
    if (read <= kTextEoln) args.push_back(RValue_MakeReal(handle));
    else if (read >= kBinByte) args.push_back(RValue_MakeReal(bin));
    if (read == kBinSeek) args.push_back(RValue_MakeReal(static_cast<double>(call % (length + 2))));
    RValue r = Call(s_rows[read], std::move(args));
    if (r.Kind() == VALUE_STRING) {
      const RefString* s = r.pRefString;
      const size_t n = s && s->m_pString ? static_cast<size_t>(s->m_size) : 0;
      if (n > length) __builtin_trap();  // more than the file holds
    }
    RValue_Free(&r);
  }
  Call(s_textClose, {RValue_MakeReal(handle)});
  Call(s_binClose, {RValue_MakeReal(bin)});
  Call(s_closeSingle, {});
  File_DeleteSaveFile("text.txt");
  g_ErrorRaised = false;
  return 0;
}
