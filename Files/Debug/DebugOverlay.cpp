// The debug overlay. Bars are kept per frame (at most 1024); the glyphs come
// from the built-in 256 x 128 glyph sheet, one 16 x 16 cell per character
// from 32 up.
#include "Files/Debug/DebugOverlay.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Files/Graphics/Textures.h"
#include "Files/Graphics_API/GPUState.h"
#include "Files/Graphics_API/GR_D3D.h"
#include "Files/Graphics_API/GR_FrameOverlay.h"
#include "Files/Graphics_API/GR_Matrices.h"
#include "Files/Graphics_API/GR_VertexBatch.h"
#include "Files/Graphics_API/Matrix.h"
#include "Files/Run/Run_Main.h"
#include "Platform/GameData.h"
#include "Platform/EngineOptions.h"
#include "Platform/Timing.h"

// Times stretches of a frame as nested bars and paints them, with a frame-rate line and an
// information panel, through the shared vertex batch. One static Overlay holds the bars, the stack
// of open ones, the glyph table and the saved render state. A frame begins by emptying the bars
// and opening one for the whole frame; drawing code may open others inside it. DebugOverlay_Draw
// closes the frame, derives g_FpsReal and draws between DebugOverlay_BeginDraw and
// DebugOverlay_EndDraw. Text ends up in DebugOverlay_DrawText, which turns characters into
// textured quads.
float DebugOverlay_LineHeight = 16.0f;

namespace {

constexpr int kMaxBars = 1024;
constexpr int kSheetImage = 15;
constexpr int kGlyphs = 137;

// Times are Timing_Now readings, which the frame-rate sum takes as microseconds. An open bar has
// end equal to start, so it has no width until it is closed. The label is held as a pointer, not
// copied.
struct Bar {
  uint64_t start, end;
  uint32_t colour;
  const char* label;
};

struct Glyph {
  uint8_t u, v, width, height;
};

struct Overlay {
  Bar bars[kMaxBars];
  int count = 0;
  // Open bars, innermost last, as pointers into bars. A push comes together with a new bar, and
  // depth restarts whenever count does, so depth cannot pass count or kMaxBars.
  Bar* stack[kMaxBars];
  int depth = 0;
  uint64_t frameStart = 0;
  bool begun = false;
  // Microseconds that span the window's width: about 66667, or four frames at 60 per second.
  float timingScale = float(1000000.0 / 15.0);
  Glyph glyphs[kGlyphs] = {};
  bool glyphsMade = false;
  // Saved across BeginDraw/EndDraw.
  uint32_t states[4] = {};
  Matrix view{}, projection{}, world{};
};
Overlay s;

// Saving and restoring share this order: states[i] belongs to kSavedStates[i].
constexpr int kSavedStates[4] = {1, 8, 21, 13};

void MakeGlyphs() {
  if (s.glyphsMade) return;
  // Codes below 32 have no glyph; from 32 each takes its cell less a texel
  // of margin at the sides, the glyph rows of the cell.
  for (int c = 32; c < kGlyphs; ++c) {
    // 'A' is 65, so i is 33: column 1, row 2, which gives u = 18 and v = 33. The largest u is 242,
    // so the values fit a byte.
    const int i = c - 32;
    s.glyphs[c] = Glyph{uint8_t((i % 16) * 16 + 2), uint8_t((i / 16) * 16 + 1), 12, 14};
  }
  s.glyphsMade = true;
  DebugOverlay_LineHeight = float(s.glyphs[64].height) + 2.0f;
}

GR_D3DTexture* FontTexture() { return BuiltinImage_Texture(kSheetImage); }
GR_D3DTexture* White() { return GR_Texture_Get(g_GR.defaultTexture); }

// Maps time to pixels from the frame's start. In a window 1280 wide a bar of 16667 microseconds is
// 320 pixels long, exactly one quarter mark.
void DrawBars() {
  const float w = float(g_GR.backBufferWidth);
  const float scale = w / s.timingScale;
  if (s.count > 0) {
    auto* v = static_cast<GR_Vertex16*>(GR_AllocVerts(PR_TRIANGLELIST, White(), 16, 6 * s.count));
    if (v) {
      for (int i = 0; i < s.count; ++i, v += 6) {
        const Bar& b = s.bars[i];
        // The unsigned difference is read as signed, so a time before frameStart would land left
        // of the window instead of far to the right.
        const float x0 = float(int64_t(b.start - s.frameStart)) * scale;
        const float x1 = float(int64_t(b.end - s.frameStart)) * scale;
        const float pts[6][2] = {{x0, 10}, {x1, 10}, {x1, 20}, {x1, 20}, {x0, 20}, {x0, 10}};
        for (int k = 0; k < 6; ++k) v[k] = GR_Vertex16{pts[k][0], pts[k][1], 0.5f, b.colour};
      }
    }
  }
  auto* l = static_cast<GR_Vertex16*>(GR_AllocVerts(PR_LINELIST, White(), 16, 10));
  if (l) {
    // Whole pixels only: a width of 1366 gives 341, and the last mark stands at 1364.
    const int quarter = int(w) / 4;
    for (int k = 0; k <= 4; ++k) {
      l[2 * k] = GR_Vertex16{float(k * quarter), 8, 0.4f, 0xFFFFFFFFu};
      l[2 * k + 1] = GR_Vertex16{float(k * quarter), 20, 0.4f, 0xFFFFFFFFu};
    }
  }
}

void DrawPanel() {
  const float w = float(g_GR.backBufferWidth);
  DebugOverlay_DrawRect(0, 0, w, 100, 0xC0000000u);
  DebugOverlay_Printf(40, w, 0xFFFFFFFFu, "Qubo Games Runner v%d.%d(%d)[%s]%c", 1, 0, 999, "r32908", ' ');
  if (g_GameData.header && g_GameDisplayName) DebugOverlay_Printf(54, w, 0xFFFFFFFFu, "Game : %s", g_GameDisplayName);
  DebugOverlay_PrintfAt(w - 80, 80, 0xFFFFFFFFu, "CLOSE");
  if (g_EngineOptions.DebugOverlayFlags & 8u) {
    DebugOverlay_PrintfAt(10, 10, 0xFFFFFFFFu, (g_EngineOptions.DebugOverlayFlags & 2u) ? "FPS : ON" : "FPS : OFF");
    DebugOverlay_PrintfAt(10, 30, 0xFFFFFFFFu, (g_EngineOptions.DebugOverlayFlags & 0x10u) ? "AUDIO : ON" : "AUDIO : OFF");
  }
}

}  // namespace

