// The attached compiled game and the linking of its function references.
#include "Files/Code/CompiledGame.h"

#include "Files/Code/Error.h"
#include "Files/Code/Function.h"

CompiledGameDescriptor g_CompiledGame{};

void CompiledGame_Attach(const CompiledGameDescriptor& descriptor) {
  g_CompiledGame = descriptor;
  if (g_CompiledGame.eventCount < 0) g_CompiledGame.eventCount = 0;
  // The table ends at its null-named entry even when the count says more.
  if (g_CompiledGame.events) {
    int32_t n = 0;
    while (n < g_CompiledGame.eventCount && g_CompiledGame.events[n].name) ++n;
    g_CompiledGame.eventCount = n;
  } else {
    g_CompiledGame.eventCount = 0;
  }
}

void CompiledGame_Detach() { g_CompiledGame = CompiledGameDescriptor{}; }

const CompiledEventEntry* CompiledGame_Event(int32_t codeIndex) {
  if (!g_CompiledGame.events || codeIndex < 0 || codeIndex >= g_CompiledGame.eventCount) return nullptr;
  return &g_CompiledGame.events[codeIndex];
}

int32_t CompiledGame_EventCount() { return g_CompiledGame.eventCount; }

StackTraceRecord* CompiledGame_StackHead() {
  return g_CompiledGame.stackTraceHead ? *g_CompiledGame.stackTraceHead : nullptr;
}

bool CompiledGame_LinkBuiltins(CompiledBuiltinRef** refs) {
  if (!refs) return true;
  bool ok = true;
  for (CompiledBuiltinRef** p = refs; *p; ++p) {
    int32_t id = -1;
    Code_Function_Find((*p)->name, &id);
    (*p)->index = id;
    if (id < 0) {
      ok = false;
      Error_Report("Error on load\nUnable to find function %s\n", (*p)->name ? (*p)->name : "");
    }
  }
  return ok;
}

void CompiledGame_LinkCodeIds() {
  for (int32_t i = 0; i < g_CompiledGame.eventCount; ++i) {
    CompiledEventEntry& e = g_CompiledGame.events[i];
    if (!e.codeId) continue;
    int32_t id = -1;
    if (Code_Function_Find(e.name, &id) && id > 0) e.codeId->id = id;
  }
}
