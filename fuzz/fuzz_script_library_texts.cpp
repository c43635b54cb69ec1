// Texts that scripts hand to the script object library: the first byte picks
// JSON.parse or a RegExp (pattern and flags split at the first newline) that
// then runs exec, match, replace and split over a fixed subject. Must never
// crash, recurse without bound or read past a text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Files/Code/Error.h"
#include "Files/Code/GC.h"
#include "Files/Code/QBObject.h"
#include "Files/Code/RefString.h"
#include "Files/Javascript/Javascript.h"
#include "Files/Javascript/Javascript_Convert.h"
#include "Files/Javascript/Javascript_Exception.h"
#include "Files/Javascript/Javascript_Library.h"
#include "Files/Javascript/Javascript_Object.h"
#include "Platform/GameData.h"
#include "fuzz/FuzzSupport.h"

namespace {

// A fresh global object and library for each input.
void Build() {
  g_ScriptObjectLibrary = true;
  GC_CreateGlobalObject(0);
  GC_StopThread();
  JS_InitPrototypes();
}

RValue Text(const std::string& s) {
  RValue v;
  RValue_Init(&v);
  RValue_SetString(&v, s.c_str());
  return v;
}

// Calls a method of the holder with "this"; an unhandled script exception ends the call.
void Invoke(QBObjectBase* holder, const char* name, QBObjectBase* self, RValue* args, int argc) {
  RValue method;
  RValue_Init(&method);
  JS_GetPropertyValue(holder, &method, name);
  if (method.Kind() != VALUE_OBJECT || !JS_IsFunctionObject(method.pObj)) return;
  RValue result;
  RValue_SetUndefined(&result);
  try {
    static_cast<CScriptRef*>(method.pObj)
        ->m_callBuiltin(&result, reinterpret_cast<CInstance*>(self), reinterpret_cast<CInstance*>(self), argc, args);
  } catch (const QBTSLException&) {
  }
  RValue_Free(&result);
  JS_ResetExceptionState();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SilenceConsoles();
  Build();
  if (size == 0) return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] & 1) {
    RValue arg = Text(text);
    RValue json;
    RValue_Init(&json);
    JS_GetPropertyValue(g_GlobalObject, &json, "JSON");
    if (json.Kind() == VALUE_OBJECT) Invoke(json.pObj, "parse", nullptr, &arg, 1);
    RValue_Free(&arg);
  } else {
    const size_t cut = text.find('\n');
    RValue args[2] = {Text(text.substr(0, cut)), Text(cut == std::string::npos ? "g" : text.substr(cut + 1))};
    RValue regexp;
    RValue_SetUndefined(&regexp);
    try {
      JS_RegExp_Construct(&regexp, nullptr, nullptr, 2, args);
    } catch (const QBTSLException&) {
    }
    JS_ResetExceptionState();
    if (regexp.Kind() == VALUE_OBJECT) {
      GCRootScope root(regexp.pObj);
      RValue subject = Text("a\xC3\xA9 bb\n ccc aaa " + text.substr(0, 64));
      Invoke(g_JSRegExpPrototype, "exec", regexp.pObj, &subject, 1);
      Invoke(g_JSRegExpPrototype, "test", regexp.pObj, &subject, 1);
      RValue object;
      RValue_SetUndefined(&object);
      JS_String_Construct(&object, nullptr, nullptr, 1, &subject);
      if (object.Kind() == VALUE_OBJECT) {
        GCRootScope rootObject(object.pObj);
        RValue replaceArgs[2] = {regexp, Text("<$1$&$'>")};
        Invoke(g_JSStringPrototype, "match", object.pObj, &regexp, 1);
        Invoke(g_JSStringPrototype, "search", object.pObj, &regexp, 1);
        Invoke(g_JSStringPrototype, "replace", object.pObj, replaceArgs, 2);
        Invoke(g_JSStringPrototype, "split", object.pObj, &regexp, 1);
        RValue_Free(&replaceArgs[1]);
      }
      RValue_Free(&subject);
    }
    RValue_Free(&args[0]);
    RValue_Free(&args[1]);
  }
  JS_ResetLibrary();
  GC_FreeAllObjects();
  return 0;
}
