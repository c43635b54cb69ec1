// The ds_map_* built-ins. Maps are also made and filled on other threads, so
// each built-in holds DsMutex for its whole body (released when an error
// report passes through it).
#include "Files/Code/Array.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Function/Function_DsRoutines.h"
#include "Files/Support/Support_DsList.h"
#include "Files/Support/Support_DsMap.h"
#include "Files/Support/Support_DsPools.h"

namespace {

// Script calls on maps go through here: the first argument is turned into a map, the map does the
// work, and the outcome is written to the result. A failed lookup comes back as null, after which
// a built-in does nothing more to a map; its result stays as it was, or holds what was put there
// before the lookup. Nested lists and maps are stored as plain indices with a mark in the kind
// word. The marked add and replace built-ins test the index and set that mark, the is_map and
// is_list tests read it back, and the paths that hand stored values out strip it.
CDS_Map* MapArg(RValue* args, int i = 0) { return DsMap_GetOrReport(Arg_GetInt32(args, i)); }

// A value added with a nesting mark must be a plain real (its whole kind word
// 0) naming a live container of the kind.
bool PlainRealIndex(const RValue* value, bool live(int32_t)) {
  // The kind is compared first, so val is read as a real only when it is one. An index held in
  // another number kind is refused here, while ReplaceMarked takes whatever Arg_GetInt32 can read.
  return value->kind == VALUE_REAL && live(Real_TruncInt32(value->val));
}
bool LiveList(int32_t index) { return DS_List(index) != nullptr; }
bool LiveMap(int32_t index) { return DS_Map(index) != nullptr; }

// Takes the lock itself, so its two callers don't.
void AddMarked(RValue* result, RValue* args, bool live(int32_t), uint32_t mark, const char* invalid) {
  DsMutexScope lock;
  // Set before the lookup, so that a missing map or a refused index answers 0. The last line can
  // then write val alone, since the kind is already real.
  RValue_SetReal(result, 0.0);
  CDS_Map* map = MapArg(args);
  if (!map) return;
  if (!PlainRealIndex(&args[2], live)) {
    Error_Report("%s", invalid);
    return;
  }
  RValue value = args[2];
  // The kind word is known to be 0 here, so the mark can replace it whole without losing anything.
  value.kind = mark;
  result->val = map->Add(&args[1], &value) ? 1.0 : 0.0;
}

// Takes no lock: both callers already hold it, and a new caller must do the same.
void ReplaceMarked(RValue* result, RValue* args, bool live(int32_t), uint32_t mark, const char* invalid) {
  RValue_SetReal(result, 0.0);
  CDS_Map* map = MapArg(args);
  if (!map) return;
  if (!live(Arg_GetInt32(args, 2))) {
    Error_Report("%s", invalid);
    return;
  }
  // The value keeps its kind and payload; its top four bits become the mark.
  RValue value = args[2];
  value.kind = (value.kind & 0x0FFFFFFFu) | mark;
  result->val = map->Replace(&args[1], &value) ? 1.0 : 0.0;
}

// Appends every key (or value) to the result, which is the array of the
// second argument when there is one.
void ToArray(RValue* result, int32_t argc, RValue* args, bool keys) {
  // Held over the whole walk, so that another thread that takes the lock can't change the map
  // between one node and the next.
  DsMutexScope lock;
  CDS_Map* map = MapArg(args);
  if (!map) return;
  // Where the next item goes. With a given array of length 3 and a map of two entries, the items
  // land at 3 and 4; with no array they start at 0.
  int32_t next = 0;
  if (argc >= 2) {
    if (args[1].Kind() == VALUE_ARRAY) {
      RValue_Assign(result, &args[1]);
      next = args[1].pArray ? args[1].pArray->m_length : 0;
    } else {
      // If the report returns, the walk still runs and fills the result from index 0, as if no
      // second argument had been passed.
      Error_Report("expected array got %s\n", RValue_KindName(&args[1]));
    }
  }
  for (CDS_Map::Node* n = map->FirstNode(); n; n = map->NextNode(n)) {
    RValue item = keys ? n->entry.key : n->entry.value;
    // Done on the local copy, so the entry in the map keeps its mark and still counts as a nested
    // list or map.
    DsResult_ClearMarks(&item);
    RValue_SetIndexed(result, &item, next++);
  }
}

// The key of an entry the map hands out, as the result.
void KeyResult(RValue* result, const DsMapEntry* entry) { DsResult_CopyStored(result, entry ? &entry->key : nullptr); }

}  // namespace

