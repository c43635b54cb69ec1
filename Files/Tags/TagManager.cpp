// The tag manager, the TAGS chunk reader and the tag built-ins of this
// subsystem.
#include "Files/Code/Function.h"
#include "Files/Tags/TagManager.h"

#include <cstring>
#include <vector>

#include "Files/Code/ArgReaders.h"
#include "Files/Code/Array.h"
#include "Files/Code/Error.h"
#include "Files/Code/Function_Rows.h"
#include "Platform/GameData.h"
#include "Files/Tags/AssetLookup.h"
#include "Platform/ByteRead.h"
#include "Platform/Console.h"
#include "Platform/Hash.h"
#include "Platform/MemoryManager.h"

namespace {

using TagSet = CHashMap<const char*, const char*>;
using AssetTagMap = CHashMap<int32_t, TagList*>;

// The starting capacity of both maps, the tag names and the tagged assets.
constexpr int kInitialCapacity = 128;
// Result arrays start with this many entries and double in Append, so it must stay above 0.
constexpr int32_t kFirstResultCapacity = 256;

// The lists in `assets` hold addresses of texts that `tags` knows, so the maps and the copies are
// only ever dropped together, in Tag_Reset.
struct TagManagerState {
  TagSet* tags = nullptr;
  AssetTagMap* assets = nullptr;
  std::vector<char*> copies;  // the names the manager copied (the others live in the data file)
};
TagManagerState s_manager;

// Index 5 of type 1 gives 0x01000005. Index bits above the low 24 are cut off, so indices that
// differ only there share a key. The work is done unsigned so that shifting a negative type is
// well defined.
int32_t AssetKey(int32_t index, int32_t type) {
  return static_cast<int32_t>((static_cast<uint32_t>(index) & 0xFFFFFFu) | static_cast<uint32_t>(type) << 24);
}

// Frees the list and its array, but not the tag texts, which belong to the data file or to
// `copies`.
void FreeList(TagList* list) {
  if (!list) return;
  MEM_FREE(list->Tags);
  delete list;
}

// The maps exist from the first load or the first added tag on.
void EnsureMaps() {
  if (!s_manager.tags) s_manager.tags = new TagSet(kInitialCapacity);
  if (!s_manager.assets) s_manager.assets = new AssetTagMap(kInitialCapacity);
}

// Null stands both for maps that do not exist yet and for an asset without a list. An asset whose
// tags were all removed still has a list, with a count of 0.
TagList* ListOf(int32_t index, int32_t type) {
  if (!s_manager.assets) return nullptr;
  TagList** list = s_manager.assets->Find(AssetKey(index, type));
  return list ? *list : nullptr;
}

// Replaces (or adds) the list of a key, freeing a list it replaces.
void SetList(int32_t key, TagList* list) {
  // When the chunk names one key twice, the later record wins and the earlier list is freed here
  // rather than leaked.
  if (TagList** old = s_manager.assets->Find(key)) FreeList(*old);
  s_manager.assets->Insert(key, list);
}

// Compares addresses, not characters, so the tag must have gone through interning first; an equal
// text at another address is not found.
bool Holds(const TagList* list, const char* tag) {
  for (int32_t i = 0; i < list->Count; ++i)
    if (list->Tags[i] == tag) return true;
  return false;
}

// Appends the tags the list does not hold yet; true when it grew.
bool AddUnique(TagList* list, const char** tags, int32_t count) {
  // Room is made for the worst case, in which every given tag is new. With 3 of 4 entries used and
  // 2 tags given, the array grows to 5 even if both turn out to be known.
  if (list->Capacity < list->Count + count) {
    const int32_t capacity = list->Count + count;
    const char** grown = static_cast<const char**>(MEM_ALLOC(sizeof(char*) * size_t(capacity)));
    // A fresh list has a null array, which must not be handed to memcpy.
    if (list->Count > 0) std::memcpy(grown, list->Tags, sizeof(char*) * size_t(list->Count));
    MEM_FREE(list->Tags);
    list->Tags = grown;
    list->Capacity = capacity;
  }
  const int32_t before = list->Count;
  for (int32_t i = 0; i < count; ++i) {
    // The list is searched as it grows, so a tag given twice in one call is also added only once.
    if (!tags[i] || Holds(list, tags[i])) continue;
    list->Tags[list->Count++] = tags[i];
  }
  return list->Count > before;
}

// Removes each given tag once (the last entry fills its place); true when
// any was removed.
bool RemoveEach(TagList* list, const char** tags, int32_t count) {
  bool removed = false;
  for (int32_t t = 0; t < count; ++t) {
    for (int32_t i = 0; i < list->Count; ++i) {
      if (list->Tags[i] != tags[t]) continue;
      // The order of the list is not kept: removing b from a, b, c, d gives a, d, c. When the last
      // entry itself is removed, lowering the count is enough.
      --list->Count;
      if (i != list->Count) list->Tags[i] = list->Tags[list->Count];
      removed = true;
      break;
    }
  }
  return removed;
}

// False for a count of 0, so a query whose tags are all unknown matches no asset.
bool HoldsAny(const TagList* list, const char** tags, int32_t count) {
  for (int32_t t = 0; t < count; ++t)
    if (Holds(list, tags[t])) return true;
  return false;
}

// The stored copy of a text read from the chunk: the known name of the same
// text, else the text itself, which becomes known.
const char* InternFileText(const char* text) {
  // The text is stored without a copy, so the data file must stay in memory for as long as the
  // manager knows the name.
  if (const char** known = s_manager.tags->Find(text)) return *known;
  s_manager.tags->Insert(text, text);
  return text;
}

// A record is a u32 key, a u32 count k and k u32 text offsets, so k = 3 takes 20 bytes. The sums
// are 64-bit so that a large offset or count cannot wrap past the size check.
bool ReadAssetRecord(uint32_t i, uint32_t offset) {
  uint32_t key = 0, k = 0;
  if (!GameData_U32(offset, &key) || !GameData_U32(uint64_t(offset) + 4, &k) ||
      uint64_t(offset) + 8 + 4 * uint64_t(k) > g_GameData.size)
    return GameData_Fail("tagged asset %u's record lies outside the file", i);
  // Capacity is k from the start but the count rises only for texts that are present, so null
  // texts leave no gaps.
  TagList* list = new TagList{0, static_cast<int32_t>(k), nullptr};
  list->Tags = static_cast<const char**>(MEM_ALLOC(sizeof(char*) * size_t(k)));
  for (uint32_t t = 0; t < k; ++t) {
    uint32_t textOffset = 0;
    const char* text = nullptr;
    // The result needs no test, as the size check above already covers all k offsets.
    GameData_U32(uint64_t(offset) + 8 + 4 * uint64_t(t), &textOffset);
    if (!GameData_Text(textOffset, &text)) {
      // The list is not in the map yet, so Tag_Reset would not find it and it has to be freed
      // here.
      FreeList(list);
      return GameData_Fail("a tag of tagged asset %u lies outside the file", i);
    }
    if (text) list->Tags[list->Count++] = InternFileText(text);
  }
  SetList(static_cast<int32_t>(key), list);
  return true;
}

// The argument is evaluated first, so the failure is reported before the maps are emptied. Fresh
// maps are made so that later calls find the manager empty but usable.
bool FailEmpty(bool result) {
  Tag_Reset();
  EnsureMaps();
  return result;
}

}  // namespace

