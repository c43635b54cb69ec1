#include "Files/Stubs/RunLoopStub.h"

#include "Files/Graphics/Graphics_Support.h"
#include "Files/Runner/Entry.h"
#include "Files/Variable/Variable.h"

RunLoopStubHooks g_RunLoopStubHooks = {};

// The built-in variables and the camera and view built-ins are registered by
// the engine start, before the data file is read and the other families are
// registered.
bool Startup_InitEngine() {
  Variable_BuiltIn_Init();
  Camera_RegisterFunctions();
  return g_RunLoopStubHooks.initEngine ? g_RunLoopStubHooks.initEngine() : true;
}

void Startup_Sequence() {
  if (g_RunLoopStubHooks.startupSequence) g_RunLoopStubHooks.startupSequence();
}

// Without a game there is nothing to run: the loop ends.
void Run_MainLoopIteration() {
  if (g_RunLoopStubHooks.mainLoopIteration) g_RunLoopStubHooks.mainLoopIteration();
  else g_Running = 0;
}

void Run_GameEnd() {
  if (g_RunLoopStubHooks.gameEnd) g_RunLoopStubHooks.gameEnd();
}

void Run_EndGame() { g_Running = 0; }

void Engine_Shutdown() {
  if (g_RunLoopStubHooks.engineShutdown) g_RunLoopStubHooks.engineShutdown();
}
