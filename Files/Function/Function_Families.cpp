/*
 * Runs the registrars of the built-in families one after another, writing a family's name to the
 * loader console before most of them. A name is printed ahead of its call, so when startup stops
 * inside a registrar the last name on the console tells where. Some registrars print nothing of
 * their own: IO_RegisterFunctions and Gesture_RegisterBuiltins, for example, run under
 * "Interaction..". A call moved or left out shifts the indices of the built-ins registered after
 * it.
 */
#include "Files/Function/Function_Families.h"

#include "Files/Function/Function_RunServices.h"
#include "Files/IO/IO_Functions.h"
#include "Files/Run/Run_Gesture.h"
#include "Platform/Console.h"

void InitTSLFunctions() {
  Function_RegisterRunServices();
  g_LoaderConsole->Output("HighScore..");
  HighScore_Load();
  g_LoaderConsole->Output("Game..");
  Function_Game_Register();
  g_LoaderConsole->Output("Math..");
  Function_Math_Register();
  g_LoaderConsole->Output("Graphic..");
  Function_Graphics_Register();
  g_LoaderConsole->Output("Action..");
  Function_Action_Register();
  g_LoaderConsole->Output("File..");
  File_RegisterFunctions();
  g_LoaderConsole->Output("Resource..");
  Function_Resource_Register();
  g_LoaderConsole->Output("Interaction..");
  InitInteractionFunctions();
  IO_RegisterFunctions();
  Gesture_RegisterBuiltins();
  g_LoaderConsole->Output("3D..");
  D3D_RegisterFunctions();
  g_LoaderConsole->Output("Particle..");
  Particle_RegisterFunctions();
  g_LoaderConsole->Output("Misc..");
  Function_Misc_Register();
  g_LoaderConsole->Output("DS..");
  DS_RegisterFunctions();
  g_LoaderConsole->Output("Sound..");
  InitAudioFunctions();
  g_LoaderConsole->Output("Physics..");
  Physics_RegisterFunctions();
  g_LoaderConsole->Output("Gamepad..");
  Gamepad_Init();
  g_LoaderConsole->Output("Buffers..");
  Buffer_RegisterFunctions();
  Vertex_RegisterFunctions();
  g_LoaderConsole->Output("Networking..");
  InitNetworkFunctions();
  g_LoaderConsole->Output("Shaders..");
  Shader_RegisterBuiltins();
  VertexFormat_RegisterFunctions();
  InitSteamFunctions();
  InitPushFunctions();
  g_LoaderConsole->Output("Qubo..");
  InitQuboFunctions();
  InitLiveTileFunctions();
  Layer_RegisterFunctions();
  // The earlier pieces carry no line end, so this newline finishes the one long progress line.
  g_LoaderConsole->Output("Fini\n");
}
