// The script object library's side of JSON: a script object (struct) as a
// JSON object of its enumerable own properties, each converted with
// Json_FromValue (Files/Support/Support_Json.h).
#pragma once

#include "Files/Code/RValue.h"

struct json_object;

// A new json-c object for the struct the value holds, or null (written as
// JSON null) when there is none.
json_object* JS_StructToJSONObject(const RValue* value);
