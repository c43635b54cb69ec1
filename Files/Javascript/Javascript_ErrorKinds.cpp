// The Error constructor and its six kinds, the JSON object over json-c, and
// the resource object that maps every asset name to its index.
#include <json-c/json.h>

#include <cstdio>
#include <string>

#include "Files/Code/Function.h"
#include "Files/Code/GC.h"
#include "Files/Code/QBObject.h"
#include "Files/Code/RefString.h"
#include "Files/Javascript/Javascript.h"
#include "Files/Javascript/Javascript_Convert.h"
#include "Files/Javascript/Javascript_Exception.h"
#include "Files/Javascript/Javascript_JSON.h"
#include "Files/Javascript/Javascript_Library.h"
#include "Files/Javascript/Javascript_Object.h"

// Creates objects that scripts reach through the global object: seven error constructors, JSON and
// resource. JS_InitError runs a table of kinds through MakeErrorKind, which fills the global
// prototype pointers that the error routines read when they run. JSON text passes through json-c
// trees in both directions, and a tree is released once its content has been converted.
// JS_InitResourceObject stands apart from these and does nothing without the script object library
// and the global object.
QBObjectBase* g_JSResourceObject = nullptr;

namespace {

QBObjectBase* ThisObject(CInstance* self) { return reinterpret_cast<QBObjectBase*>(self); }

// The text of a property (undefined gives "undefined").
std::string PropertyText(QBObjectBase* object, const char* name) {
  RValue v;
  RValue_Init(&v);
  JS_GetPropertyValue(object, &v, name);
  if (v.Kind() == VALUE_UNSET) RValue_SetUndefined(&v);
  RValue text;
  RValue_Init(&text);
  std::string out;
  // A conversion that fails leaves out empty, and ErrorToString then treats that part as absent.
  if (F_JS_ToString(&text, &v) == 0 && RValue_GetString(&text)) out = RValue_GetString(&text);
  RValue_Free(&text);
  RValue_Free(&v);
  return out;
}

TESSARO_BUILTIN(ErrorToString) {
  QBObjectBase* o = ThisObject(self);
  if (!JS_ClassIs(o, "Error")) {
    JS_ThrowTypeError("NoMessage");
    return;
  }
  const std::string name = PropertyText(o, "name");
  const std::string message = PropertyText(o, "message");
  if (name.empty())
    RValue_SetString(result, message.c_str());
  else if (message.empty())
    RValue_SetString(result, name.c_str());
  else
    RValue_SetString(result, (name + ": " + message).c_str());
}

// A construct hook has a different type in second place than a BuiltinRoutine. The template makes
// one plain function for each routine, whose address can be stored in m_construct, and passes null
// for self.
template <BuiltinRoutine kConstruct>
void ConstructHook(RValue* result, QBObjectBase*, CInstance* other, int argc, RValue* args) {
  kConstruct(result, nullptr, other, argc, args);
}

// One row of the table in JS_InitError. prototype is the address of the global to fill, since its
// value is set later by MakeErrorKind; routine serves a plain call and construct serves new, and
// both end in the same error routine.
struct ErrorKind {
  const char* name;
  QBObjectBase** prototype;
  BuiltinRoutine routine;
  void (*construct)(RValue*, QBObjectBase*, CInstance*, int, RValue*);
};

// The prototype and constructor of one kind; returns the constructor.
CScriptRef* MakeErrorKind(const ErrorKind& kind, QBObjectBase* parent) {
  QBObjectBase* prototype = JS_NewPlainObjectRaw();
  GCRootScope root(prototype);
  prototype->m_prototype = parent;
  if (parent) GC_WriteBarrier(prototype, parent);
  prototype->m_class = "[[Error]]";
  prototype->AddString("name", kind.name, PROPERTY_HIDDEN);
  prototype->AddString("message", "", PROPERTY_HIDDEN);
  JS_AddMethod(prototype, "toString", &ErrorToString, 0, PROPERTY_HIDDEN);
  *kind.prototype = prototype;

  CScriptRef* constructor = JS_NewCFunction(kind.routine, 0, false);
  GCRootScope rootConstructor(constructor);
  constructor->m_construct = reinterpret_cast<void*>(kind.construct);
  prototype->AddObject("constructor", constructor, 0);
  RValue link;
  JS_SetObject(&link, prototype);
  JS_StoreSlot(constructor, JS_InternalSlot(constructor, 0), &link, PROPERTY_HIDDEN);
  return constructor;
}

TESSARO_BUILTIN(JSONParse) {
  RValue undefinedValue;
  RValue_SetUndefined(&undefinedValue);
  RValue text;
  RValue_Init(&text);
  const int code = F_JS_ToString(&text, argc > 0 ? &args[0] : &undefinedValue);
  // The conversion has already thrown; another throw here would replace that exception.
  if (code == JS_RESULT_UNWINDING) return;
  const char* s = RValue_GetString(&text);
  if (code != 0 || !s) {
    RValue_Free(&text);
    JS_ThrowTypeError("Could not convert JSON.parse argument to string before parsing");
    return;
  }
  const std::string input = s;
  RValue_Free(&text);
  json_tokener* tokener = json_tokener_new();  // nesting bounded by the tokener's default depth
  if (!tokener) {
    JS_ThrowSyntaxError("JSON.parse - error parsing input data");
    return;
  }
  // json-c takes the length as an int, and one more byte is passed for the terminating zero, so
  // the longest accepted input is 0x7FFFFFFE bytes.
  if (input.size() >= 0x7FFFFFFF) {
    json_tokener_free(tokener);
    JS_ThrowSyntaxError("JSON.parse - error parsing input data");
    return;
  }
  // The terminating zero goes in too, so that a value at the very end (a
  // number) is finished rather than left waiting for more text.
  const int length = static_cast<int>(input.size());
  json_object* parsed = json_tokener_parse_ex(tokener, input.c_str(), length + 1);
  // The error and the end position belong to the tokener and must be read before it is freed.
  const json_tokener_error error = json_tokener_get_error(tokener);
  const size_t offset = json_tokener_get_parse_end(tokener);
  json_tokener_free(tokener);
  // This test comes before the error test so that the position is reported where the tokener
  // stopped early. For "{} x" it finishes the object and stops at offset 3, below the length 4; a
  // cut-off "{" is used up to its end and falls to the error test.
  if (offset < static_cast<size_t>(length)) {
    if (parsed) json_object_put(parsed);
    char message[128];
    std::snprintf(message, sizeof message, "JSON.parse - unexpected non-whitespace character at pos %d of input",
                  static_cast<int>(offset));
    JS_ThrowSyntaxError(message);
    return;
  }
  if (error != json_tokener_success) {
    if (parsed) json_object_put(parsed);
    JS_ThrowSyntaxError("JSON.parse - error parsing input data");
    return;
  }
  // A literal null parses to no object: it converts as null.
  RValue value;
  RValue_Init(&value);
  JSON_ToValue(parsed, &value);
  if (parsed) json_object_put(parsed);
  RValue_Free(result);
  *result = value;
}

TESSARO_BUILTIN(JSONStringify) {
  RValue undefinedValue;
  RValue_SetUndefined(&undefinedValue);
  json_object* json = Json_FromValue(argc > 0 ? &args[0] : &undefinedValue);
  // The text belongs to the json object, so result is set before the object is put.
  RValue_SetString(result, json ? json_object_to_json_string(json) : "null");
  if (json) json_object_put(json);
}

}  // namespace

