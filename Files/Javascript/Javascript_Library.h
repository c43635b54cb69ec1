// The standard library of script objects: the builders of the prototypes and
// constructors, the library method objects they hang, and the routines of the
// Object and Function constructors, the global functions, the String and
// Array prototypes and the routines those constructors share.
#pragma once

#include <cstdint>

#include "Files/Code/Function.h"
#include "Files/Code/QBObject.h"
#include "Files/Code/RValue.h"

class CInstance;
class CScriptRef;
class QBObjectBase;
class C_UTF16String;
struct TextBuffer;

// The library's prototypes and objects beside the three of the object model
// (null until the library is built).
extern QBObjectBase* g_JSStringPrototype;
extern QBObjectBase* g_JSBooleanPrototype;
extern QBObjectBase* g_JSNumberPrototype;
extern QBObjectBase* g_JSDatePrototype;
extern QBObjectBase* g_JSRegExpPrototype;
// The "resource" object (null until the loader builds it).
extern QBObjectBase* g_JSResourceObject;
extern QBObjectBase* g_JSTqObject;
extern RValue g_JSObjectConstructor;
extern RValue g_JSUndefinedValue;
extern RValue g_JSInfinityValue;

// ---------------------------------------------------------------------------
// Building

void JS_InitFunction();
void JS_InitGlobal();
void JS_InitObject();
void JS_InitArray();
void JS_InitString();
void JS_InitMath();
void JS_InitBoolean();
void JS_InitError();
void JS_InitNumber();
void JS_InitDate();
void JS_InitRegExp();
void JS_InitJSON();

// A library method object around the routine ("length" := count, flags 0),
// defined on the holder under the name with the flags; returns it.
CScriptRef* JS_AddMethod(QBObjectBase* holder, const char* name, BuiltinRoutine routine, int32_t count,
                         uint32_t flags);
// True when the text is one of the built-in variables that belong to the
// global object rather than to instances.
bool JS_IsBuiltinVariableName(const char* name);
// Forgets every library global (a new game pass, tests).
void JS_ResetLibrary();

// ---------------------------------------------------------------------------
// Object constructor and prototype

TESSARO_BUILTIN(JS_Object_Call);
void JS_Object_Construct(RValue* result, QBObjectBase* function, CInstance* other, int argc, RValue* args);
int JS_Object_ToObject(RValue* result, const RValue* value);
int JS_ToPropertyDescriptor(RValue* result, const RValue* value);
void JS_FromPropertyDescriptor(RValue* result, const RValue* descriptor);
TESSARO_BUILTIN(JS_Object_GetPrototypeOf);
TESSARO_BUILTIN(JS_Object_GetOwnPropertyDescriptor);
TESSARO_BUILTIN(JS_Object_GetOwnPropertyNames);
TESSARO_BUILTIN(JS_Object_Create);
TESSARO_BUILTIN(JS_Object_DefineProperty);
TESSARO_BUILTIN(JS_Object_DefineProperties);
TESSARO_BUILTIN(JS_Object_Seal);
TESSARO_BUILTIN(JS_Object_Freeze);
TESSARO_BUILTIN(JS_Object_PreventExtensions);
TESSARO_BUILTIN(JS_Object_IsSealed);
TESSARO_BUILTIN(JS_Object_IsFrozen);
TESSARO_BUILTIN(JS_Object_IsExtensible);
TESSARO_BUILTIN(JS_Object_Keys);
TESSARO_BUILTIN(JS_ObjectProto_ToString);
TESSARO_BUILTIN(JS_ObjectProto_ToLocaleString);
TESSARO_BUILTIN(JS_ObjectProto_ValueOf);
TESSARO_BUILTIN(JS_ObjectProto_HasOwnProperty);
TESSARO_BUILTIN(JS_ObjectProto_IsPrototypeOf);
TESSARO_BUILTIN(JS_ObjectProto_PropertyIsEnumerable);

// ---------------------------------------------------------------------------
// Function prototype

