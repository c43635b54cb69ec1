/*
 * Ties the attached compiled game to the data file and to the engine's registries. The data file's
 * code chunk is first compared with the compiled event table, and a mismatch detaches the game.
 * Variable counts and names are then registered, and linking at last fills in the ids and indices
 * its records hold. The steps share g_pCompiledGame; when it is null, binding, registering and
 * linking do nothing.
 */
#include "Files/Runner/CompiledGame.h"

#include <cstring>

#include "Files/Code/CodeChunks.h"
#include "Files/Code/Function.h"
#include "Files/Code/VariableNames.h"
#include "Platform/GameData.h"
#include "Files/Variable/Variable.h"
#include "Platform/ByteRead.h"
#include "Platform/Console.h"

bool GameData_CompiledGameMatches(const uint8_t* chunk, uint32_t length, const uint8_t* data, size_t size) {
  const int32_t events = CompiledGame_EventCount();
  if (!chunk) return events == 0;
  if (length < 4) return false;
  const uint32_t count = Bytes_U32(chunk);
  // Dividing the length avoids the overflow that 4 * count could have: a chunk of 12 bytes has
  // room for (12 - 4) / 4 = 2 entries.
  if (count != uint32_t(events) || count > (length - 4) / 4) return false;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t entry = Bytes_U32(chunk + 4 + 4 * size_t(i));
    // entry is tested against size first, so size - entry cannot wrap; four bytes must remain for
    // the name's offset read below.
    if (entry < 8 || entry > size || size - entry < 4) return false;
    const char* name = nullptr;
    if (!GameData_Text(data, size, Bytes_U32(data + entry), &name) || !name) return false;
    const CompiledEventEntry* e = CompiledGame_Event(int32_t(i));
    if (!e || !e->name || std::strcmp(name, e->name) != 0) return false;
  }
  return true;
}

void GameData_BindCompiledGame(const uint8_t* chunk, uint32_t length, const uint8_t* data, size_t size) {
  if (!g_pCompiledGame || GameData_CompiledGameMatches(chunk, length, data, size)) return;
  CompiledGame_Unbind();
  g_DebugConsole->Output("The data file is not the compiled game: all of its code runs as bytecode\n");
}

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
    // Only references still at -1 are looked up; an id set earlier stays.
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
    if (!Code_Function_Find(b->name, &index)) {
      // Never leave a call of row -1 behind: the load fails.
      g_ReleaseConsole->Output("Unable to find function %s\n", b->name);
      // The loop goes on after a miss, so one load logs each missing name.
      index = -1;
      ok = false;
    }
    b->index = index;
  }
  for (int i = 0; d->events && i < d->eventCount; ++i) {
    CompiledEventEntry& e = d->events[i];
    if (!e.codeId || !e.name) continue;
    int id = -1;
    if (Code_Function_Find(e.name, &id) && id > 0) e.codeId->id = id;
  }
  return ok;
}
