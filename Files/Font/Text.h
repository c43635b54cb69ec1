// Text layout and drawing with the fonts: line splitting (line breaks, the
// legacy '#' line mark, and spaces under a width limit), block alignment,
// measuring, and the glyph quads of the four line routines. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CFontTQ;

// The lines of one text: each entry is the index of a line's first character
// in `chars`, every line ending with a 0 written into the buffer.
struct TextLines {
  std::vector<uint32_t> chars;
  std::vector<uint32_t> starts;
  int32_t Count() const { return static_cast<int32_t>(starts.size()); }
  const uint32_t* Line(int32_t i) const { return chars.data() + starts[static_cast<size_t>(i)]; }
};

// The font a draw or measure uses: the current one, or the default font
// (Font_EnsureDefault) when there is none.
CFontTQ* Text_ChooseFont();
// A width limit below 0: none.
void Text_SplitLines(const char* text, int32_t widthLimit, TextLines* lines);
// Separations below 0 are the font's line height.
void Text_Draw(float x, float y, const char* text, int32_t separation, int32_t widthLimit);
void Text_DrawColour(float x, float y, const char* text, int32_t separation, int32_t widthLimit, uint32_t c1,
                     uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
void Text_DrawTransformed(float x, float y, const char* text, int32_t separation, int32_t widthLimit, float xscale,
                          float yscale, float angle);
void Text_DrawTransformedColour(float x, float y, const char* text, int32_t separation, int32_t widthLimit,
                                float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                                uint32_t c4, float alpha);
int32_t Text_Width(const char* text, int32_t widthLimit);
int32_t Text_Height(const char* text, int32_t separation, int32_t widthLimit);
// The current font: the index when it exists, else -1 (the default font).
void Text_SetFont(int32_t font);
int32_t Text_GetFont();
void Text_SetHAlign(int32_t align);
void Text_SetVAlign(int32_t align);
int32_t Text_Utf32Length(const uint32_t* text);

// The width of a line: advance x the font's x scale, truncated after each
// character.
int32_t Font_TextWidth(CFontTQ* font, const uint32_t* line);
// The line routines (the pen starts at x, y; colours are colour words).
void Font_DrawLine(CFontTQ* font, float x, float y, const uint32_t* line, uint32_t colour, float alpha);
void Font_DrawLineColour(CFontTQ* font, float x, float y, const uint32_t* line, uint32_t c1, uint32_t c2,
                         uint32_t c3, uint32_t c4, float alpha);
void Font_DrawLineTransformed(CFontTQ* font, float x, float y, const uint32_t* line, float sx, float sy,
                              float angle, uint32_t colour, float alpha);
void Font_DrawLineTransformedColour(CFontTQ* font, float x, float y, const uint32_t* line, float sx, float sy,
                                    float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
