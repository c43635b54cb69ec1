// Shared helpers of the layer, tilemap and layer element built-ins: argument
// checks with their message forms, the target room, layer and element look-ups,
// and routines made from a name and a field for the many plain getters and setters.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "Files/Code/ArgReaders.h"
#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Code/RValue.h"
#include "Files/Code/Function_Rows.h"
#include "Files/Room/Room.h"
#include "Files/Room/Room_Layers.h"
#include "Platform/Console.h"


namespace layerfn {

// A built-in's name as a template argument.
template <size_t N>
struct Name {
  char text[N];
  constexpr Name(const char (&s)[N]) { std::copy_n(s, N, text); }
};

inline void SetReal(RValue* result, double d) {
  RValue_Free(result);
  RValue_SetReal(result, d);
}
inline void SetBool(RValue* result, bool b) {
  RValue_Free(result);
  RValue_SetBool(result, b);
}

// False after the argument-count report "<name>() - wrong number of arguments".
inline bool ArgsOk(int32_t argc, int32_t want, const char* name) {
  if (argc == want) return true;
  Error_Report("%s() - wrong number of arguments", name);
  return false;
}
// The same with the name between double quotes (the tile element family).
inline bool QuotedArgsOk(int32_t argc, int32_t want, const char* name) {
  if (argc == want) return true;
  Error_Report("\"%s\"() - wrong number of arguments", name);
  return false;
}
// Any other argument-count text.
inline bool ArgsOkText(int32_t argc, int32_t want, const char* text) {
  if (argc == want) return true;
  Error_Report("%s", text);
  return false;
}

// The layer an argument names: by name when it is a string, else by id.
inline CLayer* LayerArg(CRoom* room, const RValue* args, int i) {
  if (args[i].Kind() == VALUE_STRING) return Layer_FindByName(room, RValue_GetString(&args[i]));
  return Layer_FindById(room, Arg_GetInt32(args, i));
}

// The element of kind E an argument names in the target room, or null.
template <typename E>
E* ElementArg(const RValue* args, int i, CLayer** layerOut = nullptr) {
  CRoom* room = Layer_GetTargetRoom();
  const int32_t id = Arg_GetInt32(args, i);
  CLayer* layer = nullptr;
  CLayerElementBase* e = Layer_FindElement(room, id, &layer);
  if (layerOut) *layerOut = layer;
  return e && e->m_kind == E::kKind ? static_cast<E*>(e) : nullptr;
}

template <typename>
struct MemberOf;
template <typename C, typename T>
struct MemberOf<T C::*> {
  using Class = C;
  using Type = T;
};

inline double ToReal(float v) { return v; }
inline double ToReal(int32_t v) { return v; }
inline double ToReal(uint32_t v) { return v; }
inline double ToReal(bool v) { return v ? 1.0 : 0.0; }

// Field readers of the setters.
template <typename T>
T ReadArg(const RValue* args, int i);
template <>
inline float ReadArg<float>(const RValue* args, int i) { return Arg_GetFloat(args, i); }
template <>
inline int32_t ReadArg<int32_t>(const RValue* args, int i) { return Arg_GetInt32(args, i); }
template <>
inline uint32_t ReadArg<uint32_t>(const RValue* args, int i) { return static_cast<uint32_t>(Arg_GetInt32(args, i)); }
template <>
inline bool ReadArg<bool>(const RValue* args, int i) { return Arg_GetBool(args, i); }

enum class Quote { kPlain, kQuoted };

inline bool CheckCount(Quote q, int32_t argc, int32_t want, const char* name) {
  return q == Quote::kQuoted ? QuotedArgsOk(argc, want, name) : ArgsOk(argc, want, name);
}

// A getter of one field of an element kind: -1 before the argument check,
// then the default, then the field when the element is of the kind.
template <Name N, auto M, int Default, Quote Q = Quote::kPlain>
TESSARO_BUILTIN(ElementGet) {
  using E = typename MemberOf<decltype(M)>::Class;
  SetReal(result, -1);
  if (!CheckCount(Q, argc, 1, N.text)) return;
  SetReal(result, Default);
  if (E* e = ElementArg<E>(args, 0)) SetReal(result, ToReal(e->*M));
}

// A setter of one field of an element kind; the result stays -1.
template <Name N, auto M, Quote Q = Quote::kPlain>
TESSARO_BUILTIN(ElementSet) {
  using E = typename MemberOf<decltype(M)>::Class;
  using T = typename MemberOf<decltype(M)>::Type;
  SetReal(result, -1);
  if (!CheckCount(Q, argc, 2, N.text)) return;
  if (E* e = ElementArg<E>(args, 0)) e->*M = ReadArg<T>(args, 1);
}

// The rows of each part of the family, added in this order by Layer_RegisterFunctions.
void LayerRows_Add();
void TilemapRows_Add();
void ElementRows_Add();
void SequenceRows_Add();

}  // namespace layerfn
