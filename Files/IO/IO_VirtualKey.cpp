// Virtual keys: the table, the options-file buttons, the per-frame hit test
// that drives keys and mouse buttons, the saved section and the virtual_key_*
// built-ins (the debug overlay draws the shown keys).
#include "Files/IO/IO_VirtualKey.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "Files/Base/IniFile.h"
#include "Files/Base/Options.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/Constants.h"
#include "Files/Code/Error.h"
#include "Files/IO/IO_Gui.h"
#include "Files/IO/IO_Main.h"
#include "Platform/RunState.h"

namespace {

IO_VirtualKey* s_table = nullptr;
// Bit i is set when record i had a pointer inside it at the last update; comparing it with the new
// mask gives the press and release edges.
uint32_t s_previousMask = 0;
std::string s_texture;  // "TEXTURE" of the options file; read by nothing else

// The name is lowercased before the lookup, so the options file may spell it in capitals. An
// unknown name gives 0, which the update treats as no key or button.
int32_t ConstantLow8(const std::string& name) {
  std::string lower = name;
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  const RValue* v = Code_Constant_Find(lower.c_str());
  return v ? (RValue_ToInt32(v) & 0xFF) : 0;
}

// Truncation toward zero, kept inside int32 (a GUI size can scale a window
// point far out).
int32_t Truncate(float f) {
  // The comparison is negated so that NaN, which fails every ordered comparison, also lands here
  // and becomes 0 instead of reaching the cast, where it would be undefined.
  if (!(f > -2147483648.0f)) return f != f ? 0 : INT32_MIN;
  if (!(f < 2147483648.0f)) return INT32_MAX;
  return int32_t(f);
}

bool Prefix(const char* text, char a, char b) { return text[0] == a && text[1] == b && text[2] == '_'; }

}  // namespace

IO_VirtualKey* IO_VirtualKeys() { return s_table; }

// Replaces an existing table, so pointers into the old one become invalid. The previous mask is
// cleared with it, otherwise the first update could report releases for keys that the new table
// never saw pressed.
void IO_VirtualKey_CreateTable() {
  delete[] s_table;
  s_table = new IO_VirtualKey[IO_VIRTUAL_KEY_COUNT];
  std::memset(s_table, 0, sizeof(IO_VirtualKey) * IO_VIRTUAL_KEY_COUNT);
  for (int i = 0; i < IO_VIRTUAL_KEY_COUNT; i++) s_table[i].index = uint16_t(i);
  s_previousMask = 0;
}

void IO_VirtualKey_FreeTable() {
  delete[] s_table;
  s_table = nullptr;
  s_previousMask = 0;
}

// The record is not reserved here: the caller must set its flags to a nonzero value before the
// next call, or the same record is handed out again.
IO_VirtualKey* IO_VirtualKey_Alloc() {
  if (!s_table) return nullptr;
  for (int i = 0; i < IO_VIRTUAL_KEY_COUNT; i++)
    if (s_table[i].flags == 0) return &s_table[i];
  return nullptr;
}

void IO_VirtualKey_Free(int32_t position) {
  if (s_table && position >= 0 && position < IO_VIRTUAL_KEY_COUNT) s_table[position].flags = 0;
}

// Zero flags are enough to free a record; its other fields keep their old values until it is
// filled again.
void IO_VirtualKey_ClearAll() {
  if (!s_table) return;
  for (int i = 0; i < IO_VIRTUAL_KEY_COUNT; i++) s_table[i].flags = 0;
}

