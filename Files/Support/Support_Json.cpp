/*
 * Converts ds maps and lists to json-c trees and back, recursing through nested containers.
 * Writing passes each item to Json_FromValue with WriteMarked as the callback, which follows a
 * marked index into the next container; reading stores the index of each nested container as a
 * marked real. The functions ending in Locked, and FillMap, rely on the entry points further down
 * to hold DsMutex. Those entry points also call one another under the lock, so DsMutexScope has to
 * be re-entrant on one thread.
 */
#include "Files/Support/Support_Json.h"

#include <json-c/json.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>

#include "Files/Code/Array.h"
#include "Files/Code/RefString.h"
#include "Files/Support/Support_DsList.h"
#include "Files/Support/Support_DsMap.h"
#include "Files/Support/Support_DsPools.h"
#include "Platform/MemoryManager.h"

namespace {

// ---------------------------------------------------------------------------
// Writing

json_object* FromMapLocked(CDS_Map* map);
json_object* FromListLocked(CDS_List* list);

// The values the containers mark as nested maps and lists.
bool WriteMarked(const RValue* value, json_object** out) {
  // The mark is a bit of the kind word beside the kind itself. An index that names no live map
  // still answers true, with null in out, so the marked value counts as handled.
  if (value->kind & DS_MARK_MAP) {
    CDS_Map* map = DS_Map(DS_MarkedIndex(value));
    *out = map ? FromMapLocked(map) : nullptr;
    return true;
  }
  if (value->kind & DS_MARK_LIST) {
    CDS_List* list = DS_List(DS_MarkedIndex(value));
    *out = list ? FromListLocked(list) : nullptr;
    return true;
  }
  return false;
}

json_object* FromMapLocked(CDS_Map* map) {
  // The nest object must live until the members are written, since nested containers are entered
  // while this one is still open. A container it refuses becomes null before anything is
  // allocated.
  JsonWriteNest nest(map);
  if (!nest.Entered()) return nullptr;
  json_object* object = json_object_new_object();
  for (CDS_Map::Node* n = map->FirstNode(); n; n = map->NextNode(n)) {
    const RValue* key = &n->entry.key;
    // The object takes over the member's reference, so one json_object_put on the root releases
    // the whole tree.
    json_object* member = Json_FromValue(&n->entry.value, &WriteMarked);
    if (key->Kind() == VALUE_STRING) {
      json_object_object_add(object, RValue_GetString(key) ? RValue_GetString(key) : "", member);
    } else {
      // JSON names are strings, so any other key goes in as its text. Two keys with the same text
      // end up as one member, the later one replacing the earlier. json-c copies the name, so the
      // buffer can be freed at once.
      TextBuffer name;
      RValue_ToText(&name, key);
      json_object_object_add(object, name.Text(), member);
      name.Free();
    }
  }
  return object;
}

json_object* FromListLocked(CDS_List* list) {
  JsonWriteNest nest(list);
  if (!nest.Entered()) return nullptr;
  json_object* array = json_object_new_array();
  for (int32_t i = 0; i < list->Size(); i++)
    json_object_array_add(array, Json_FromValue(list->GetItem(i), &WriteMarked));
  return array;
}

// ---------------------------------------------------------------------------
// Reading

RValue MarkedIndex(int32_t index, uint32_t mark) {
  // Index 3 becomes the real 3 with the mark added to its kind, the form WriteMarked recognises
  // when the container is written again.
  RValue v = RValue_MakeReal(index);
  v.kind = VALUE_REAL | mark;
  return v;
}

void FillMap(CDS_Map* map, json_object* object);

// The map is filled before it enters the pool, so its nested containers are registered ahead of
// it. The release hands ownership to the pool.
int32_t MapFromObjectLocked(json_object* object) {
  auto map = std::make_unique<CDS_Map>(CDS_Map::kDefaultBuckets);
  FillMap(map.get(), object);
  return DS_AddMap(map.release());
}

int32_t ListFromArrayLocked(json_object* array) {
  const int32_t index = DsList_Create();
  CDS_List* list = DS_List(index);
  // A null or any other non-array still yields a live, empty list.
  if (!json_object_is_type(array, json_type_array)) return index;
  const size_t n = json_object_array_length(array);
  for (size_t i = 0; i < n; i++) {
    json_object* element = json_object_array_get_idx(array, i);
    RValue v;
    RValue_SetUndefined(&v);
    switch (json_object_get_type(element)) {
      case json_type_array: v = MarkedIndex(ListFromArrayLocked(element), DS_MARK_LIST); break;
      case json_type_object: v = MarkedIndex(MapFromObjectLocked(element), DS_MARK_MAP); break;
      // A null element stays undefined but is added, so positions hold: [1,null,3] gives three
      // items. FillMap skips null members instead.
      case json_type_null: break;
      default: Json_ToValue(element, &v); break;
    }
    list->Add(&v);
    RValue_Free(&v);
  }
  return index;
}

void FillMap(CDS_Map* map, json_object* object) {
  if (!json_object_is_type(object, json_type_object)) return;
  json_object_object_foreach(object, name, member) {
    RValue v;
    RValue_SetUndefined(&v);
    switch (json_object_get_type(member)) {
      case json_type_null: continue;  // the key is not added
      case json_type_object: v = MarkedIndex(MapFromObjectLocked(member), DS_MARK_MAP); break;
      case json_type_array: v = MarkedIndex(ListFromArrayLocked(member), DS_MARK_LIST); break;
      default: Json_ToValue(member, &v); break;
    }
    RValue key;
    RValue_SetUndefined(&key);
    RValue_SetString(&key, name);
    // A name given twice keeps its first value.
    map->Add(&key, &v);
    RValue_Free(&key);
    RValue_Free(&v);
  }
}

// Returns an object the caller must release, or null. A valid text of another type, such as an
// array, is released here because the caller would only see the null.
json_object* ParseObject(const char* text) {
  json_object* parsed = Json_Parse(text);
  if (parsed && !json_object_is_type(parsed, json_type_object)) {
    json_object_put(parsed);
    return nullptr;
  }
  return parsed;
}

std::string Wrapped(const char* format, const std::string& text) {
  // The first call only measures. The second may write size() + 1 bytes, its terminator landing on
  // the string's own. The format must hold exactly one %s.
  const int n = std::snprintf(nullptr, 0, format, text.c_str());
  std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
  std::snprintf(out.data(), out.size() + 1, format, text.c_str());
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------

json_object* Json_FromMap(CDS_Map* map) {
  DsMutexScope lock;
  return map ? FromMapLocked(map) : nullptr;
}

json_object* Json_FromList(CDS_List* list) {
  DsMutexScope lock;
  return list ? FromListLocked(list) : nullptr;
}

std::string Json_EncodeIndex(int32_t index) {
  DsMutexScope lock;
  CDS_Map* map = DS_Map(index);
  if (!map) return "";
  json_object* object = Json_FromMap(map);
  std::string text = Json_ToText(object);
  json_object_put(object);
  return text;
}

void Json_EncodeMap(int32_t index, char** slot) {
  DsMutexScope lock;
  if (!DS_Map(index)) return;
  // The text is complete before the old block goes, and an index without a map has already
  // returned, leaving the slot as it was.
  const std::string text = Json_EncodeIndex(index);
  char* copy = static_cast<char*>(MEM_ALLOC(text.size() + 1));
  std::memcpy(copy, text.c_str(), text.size() + 1);
  if (*slot) MEM_FREE(*slot);
  *slot = copy;
}

int32_t Json_MapFromObject(json_object* object) {
  DsMutexScope lock;
  return MapFromObjectLocked(object);
}

int32_t Json_ListFromArray(json_object* object, const char* name) {
  DsMutexScope lock;
  json_object* array = object;
  // Without a name the object itself is taken as the array. A missing member becomes null, which
  // gives an empty list.
  if (name && !json_object_object_get_ex(object, name, &array)) array = nullptr;
  return ListFromArrayLocked(array);
}

int32_t Json_DecodeIntoMap(const char* text, int32_t index) {
  json_object* object = ParseObject(text);
  if (!object) return -1;
  int32_t result = -1;
  {
    // Parsing touches no ds container, so the lock covers only the filling.
    DsMutexScope lock;
    if (index < 0) {
      result = MapFromObjectLocked(object);
    } else if (CDS_Map* map = DS_Map(index)) {
      FillMap(map, object);
    }
  }
  json_object_put(object);
  return result;
}

int32_t Json_Decode(const char* text) {
  std::string s = text ? text : "";
  // Drops a UTF-8 byte order mark, which would otherwise hide the opening brace from the test
  // below.
  if (s.size() > 2 && static_cast<unsigned char>(s[0]) == 0xEF && static_cast<unsigned char>(s[1]) == 0xBB &&
      static_cast<unsigned char>(s[2]) == 0xBF)
    s.erase(0, 3);
  size_t first = 0, last = s.size();
  while (first < s.size() && std::isspace(static_cast<unsigned char>(s[first]))) first++;
  while (last > first && std::isspace(static_cast<unsigned char>(s[last - 1]))) last--;
  // The length test comes first, so empty or blank text never reaches s[last - 1]; it is wrapped
  // as a string.
  const bool object = last > first + 1 && s[first] == '{' && s[last - 1] == '}';
  if (!object) {
    const bool array = last > first + 1 && s[first] == '[' && s[last - 1] == ']';
    // [1,2] becomes { "default" : [1,2] }, while 12 becomes { "default" : "12" }, a string and not
    // a number.
    s = Wrapped(array ? "{ \"default\" : %s }" : "{ \"default\" : \"%s\" }", s);
  }
  json_object* parsed = ParseObject(s.c_str());
  // Second chance for text that has the outer shape but does not parse: {abc} ends up as the
  // string member "default".
  if (!parsed) parsed = ParseObject(Wrapped("{ \"default\" : \"%s\" }", s).c_str());
  if (!parsed) return -1;
  const int32_t index = Json_MapFromObject(parsed);
  json_object_put(parsed);
  return index;
}
