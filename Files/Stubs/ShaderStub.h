// Test set-up of the shader stand-in (ShaderStub.cpp): a user shader the
// batch finds current.
#pragma once

#include "Linux/GPU/GPUDevice.h"

// Makes a user shader current for the draws (hasProgram false: one without a
// program), or none.
void ShaderStub_SetCurrent(bool hasProgram, GPUShader* vs, GPUShader* ps, GPUInputLayout* layout);
void ShaderStub_ClearCurrent();
