// Stand-ins for what the value code reaches of layers not built yet: the
// Number, String and Boolean constructors of the script object library
// (the conversion to object makes nothing without them), and the weak plain
// branch of the engine property objects' accessor rules.
#include "Files/Code/ScriptServices.h"

#include <cstring>

#include "Files/Code/QBObject.h"
#include "Files/Javascript/Javascript_Convert.h"
#include "Files/Stubs/StandIn.h"

#define TESSARO_WEAK __attribute__((weak))

bool JS_IsToNumberFailure(double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  return bits == JS_TONUMBER_FAIL_BITS;
}

namespace {
constinit StandIn s_constructors("The Number, String and Boolean objects of the script object library");
}  // namespace

void JS_Number_Construct(RValue*, CInstance*, CInstance*, int, RValue*) { s_constructors.Missing(); }
void JS_String_Construct(RValue*, CInstance*, CInstance*, int, RValue*) { s_constructors.Missing(); }
void JS_Boolean_Construct(RValue*, CInstance*, CInstance*, int, RValue*) { s_constructors.Missing(); }

TESSARO_WEAK bool Property_IsPropertyValue(const RValue* value) {
  return value->kind == VALUE_OBJECT && value->pObj != nullptr && value->pObj->m_kind == OBJECT_KIND_PROPERTY;
}

TESSARO_WEAK void Property_Get(RValue* result, const RValue* source, int32_t) { RValue_Assign(result, source); }

TESSARO_WEAK void Property_Set(RValue* target, const RValue* source, int32_t) {
  if (target == source) return;
  RValue_Free(target);
  RValue_SetUndefined(target);
  RValue_Copy(target, source);
}

TESSARO_WEAK QBObjectBase* Script_GlobalObject() { return nullptr; }
