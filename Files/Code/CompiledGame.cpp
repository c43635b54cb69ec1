// The attached compiled game.
#include "Files/Code/CompiledGame.h"

CompiledGameDescriptor* g_pCompiledGame = nullptr;

namespace {
// The descriptor from the latest CompiledGame_Attach. CompiledGame_Unbind leaves it alone, which
// is what lets CompiledGame_Reattach bring the game back.
CompiledGameDescriptor* s_offered = nullptr;
}  // namespace

void CompiledGame_Attach(CompiledGameDescriptor* descriptor) {
  s_offered = descriptor;
  g_pCompiledGame = descriptor;
  if (!descriptor) return;
  // The table ends at its null-named entry even when the count says more.
  int32_t n = 0;
  // A stated count of 5 with a null name at index 3 becomes 3, and a missing table gives 0. The
  // result goes back into the caller's descriptor, so CompiledGame_Event can check its bounds
  // against eventCount alone.
  if (descriptor->events)
    while (n < descriptor->eventCount && descriptor->events[n].name) ++n;
  descriptor->eventCount = n;
}

void CompiledGame_Detach() {
  s_offered = nullptr;
  g_pCompiledGame = nullptr;
}

void CompiledGame_Reattach() { g_pCompiledGame = s_offered; }

void CompiledGame_Unbind() { g_pCompiledGame = nullptr; }

const CompiledEventEntry* CompiledGame_Event(int32_t codeIndex) {
  const CompiledGameDescriptor* d = g_pCompiledGame;
  if (!d || !d->events || codeIndex < 0 || codeIndex >= d->eventCount) return nullptr;
  return &d->events[codeIndex];
}

int32_t CompiledGame_EventCount() { return g_pCompiledGame && g_pCompiledGame->events ? g_pCompiledGame->eventCount : 0; }

StackTraceRecord* CompiledGame_StackHead() {
  return g_pCompiledGame && g_pCompiledGame->stackTraceHead ? *g_pCompiledGame->stackTraceHead : nullptr;
}
