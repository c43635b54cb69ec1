// The gamepad mapping database: per controller model (its product GUID),
// which raw button, axis or hat plays each of the 21 standard roles, in the
// one-line-per-controller text format "GUID,name,role:binding,...".
#pragma once

#include <cstdint>
#include <string>

constexpr int GAMEPAD_ROLE_COUNT = 21;
// Role indices: a b x y leftshoulder rightshoulder lefttrigger righttrigger
// guide start leftstick rightstick dpup dpdown dpleft dpright leftx lefty
// rightx righty back.
constexpr int GAMEPAD_ROLE_BACK = 20;
constexpr int GAMEPAD_ROLE_LEFTX = 16;

enum GamepadBindingKind : int32_t { BINDING_NONE = 0, BINDING_AXIS = 1, BINDING_BUTTON = 2, BINDING_HAT = 3 };
// Marks: read and kept, never applied nor written.
constexpr int32_t BINDING_MARK_PLUS = 1, BINDING_MARK_MINUS = 2, BINDING_MARK_INVERT = 4;

struct GamepadBinding {
  int32_t kind = BINDING_NONE;
  int32_t index = -1;
  int32_t hatMask = -1;
  int32_t marks = 0;
};

// Platforms of a mapping line.
constexpr int32_t GAMEPAD_PLATFORM_WINDOWS = 0, GAMEPAD_PLATFORM_MACOS = 1, GAMEPAD_PLATFORM_ANDROID = 4,
                  GAMEPAD_PLATFORM_LINUX = 6;
// The platform this program presents itself as (os_type).
constexpr int32_t GAMEPAD_RUNNING_PLATFORM = GAMEPAD_PLATFORM_WINDOWS;

struct GamepadMapping {
  GamepadMapping* next = nullptr;
  std::string guid;
  std::string name;
  int32_t platform = GAMEPAD_RUNNING_PLATFORM;
  bool inDatabase = false;
  GamepadBinding bindings[GAMEPAD_ROLE_COUNT];

  // "GUID,name,platform:...," then every bound role, each ending in a comma.
  std::string ToString() const;
};


// Parses one binding value ("b3", "-a2~", "h0.4") into the binding; false (and
// a diagnostic) when the value is not one; the binding then keeps its kind.
bool Gamepad_ParseMappingValue(const char* value, size_t length, GamepadBinding* out);
// One line (length bytes; no NUL needed) as a new mapping that is not in the
// database; null when the line is not valid.
GamepadMapping* Gamepad_ParseMappingLine(const char* text, size_t length);
GamepadMapping* Gamepad_ParseMappingString(const char* text);
// Adds every valid line of the text to the head of the database (loaded
// first when it is not yet); the number added.
int Gamepad_ParseMappings(const char* text, size_t length);

// The database entry for a product GUID (16 bytes) on the running platform.
GamepadMapping* Gamepad_FindMapping(const uint8_t guid[16]);
GamepadMapping* Gamepad_FindMappingText(const char* guidHex);
GamepadMapping* Gamepad_MappingDatabase();  // the head
// Empties the database; loads it as at start-up: the built-in text,
// "gamecontrollerdb.txt" and the environment mapping.
void Gamepad_ClearMappings();
void Gamepad_LoadMappings();
// Loads the database on first use: the save area is known only once the
// window is being made, after the built-ins are registered.
void Gamepad_EnsureMappings();
// A file (save area first, then the program folder) parsed like the start-up
// file; the number of lines added, 0 when it is missing.
int Gamepad_AddMappingsFromFile(const char* name);
// The compiled-in database text.
const std::string& Gamepad_BuiltinMappingText();
// 32 lower-case hex digits of 16 bytes.
std::string Gamepad_GuidText(const uint8_t guid[16]);
