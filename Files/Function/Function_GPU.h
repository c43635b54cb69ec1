// The families D3D_RegisterFunctions registers: matrices and the frustum, the
// script matrix stack, the gpu_* state built-ins, and the legacy 3D and light
// rows it takes from their own family.
#pragma once

#include "Files/Code/RValue.h"

// An array of count reals as the result.
void Graphics_ReturnRealArray(RValue* result, const float* values, int count);

void Matrix_RegisterFunctions();
// The matrix_stack_* rows; the stack starts again at an identity base.
void MatrixStack_RegisterFunctions();
void MatrixStack_Reset();
int MatrixStack_Index();

void GPUState_RegisterFunctions();

// The legacy 3D family: its rows outside layer mode, and its light and
// lighting rows in layer mode.
void Legacy3D_RegisterFunctions();
void Legacy3D_RegisterLightFunctions();
