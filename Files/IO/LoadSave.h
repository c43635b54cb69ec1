// The LoadSaveFile layer: stdio-like handles that hold the whole file in a
// grow buffer and write it back into the save area on close.
#pragma once

#include <cstddef>
#include <cstdint>

struct IBuffer;

struct LoadSaveFile {
  IBuffer* buffer = nullptr;  // a grow buffer (alignment 1) holding the whole file; owned
  bool text = false;
  char* name = nullptr;       // owned copy; null when no file stands behind the handle
  bool write = false;
};

// `name` is already resolved by the caller. Null when a file opened only for
// reading is missing.
LoadSaveFile* LoadSave_FOpen(const char* name, const char* mode);
void LoadSave_FClose(LoadSaveFile* f);
int LoadSave_FGetC(LoadSaveFile* f);
size_t LoadSave_FRead(void* dest, size_t elementSize, size_t count, LoadSaveFile* f);
size_t LoadSave_FWrite(const void* src, size_t elementSize, size_t count, LoadSaveFile* f);
size_t LoadSave_FPuts(LoadSaveFile* f, const char* text);
size_t LoadSave_FSeek(LoadSaveFile* f, int64_t offset, int origin);
size_t LoadSave_FTell(const LoadSaveFile* f);
bool LoadSave_FEof(const LoadSaveFile* f);
bool LoadSave_FEoln(const LoadSaveFile* f);
size_t LoadSave_FScanReal(LoadSaveFile* f, double* out);
