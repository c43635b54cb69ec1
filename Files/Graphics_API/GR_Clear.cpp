// Clearing the current render targets: directly when the viewport covers the
// whole target, else by drawing a quad over the viewport.
#include "Files/Graphics_API/GPUState.h"
#include "Files/Graphics_API/GR_D3D.h"
#include "Files/Graphics_API/GR_Matrices.h"
#include "Files/Graphics_API/GR_Shader.h"
#include "Files/Graphics_API/GR_Surface.h"
#include "Files/Graphics_API/GR_VertexBatch.h"

namespace {

struct ClearTargets {
  GPURenderTargetView* views[4] = {};
  int count = 0;
  GPUDepthStencilView* depth = nullptr;
  int w = 0, h = 0;
};

// Fills the views from the surface stack. When it yields no colour target, the struct is reset, so
// a depth view or size written by that call is dropped too.
ClearTargets GatherTargets() {
  ClearTargets t;
  t.count = Surface_GetTargets(t.views, &t.depth, &t.w, &t.h);
  if (t.count > 0) return t;
  // No colour target on the stack: the frame target stands for the back buffer.
  t = ClearTargets();
  t.views[0] = g_GR.frameTargetView ? g_GR.frameTargetView : g_GR.backBufferView;
  // Depth goes with the frame target only. When the back buffer view stands in, depth stays null
  // and the direct clear skips its depth step.
  t.depth = g_GR.frameTargetView ? g_GR.frameDepthView : nullptr;
  t.count = t.views[0] ? 1 : 0;
  t.w = g_GR.backBufferWidth;
  t.h = g_GR.backBufferHeight;
  return t;
}

// The corners are already clip-space positions, so the caller must have set the three matrices to
// identity. The flush draws the quad at once, under the states and target now set.
void DrawClearQuad(uint32_t colour, float depth) {
  auto* v = static_cast<GR_Vertex16*>(GR_AllocVerts(PR_TRIANGLESTRIP, nullptr, 16, 4));
  if (!v) return;
  const float xy[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
  for (int i = 0; i < 4; ++i) v[i] = GR_Vertex16{xy[i][0], xy[i][1], depth, colour};
  GR_FlushBatch();
}

}  // namespace

// Bit 0 of flags clears colour, bit 1 depth. The batch is flushed first so that vertices queued
// earlier are drawn before the clear, not over it.
void GR_Clear(uint32_t colour, float depth, uint32_t stencil, uint32_t flags) {
  if (!g_GR.device || !g_GR.context || flags == 0) return;
  GR_FlushBatch();
  const ClearTargets t = GatherTargets();
  const GR_ViewState& vs = g_GRView;
  const bool full = !vs.viewportSet || (vs.viewportX == 0 && vs.viewportY == 0 && vs.viewportW == t.w && vs.viewportH == t.h);
  GPUContext* ctx = g_GR.context;
  if (full) {
    GR_D3D_SaveStateBlock();
    g_GRBackend.colourWriteMask = 15;
    if (flags & 1) {
      // Red is the low byte: 0xFF0000FF gives {1, 0, 0, 1}, opaque red.
      const float rgba[4] = {static_cast<float>(colour & 0xFF) / 255.0f, static_cast<float>((colour >> 8) & 0xFF) / 255.0f,
                             static_cast<float>((colour >> 16) & 0xFF) / 255.0f,
                             static_cast<float>((colour >> 24) & 0xFF) / 255.0f};
      for (int i = 0; i < t.count; ++i) ctx->ClearRenderTargetView(t.views[i], rgba);
    }
    if ((flags & 2) && t.depth)
      ctx->ClearDepthStencilView(t.depth, GPU_CLEAR_DEPTH | GPU_CLEAR_STENCIL, depth, static_cast<uint8_t>(stencil));
    GR_D3D_RestoreStateBlock();
    return;
  }

  Matrix saved[3];
  for (int i = 0; i < 3; ++i) GR_GetMatrix(i, &saved[i]);
  const int order[3] = {GR_MATRIX_WORLD, GR_MATRIX_VIEW, GR_MATRIX_PROJECTION};
  for (int index : order) {
    GR_SetMatrix(index, MATRIX_IDENTITY);
    GR_InvalidateCullRect();
  }
  GR_D3D_SaveStateBlock();
  GR_BackendStateBlock& b = g_GRBackend;
  b.cullMode = static_cast<uint32_t>(GPUCullMode::None);
  b.alphaTestEnable = 0;
  b.alphaBlendEnable = 0;
  // For a depth-only clear the mask is 0, so the quad leaves the colours untouched.
  b.colourWriteMask = (flags & 1) ? 15 : 0;
  if (flags & 2) {
    b.depthEnable = 1;
    // Always lets the quad's depth replace the stored value, whether nearer or farther.
    b.depthFunc = static_cast<uint32_t>(GPUComparison::Always);
    b.depthWriteEnable = 1;
  } else {
    b.depthEnable = 0;
  }
  g_StateManager.flags |= SMF_BLEND | SMF_DEPTHSTENCIL | SMF_RASTERIZER | SMF_ALPHATEST;
  Shader_Suspend();
  // The built-in pixel stages write one colour output, so several targets take one quad each.
  if (t.count > 1) {
    for (int i = 0; i < t.count; ++i) {
      Surface_SelectTarget(i);
      DrawClearQuad(colour, depth);
    }
    Surface_SelectTarget(-1);
  } else {
    DrawClearQuad(colour, depth);
  }
  for (int index : order) {
    GR_SetMatrix(index, saved[index]);
    GR_InvalidateCullRect();
  }
  // Restored only after the quads have been flushed, since drawing reads this block.
  GR_D3D_RestoreStateBlock();
  Shader_Resume();
}