void Tag_Reset() {
  // The map holds plain pointers, so the lists must be freed while it can still be walked.
  // Afterwards, every TagList pointer handed out earlier is invalid.
  if (s_manager.assets) {
    int index = 0;
    while (TagList** list = s_manager.assets->GetNext(index)) FreeList(*list);
  }
  delete s_manager.assets;
  delete s_manager.tags;
  for (char* copy : s_manager.copies) MEM_FREE(copy);
  s_manager = TagManagerState{};
}

// The chunk is a u32 version, a u32 tag count, that many text offsets, a u32 asset count and that
// many record offsets. Each count is checked against the length before anything behind it is read.
bool Tag_Load(uint8_t* chunk, uint32_t length, uint8_t*) {
  Tag_Reset();
  EnsureMaps();
  if (length < 4) return FailEmpty(GameData_Fail("the TAGS chunk is too short for its version"));
  const uint32_t version = Bytes_U32(chunk);
  if (version != 1) {
    g_DebugConsole->Output("unknown TAGS_VERSION:%d expected:%d\n", static_cast<int32_t>(version), 1);
    return false;
  }
  if (length < 8) return FailEmpty(GameData_Fail("the TAGS chunk is too short for its tag count"));
  const uint32_t tagCount = Bytes_U32(chunk + 4);
  // The 12 bytes are the version and the two counts. With 2 tags the asset count sits at byte 16,
  // so the chunk needs at least 20 bytes.
  if (4 * uint64_t(tagCount) + 12 > length)
    return FailEmpty(GameData_Fail("the TAGS chunk's %u tag names do not fit the chunk", tagCount));
  const uint8_t* assetList = chunk + 8 + 4 * size_t(tagCount);
  const uint32_t assetCount = Bytes_U32(assetList);
  if (4 * uint64_t(tagCount) + 12 + 4 * uint64_t(assetCount) > length)
    return FailEmpty(GameData_Fail("the TAGS chunk's %u tagged assets do not fit the chunk", assetCount));

  // The names go in without a lookup, which is sound only while no asset list holds an address
  // yet. The asset records therefore have to be read after this loop.
  for (uint32_t i = 0; i < tagCount; ++i) {
    const char* name = nullptr;
    if (!GameData_Text(Bytes_U32(chunk + 8 + 4 * size_t(i)), &name))
      return FailEmpty(GameData_Fail("tag name %u lies outside the file", i));
    if (name) s_manager.tags->Insert(name, name);
  }
  for (uint32_t i = 0; i < assetCount; ++i)
    if (!ReadAssetRecord(i, Bytes_U32(assetList + 4 + 4 * size_t(i)))) return FailEmpty(false);
  return true;
}

