#include "Files/Support/Support_Json.h"

#include <json-c/json.h>

#include <cctype>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "Files/Code/Array.h"
#include "Files/Code/RefString.h"
#include "Files/Javascript/Javascript_JSON.h"
#include "Files/Support/Support_DsList.h"
#include "Files/Support/Support_DsMap.h"
#include "Files/Support/Support_DsPools.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

namespace {

// ---------------------------------------------------------------------------
// Library settings

void UseEngineSettings() {
  static std::once_flag once;
  std::call_once(once, [] { json_c_set_serialization_double_format("%lf", JSON_C_OPTION_GLOBAL); });
}

// Doubles print with "%lf" in full: json-c's own printer cuts a number whose
// text passes its 128-byte buffer (about 1e120 and up), which would write a
// different number. NaN and the infinities keep json-c's texts.
int PrintDouble(json_object* object, printbuf* out, int level, int flags) {
  const double d = json_object_get_double(object);
  if (!std::isfinite(d)) return json_object_double_to_json_string(object, out, level, flags);
  char text[400];  // the largest double has 309 digits before the point
  int n = std::snprintf(text, sizeof text, "%lf", d);
  if (n < 0) return -1;
  if (n >= static_cast<int>(sizeof text)) n = static_cast<int>(sizeof text) - 1;
  for (int i = 0; i < n; i++)
    if (text[i] == ',') text[i] = '.';
  printbuf_memappend(out, text, n);
  return n;
}

json_object* NewDouble(double d) {
  json_object* object = json_object_new_double(d);
  if (object) json_object_set_serializer(object, PrintDouble, nullptr, nullptr);
  return object;
}

// ---------------------------------------------------------------------------
// Writing

constexpr const char* kInt64Prefix = "@i64@";
constexpr const char* kInt64Suffix = "$i64$";

// The containers, arrays and structs being written on this thread, outermost
// first: one met again inside itself, or past the depth limit, is written as
// null (and said once per outermost conversion).
struct WritePath {
  std::vector<const void*> open;
  bool noted = false;
};
thread_local WritePath t_path;

class Nest {
 public:
  explicit Nest(const void* container) {
    if (t_path.open.empty()) t_path.noted = false;
    if (static_cast<int32_t>(t_path.open.size()) >= JSON_MAX_WRITE_DEPTH) {
      Note("deeper than the nesting limit");
      return;
    }
    for (const void* open : t_path.open) {
      if (open == container) {
        Note("held inside itself");
        return;
      }
    }
    t_path.open.push_back(container);
    m_entered = true;
  }
  ~Nest() {
    if (m_entered) t_path.open.pop_back();
  }
  Nest(const Nest&) = delete;
  Nest& operator=(const Nest&) = delete;
  bool Entered() const { return m_entered; }

