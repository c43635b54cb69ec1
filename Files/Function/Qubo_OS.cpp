/*
 * Answers scripts' questions about the system, the display and the user's locale, partly by
 * passing on what the platform layer reports and partly with fixed values. Language lookup runs in
 * two steps: the locale name is turned into a numeric identifier, then the identifier into the
 * first table code filed under it, so a code can come back spelled differently from the locale.
 * The information map is filled by one function under the ds lock, and the script call then adds
 * the device identifier to it. Orientation locking ends in a function that does nothing.
 */
#include "Files/Function/Qubo_OS.h"

#include <cctype>
#include <cstring>

#include "Files/Base/DeviceId.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/Function.h"
#include "Files/Code/RefString.h"
#include "Files/Function/Qubo_Routines.h"
#include "Files/Graphics_API/GR_D3D.h"
#include "Files/IO/IO_Gui.h"
#include "Platform/GameData.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_DsMap.h"
#include "Files/Support/Support_DsPools.h"
#include "Linux/SystemInfo.h"
#include "Linux/Window/PlatformWindow.h"
#include "Platform/Environment.h"
#include "Platform/MemoryManager.h"
#include "Platform/Timing.h"

namespace {

struct LanguageRow {
  uint32_t id;
  const char* code;
};

// Searched from the first row: 0x03 and 0x2e appear twice, and only their
// first rows are ever returned.
constexpr LanguageRow kLanguageCodeTable[] = {
    {0x36, "af"}, {0x1c, "sq"}, {0x84, "gsw"}, {0x5e, "am"}, {0x01, "ar"}, {0x2b, "hy"}, {0x4d, "as"}, {0x2c, "az"},
    {0x6d, "ba"}, {0x2d, "eu"}, {0x23, "be"}, {0x45, "bn"}, {0x7e, "br"}, {0x02, "bg"}, {0x92, "ku"}, {0x5c, "chr"},
    {0x03, "ca"}, {0x04, "zh"}, {0x83, "co"}, {0x1a, "hr"}, {0x05, "cs"}, {0x06, "da"}, {0x8c, "prs"}, {0x65, "dv"},
    {0x13, "nl"}, {0x09, "en"}, {0x25, "et"}, {0x38, "fo"}, {0x64, "fil"}, {0x0b, "fi"}, {0x0c, "fr"}, {0x62, "fy"},
    {0x56, "gl"}, {0x37, "ka"}, {0x07, "de"}, {0x08, "el"}, {0x6f, "kl"}, {0x47, "gu"}, {0x68, "ha"}, {0x75, "haw"},
    {0x0d, "he"}, {0x39, "hi"}, {0x0e, "hu"}, {0x0f, "is"}, {0x70, "ig"}, {0x21, "id"}, {0x5d, "iu"}, {0x3c, "ga"},
    {0x34, "xh"}, {0x35, "zu"}, {0x10, "it"}, {0x11, "ja"}, {0x4b, "kn"}, {0x3f, "kk"}, {0x53, "kh"}, {0x86, "qut"},
    {0x87, "rw"}, {0x57, "kok"}, {0x12, "ko"}, {0x40, "ky"}, {0x54, "lo"}, {0x26, "lv"}, {0x27, "lt"}, {0x2e, "dsb"},
    {0x6e, "lb"}, {0x2f, "mk"}, {0x3e, "ms"}, {0x4c, "ml"}, {0x3a, "mt"}, {0x81, "mi"}, {0x7a, "arn"}, {0x4e, "mr"},
    {0x7c, "moh"}, {0x50, "mn"}, {0x61, "ne"}, {0x14, "no"}, {0x82, "oc"}, {0x48, "or"}, {0x63, "ps"}, {0x15, "pl"},
    {0x16, "pt"}, {0x67, "ff"}, {0x46, "pa"}, {0x6b, "quz"}, {0x18, "ro"}, {0x17, "rm"}, {0x19, "ru"}, {0x85, "sah"},
    {0x3b, "smn"}, {0x4f, "sa"}, {0x6c, "nso"}, {0x32, "tn"}, {0x5b, "si"}, {0x1b, "sk"}, {0x24, "sl"}, {0x0a, "es"},
    {0x41, "sw"}, {0x1d, "sv"}, {0x5a, "syr"}, {0x28, "tg"}, {0x5f, "tzm"}, {0x49, "ta"}, {0x44, "tt"}, {0x4a, "te"},
    {0x1e, "th"}, {0x51, "bo"}, {0x73, "ti"}, {0x1f, "tr"}, {0x42, "tk"}, {0x22, "uk"}, {0x2e, "hsb"}, {0x20, "ur"},
    {0x80, "ug"}, {0x43, "uz"}, {0x03, "ca"}, {0x2a, "vi"}, {0x52, "cy"}, {0x88, "wo"}, {0x78, "ii"}, {0x6a, "yo"},
};
// Stops the build when a row is lost or added without this count being changed.
static_assert(sizeof kLanguageCodeTable / sizeof kLanguageCodeTable[0] == 120);

// The system's language codes that the table spells another way, with the
// identifier the table files them under.
constexpr LanguageRow kLocaleAliases[] = {
    {0x14, "nb"}, {0x14, "nn"}, {0x1a, "sr"}, {0x1a, "bs"}, {0x53, "km"}, {0x64, "tl"},
};

constexpr char kNoDevice[] = "NOT YET SUPPORTED";
constexpr size_t kLongestIdentifier = 2047;

void Real(RValue* result, double value) { RValue_SetReal(result, value); }

// The key and value go in as copies (the map holds its own).
void AddValue(CDS_Map* map, const char* key, const RValue& value) {
  RValue k;
  RValue_Init(&k);
  RValue_SetString(&k, key);
  map->Add(&k, &value);
  RValue_Free(&k);
}

void AddReal(CDS_Map* map, const char* key, double value) { AddValue(map, key, RValue_MakeReal(value)); }

// The value is a bare address that owns no text, so unlike the key it needs no RValue_Free
// afterwards.
void AddPointer(CDS_Map* map, const char* key, void* pointer) {
  RValue v;
  v.ptr = pointer;
  v.flags = 0;
  v.kind = VALUE_PTR;
  AddValue(map, key, v);
}

}  // namespace