// `kept` never passes `i`, so packing overwrites only entries already read. With a and b known and
// `add` off, {a, null, x, b} becomes {a, b} and gives 2; entries past the new count are leftovers.
int32_t Tag_InternList(const char** tags, int32_t count, bool add) {
  int32_t kept = 0;
  for (int32_t i = 0; i < count; ++i) {
    const char* text = tags[i];
    if (!text) continue;
    const char** known = s_manager.tags ? s_manager.tags->Find(text) : nullptr;
    if (known) {
      tags[kept++] = *known;
    } else if (add && *text) {
      EnsureMaps();
      const size_t n = std::strlen(text);
      // The given text may belong to a script value that goes away, so the manager keeps its own
      // copy, terminator included, and records it for Tag_Reset to free.
      char* copy = static_cast<char*>(MEM_ALLOC(n + 1));
      std::memcpy(copy, text, n + 1);
      s_manager.copies.push_back(copy);
      s_manager.tags->Insert(copy, copy);
      tags[kept++] = copy;
    }
  }
  return kept;
}

bool Tag_AddTags(int32_t index, int32_t type, const char** tags, int32_t count) {
  if (index < 0) return false;
  // Interning comes first, because AddUnique compares addresses; the maps are then ensured even if
  // no tag was kept.
  count = Tag_InternList(tags, count, true);
  EnsureMaps();
  TagList* list = ListOf(index, type);
  if (!list) {
    list = new TagList{0, 0, nullptr};
    s_manager.assets->Insert(AssetKey(index, type), list);
  }
  return AddUnique(list, tags, count);
}

bool Tag_RemoveTags(int32_t index, int32_t type, const char** tags, int32_t count) {
  if (index < 0) return false;
  TagList* list = ListOf(index, type);
  if (!list) return false;
  // Unknown tags are dropped instead of added, since no list can hold a name the manager does not
  // know.
  count = Tag_InternList(tags, count, false);
  return RemoveEach(list, tags, count);
}