void IO_LoadVirtualButtons(const IniFile* ini) {
  if (!ini || !s_table) return;
  const int count = ini->ReadInt("IO_VIRTUAL_BUTTONS", "NUM_BUTTONS", 0);
  const char* texture = ini->ReadString("IO_VIRTUAL_BUTTONS", "TEXTURE", nullptr);
  s_texture = texture ? texture : "";
  for (int i = 0; i < count; i++) {
    IO_VirtualKey* k = IO_VirtualKey_Alloc();
    if (!k) continue;  // more buttons than free records
    char section[32];
    std::snprintf(section, sizeof section, "IO_BUTTON_%d", i);
    k->x1 = ini->ReadInt(section, "X", 0);
    k->y1 = ini->ReadInt(section, "Y", 0);
    k->w = ini->ReadInt(section, "W", 0);
    k->h = ini->ReadInt(section, "H", 0);
    k->u = ini->ReadInt(section, "U", 0);
    k->v = ini->ReadInt(section, "V", 0);
    // The far edges are stored so the hit test needs no addition. The sum is made in 64 bits
    // because a signed 32-bit overflow would be undefined. With X 10 and W 50, x2 is 60 and the
    // key covers 10 to 59.
    k->x2 = int32_t(int64_t(k->x1) + k->w);
    k->y2 = int32_t(int64_t(k->y1) + k->h);
    k->key = 0;
    // A VK_ name is looked up as a constant, an MB_ name leaves the key at 0 so that the button
    // applies, and other text gives the code of its first character: "A" becomes 65. A leading
    // space leaves 0.
    if (const char* key = ini->ReadString(section, "KEY", nullptr); key && key[0]) {
      const size_t n = std::strlen(key);
      if (n >= 3 && Prefix(key, 'V', 'K')) k->key = ConstantLow8(key);
      else if (n >= 3 && Prefix(key, 'M', 'B')) k->key = 0;
      else if (!std::isspace(static_cast<unsigned char>(key[0]))) k->key = static_cast<unsigned char>(key[0]);
    }
    k->button = 0;
    // The button is read even when a key was found, but the update looks at it only while the key
    // is 0.
    if (const char* button = ini->ReadString(section, "BUTTON", nullptr);
        button && std::strlen(button) >= 3 && Prefix(button, 'M', 'B'))
      k->button = ConstantLow8(button);
    k->flags = IO_VIRTUAL_KEY_IN_USE;
  }
}

// Runs in two passes: the first collects which records have a pointer inside them, the second
// turns the difference from the last update into key or button flags. Several pointers inside one
// record count as a single press.
void IO_UpdateVirtualKeys() {
  if (!s_table) return;
  uint32_t mask = 0;
  int32_t (*snapshot)[5] = IO_PointerSnapshot();
  for (int p = 0; p < POINTER_RECORD_COUNT; p++) {
    if ((uint32_t(snapshot[p][0]) & 0x80000000u) == 0) continue;
    float fx = 0, fy = 0;
    IO_TransformToGUI(float(snapshot[p][1]), float(snapshot[p][2]), &fx, &fy);
    const int32_t gx = Truncate(fx), gy = Truncate(fy);
    // The mask has 32 bits, so records 0 to 31 take part in the hit test.
    for (int i = 0; i < 32; i++) {
      const IO_VirtualKey& k = s_table[i];
      if ((k.flags & IO_VIRTUAL_KEY_IN_USE) && k.x1 <= gx && gx < k.x2 && k.y1 <= gy && gy < k.y2) mask |= 1u << i;
    }
    // The position stays, but the record counts as down again only once its state is set anew.
    snapshot[p][0] = 0;  // consumed
  }
  // With a previous mask of 0011 and a new one of 0110, changed is 0101: record 0 is released,
  // record 1 is held and record 2 is pressed. The frame of the press passes held as false.
  const uint32_t changed = mask ^ s_previousMask;
  for (int i = 0; i < 32; i++) {
    const IO_VirtualKey& k = s_table[i];
    if (!(k.flags & IO_VIRTUAL_KEY_IN_USE)) continue;
    const bool down = (mask >> i) & 1, change = (changed >> i) & 1;
    // These calls only add flags, so an untouched virtual key does not cancel the same key pressed
    // on the keyboard.
    if (k.key != 0) IO_OrKeyFlags(k.key, down && change, down && !change, !down && change);
    else if (k.button >= 1 && k.button <= 3) IO_OrButtonFlags(k.button, down && change, down && !change, !down && change);
  }
  s_previousMask = mask;
}

