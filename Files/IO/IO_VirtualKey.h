// Virtual keys: GUI rectangles that act as a keyboard key or a mouse button
// while a pointer is down inside them; also the input section of saved games.
#pragma once

#include <cstdint>

#include "Files/Code/Function.h"
#include "Files/Code/RValue.h"

class CInstance;
class IBuffer;
class IniFile;


constexpr int IO_VIRTUAL_KEY_COUNT = 128;
constexpr uint16_t IO_VIRTUAL_KEY_IN_USE = 1, IO_VIRTUAL_KEY_SHOWN = 2;
// The first value of the saved section.
constexpr int32_t IO_STATE_MARK = 852;

struct IO_VirtualKey {
  uint16_t flags;  // 0: free
  uint16_t index;
  int32_t x1, y1, x2, y2;  // GUI coordinates; x2, y2 exclusive
  int32_t w, h;
  int32_t u, v;
  int32_t key;     // 1..255; 0: the mouse button instead
  int32_t button;  // 1..3 of device 0
};

// The table (created by IO_Init, freed by IO_Shutdown); null when it does not exist.
IO_VirtualKey* IO_VirtualKeys();
void IO_VirtualKey_CreateTable();
void IO_VirtualKey_FreeTable();
// The first free record, or null.
IO_VirtualKey* IO_VirtualKey_Alloc();
void IO_VirtualKey_Free(int32_t position);
// The "IO_VIRTUAL_BUTTONS" and "IO_BUTTON_%d" sections of the options file.
void IO_LoadVirtualButtons(const IniFile* ini);
// The input section of a saved game: s32 852, s32 record count, the records.
void IO_SaveState(IBuffer* buffer);
// False when the section does not start with 852 or is cut short (the table
// is then unchanged).
bool IO_LoadState(IBuffer* buffer);

// The virtual_key_* built-ins (registered by the platform family).
TESSARO_BUILTIN(F_virtual_key_add);
TESSARO_BUILTIN(F_virtual_key_delete);
TESSARO_BUILTIN(F_virtual_key_show);
TESSARO_BUILTIN(F_virtual_key_hide);
