// Text and binary file handles (file_text_*, file_bin_*), the single-file
// functions (file_open_*, file_read_*, file_write_*) and whole-file built-ins.
//
// Every name goes through the save-area and program-folder resolvers,
// including the single-file functions' names.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Code/RefString.h"
#include "Files/Code/RValue.h"
#include "Files/Function/Function_FileHandles.h"
#include "Files/Code/Function_Rows.h"
#include "Files/IO/FileAccess.h"
#include "Files/IO/LoadSave.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

namespace {

// Size of each handle table. The searches for a free slot start at 1, so handles run from 1 to 31
// and 0 is not a valid handle.
constexpr int kSlots = 32;

// One binary handle. `mode` is 0 for reading, 1 for writing and 2 for both; `name` is the resolved
// path, which file_bin_rewrite needs to open the file again.
struct BinSlot {
  std::string name;
  int mode = 0;
  LoadSaveFile* file = nullptr;
  bool open = false;
};
// One text handle. A slot is free when `state` is 0, so resetting it to TextSlot{} both clears it
// and releases the handle number.
struct TextSlot {
  std::string name;
  LoadSaveFile* file = nullptr;
  int state = 0;  // 0 closed, 1 reading, 2 writing
};

BinSlot s_bin[kSlots];
TextSlot s_text[kSlots];
// The single-file functions' file (text slot 0): a stream while reading; while
// writing, the text so far, which replaces the file whole when it is closed.
FILE* s_single = nullptr;
// 0 closed, 1 reading, 2 writing. `s_single` is set only in state 1; the path, text and append
// flag below matter only in state 2.
int s_singleState = 0;
std::string s_singlePath;
std::string s_singleText;
bool s_singleAppend = false;

// Releases whatever value the result already holds before a number replaces it. This lets a
// built-in set -1 first and the real answer later.
void SetReal(RValue* result, double d) {
  RValue_Free(result);
  RValue_SetReal(result, d);
}

// Runs a resolver on a stack buffer and returns the path as a string. Callers take an empty string
// to mean there is no usable path.
std::string Resolve(int (*resolver)(char*, size_t, const char*), const char* name) {
  char path[FILE_PATH_MAX];
  resolver(path, sizeof path, name);
  return path;
}

// Save area when the file is there, else the program folder; empty when neither holds it.
std::string ResolveRead(const char* name) {
  // The save area is asked first, so a file the game has written hides the one of the same name in
  // the program folder.
  if (File_SaveExists(name)) return Resolve(File_SavePath, name);
  if (File_BundleExists(name)) return Resolve(File_BundlePath, name);
  return {};
}

// Finds a slot but does not claim it: the caller sets `state` once its file is open, so a failed
// open uses up no handle. Reports an error and returns -1 when slots 1 to 31 are all taken.
int FreeTextSlot() {
  for (int i = 1; i < kSlots; ++i)
    if (s_text[i].state == 0) return i;
  Error_Report("Cannot open another file (maximum exceeded).");
  return -1;
}

int FreeBinSlot() {
  for (int i = 1; i < kSlots; ++i)
    if (!s_bin[i].open) return i;
  Error_Report("Cannot open another file (maximum exceeded).");
  return -1;
}

// Turns the first argument into a slot, or reports `message` and returns null. The slot must be in
// exactly the `state` asked for, so reading from a handle opened for writing fails in the same way
// as using a closed one.
TextSlot* TextArg(RValue* args, int state, const char* message) {
  const int32_t h = Arg_GetInt32(args, 0);
  if (h < 1 || h >= kSlots || s_text[h].state != state || !s_text[h].file) {
    Error_Report("%s", message);
    return nullptr;
  }
  return &s_text[h];
}

// Checks that the handle is open but not its mode; file_bin_read_byte and file_bin_write_byte test
// that themselves.
BinSlot* BinArg(RValue* args, const char* message) {
  const int32_t h = Arg_GetInt32(args, 0);
  if (h < 1 || h >= kSlots || !s_bin[h].open || !s_bin[h].file) {
    Error_Report("%s", message);
    return nullptr;
  }
  return &s_bin[h];
}

void CloseText(TextSlot& slot) {
  LoadSave_FClose(slot.file);
  slot = TextSlot{};
}

void CloseBin(BinSlot& slot) {
  LoadSave_FClose(slot.file);
  slot = BinSlot{};
}

void LogFailedOpen(const char* name) {
  g_ReleaseConsole->Output("ERROR!!! :: Failed to open file: %s\n", name ? name : "");
}

// ---- text handles ----

TESSARO_BUILTIN(F_FileTextOpenRead) {
  // Set first so that each early return below reports failure to the script as -1.
  SetReal(result, -1);
  const char* name = Arg_GetString(args, 0);
  const std::string path = name ? ResolveRead(name) : std::string();
  if (path.empty()) {
    LogFailedOpen(name);
    return;
  }
  // The slot is looked for before the file is opened, so a full table leaves no open file behind
  // to be closed.
  const int slot = FreeTextSlot();
  if (slot < 0) return;
  LoadSaveFile* f = LoadSave_FOpen(path.c_str(), "rt");
  if (!f) {
    LogFailedOpen(path.c_str());
    return;
  }
  s_text[slot].name = path;
  s_text[slot].file = f;
  s_text[slot].state = 1;
  SetReal(result, slot);
}

// Shared by file_text_open_write and file_text_open_append. The path comes from the save-area
// resolver alone, so the program folder's file is not changed.
void OpenTextWrite(RValue* result, RValue* args, bool append) {
  SetReal(result, -1);
  const char* name = Arg_GetString(args, 0);
  const std::string path = name ? Resolve(File_SavePath, name) : std::string();
  if (path.empty()) {
    LogFailedOpen(name);
    return;
  }
  const int slot = FreeTextSlot();
  if (slot < 0) return;
  // The copy is made only while the save area has no such file. The next append finds the copy
  // there and adds to it, so earlier additions are not overwritten.
  if (append && !File_SaveExists(name) && File_BundleExists(name)) {
    // Append to a save-area copy of the program folder's file.
    size_t size = 0;
    if (char* data = File_ReadBundleFile(name, &size)) {
      File_WriteSaveFile(name, data, size);
      MemoryManager_Free(data);
    }
  }
  // The folders of the path are created before the open, so that a name with a new subfolder can
  // be used.
  File_CreateDirectoryForPath(path.c_str());
  LoadSaveFile* f = LoadSave_FOpen(path.c_str(), append ? "a+" : "w");
  if (!f) {
    LogFailedOpen(path.c_str());
    return;
  }
  s_text[slot].name = path;
  s_text[slot].file = f;
  s_text[slot].state = 2;
  SetReal(result, slot);
}

TESSARO_BUILTIN(F_FileTextOpenWrite) {
  OpenTextWrite(result, args, false);
}
TESSARO_BUILTIN(F_FileTextOpenAppend) {
  OpenTextWrite(result, args, true);
}

TESSARO_BUILTIN(F_FileTextOpenFromString) {
  SetReal(result, -1);
  // A value of another type is refused rather than converted to text.
  if (args[0].Kind() != VALUE_STRING) {
    g_ReleaseConsole->Output("ERROR!!! :: wrong type for filename\n");
    return;
  }
  const int slot = FreeTextSlot();
  if (slot < 0) return;
  const RefString* s = args[0].pRefString;
  // A null string counts as length 0 and opens as an empty file.
  const int32_t n = s && s->m_pString ? static_cast<int32_t>(s->m_size) : 0;
  auto* f = new LoadSaveFile();
  f->buffer = new Buffer_Standard(n > 0 ? n : 0, BUFFER_GROW, 1);
  if (n > 0) f->buffer->WriteBlockAt(s->m_pString, n, 0, -1, 0);
  // Puts the read position at the first character, whatever the write above did to it.
  f->buffer->m_Position = 0;
  f->text = true;
  // There is no path behind this handle, so a fixed name fills the field. State 1 makes it
  // readable by the file_text_read functions and refused by the writing ones.
  s_text[slot].name = "FileFromString";
  s_text[slot].file = f;
  s_text[slot].state = 1;
  SetReal(result, slot);
}

// Only a number outside 1 to 31 is an error. Closing a handle in that range which is already
// closed does nothing.
TESSARO_BUILTIN(F_FileTextClose) {
  const int32_t h = Arg_GetInt32(args, 0);
  if (h < 1 || h >= kSlots) {
    Error_Report("Trying to close text file that has not been opened.");
    return;
  }
  if (s_text[h].state != 0) CloseText(s_text[h]);
}

constexpr const char* kNotReading = "File is not opened for reading.";
constexpr const char* kNotWriting = "File not opened for writing.";

// Reads up to the line end but leaves the line end in the file, for file_text_readln to consume.
// With "ab\ncd", the first call gives "ab", a second gives "" because it meets the same '\n'
// again, file_text_readln then returns "\n", and the next call gives "cd".
TESSARO_BUILTIN(F_FileTextReadString) {
  TextSlot* slot = TextArg(args, 1, kNotReading);
  if (!slot) return;
  LoadSaveFile* f = slot->file;
  std::string text;
  while (!LoadSave_FEof(f)) {
    const int c = LoadSave_FGetC(f);
    if (c == '\r' || c == '\n') {
      // Steps back over the line-end character just read (origin 1 is the current position).
      LoadSave_FSeek(f, -1, 1);
      break;
    }
    // A byte of 255 is left out of the text and reading goes on; file_text_readln keeps such
    // bytes.
    if (c != 255) text.push_back(static_cast<char>(c));
  }
  RValue_SetStringN(result, text.data(), static_cast<int32_t>(text.size()));
}

// Returns the rest of the line with its '\n' included. A '\r' does not end the line and stays in
// the text, and the last line may come back without a '\n'.
TESSARO_BUILTIN(F_FileTextReadln) {
  TextSlot* slot = TextArg(args, 1, kNotReading);
  if (!slot) return;
  std::string text;
  while (!LoadSave_FEof(slot->file)) {
    const int c = LoadSave_FGetC(slot->file);
    text.push_back(static_cast<char>(c));
    if (c == '\n') break;
  }
  RValue_SetStringN(result, text.data(), static_cast<int32_t>(text.size()));
}

TESSARO_BUILTIN(F_FileTextReadReal) {
  TextSlot* slot = TextArg(args, 1, kNotReading);
  if (!slot) return;
  // Starts at 0, which is the result when the scan stores no number.
  double d = 0;
  LoadSave_FScanReal(slot->file, &d);
  SetReal(result, d);
}

TESSARO_BUILTIN(F_FileTextEof) {
  TextSlot* slot = TextArg(args, 1, kNotReading);
  if (slot) SetReal(result, LoadSave_FEof(slot->file) ? 1 : 0);
}

TESSARO_BUILTIN(F_FileTextEoln) {
  TextSlot* slot = TextArg(args, 1, kNotReading);
  if (slot) SetReal(result, LoadSave_FEoln(slot->file) ? 1 : 0);
}

TESSARO_BUILTIN(F_FileTextWriteString) {
  TextSlot* slot = TextArg(args, 2, kNotWriting);
  if (slot) LoadSave_FPuts(slot->file, Arg_GetString(args, 1));
}

TESSARO_BUILTIN(F_FileTextWriteReal) {
  TextSlot* slot = TextArg(args, 2, kNotWriting);
  if (!slot) return;
  char number[64];
  // "%g" keeps six significant digits, so 1234567 is written as "1.23457e+06". The trailing space
  // separates numbers written in a row: 1 and then 2 give "1 2 " and not "12".
  std::snprintf(number, sizeof number, "%g ", Arg_GetReal(args, 1));
  LoadSave_FPuts(slot->file, number);
}

TESSARO_BUILTIN(F_FileTextWriteln) {
  TextSlot* slot = TextArg(args, 2, kNotWriting);
  // Writes the line end alone; the text of the line goes through file_text_write_string first.
  if (slot) LoadSave_FPuts(slot->file, "\n");
}

// ---- binary handles ----

TESSARO_BUILTIN(F_FileBinOpen) {
  SetReal(result, -1);
  const char* name = Arg_GetString(args, 0);
  const int32_t mode = Arg_GetInt32(args, 1);
  std::string path = name ? ResolveRead(name) : std::string();
  // A name found in neither place becomes a save-area path, so that the writing modes can create a
  // new file.
  if (path.empty() && name) path = Resolve(File_SavePath, name);
  if (path.empty() && mode == 0) {
    g_ReleaseConsole->Output("Error opening binary file %s\n", name ? name : "");
    return;
  }
  const int slot = FreeBinSlot();
  if (slot < 0) return;
  // Any mode other than 0 and 1 counts as read-write: 2, 7 and -1 all become 2.
  const int useMode = mode == 0 ? 0 : mode == 1 ? 1 : 2;
  if (useMode == 2 && !File_SaveExists(name) && File_BundleExists(name)) {
    // A read-write handle of a program-folder file works on a save-area copy.
    size_t size = 0;
    if (char* data = File_ReadBundleFile(name, &size)) {
      File_WriteSaveFile(name, data, size);
      MemoryManager_Free(data);
    }
  }
  if (useMode != 0) {
    // Writes always land in the save area.
    path = name ? Resolve(File_SavePath, name) : std::string();
    if (!path.empty()) File_CreateDirectoryForPath(path.c_str());
  }
  LoadSaveFile* f = path.empty() ? nullptr : LoadSave_FOpen(path.c_str(), useMode == 0 ? "rb" : useMode == 1 ? "wb" : "rb+");
  if (!f) {
    g_ReleaseConsole->Output("Error opening binary file %s\n", name ? name : "");
    return;
  }
  s_bin[slot].name = path;
  s_bin[slot].mode = useMode;
  s_bin[slot].file = f;
  s_bin[slot].open = true;
  SetReal(result, slot);
}

TESSARO_BUILTIN(F_FileBinRewrite) {
  BinSlot* slot = BinArg(args, "Trying to rewrite unopened file.");
  if (!slot) return;
  // Takes its own copy of the path, then closes the file before the same path is opened again with
  // "wb+".
  const std::string path = slot->name;
  LoadSave_FClose(slot->file);
  slot->file = LoadSave_FOpen(path.c_str(), "wb+");
  // The handle counts as write-only from here on, so file_bin_read_byte reports an error on it.
  slot->mode = 1;
  // Without this reset the slot would stay marked open with no file: BinArg would refuse it, even
  // for closing, and FreeBinSlot would not hand it out again.
  if (!slot->file) *slot = BinSlot{};
}

TESSARO_BUILTIN(F_FileBinClose) {
  BinSlot* slot = BinArg(args, "Trying to close unopened file.");
  if (slot) CloseBin(*slot);
}

TESSARO_BUILTIN(F_FileBinPosition) {
  BinSlot* slot = BinArg(args, "File is not opened.");
  if (slot) SetReal(result, static_cast<double>(LoadSave_FTell(slot->file)));
}

// Measures the file by seeking to its end, then restores the position. At position 3 of a 10-byte
// file, the seek gives 10, the handle goes back to 3 and the script gets 10.
TESSARO_BUILTIN(F_FileBinSize) {
  BinSlot* slot = BinArg(args, "File is not opened.");
  if (!slot) return;
  const size_t at = LoadSave_FTell(slot->file);
  const size_t size = LoadSave_FSeek(slot->file, 0, 2);
  LoadSave_FSeek(slot->file, static_cast<int64_t>(at), 0);
  SetReal(result, static_cast<double>(size));
}

TESSARO_BUILTIN(F_FileBinSeek) {
  BinSlot* slot = BinArg(args, "File is not opened.");
  if (!slot) return;
  const int64_t at = Arg_GetInt64(args, 1);
  // A negative position is taken as the start of the file.
  LoadSave_FSeek(slot->file, at < 0 ? 0 : at, 0);
}

TESSARO_BUILTIN(F_FileBinReadByte) {
  SetReal(result, 0);
  BinSlot* slot = BinArg(args, "File is not opened.");
  if (!slot) return;
  uint8_t byte = 0;
  // The mode is tested first, so nothing is read from a write-only handle. Reading past the end
  // ends here too: an error is reported and the result stays 0.
  if (slot->mode == 1 || LoadSave_FRead(&byte, 1, 1, slot->file) != 1) {
    Error_Report("Error reading byte.");
    return;
  }
  SetReal(result, byte);
}

TESSARO_BUILTIN(F_FileBinWriteByte) {
  BinSlot* slot = BinArg(args, "File is not opened.");
  // Writing to a handle opened for reading is ignored without an error.
  if (!slot || slot->mode == 0) return;
  // Keeps the low eight bits: 256 writes 0, 257 writes 1 and -1 writes 255.
  const uint8_t byte = static_cast<uint8_t>(Arg_GetInt64(args, 1) & 0xFF);
  LoadSave_FWrite(&byte, 1, 1, slot->file);
}

// ---- single-file functions ----

// An append keeps what the file held when it is closed, then the new text.
void WriteSingle() {
  std::string whole;
  if (s_singleAppend) {
    size_t size = 0;
    // The old contents are read at closing time, not when the file was opened. When there are none
    // to read, the file gets just the new text.
    if (char* old = File_ReadWholeUtf8(s_singlePath.c_str(), &size)) {
      whole.assign(old, size);
      MemoryManager_Free(old);
    }
  }
  whole += s_singleText;
  File_WriteWholeUtf8(s_singlePath.c_str(), whole.data(), whole.size());
}

// Ends whatever the single file was doing and returns it to state 0. WriteSingle must run before
// the clearing below, since it uses the path, the text and the append flag. A file opened for
// writing is written here even if no text was added.
void CloseSingle() {
  if (s_single) std::fclose(s_single);
  if (s_singleState == 2) WriteSingle();
  s_single = nullptr;
  s_singleState = 0;
  s_singlePath.clear();
  s_singleText.clear();
  // clear() may keep the memory allocated; this asks for it to be given back after a large file.
  s_singleText.shrink_to_fit();
  s_singleAppend = false;
}

TESSARO_BUILTIN(F_FileOpenRead) {
  // Runs before the name is looked at, so text waiting from an earlier file_open_write reaches the
  // disk even if this open fails.
  CloseSingle();
  const char* name = Arg_GetString(args, 0);
  const std::string path = name ? ResolveRead(name) : std::string();
  // A file that can't be found is not reported here; the script meets the error at its first read,
  // from SingleReading.
  if (path.empty() || !File_Exists(path.c_str())) return;
  s_single = File_OpenUtf8(path.c_str(), "rt");
  if (s_single) s_singleState = 1;
}

// Only notes the path and the mode. Nothing is created or changed on disk until CloseSingle, so
// the file does not show the new text before then.
void OpenSingleWrite(RValue* args, bool append, const char* message) {
  CloseSingle();
  const char* name = Arg_GetString(args, 0);
  if (!name || !*name) {
    Error_Report("%s", message);
    return;
  }
  const std::string path = Resolve(File_SavePath, name);
  if (path.empty()) return;
  s_singlePath = path;
  s_singleAppend = append;
  s_singleState = 2;
}

TESSARO_BUILTIN(F_FileOpenWrite) {
  OpenSingleWrite(args, false, "Error opening file for writing.");
}
TESSARO_BUILTIN(F_FileOpenAppend) {
  OpenSingleWrite(args, true, "Error opening file for appending.");
}
TESSARO_BUILTIN(F_FileClose) { CloseSingle(); }

// Guard for the single-file readers: reports `message` and returns false unless a stream is open
// for reading.
bool SingleReading(const char* message) {
  if (s_singleState == 1 && s_single) return true;
  Error_Report("%s", message);
  return false;
}
bool SingleWriting() {
  if (s_singleState == 2) return true;
  Error_Report("File not opened for writing.");
  return false;
}

// Unlike file_text_read_string, this consumes the line end and leaves it out of the result:
// "ab\r\ncd" gives "ab" and then "cd". One call returns at most 1024 characters, and the next
// carries on within the same line.
TESSARO_BUILTIN(F_FileReadString) {
  if (!SingleReading("File not opened for reading.")) return;
  std::string text;
  for (int i = 0; i < 1024; ++i) {
    const int c = std::fgetc(s_single);
    if (c == EOF || c == '\n') break;
    if (c == '\r') {
      const int next = std::fgetc(s_single);
      // A '\r' ends the line on its own as well. The character after it then belongs to the next
      // line and is put back.
      if (next != '\n' && next != EOF) std::ungetc(next, s_single);
      break;
    }
    text.push_back(static_cast<char>(c));
  }
  RValue_SetStringN(result, text.data(), static_cast<int32_t>(text.size()));
}

// Keeps the '\n' in the result, and the limit of 1024 characters includes it.
TESSARO_BUILTIN(F_FileReadln) {
  if (!SingleReading("File not opened for reading.")) return;
  std::string text;
  for (int i = 0; i < 1024; ++i) {
    const int c = std::fgetc(s_single);
    if (c == EOF) break;
    text.push_back(static_cast<char>(c));
    if (c == '\n') break;
  }
  RValue_SetStringN(result, text.data(), static_cast<int32_t>(text.size()));
}

TESSARO_BUILTIN(F_FileReadReal) {
  if (!SingleReading("File not opened for reading.")) return;
  double d = 0;
  // fscanf skips white space first, line ends included, so numbers on separate lines can be read
  // one after another. Text that is not a number gives 0.
  if (std::fscanf(s_single, "%lf", &d) != 1) d = 0;
  SetReal(result, d);
}

TESSARO_BUILTIN(F_FileEof) {
  if (!SingleReading("File is not opened for reading.")) return;
  // C streams notice the end only after a read has failed, so one character is read to find out
  // and then put back.
  const int c = std::fgetc(s_single);
  if (c != EOF) std::ungetc(c, s_single);
  SetReal(result, c == EOF ? 1 : 0);
}

TESSARO_BUILTIN(F_FileWriteString) {
  if (!SingleWriting()) return;
  const char* text = Arg_GetString(args, 0);
  if (text) s_singleText += text;
}
TESSARO_BUILTIN(F_FileWriteReal) {
  if (!SingleWriting()) return;
  char text[400];  // the largest double has 309 digits
  // Pads to at least ten characters with four decimals: 3.5 becomes four spaces and "3.5000". The
  // padding keeps short numbers apart when they are written in a row.
  std::snprintf(text, sizeof text, "%10.4f", Arg_GetReal(args, 0));
  s_singleText += text;
}
TESSARO_BUILTIN(F_FileWriteln) {
  if (SingleWriting()) s_singleText += '\n';
}

// ---- whole files ----

TESSARO_BUILTIN(F_FileExists) {
  const char* name = Arg_GetString(args, 0);
  SetReal(result, name && (File_BundleExists(name) || File_SaveExists(name)) ? 1 : 0);
}

TESSARO_BUILTIN(F_FileDelete) {
  const char* name = Arg_GetString(args, 0);
  // Deletes from the save area only. A file that exists just in the program folder gives 0, and
  // file_exists goes on finding it.
  SetReal(result, name && File_SaveExists(name) && File_DeleteSaveFile(name) ? 1 : 0);
}

TESSARO_BUILTIN(F_FileRename) {
  const char* from = Arg_GetString(args, 0);
  const char* to = Arg_GetString(args, 1);
  // Both names are save-area names, so a file that exists only in the program folder can't be
  // renamed.
  if (!from || !to || !File_SaveExists(from)) {
    SetReal(result, 0);
    return;
  }
  const std::string a = Resolve(File_SavePath, from);
  const std::string b = Resolve(File_SavePath, to);
  SetReal(result, !a.empty() && !b.empty() && File_RenameUtf8(a.c_str(), b.c_str()) ? 1 : 0);
}

// Returns 0 on success and -1 on failure, unlike file_rename and file_delete, where 1 is success.
TESSARO_BUILTIN(F_FileCopy) {
  SetReal(result, -1);
  const char* from = Arg_GetString(args, 0);
  const char* to = Arg_GetString(args, 1);
  size_t size = 0;
  char* data = nullptr;
  // Reads the save area's version if there is one, else the program folder's; the copy goes to the
  // save area.
  if (from) data = File_SaveExists(from) ? File_ReadSaveFile(from, &size) : File_ReadBundleFile(from, &size);
  if (!data) {
    g_ReleaseConsole->Output("Unable to open source file %s\n", from ? from : "");
    return;
  }
  const bool ok = to && File_WriteSaveFile(to, data, size);
  // Freed before the outcome is tested, so that both the failure and the success path release it.
  MemoryManager_Free(data);
  if (!ok) {
    g_ReleaseConsole->Output("Unable to open destination file %s\n", to ? to : "");
    return;
  }
  SetReal(result, 0);
}

// The last number is the count of arguments. The file_text and file_bin functions that work on an
// open file take its handle first, while the single-file ones take none, hence the zeros.
constexpr BuiltinRow kRows[] = {
    {"file_bin_open", &F_FileBinOpen, 2},
    {"file_bin_rewrite", &F_FileBinRewrite, 1},
    {"file_bin_close", &F_FileBinClose, 1},
    {"file_bin_position", &F_FileBinPosition, 1},
    {"file_bin_size", &F_FileBinSize, 1},
    {"file_bin_seek", &F_FileBinSeek, 2},
    {"file_bin_read_byte", &F_FileBinReadByte, 1},
    {"file_bin_write_byte", &F_FileBinWriteByte, 2},
    {"file_text_open_from_string", &F_FileTextOpenFromString, 1},
    {"file_text_open_read", &F_FileTextOpenRead, 1},
    {"file_text_open_write", &F_FileTextOpenWrite, 1},
    {"file_text_open_append", &F_FileTextOpenAppend, 1},
    {"file_text_close", &F_FileTextClose, 1},
    {"file_text_read_string", &F_FileTextReadString, 1},
    {"file_text_read_real", &F_FileTextReadReal, 1},
    {"file_text_readln", &F_FileTextReadln, 1},
    {"file_text_eof", &F_FileTextEof, 1},
    {"file_text_eoln", &F_FileTextEoln, 1},
    {"file_text_write_string", &F_FileTextWriteString, 2},
    {"file_text_write_real", &F_FileTextWriteReal, 2},
    {"file_text_writeln", &F_FileTextWriteln, 1},
    {"file_open_read", &F_FileOpenRead, 1},
    {"file_open_write", &F_FileOpenWrite, 1},
    {"file_open_append", &F_FileOpenAppend, 1},
    {"file_close", &F_FileClose, 0},
    {"file_read_string", &F_FileReadString, 0},
    {"file_read_real", &F_FileReadReal, 0},
    {"file_readln", &F_FileReadln, 0},
    {"file_eof", &F_FileEof, 0},
    {"file_write_string", &F_FileWriteString, 1},
    {"file_write_real", &F_FileWriteReal, 1},
    {"file_writeln", &F_FileWriteln, 0},
    {"file_exists", &F_FileExists, 1},
    {"file_delete", &F_FileDelete, 1},
    {"file_rename", &F_FileRename, 2},
    {"file_copy", &F_FileCopy, 2},
};

}  // namespace

