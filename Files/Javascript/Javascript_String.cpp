// String objects and the String prototype's methods. Positions are UTF-16
// code-unit positions, found through the object's UTF-16 copy or by walking
// the UTF-8 text.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "Files/Code/Function.h"
#include "Files/Code/GC.h"
#include "Files/Code/QBObject.h"
#include "Files/Code/RefString.h"
#include "Files/Javascript/Javascript.h"
#include "Files/Javascript/Javascript_Convert.h"
#include "Files/Javascript/Javascript_Exception.h"
#include "Files/Javascript/Javascript_Library.h"
#include "Files/Javascript/Javascript_Object.h"
#include "Files/Javascript/Javascript_UTF16String.h"

QBObjectBase* g_JSStringPrototype = nullptr;

namespace {

QBObjectBase* ThisObject(CInstance* self) { return reinterpret_cast<QBObjectBase*>(self); }

void AppendCodePoint(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x200000) {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The UTF-8 text of a run of code units; a unit 0 ends the text.
std::string EncodeUnits(const uint16_t* units, int32_t count) {
  std::string out;
  for (int32_t i = 0; i < count; ++i) {
    uint32_t u = units[i];
    if (u == 0) break;
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 1 == count) {
        AppendCodePoint(out, u);
      } else if (units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
        AppendCodePoint(out, 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00u));
        ++i;
      }  // a high surrogate before anything else is dropped
      continue;
    }
    AppendCodePoint(out, u);
  }
  return out;
}

// "this" as text; false after raising TypeError "NoMessage" (when asked) or on an exception.
bool ThisText(CInstance* self, RValue* text, bool raise) {
  RValue thisValue;
  JS_SetObject(&thisValue, ThisObject(self));
  if (!ThisObject(self)) RValue_SetUndefined(&thisValue);
  RValue_Init(text);
  const int code = F_JS_ToString(text, &thisValue);
  if (code == 0 && RValue_GetString(text)) return true;
  if (code == 1 && raise) JS_ThrowTypeError("NoMessage");
  return false;
}

double IntegerArgument(int argc, RValue* args, int i) {
  RValue undefinedValue;
  RValue_SetUndefined(&undefinedValue);
  return F_JS_ToInteger(i < argc ? &args[i] : &undefinedValue);
}

int32_t AsInt32(double d) {
  if (std::isnan(d)) return 0;
  if (d >= 2147483647.0) return INT32_MAX;
  if (d <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(d);
}

bool ArgumentUndefined(int argc, RValue* args, int i) { return i >= argc || args[i].Kind() == VALUE_UNDEFINED; }

void SetText(RValue* result, const std::string& text) {
  RValue_Free(result);
  RValue_SetStringN(result, text.data(), static_cast<int32_t>(text.size()));
}

// Runs the body with the UTF-16 copy of "this"'s text.
template <typename Body>
void WithUTF16(CInstance* self, RValue* result, Body body) {
  RValue text;
  if (!ThisText(self, &text, false)) return;
  C_UTF16String s(RValue_GetString(&text));
  body(s, result);
  RValue_Free(&text);
}

std::string MapCase(const char* text, bool upper) {
  std::string out;
  const char* p = text;
  while (uint32_t cp = JS_UTF8_NextCodePoint(&p))
    AppendCodePoint(out, upper ? JS_ToUpperCodePoint(cp) : JS_ToLowerCodePoint(cp));
  return out;
}

bool IsTrimSpace(uint32_t c) {
  return c == 9 || c == 10 || c == 12 || c == 13 || c == 32 || c == 160 || c == 0x2028 || c == 0x2029;
}

}  // namespace

// ---------------------------------------------------------------------------
// Shared routines

uint32_t JS_UTF8_CodeUnitAt(const char* text, int32_t index) {
  if (!text || index < 0) return 0;
  int32_t at = 0;
  const char* p = text;
  while (uint32_t cp = JS_UTF8_NextCodePoint(&p)) {
    if (cp > 0xFFFF) {
      if (at == index) return 0xD800 | (((cp - 0x10000) >> 10) & 0x3FF);
      if (at + 1 == index) return 0xDC00 | (cp & 0x3FF);
      at += 2;
    } else {
      if (at == index) return cp;
      ++at;
    }
  }
  return 0;
}