// The bucket count is read only when there is exactly one argument; with none, or with two or
// more, the default is used.
TESSARO_BUILTIN(F_ds_map_create) {
  // One argument gives the bucket count (rounded up to a power of two).
  RValue_SetReal(result, DsMap_Create(argc == 1 ? Arg_GetInt32(args, 0) : CDS_Map::kDefaultBuckets));
}

TESSARO_BUILTIN(F_ds_map_destroy) { DsMap_Destroy(Arg_GetInt32(args, 0)); }

TESSARO_BUILTIN(F_ds_map_clear) {
  DsMutexScope lock;
  if (CDS_Map* map = MapArg(args)) map->Clear();
}

TESSARO_BUILTIN(F_ds_map_copy) {
  DsMutexScope lock;
  CDS_Map* destination = MapArg(args, 0);
  if (!destination) return;
  // Both maps are looked up before anything is copied, so a missing source leaves the destination
  // as it was.
  CDS_Map* source = MapArg(args, 1);
  if (!source) return;
  destination->Copy(source);
}

TESSARO_BUILTIN(F_ds_map_size) {
  DsMutexScope lock;
  if (CDS_Map* map = MapArg(args)) RValue_SetReal(result, map->Size());
}

TESSARO_BUILTIN(F_ds_map_empty) {
  DsMutexScope lock;
  if (CDS_Map* map = MapArg(args)) RValue_SetReal(result, map->Empty() ? 1.0 : 0.0);
}

TESSARO_BUILTIN(F_ds_map_add) {
  DsMutexScope lock;
  // A missing map answers 0, the same as an Add that fails.
  RValue_SetReal(result, 0.0);
  if (CDS_Map* map = MapArg(args)) result->val = map->Add(&args[1], &args[2]) ? 1.0 : 0.0;
}

TESSARO_BUILTIN(F_ds_map_set) {
  DsMutexScope lock;
  if (CDS_Map* map = MapArg(args)) map->Set(&args[1], &args[2]);
}

TESSARO_BUILTIN(F_ds_map_set_pre) {
  DsMutexScope lock;
  // Copied before the lookup, so the result is the new value even when there is no such map.
  DS_CopyOut(result, &args[2]);
  if (CDS_Map* map = MapArg(args)) map->Set(&args[1], &args[2]);
}

TESSARO_BUILTIN(F_ds_map_set_post) {
  DsMutexScope lock;
  CDS_Map* map = MapArg(args);
  if (!map) return;
  // Set is handed the result to fill. The marks come off afterwards, so that a script never sees
  // them in the kind.
  map->Set(&args[1], &args[2], result);
  DsResult_ClearMarks(result);
}

TESSARO_BUILTIN(F_ds_map_add_list) {
  AddMarked(result, args, LiveList, DS_MARK_LIST, "Invalid list index for value");
}

TESSARO_BUILTIN(F_ds_map_add_map) {
  // A map may hold itself.
  AddMarked(result, args, LiveMap, DS_MARK_MAP, "Invalid map index for value");
}

TESSARO_BUILTIN(F_ds_map_replace) {
  DsMutexScope lock;
  RValue_SetReal(result, 0.0);
  if (CDS_Map* map = MapArg(args)) result->val = map->Replace(&args[1], &args[2]) ? 1.0 : 0.0;
}

