// The registrars of the built-in families, called in a fixed order by
// InitTSLFunctions while the game header is read, so a game gets the same
// built-in indices every time.
#pragma once

void InitTSLFunctions();

void HighScore_Load();
void Function_Game_Register();
void Function_Math_Register();
void Function_Graphics_Register();
void Function_Action_Register();
void File_RegisterFunctions();
void Function_Resource_Register();
void InitInteractionFunctions();
void D3D_RegisterFunctions();
void Particle_RegisterFunctions();
void Function_Misc_Register();
void DS_RegisterFunctions();
void InitAudioFunctions();
void Physics_RegisterFunctions();
void Gamepad_Init();
void Buffer_RegisterFunctions();
void Vertex_RegisterFunctions();
void InitNetworkFunctions();
void Shader_RegisterBuiltins();
void VertexFormat_RegisterFunctions();
// Shutdown: flushes the batch and deletes every format, the one under construction too.
void VertexFormat_FreeAll();
void InitSteamFunctions();
void InitPushFunctions();
void InitQuboFunctions();
void InitIAPFunctions();      // the in-app purchase stubs, from InitQuboFunctions
void JS_RegisterInternals();  // the internal built-ins, from InitQuboFunctions
void InitLiveTileFunctions();
void Layer_RegisterFunctions();
