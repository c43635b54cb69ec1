// Stand-in for the parts of the script object library that are not built yet:
// the String methods over regular expressions and the RegExp builder.
#include "Files/Javascript/Javascript.h"
#include "Files/Javascript/Javascript_Convert.h"
#include "Files/Javascript/Javascript_Library.h"
#include "Files/Stubs/StandIn.h"

namespace {
constinit StandIn s_standIn("The script object library's standard objects");
}  // namespace

QBObjectBase* g_JSRegExpPrototype = nullptr;

void JS_String_Match(RValue*, CInstance*, CInstance*, int, RValue*) { s_standIn.MissingBuiltin("match"); }
void JS_String_Replace(RValue*, CInstance*, CInstance*, int, RValue*) { s_standIn.MissingBuiltin("replace"); }
void JS_String_Search(RValue*, CInstance*, CInstance*, int, RValue*) { s_standIn.MissingBuiltin("search"); }
void JS_String_Split(RValue*, CInstance*, CInstance*, int, RValue*) { s_standIn.MissingBuiltin("split"); }

void JS_InitRegExp() { s_standIn.Missing(); }
