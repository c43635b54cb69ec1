// Stand-in for the start-up sequence, the main-loop iteration, the game end and
// the shutdown, until the run loop lands. The entry calls these in its passes.
#pragma once

// Engine start; false ends the program at once.
bool Startup_InitEngine();
// The start-up sequence: loads and starts the game (sets the running flag).
void Startup_Sequence();
// One turn of the main loop.
void Run_MainLoopIteration();
// The end of the game, after the main loop.
void Run_GameEnd();
// Ends the running game (Alt+F4 in a launched game returns to the launcher).
void Run_EndGame();
// Engine shutdown at the end of a pass.
void Engine_Shutdown();

// Test hooks: when set, called in place of the stand-in's own (empty) step.
struct RunLoopStubHooks {
  bool (*initEngine)();
  void (*startupSequence)();
  void (*mainLoopIteration)();
  void (*gameEnd)();
  void (*engineShutdown)();
};
extern RunLoopStubHooks g_RunLoopStubHooks;