TESSARO_BUILTIN(F_ds_map_replace_list) {
  DsMutexScope lock;
  ReplaceMarked(result, args, LiveList, DS_MARK_LIST, "Invalid list index for value");
}

TESSARO_BUILTIN(F_ds_map_replace_map) {
  DsMutexScope lock;
  RValue_SetReal(result, 0.0);
  // Tested before either index is looked up: 5 and 5 gives this report even if there is no map 5.
  // Adding has no such test.
  if (Arg_GetInt32(args, 0) == Arg_GetInt32(args, 2)) {
    Error_Report("Unable to use same map for replace");
    return;
  }
  ReplaceMarked(result, args, LiveMap, DS_MARK_MAP, "Invalid map index for value");
}

TESSARO_BUILTIN(F_ds_map_delete) {
  DsMutexScope lock;
  if (CDS_Map* map = MapArg(args)) map->Delete(&args[1]);
}

TESSARO_BUILTIN(F_ds_map_exists) {
  DsMutexScope lock;
  if (CDS_Map* map = MapArg(args)) RValue_SetReal(result, map->Exists(&args[1]) ? 1.0 : 0.0);
}

TESSARO_BUILTIN(F_ds_map_keys_to_array) { ToArray(result, argc, args, true); }
TESSARO_BUILTIN(F_ds_map_values_to_array) { ToArray(result, argc, args, false); }

TESSARO_BUILTIN(F_ds_map_find_value) {
  DsMutexScope lock;
  CDS_Map* map = MapArg(args);
  if (!map) return;
  const DsMapEntry* entry = map->Find(&args[1]);
  // A key that isn't found gives undefined, not an error.
  DsResult_CopyStored(result, entry ? &entry->value : nullptr);
}

TESSARO_BUILTIN(F_ds_map_is_map) {
  DsMutexScope lock;
  CDS_Map* map = MapArg(args);
  if (!map) return;
  // Answers from the mark stored with the value, not from whether the index still names a live
  // map. A plain real that happens to equal a map's index isn't a nested map. For a key that isn't
  // found the result is left alone.
  if (const DsMapEntry* entry = map->Find(&args[1])) RValue_SetBool(result, entry->value.kind & DS_MARK_MAP);
}

TESSARO_BUILTIN(F_ds_map_is_list) {
  DsMutexScope lock;
  CDS_Map* map = MapArg(args);
  if (!map) return;
  if (const DsMapEntry* entry = map->Find(&args[1])) RValue_SetBool(result, entry->value.kind & DS_MARK_LIST);
}

TESSARO_BUILTIN(F_ds_map_find_previous) {
  DsMutexScope lock;
  if (CDS_Map* map = MapArg(args)) KeyResult(result, map->FindPrevious(&args[1]));
}

TESSARO_BUILTIN(F_ds_map_find_next) {
  DsMutexScope lock;
  // When there is no next entry the result becomes undefined, which is how a script walking the
  // keys knows to stop.
  if (CDS_Map* map = MapArg(args)) KeyResult(result, map->FindNext(&args[1]));
}

TESSARO_BUILTIN(F_ds_map_find_first) {
  DsMutexScope lock;
  if (CDS_Map* map = MapArg(args)) KeyResult(result, map->FindFirst());
}

TESSARO_BUILTIN(F_ds_map_find_last) {
  DsMutexScope lock;
  if (CDS_Map* map = MapArg(args)) KeyResult(result, map->FindLast());
}

TESSARO_BUILTIN(F_ds_map_write) {
  DsMutexScope lock;
  // The text from WriteText is owned by this call and is freed once the result holds it.
  if (CDS_Map* map = MapArg(args)) DsResult_TakeText(result, map->WriteText());
}

TESSARO_BUILTIN(F_ds_map_read) {
  DsMutexScope lock;
  CDS_Map* map = MapArg(args);
  if (!map) return;
  const bool legacy = DsArg_LegacyFlag(argc, args);
  // With no text the map is not touched.
  if (const char* text = Arg_GetString(args, 1)) map->ReadText(text, legacy);
}
