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

// ---------------------------------------------------------------------------
// The shader table and the selection.
struct Shader {
  int32_t index = 0;
  const char* name = nullptr;
  int32_t kind = 0;
  const uint8_t* unused[6] = {};
  const uint8_t* vertexProgram = nullptr;
  const uint8_t* pixelProgram = nullptr;
  size_t vertexAvailable = 0, pixelAvailable = 0;  // bytes up to the file end
  const uint8_t* extension[6] = {};
  int32_t extensionSize[4] = {};
  char* errorText = nullptr;  // owned; null when the shader compiled
  uint8_t failedStage = 0;    // 0 vertex, 1 pixel
  int32_t attributeCount = 0;
  const char** attributes = nullptr;  // owned array of names in the data file
  int32_t program = -1;
  int32_t baseTextureSlot = -1;
  int32_t uniformMatrices = -1, uniformLightsDirection = -1, uniformLightsPosRange = -1, uniformLightsColour = -1,
          uniformAmbientColour = -1, uniformLightingEnabled = -1;
};

int Shader_Count();
Shader* Shader_Get(int index);
bool Shader_Exists(int index);
int Shader_FindByName(const char* name);
const char* Shader_GetName(int index);
// Frees every record (shutdown).
void Shader_FreeAll();
// Makes the program of a record (true on success; sets the error text on a
// refusal or a stage that only carries an error text).
bool Shader_Setup(Shader* shader);

Shader* Shader_Requested();
Shader* Shader_Current();
bool Shader_Changed();
void Shader_SetRequested(Shader* shader);
// -1: no shader; a bad index reports "Illegal shader handle".
void Shader_SetByIndex(int index);
// Flushes the batch and makes the requested shader current (raises the
// shader's error text as a script error when it has one).
void Shader_Apply();
// The batch's lazy apply: Shader_Apply when a request is pending.
void Shader_ApplyIfChanged();

int Shader_GetSamplerIndex(const Shader* shader, const char* name);
int Shader_GetUniformIndex(const Shader* shader, const char* name);

// Uniform setters on the current shader (false: nothing set).
bool Shader_SetUniformF(int uniform, int count, float x, float y, float z, float w);
bool Shader_SetUniformI(int uniform, int count, int32_t x, int32_t y, int32_t z, int32_t w);
bool Shader_SetUniformFArray(int uniform, int count, const float* values);
bool Shader_SetUniformIArray(int uniform, int count, const int32_t* values);
bool Shader_SetUniformMatrix(int uniform, int count, const float* matrices);
void Shader_SetUniformData(int program, int uniform, const void* data, uint32_t bytes);