void DebugOverlay_Init() {
  s.timingScale = float(1000000.0 / 15.0);
  s.depth = 0;
  s.begun = false;
  MakeGlyphs();
}

void DebugOverlay_Install() {
  g_GRFrameOverlay.init = &DebugOverlay_Init;
  g_GRFrameOverlay.beginFrame = &DebugOverlay_TimingTotal;
  g_GRFrameOverlay.endFrame = &DebugOverlay_Draw;
  g_GRFrameOverlay.beginTiming = &DebugOverlay_BeginTiming;
  g_GRFrameOverlay.endTiming = &DebugOverlay_EndTiming;
}

// Also called by DebugOverlay_BeginTiming and DebugOverlay_Draw when no frame has begun, so
// bars[0] exists before it is read.
void DebugOverlay_TimingTotal() {
  s.depth = 0;
  // Must be set before the DebugOverlay_BeginTiming call below, which would otherwise call back
  // here without end.
  s.begun = true;
  s.frameStart = uint64_t(Timing_Now());
  s.count = 0;
  DebugOverlay_BeginTiming(0xFF000080u, "Total");
}

void DebugOverlay_BeginTiming(uint32_t colour, const char* label) {
  if (!s.begun) DebugOverlay_TimingTotal();
  // A full table drops the new bar; nothing is overwritten.
  if (s.count >= kMaxBars) return;
  Bar* b = &s.bars[s.count++];
  s.stack[s.depth++] = b;
  b->start = b->end = uint64_t(Timing_Now());
  b->colour = colour;
  b->label = label;
}

void DebugOverlay_EndTiming() {
  if (s.depth <= 0) return;
  s.stack[--s.depth]->end = uint64_t(Timing_Now());
}