void JS_UTF16ToUTF8Range(const C_UTF16String* source, RValue* result, int32_t start, int32_t count) {
  if (start < 0) start = 0;
  if (start > source->m_length) start = source->m_length;
  if (count > source->m_length - start) count = source->m_length - start;
  if (count < 0) count = 0;
  SetText(result, EncodeUnits(source->m_data + start, count));
}

TESSARO_BUILTIN(JS_String_FromCharCode) {
  std::basic_string<uint16_t> units;
  for (int i = 0; i < argc; ++i) {
    RValue n;
    RValue_Init(&n);
    F_JS_ToNumber(&n, &args[i], false);
    const double v = RValue_ToReal(&n);
    RValue_Free(&n);
    units.push_back((std::isfinite(v) && v != 0) ? static_cast<uint16_t>(static_cast<int64_t>(std::trunc(std::fmod(v, 4294967296.0))) & 0xFFFF) : 0);
  }
  SetText(result, EncodeUnits(units.data(), static_cast<int32_t>(units.size())));
}

void JS_String_GetOwnProperty(QBObjectBase* object, RValue* result, const char* name) {
  JS_DefaultGetOwnProperty(object, result, name);
  if (result->Kind() != VALUE_UNSET && result->Kind() != VALUE_UNDEFINED) return;
  result->v64 = 0;
  result->flags = 0;
  result->kind = VALUE_UNSET;
  RValue nameValue;
  RValue_Init(&nameValue);
  RValue_SetString(&nameValue, name);
  const double index = std::fabs(F_JS_ToInteger(&nameValue));
  RValue_Free(&nameValue);
  RValue indexValue = RValue_MakeReal(index);
  RValue indexText;
  RValue_Init(&indexText);
  F_JS_ToString(&indexText, &indexValue);
  const char* t = RValue_GetString(&indexText);
  const bool same = t && std::strcmp(t, name) == 0;
  RValue_Free(&indexText);
  if (!same) return;
  const RValue* lengthValue = object->FindValue("length");
  const double length = lengthValue ? RValue_ToReal(lengthValue) : 0;
  if (index < length) {
    // The hook's result is a borrowed copy: the character's text is kept on
    // the object under an internal name, made once per position.
    char cacheName[32];
    std::snprintf(cacheName, sizeof cacheName, "[[CharAt_%d]]", static_cast<int32_t>(index));
    const RValue* cached = object->FindValue(cacheName);
    if (!cached || cached->Kind() != VALUE_STRING) {
      const RValue* text = object->FindValue("[[PrimitiveValue]]");
      const uint32_t unit = JS_UTF8_CodeUnitAt(text ? RValue_GetString(text) : "", static_cast<int32_t>(index));
      RValue unitValue = RValue_MakeReal(unit);
      RValue character;
      RValue_SetUndefined(&character);
      JS_String_FromCharCode(&character, nullptr, nullptr, 1, &unitValue);
      object->AddRValue(cacheName, &character, 0);
      RValue_Free(&character);
      cached = object->FindValue(cacheName);
    }
    *result = *cached;
    result->flags = PROPERTY_ENUMERABLE;
  } else {
    RValue_SetUndefined(result);
  }
}

// ---------------------------------------------------------------------------
// Construction

TESSARO_BUILTIN(JS_String_Construct) {
  RValue text;
  RValue_Init(&text);
  if (argc > 0) {
    const int code = F_JS_ToString(&text, &args[0]);
    if (code == 2) return;
    if (code == 1) {
      JS_ThrowTypeError("Could not convert argument to a string in new String");
      return;
    }
  } else {
    RValue_SetString(&text, "");
  }
  JS_NewPlainObject(result);
  QBObjectBase* o = result->pObj;
  GCRootScope root(o);
  if (g_JSStringPrototype) {
    o->m_prototype = g_JSStringPrototype;
    GC_WriteBarrier(o, g_JSStringPrototype);
  }
  o->m_class = "String";
  o->m_getOwnProperty = reinterpret_cast<void*>(&JS_String_GetOwnProperty);
  o->AddRValue("[[PrimitiveValue]]", &text, 0);
  auto* utf16 = new C_UTF16String(RValue_GetString(&text));
  const int32_t length = utf16->m_length;
  o->AddPointer("[[PrimitiveValue_UTF16]]", utf16, RVALUE_FLAG_OWNED);
  for (int32_t i = 0; i < length; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "%d", i);
    RValue u;
    RValue_SetUndefined(&u);
    o->AddRValue(name, &u, PROPERTY_ASSIGNED);
  }
  o->AddReal("length", length, 0);
  RValue_Free(&text);
}

