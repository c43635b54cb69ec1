// The resource family: its registrar, the lookup of assets by name over every
// asset table, and the family's shared rows (asset lookup, asset tags,
// texture groups and the texture debug level).
#include "Files/Code/Function.h"
#include "Files/Function/Function_Resource.h"

#include <cstring>

#include "Files/Background/Background_Main.h"
#include "Files/Code/Array.h"
#include "Files/Code/Constants.h"
#include "Files/Code/Error.h"
#include "Files/Code/RefString.h"
#include "Files/Font/Font_Main.h"
#include "Files/Function/Function_Families.h"
#include "Files/Function/Function_ResourceRows.h"
#include "Files/Graphics/Textures.h"
#include "Files/Graphics_API/GR_Shader.h"
#include "Files/Graphics_API/GR_Textures.h"
#include "Files/Graphics_API/GR_VertexBatch.h"
#include "Files/Javascript/Javascript.h"
#include "Files/Object/Object.h"
#include "Files/Path/Path_Functions.h"
#include "Files/Path/Path_Main.h"
#include "Files/Room/Room_Main.h"
#include "Files/Script/Script.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Sound_Main.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Tags/TagManager.h"
#include "Files/TimeLine/AnimCurve.h"
#include "Files/TimeLine/Sequence_Main.h"
#include "Files/TimeLine/TimeLine_Functions.h"
#include "Files/TimeLine/TimeLine_Main.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

// Registers the resource built-ins family by family and implements those for asset lookup, tags
// and texture groups. Name lookups go through Resource_FindAssetByName, and the tag calls turn a
// name or an index with a type into one index and type pair before querying the tag tables.
// Texture calls resolve a slot number or a group name to device textures, then test, prefetch or
// flush them. Calls that return lists create the result array before most checks, so many failures
// give an empty array. Temporary lists from the tag helpers are freed here.
void Function_Resource_Register() {
  Resource_RegisterSpriteRows();
  Resource_RegisterBackgroundRows();
  Resource_RegisterFontRows();
  Resource_RegisterObjectRows();
  Resource_RegisterScriptRows();
  TimeLine_Functions_Register();
  Resource_RegisterSoundRows();
  Path_Functions_Register();
  Resource_RegisterRoomRows();
  Resource_RegisterAssetRows();
  Tag_RegisterFunctions();
  Resource_RegisterTextureGroupRows();
  Resource_RegisterSequenceRows();
  Resource_RegisterAnimCurveRows();
}

void Resource_InitScriptObject() {
  // Each entry holds a count, an existence test and a name function, in that order. The table is
  // static, so its address stays valid after this function returns. The shader entries are lambdas
  // without captures, which convert to plain function pointers, and the name lambda returns null
  // for a missing shader.
  static const JSResourceKind kKinds[] = {
      {&ObjectRegistry_Count, &Object_Exists, &Object_Name},
      {&Audio_GetSoundCount, &Audio_Exists, &Audio_GetSoundName},
      {&Path_Count, &Path_Exists, &Path_Name},
      {&TimeLine_Count, &TimeLine_Exists, &TimeLine_Name},
      {&Script_GetCount, &Script_Exists, &Script_GetFullName},
      {&Room_Count, &Room_Exists, &Room_Name},
      {[]() -> int32_t { return Shader_Count(); }, [](int32_t i) { return Shader_Exists(i); },
       [](int32_t i) -> const char* { return Shader_Get(i) ? Shader_Get(i)->name : nullptr; }},
  };
  JS_InitResourceObject(kKinds, int32_t(sizeof kKinds / sizeof kKinds[0]));
}

void Resource_TouchTextureSlot(int32_t slot, bool flush) {
  GR_Texture* entry = GR_Texture_GetEntry(slot);
  // A slot without an entry or without a device texture is skipped silently, so callers can pass
  // slot numbers without testing them first.
  if (!entry || !entry->texture) return;
  if (flush) GR_D3DTexture_Flush(entry->texture);
  else GR_D3DTexture_Prefetch(entry->texture);
}

void Resource_TouchMulti(RValue* result, RValue* args, const char* name, bool flush,
                         bool (*touch)(int32_t index, const char* name, bool flush)) {
  // The result stays -1 unless the loop reaches the end of the array, so a wrong argument kind, an
  // array without items or a touch callback that returns false all give -1.
  RValue_SetReal(result, -1.0);
  if (args[0].Kind() != VALUE_ARRAY) {
    g_ReleaseConsole->Output("%s: parameter should be array of sprite indices\n", name);
    return;
  }
  const RefDynamicArrayOfRValue* array = args[0].pArray;
  if (!array || !array->m_items) {
    g_ReleaseConsole->Output("%s: array parameter invalid\n", name);
    return;
  }
  // The vertex batch is flushed once, ahead of the loop, so this happens before any texture is
  // flushed. Prefetching does not need it and skips it.
  if (flush) GR_FlushBatch();
  for (int32_t i = 0; i < array->m_length; ++i) {
    const RValue& item = array->m_items[i];
    // An entry of another kind is reported and skipped without spoiling the call: for [3, "a", 5],
    // entries 0 and 2 are touched, entry 1 is printed, and the result is still 0 if both touches
    // succeed.
    if (item.Kind() != VALUE_REAL) {
      g_ReleaseConsole->Output("%s: array entry %d has wrong type\n", name, i);
      continue;
    }
    // A false from the callback stops the whole call. Entries already handled stay touched, and
    // the later ones are not looked at.
    if (!touch(RValue_ToInt32(&item), name, flush)) return;
  }
  RValue_SetReal(result, 0.0);
}

