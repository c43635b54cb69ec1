// Asset lookup by name over every asset table, and the name of an asset by
// index and type: what the tags, the constants and the resource built-ins
// share.
#pragma once

#include <cstdint>

// Asset types of the lookup and of the tag built-ins.
enum AssetType : int32_t {
  ASSET_UNKNOWN = -1,
  ASSET_OBJECT = 0,
  ASSET_SPRITE = 1,
  ASSET_SOUND = 2,
  ASSET_ROOM = 3,
  ASSET_BACKGROUND = 4,
  ASSET_PATH = 5,
  ASSET_SCRIPT = 6,
  ASSET_FONT = 7,
  ASSET_TIMELINE = 8,
  ASSET_SHADER = 10,
  ASSET_SEQUENCE = 11,
  ASSET_ANIMCURVE = 12,
};

// The index of the asset of that name over all asset tables and its type;
// -1 (type untouched) when no asset has the name.
int32_t Resource_FindAssetByName(const char* name, int32_t* type);
// The name of an asset (owned by its table), or null when it does not exist.
const char* Resource_GetAssetName(int32_t index, int32_t type);
