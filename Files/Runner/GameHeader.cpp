/*
 * Reads the game header chunk by fixed byte offsets, once in each pass. Byte 1 is the bytecode
 * version, which decides how many fields exist and where the room order begins. The first pass
 * fills the global settings, and the full pass reads some of them again and then loads the room
 * order and game speed, relying on the layer and script object modes the first pass set. Both
 * check the length before anything else, because the field reads themselves test no bounds.
 */
#include "Files/Runner/GameHeader.h"
#include "Platform/ByteRead.h"

#include <cstring>

#include "Files/Javascript/Javascript.h"
#include "Files/Runner/GameLoader.h"
#include "Files/Runner/GameData_Owners.h"
#include "Platform/Console.h"

namespace {

uint32_t U32(const uint8_t* h, uint32_t at) { return Bytes_U32(h + at); }

// The low word comes first in the file: words 1 and 2 give 0x200000001. The high word is widened
// before the shift so its bits are kept.
int64_t I64(const uint8_t* h, uint32_t at) {
  return static_cast<int64_t>(uint64_t(U32(h, at)) | uint64_t(U32(h, at + 4)) << 32);
}

// The bytes a header of version v must hold before its room order.
uint32_t FixedLength(int v) {
  // The limit is the end of the version's last fixed field: version 10 adds a name at 100, hence
  // 104.
  if (v < 8) return 48;
  if (v < 10) return 100;
  if (v < 11) return 104;
  if (v < 12) return 112;
  if (v < 13) return 120;
  if (v < 14) return 124;
  return 128;
}

bool CheckLength(const uint8_t* header, uint32_t length) {
  // The version is in the second byte, so two bytes must exist before it can be read.
  if (length < 2) return GameData_Fail("the game header is too short");
  const int v = header[1];
  if (length < FixedLength(v)) return GameData_Fail("the game header is too short for bytecode version %d", v);
  return true;
}

bool ReadName(const uint8_t* header, uint32_t at, const char* what, const char** out) {
  // Success can still leave a null pointer in the output, so callers have to allow for a missing
  // name.
  if (!GameData_Text(U32(header, at), out)) return GameData_Fail("the game header's %s lies outside the file", what);
  return true;
}

void ReadWindow(const uint8_t* header) {
  g_InitialWindowWidth = U32(header, 60);
  g_InitialWindowHeight = U32(header, 64);
  g_GameOptionFlags = U32(header, 68);
  // Changes only the global copy, not the header, so it is applied again when the full pass
  // rereads the window fields.
  if (g_GameDataSwitches.inAWindow) g_GameOptionFlags &= ~OPTION_FULLSCREEN;
}

}  // namespace

// From version 8 on these offsets equal FixedLength, as the room order directly follows the fixed
// fields. A change to one needs the same change to the other.
uint32_t GameHeader_RoomOrderOffset(int v) {
  if (v <= 7) return 36;
  if (v <= 9) return 100;
  if (v == 10) return 104;
  if (v == 11) return 112;
  if (v == 12) return 120;
  if (v == 13) return 124;
  return 128;
}