TESSARO_BUILTIN(JS_FunctionPrototype_Body);
TESSARO_BUILTIN(JS_Function_ToString);
TESSARO_BUILTIN(JS_Function_Apply);
TESSARO_BUILTIN(JS_Function_Call);
TESSARO_BUILTIN(JS_Function_Bind);

// ---------------------------------------------------------------------------
// Global functions and the shared routines

TESSARO_BUILTIN(JS_Global_IsNaN);
TESSARO_BUILTIN(JS_Global_IsFinite);
TESSARO_BUILTIN(JS_ParseInt);
TESSARO_BUILTIN(JS_ParseFloat);
TESSARO_BUILTIN(JS_Number_Call);
TESSARO_BUILTIN(JS_Boolean_Call);
TESSARO_BUILTIN(JS_String_Call);

double Date_DayFromYear(double year);
double Date_TimeFromYear(double year);
double Date_DaysInYear(double year);
double Date_YearFromTime(double time);
// The day of the month, 1-31.
double Date_DateFromTime(double time);
// The time arithmetic of Date: NaN for NaN or infinite parts.
double JS_Date_MakeTime(double hours, double minutes, double seconds, double milliseconds);
double JS_Date_MakeDay(double year, double month, double date);
double JS_Date_MakeDate(double day, double time);
// Floor of the time value; NaN beyond 8.64e15 milliseconds.
double JS_Date_TimeClip(double time);
// The month 0-11 of a time value, -1 when none.
double JS_Date_MonthFromTime(double time);
TESSARO_BUILTIN(JS_Date_Construct);
TESSARO_BUILTIN(JS_Date_Call);

// One captured substring of a match: byte offsets into the subject and its
// text (null when the substring did not take part).
struct JS_MatchSubstring {
  int32_t start = -1;
  int32_t end = -1;
  const char* text = nullptr;
};
// One match: its substrings, the whole match first.
struct JS_MatchRecord {
  int32_t count = 0;
  JS_MatchSubstring* substrings = nullptr;
};
// Appends to out the subject's text from start with every match replaced: by
// the replacement's text with its "$" forms expanded, or (function flag set)
// by the text of what the replacement function returns. 2 when an exception
// is on its way to a handler, else 0.
int JS_String_ReplaceMatches(TextBuffer* out, bool replaceFunction, const RValue* replacement, const RValue* subject,
                             int32_t start, const JS_MatchRecord* matches, int32_t count);
// The separator test of split: the end position when the separator's
// characters stand at the position, else -1.
int32_t JS_String_SplitMatch(const char* text, int32_t position, const char* separator);
void JS_AppendChar(char* buffer, char c);
void JS_AppendText(char* buffer, const char* text);

// ---------------------------------------------------------------------------
// String

// The UTF-16 code unit at the index of a UTF-8 text, 0 past the end.
uint32_t JS_UTF8_CodeUnitAt(const char* text, int32_t index);
// result := the UTF-8 text of code units start .. start + count - 1.
void JS_UTF16ToUTF8Range(const C_UTF16String* source, RValue* result, int32_t start, int32_t count);
TESSARO_BUILTIN(JS_String_FromCharCode);
void JS_String_GetOwnProperty(QBObjectBase* object, RValue* result, const char* name);
// The simple case mappings of a code point (the code point itself when it has none).
uint32_t JS_ToUpperCodePoint(uint32_t codePoint);
uint32_t JS_ToLowerCodePoint(uint32_t codePoint);
// RegExp: construction (also its call) and the match loop of the String
// methods: the end offset of the first match from start (lastIndex := it,
// count := the pair count), or -1 (lastIndex := 0).
TESSARO_BUILTIN(JS_RegExp_Construct);
TESSARO_BUILTIN(JS_RegExp_Call);
int32_t JS_RegExp_Match(QBObjectBase* regexp, const char* text, int32_t length, int* vector, int size, int* count,
                        int32_t start);
// The String methods over regular expressions.
TESSARO_BUILTIN(JS_String_Match);
TESSARO_BUILTIN(JS_String_Replace);
TESSARO_BUILTIN(JS_String_Search);
TESSARO_BUILTIN(JS_String_Split);
