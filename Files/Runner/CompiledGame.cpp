#include "Files/Runner/CompiledGame.h"

#include "Files/Code/CodeChunks.h"
#include "Files/Code/VariableNames.h"
#include "Files/Runner/GameData.h"
#include "Files/Variable/Variable.h"
#include "Platform/Console.h"

CompiledGameDescriptor* g_pCompiledGame = nullptr;  // declared in Files/Code/CompiledGame.h

void GameData_RegisterCompiledVariables() {
  CompiledGameDescriptor* d = g_pCompiledGame;
  if (!d) return;
  // A count below 1 keeps the current one (from the variable chunk).
  if (d->instanceVarNameCount >= 1) g_GameData.globalVariableCount = d->instanceVarNameCount;
  if (d->variableCount >= 1) g_GameData.instanceVariableCount = d->variableCount;
  const int globals = g_GameData.globalVariableCount;
  const int instances = g_GameData.instanceVariableCount;
  Code_Variable_Init(globals, instances, 0);
  int length = 0;
  while (d->varRefs && d->varRefs[length]) ++length;
  for (int i = 0; i < instances && i < length; ++i)
    Code_Variable_Add(d->varRefs[i]->name, VARIABLE_KIND_SELF, i);
  for (int i = 0; i < globals && i < length; ++i) Code_Variable_AddGlobalName(d->varRefs[i]->name);
  for (int i = 0; i < length; ++i) {
    CompiledVarRef& ref = *d->varRefs[i];
    if (ref.id == -1) ref.id = Variable_BuiltIn_Find(ref.name);
  }
}

bool GameData_LinkCompiledGame() {
  CompiledGameDescriptor* d = g_pCompiledGame;
  if (!d) return true;
  bool ok = true;
  for (CompiledVarRef** v = d->varRefs; v && *v; ++v) (*v)->id = Code_Variable_AddGlobal((*v)->name);
  for (CompiledBuiltinRef** p = d->builtinRefs; p && *p; ++p) {
    CompiledBuiltinRef* b = *p;
    int index = -1;
    if (!Code_FunctionFind(b->name, &index)) {
      // Never leave a call of row -1 behind: the load fails.
      g_ReleaseConsole->Output("Unable to find function %s\n", b->name);
      index = -1;
      ok = false;
    }
    b->index = index;
  }
  for (int i = 0; d->events && i < d->eventCount; ++i) {
    CompiledEventEntry& e = d->events[i];
    if (!e.codeId || !e.name) continue;
    int id = -1;
    if (Code_FunctionFind(e.name, &id) && id > 0) e.codeId->id = id;
  }
  return ok;
}
