// Stand-in for the parts of the script object library that are not built yet:
// the Number objects (so converting a number to an object makes nothing),
// the String methods over regular expressions, the Math, Boolean, Error, Number, Date, RegExp and
// JSON builders, and the resource name object.
#include "Files/Javascript/Javascript.h"
#include "Files/Javascript/Javascript_Convert.h"
#include "Files/Javascript/Javascript_Library.h"
#include "Files/Stubs/StandIn.h"

namespace {
constinit StandIn s_standIn("The script object library's standard objects");
}  // namespace

void JS_Number_Construct(RValue*, CInstance*, CInstance*, int, RValue*) { s_standIn.Missing(); }
void JS_String_Match(RValue*, CInstance*, CInstance*, int, RValue*) { s_standIn.MissingBuiltin("match"); }
void JS_String_Replace(RValue*, CInstance*, CInstance*, int, RValue*) { s_standIn.MissingBuiltin("replace"); }
void JS_String_Search(RValue*, CInstance*, CInstance*, int, RValue*) { s_standIn.MissingBuiltin("search"); }
void JS_String_Split(RValue*, CInstance*, CInstance*, int, RValue*) { s_standIn.MissingBuiltin("split"); }

void JS_InitMath() { s_standIn.Missing(); }
void JS_InitBoolean() { s_standIn.Missing(); }
void JS_InitError() { s_standIn.Missing(); }
void JS_InitNumber() { s_standIn.Missing(); }
void JS_InitDate() { s_standIn.Missing(); }
void JS_InitRegExp() { s_standIn.Missing(); }
void JS_InitJSON() { s_standIn.Missing(); }
void JS_InitResourceObject() { s_standIn.Missing(); }