bool Tag_ClearTags(int32_t index, int32_t type) {
  if (index < 0) return false;
  TagList* list = ListOf(index, type);
  if (!list) return false;
  // Only the count is reset; the array stays for tags added later. The answer is true for any
  // asset with a list, even one that was already empty.
  list->Count = 0;
  return true;
}

bool Tag_AssetHasTags(int32_t index, int32_t type, const char** tags, int32_t count, bool all) {
  const TagList* list = ListOf(index, type);
  if (!list) return false;
  count = Tag_InternList(tags, count, false);
  if (!all) return HoldsAny(list, tags, count);
  for (int32_t i = 0; i < count; ++i)
    if (!Holds(list, tags[i])) return false;
  return true;
}

const TagList* Tag_GetTagsOfAsset(int32_t index, int32_t type) { return ListOf(index, type); }

namespace {

// Walks the tagged assets holding any of the tags, in map order; `take`
// answers whether the asset gave a result.
template <typename Take>
void ForEachTaggedAsset(const char** tags, int32_t count, Take take) {
  if (!s_manager.assets) return;
  int index = 0;
  int32_t key = 0;
  while (TagList** list = s_manager.assets->GetNext(index, &key))
    if (HoldsAny(*list, tags, count)) take(key);
}

// The array may move when it grows, which is why the caller's pointer is passed by address.
// Capacity runs 256, 512, 1024 and so on.
template <typename T>
void Append(T** array, int32_t* capacity, int32_t* count, T value) {
  if (*count == *capacity) {
    *capacity *= 2;
    *array = static_cast<T*>(MEM_REALLOC(*array, sizeof(T) * size_t(*capacity)));
  }
  (*array)[(*count)++] = value;
}

}  // namespace

// A known tag that no asset holds gives an array with a count of 0, not null, so the caller must
// free the result whatever the count.
const char** Tag_GetAssets(const char** tags, int32_t count, int32_t* outCount) {
  *outCount = 0;
  count = Tag_InternList(tags, count, false);
  if (count == 0) return nullptr;
  int32_t capacity = kFirstResultCapacity;
  const char** names = static_cast<const char**>(MEM_ALLOC(sizeof(char*) * size_t(capacity)));
  ForEachTaggedAsset(tags, count, [&](int32_t key) {
    // Undoes AssetKey: 0x01000005 gives index 5 and type 1. The shift is unsigned so that a type
    // with its top bit set does not come out negative.
    const char* name = Resource_GetAssetName(key & 0xFFFFFF, static_cast<int32_t>(static_cast<uint32_t>(key) >> 24));
    if (name) Append(&names, &capacity, outCount, name);
  });
  return names;
}

int32_t* Tag_GetAssetIds(const char** tags, int32_t type, int32_t count, int32_t* outCount) {
  *outCount = 0;
  count = Tag_InternList(tags, count, false);
  if (count == 0) return nullptr;
  int32_t capacity = kFirstResultCapacity;
  int32_t* ids = static_cast<int32_t*>(MEM_ALLOC(sizeof(int32_t) * size_t(capacity)));
  ForEachTaggedAsset(tags, count, [&](int32_t key) {
    // The type filter runs after the tag match; -1 lets every type through, and the indices of
    // different types then stand side by side without their types.
    if (type != -1 && static_cast<int32_t>(static_cast<uint32_t>(key) >> 24) != type) return;
    Append(&ids, &capacity, outCount, key & 0xFFFFFF);
  });
  return ids;
}

