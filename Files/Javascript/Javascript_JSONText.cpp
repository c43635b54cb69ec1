// Script values and JSON text over json-c: the value writer with its nesting
// guard and number forms, the scalar reader and the parser.
#include "Files/Javascript/Javascript_JSONText.h"

#include <json-c/json.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "Files/Code/Array.h"
#include "Files/Code/RefString.h"
#include "Files/Javascript/Javascript_JSON.h"
#include "Platform/Console.h"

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
// first.
struct WritePath {
  std::vector<const void*> open;
  bool noted = false;
};
thread_local WritePath t_path;

void Note(const char* why) {
  if (t_path.noted) return;
  t_path.noted = true;
  g_DebugConsole->Output("JSON: a value %s is written as null\n", why);
}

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

json_object* FromValue(const RValue* value, JsonMarkedWriter marked);

json_object* FromArray(const RValue* value, JsonMarkedWriter marked) {
  RefDynamicArrayOfRValue* a = value->Kind() == VALUE_ARRAY ? value->pArray : nullptr;
  json_object* array = json_object_new_array();
  if (!a) return array;
  JsonWriteNest nest(a);
  if (!nest.Entered()) {
    json_object_put(array);
    return nullptr;
  }
  for (int32_t i = 0; i < a->m_length; i++) json_object_array_add(array, FromValue(&a->m_items[i], marked));
  return array;
}

json_object* FromValue(const RValue* value, JsonMarkedWriter marked) {
  json_object* taken = nullptr;
  if (marked && marked(value, &taken)) return taken;
  switch (value->Kind()) {
    case VALUE_REAL:
      return NewDouble(value->val);
    case VALUE_STRING:
      return NewString(RValue_GetString(value));
    case VALUE_ARRAY:
      return FromArray(value, marked);
    case VALUE_PTR: {
      char text[40];
      std::snprintf(text, sizeof text, "%p", value->ptr);
      return json_object_new_string(text);
    }
    case VALUE_OBJECT: {
      JsonWriteNest nest(value->pObj);
      return nest.Entered() ? JS_StructToJSONObject(value, marked) : nullptr;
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

}  // namespace

// ---------------------------------------------------------------------------

JsonWriteNest::JsonWriteNest(const void* container) {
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

JsonWriteNest::~JsonWriteNest() {
  if (m_entered) t_path.open.pop_back();
}

json_object* Json_FromValue(const RValue* value, JsonMarkedWriter marked) {
  UseEngineSettings();
  return FromValue(value, marked);
}

json_object* Json_FromArray(const RValue* array, JsonMarkedWriter marked) {
  UseEngineSettings();
  return FromArray(array, marked);
}

std::string Json_ToText(json_object* object) {
  UseEngineSettings();
  if (!object) return "null";
  const char* text = json_object_to_json_string_ext(object, JSON_C_TO_STRING_SPACED);
  return text ? text : "";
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