namespace {

// ---------------------------------------------------------------------------
// Asset lookup and tags.

// An asset's index, else a constant of exactly that name, else -1.
TESSARO_BUILTIN(F_AssetGetIndex) {
  const char* name = Arg_GetString(args, 0);
  const int32_t asset = Resource_FindAssetByName(name, nullptr);
  // An asset takes precedence over a constant of the same name. Index 0 is a valid asset, hence
  // the test for >= 0.
  if (asset >= 0) RValue_SetReal(result, asset);
  else Code_Constant_GetValue(name, result);
}

TESSARO_BUILTIN(F_AssetGetType) {
  int32_t type = ASSET_UNKNOWN;
  // The type is set back to unknown when the lookup fails, so the answer does not depend on what
  // the lookup left in it.
  if (Resource_FindAssetByName(Arg_GetString(args, 0), &type) < 0) type = ASSET_UNKNOWN;
  RValue_SetReal(result, type);
}

// The asset of a tag built-in: a name gives the index and type of the lookup
// (-1 and -1 for an unknown name); an index takes its type from `typeArg`.
void ReadTaggedAsset(RValue* args, int32_t typeArg, int32_t* index, int32_t* type) {
  *type = ASSET_UNKNOWN;
  // With a name, the type argument is never read, which is why the callers demand it only when the
  // first argument is not a string.
  if (args[0].Kind() == VALUE_STRING) {
    *index = Resource_FindAssetByName(RValue_GetString(&args[0]), type);
    if (*index < 0) *type = ASSET_UNKNOWN;
    return;
  }
  *index = Arg_GetInt32(args, 0);
  *type = Arg_GetInt32(args, typeArg);
}

TESSARO_BUILTIN(F_AssetGetTags) {
  // The array is created before the argument checks, so a script gets an empty array on each early
  // return, including for an asset without tags.
  RefDynamicArrayOfRValue* array = Array_MakeIn(result, nullptr);
  if (argc < 1 || argc > 2) {
    Error_Report("asset_get_tags() - wrong number of arguments");
    return;
  }
  // An index alone does not identify an asset, since different asset types can use the same
  // number. This check also keeps ReadTaggedAsset from reading args[1] when only one argument was
  // passed.
  if (args[0].Kind() != VALUE_STRING && argc < 2) {
    Error_Report("asset_get_tags() - asset type argument is required");
    return;
  }
  int32_t index = -1, type = -1;
  ReadTaggedAsset(args, 1, &index, &type);
  const TagList* tags = Tag_GetTagsOfAsset(index, type);
  if (!tags || tags->Count <= 0) return;
  Array_Resize(array, tags->Count);
  for (int32_t i = 0; i < tags->Count; ++i) RValue_SetString(&array->m_items[i], tags->Tags[i]);
}

// asset_has_tags, asset_has_any_tag and asset_remove_tags share their
// argument checks; `name` is the built-in's name in the error texts.
bool CheckTagCall(RValue* result, int32_t argc, RValue* args, const char* name) {
  // Storing 0 first means a refused call reads as false in the script.
  RValue_SetReal(result, 0.0);
  if (argc != 2 && argc != 3) {
    Error_Report("%s() - wrong number of arguments", name);
    return false;
  }
  // A name with its tags passes with two arguments because the lookup supplies the type; an index
  // with its tags needs the type as a third argument.
  if (args[0].Kind() != VALUE_STRING && argc < 3) {
    Error_Report("%s() - asset type argument is required", name);
    return false;
  }
  return true;
}

TESSARO_BUILTIN(F_AssetHasTags) {
  // The two tests share one worker and differ in its last argument: true here, where all the tags
  // are asked for, and false in the any-tag form.
  if (CheckTagCall(result, argc, args, "asset_has_tag")) Asset_HasTagsWorker(result, argc, args, true);
}

TESSARO_BUILTIN(F_AssetHasAnyTag) {
  if (CheckTagCall(result, argc, args, "asset_has_any_tag")) Asset_HasTagsWorker(result, argc, args, false);
}

TESSARO_BUILTIN(F_AssetRemoveTags) {
  if (!CheckTagCall(result, argc, args, "asset_remove_tags")) return;
  int32_t index = -1, type = -1;
  // The type is argument 2 here because argument 1 holds the tags; asset_get_tags has no tag
  // argument and reads the type from argument 1.
  ReadTaggedAsset(args, 2, &index, &type);
  int32_t count = 0;
  const char** tags = Resource_GetStringListArg(args, 1, "asset_remove_tags", &count);
  // Without a tag list there is nothing to remove or free, and the result stays at the 0 stored by
  // CheckTagCall.
  if (!tags) return;
  RValue_SetReal(result, Tag_RemoveTags(index, type, tags, count) ? 1.0 : 0.0);
  MEM_FREE(tags);
}

TESSARO_BUILTIN(F_TagGetAssetIds) {
  RefDynamicArrayOfRValue* array = Array_MakeIn(result, nullptr);
  if (argc != 2) {
    Error_Report("tag_get_asset_ids() - wrong number of arguments");
    return;
  }
  const int32_t type = Arg_GetInt32(args, 1);
  int32_t count = 0;
  const char** tags = Resource_GetStringListArg(args, 0, "tag_get_asset_ids", &count);
  if (!tags) return;
  int32_t found = 0;
  int32_t* ids = Tag_GetAssetIds(tags, type, count, &found);
  // The tag list is no longer needed once the lookup has run. Freeing it before the test of ids
  // covers both the empty and the successful path with one call.
  MEM_FREE(tags);
  if (!ids) return;
  Array_Resize(array, found);
  // The ids are copied into the script array as reals, after which the temporary list is freed.
  for (int32_t i = 0; i < found; ++i) RValue_SetReal(&array->m_items[i], ids[i]);
  MEM_FREE(ids);
}

TESSARO_BUILTIN(F_TagGetAssets) {
  RefDynamicArrayOfRValue* array = Array_MakeIn(result, nullptr);
  if (argc != 1) {
    Error_Report("tag_get_assets() - wrong number of arguments");
    return;
  }
  int32_t count = 0;
  const char** tags = Resource_GetStringListArg(args, 0, "tag_get_assets", &count);
  if (!tags) return;
  int32_t found = 0;
  const char** names = Tag_GetAssets(tags, count, &found);
  MEM_FREE(tags);
  if (!names) return;
  Array_Resize(array, found);
  // The names are stored in the script array before the list that holds their pointers is freed
  // below; reversing the two would read freed memory.
  for (int32_t i = 0; i < found; ++i) RValue_SetString(&array->m_items[i], names[i]);
  MEM_FREE(names);
}

// ---------------------------------------------------------------------------
// Texture groups.

// The device texture of a slot, or null when the slot is free or has none.
GR_D3DTexture* SlotTexture(int32_t slot) {
  // Slots are resolved through the entry table at each call, so a texture that has been replaced
  // or dropped is seen in its current state.
  GR_Texture* entry = GR_Texture_GetEntry(slot);
  return entry ? entry->texture : nullptr;
}

// A missing texture counts as not resident, so an empty slot makes texture_is_ready answer 0.
bool Resident(const GR_D3DTexture* texture) { return texture && (texture->flags & GR_TEXF_UNPACKED) != 0; }

// The group named by a string argument; prints "<name>(): Texture group <g>
// not found" when none has the name.
TextureGroup* GroupArg(RValue* args, const char* name) {
  const char* groupName = Arg_GetString(args, 0);
  TextureGroup* group = TextureGroup_FindByName(groupName);
  if (!group) g_ReleaseConsole->Output("%s(): Texture group %s not found\n", name, groupName);
  return group;
}

TESSARO_BUILTIN(F_TextureIsReady) {
  RValue_SetReal(result, 0.0);
  // A value that is not a string is taken as a single texture slot; a string names a whole group.
  if (args[0].Kind() != VALUE_STRING) {
    RValue_SetReal(result, Resident(SlotTexture(Arg_GetInt32(args, 0))) ? 1.0 : 0.0);
    return;
  }
  const TextureGroup* group = GroupArg(args, "texture_is_ready");
  if (!group) return;
  bool ready = true;
  // A group is ready only if all of its textures are, and the loop ends at the first that is not.
  // A group with no textures therefore counts as ready.
  for (int32_t i = 0; i < group->textureCount && ready; ++i) ready = Resident(SlotTexture(group->textures[i]));
  RValue_SetReal(result, ready ? 1.0 : 0.0);
}

void TouchTextures(RValue* result, RValue* args, const char* name, bool flush) {
  // The result is -1 on every path, so it tells a script nothing about whether a texture was
  // touched.
  RValue_SetReal(result, -1.0);
  if (args[0].Kind() != VALUE_STRING) {
    Resource_TouchTextureSlot(Arg_GetInt32(args, 0), flush);
    return;
  }
  const TextureGroup* group = GroupArg(args, name);
  if (!group) return;
  // Group members go through the same per-slot function as a single number, so empty slots within
  // a group are passed over.
  for (int32_t i = 0; i < group->textureCount; ++i) Resource_TouchTextureSlot(group->textures[i], flush);
}

TESSARO_BUILTIN(F_TexturePrefetch) { TouchTextures(result, args, "texture_prefetch", false); }
TESSARO_BUILTIN(F_TextureFlush) { TouchTextures(result, args, "texture_flush", true); }

// The enumerator values index kNames in the template below, so the two must keep the same order.
enum class GroupList { Textures, Sprites, Fonts, Tilesets };

// One body serves four built-ins; the template argument picks the list at compile time, and each
// instantiation has its own row in the table below.
template <GroupList kList>
TESSARO_BUILTIN(F_TextureGroupGet) {
  static constexpr const char* kNames[] = {"texturegroup_get_textures", "texturegroup_get_sprites",
                                           "texturegroup_get_fonts", "texturegroup_get_tilesets"};
  RValue_SetReal(result, -1.0);
  if (argc != 1) {
    Error_Report("%s() - needs the name of the texture group", kNames[static_cast<int>(kList)]);
    return;
  }
  const TextureGroup* group = TextureGroup_FindByName(Arg_GetString(args, 0));
  // From here on the result is an array, so an unknown group name gives an empty one. Only a wrong
  // argument count leaves the -1 stored above.
  RefDynamicArrayOfRValue* array = Array_MakeIn(result, nullptr);
  if (!group) return;
  int32_t count = 0;
  // Sprites, fonts and tilesets are kept as byte lists read through TextureGroup_ListAt, while
  // textures are indexed directly. The pointer therefore stays null for textures, and the null
  // test further down exempts them.
  const uint8_t* list = nullptr;
  switch (kList) {
    case GroupList::Textures: count = group->textureCount; break;
    case GroupList::Sprites: count = group->spriteCount, list = group->sprites; break;
    case GroupList::Fonts: count = group->fontCount, list = group->fonts; break;
    case GroupList::Tilesets: count = group->tilesetCount, list = group->tilesets; break;
  }
  if (count <= 0 || (kList != GroupList::Textures && !list)) return;
  Array_Resize(array, count);
  for (int32_t i = 0; i < count; ++i)
    RValue_SetReal(&array->m_items[i], kList == GroupList::Textures ? group->textures[i] : TextureGroup_ListAt(list, i));
}

TESSARO_BUILTIN(F_TextureDebugMessages) {
  // The level is global, so it stays in force for later calls until it is set again.
  g_TextureDebugMessages = Arg_GetInt32(args, 0);
  RValue_SetReal(result, -1.0);
}

constexpr ResourceRowMode kLayer = ResourceRowMode::LayerMode;

// These rows leave out the mode, so they take the default of ResourceRow, unlike the texture group
// rows, which name kLayer explicitly.
const ResourceRow kAssetRows[] = {
    {"asset_get_index", F_AssetGetIndex, 1},
    {"asset_get_type", F_AssetGetType, 1},
    {"asset_get_tags", F_AssetGetTags, 1},
    {"asset_has_tags", F_AssetHasTags, 2},
    {"asset_has_any_tag", F_AssetHasAnyTag, 2},
    {"asset_remove_tags", F_AssetRemoveTags, 2},
    {"tag_get_asset_ids", F_TagGetAssetIds, 2},
    {"tag_get_assets", F_TagGetAssets, 1},
};

// The handler for each group list is a separate instantiation, so the template argument must match
// the script name on the same row for the right list to be returned.
const ResourceRow kTextureGroupRows[] = {
    {"texture_is_ready", F_TextureIsReady, 1, kLayer},
    {"texture_prefetch", F_TexturePrefetch, 1, kLayer},
    {"texture_flush", F_TextureFlush, 1, kLayer},
    {"texturegroup_get_textures", F_TextureGroupGet<GroupList::Textures>, 1, kLayer},
    {"texturegroup_get_sprites", F_TextureGroupGet<GroupList::Sprites>, 1, kLayer},
    {"texturegroup_get_fonts", F_TextureGroupGet<GroupList::Fonts>, 1, kLayer},
    {"texturegroup_get_tilesets", F_TextureGroupGet<GroupList::Tilesets>, 1, kLayer},
    {"texture_debug_messages", F_TextureDebugMessages, 1, kLayer},
};

}  // namespace

// The tables have internal linkage, so these two functions are the way Function_Resource_Register
// gets at them.
void Resource_RegisterAssetRows() { Resource_AddRows(kAssetRows); }
void Resource_RegisterTextureGroupRows() { Resource_AddRows(kTextureGroupRows); }
