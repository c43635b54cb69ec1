// The operating-system and device queries of the platform family: system
// type and version, language and region of the user's locale, the device
// information map, network state, focus, orientation and screen resolution.
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

// The system type, device kind and processor details are platform answers
// (Platform/Environment.h).

// The code of a primary language identifier (the low 10 bits of a locale
// identifier): the first row of the language table with that identifier, or
// "--". Two rows repeat an identifier; only the first of each is returned.
const char* OS_LanguageCodeOf(uint32_t languageId);
// The primary language identifier behind a locale name ("da_DK.UTF-8",
// "sr_RS@latin"): the table's row of its language part, with the system's
// spellings that the table writes differently ("nb", "nn", "sr", "bs", "km",
// "tl"); -1 when the name gives no known language.
int32_t OS_LanguageIdOfLocale(const char* localeName);
// The language code of the user's locale, or "--".
const char* OS_GetLanguage();
// The two-letter country of a locale name ("DK" for "da_DK.UTF-8"), "" when
// it names none; and that of the user's locale.
std::string OS_RegionOfLocale(const char* localeName);
std::string OS_GetRegion();

// A new ds map with the graphics adapter and device entries (made under the
// ds lock); its index.
int32_t OS_CreateInfoMap();
// Whether a network connection is up; the flag is not read.
bool OS_IsNetworkConnected(bool flag);

// 0: landscape.
int32_t Display_GetOrientation();
// Does nothing on this platform.
void OS_LockOrientation(bool landscape, bool portrait, bool landscapeFlipped, bool portraitFlipped);
// The main window has the keyboard focus.
bool Window_HasFocus();
