// Text layout, measuring and the glyph quads.
#include "Files/Font/Text.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Files/Code/CompiledCode.h"
#include "Files/Code/RValue.h"
#include "Files/Font/Font_Builtin.h"
#include "Files/Font/Font_Class.h"
#include "Files/Font/Font_Main.h"
#include "Files/Font/Font_Utf8.h"
#include "Files/Graphics/DrawState.h"
#include "Files/Graphics/Textures.h"
#include "Files/Graphics_API/Colour.h"
#include "Files/Graphics_API/GR_FrameOverlay.h"
#include "Files/Graphics_API/GR_TexturedQuads.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Platform/Console.h"
#include "Platform/EngineSettings.h"

namespace {

// Turns a string into lines of code points, measures them and emits one quad or sprite per visible
// glyph. The public draw and measure calls first pick the font with Text_ChooseFont, then split
// the text with Text_SplitLines, which wraps by that same font through s_textFont. DrawBlock and
// DrawBlockTransformed place each line from the alignment in g_DrawState and pass it to a
// callback, which calls one of the Font_DrawLine routines. Those walk the zero-terminated line,
// move a pen by each glyph's advance and skip characters that have no glyph.
constexpr uint32_t kCR = 13, kLF = 10;
constexpr int32_t kNoLimit = 10000000;

// A borrowed pointer set by Text_ChooseFont and read by Text_SplitLines for its advances, so the
// font must be chosen before a text is split to a width. While it is null, characters count as
// zero wide.
CFontTQ* s_textFont = nullptr;

bool IsBreak(uint32_t c) { return c == kCR || c == kLF; }
bool IsPair(uint32_t a, uint32_t b) { return (a == kCR && b == kLF) || (a == kLF && b == kCR); }

// '#' a line feed and "\#" a literal '#' (games without layers).
std::string ConvertHashNewlines(const char* text) {
  std::string out;
  for (const char* p = text; *p; ++p) {
    if (p[0] == '\\' && p[1] == '#') {
      out += '#';
      ++p;
    } else {
      out += *p == '#' ? '\n' : *p;
    }
  }
  return out;
}

// A negative separation asks for the font's own line height; 0 is a real value and puts the lines
// on top of each other.
int32_t Separation(CFontTQ* font, int32_t separation) {
  return separation < 0 ? (font ? font->GetLineHeight() : 0) : separation;
}

// The texture a glyph comes from: slot, base position and texel sizes.
struct GlyphSource {
  GR_D3DTexture* texture = nullptr;
  float baseX = 0, baseY = 0, tw = 1, th = 1;
};

// A font packed on a sheet has glyph positions relative to its place there, so the sheet entry's x
// and y become the base. A font with its own texture keeps a base of 0, 0. False means that there
// is no texture to draw from.
bool SourceOf(CFontTQ* font, GlyphSource* s) {
  const int32_t slot = font->m_sheet ? font->m_sheet->tp : font->m_texture;
  GR_Texture* entry = GR_Texture_GetEntry(slot);
  if (!entry || !entry->texture) return false;
  s->texture = entry->texture;
  s->tw = entry->texelWidth;
  s->th = entry->texelHeight;
  if (font->m_sheet) {
    s->baseX = font->m_sheet->x;
    s->baseY = font->m_sheet->y;
  }
  return true;
}

// Null has two meanings, not a sprite font or a sprite that cannot be found, so callers also test
// m_sprite to tell them apart.
CSprite* SpriteOf(CFontTQ* font) { return font->m_sprite >= 0 ? Sprite_Data(font->m_sprite) : nullptr; }

}  // namespace

// ---------------------------------------------------------------------------
// Font choice and state.

CFontTQ* Text_ChooseFont() {
  CFontTQ* f = Font_Data(g_DrawState.font);
  if (!f) f = Font_EnsureDefault();
  s_textFont = f;
  return f;
}

void Text_SetFont(int32_t font) {
  Draw_SetFont(font);
  if (g_DrawState.font < 0) Font_EnsureDefault();
}
int32_t Text_GetFont() { return g_DrawState.font; }
void Text_SetHAlign(int32_t align) { Draw_SetHalign(align); }
void Text_SetVAlign(int32_t align) { Draw_SetValign(align); }

