// Stand-in for the parts of the script object library that are not built yet:
// the standard prototypes and constructors (Number, String and Boolean among
// them, so converting a primitive to an object makes nothing), the resource
// name object and the structs' default "toString".
#include "Files/Javascript/Javascript.h"
#include "Files/Javascript/Javascript_Convert.h"
#include "Files/Stubs/StandIn.h"

namespace {
constinit StandIn s_standIn("The script object library's standard objects");
}  // namespace

void JS_Number_Construct(RValue*, CInstance*, CInstance*, int, RValue*) { s_standIn.Missing(); }
void JS_String_Construct(RValue*, CInstance*, CInstance*, int, RValue*) { s_standIn.Missing(); }
void JS_Boolean_Construct(RValue*, CInstance*, CInstance*, int, RValue*) { s_standIn.Missing(); }

void JS_StructToString(RValue*, CInstance*, CInstance*, int, RValue*) { s_standIn.MissingBuiltin("toString"); }

void JS_InitPrototypes() { s_standIn.Missing(); }
void JS_InitResourceObject() { s_standIn.Missing(); }