const char** Resource_GetStringListArg(const RValue* args, int32_t position, const char* name, int32_t* count) {
  *count = 0;
  const RValue& arg = args[position];
  if (arg.Kind() == VALUE_STRING) {
    const char* text = RValue_GetString(&arg);
    const char** list = static_cast<const char**>(MEM_ALLOC(sizeof(char*)));
    list[0] = text ? text : "";
    *count = 1;
    return list;
  }
  if (arg.Kind() != VALUE_ARRAY) {
    g_ReleaseConsole->Output("%s: parameter %d should be string or array of strings\n", name, position + 1);
    return nullptr;
  }
  const RefDynamicArrayOfRValue* array = arg.pArray;
  if (!array || !array->m_items) {
    g_ReleaseConsole->Output("%s: array parameter %d invalid\n", name, position + 1);
    return nullptr;
  }
  // The strings are counted first so that the list is allocated once at its exact size; the second
  // pass then fills it, with `count` as the write position.
  int32_t n = 0;
  for (int32_t i = 0; i < array->m_length; ++i)
    if (array->m_items[i].Kind() == VALUE_STRING) ++n;
  if (n == 0) return nullptr;
  const char** list = static_cast<const char**>(MEM_ALLOC(sizeof(char*) * size_t(n)));
  for (int32_t i = 0; i < array->m_length; ++i) {
    if (array->m_items[i].Kind() != VALUE_STRING) continue;
    const char* text = RValue_GetString(&array->m_items[i]);
    list[(*count)++] = text ? text : "";
  }
  return list;
}

namespace {

// The asset of a tag built-in: a name (found by the asset lookup; unknown
// gives index -1), else an index with its type at `typeArg`.
void ReadAsset(const RValue* args, int32_t typeArg, int32_t* index, int32_t* type) {
  // `typeArg` is read only when the asset is not given by name, so callers check the argument
  // count for that case beforehand.
  if (args[0].Kind() == VALUE_STRING) {
    *type = -1;
    *index = Resource_FindAssetByName(RValue_GetString(&args[0]), type);
    if (*index < 0) *type = -1;
    return;
  }
  *index = Arg_GetInt32(args, 0);
  *type = Arg_GetInt32(args, typeArg);
}

}  // namespace

void Asset_HasTagsWorker(RValue* result, int32_t argc, RValue* args, bool all) {
  // A name needs two arguments and an index three; without this check ReadAsset could read past
  // the arguments.
  if (argc < 2 || (args[0].Kind() != VALUE_STRING && argc < 3)) {
    RValue_SetReal(result, 0.0);
    return;
  }
  int32_t index = -1, type = -1;
  ReadAsset(args, 2, &index, &type);
  int32_t count = 0;
  const char** tags = Resource_GetStringListArg(args, 1, "asset_has_tag", &count);
  if (!tags) {
    RValue_SetReal(result, 0.0);
    return;
  }
  RValue_SetReal(result, Tag_AssetHasTags(index, type, tags, count, all) ? 1.0 : 0.0);
  MEM_FREE(tags);
}

TESSARO_BUILTIN(F_asset_add_tags) {
  if (argc != 2 && argc != 3) {
    Error_Report("asset_add_tags() - wrong number of arguments");
    return;
  }
  if (args[0].Kind() != VALUE_STRING && argc < 3) {
    Error_Report("asset_add_tags() - asset type argument is required");
    return;
  }
  int32_t index = -1, type = -1;
  ReadAsset(args, 2, &index, &type);
  int32_t count = 0;
  const char** tags = Resource_GetStringListArg(args, 1, "asset_add_tags", &count);
  // Resource_GetStringListArg has already printed what it had to say about a bad argument, so the
  // result is simply left as it was.
  if (!tags) return;
  RValue_SetReal(result, Tag_AddTags(index, type, tags, count) ? 1.0 : 0.0);
  MEM_FREE(tags);
}

TESSARO_BUILTIN(F_asset_clear_tags) {
  if (argc != 1 && argc != 2) {
    Error_Report("asset_clear_tags() - wrong number of arguments");
    return;
  }
  if (args[0].Kind() != VALUE_STRING && argc < 2) {
    Error_Report("asset_clear_tags() - asset type argument is required");
    return;
  }
  int32_t index = -1, type = -1;
  // There is no tag argument here, so the type follows the asset directly at position 1.
  ReadAsset(args, 1, &index, &type);
  RValue_SetReal(result, Tag_ClearTags(index, type) ? 1.0 : 0.0);
}

void Tag_RegisterFunctions() {
  static const BuiltinRow kRows[] = {
      {"asset_add_tags", F_asset_add_tags, 2},
      {"asset_clear_tags", F_asset_clear_tags, 1},
  };
  Function_AddRows(kRows);
}
