// Names of events, keys and mouse buttons as error texts print them.
#include <cstdio>

#include "Files/Code/Error.h"

namespace {

// Turns an event type and its number into readable text such as "Mouse Event for Left Button".
// Each helper first searches its own table for an exact code, then tries number ranges if it has
// them, and falls back to "<unknown>", so a helper does not return null. Event_GetName picks the
// helper by type and wraps its text in a phrase. Formatted texts land in one static buffer per
// function, so a returned pointer holds its text only until the same function formats again, and
// threads would share the buffers.
struct NamedCode {
  int32_t code;
  const char* name;
};

// Linear search that returns the name of the first entry with the code. Null means the code is not
// listed, and callers rely on that to go on to their ranges or fallback. N is deduced from the
// array, so a table can grow without a count to update.
template <size_t N>
const char* Lookup(const NamedCode (&table)[N], int32_t code) {
  for (const NamedCode& e : table)
    if (e.code == code) return e.name;
  return nullptr;
}

constexpr NamedCode kKeys[] = {
    {0, "<no key>"},     {1, "<any key>"},   {8, "<Backspace>"},  {9, "<Tab>"},       {13, "<Enter>"},
    {16, "<Shift>"},     {17, "<Ctrl>"},     {18, "<Alt>"},       {27, "<Escape>"},   {32, "<Space>"},
    {33, "<Page Up>"},   {34, "<Page Down>"}, {35, "<End>"},      {36, "<Home>"},     {37, "<Left>"},
    {38, "<Up>"},        {39, "<Right>"},    {40, "<Down>"},      {45, "<Insert>"},   {46, "<Delete>"},
    {106, "Keypad *"},   {107, "Keypad +"},  {109, "Keypad -"},   {110, "Keypad ."},  {111, "Keypad /"},
};

constexpr NamedCode kMouse[] = {
    {0, "Left Button"},        {1, "Right Button"},        {2, "Middle Button"},
    {3, "No Button"},          {4, "Left Pressed"},        {5, "Right Pressed"},
    {6, "Middle Pressed"},     {7, "Left Released"},       {8, "Right Released"},
    {9, "Middle Released"},    {10, "Mouse Enter"},        {11, "Mouse Leave"},
    {50, "Glob Left Button"},  {51, "Glob Right Button"},  {52, "Glob Middle Button"},
    {53, "Glob Left Pressed"}, {54, "Glob Right Pressed"}, {55, "Glob Middle Pressed"},
    {56, "Glob Left Released"}, {57, "Glob Right Released"}, {58, "Glob Middle Released"},
    {60, "Mouse Wheel Up"},    {61, "Mouse Wheel Down"},
};

// Codes are unique only within one table: 58 is "Animation Update" here but "Glob Middle Released"
// in kMouse, so the tables cannot be merged.
constexpr NamedCode kOther[] = {
    {0, "Outside Room"},  {1, "Intersect Boundary"}, {2, "Game Start"},    {3, "Game End"},
    {4, "Room Start"},    {5, "Room End"},           {6, "No More Lives"}, {7, "Animation End"},
    {8, "End Of Path"},   {9, "No More Health"},     {30, "Close Button"}, {58, "Animation Update"},
};

constexpr NamedCode kAsync[] = {
    {60, "Image Loaded"}, {61, "Sound Loaded"}, {62, "HTTP"},           {63, "Dialog"},
    {66, "IAP"},          {67, "Cloud"},        {68, "Networking"},     {69, "Steam"},
    {70, "Social"},       {71, "Push"},         {72, "Save-Load"},      {73, "Audio Recording"},
    {74, "Audio Playback"}, {75, "System Event"},
};

constexpr const char* kJoystickDirections[] = {"Left", "Right", "Up", "Down"};

// The buffers must stay separate: Event_GetName formats a helper's text into s_eventName, and with
// a shared buffer snprintf would read and write overlapping memory, which is undefined.
char s_keyName[64];
char s_eventName[512];
char s_mouseName[64];
char s_otherName[64];

}  // namespace