// Without a table, free records with their indexes are written instead, so the section has the
// same layout either way: two s32 values, then 128 records. The order of the fields must match
// IO_LoadState.
void IO_SaveState(IBuffer* buffer) {
  auto put = [buffer](int32_t type, int32_t value) {
    RValue v = RValue_MakeReal(value);
    buffer->Write(type, &v);
  };
  put(BUFFER_S32, IO_STATE_MARK);
  put(BUFFER_S32, IO_VIRTUAL_KEY_COUNT);
  for (int i = 0; i < IO_VIRTUAL_KEY_COUNT; i++) {
    const IO_VirtualKey k = s_table ? s_table[i] : IO_VirtualKey{0, uint16_t(i), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    put(BUFFER_S16, k.flags);
    put(BUFFER_S16, k.index);
    for (int32_t value : {k.x1, k.y1, k.x2, k.y2, k.w, k.h, k.u, k.v, k.key, k.button}) put(BUFFER_S32, value);
  }
}

bool IO_LoadState(IBuffer* buffer) {
  bool ok = true;
  // After the first failed read the later calls read nothing and return 0, so a run of fields can
  // be read and ok tested once at the end.
  auto get = [buffer, &ok](int32_t type) -> int32_t {
    RValue v;
    RValue_Init(&v);
    if (!ok || buffer->Read(type, &v) != 0) ok = false;
    const int32_t out = ok ? RValue_ToInt32(&v) : 0;
    RValue_Free(&v);
    return out;
  };
  if (get(BUFFER_S32) != IO_STATE_MARK || !ok) return false;
  const int32_t count = get(BUFFER_S32);
  // Each record takes 44 bytes; a count the table cannot hold is refused.
  if (!ok || count < 0 || count > IO_VIRTUAL_KEY_COUNT || int64_t(count) * 44 > buffer->BytesLeft()) return false;
  // Records are read into this local copy first, and the table is touched only after every read
  // has succeeded. Just the first count entries are filled, and only those are copied; table
  // records beyond count keep their contents.
  IO_VirtualKey staged[IO_VIRTUAL_KEY_COUNT];
  for (int32_t i = 0; i < count; i++) {
    IO_VirtualKey& k = staged[i];
    // The 16-bit value is read as signed; the cast restores the unsigned one, so -1 becomes 65535
    // again.
    k.flags = uint16_t(get(BUFFER_S16));
    k.index = uint16_t(get(BUFFER_S16));
    for (int32_t* field : {&k.x1, &k.y1, &k.x2, &k.y2, &k.w, &k.h, &k.u, &k.v, &k.key, &k.button}) *field = get(BUFFER_S32);
  }
  if (!ok) return false;
  if (!s_table) IO_VirtualKey_CreateTable();
  std::memcpy(s_table, staged, sizeof(IO_VirtualKey) * size_t(count));
  return true;
}

// ---- built-ins ----

namespace {

// The record of a handle (position + 1); reports and answers null outside 1..128.
IO_VirtualKey* Handle(const RValue* args) {
  // Handles start at 1, so both 0 and the -1 of a failed virtual_key_add are rejected.
  const int32_t handle = Arg_GetInt32(args, 0);
  if (handle < 1 || handle > IO_VIRTUAL_KEY_COUNT) {
    Error_Report("Illegal virtual key handle");
    return nullptr;
  }
  if (!s_table) return nullptr;
  return &s_table[handle - 1];
}

}  // namespace

TESSARO_BUILTIN(F_virtual_key_add) {
  // This stays the result when no record is free or there is no table.
  RValue_SetReal(result, -1);
  IO_VirtualKey* k = IO_VirtualKey_Alloc();
  if (!k) return;
  k->x1 = Arg_GetInt32(args, 0);
  k->y1 = Arg_GetInt32(args, 1);
  k->w = Arg_GetInt32(args, 2);
  k->h = Arg_GetInt32(args, 3);
  k->x2 = int32_t(int64_t(k->x1) + k->w);
  k->y2 = int32_t(int64_t(k->y1) + k->h);
  k->u = k->v = 0;
  // Only the low 8 bits are kept, so 321 becomes 65. A key that comes out as 0 does nothing here,
  // because the button is 0 too.
  k->key = Arg_GetInt32(args, 4) & 0xFF;
  k->button = 0;
  // A new key reacts to pointers at once but is not marked as shown until virtual_key_show.
  k->flags = IO_VIRTUAL_KEY_IN_USE;
  RValue_SetReal(result, double(k - s_table) + 1);
}

TESSARO_BUILTIN(F_virtual_key_delete) {
  if (IO_VirtualKey* k = Handle(args)) k->flags = 0;
}

TESSARO_BUILTIN(F_virtual_key_show) {
  if (IO_VirtualKey* k = Handle(args)) k->flags |= IO_VIRTUAL_KEY_SHOWN;
}

TESSARO_BUILTIN(F_virtual_key_hide) {
  // Only the shown bit goes: flags 3 become 1, and the hidden key still reacts to pointers.
  if (IO_VirtualKey* k = Handle(args)) k->flags &= uint16_t(~IO_VIRTUAL_KEY_SHOWN);
}
