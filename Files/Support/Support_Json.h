// The bridge between ds containers and JSON text (over json-c): ds maps and
// lists, followed through the nesting marks of their values, become JSON
// objects and arrays and back. Their values are written and read by the code
// core's JSON side (Files/Javascript/Javascript_JSONText.h), which hands the
// marked ones back here.
//
// Everything that reads or makes ds containers holds DsMutex while it does.
#pragma once

#include <cstdint>
#include <string>

#include "Files/Code/RValue.h"
#include "Files/Javascript/Javascript_JSONText.h"

struct json_object;
class CDS_Map;
class CDS_List;

// Writing. Each returns a new json-c object (the caller releases it with
// json_object_put), or null, which prints as JSON null.
json_object* Json_FromMap(CDS_Map* map);
json_object* Json_FromList(CDS_List* list);
// json_encode's work: the map's JSON text, or "" when the index names no map.
std::string Json_EncodeIndex(int32_t index);
// Replaces the memory-manager text in *slot by the map's JSON text; nothing
// when the index names no map.
void Json_EncodeMap(int32_t index, char** slot);

// Reading.
// A new map filled from the object's members (null members skipped, nested
// objects and arrays as marked maps and lists); its index.
int32_t Json_MapFromObject(json_object* object);
// A new list filled from the array (with a name: the array of that member).
int32_t Json_ListFromArray(json_object* object, const char* name);
// Parses the text (no wrapping). With index < 0: a new map from it, its index;
// with the index of a live map: the members are added to that map and the
// answer is -1. Also -1 when the text does not parse to a JSON object.
int32_t Json_DecodeIntoMap(const char* text, int32_t index);
// json_decode's work: a text that is no JSON object is wrapped into one as
// its member "default" (an array as it is, anything else as a string). The
// new map's index, or -1.
int32_t Json_Decode(const char* text);
