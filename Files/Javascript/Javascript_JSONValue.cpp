// Script objects and json-c values in both directions: a struct as a JSON
// object of its enumerable own properties, and parsed JSON as arrays and
// plain objects of the library.
#include <json-c/json.h>

#include "Files/Code/GC.h"
#include "Files/Code/QBObject.h"
#include "Files/Code/RefString.h"
#include "Files/Javascript/Javascript_Array.h"
#include "Files/Javascript/Javascript_JSON.h"
#include "Files/Javascript/Javascript_Object.h"

// Writing hands each property's value to Json_FromValue, which passes marked values on to the
// given writer. Reading is a mutual recursion: JSON_ToValue picks a builder by node type, and the
// array and object builders call it again for each element or member. A GCRootScope holds the
// struct being read or the container being filled, since the calls made during the walk can
// allocate. A value that is not an object, or whose object pointer is null, is written as null.
json_object* JS_StructToJSONObject(const RValue* value, JsonMarkedWriter marked) {
  if (value->Kind() != VALUE_OBJECT || !value->pObj) return nullptr;
  QBObjectBase* object = value->pObj;
  GCRootScope root(object);
  json_object* out = json_object_new_object();
  JS_PropertyIterator* it = JS_PropertyIterator::Init(object);
  RValue name;
  RValue_Init(&name);
  while (it->Next(&name)) {
    const char* text = RValue_GetString(&name);
    RValue member;
    JS_GetProperty(object, &member, text ? text : "");
    json_object_object_add(out, text ? text : "", Json_FromValue(&member, marked));
    RValue_Free(&name);
  }
  delete it;
  return out;
}

void JSON_ToValue(json_object* json, RValue* result) {
  // json-c represents JSON null as a null pointer, so a null element or member takes the default
  // branch and becomes undefined through Json_ToValue.
  switch (json ? json_object_get_type(json) : json_type_null) {
    case json_type_object:
      JSON_ObjectToValue(json, result);
      return;
    case json_type_array:
      JSON_ArrayToValue(json, result);
      return;
    default:
      Json_ToValue(json, result);
      return;
  }
}

void JSON_ArrayToValue(json_object* json, RValue* result) {
  const size_t length = json_object_array_length(json);
  // The loop and the store index with int32_t, so a longer array is cut at INT32_MAX elements
  // instead of wrapping to a negative count.
  const int32_t n = length > static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(length);
  RValue_Free(result);
  JS_NewArrayObject(result, nullptr, nullptr, n, nullptr);
  QBObjectBase* array = result->pObj;
  GCRootScope root(array);
  QBObjectBase* store = JS_ElementStore(array);
  for (int32_t i = 0; i < n; ++i) {
    RValue item;
    RValue_SetUndefined(&item);
    JSON_ToValue(json_object_array_get_idx(json, static_cast<size_t>(i)), &item);
    JS_ArrayStore_SetAt(store, i, &item);
    RValue_Free(&item);
  }
}

void JSON_ObjectToValue(json_object* json, RValue* result) {
  JS_NewPlainObject(result);
  QBObjectBase* object = result->pObj;
  GCRootScope root(object);
  json_object_object_foreach(json, key, member) {
    RValue value;
    RValue_SetUndefined(&value);
    JSON_ToValue(member, &value);
    object->AddRValue(key, &value, PROPERTY_ASSIGNED);
    RValue_Free(&value);
  }
}
