// The services the run loop asks of the function area: the platform step and
// shutdown, the game another game asked for, and the GIFs, file handles and
// vertex formats freed at engine shutdown.
#include "Files/Function/Function_RunServices.h"

#include "Files/Function/Function_Families.h"
#include "Files/Function/Function_FileHandles.h"
#include "Files/Function/Function_GIF.h"
#include "Files/Function/Qubo_Functions.h"
#include "Files/Run/Run_Services.h"

void Function_RegisterRunServices() {
  g_RunServices.platformTick = &Qubo_Tick;
  g_RunServices.asyncPlatformStep = [] {
    Push_Tick();
    Qubo_RunQueuedCalls();
  };
  g_RunServices.gameLaunchRequested = [] { return g_PlayerRun.gameFile != nullptr; };
  g_RunServices.platformShutdown = &Qubo_Shutdown;
  g_RunServices.freeGifs = &Gif_FreeAll;
  g_RunServices.closeFiles = &File_CloseAll;
  g_RunServices.freeVertexFormats = &VertexFormat_FreeAll;
}
