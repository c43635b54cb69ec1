// Registrars of the built-in families whose subsystems are not built yet.
// Each family's own file replaces its line here.
#include "Files/Function/Function_Families.h"

void HighScore_Load() {}
void Function_Graphics_Register() {}
void Function_Action_Register() {}
void InitInteractionFunctions() {}
void D3D_RegisterFunctions() {}
void Particle_RegisterFunctions() {}
void InitAudioFunctions() {}
void Physics_RegisterFunctions() {}
void Gamepad_Init() {}
void InitNetworkFunctions() {}
void Shader_RegisterBuiltins() {}
void VertexFormat_RegisterFunctions() {}
void InitSteamFunctions() {}
void InitPushFunctions() {}
void InitIAPFunctions() {}
void JS_RegisterInternals() {}
void InitLiveTileFunctions() {}
void Layer_RegisterFunctions() {}