 private:
  static void Note(const char* why) {
    if (t_path.noted) return;
    t_path.noted = true;
    g_DebugConsole->Output("JSON: a value %s is written as null\n", why);
  }
  bool m_entered = false;
};

json_object* NewString(const char* text) { return json_object_new_string(text ? text : ""); }

json_object* FromInt64(int64_t v) {
  // The ends of the 32-bit range go the way of the larger numbers.
  if (v >= -2147483647LL && v <= 2147483646LL) return json_object_new_int(static_cast<int32_t>(v));
  const double d = static_cast<double>(v);
  if (Real_TruncInt64(d) == v) return NewDouble(d);
  char text[40];
  std::snprintf(text, sizeof text, "@i64@%llx$i64$", static_cast<unsigned long long>(v));
  return json_object_new_string(text);
}

json_object* FromValueLocked(const RValue* value);

json_object* FromMapLocked(CDS_Map* map) {
  Nest nest(map);
  if (!nest.Entered()) return nullptr;
  json_object* object = json_object_new_object();
  for (CDS_Map::Node* n = map->FirstNode(); n; n = map->NextNode(n)) {
    const RValue* key = &n->entry.key;
    json_object* member = FromValueLocked(&n->entry.value);
    if (key->Kind() == VALUE_STRING) {
      json_object_object_add(object, RValue_GetString(key) ? RValue_GetString(key) : "", member);
    } else {
      TextBuffer name;
      RValue_ToText(&name, key);
      json_object_object_add(object, name.Text(), member);
      name.Free();
    }
  }
  return object;
}

json_object* FromListLocked(CDS_List* list) {
  Nest nest(list);
  if (!nest.Entered()) return nullptr;
  json_object* array = json_object_new_array();
  for (int32_t i = 0; i < list->Size(); i++) json_object_array_add(array, FromValueLocked(list->GetItem(i)));
  return array;
}

json_object* FromArrayLocked(const RValue* value) {
  RefDynamicArrayOfRValue* a = value->Kind() == VALUE_ARRAY ? value->pArray : nullptr;
  json_object* array = json_object_new_array();
  if (!a) return array;
  Nest nest(a);
  if (!nest.Entered()) {
    json_object_put(array);
    return nullptr;
  }
  for (int32_t i = 0; i < a->m_length; i++) json_object_array_add(array, FromValueLocked(&a->m_items[i]));
  return array;
}

json_object* FromValueLocked(const RValue* value) {
  if (value->kind & DS_MARK_MAP) {
    CDS_Map* map = DS_Map(DS_MarkedIndex(value));
    return map ? FromMapLocked(map) : nullptr;
  }
  if (value->kind & DS_MARK_LIST) {
    CDS_List* list = DS_List(DS_MarkedIndex(value));
    return list ? FromListLocked(list) : nullptr;
  }
  switch (value->Kind()) {
    case VALUE_REAL:
      return NewDouble(value->val);
    case VALUE_STRING:
      return NewString(RValue_GetString(value));
    case VALUE_ARRAY:
      return FromArrayLocked(value);
    case VALUE_PTR: {
      char text[40];
      std::snprintf(text, sizeof text, "%p", value->ptr);
      return json_object_new_string(text);
    }
    case VALUE_OBJECT: {
      Nest nest(value->pObj);
      return nest.Entered() ? JS_StructToJSONObject(value) : nullptr;
    }
    case VALUE_INT32:
      return json_object_new_int(value->v32);
    case VALUE_INT64:
      return FromInt64(value->v64);
    case VALUE_BOOL:
      return json_object_new_boolean(value->val != 0.0);
    default:  // undefined and every other kind
      return nullptr;
  }
}

// ---------------------------------------------------------------------------
// Reading

bool IsInt64Text(const char* text, size_t length) {
  return length > 10 && std::strncmp(text, kInt64Prefix, 5) == 0 &&
         std::strcmp(text + length - 5, kInt64Suffix) == 0;
}

RValue MarkedIndex(int32_t index, uint32_t mark) {
  RValue v = RValue_MakeReal(index);
  v.kind = VALUE_REAL | mark;
  return v;
}

void FillMap(CDS_Map* map, json_object* object);

int32_t MapFromObjectLocked(json_object* object) {
  auto map = std::make_unique<CDS_Map>(CDS_Map::kDefaultBuckets);
  FillMap(map.get(), object);
  return DS_AddMap(map.release());
}

int32_t ListFromArrayLocked(json_object* array) {
  const int32_t index = DsList_Create();
  CDS_List* list = DS_List(index);
  if (!json_object_is_type(array, json_type_array)) return index;
  const size_t n = json_object_array_length(array);
  for (size_t i = 0; i < n; i++) {
    json_object* element = json_object_array_get_idx(array, i);
    RValue v;
    RValue_SetUndefined(&v);
    switch (json_object_get_type(element)) {
      case json_type_array: v = MarkedIndex(ListFromArrayLocked(element), DS_MARK_LIST); break;
      case json_type_object: v = MarkedIndex(MapFromObjectLocked(element), DS_MARK_MAP); break;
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

json_object* ParseObject(const char* text) {
  json_object* parsed = Json_Parse(text);
  if (parsed && !json_object_is_type(parsed, json_type_object)) {
    json_object_put(parsed);
    return nullptr;
  }
  return parsed;
}

std::string Wrapped(const char* format, const std::string& text) {
  const int n = std::snprintf(nullptr, 0, format, text.c_str());
  std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
  std::snprintf(out.data(), out.size() + 1, format, text.c_str());
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------

json_object* Json_FromValue(const RValue* value) {
  UseEngineSettings();
  DsMutexScope lock;
  return FromValueLocked(value);
}

json_object* Json_FromMap(CDS_Map* map) {
  UseEngineSettings();
  DsMutexScope lock;
  return map ? FromMapLocked(map) : nullptr;
}

json_object* Json_FromList(CDS_List* list) {
  UseEngineSettings();
  DsMutexScope lock;
  return list ? FromListLocked(list) : nullptr;
}

json_object* Json_FromArray(const RValue* array) {
  UseEngineSettings();
  DsMutexScope lock;
  return FromArrayLocked(array);
}

std::string Json_ToText(json_object* object) {
  UseEngineSettings();
  if (!object) return "null";
  const char* text = json_object_to_json_string_ext(object, JSON_C_TO_STRING_SPACED);
  return text ? text : "";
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
  const std::string text = Json_EncodeIndex(index);
  char* copy = static_cast<char*>(MEM_ALLOC(text.size() + 1));
  std::memcpy(copy, text.c_str(), text.size() + 1);
  if (*slot) MEM_FREE(*slot);
  *slot = copy;
}

void Json_ToValue(json_object* object, RValue* out) {
  switch (json_object_get_type(object)) {
    case json_type_null:
      RValue_Free(out);
      RValue_SetUndefined(out);
      return;
    case json_type_boolean:
      RValue_Free(out);
      RValue_SetReal(out, json_object_get_boolean(object) ? 1.0 : 0.0);
      return;
    case json_type_double:
    case json_type_int:
      // Integers of the 32-bit range read as themselves, larger ones as the
      // nearest real rather than cut to 32 bits.
      RValue_Free(out);
      RValue_SetReal(out, json_object_get_double(object));
      return;
    case json_type_string: {
      const char* text = json_object_get_string(object);
      const size_t length = std::strlen(text);
      if (IsInt64Text(text, length)) {
        RValue_Free(out);
        RValue_SetInt64(out, static_cast<int64_t>(std::strtoull(text + 5, nullptr, 16)));
      } else {
        RValue_SetString(out, text);
      }
      return;
    }
    default:  // objects and arrays are the callers'
      return;
  }
}

int32_t Json_MapFromObject(json_object* object) {
  DsMutexScope lock;
  return MapFromObjectLocked(object);
}

int32_t Json_ListFromArray(json_object* object, const char* name) {
  DsMutexScope lock;
  json_object* array = object;
  if (name && !json_object_object_get_ex(object, name, &array)) array = nullptr;
  return ListFromArrayLocked(array);
}

json_object* Json_Parse(const char* text) {
  if (!text) return nullptr;
  json_tokener* tokener = json_tokener_new_ex(JSON_MAX_PARSE_DEPTH);
  if (!tokener) return nullptr;
  json_object* object = json_tokener_parse_ex(tokener, text, -1);
  if (json_tokener_get_error(tokener) != json_tokener_success) {
    json_object_put(object);
    object = nullptr;
  }
  json_tokener_free(tokener);
  return object;
}

int32_t Json_DecodeIntoMap(const char* text, int32_t index) {
  json_object* object = ParseObject(text);
  if (!object) return -1;
  int32_t result = -1;
  {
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
  if (s.size() > 2 && static_cast<unsigned char>(s[0]) == 0xEF && static_cast<unsigned char>(s[1]) == 0xBB &&
      static_cast<unsigned char>(s[2]) == 0xBF)
    s.erase(0, 3);
  size_t first = 0, last = s.size();
  while (first < s.size() && std::isspace(static_cast<unsigned char>(s[first]))) first++;
  while (last > first && std::isspace(static_cast<unsigned char>(s[last - 1]))) last--;
  const bool object = last > first + 1 && s[first] == '{' && s[last - 1] == '}';
  if (!object) {
    const bool array = last > first + 1 && s[first] == '[' && s[last - 1] == ']';
    s = Wrapped(array ? "{ \"default\" : %s }" : "{ \"default\" : \"%s\" }", s);
  }
  json_object* parsed = ParseObject(s.c_str());
  if (!parsed) parsed = ParseObject(Wrapped("{ \"default\" : \"%s\" }", s).c_str());
  if (!parsed) return -1;
  const int32_t index = Json_MapFromObject(parsed);
  json_object_put(parsed);
  return index;
}
