// The library's conversions (to number, integer, string, primitive, object
// and bool) and the three comparisons built on them (==, <, ===). Real,
// int32 and int64 values all take part as the number they hold.
//
// Every conversion writes its result without releasing what the result held
// before (pass a fresh or released value). Results of the fallible ones:
// 0 done, 1 failed (the caller raises the error), 2 a script exception is
// on its way to a handler (stop and pass 2 on).
#pragma once

#include <cstdint>

#include "Files/Code/Function.h"
#include "Files/Code/RValue.h"

class CInstance;
class QBObjectBase;

// The global NaN value: NaN once the library is built, the real 0 before.
extern RValue g_JSGlobalNaN;

int F_JS_ToNumber(RValue* out, const RValue* in, bool keepInt64);
double F_JS_ToInteger(const RValue* value);
int F_JS_ToInt32(RValue* result, const RValue* value);
int F_JS_ToUint32(RValue* result, const RValue* value);
int F_JS_ToString(RValue* result, const RValue* value);
// hint: a number kind (VALUE_REAL, VALUE_INT32, VALUE_INT64) prefers number,
// VALUE_STRING string; anything else: string for "Date" objects, else number.
int F_JS_ToPrimitive(RValue* result, const RValue* value, uint32_t hint);
int JS_Object_DefaultValue(QBObjectBase* object, RValue* result, uint32_t hint);
int F_JS_ToObject(RValue* result, const RValue* value);
int F_JS_ToObjectIfObject(RValue* result, const RValue* value);
bool JS_ToBoolean(const RValue* value);

// x == y; the result is the real 1 or 0.
int JS_AbstractEquals(RValue* result, const RValue* x, const RValue* y);
// x < y; the result is the real 1 or 0, or undefined when a NaN took part.
int JS_AbstractRelational(RValue* result, const RValue* x, const RValue* y, bool leftFirst);
bool JS_StrictEquals(const RValue* x, const RValue* y);
// Real, int32, int64 and bool form one type; every other kind is its own.
bool JS_DifferentTypes(uint32_t kindA, uint32_t kindB);

bool Real_IsInfOrNaN(double d);
// The text of a number as the library writes it ("NaN", "0", "0.1", "1e21",
// "Infinity"), into out (at least 256 bytes).
void JS_NumberText(double d, char* out);

// The general category of a code point (Cn 0, Lu 1, ... Zs 23, Zl 24, Zp 25,
// Cc 26, Cf 27, Cs 28, Co 29).
int JS_GeneralCategory(uint32_t codePoint);
bool JS_IsWhiteSpace(uint32_t codePoint);
// The value of a digit character in a radix (either letter case), else -1.
int Radix_DigitValue(int c, int radix);
bool Radix_IsDigit(int c, int radix);

// The constructors the conversion to object uses (the Number, String and
// Boolean parts of the library), called with the value as their one argument.
TESSARO_BUILTIN(JS_Number_Construct);
TESSARO_BUILTIN(JS_String_Construct);
TESSARO_BUILTIN(JS_Boolean_Construct);