// Needs no device for the timing: without one g_FpsReal is still updated and only the drawing is
// left out.
void DebugOverlay_Draw() {
  if (!s.begun) DebugOverlay_TimingTotal();
  if (s.depth > 0) {
    DebugOverlay_EndTiming();
    s.depth = 0;
  }
  MakeGlyphs();
  const bool device = g_GR.device != nullptr;
  if (device) DebugOverlay_BeginDraw();
  // The line drawn below shows the rate of the frame before, since g_FpsReal is replaced first.
  const float previous = g_FpsReal;
  // bars[0] is the whole-frame bar. A total of 20000 microseconds gives 50 frames per second; a
  // total of zero gives 1000000 instead of a division by zero.
  const uint64_t total = s.bars[0].end - s.bars[0].start;
  g_FpsReal = total > 0 ? 1000000.0f / float(total) : 1000000.0f;
  if (device) {
    if ((g_EngineOptions.DebugOverlayFlags & 2u) && !g_DebuggerPaused) DrawBars();
    if (g_EngineOptions.DebugOverlayFlags & 2u)
      DebugOverlay_PrintOutlined(0, 0, 0xFF000000u, 0xFFFFFFFFu, "%dfps\t\t(%d)(%d)", int(previous), g_GRTextureBinds,
                                 g_GRDrawCalls);
    if (g_EngineOptions.DebugOverlayFlags & 1u) DrawPanel();
    DebugOverlay_EndDraw();
  }
  // Makes the next timing call start a new frame. The bars themselves stay readable until then.
  s.begun = false;
}

void DebugOverlay_BeginDraw() {
  // What is already batched must go out under the old states and matrices before they change.
  GR_FlushBatch();
  for (int i = 0; i < 4; ++i) s.states[i] = GPUState_GetRenderState(kSavedStates[i]);
  GR_GetMatrix(GR_MATRIX_VIEW, &s.view);
  GR_GetMatrix(GR_MATRIX_PROJECTION, &s.projection);
  GR_GetMatrix(GR_MATRIX_WORLD, &s.world);
  const float w = float(g_GR.backBufferWidth), h = float(g_GR.backBufferHeight);
  Matrix projection, view, world;
  // The negative height turns the y axis over, so y grows downwards from the top of the window.
  Matrix_BuildOrtho(&projection, w, -h, 1.0f, 32000.0f);
  // Moves the window's top left corner to the origin, and pushes the small z values used here well
  // inside the 1 to 32000 depth range.
  Matrix_BuildTranslation(&view, -w / 2 - 1 / w, 1 / h - h / 2, 16000.0f);
  Matrix_SetIdentity(&world);
  GR_SetMatrices(&world, &view, &projection);
  for (int state : kSavedStates) GPUState_SetRenderState(state, 0);
  // State 12 is not among the saved ones; DebugOverlay_EndDraw leaves it at 1 too.
  GPUState_SetRenderState(12, 1);
}

void DebugOverlay_EndDraw() {
  // The overlay's own vertices must be drawn before the caller's states return.
  GR_FlushBatch();
  for (int i = 0; i < 4; ++i) GPUState_SetRenderState(kSavedStates[i], s.states[i]);
  GPUState_SetRenderState(12, 1);
  GR_SetMatrices(&s.world, &s.view, &s.projection);
}

void DebugOverlay_DrawRect(float x, float y, float w, float h, uint32_t colour) {
  auto* v = static_cast<GR_Vertex24*>(GR_AllocVerts(PR_TRIANGLESTRIP, White(), 24, 4));
  if (!v) return;
  v[0] = GR_Vertex24{0, 0, colour, x, y + h, 0};
  v[1] = GR_Vertex24{0, 0, colour, x, y, 0};
  v[2] = GR_Vertex24{0, 0, colour, x + w, y + h, 0};
  v[3] = GR_Vertex24{0, 0, colour, x + w, y, 0};
}

