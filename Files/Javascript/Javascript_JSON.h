// The script object library's side of JSON: a script object (struct) as a
// JSON object of its enumerable own properties, each converted with
// Json_FromValue (Files/Javascript/Javascript_JSONText.h), and parsed JSON as
// the library's arrays and plain objects.
#pragma once

#include "Files/Code/RValue.h"
#include "Files/Javascript/Javascript_JSONText.h"

struct json_object;

// A new json-c object for the struct the value holds, or null (written as
// JSON null) when there is none; marked members go to `marked`.
json_object* JS_StructToJSONObject(const RValue* value, JsonMarkedWriter marked = nullptr);

// The script value of a json-c value (a missing value counts as null):
// objects become plain objects (members in their order, flags 7), arrays
// "Array" objects (elements flags 6), scalars as Json_ToValue gives them.
void JSON_ToValue(json_object* json, RValue* result);
void JSON_ArrayToValue(json_object* json, RValue* result);
void JSON_ObjectToValue(json_object* json, RValue* result);
