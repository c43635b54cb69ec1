// The resource family: asset lookup by name over every asset table and the
// argument readers its built-ins share.
#pragma once

#include <cstdint>

#include "Files/Code/RValue.h"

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
// The script object library's resource object: every asset name of objects,
// sounds, paths, timelines, scripts, rooms and shaders with its index, in
// that order (a later kind's name wins).
void Resource_InitScriptObject();
// The name of an asset (owned by its table), or null when it does not exist.
const char* Resource_GetAssetName(int32_t index, int32_t type);

// Argument `position` (0-based) as a list of texts: a string gives one text,
// an array its string elements in order (others skipped). Any other kind
// prints "<name>: parameter <n> should be string or array of strings" and an
// array without elements "<name>: array parameter <n> invalid" (n 1-based);
// both give null. A list of no texts is null too. The texts belong to the
// argument; the caller frees the list (MEM_FREE).
const char** Resource_GetStringListArg(const RValue* args, int32_t position, const char* name, int32_t* count);
