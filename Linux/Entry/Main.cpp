// The program's entry point.
#include "Files/Code/CompiledGame.h"
#include "Files/Run/Run_StaticSetup.h"
#include "Files/Runner/Entry.h"
#include "Linux/Termination.h"
#include "Linux/Window/PlatformWindow.h"
#include "Platform/GameData.h"
#include "Platform/StaticSetup.h"

int main(int argc, char** argv) {
  Termination_Install();
  Run_StaticSetup();
  // An unhandled script error or a load error ends the process through the
  // entry's exit, which stops the services (the audio thread) first.
  GameData_SetExit(Entry_ProcessExit());
  // The compiled game: its event functions and tables, linked when the data file loads.
  static CompiledGameDescriptor game;
  CompiledGame_Describe(&game);
  CompiledGame_Attach(&game);
  int code = Entry_Run(argc, argv);
  Entry_FreeAll();
  PlatformWindow_ShutdownVideo();
  StaticSetup_TearDown();
  return code;
}
