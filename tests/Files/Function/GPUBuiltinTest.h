// The families of D3D_RegisterFunctions in layer mode, called by name, with a
// fresh render state and matrix stack for each test.
#pragma once

#include "Files/Code/Array.h"
#include "Files/Code/Error.h"
#include "Files/Function/Function_GPU.h"
#include "Files/Graphics_API/GPUState.h"
#include "Files/Graphics_API/GR_Matrices.h"
#include "Files/Support/Support_DsPools.h"
#include "Platform/EngineSettings.h"
#include "tests/Files/Function/BuiltinTestUtil.h"

class GPUBuiltinTest : public BuiltinTest {
 protected:
  void SetUp() override {
    Function_Free();
    savedLayerMode = g_LayerMode;
    g_LayerMode = true;
    D3D_RegisterFunctions();
    GPUState_Init();
    GR_Matrices_Init();
  }
  void TearDown() override {
    g_LayerMode = savedLayerMode;
    DS_FreeAll();
    GPUState_Init();
    GR_Matrices_Init();
    BuiltinTest::TearDown();
  }

  RValue A(const std::vector<double>& values) {
    RValue v;
    RValue_SetUndefined(&v);
    RefDynamicArrayOfRValue* a = Array_MakeIn(&v, nullptr);
    Array_Resize(a, static_cast<int32_t>(values.size()));
    for (size_t i = 0; i < values.size(); ++i) RValue_SetReal(&a->m_items[i], values[i]);
    m_keep.push_back(v);
    return v;
  }
  // What the call reports ("" when nothing).
  std::string Report(const char* name, std::vector<RValue> args = {}) {
    ErrorSuppressScope suppress;
    RValue r = CallBuiltinNamed(name, std::move(args));
    RValue_Clear(&r);
    return g_ErrorRaised ? Error_LastReportText() : "";
  }

  bool savedLayerMode = false;
};