int32_t Text_Utf32Length(const uint32_t* text) {
  int32_t n = 0;
  while (text && text[n]) ++n;
  return n;
}

// ---------------------------------------------------------------------------
// Lines.

void Text_SplitLines(const char* text, int32_t widthLimit, TextLines* lines) {
  // The result is one buffer of characters plus the start index of each line. Lines are ended by
  // writing zeros over breaks and spaces inside the buffer, so no line is copied, and the starts
  // are valid only with this buffer.
  lines->chars.clear();
  lines->starts.clear();
  if (!text) text = "";
  const std::string converted = g_LayerMode ? std::string() : ConvertHashNewlines(text);
  lines->chars = Font_Decode(g_LayerMode ? text : converted.c_str());
  std::vector<uint32_t>& c = lines->chars;
  const size_t n = c.size();
  // The extra zero ends the last line and makes c[n] readable, which the code below relies on when
  // i reaches n.
  c.push_back(0);
  const bool limited = widthLimit >= 0;
  const int64_t w = limited ? widthLimit : kNoLimit;
  size_t start = 0, i = 0;
  uint32_t previous = n ? c[0] : 0;
  while (start < n) {
    if (!limited) {
      while (i < n && !IsBreak(c[i])) previous = c[i++];
      // The second half of a CR LF or LF CR pair sits at the start of the next line, where it is
      // dropped instead of making an empty line. Resetting previous stops it from pairing again:
      // CR LF LF gives two empty lines, not one.
      if (i < n && IsPair(previous, c[i]) && i == start) {
        start = i = i + 1;
        previous = 0;
        continue;
      }
      previous = c[i];
      c[i] = 0;
      lines->starts.push_back(static_cast<uint32_t>(start));
      // Stepping past the end of the text ends the loop, so a break at the very end adds no
      // further line: "a" and a line feed give one line, and an empty text gives none.
      start = i = i + 1;
      continue;
    }
    while (i < n && c[i] == ' ') ++i;
    // Leading spaces were passed over without being counted in the sum, but start has not moved,
    // so they remain part of the line.
    int64_t sum = 0;
    while (i < n && !IsBreak(c[i])) {
      sum += s_textFont ? s_textFont->GetAdvance(c[i]) : 0;
      previous = c[i++];
      if (sum >= w) break;
    }
    if (i < n && i == start && IsPair(previous, c[i])) {
      start = i = i + 1;
      previous = 0;
      continue;
    }
    // A sum equal to the limit fits; only a larger one gives back the last character taken.
    if (sum > w) --i;
    if (i < n && IsBreak(c[i])) {
      previous = c[i];
      c[i] = 0;
      lines->starts.push_back(static_cast<uint32_t>(start));
      start = i = i + 1;
      continue;
    }
    // Reached when the first character alone is wider than the limit. Going on would never advance
    // start, so splitting stops here; lines already found are kept and the rest of the text is
    // dropped.
    if (i == start) {
      const char* stack = VM_GetCallstackText();
      g_DebugConsole->Output("string \"%s\" with width %d - unable to fit\ncallstack - %s\n", text, widthLimit,
                             stack ? stack : "");
      return;
    }
    // e becomes the character that ends the line. Inside a word it moves back to the last space:
    // at 10 units a character and a limit of 80, "hello big world" stops inside "big", and e
    // returns to index 5, giving "hello". If there is no such space, e runs forward to the end of
    // the word, so a long word stays whole and exceeds the limit.
    size_t e = i;
    if (i < n && c[i] != ' ') {
      size_t j = i;
      while (j > start + 1 && c[j - 1] != ' ') --j;
      if (j > start + 1) {
        e = j - 1;
      } else {
        e = i;
        while (e < n && c[e] != ' ' && !IsBreak(c[e])) ++e;
      }
    }
    // Trailing spaces are cut from the line by ending it at k, while the next line still starts
    // after e.
    size_t k = e;
    while (k > start && c[k - 1] == ' ') --k;
    // Read before c[e] is overwritten, so that a CR ending an overlong word can still be paired
    // with the LF after it.
    previous = c[e];
    if (k < e) c[k] = 0;
    c[e] = 0;
    lines->starts.push_back(static_cast<uint32_t>(start));
    start = i = e + 1;
  }
}