void JS_InitError() {
  static const ErrorKind kKinds[] = {
      {"Error", &g_JSErrorPrototype, &JS_Error_Construct, &ConstructHook<&JS_Error_Construct>},
      {"EvalError", &g_JSEvalErrorPrototype, &JS_EvalError_Construct, &ConstructHook<&JS_EvalError_Construct>},
      {"RangeError", &g_JSRangeErrorPrototype, &JS_RangeError_Construct, &ConstructHook<&JS_RangeError_Construct>},
      {"ReferenceError", &g_JSReferenceErrorPrototype, &JS_ReferenceError_Construct,
       &ConstructHook<&JS_ReferenceError_Construct>},
      {"SyntaxError", &g_JSSyntaxErrorPrototype, &JS_SyntaxError_Construct,
       &ConstructHook<&JS_SyntaxError_Construct>},
      {"TypeError", &g_JSTypeErrorPrototype, &JS_TypeError_Construct, &ConstructHook<&JS_TypeError_Construct>},
      {"URIError", &g_JSURIErrorPrototype, &JS_URIError_Construct, &ConstructHook<&JS_URIError_Construct>},
  };
  CScriptRef* constructors[7] = {};
  for (int i = 0; i < 7; ++i) {
    // The first pass sets g_JSErrorPrototype, which the later kinds take as their parent, so the
    // Error row must stay first.
    constructors[i] = MakeErrorKind(kKinds[i], i == 0 ? g_JSObjectPrototype : g_JSErrorPrototype);
    // MakeErrorKind drops its own root when it returns, so each constructor is rooted here until
    // the seven are published; the pops below must match these pushes.
    GC_PushRoot(constructors[i]);
  }
  for (int i = 0; i < 7; ++i)
    if (g_GlobalObject) g_GlobalObject->AddObject(kKinds[i].name, constructors[i], 0);
  for (int i = 0; i < 7; ++i) GC_PopRoot();
}

void JS_InitJSON() {
  RValue json;
  RValue_Init(&json);
  JS_NewPlainObject(&json);
  QBObjectBase* o = json.pObj;
  GCRootScope root(o);
  o->m_class = "JSON";
  JS_AddMethod(o, "parse", &JSONParse, 0, PROPERTY_HIDDEN);
  JS_AddMethod(o, "stringify", &JSONStringify, 0, PROPERTY_HIDDEN);
  if (g_GlobalObject) g_GlobalObject->AddObject("JSON", o, 0);
}

// Puts the names of the given kinds into one object. The number is the index within the asset's
// own kind, so the first assets of two kinds both read 0. Gaps keep the numbering: with index 1
// missing, its neighbours stay 0 and 2.
void JS_InitResourceObject(const JSResourceKind* kinds, int32_t kindCount) {
  if (!g_ScriptObjectLibrary || !g_GlobalObject) return;
  QBObjectBase* resource = JS_NewPlainObjectRaw();
  GCRootScope root(resource);
  for (int32_t k = 0; k < kindCount; ++k) {
    const JSResourceKind& kind = kinds[k];
    for (int32_t i = 0; i < kind.count(); ++i) {
      if (!kind.exists(i)) continue;
      if (const char* name = kind.name(i)) resource->AddReal(name, static_cast<double>(i), PROPERTY_ENUMERABLE);
    }
  }
  g_JSResourceObject = resource;
  g_GlobalObject->AddObject("resource", resource, PROPERTY_ENUMERABLE);
}
