// The variable_global_* built-ins reach built-in variable names through this
// table: they are read and written on the global object like any other
// access by id.
#include "Files/Code/QBObject.h"
#include "Files/Function/Function_Hooks.h"
#include "Files/Variable/Variable.h"

namespace {

void GlobalExists(RValue* result, const char* name) {
  RValue_SetBool(result, Variable_BuiltIn_Find(name) >= 0);
}

void GlobalGet(RValue* result, const char* name) {
  const int32_t id = Variable_BuiltIn_Find(name);
  if (id < 0 || !g_GlobalObject) return;
  Variable_GetValueOfObject(g_GlobalObject, id, VARIABLE_NO_INDEX, result, false, false);
}

void GlobalSet(const char* name, const RValue* value) {
  const int32_t id = Variable_BuiltIn_Find(name);
  if (id < 0 || !g_GlobalObject) return;
  RValue copy;
  RValue_Copy(&copy, value);
  Variable_SetValueOfObject(g_GlobalObject, id, VARIABLE_NO_INDEX, &copy);
  RValue_Free(&copy);
}

}  // namespace

void Variable_InstallLanguageHooks() {
  auto& hooks = g_LanguageBuiltinHooks.variables;
  hooks.globalExists = &GlobalExists;
  hooks.globalGet = &GlobalGet;
  hooks.globalSet = &GlobalSet;
}