// The running width is cut to a whole number after each glyph, so fractions do not add up: three
// advances of 5 at scale 1.5 give 7, 14 and 21, not 22.5. Alignment and the colour gradients use
// this same figure.
int32_t Font_TextWidth(CFontTQ* font, const uint32_t* line) {
  int32_t w = 0;
  for (; *line; ++line)
    if (const FontGlyph* g = font->GetGlyph(*line))
      w = Real_TruncInt32(static_cast<double>(static_cast<float>(w) + static_cast<float>(g->advance) * font->m_xScale));
  return w;
}

int32_t Text_Width(const char* text, int32_t widthLimit) {
  CFontTQ* f = Text_ChooseFont();
  if (!f) return 0;
  TextLines lines;
  Text_SplitLines(text, widthLimit, &lines);
  int32_t w = 0;
  for (int32_t i = 0; i < lines.Count(); ++i) w = std::max(w, Font_TextWidth(f, lines.Line(i)));
  return w;
}

int32_t Text_Height(const char* text, int32_t separation, int32_t widthLimit) {
  CFontTQ* f = Text_ChooseFont();
  TextLines lines;
  Text_SplitLines(text, widthLimit, &lines);
  // The last line counts with the font's line height and the ones before it with the separation:
  // three lines of height 20 and separation 30 give 80.
  if (lines.Count() == 0 || !f) return 0;
  // In 64 bits: a script's separation times the lines may pass 32 bits.
  const int64_t h = int64_t{f->GetLineHeight()} + int64_t{Separation(f, separation)} * (lines.Count() - 1);
  return static_cast<int32_t>(std::clamp<int64_t>(h, INT32_MIN, INT32_MAX));
}

// ---------------------------------------------------------------------------
// Blocks.

namespace {

int32_t AlignOffset(CFontTQ* f, const uint32_t* line) {
  if (g_DrawState.halign == 1) return -(Font_TextWidth(f, line) / 2);
  if (g_DrawState.halign == 2) return -Font_TextWidth(f, line);
  return 0;
}

template <typename DrawOne>
void DrawBlock(float x, float y, const char* text, int32_t separation, int32_t widthLimit, DrawOne draw) {
  CFontTQ* f = Text_ChooseFont();
  if (!f) return;
  TextLines lines;
  Text_SplitLines(text, widthLimit, &lines);
  const int32_t sep = Separation(f, separation), count = lines.Count();
  // Vertical alignment counts every line at the full separation, unlike Text_Height: three lines
  // at 30 make 90, and middle alignment moves y up by 45.
  const int64_t block = int64_t{count} * sep;
  if (g_DrawState.valign == 1) y -= static_cast<float>(block / 2);
  else if (g_DrawState.valign == 2) y -= static_cast<float>(block);
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t* line = lines.Line(i);
    if (*line) draw(f, x + static_cast<float>(AlignOffset(f, line)), y, line);
    // Empty lines are not drawn but still take up their height.
    y += static_cast<float>(sep);
  }
}

template <typename DrawOne>
void DrawBlockTransformed(float x, float y, const char* text, int32_t separation, int32_t widthLimit,
                          float xscale, float yscale, float angle, DrawOne draw) {
  CFontTQ* f = Text_ChooseFont();
  if (!f) return;
  TextLines lines;
  Text_SplitLines(text, widthLimit, &lines);
  const float a = angle * 3.1415927f / 180.0f, s = std::sin(a), c = std::cos(a);
  const float sep = static_cast<float>(Separation(f, separation));
  // The step from line to line is the downward direction turned by the angle. At 90 degrees with
  // separation 20 and yscale 2 it is about (40, 0), so lines follow each other to the right.
  const float stepX = s * yscale * sep, stepY = c * yscale * sep;
  const int32_t count = lines.Count();
  if (g_DrawState.valign == 1) {
    x -= static_cast<float>(count) * stepX * 0.5f;
    y -= static_cast<float>(count) * stepY * 0.5f;
  } else if (g_DrawState.valign == 2) {
    x -= static_cast<float>(count) * stepX;
    y -= static_cast<float>(count) * stepY;
  }
  // The line callback receives the font's scale and the caller's already multiplied together, so
  // it must not apply m_xScale or m_yScale again.
  const float sx = f->m_xScale * xscale, sy = f->m_yScale * yscale;
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t* line = lines.Line(i);
    if (*line) {
      const float w = static_cast<float>(Font_TextWidth(f, line));
      const float d = g_DrawState.halign == 1 ? -(w * xscale * 0.5f) : g_DrawState.halign == 2 ? -(w * xscale) : 0.0f;
      draw(f, x + d * c, y - d * s, line, sx, sy);
    }
    x += stepX;
    y += stepY;
  }
}

}  // namespace

