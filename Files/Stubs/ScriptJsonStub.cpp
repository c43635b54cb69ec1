// Stand-in for the script object library's JSON object: structs cannot be
// listed property by property yet, so a struct is written as JSON null.
#include "Files/Javascript/Javascript_JSON.h"
#include "Files/Stubs/StandIn.h"

namespace {
constinit StandIn s_standIn("The script object library's JSON conversion of structs");
}  // namespace

json_object* JS_StructToJSONObject(const RValue*) {
  s_standIn.Missing();
  return nullptr;
}