// ---------------------------------------------------------------------------
// Methods

namespace {

TESSARO_BUILTIN(ToStringMethod) {
  QBObjectBase* o = ThisObject(self);
  if (!JS_ClassIs(o, "String")) {
    JS_ThrowTypeError("NoMessage");
    return;
  }
  const RValue* text = o->FindValue("[[PrimitiveValue]]");
  RValue_Free(result);
  if (text) RValue_Copy(result, text); else RValue_SetString(result, "");
}

TESSARO_BUILTIN(CharAt) {
  RValue text;
  if (!ThisText(self, &text, true)) return;
  RValue unit = RValue_MakeReal(JS_UTF8_CodeUnitAt(RValue_GetString(&text), AsInt32(IntegerArgument(argc, args, 0))));
  JS_String_FromCharCode(result, nullptr, nullptr, 1, &unit);
  RValue_Free(&text);
}

TESSARO_BUILTIN(CharCodeAt) {
  RValue text;
  if (!ThisText(self, &text, true)) return;
  RValue_SetReal(result, JS_UTF8_CodeUnitAt(RValue_GetString(&text), AsInt32(IntegerArgument(argc, args, 0))));
  RValue_Free(&text);
}

TESSARO_BUILTIN(Concat) {
  RValue text;
  if (!ThisText(self, &text, false)) return;
  std::string out = RValue_GetString(&text);
  RValue_Free(&text);
  for (int i = 0; i < argc; ++i) {
    RValue part;
    RValue_Init(&part);
    if (F_JS_ToString(&part, &args[i]) != 0) return;
    if (const char* t = RValue_GetString(&part)) out += t;
    RValue_Free(&part);
  }
  SetText(result, out);
}

// The search text of argument 0 as UTF-16; false on a failed conversion.
bool SearchText(int argc, RValue* args, std::string* out) {
  RValue undefinedValue;
  RValue_SetUndefined(&undefinedValue);
  RValue search;
  RValue_Init(&search);
  if (F_JS_ToString(&search, argc > 0 ? &args[0] : &undefinedValue) != 0) return false;
  *out = RValue_GetString(&search) ? RValue_GetString(&search) : "";
  RValue_Free(&search);
  return true;
}

TESSARO_BUILTIN(IndexOf) {
  std::string search;
  if (!SearchText(argc, args, &search)) return;
  WithUTF16(self, result, [&](const C_UTF16String& s, RValue* r) {
    C_UTF16String needle(search.c_str());
    int32_t start = argc >= 2 ? AsInt32(IntegerArgument(argc, args, 1)) : 0;
    start = std::min(std::max(start, 0), s.m_length);
    RValue_SetReal(r, s.IndexOf(needle, start));
  });
}

TESSARO_BUILTIN(LastIndexOf) {
  std::string search;
  if (!SearchText(argc, args, &search)) return;
  WithUTF16(self, result, [&](const C_UTF16String& s, RValue* r) {
    C_UTF16String needle(search.c_str());
    const int32_t l = s.m_length, n = needle.m_length;
    int64_t start = argc >= 2 ? AsInt32(IntegerArgument(argc, args, 1)) : l;
    start = std::min<int64_t>(start, l - n);
    double found = -1;
    for (int64_t i = start; i >= 0; --i) {
      if (std::equal(needle.m_data, needle.m_data + n, s.m_data + i)) {
        found = static_cast<double>(i);
        break;
      }
    }
    RValue_SetReal(r, found);
  });
}

TESSARO_BUILTIN(LocaleCompare) {
  RValue text;
  if (!ThisText(self, &text, false)) return;
  std::string that;
  if (SearchText(argc, args, &that)) {
    const int c = std::strcmp(RValue_GetString(&text), that.c_str());
    RValue_SetReal(result, c < 0 ? -1 : (c > 0 ? 1 : 0));
  }
  RValue_Free(&text);
}

TESSARO_BUILTIN(Slice) {
  WithUTF16(self, result, [&](const C_UTF16String& s, RValue* r) {
    const int64_t l = s.m_length;
    auto clamp = [l](int64_t v) { return v < 0 ? std::max<int64_t>(l + v, 0) : std::min(v, l); };
    const int64_t start = clamp(AsInt32(IntegerArgument(argc, args, 0)));
    const int64_t end = ArgumentUndefined(argc, args, 1) ? l : clamp(AsInt32(IntegerArgument(argc, args, 1)));
    JS_UTF16ToUTF8Range(&s, r, static_cast<int32_t>(start), static_cast<int32_t>(std::max<int64_t>(end - start, 0)));
  });
}

TESSARO_BUILTIN(Substring) {
  WithUTF16(self, result, [&](const C_UTF16String& s, RValue* r) {
    const int32_t l = s.m_length;
    auto clamp = [l](int32_t v) { return std::min(std::max(v, 0), l); };
    const int32_t start = clamp(AsInt32(IntegerArgument(argc, args, 0)));
    const int32_t end = ArgumentUndefined(argc, args, 1) ? l : clamp(AsInt32(IntegerArgument(argc, args, 1)));
    JS_UTF16ToUTF8Range(&s, r, std::min(start, end), std::max(start, end) - std::min(start, end));
  });
}

TESSARO_BUILTIN(ToLowerCase) {
  RValue text;
  if (!ThisText(self, &text, false)) return;
  SetText(result, MapCase(RValue_GetString(&text), false));
  RValue_Free(&text);
}

TESSARO_BUILTIN(ToUpperCase) {
  RValue text;
  if (!ThisText(self, &text, false)) return;
  SetText(result, MapCase(RValue_GetString(&text), true));
  RValue_Free(&text);
}

TESSARO_BUILTIN(Trim) {
  RValue text;
  if (!ThisText(self, &text, false)) return;
  std::string out;
  size_t keep = 0;
  bool started = false;
  const char* p = RValue_GetString(&text);
  while (uint32_t cp = JS_UTF8_NextCodePoint(&p)) {
    if (!started && IsTrimSpace(cp)) continue;
    started = true;
    AppendCodePoint(out, cp);
    if (!IsTrimSpace(cp)) keep = out.size();
  }
  out.resize(keep);
  SetText(result, out);
  RValue_Free(&text);
}

}  // namespace

