// The gamepad mapping database: parsing of mapping lines and values, the
// line form of a mapping, lookup by product GUID and loading at start-up.
#include "Files/IO/Gamepad_Mapping.h"

#include <strings.h>

#include <cstring>

#include "Files/IO/FileAccess.h"
#include "Platform/Console.h"
#include "Platform/Environment.h"
#include "Platform/MemoryManager.h"

namespace {

// The position in this table is the index into GamepadMapping::bindings, for reading and for
// writing alike. It has to agree with the header's constants: "leftx" at 16 and "back" at 20.
constexpr const char* kRoles[GAMEPAD_ROLE_COUNT] = {
    "a",         "b",          "x",    "y",      "leftshoulder", "rightshoulder", "lefttrigger",
    "righttrigger", "guide",   "start", "leftstick", "rightstick", "dpup",          "dpdown",
    "dpleft",    "dpright",    "leftx", "lefty",  "rightx",       "righty",        "back"};

// Head of a singly linked list that owns its entries. New ones go in front, so a search from the
// head meets the latest line for a controller first.
GamepadMapping* s_database = nullptr;
// Tells an emptied or untouched database from one that was loaded but holds nothing.
bool s_loaded = false;

bool EqualNoCase(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// Digits at text[*pos..length): false when there are none; the value is
// clamped so that a long run of digits cannot overflow.
bool ReadNumber(const char* text, size_t length, size_t* pos, int32_t* out) {
  size_t i = *pos;
  int64_t v = 0;
  while (i < length && text[i] >= '0' && text[i] <= '9') {
    // Once the value reaches 100000000, further digits are skipped but still consumed. The largest
    // result is therefore 999999999, which fits an int32_t.
    if (v < 100000000) v = v * 10 + (text[i] - '0');
    ++i;
  }
  // On failure neither the position nor the output is changed.
  if (i == *pos) return false;
  *out = int32_t(v);
  *pos = i;
  return true;
}

int32_t PlatformOf(const std::string& value) {
  if (EqualNoCase(value, "windows")) return GAMEPAD_PLATFORM_WINDOWS;
  if (EqualNoCase(value, "mac os x")) return GAMEPAD_PLATFORM_MACOS;
  if (EqualNoCase(value, "linux")) return GAMEPAD_PLATFORM_LINUX;
  if (EqualNoCase(value, "android")) return GAMEPAD_PLATFORM_ANDROID;
  // An unknown platform name counts as Windows, which is also the running platform, so such a line
  // can still be found by GUID.
  return GAMEPAD_PLATFORM_WINDOWS;
}

// The spellings differ in case from those PlatformOf compares, but that comparison ignores case,
// so a written line reads back with the same platform.
const char* PlatformName(int32_t platform) {
  switch (platform) {
    case GAMEPAD_PLATFORM_MACOS: return "Mac OS X";
    case GAMEPAD_PLATFORM_ANDROID: return "android";
    case GAMEPAD_PLATFORM_LINUX: return "linux";
    default: return "Windows";
  }
}

// Takes ownership of the mapping and overwrites its next pointer, so it must not already be in the
// list.
void AddToDatabase(GamepadMapping* m) {
  m->inDatabase = true;
  m->next = s_database;
  s_database = m;
}

int ParseFile(const char* name) {
  size_t size = 0;
  char* data = nullptr;
  // The choice is made by existence: when the save area has the file but it cannot be read, the
  // bundled one is not tried.
  if (File_SaveExists(name)) data = File_ReadSaveFile(name, &size);
  else if (File_BundleExists(name)) data = File_ReadBundleFile(name, &size);
  if (!data) return 0;
  const int added = Gamepad_ParseMappings(data, size);
  // The buffer can go at once because every entry holds its own copies of the text.
  MEM_FREE(data);
  return added;
}

}  // namespace

bool Gamepad_ParseMappingValue(const char* value, size_t length, GamepadBinding* out) {
  const std::string shown(value, length);
  // Work is done on a copy, so a bad value cannot leave a half-changed binding. The copy starts
  // from the present marks, so a role named twice in a line collects the marks of both.
  GamepadBinding b = *out;
  size_t i = 0;
  if (i < length && value[i] == '+') b.marks |= BINDING_MARK_PLUS, ++i;
  else if (i < length && value[i] == '-') b.marks |= BINDING_MARK_MINUS, ++i;
  bool ok = false;
  if (i < length) {
    const char kind = value[i];
    const size_t start = i;
    size_t pos = i + 1;
    int32_t index = 0;
    // For "-a2~" the sign moves start to 1, the index is read as 2, and the '~' is found at start
    // + 2 = 3. Characters after a complete value are ignored, so "b3x" is button 3.
    if (kind == 'a' && ReadNumber(value, length, &pos, &index)) {
      b.kind = BINDING_AXIS, b.index = index, b.hatMask = -1;
      // The inversion mark only counts right after a one-digit index.
      if (start + 2 < length && value[start + 2] == '~') b.marks |= BINDING_MARK_INVERT;
      ok = true;
    } else if (kind == 'b' && ReadNumber(value, length, &pos, &index)) {
      b.kind = BINDING_BUTTON, b.index = index, b.hatMask = -1;
      ok = true;
    } else if (kind == 'h' && ReadNumber(value, length, &pos, &index) && pos < length && value[pos] == '.') {
      ++pos;
      int32_t mask = 0;
      if (ReadNumber(value, length, &pos, &mask)) {
        b.kind = BINDING_HAT, b.index = index, b.hatMask = mask;
        ok = true;
      }
    }
  }
  if (!ok) {
    g_DebugConsole->Output("Unable to parse gamepad mapping value - %s", shown.c_str());
    // The sign read before the failure is kept; kind, index and hat mask stay as they were.
    out->marks = b.marks;
    return false;
  }
  *out = b;
  return true;
}

// The first two commas delimit GUID and name, so a line with fewer than two is invalid. The caller
// owns the mapping returned.
GamepadMapping* Gamepad_ParseMappingLine(const char* text, size_t length) {
  if (!text) return nullptr;
  const char* end = text + length;
  const char* c1 = static_cast<const char*>(std::memchr(text, ',', length));
  if (!c1) return nullptr;
  const char* c2 = static_cast<const char*>(std::memchr(c1 + 1, ',', size_t(end - (c1 + 1))));
  if (!c2) return nullptr;
  auto* m = new GamepadMapping();
  m->guid.assign(text, c1);
  m->name.assign(c1 + 1, c2);
  const char* p = c2 + 1;
  while (p < end) {
    const char* itemEnd = static_cast<const char*>(std::memchr(p, ',', size_t(end - p)));
    if (!itemEnd) itemEnd = end;
    const char* colon = static_cast<const char*>(std::memchr(p, ':', size_t(itemEnd - p)));
    if (!colon) break;  // an item without ':' ends the list
    const std::string key(p, colon);
    const char* value = colon + 1;
    const size_t valueLength = size_t(itemEnd - value);
    // The platform is tested before the roles because its value is a name, not a binding. Unknown
    // keys and empty values such as "guide:" are passed over.
    if (EqualNoCase(key, "platform")) {
      m->platform = PlatformOf(std::string(value, valueLength));
    } else if (valueLength > 0) {
      for (int r = 0; r < GAMEPAD_ROLE_COUNT; r++)
        if (EqualNoCase(key, kRoles[r])) {
          // The result is ignored on purpose: one bad value leaves that role as it was and the
          // rest of the line still counts.
          Gamepad_ParseMappingValue(value, valueLength, &m->bindings[r]);
          break;
        }
    }
    p = itemEnd + 1;
  }
  return m;
}

GamepadMapping* Gamepad_ParseMappingString(const char* text) {
  return text ? Gamepad_ParseMappingLine(text, std::strlen(text)) : nullptr;
}

int Gamepad_ParseMappings(const char* text, size_t length) {
  if (!text) return 0;
  Gamepad_EnsureMappings();  // added lines go ahead of the start-up ones
  int added = 0;
  size_t i = 0;
  while (i < length) {
    size_t e = i;
    while (e < length && text[e] != '\r' && text[e] != '\n') ++e;
    const std::string line(text + i, e - i);
    while (e < length && (text[e] == '\r' || text[e] == '\n')) ++e;
    i = e;
    // A NUL inside the text ends the line there, as in a C string.
    const size_t used = std::strlen(line.c_str());
    // A comment is recognised only when '#' is the very first character of the line.
    if (used == 0 || line[0] == '#') continue;
    GamepadMapping* m = Gamepad_ParseMappingLine(line.c_str(), used);
    if (!m) {
      g_ReleaseConsole->Output("Unable to parse mapping string - %s\n", line.c_str());
      continue;
    }
    // Each line goes to the head, so when two lines of one text share a GUID and platform, the
    // later one is found.
    AddToDatabase(m);
    ++added;
  }
  return added;
}

// Unbound roles are left out, and "-a2~" is written as "a2" since marks are not part of the
// output.
std::string GamepadMapping::ToString() const {
  std::string out = guid + "," + name + ",platform:" + PlatformName(platform) + ",";
  for (int r = 0; r < GAMEPAD_ROLE_COUNT; r++) {
    const GamepadBinding& b = bindings[r];
    if (b.kind == BINDING_NONE) continue;
    out += kRoles[r];
    out += ':';
    if (b.kind == BINDING_AXIS) out += "a" + std::to_string(b.index);
    else if (b.kind == BINDING_BUTTON) out += "b" + std::to_string(b.index);
    else out += "h" + std::to_string(b.index) + "." + std::to_string(b.hatMask);
    out += ',';
  }
  return out;
}

std::string Gamepad_GuidText(const uint8_t guid[16]) {
  static const char kHex[] = "0123456789abcdef";
  std::string out(32, '0');
  // Each byte gives its high digit first: 0x4c at position 0 becomes "4c" at the start of the
  // text.
  for (int i = 0; i < 16; i++) {
    out[size_t(i) * 2] = kHex[guid[i] >> 4];
    out[size_t(i) * 2 + 1] = kHex[guid[i] & 15];
  }
  return out;
}

// The pointer returned still belongs to the database and dangles after Gamepad_ClearMappings.
// Lines for other platforms are stored but not returned.
GamepadMapping* Gamepad_FindMappingText(const char* guidHex) {
  if (!guidHex) return nullptr;
  Gamepad_EnsureMappings();
  for (GamepadMapping* m = s_database; m; m = m->next)
    if (m->platform == GAMEPAD_RUNNING_PLATFORM && strcasecmp(m->guid.c_str(), guidHex) == 0) return m;
  return nullptr;
}

GamepadMapping* Gamepad_FindMapping(const uint8_t guid[16]) {
  return Gamepad_FindMappingText(Gamepad_GuidText(guid).c_str());
}

GamepadMapping* Gamepad_MappingDatabase() {
  Gamepad_EnsureMappings();
  return s_database;
}

void Gamepad_ClearMappings() {
  // With the flag cleared, the next lookup loads everything again.
  s_loaded = false;
  while (s_database) {
    // The successor is read before the entry holding it is deleted.
    GamepadMapping* next = s_database->next;
    delete s_database;
    s_database = next;
  }
}

void Gamepad_EnsureMappings() {
  if (!s_loaded) Gamepad_LoadMappings();
}

// Nothing is emptied first, so a second direct call would add the start-up lines again in front of
// the old ones.
void Gamepad_LoadMappings() {
  // The flag is set before any parsing because Gamepad_ParseMappings calls Gamepad_EnsureMappings;
  // set later, the two would call each other without end.
  s_loaded = true;
  const std::string& builtin = Gamepad_BuiltinMappingText();
  // Later sources end up nearer the head, so the environment wins over the file, and the file over
  // this text.
  Gamepad_ParseMappings(builtin.data(), builtin.size());
  // The file is looked for once the folders are known.
  if (!File_SaveFolder().empty() || !File_ProgramFolder().empty()) ParseFile("gamecontrollerdb.txt");
  // The environment's mappings join the database, so that a user's line for
  // a controller takes effect; several lines may be given.
  if (char* env = Platform_GetEnvironmentVariable("SDL_GAMECONTROLLERCONFIG")) {
    Gamepad_ParseMappings(env, std::strlen(env));
    MEM_FREE(env);
  }
}

int Gamepad_AddMappingsFromFile(const char* name) {
  // This loads the database even when the name is null or the file is missing.
  Gamepad_EnsureMappings();
  return name ? ParseFile(name) : 0;
}