void Text_Draw(float x, float y, const char* text, int32_t separation, int32_t widthLimit) {
  GR_BeginTiming(0x00FFFF00u, "Text");
  DrawBlock(x, y, text, separation, widthLimit, [](CFontTQ* f, float lx, float ly, const uint32_t* line) {
    Font_DrawLine(f, lx, ly, line, g_DrawState.colour, Draw_GetAlpha());
  });
  GR_EndTiming();
}

void Text_DrawColour(float x, float y, const char* text, int32_t separation, int32_t widthLimit, uint32_t c1,
                     uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
  DrawBlock(x, y, text, separation, widthLimit, [&](CFontTQ* f, float lx, float ly, const uint32_t* line) {
    Font_DrawLineColour(f, lx, ly, line, c1, c2, c3, c4, alpha);
  });
}

void Text_DrawTransformed(float x, float y, const char* text, int32_t separation, int32_t widthLimit, float xscale,
                          float yscale, float angle) {
  GR_BeginTiming(0x00FFFF00u, "Text");
  DrawBlockTransformed(x, y, text, separation, widthLimit, xscale, yscale, angle,
                       [&](CFontTQ* f, float lx, float ly, const uint32_t* line, float sx, float sy) {
                         Font_DrawLineTransformed(f, lx, ly, line, sx, sy, angle, g_DrawState.colour,
                                                  Draw_GetAlpha());
                       });
  GR_EndTiming();
}

void Text_DrawTransformedColour(float x, float y, const char* text, int32_t separation, int32_t widthLimit,
                                float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                                uint32_t c4, float alpha) {
  DrawBlockTransformed(x, y, text, separation, widthLimit, xscale, yscale, angle,
                       [&](CFontTQ* f, float lx, float ly, const uint32_t* line, float sx, float sy) {
                         Font_DrawLineTransformedColour(f, lx, ly, line, sx, sy, angle, c1, c2, c3, c4, alpha);
                       });
}

// ---------------------------------------------------------------------------
// Lines of glyphs.

