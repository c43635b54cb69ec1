// Asset tags: the set of known tag names and the tags of each asset, read
// from the TAGS chunk and changed by scripts. Main thread only.
//
// Tag names are interned: every tag an asset holds is the one stored copy of
// its text (a text of the data file, or a copy the manager made), so tags
// compare by address. An asset is named by (index, type); its key is
// index & 0xFFFFFF | type << 24.
#pragma once

#include <cstdint>

#include "Files/Code/Function.h"
#include "Files/Code/RValue.h"

class CInstance;

struct TagList {
  int32_t Count;
  int32_t Capacity;
  const char** Tags;  // Capacity entries, the first Count in use
};

// Reads the TAGS chunk into new, empty maps (the old ones are freed). A
// version other than 1 prints "unknown TAGS_VERSION:%d expected:%d" on the
// debug console and answers false with the manager empty; a chunk that does
// not hold what it counts, or whose texts or records lie outside the file,
// is reported through GameData_Fail and answers false with the manager empty.
bool Tag_Load(uint8_t* chunk, uint32_t length, uint8_t* data);
// Forgets every tag name and tagged asset (a new pass over the data file).
void Tag_Reset();

// Interns `count` texts in place and packs the kept ones to the front: a
// known name becomes its stored copy; an unknown, non-empty one is copied
// and added when `add` is set and dropped otherwise. Gives the new count.
int32_t Tag_InternList(const char** tags, int32_t count, bool add);

// The operations of the tag built-ins. The caller owns the `tags` array,
// which they rewrite in place (Tag_InternList).
bool Tag_AddTags(int32_t index, int32_t type, const char** tags, int32_t count);
bool Tag_RemoveTags(int32_t index, int32_t type, const char** tags, int32_t count);
bool Tag_ClearTags(int32_t index, int32_t type);
bool Tag_AssetHasTags(int32_t index, int32_t type, const char** tags, int32_t count, bool all);
// The asset's list (owned by the manager), or null when it has none.
const TagList* Tag_GetTagsOfAsset(int32_t index, int32_t type);
// The names of the assets holding any of the tags (texts owned by the asset
// tables) / their indices (of one type, or of every type for -1). The caller
// frees the array (MEM_FREE); null with count 0 when no given tag is known.
const char** Tag_GetAssets(const char** tags, int32_t count, int32_t* outCount);
int32_t* Tag_GetAssetIds(const char** tags, int32_t type, int32_t count, int32_t* outCount);

// Argument `position` (0-based) as a list of texts: a string gives one text,
// an array its string elements in order (others skipped). Any other kind
// prints "<name>: parameter <n> should be string or array of strings" and an
// array without elements "<name>: array parameter <n> invalid" (n 1-based);
// both give null. A list of no texts is null too. The texts belong to the
// argument; the caller frees the list (MEM_FREE).
const char** Resource_GetStringListArg(const RValue* args, int32_t position, const char* name, int32_t* count);

// asset_has_tags (all set) and asset_has_any_tag: the asset is a name, or an
// index with its type as the third argument; the tags a string or an array
// of strings. The result is 1 or 0; a missing type argument gives 0.
void Asset_HasTagsWorker(RValue* result, int32_t argc, RValue* args, bool all);

// The built-ins asset_add_tags and asset_clear_tags, and their registration
// (called by the resource family's registrar).
TESSARO_BUILTIN(F_asset_add_tags);
TESSARO_BUILTIN(F_asset_clear_tags);
void Tag_RegisterFunctions();
