// The shown virtual keys on the debug overlay.
#include "Files/Debug/DebugOverlay_VirtualKeys.h"

#include "Files/Debug/DebugOverlay.h"
#include "Files/Graphics_API/GR_D3D.h"
#include "Files/Graphics_API/GR_VertexBatch.h"
#include "Files/Room/ViewPorts.h"
#include "Files/IO/IO_VirtualKey.h"
#include "Files/Room/Room.h"

// Draws the shown virtual keys as white rectangles, two triangles each. A first pass counts the
// shown keys so that the vertices can be reserved in one piece, and a second fills them. Key
// corners are in GUI units and are mapped onto the application surface inside the back buffer.
void DebugOverlay_DrawVirtualKeys() {
  const IO_VirtualKey* table = IO_VirtualKeys();
  if (!table) return;
  int n = 0;
  for (int i = 0; i < IO_VIRTUAL_KEY_COUNT; i++)
    if (table[i].flags & IO_VIRTUAL_KEY_SHOWN) ++n;
  if (n == 0) return;
  const float bw = float(GR_GetBackBufferWidth()), bh = float(GR_GetBackBufferHeight());
  // A negative GUI size stands for the back buffer's own size.
  const float w = g_RoomDisplay.guiWidth < 0 ? bw : float(g_RoomDisplay.guiWidth);
  const float h = g_RoomDisplay.guiHeight < 0 ? bh : float(g_RoomDisplay.guiHeight);
  DebugOverlay_BeginDraw();
  auto* v = static_cast<GR_Vertex24*>(GR_AllocVerts(PR_TRIANGLELIST, nullptr, 24, 6 * n));
  if (!v) {
    // Even with nothing to draw, the saved states and matrices must be put back.
    DebugOverlay_EndDraw();
    return;
  }
  int left = 0, top = 0, right = 0, bottom = 0;
  GR_GetAppSurfaceRect(&left, &top, &right, &bottom);
  const float ox = float(left), oy = float(top);
  // Takes the left margin off both sides: with bw 1280, ox 160 and w 640, a = 320 lands on 640.
  auto X = [&](int32_t a) { return w != 0 ? float(a) / w * (bw - 2 * ox) + ox : ox; };
  auto Y = [&](int32_t b) { return h != 0 ? float(b) / h * (bh - 2 * oy) + oy : oy; };
  for (int i = 0; i < IO_VIRTUAL_KEY_COUNT; i++) {
    const IO_VirtualKey& k = table[i];
    if (!(k.flags & IO_VIRTUAL_KEY_SHOWN)) continue;
    const float xs[6] = {X(k.x1), X(k.x2), X(k.x2), X(k.x2), X(k.x1), X(k.x1)};
    const float ys[6] = {Y(k.y1), Y(k.y1), Y(k.y2), Y(k.y2), Y(k.y2), Y(k.y1)};
    for (int c = 0; c < 6; c++) *v++ = GR_Vertex24{0.0f, 0.0f, 0xFFFFFFFFu, xs[c], ys[c], 0.5f};
  }
  DebugOverlay_EndDraw();
}