namespace {

// `plain`: draw_text's quads (one texel of margin outside the scaled box);
// otherwise the transformed routine's.
void DrawLineQuads(CFontTQ* font, float x, float y, const uint32_t* line, float sx, float sy, float angle,
                   uint32_t colour, float alpha, bool plain) {
  const float a = angle * 3.1415927f / 180.0f, s = std::sin(a), c = std::cos(a);
  const bool turned = std::fabs(angle) >= 0.001f;
  // The ascender offset moves the pen up along the rotated vertical.
  const float up = static_cast<float>(font->m_ascenderOffset) * sy;
  x -= up * s;
  y -= up * c;
  if (CSprite* sprite = SpriteOf(font)) {
    // For a sprite font g->width is passed as DrawExt's first argument and is not used as a width.
    // A space draws nothing but still moves the pen.
    for (; *line; ++line) {
      const FontGlyph* g = font->GetGlyph(*line);
      if (!g) continue;
      if (g->character != ' ')
        sprite->DrawExt(static_cast<float>(g->width), x + g->xOffset * c * sx, y - g->xOffset * s * sx, sx, sy,
                        angle, colour, alpha);
      x += g->advance * sx * c;
      y -= g->advance * sx * s;
    }
    return;
  }
  // The sprite font's sprite was not found, and it has no glyph texture to fall back on, so
  // nothing is drawn.
  if (font->m_sprite >= 0) return;
  GlyphSource src;
  const float b = font->m_border;
  for (; *line; ++line) {
    const FontGlyph* g = font->GetGlyph(*line);
    if (!g) continue;
    if (!src.texture && !SourceOf(font, &src)) return;  // after the lookup: a cache may have made its texture
    const uint32_t* q = Draw_GetQuadColours(colour, alpha);
    // The source box takes one texel plus the border on each side. With x 10, width 8 and no
    // border it runs from texel 9 to 19, matching the width + 2 used for the quad.
    const float uL = (src.baseX + g->x - 1 - b) * src.tw, vT = (src.baseY + g->y - 1 - b) * src.th;
    const float uR = (src.baseX + g->x + g->width + 1 + b) * src.tw;
    const float vB = (src.baseY + g->y + g->height + 1 + b) * src.th;
    const float gw = static_cast<float>(g->width + 2), gh = static_cast<float>(g->height + 2);
    if (plain || !turned) {
      // The two modes differ in whether the one-texel margin is scaled. With xOffset 3, scale 2
      // and no border, plain text starts at x + 5 and transformed text at x + 4.
      const float left = plain ? x + g->xOffset * sx - 1 - b : x + (g->xOffset - 1) * sx - b;
      const float top = plain ? y - 1 - b : y - sy - b;
      const float right = left + gw * sx + 2 * b, bottom = top + gh * sy + 2 * b;
      GR_EmitQuad(src.texture, left, top, right, top, right, bottom, left, bottom, uL, vT, uR, vB, q[0], q[1], q[2],
                  q[3]);
      x += g->advance * sx;
    } else {
      const float lx = x + g->xOffset * c * sx - 1 - b, ly = y - g->xOffset * s * sx + 1 - b;
      const float rx = lx + gw * sx * c, ry = ly - gw * sx * s;
      // The glyph's downward edge, turned with the text: a scaled height of 12 at 90 degrees gives
      // about (12, 0).
      const float dx = gh * sy * s, dy = gh * sy * c;
      GR_EmitQuad(src.texture, lx, ly, rx, ry, rx + dx + 2 * b, ry + dy + 2 * b, lx + dx + 2 * b, ly + dy + 2 * b, uL,
                  vT, uR, vB, q[0], q[1], q[2], q[3]);
      x += g->advance * sx * c;
      y -= g->advance * sx * s;
    }
  }
}

}  // namespace

void Font_DrawLine(CFontTQ* font, float x, float y, const uint32_t* line, uint32_t colour, float alpha) {
  DrawLineQuads(font, x, y, line, font->m_xScale, font->m_yScale, 0.0f, colour, alpha, true);
}

void Font_DrawLineTransformed(CFontTQ* font, float x, float y, const uint32_t* line, float sx, float sy,
                              float angle, uint32_t colour, float alpha) {
  DrawLineQuads(font, x, y, line, sx, sy, angle, colour, alpha, false);
}

namespace {

uint32_t Merge(uint32_t a, uint32_t b, float amount) {
  return static_cast<uint32_t>(Colour_Merge(static_cast<int>(a), static_cast<int>(b), amount));
}

// Draws the glyph box with its one-texel margin from the sheet if there is one, otherwise from the
// font's own texture; with neither it draws nothing. The corner colours go clockwise from the top
// left.
void DrawGlyphGeneral(CFontTQ* font, const FontGlyph* g, float x, float y, float sx, float sy, float radians,
                      uint32_t tl, uint32_t tr, uint32_t br, uint32_t bl, float alpha) {
  const float left = static_cast<float>(g->x - 1), top = static_cast<float>(g->y - 1);
  const float w = static_cast<float>(g->width + 2), h = static_cast<float>(g->height + 2);
  if (font->m_sheet)
    GR_TPE_DrawGeneral(font->m_sheet, left, top, w, h, x, y, sx, sy, radians, tl, tr, br, bl, alpha);
  else if (font->m_texture >= 0)
    GR_Texture_DrawGeneral(font->m_texture, left, top, w, h, x, y, sx, sy, radians, tl, tr, br, bl, alpha);
}

}  // namespace