// The returned text is static and must not be freed. An unlisted identifier such as 0 gives "--".
const char* OS_LanguageCodeOf(uint32_t languageId) {
  for (const LanguageRow& row : kLanguageCodeTable)
    if (row.id == languageId) return row.code;
  return "--";
}

int32_t OS_LanguageIdOfLocale(const char* localeName) {
  if (!localeName) return -1;
  char language[8] = {};
  size_t n = 0;
  // The cast matters, because isalpha is undefined for a negative char. The scan stops at the
  // first non-letter, so "da_DK.UTF-8" leaves "da".
  while (std::isalpha(static_cast<unsigned char>(localeName[n]))) {
    // The last byte is kept for the ending zero: 7 letters fit, and an eighth gives -1 instead of
    // a cut code that might match another row.
    if (n + 1 >= sizeof language) return -1;
    language[n] = char(std::tolower(static_cast<unsigned char>(localeName[n])));
    ++n;
  }
  // Turns away names with no language part, such as "C" or an empty text.
  if (n < 2) return -1;
  // No alias is also a table code, so the order of the two searches doesn't affect the answer
  // today; an alias added for a code that the table has would win.
  for (const LanguageRow& row : kLocaleAliases)
    if (std::strcmp(row.code, language) == 0) return int32_t(row.id);
  for (const LanguageRow& row : kLanguageCodeTable)
    if (std::strcmp(row.code, language) == 0) return int32_t(row.id);
  return -1;
}

const char* OS_GetLanguage() {
  const int32_t id = OS_LanguageIdOfLocale(SystemInfo_LocaleName().c_str());
  // "nb_NO" becomes 0x14 and comes back as "no". The mask keeps the primary language bits, and the
  // table's identifiers all fit in them.
  return id < 0 ? "--" : OS_LanguageCodeOf(uint32_t(id) & 0x3FF);
}

std::string OS_RegionOfLocale(const char* localeName) {
  if (!localeName) return {};
  const char* under = std::strchr(localeName, '_');
  if (!under) return {};
  std::string region;
  // Takes only the letters after the first underscore: "da_dk" gives "DK", while "zh_Hant_TW"
  // reads "Hant" and "es_419" reads nothing, so both give an empty text.
  for (const char* p = under + 1; std::isalpha(static_cast<unsigned char>(*p)); ++p)
    region.push_back(char(std::toupper(static_cast<unsigned char>(*p))));
  return region.size() == 2 ? region : std::string();
}

std::string OS_GetRegion() { return OS_RegionOfLocale(SystemInfo_LocaleName().c_str()); }

