// Script values and JSON text (over json-c): values become json-c objects,
// JSON scalars become values, texts parse with the engine's settings. 64-bit
// integers that a JSON double cannot carry travel as the text
// "@i64@<hex>$i64$". Containers that keep values with marks in the top bits
// of their kind word (the data structures' nested maps and lists) write such
// values with their own writer (Files/Support/Support_Json.h).
#pragma once

#include <cstdint>
#include <string>

#include "Files/Code/RValue.h"

struct json_object;

// JSON nests at most this deep when it is read (deeper text does not parse).
constexpr int32_t JSON_MAX_PARSE_DEPTH = 32;
// Values nest at most this deep when they are written; deeper values, and a
// container or array met again inside itself, are written as null.
constexpr int32_t JSON_MAX_WRITE_DEPTH = 512;

// The writer of a container's marked values: true when it took the value
// (*out its json-c object, or null), false for a value it does not mark.
using JsonMarkedWriter = bool (*)(const RValue* value, json_object** out);

// Writing. Each returns a new json-c object (the caller releases it with
// json_object_put), or null, which prints as JSON null. Marked values go to
// `marked` at every depth.
json_object* Json_FromValue(const RValue* value, JsonMarkedWriter marked = nullptr);
json_object* Json_FromArray(const RValue* array, JsonMarkedWriter marked = nullptr);
// The text of a json-c object in the engine's form ("{ \"k\": 1.000000 }");
// null prints "null".
std::string Json_ToText(json_object* object);

// The place of a container in the writing in progress on this thread: a
// container met again inside itself, or past the depth limit, is not entered
// (and is written as null; said once per outermost conversion).
class JsonWriteNest {
 public:
  explicit JsonWriteNest(const void* container);
  ~JsonWriteNest();
  JsonWriteNest(const JsonWriteNest&) = delete;
  JsonWriteNest& operator=(const JsonWriteNest&) = delete;
  bool Entered() const { return m_entered; }

 private:
  bool m_entered = false;
};

// Reading.
// The value of a JSON scalar: null (or no object) undefined, booleans and
// numbers reals, the 64-bit integer text an int64, other strings strings.
// Objects and arrays leave out unchanged.
void Json_ToValue(json_object* object, RValue* out);
// Parses a whole text with the engine's settings; null when it does not parse.
json_object* Json_Parse(const char* text);