void Font_DrawLineColour(CFontTQ* font, float x, float y, const uint32_t* line, uint32_t c1, uint32_t c2,
                         uint32_t c3, uint32_t c4, float alpha) {
  const float sx = font->m_xScale, sy = font->m_yScale;
  y -= static_cast<float>(font->m_ascenderOffset) * sy;
  const float total = static_cast<float>(Font_TextWidth(font, line));
  float done = 0;
  CSprite* sprite = SpriteOf(font);
  if (font->m_sprite >= 0 && !sprite) return;
  for (; *line; ++line) {
    const FontGlyph* g = font->GetGlyph(*line);
    if (!g) continue;
    const float step = g->advance * sx;
    // The gradient spans the whole line, and each glyph takes the part between its two edges.
    // Steps of 10 and 30 in a total of 40 give 0 to 0.25 and 0.25 to 1, so neighbours share the
    // colour at their common edge. The test on total avoids dividing by zero.
    const float a0 = total > 0 ? done / total : 0, a1 = total > 0 ? (done + step) / total : 0;
    // c1 to c2 runs along the top and c4 to c3 along the bottom, both from left to right.
    const uint32_t tl = Merge(c1, c2, a0), tr = Merge(c1, c2, a1), br = Merge(c4, c3, a1), bl = Merge(c4, c3, a0);
    if (sprite) {
      if (g->character != ' ')
        sprite->DrawGeneral(g->width, 0, 0, static_cast<float>(sprite->m_width), static_cast<float>(sprite->m_height),
                            x + g->xOffset * sx, y, sx, sy, 0, tl, tr, br, bl, alpha);
    } else {
      DrawGlyphGeneral(font, g, x + g->xOffset * sx - 1, y - 1, sx, sy, 0, tl, tr, br, bl, alpha);
    }
    x += step;
    done += step;
  }
}

void Font_DrawLineTransformedColour(CFontTQ* font, float x, float y, const uint32_t* line, float sx, float sy,
                                    float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
  const float a = angle * 3.1415927f / 180.0f, s = std::sin(a), c = std::cos(a);
  const float up = static_cast<float>(font->m_ascenderOffset) * sy;
  x -= up * s;
  y -= up * c;
  const float total = static_cast<float>(Font_TextWidth(font, line));
  int32_t done = 0;
  CSprite* sprite = SpriteOf(font);
  if (font->m_sprite >= 0 && !sprite) return;
  for (; *line; ++line) {
    const FontGlyph* g = font->GetGlyph(*line);
    if (!g) continue;
    // Measured with the font's own scale because total is too; the caller's scale must stay out of
    // the ratio or the gradient would stretch.
    const float step = g->advance * font->m_xScale;
    const bool space = sprite && g->character == ' ';
    const float a0 = total > 0 ? done / total : 0, a1 = total > 0 ? (done + step) / total : 0;
    const uint32_t tl = Merge(c1, c2, a0), tr = Merge(c1, c2, a1), br = Merge(c4, c3, a1), bl = Merge(c4, c3, a0);
    if (sprite) {
      if (!space)
        sprite->DrawGeneral(g->width, 0, 0, static_cast<float>(sprite->m_width), static_cast<float>(sprite->m_height),
                            x + g->xOffset * c * sx, y - g->xOffset * s * sx, sx, sy, angle, tl, tr, br, bl, alpha);
    } else {
      DrawGlyphGeneral(font, g, x + (g->xOffset - 1) * c * sx, y - (g->xOffset - 1) * s * sx, sx, sy, a, tl, tr, br,
                       bl, alpha);
    }
    // Cut to a whole number after each glyph, as Font_TextWidth does, so that done and total stay
    // comparable. A sprite font's space moves the pen but not done, so the next glyph starts with
    // the shade at which the last one ended.
    if (!space) done = Real_TruncInt32(static_cast<double>(static_cast<float>(done) + step));
    x += g->advance * sx * c;
    y -= g->advance * sx * s;
  }
}