int32_t OS_CreateInfoMap() {
  // Held until the return, so no other thread that takes the ds lock can change or free the map
  // while the pointer below is in use.
  DsMutexScope lock;
  const int32_t index = DsMap_CreateWithPairs(0);
  CDS_Map* map = DsMap_Get(index);
  if (!map) return index;
  RValue description;
  RValue_Init(&description);
  RValue_SetString(&description, g_GR.adapterDesc.c_str());
  AddValue(map, "video_adapter_description", description);
  RValue_Free(&description);
  // The GL device names no vendor, device or memory figures.
  for (const char* key : {"video_adapter_vendorid", "video_adapter_deviceid", "video_adapter_subsysid",
                          "video_adapter_revision", "video_adapter_dedicatedvideomemory",
                          "video_adapter_dedicatedsystemmemory", "video_adapter_sharedsystemmemory"})
    AddReal(map, key, 0);
  // The keys have d3d11 names, but the values are the pointers g_GR holds, so a script can't
  // assume D3D11 objects behind them.
  AddPointer(map, "video_d3d11_device", g_GR.device);
  AddPointer(map, "video_d3d11_context", g_GR.context);
  AddPointer(map, "video_d3d11_swapchain", g_GR.swapChain);
  return index;
}

bool OS_IsNetworkConnected(bool) { return SystemInfo_IsNetworkConnected(); }

int32_t Display_GetOrientation() { return 0; }
void OS_LockOrientation(bool, bool, bool, bool) {}
bool Window_HasFocus() { return PlatformWindow_HasFocus(); }

TESSARO_BUILTIN(F_get_timer) { Real(result, double(Timing_Now())); }
TESSARO_BUILTIN(F_Qubo_GetPlatform) { Real(result, 0); }
TESSARO_BUILTIN(F_Qubo_GetDevice) { Real(result, OS_GetDevice()); }
TESSARO_BUILTIN(F_Qubo_GetCPUDetails) { Real(result, OS_GetCPUDetails()); }
TESSARO_BUILTIN(F_Qubo_GetSessionKey) { Real(result, 0); }
TESSARO_BUILTIN(F_os_get_config) { RValue_SetString(result, g_ConfigName ? g_ConfigName : "Default"); }
TESSARO_BUILTIN(F_code_is_compiled) { Real(result, 1); }
TESSARO_BUILTIN(F_os_request_permission) { Real(result, 0); }
TESSARO_BUILTIN(F_os_check_permission) { Real(result, 0); }
TESSARO_BUILTIN(F_os_get_language) { RValue_SetString(result, OS_GetLanguage()); }
TESSARO_BUILTIN(F_os_get_region) { RValue_SetString(result, OS_GetRegion().c_str()); }
TESSARO_BUILTIN(F_display_get_dpi_x) { Real(result, Display_GetDpiX()); }
TESSARO_BUILTIN(F_display_get_dpi_y) { Real(result, Display_GetDpiY()); }
TESSARO_BUILTIN(F_window_has_focus) { Real(result, Window_HasFocus() ? 1 : 0); }

TESSARO_BUILTIN(F_os_get_info) {
  const int32_t map = OS_CreateInfoMap();
  char* identifier = nullptr;
  OS_GetInfo(&identifier);
  if (identifier && std::strcmp(identifier, kNoDevice) != 0) {
    // Cuts in place, which is allowed because the block is this call's own copy: 3000 characters
    // become 2047.
    if (std::strlen(identifier) > kLongestIdentifier) identifier[kLongestIdentifier] = '\0';
    DsMap_AddString(map, "udid", identifier);
  }
  // OS_GetInfo hands the block over, so it is freed here after its last use, whether or not it
  // went into the map.
  if (identifier) MEM_FREE(identifier);
  Real(result, map);
}

TESSARO_BUILTIN(F_os_is_network_connected) {
  // Called without an argument, the flag counts as true.
  Real(result, OS_IsNetworkConnected(argc > 0 ? Arg_GetBool(args, 0) : true) ? 1 : 0);
}

TESSARO_BUILTIN(F_os_powersave_enable) { (void)Arg_GetBool(args, 0); }

TESSARO_BUILTIN(F_os_lock_orientation) {
  Real(result, 0);
  // Below 1 unlocks; 1 or more locks to the current orientation, which is 0 here, so only the
  // landscape flag is set.
  if (Arg_GetInt32(args, 0) < 1) {
    // This platform keeps no orientation permissions: every one is allowed.
    OS_LockOrientation(true, true, true, true);
    return;
  }
  const int32_t o = Display_GetOrientation();
  OS_LockOrientation(o == 0, o == 1, o == 2, o == 3);
}