void JS_InitString() {
  QBObjectBase* prototype = JS_NewPlainObjectRaw();
  GCRootScope root(prototype);
  prototype->m_class = "[[String]]";
  g_JSStringPrototype = prototype;
  GC_WriteBarrier(GC_PeekRoot(), prototype);
  prototype->AddReal("length", 0, 0);
  prototype->AddString("[[PrimitiveValue]]", "", 0);
  static constexpr struct {
    const char* name;
    BuiltinRoutine routine;
    int32_t count;
  } kMethods[] = {
      {"toString", &ToStringMethod, 0},      {"valueOf", &ToStringMethod, 0},
      {"charAt", &CharAt, 1},                {"charCodeAt", &CharCodeAt, 1},
      {"concat", &Concat, 1},                {"indexOf", &IndexOf, 1},
      {"lastIndexOf", &LastIndexOf, 1},      {"localeCompare", &LocaleCompare, 1},
      {"match", &JS_String_Match, 1},        {"replace", &JS_String_Replace, 2},
      {"search", &JS_String_Search, 1},      {"slice", &Slice, 2},
      {"split", &JS_String_Split, 2},       {"substring", &Substring, 2},
      {"toLowerCase", &ToLowerCase, 0},      {"toLocaleLowerCase", &JS_Unimplemented, 0},
      {"toUpperCase", &ToUpperCase, 0},      {"toLocaleUpperCase", &JS_Unimplemented, 0},
      {"trim", &Trim, 0},
  };
  for (const auto& m : kMethods) JS_AddMethod(prototype, m.name, m.routine, m.count, PROPERTY_HIDDEN);

  CScriptRef* constructor = JS_NewCFunction(&JS_String_Call, 1, false);
  GCRootScope rootConstructor(constructor);
  constructor->m_construct = reinterpret_cast<void*>(
      +[](RValue* result, QBObjectBase*, CInstance* other, int argc, RValue* args) {
        JS_String_Construct(result, nullptr, other, argc, args);
      });
  JS_AddMethod(constructor, "fromCharCode", &JS_String_FromCharCode, 1, 0);
  RValue link;
  JS_SetObject(&link, prototype);
  JS_StoreSlot(constructor, JS_InternalSlot(constructor, 0), &link, 0);
  prototype->AddObject("constructor", constructor, 0);
  if (g_GlobalObject) g_GlobalObject->AddObject("String", constructor, 0);
}