bool GameHeader_ReadPrepass(uint8_t* header, uint32_t length) {
  if (!CheckLength(header, length)) return false;
  const int v = header[1];
  g_GameData.header = header;
  g_GameData.headerLength = length;
  g_BytecodeVersion = v;
  g_DebugMode = header[0] != 0;
  const char* config = nullptr;
  if (!ReadName(header, 8, "configuration name", &config)) return false;
  g_ConfigName = config ? config : "Default";
  // Before version 8 the room order starts at +36 and, when it holds rooms,
  // overlays the project name and the major version.
  const bool overlaid = v <= 7 && U32(header, 36) > 0;
  g_GameProjectName = nullptr;
  // With three rooms in an old header the count is at 36 and the indices at 40, 44 and 48, so
  // reading a name at 40 would take a room index for text.
  if (!overlaid && !ReadName(header, 40, "project name", &g_GameProjectName)) return false;
  g_GameId = U32(header, 20);
  const uint32_t flags = v >= 8 ? U32(header, 68) : 0;
  // This only ever turns the restriction on; a header without the flag does not lift it.
  if ((flags & OPTION_NO_EXTERNAL_CALLS) || g_GameDataSwitches.launchedGame) g_ExternalCallsRestricted = true;
  g_GameDisplayName = nullptr;
  if (v >= 10 && !ReadName(header, 100, "display name", &g_GameDisplayName)) return false;
  // Versions without this field get -1, which has all bits set.
  g_GameOptionFlags2 = v >= 12 ? I64(header, 112) : -1;
  g_SteamAppId = v >= 13 ? U32(header, 120) : 0;
  if (v >= 8) {
    // Must come before the next line, which tests the flags it stores.
    ReadWindow(header);
    g_ScriptObjectLibrary = (g_GameOptionFlags & OPTION_SCRIPT_OBJECT_LIBRARY) != 0;
  }
  g_NewCodeFormat = v >= 15;
  g_HeaderGeneration = 800;
  g_LoaderConsole->Output("InitTSLFunctions\n");
  g_DataFileMajorVersion = overlaid ? 0 : static_cast<int>(U32(header, 44));
  g_LayerMode = !overlaid && U32(header, 44) > 1;
  InitTSLFunctions();
  return true;
}

bool GameData_ReadGEN8(uint8_t* header, uint32_t length) {
  if (!CheckLength(header, length)) return false;
  const int v = header[1];
  g_GameData.header = header;
  g_GameData.headerLength = length;
  g_BytecodeVersion = v;
  g_NewCodeFormat = v >= 15;
  g_GameId = U32(header, 20);
  std::memcpy(g_GameGuid, header + 24, sizeof g_GameGuid);
  Room_SetLastInstanceId(U32(header, 12));
  Room_SetLastTileId(U32(header, 16));
  if (v >= 8) ReadWindow(header);

  const uint8_t* list = nullptr;
  uint32_t count = 0;
  if (!GameHeader_RoomOrder(header, length, &list, &count))
    return GameData_Fail("the game header's room order lies outside the header");
  if (!Room_LoadOrder(list, count)) return false;
  if (g_ScriptObjectLibrary) JS_InitPrototypes();
  // The mode comes from the first pass; outside layer mode the speed is not read, even if the
  // version is high enough.
  if (v >= 14 && g_LayerMode) {
    float fps = 0;
    if (!GameHeader_GameSpeed(header, length, &fps)) return GameData_Fail("the game header's game speed lies outside the header");
    FrameTimer_SetGameSpeed(fps);
  }
  return true;
}

bool GameHeader_RoomOrder(const uint8_t* header, uint32_t length, const uint8_t** list, uint32_t* count) {
  if (length < 2) return false;
  const uint32_t at = GameHeader_RoomOrderOffset(header[1]);
  if (length < at || length - at < 4) return false;
  const uint32_t n = U32(header, at);
  // Dividing keeps a huge count from wrapping: a version 14 header of 144 bytes has room for (144
  // - 128 - 4) / 4 = 3 rooms.
  if (n > (length - at - 4) / 4) return false;
  *list = header + at + 4;
  *count = n;
  return true;
}

bool GameHeader_GameSpeed(const uint8_t* header, uint32_t length, float* fps) {
  const uint8_t* list = nullptr;
  uint32_t count = 0;
  if (!GameHeader_RoomOrder(header, length, &list, &count)) return false;
  // The speed lies 40 bytes past the last room index. For version 14 with 3 rooms that is 132 + 12
  // + 40 = 184, so the header needs 188 bytes. The sum is 64-bit so that it cannot wrap.
  const uint64_t at = uint64_t(list - header) + 4ull * count + 40;
  if (at + 4 > length) return false;
  const uint32_t bits = U32(header, static_cast<uint32_t>(at));
  // Copies the bits unchanged, as the file stores a float and not an integer.
  std::memcpy(fps, &bits, 4);
  return true;
}