void FileHandles_Reset() {
  // Handles left open are dropped unwritten.
  for (int i = 0; i < kSlots; ++i) {
    // Clearing the flag before the close is what keeps LoadSave_FClose from writing the file out.
    if (s_bin[i].file) s_bin[i].file->write = false;
    if (s_text[i].file) s_text[i].file->write = false;
    CloseBin(s_bin[i]);
    CloseText(s_text[i]);
  }
  // CloseSingle writes the collected text only in state 2, so leaving that state first discards
  // it.
  if (s_singleState == 2) s_singleState = 0;
  CloseSingle();
}

void FileHandles_RegisterFunctions() {
  // Clears the tables before the rows are added, so registering again does not start with handles
  // from the earlier run.
  FileHandles_Reset();
  Function_AddRows(kRows);
}

void File_CloseAll() {
  for (int i = 1; i < kSlots; ++i)
    if (s_bin[i].open) CloseBin(s_bin[i]);
  // Text handles still open at shutdown are not written; their memory is released.
  for (int i = 1; i < kSlots; ++i) {
    if (s_text[i].file) {
      s_text[i].file->write = false;
      CloseText(s_text[i]);
    }
  }
  // The single file differs from the text handles here: its state is left alone, so text still
  // waiting is written to disk.
  CloseSingle();
}