// Reserves six vertices for each character, fills them for visible glyphs and hands the rest back.
// The advance is added up even when no vertices could be had, so the returned width does not
// depend on drawing.
float DebugOverlay_DrawText(float x, float y, float sx, float sy, uint32_t colour, const char* text, int max) {
  if (!text || max <= 0) return 0;
  MakeGlyphs();
  const int length = int(strnlen(text, size_t(max)));
  if (length == 0) return 0;
  GR_D3DTexture* texture = FontTexture();
  auto* v = static_cast<GR_Vertex24*>(GR_AllocVerts(PR_TRIANGLELIST, texture ? texture : White(), 24, 6 * length));
  // Whole pixels keep glyph texels aligned with the screen at scale 1.
  x = float(int(x));
  y = float(int(y));
  const float start = x;
  int used = 0;
  for (int i = 0; i < length; ++i) {
    const uint8_t c = uint8_t(text[i]);
    if (c == '\t') {
      // Moves to the next multiple of 64 in window pixels, not counted from the text's start: 70
      // becomes 128, while 64 stays 64, so a second tab straight after adds nothing.
      x = float((int(x) + 63) / 64 * 64);
      continue;
    }
    if (c >= kGlyphs) continue;  // no glyph and no advance
    const Glyph& g = s.glyphs[c];
    // A space has a width and only advances; control codes have width 0 and do neither.
    if (c != ' ' && g.width > 0 && v) {
      const float x1 = x + g.width * sx, y1 = y + g.height * sy;
      const float u0 = g.u / 256.0f, u1 = (g.u + g.width) / 256.0f;
      const float v0 = g.v / 128.0f, v1 = (g.v + g.height) / 128.0f;
      GR_Vertex24* q = v + 6 * used++;
      q[0] = GR_Vertex24{u0, v0, colour, x, y, 0.7f};
      q[1] = GR_Vertex24{u1, v0, colour, x1, y, 0.7f};
      q[2] = GR_Vertex24{u1, v1, colour, x1, y1, 0.7f};
      q[3] = GR_Vertex24{u1, v1, colour, x1, y1, 0.7f};
      q[4] = GR_Vertex24{u0, v1, colour, x, y1, 0.7f};
      q[5] = GR_Vertex24{u0, v0, colour, x, y, 0.7f};
    }
    x += g.width * sx;
  }
  // Quads are packed from the front, so the unused vertices are the tail of the reservation. "A B"
  // uses 12 of 18 and returns 6.
  if (v && used < length) GR_ReturnVerts(6 * (length - used));
  return x - start;
}

// Unscaled width, 12 for each character from 32 to 136. A tab counts as 0 here, unlike in
// DebugOverlay_DrawText.
float DebugOverlay_TextWidth(const char* text, int max) {
  if (!text) return 0;
  MakeGlyphs();
  float w = 0;
  for (int i = 0; i < max && text[i]; ++i) {
    const uint8_t c = uint8_t(text[i]);
    if (c < kGlyphs) w += s.glyphs[c].width;
  }
  return w;
}

float DebugOverlay_PrintOutlined(float x, float y, uint32_t outline, uint32_t colour, const char* format, ...) {
  if (!format) return 0;
  char text[2048];
  va_list args;
  va_start(args, format);
  // Longer text is cut to 2047 characters and its terminator.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  const float offsets[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
  // Four copies shifted diagonally by a pixel form the outline; the text itself is drawn last so
  // that it lies on top.
  for (const auto& o : offsets) DebugOverlay_DrawText(x + o[0], y + o[1], 1, 1, outline, text, 2048);
  return DebugOverlay_DrawText(x, y, 1, 1, colour, text, 2048) + 2;
}

void DebugOverlay_Printf(float y, float width, uint32_t colour, const char* format, ...) {
  char text[2048];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // Centres the line: eight characters are 96 wide, so in 1280 the x is 592.5, which
  // DebugOverlay_DrawText cuts to 592.
  const float x = (width + 1 - DebugOverlay_TextWidth(text, 2048)) / 2;
  DebugOverlay_DrawText(x, y, 1, 1, colour, text, 2048);
}

void DebugOverlay_PrintfAt(float x, float y, uint32_t colour, const char* format, ...) {
  char text[2048];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  DebugOverlay_DrawText(x, y, 1, 1, colour, text, 2048);
}

void DebugOverlay_Shutdown() {}

int DebugOverlay_BarCount() { return s.count; }

// Index 0 is the whole-frame bar. The outputs are written only when the index is in range, and
// must not be null.
bool DebugOverlay_Bar(int index, uint64_t* start, uint64_t* end, uint32_t* colour) {
  if (index < 0 || index >= s.count) return false;
  *start = s.bars[index].start;
  *end = s.bars[index].end;
  *colour = s.bars[index].colour;
  return true;
}
