// Render-state requests, dirty bits, the state stack, the setters and the
// mapping to device values (no device needed).
#include <gtest/gtest.h>

#include "Files/Graphics_API/GPUState.h"
#include "Linux/GPU/GPUDevice.h"
#include "Platform/EngineSettings.h"
#include "support/CaptureConsole.h"

namespace {

// Exercises render and sampler state on three levels: values requested through GPUState, values
// last applied, and what the backend block and state manager then hold. Requests stay pending,
// marked by dirty bits, until GPUState_ApplyDirty passes them on; the later tests call GR_D3D_
// functions directly and skip that step. All of it lives in globals that outlast a test, so the
// fixture puts the requests and the stack back before each one. Backend values and manager flags
// are not reset there, so tests that compare them set their own starting point.
class GPUStateTest : public ::testing::Test {
 protected:
  // Lowers the stack depth by hand, because GPUState_Pop would also restore saved values. Init
  // alone leaves every state dirty, so the apply after it is what lets a test start with nothing
  // pending.
  void SetUp() override {
    while (g_GPUState.stackDepth > 0) --g_GPUState.stackDepth;
    GPUState_Init();
    GPUState_ApplyDirty();
  }
};

TEST_F(GPUStateTest, InitMarksEverythingDirtyWithTheDefaults) {
  GPUState_Init();
  EXPECT_TRUE(GPUState_IsDirty());
  // One bit per render state: 36 states fill bits 0 to 35.
  EXPECT_EQ(g_GPUState.renderDirty, (uint64_t{1} << 36) - 1);
  EXPECT_EQ(GPUState_GetRenderState(GPURS_ALPHABLENDENABLE), 1u);
  EXPECT_EQ(GPUState_GetRenderState(GPURS_ZFUNC), 4u);
  EXPECT_EQ(GPUState_GetRenderState(GPURS_COLORWRITEENABLE), 15u);
  EXPECT_EQ(GPUState_GetRenderState(GPURS_STENCILMASK), 0xFFFFFFFFu);
  EXPECT_EQ(GPUState_GetRenderStateFloat(GPURS_FOGEND), 1.0f);
  EXPECT_EQ(GPUState_GetSamplerState(7, GPUSS_MAXANISO), 16u);
  EXPECT_EQ(GPUState_GetSamplerState(3, GPUSS_MIPENABLE), 2u);
  GPUState_ApplyDirty();
  EXPECT_FALSE(GPUState_IsDirty());
  EXPECT_EQ(g_GRBackend.depthFunc, 4u);
  EXPECT_EQ(g_GRBackend.destBlendAlpha, 6u);
}

TEST_F(GPUStateTest, RequestingTheAppliedValueAgainClearsTheDirtyBit) {
  GPUState_SetRenderState(GPURS_ALPHABLENDENABLE, 0);
  EXPECT_TRUE(GPUState_IsDirty());
  // The bit's position is the state's own number, 12 here.
  EXPECT_EQ(g_GPUState.renderDirty, uint64_t{1} << 12);
  GPUState_SetRenderState(GPURS_ALPHABLENDENABLE, 1);
  EXPECT_FALSE(GPUState_IsDirty());
  EXPECT_EQ(g_GPUState.renderDirty, 0u);

  GPUState_SetSamplerState(7, GPUSS_MIPBIAS, 5);
  EXPECT_TRUE(GPUState_IsDirty());
  // Sampler bits run ten to a stage across two 64-bit words: stage 7, state 7 is bit 7 * 10 + 7 =
  // 77, which is bit 13 of the second word.
  EXPECT_EQ(g_GPUState.samplerDirty[1], uint64_t{1} << (77 - 64));
  GPUState_SetSamplerState(7, GPUSS_MIPBIAS, 0);
  EXPECT_FALSE(GPUState_IsDirty());

  // Applied values follow the requests only at apply time.
  GPUState_SetRenderState(GPURS_CULLMODE, 2);
  EXPECT_EQ(g_GPUState.appliedRender[GPURS_CULLMODE], 0u);
  GPUState_ApplyDirty();
  EXPECT_EQ(g_GPUState.appliedRender[GPURS_CULLMODE], 2u);
  EXPECT_EQ(g_GRBackend.cullMode, static_cast<uint32_t>(GPUCullMode::Back));
}

TEST_F(GPUStateTest, OutOfRangeRequestsAreIgnoredAndReadAsZero) {
  // 36 and -1 lie just outside the render states; stage 8 and sampler state 10 are each one past
  // their last.
  GPUState_SetRenderState(36, 1);
  GPUState_SetRenderState(-1, 1);
  GPUState_SetSamplerState(8, 0, 1);
  GPUState_SetSamplerState(0, 10, 1);
  EXPECT_FALSE(GPUState_IsDirty());
  EXPECT_EQ(GPUState_GetRenderState(36), 0u);
  EXPECT_EQ(GPUState_GetSamplerState(8, 0), 0u);
  EXPECT_EQ(GPUState_GetSamplerState(0, 10), 0u);
  EXPECT_EQ(GPUState_GetAppliedSamplerState(-1, 0), 0u);
  // A valid slot reads its real value, so the zeros above come from the range check.
  EXPECT_EQ(GPUState_GetAppliedSamplerState(0, GPUSS_MIPENABLE), 2u);
}

TEST_F(GPUStateTest, StackSavesAndRestoresRequestsAndReportsItsBounds) {
  CaptureConsole log(&g_ReleaseConsole);
  GPUState_Push();
  GPUState_SetRenderState(GPURS_ZENABLE, 1);
  GPUState_SetSamplerState(2, GPUSS_ADDRESSU, 0);
  GPUState_Pop();
  EXPECT_EQ(GPUState_GetRenderState(GPURS_ZENABLE), 0u);
  EXPECT_EQ(GPUState_GetSamplerState(2, GPUSS_ADDRESSU), 1u);
  EXPECT_FALSE(GPUState_IsDirty());  // only changed states become dirty
  EXPECT_EQ(log.text, "");

  for (int i = 0; i < 32; ++i) GPUState_Push();
  EXPECT_EQ(log.text, "");
  // Changed after the 32nd save, so the pop below can show which level it restores: 5 if the
  // refused push stored nothing, 2 if it overwrote the top level.
  GPUState_SetRenderState(GPURS_SRCBLEND, 2);
  GPUState_Push();  // the 33rd
  EXPECT_EQ(log.text, "GPU state stack has run out of space\n");
  EXPECT_EQ(g_GPUState.stackDepth, 32);
  // A refused push has no level of its own, so its matching pop takes the 32nd level and depth
  // falls to 31.
  GPUState_Pop();  // back to the state of the 32nd push
  EXPECT_EQ(GPUState_GetRenderState(GPURS_SRCBLEND), 5u);
  for (int i = 0; i < 31; ++i) GPUState_Pop();
  EXPECT_EQ(g_GPUState.stackDepth, 0);
  log.text.clear();
  GPUState_SetRenderState(GPURS_SRCBLEND, 2);
  // Level 0 still holds what the first push stored there, so source blend returns from 2 to 5.
  GPUState_Pop();  // below the bottom: logs and restores level 0
  EXPECT_EQ(log.text, "Attempting to drop below bottom of GPU state stack\n");
  EXPECT_EQ(g_GPUState.stackDepth, 0);
  EXPECT_EQ(GPUState_GetRenderState(GPURS_SRCBLEND), 5u);
}

TEST_F(GPUStateTest, BlendModesWriteColourAndAlphaFactors) {
  struct Case {
    int mode;
    uint32_t src, dest;
  };
  const Case cases[] = {{0, 5, 6}, {1, 5, 2}, {2, 5, 4}, {3, 1, 4}, {7, 5, 6}, {-1, 5, 6}};
  for (const Case& c : cases) {
    // Mode 3 first leaves factors 1 and 4 behind, so a mode that wrote nothing could not pass with
    // the defaults 5 and 6. Modes 7 and -1 get the same pair as mode 0.
    GR_SetBlendMode(3);
    GR_SetBlendMode(c.mode);
    EXPECT_EQ(GPUState_GetRenderState(6), c.src) << c.mode;
    EXPECT_EQ(GPUState_GetRenderState(7), c.dest) << c.mode;
    EXPECT_EQ(GPUState_GetRenderState(34), c.src) << c.mode;
    EXPECT_EQ(GPUState_GetRenderState(35), c.dest) << c.mode;
  }
}

TEST_F(GPUStateTest, SettersRequestTheirStates) {
  GR_SetColourWriteEnable(true, false, true, false);
  // Red is bit 1 and blue is bit 4, giving 5.
  EXPECT_EQ(GPUState_GetRenderState(GPURS_COLORWRITEENABLE), 5u);
  GR_SetCulling(true);
  EXPECT_EQ(GPUState_GetRenderState(GPURS_CULLMODE), 2u);
  GR_SetCulling(false);
  EXPECT_EQ(GPUState_GetRenderState(GPURS_CULLMODE), 0u);
  GR_SetShading(false);
  EXPECT_EQ(GPUState_GetRenderState(GPURS_SHADEMODE), 1u);

  // 70000 wraps to 70000 - 65536 = 4464; -3.7 loses its fraction and keeps its sign, giving -3.
  // The colour gains a top byte of 0xFF.
  GR_SetFog(true, 0x123456, 70000.0, -3.7);  // start and end pass through 16 bits
  EXPECT_EQ(GPUState_GetRenderState(GPURS_FOGENABLE), 1u);
  EXPECT_EQ(GPUState_GetRenderState(GPURS_FOGTABLEMODE), 3u);
  EXPECT_EQ(GPUState_GetRenderState(GPURS_FOGCOLOR), 0xFF123456u);
  EXPECT_EQ(GPUState_GetRenderStateFloat(GPURS_FOGSTART), 4464.0f);
  EXPECT_EQ(GPUState_GetRenderStateFloat(GPURS_FOGEND), -3.0f);
  GR_SetFog(false, 0, 0, 0);
  EXPECT_EQ(GPUState_GetRenderState(GPURS_FOGENABLE), 0u);

  GR_SetTexRepeat(true);
  for (int s = 0; s < 8; ++s) EXPECT_EQ(GPUState_GetSamplerState(s, GPUSS_ADDRESSV), 0u);
  EXPECT_TRUE(GR_GetTexRepeat());
  GR_SetTexRepeatExt(8, false);  // ignored
  GR_SetTexFilterExt(3, false);
  EXPECT_EQ(GPUState_GetSamplerState(3, GPUSS_MINFILTER), 0u);
  EXPECT_EQ(GPUState_GetSamplerState(2, GPUSS_MINFILTER), 1u);
  // Stage 3 was just switched off, yet the getter still says true: it does not report a change
  // made to that stage alone.
  EXPECT_TRUE(GR_GetTexFilter());
  GR_SetAlphaTestRef(77);
  EXPECT_EQ(GR_GetAlphaTestRef(), 77);
}

TEST_F(GPUStateTest, EngineNumbersMapToDeviceValues) {
  // Colour factors: 2..11, 14, 15 kept; 12, 13 and others become zero (1).
  for (uint32_t f = 0; f < 20; ++f) {
    const bool kept = (f >= 2 && f <= 11) || f == 14 || f == 15;
    EXPECT_EQ(GR_D3D_MapBlendColour(f), kept ? f : 1u) << f;
  }
  // Colour factors have no place in an alpha blend, so each becomes its alpha counterpart: source
  // colour 3 becomes source alpha 5, destination colour 9 becomes destination alpha 7.
  const uint32_t alpha[][2] = {{3, 5}, {4, 6}, {9, 7}, {10, 8}, {2, 2}, {5, 5}, {8, 8}, {11, 11},
                               {14, 14}, {15, 15}, {1, 1}, {12, 1}, {13, 1}, {0, 1}, {99, 1}};
  for (auto& a : alpha) EXPECT_EQ(GR_D3D_MapBlendAlpha(a[0]), a[1]) << a[0];
  EXPECT_EQ(GR_D3D_MapStencilOp(1), 1u);
  EXPECT_EQ(GR_D3D_MapStencilOp(8), 8u);
  // Values outside 1 to 8 fall back: stencil operations to 1 (keep), comparisons to 8 (always).
  EXPECT_EQ(GR_D3D_MapStencilOp(9), 1u);
  EXPECT_EQ(GR_D3D_MapComparison(7), 7u);
  EXPECT_EQ(GR_D3D_MapComparison(8), 8u);
  EXPECT_EQ(GR_D3D_MapComparison(0), 8u);

  // Render state 1 switches depth writes too outside layer mode.
  g_LayerMode = false;
  GR_D3D_SetRenderState(4, 1);
  GR_D3D_SetRenderState(1, 0);
  EXPECT_EQ(g_GRBackend.depthWriteEnable, 0);
  g_LayerMode = true;
  // Depth writes are turned on again because the first half left them off; only then does a result
  // of 1 show that layer mode kept state 1 from touching them.
  GR_D3D_SetRenderState(4, 1);
  GR_D3D_SetRenderState(1, 0);
  EXPECT_EQ(g_GRBackend.depthWriteEnable, 1);
  GR_D3D_SetRenderState(2, 2);
  EXPECT_EQ(g_GRBackend.fillMode, static_cast<uint32_t>(GPUFillMode::Wireframe));
  GR_D3D_SetRenderState(2, 3);
  EXPECT_EQ(g_GRBackend.fillMode, static_cast<uint32_t>(GPUFillMode::Solid));
}

TEST_F(GPUStateTest, StateManagerFlagsFollowTheBackendWrites) {
  struct Case {
    int index;
    uint32_t flags;
  };
  const Case cases[] = {{6, SMF_BLEND}, {12, SMF_BLEND}, {24, SMF_BLEND}, {35, SMF_BLEND},
                        {1, SMF_DEPTHSTENCIL}, {9, SMF_DEPTHSTENCIL}, {30, SMF_DEPTHSTENCIL},
                        {2, SMF_RASTERIZER}, {8, SMF_RASTERIZER}, {5, SMF_ALPHATEST},
                        {13, SMF_ALPHATEST | SMF_FOG}, {15, SMF_ALPHATEST}, {17, SMF_FOG},
                        {21, SMF_FOG}, {0, 0}, {3, 0}, {11, 0}, {33, 0}};
  for (const Case& c : cases) {
    // Flags accumulate until flushed, so they are cleared before each write to compare exactly
    // what that write raised.
    g_StateManager.flags = 0;
    GR_D3D_SetRenderState(c.index, 1);
    EXPECT_EQ(g_StateManager.flags, c.flags) << c.index;
  }
  // A sampler change reaches the backend block, but flags its object only
  // while a texture is bound to that stage.
  g_StateManager.flags = 0;
  GR_D3D_SetStageBound(3, false);
  GR_D3D_SetSamplerState(3, GPUSS_ADDRESSU, 0);
  EXPECT_EQ(g_GRBackend.addressU[3], 0u);
  EXPECT_EQ(g_StateManager.flags, 0u);
  GR_D3D_SetStageBound(3, true);
  // Cleared after the bind, since binding a texture marks the stage too.
  g_StateManager.flags = 0;
  GR_D3D_SetSamplerState(3, GPUSS_ADDRESSU, 1);
  // Each stage has its own flag, counted up from SMF_SAMPLER0.
  EXPECT_EQ(g_StateManager.flags, SMF_SAMPLER0 << 3);
  GR_D3D_SetSamplerState(3, GPUSS_MIPENABLE, 1);  // never sent to the backend
  GR_D3D_SetStageBound(3, false);
  g_StateManager.flags = 0;
}

}  // namespace
