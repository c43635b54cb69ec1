/*
 * Paints shapes, glyph coverage and other pictures into a grid of float colours. The shape methods
 * describe themselves as a distance function and hand it to FillDistance, which turns the distance
 * at each pixel centre into coverage; Blend, FillPixels and Draw supply coverage directly. All of
 * them end in Over, which clips to the canvas and composites, so later calls cover earlier ones.
 * Rgba and Solid then convert the result to bytes.
 */
#include "tools/gamedata/Canvas.h"

#include <algorithm>
#include <cmath>

namespace gamedata {

Colour Hex(uint32_t rgb, float alpha) {
  return {static_cast<float>((rgb >> 16) & 0xFF) / 255.0f, static_cast<float>((rgb >> 8) & 0xFF) / 255.0f,
          static_cast<float>(rgb & 0xFF) / 255.0f, alpha};
}

// t is not clamped: 0 gives a, 1 gives b, and values beyond extrapolate, so callers clamp first.
Colour Mix(Colour a, Colour b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

Colour WithAlpha(Colour c, float alpha) {
  c.a = alpha;
  return c;
}

Canvas::Canvas(int width, int height) : m_width(width), m_height(height), m_pixels(size_t(width) * height, {0, 0, 0, 0}) {}

// Source-over for straight alpha: colours are weighted by alpha, then divided by the combined
// alpha. Over a fully transparent pixel this yields exactly c's colour, so soft edges pick up no
// black from the empty canvas.
void Canvas::Over(int x, int y, Colour c, float coverage) {
  if (x < 0 || y < 0 || x >= m_width || y >= m_height) return;
  const float a = std::clamp(c.a * coverage, 0.0f, 1.0f);
  if (a <= 0) return;
  Colour& d = m_pixels[size_t(y) * m_width + x];
  const float out = a + d.a * (1 - a);
  if (out <= 0) return;
  d.r = (c.r * a + d.r * d.a * (1 - a)) / out;
  d.g = (c.g * a + d.g * d.a * (1 - a)) / out;
  d.b = (c.b * a + d.b * d.a * (1 - a)) / out;
  d.a = out;
}

void Canvas::FillDistance(const std::function<float(float, float)>& distance,
                          const std::function<Colour(float, float)>& paint) {
  for (int y = 0; y < m_height; ++y)
    for (int x = 0; x < m_width; ++x) {
      const float px = x + 0.5f, py = y + 0.5f;
      const float d = distance(px, py);
      // Half a pixel inside gives 1, on the outline 0.5, half a pixel outside 0.
      const float coverage = std::clamp(0.5f - d, 0.0f, 1.0f);
      if (coverage > 0) Over(x, y, paint(px, py), coverage);
    }
}

float RoundRectDistance(float px, float py, float x0, float y0, float x1, float y1, float radius) {
  const float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
  // The box is shrunk by the radius and the radius subtracted again at the end, which rounds the
  // corners. It must not exceed half the shorter side. For a box 0..10 with radius 2, the centre
  // gives q = -3 and so -3 - 2 = -5.
  const float hx = (x1 - x0) / 2 - radius, hy = (y1 - y0) / 2 - radius;
  const float qx = std::fabs(px - cx) - hx, qy = std::fabs(py - cy) - hy;
  const float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
  return outside + std::min(std::max(qx, qy), 0.0f) - radius;
}

float SegmentDistance(float px, float py, float x0, float y0, float x1, float y1) {
  const float dx = x1 - x0, dy = y1 - y0;
  const float len2 = dx * dx + dy * dy;
  // A segment of zero length is treated as a point instead of dividing by zero.
  float t = len2 > 0 ? ((px - x0) * dx + (py - y0) * dy) / len2 : 0;
  t = std::clamp(t, 0.0f, 1.0f);
  return std::hypot(px - (x0 + t * dx), py - (y0 + t * dy));
}

float PolygonDistance(float px, float py, const std::vector<Point>& p) {
  float best = 1e9f;
  bool inside = false;
  for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
    best = std::min(best, SegmentDistance(px, py, p[j].x, p[j].y, p[i].x, p[i].y));
    // Each edge that a ray to the right crosses flips the state. Comparing both ends with the same
    // strict test counts a shared vertex once and skips horizontal edges, which would divide by
    // zero. Without points the result stays 1e9, so nothing is painted.
    if ((p[i].y > py) != (p[j].y > py) && px < (p[j].x - p[i].x) * (py - p[i].y) / (p[j].y - p[i].y) + p[i].x)
      inside = !inside;
  }
  return inside ? -best : best;
}

void Canvas::FillRoundRect(float x0, float y0, float x1, float y1, float radius, Colour c) {
  FillDistance([=](float x, float y) { return RoundRectDistance(x, y, x0, y0, x1, y1, radius); }, c);
}

void Canvas::FillRoundRectGradient(float x0, float y0, float x1, float y1, float radius, Colour top, Colour bottom) {
  // The clamp matters because blended edge pixels can lie just outside y0..y1; the two must
  // differ.
  FillDistance([=](float x, float y) { return RoundRectDistance(x, y, x0, y0, x1, y1, radius); },
               [=](float, float y) { return Mix(top, bottom, std::clamp((y - y0) / (y1 - y0), 0.0f, 1.0f)); });
}

// The absolute distance centres the stroke on the outline: width 2 reaches one pixel to either
// side.
void Canvas::StrokeRoundRect(float x0, float y0, float x1, float y1, float radius, float width, Colour c) {
  FillDistance(
      [=](float x, float y) { return std::fabs(RoundRectDistance(x, y, x0, y0, x1, y1, radius)) - width / 2; }, c);
}

void Canvas::FillCircle(float cx, float cy, float r, Colour c) {
  FillDistance([=](float x, float y) { return std::hypot(x - cx, y - cy) - r; }, c);
}

void Canvas::StrokeCircle(float cx, float cy, float r, float width, Colour c) {
  FillDistance([=](float x, float y) { return std::fabs(std::hypot(x - cx, y - cy) - r) - width / 2; }, c);
}

void Canvas::FillEllipse(float cx, float cy, float rx, float ry, Colour c) {
  // Scaled distance: close enough to the true one near the edge for blending.
  const float k = std::min(rx, ry);
  // Along the longer radius the edge is softer: with rx 20 and ry 10, a point 2 pixels beyond the
  // right end measures 1.
  FillDistance([=](float x, float y) { return (std::hypot((x - cx) / rx, (y - cy) / ry) - 1) * k; }, c);
}

void Canvas::Line(float x0, float y0, float x1, float y1, float width, Colour c) {
  FillDistance([=](float x, float y) { return SegmentDistance(x, y, x0, y0, x1, y1) - width / 2; }, c);
}

void Canvas::Polyline(const std::vector<Point>& points, float width, Colour c) {
  FillDistance(
      [&](float x, float y) {
        // Taking the minimum over the segments paints the joints once, so a translucent colour
        // does not darken there.
        float d = 1e9f;
        for (size_t i = 1; i < points.size(); ++i)
          d = std::min(d, SegmentDistance(x, y, points[i - 1].x, points[i - 1].y, points[i].x, points[i].y));
        return d - width / 2;
      },
      c);
}

void Canvas::FillPolygon(const std::vector<Point>& points, Colour c) {
  FillDistance([&](float x, float y) { return PolygonDistance(x, y, points); }, c);
}

// x1 and y1 are exclusive.
void Canvas::FillPixels(int x0, int y0, int x1, int y1, Colour c) {
  for (int y = std::max(0, y0); y < std::min(m_height, y1); ++y)
    for (int x = std::max(0, x0); x < std::min(m_width, x1); ++x) Over(x, y, c, 1.0f);
}

void Canvas::Blend(int x, int y, int w, int h, const uint8_t* coverage, int pitch, Colour c) {
  for (int r = 0; r < h; ++r)
    for (int col = 0; col < w; ++col) {
      const uint8_t v = coverage[r * pitch + col];
      if (v) Over(x + col, y + r, c, v / 255.0f);
    }
}

void Canvas::Draw(const Canvas& src, int originX, int originY, float x, float y, float scale, float alpha) {
  const float left = x - originX * scale, top = y - originY * scale;
  const int w = static_cast<int>(src.m_width * scale), h = static_cast<int>(src.m_height * scale);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) {
      // Samples at the destination pixel's centre: at scale 0.5, columns 0 and 1 read source
      // columns 1 and 3. The min keeps rounding from reaching past the last column.
      const int sx = std::min(src.m_width - 1, static_cast<int>((c + 0.5f) / scale));
      const int sy = std::min(src.m_height - 1, static_cast<int>((r + 0.5f) / scale));
      const Colour& p = src.m_pixels[size_t(sy) * src.m_width + sx];
      // floor, not a plain cast, so that negative positions also round to the left and up.
      Over(static_cast<int>(std::floor(left)) + c, static_cast<int>(std::floor(top)) + r, p, alpha);
    }
}

std::vector<uint8_t> Canvas::Rgba() const {
  std::vector<uint8_t> out(m_pixels.size() * 4);
  for (size_t i = 0; i < m_pixels.size(); ++i) {
    const Colour& c = m_pixels[i];
    out[i * 4 + 0] = static_cast<uint8_t>(std::lround(std::clamp(c.r, 0.0f, 1.0f) * 255));
    out[i * 4 + 1] = static_cast<uint8_t>(std::lround(std::clamp(c.g, 0.0f, 1.0f) * 255));
    out[i * 4 + 2] = static_cast<uint8_t>(std::lround(std::clamp(c.b, 0.0f, 1.0f) * 255));
    out[i * 4 + 3] = static_cast<uint8_t>(std::lround(std::clamp(c.a, 0.0f, 1.0f) * 255));
  }
  return out;
}

std::vector<uint8_t> Canvas::Solid() const {
  std::vector<uint8_t> out(m_pixels.size());
  for (size_t i = 0; i < m_pixels.size(); ++i) out[i] = m_pixels[i].a >= 0.5f ? 1 : 0;
  return out;
}

}  // namespace gamedata