const char* Event_GetKeyName(int32_t key) {
  if (const char* name = Lookup(kKeys, key)) return name;
  if ((key >= 48 && key <= 57) || (key >= 65 && key <= 90)) {
    // Codes 48-57 and 65-90 equal the ASCII digits and capital letters, so the cast yields the
    // character itself: 65 gives "A-key".
    std::snprintf(s_keyName, sizeof s_keyName, "%c-key", char(key));
  } else if (key >= 96 && key <= 105) {
    std::snprintf(s_keyName, sizeof s_keyName, "Keypad-%d", key - 96);
  } else if (key >= 112 && key <= 123) {
    // 112 gives "F1" and 123 gives "F12".
    std::snprintf(s_keyName, sizeof s_keyName, "F%d", key - 111);
  } else {
    return "<unknown>";
  }
  return s_keyName;
}

const char* Event_GetMouseName(int32_t number) {
  if (const char* name = Lookup(kMouse, number)) return name;
  // Joystick 1: directions 16-19, buttons 21-28; joystick 2: 31-34 and 36-43.
  for (int pad = 0; pad < 2; ++pad) {
    int base = 16 + pad * 15;
    if (number >= base && number < base + 4) {
      std::snprintf(s_mouseName, sizeof s_mouseName, "Joystick %d %s", pad + 1, kJoystickDirections[number - base]);
      return s_mouseName;
    }
    // The code at base + 4 (20 or 35) lies in neither range and ends as "<unknown>". Buttons count
    // from 1: 36 gives 36 - 31 - 4, so "Joystick 2 Button 1".
    if (number >= base + 5 && number < base + 13) {
      std::snprintf(s_mouseName, sizeof s_mouseName, "Joystick %d Button %d", pad + 1, number - base - 4);
      return s_mouseName;
    }
  }
  return "<unknown>";
}

const char* Event_GetOtherName(int32_t number) {
  if (const char* name = Lookup(kOther, number)) return name;
  // The three ranges overlap neither each other nor the codes in kOther, so the order of the tests
  // does not matter. Numbering starts at 0: 10 gives "User Defined 0".
  if (number >= 10 && number <= 25) {
    std::snprintf(s_otherName, sizeof s_otherName, "User Defined %d", number - 10);
  } else if (number >= 40 && number <= 47) {
    std::snprintf(s_otherName, sizeof s_otherName, "Outside View %d", number - 40);
  } else if (number >= 50 && number <= 57) {
    std::snprintf(s_otherName, sizeof s_otherName, "Boundary View %d", number - 50);
  } else {
    return "<unknown>";
  }
  return s_otherName;
}

const char* Event_GetAsyncName(int32_t number) {
  if (const char* name = Lookup(kAsync, number)) return name;
  return "<unknown>";
}

const char* Event_GetName(int32_t type, int32_t number) {
  char* out = s_eventName;
  const size_t size = sizeof s_eventName;
  switch (type) {
    case 0: return "Create Event";
    case 1: return "Destroy Event";
    case 2: std::snprintf(out, size, "Alarm Event for alarm %d", number); break;
    case 3: std::snprintf(out, size, " Step Event%d", number); break;
    case 4: {
      // Here the number is passed to the objectName hook. An unset hook and a null result both end
      // as "<undefined>", since a null must not reach %s.
      const char* name = g_ErrorServices.objectName ? g_ErrorServices.objectName(number) : nullptr;
      std::snprintf(out, size, " Step Event%s", name ? name : "<undefined>");
      break;
    }
    case 5: std::snprintf(out, size, "Keyboard Event for %s Key", Event_GetKeyName(number)); break;
    case 6: std::snprintf(out, size, "Mouse Event for %s", Event_GetMouseName(number)); break;
    case 7:
      // The codes in kAsync start at 60, so this split has to stay in step with that table.
      // Negative numbers take the first branch and come out as "<unknown>".
      if (number < 60) std::snprintf(out, size, "Other Event: %s", Event_GetOtherName(number));
      else std::snprintf(out, size, "Async Event: %s", Event_GetAsyncName(number));
      break;
    case 8: return "Draw Event";
    case 9: std::snprintf(out, size, "Key Press Event for %s Key", Event_GetKeyName(number)); break;
    case 10: std::snprintf(out, size, "Key Release Event for %s Key", Event_GetKeyName(number)); break;
    case 14: return "PreCreate Event";
    default: return "<Unknown Event>";
  }
  return out;
}
