// Asset lookup by name and by index.
#include "Files/Tags/AssetLookup.h"

#include "Files/Background/Background_Main.h"
#include "Files/Font/Font_Main.h"
#include "Files/Graphics_API/GR_Shader.h"
#include "Files/Object/Object.h"
#include "Files/Path/Path_Main.h"
#include "Files/Room/Room_Main.h"
#include "Files/Script/Script.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Sound_Main.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/TimeLine/AnimCurve.h"
#include "Files/TimeLine/Sequence_Main.h"
#include "Files/TimeLine/TimeLine_Main.h"

// Asks each table in turn and stops at the first index that is not negative. An index means
// nothing without its type, as every table counts its own assets; a caller may still pass null for
// the type when it only needs to know whether the name exists.
int32_t Resource_FindAssetByName(const char* name, int32_t* type) {
  if (!name) return -1;
  struct Table {
    int32_t (*find)(const char*);
    int32_t type;
  };
  // The order decides which kind wins when two kinds share a name; the legacy
  // sound table comes before the audio system's sounds.
  static const Table kTables[] = {
      {Object_FindByName, ASSET_OBJECT},
      {Sprite_FindByName, ASSET_SPRITE},
      {Sound_FindByName, ASSET_SOUND},
      {Audio_FindSoundByName, ASSET_SOUND},
      {Background_FindByName, ASSET_BACKGROUND},
      {Path_Find, ASSET_PATH},
      {Font_FindByName, ASSET_FONT},
      {TimeLine_Find, ASSET_TIMELINE},
      {Script_FindPrefixed, ASSET_SCRIPT},
      {Room_Find, ASSET_ROOM},
      {[](const char* n) -> int32_t { return Shader_FindByName(n); }, ASSET_SHADER},
      {Sequence_Find, ASSET_SEQUENCE},
      {AnimCurve_Find, ASSET_ANIMCURVE},
  };
  // A negative answer from a table means only that this kind has no such name, so the search goes
  // on with the next row.
  for (const Table& table : kTables) {
    const int32_t index = table.find(name);
    if (index >= 0) {
      if (type) *type = table.type;
      return index;
    }
  }
  return -1;
}

// Each case asks whether the index exists before it fetches the name, so a stale or negative index
// gives null instead of reaching the name getter. A type without a case, such as -1 or 9, gives
// null as well.
const char* Resource_GetAssetName(int32_t index, int32_t type) {
  switch (type) {
    case ASSET_OBJECT: return Object_Exists(index) ? Object_Name(index) : nullptr;
    case ASSET_SPRITE: return Sprite_Exists(index) ? Sprite_GetName(index) : nullptr;
    case ASSET_SOUND:
      // Both sound tables share one asset type, so the index alone has to choose between them. The
      // legacy table is asked first, as in the lookup by name: an index that exists in both gives
      // the legacy sound's name, and the audio system answers only for the rest.
      if (Sound_Exists(index)) return Sound_GetName(index);
      return Audio_Exists(index) ? Audio_GetName(index) : nullptr;
    case ASSET_ROOM: return Room_Exists(index) ? Room_Name(index) : nullptr;
    case ASSET_BACKGROUND: return Background_Exists(index) ? Background_GetName(index) : nullptr;
    case ASSET_PATH: return Path_Exists(index) ? Path_Name(index) : nullptr;
    case ASSET_SCRIPT: return Script_Exists(index) ? Script_GetName(index) : nullptr;
    case ASSET_FONT: return Font_Exists(index) ? Font_GetName(index) : nullptr;
    case ASSET_TIMELINE: return TimeLine_Exists(index) ? TimeLine_Name(index) : nullptr;
    case ASSET_SHADER: return Shader_Exists(index) ? Shader_GetName(index) : nullptr;
    case ASSET_SEQUENCE: return Sequence_Exists(index) ? Sequence_GetName(index) : nullptr;
    case ASSET_ANIMCURVE: return AnimCurve_Exists(index) ? AnimCurve_GetName(index) : nullptr;
    default: return nullptr;
  }
}
