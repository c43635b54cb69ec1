// Canvas: an RGBA picture drawn with anti-aliased shapes. Every shape is a
// signed distance (negative inside) whose edge is blended over one pixel, so
// button faces, icons and stickers come out crisp at their final size.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace gamedata {

struct Colour {
  float r = 0, g = 0, b = 0, a = 1;
};

// 0xRRGGBB with an alpha of 1 (or the one given).
Colour Hex(uint32_t rgb, float alpha = 1.0f);
Colour Mix(Colour a, Colour b, float t);
Colour WithAlpha(Colour c, float alpha);

struct Point {
  float x = 0, y = 0;
};

class Canvas {
 public:
  Canvas(int width, int height);
  int Width() const { return m_width; }
  int Height() const { return m_height; }

  // Paints where the distance (at a pixel centre) is below zero, blending the
  // edge; `paint` gives the colour at a point (for gradients).
  void FillDistance(const std::function<float(float, float)>& distance,
                    const std::function<Colour(float, float)>& paint);
  void FillDistance(const std::function<float(float, float)>& distance, Colour c) {
    FillDistance(distance, [c](float, float) { return c; });
  }

  void FillRoundRect(float x0, float y0, float x1, float y1, float radius, Colour c);
  // A vertical gradient from `top` at y0 to `bottom` at y1.
  void FillRoundRectGradient(float x0, float y0, float x1, float y1, float radius, Colour top, Colour bottom);
  void StrokeRoundRect(float x0, float y0, float x1, float y1, float radius, float width, Colour c);
  void FillCircle(float cx, float cy, float r, Colour c);
  void StrokeCircle(float cx, float cy, float r, float width, Colour c);
  void FillEllipse(float cx, float cy, float rx, float ry, Colour c);
  // A line with round ends.
  void Line(float x0, float y0, float x1, float y1, float width, Colour c);
  void Polyline(const std::vector<Point>& points, float width, Colour c);
  // Any simple polygon (even-odd inside test).
  void FillPolygon(const std::vector<Point>& points, Colour c);
  // A hard-edged rectangle of whole pixels (grid lines).
  void FillPixels(int x0, int y0, int x1, int y1, Colour c);
  // Composites a coverage image (0..255, w x h) at (x, y) in one colour.
  void Blend(int x, int y, int w, int h, const uint8_t* coverage, int pitch, Colour c);

  // Composites another canvas with its origin at (x, y), scaled by `scale`
  // (nearest pixel, as the game draws without filtering) and faded by `alpha`.
  void Draw(const Canvas& src, int originX, int originY, float x, float y, float scale = 1.0f, float alpha = 1.0f);

  // 8-bit RGBA, straight alpha, rows top to bottom.
  std::vector<uint8_t> Rgba() const;
  // Per pixel: whether it is drawn at least half opaque.
  std::vector<uint8_t> Solid() const;

 private:
  void Over(int x, int y, Colour c, float coverage);
  int m_width, m_height;
  std::vector<Colour> m_pixels;  // straight alpha
};

// Signed distances usable in combinations (min = union, max = intersection).
float RoundRectDistance(float px, float py, float x0, float y0, float x1, float y1, float radius);
float SegmentDistance(float px, float py, float x0, float y0, float x1, float y1);
float PolygonDistance(float px, float py, const std::vector<Point>& points);

}  // namespace gamedata
