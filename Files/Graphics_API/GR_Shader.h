// User shaders as the vertex batch, the clear and the matrices see them, and
// the shader chunk of the data file.
#pragma once

#include <cstdint>

#include "Files/Graphics_API/Matrix.h"
#include "Linux/GPU/GPUDevice.h"

// The "SHDR" chunk handler (false fails the load).
bool Shader_Load(uint8_t* chunk, uint32_t length, uint8_t* data);

// The pixel-shader stage of the current user shader's base texture (0 when
// no user shader is current).
int Shader_BaseTextureStage();
// When a user shader is current: fills its shaders and its layout for the
// format (the layout may be null), uploads its changed constants and returns
// true; a current shader without a program reports hasProgram false. False
// when no user shader is current.
bool Shader_CurrentForDraw(int format, bool* hasProgram, GPUShader** vs, GPUShader** ps, GPUInputLayout** layout);
// Remembers the current user shader and draws with none / asks for it again.
void Shader_Suspend();
void Shader_Resume();
// The five matrices (view, projection, world, world x view, world x view x
// projection) for the current user shader's built-in matrix uniform.
void Shader_SetMatrices(const Matrix matrices[5]);
