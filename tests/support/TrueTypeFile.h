// TrueType files made in code: the tables a face needs (head, hhea, maxp,
// hmtx, loca, glyf, cmap, name, post), glyphs of one contour each or a
// composite of one other glyph, and a character map of format 4 (the basic
// plane) with a format 12 map beside it when a character lies above it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ttf_test {

struct Point {
  int16_t x, y;
  bool onCurve = true;
};

struct Glyph {
  std::vector<Point> contour;  // empty: a glyph without outline
  int32_t component = -1;      // 0 or more: a composite of that glyph, moved by (dx, dy)
  int16_t dx = 0, dy = 0;
  uint16_t advance = 600;
  int16_t leftBearing = 0;
};

struct Font {
  uint16_t unitsPerEm = 1000;
  int16_t ascender = 800, descender = -200, lineGap = 90;
  uint16_t maxAdvance = 600;
  std::vector<Glyph> glyphs;                           // glyph 0 is the missing-character glyph
  std::vector<std::pair<uint32_t, uint16_t>> mapping;  // character, glyph (ascending characters)
};

namespace detail {

inline void U16(std::string& out, uint32_t v) {
  out += static_cast<char>(v >> 8);
  out += static_cast<char>(v);
}
inline void U32(std::string& out, uint32_t v) {
  U16(out, v >> 16);
  U16(out, v & 0xFFFF);
}

inline std::string GlyphData(const Glyph& g) {
  std::string out;
  if (g.component >= 0) {
    U16(out, 0xFFFF);  // numberOfContours -1
    for (int i = 0; i < 4; ++i) U16(out, 0);
    U16(out, 0x0001 | 0x0002);  // arguments are words, and x/y offsets
    U16(out, static_cast<uint32_t>(g.component));
    U16(out, static_cast<uint16_t>(g.dx));
    U16(out, static_cast<uint16_t>(g.dy));
    return out;
  }
  if (g.contour.empty()) return out;
  int16_t xMin = g.contour[0].x, xMax = xMin, yMin = g.contour[0].y, yMax = yMin;
  for (const Point& p : g.contour) {
    xMin = std::min(xMin, p.x);
    xMax = std::max(xMax, p.x);
    yMin = std::min(yMin, p.y);
    yMax = std::max(yMax, p.y);
  }
  U16(out, 1);
  for (int16_t v : {xMin, yMin, xMax, yMax}) U16(out, static_cast<uint16_t>(v));
  U16(out, static_cast<uint32_t>(g.contour.size() - 1));
  U16(out, 0);  // no instructions
  for (const Point& p : g.contour) out += static_cast<char>(p.onCurve ? 1 : 0);
  int16_t at = 0;
  for (const Point& p : g.contour) {
    U16(out, static_cast<uint16_t>(p.x - at));
    at = p.x;
  }
  at = 0;
  for (const Point& p : g.contour) {
    U16(out, static_cast<uint16_t>(p.y - at));
    at = p.y;
  }
  if (out.size() % 2) out += '\0';
  return out;
}

inline std::string Format4(const std::vector<std::pair<uint32_t, uint16_t>>& mapping) {
  std::vector<std::pair<uint32_t, uint16_t>> plane;
  for (const auto& m : mapping)
    if (m.first < 0xFFFF) plane.push_back(m);
  plane.push_back({0xFFFF, 0});
  const uint32_t segments = static_cast<uint32_t>(plane.size());
  std::string out;
  U16(out, 4);
  U16(out, 16 + 8 * segments);
  U16(out, 0);
  U16(out, 2 * segments);
  uint32_t power = 1, log = 0;
  while (power * 2 <= segments) power *= 2, ++log;
  U16(out, 2 * power);
  U16(out, log);
  U16(out, 2 * segments - 2 * power);
  for (const auto& m : plane) U16(out, m.first);  // one character per segment
  U16(out, 0);
  for (const auto& m : plane) U16(out, m.first);
  for (const auto& m : plane) U16(out, m.first == 0xFFFF ? 1 : (m.second - m.first) & 0xFFFF);
  for (size_t i = 0; i < plane.size(); ++i) U16(out, 0);
  return out;
}

inline std::string Format12(const std::vector<std::pair<uint32_t, uint16_t>>& mapping) {
  std::string out;
  U16(out, 12);
  U16(out, 0);
  U32(out, 16 + 12 * static_cast<uint32_t>(mapping.size()));
  U32(out, 0);
  U32(out, static_cast<uint32_t>(mapping.size()));
  for (const auto& m : mapping) {
    U32(out, m.first);
    U32(out, m.first);
    U32(out, m.second);
  }
  return out;
}

inline uint32_t Checksum(const std::string& table) {
  uint32_t sum = 0;
  for (size_t i = 0; i < table.size(); i += 4) {
    uint32_t word = 0;
    for (size_t j = 0; j < 4; ++j) word = word << 8 | (i + j < table.size() ? static_cast<uint8_t>(table[i + j]) : 0u);
    sum += word;
  }
  return sum;
}

}  // namespace detail

inline std::vector<uint8_t> Build(const Font& font) {
  using detail::U16;
  using detail::U32;
  std::vector<std::pair<std::string, std::string>> tables;

  std::string glyf, loca;
  for (const Glyph& g : font.glyphs) {
    U16(loca, static_cast<uint32_t>(glyf.size() / 2));
    glyf += detail::GlyphData(g);
  }
  U16(loca, static_cast<uint32_t>(glyf.size() / 2));

  std::string head;
  U32(head, 0x00010000);
  U32(head, 0x00010000);
  U32(head, 0);  // checksum adjustment
  U32(head, 0x5F0F3CF5);
  U16(head, 0x000B);
  U16(head, font.unitsPerEm);
  for (int i = 0; i < 4; ++i) U32(head, 0);  // created, modified
  for (int16_t v : {int16_t{0}, font.descender, static_cast<int16_t>(font.maxAdvance), font.ascender})
    U16(head, static_cast<uint16_t>(v));
  U16(head, 0);  // mac style
  U16(head, 8);  // lowest readable size
  U16(head, 2);
  U16(head, 0);  // short offsets in loca
  U16(head, 0);

  std::string hhea;
  U32(hhea, 0x00010000);
  U16(hhea, static_cast<uint16_t>(font.ascender));
  U16(hhea, static_cast<uint16_t>(font.descender));
  U16(hhea, static_cast<uint16_t>(font.lineGap));
  U16(hhea, font.maxAdvance);
  U16(hhea, 0);
  U16(hhea, 0);
  U16(hhea, font.maxAdvance);
  U16(hhea, 1);
  for (int i = 0; i < 7; ++i) U16(hhea, 0);  // caret run and offset, reserved, metric format
  U16(hhea, static_cast<uint32_t>(font.glyphs.size()));

  std::string hmtx;
  for (const Glyph& g : font.glyphs) {
    U16(hmtx, g.advance);
    U16(hmtx, static_cast<uint16_t>(g.leftBearing));
  }

  std::string maxp;
  U32(maxp, 0x00010000);
  U16(maxp, static_cast<uint32_t>(font.glyphs.size()));
  for (uint32_t v : {64u, 4u, 64u, 4u, 2u, 0u, 0u, 0u, 0u, 0u, 0u, 1u, 1u}) U16(maxp, v);

  std::string cmap;
  std::vector<std::pair<uint32_t, uint16_t>> above;
  for (const auto& m : font.mapping)
    if (m.first > 0xFFFF) above.push_back(m);
  const std::string f4 = detail::Format4(font.mapping);
  U16(cmap, 0);
  U16(cmap, above.empty() ? 1 : 2);
  const uint32_t first = above.empty() ? 12 : 20;
  U16(cmap, 3);
  U16(cmap, 1);
  U32(cmap, first);
  if (!above.empty()) {
    U16(cmap, 3);
    U16(cmap, 10);
    U32(cmap, first + static_cast<uint32_t>(f4.size()));
  }
  cmap += f4;
  if (!above.empty()) cmap += detail::Format12(font.mapping);

  std::string name;
  U16(name, 0);
  U16(name, 0);
  U16(name, 6);

  std::string post;
  U32(post, 0x00030000);
  for (int i = 0; i < 7; ++i) U32(post, 0);

  tables = {{"cmap", cmap}, {"glyf", glyf}, {"head", head}, {"hhea", hhea}, {"hmtx", hmtx},
            {"loca", loca}, {"maxp", maxp}, {"name", name}, {"post", post}};
  std::string out;
  const uint32_t count = static_cast<uint32_t>(tables.size());
  U32(out, 0x00010000);
  U16(out, count);
  U16(out, 128);  // 8 tables searched in binary
  U16(out, 3);
  U16(out, count * 16 - 128);
  uint32_t offset = 12 + 16 * count;
  for (auto& [tag, body] : tables) {
    out += tag;
    U32(out, detail::Checksum(body));
    U32(out, offset);
    U32(out, static_cast<uint32_t>(body.size()));
    offset += static_cast<uint32_t>((body.size() + 3) & ~size_t{3});
  }
  for (auto& [tag, body] : tables) {
    out += body;
    out.append((4 - body.size() % 4) % 4, '\0');
  }
  return std::vector<uint8_t>(out.begin(), out.end());
}

// A face of a square ('A'), a triangle with a curved side ('B'), a composite
// of the square ('C'), a space without outline and, when asked, a character
// above the basic plane drawn with the triangle.
inline Font SmallFont(bool abovePlane = false) {
  Font f;
  f.glyphs.push_back(Glyph{{{50, 0}, {450, 0}, {450, 700}, {50, 700}}, -1, 0, 0, 500, 50});
  f.glyphs.push_back(Glyph{{{0, 0}, {500, 0}, {500, 600}}, -1, 0, 0, 550, 0});
  f.glyphs.push_back(Glyph{{{0, 0}, {550, 0}, {400, 300, false}, {250, 650}}, -1, 0, 0, 600, 0});
  f.glyphs.push_back(Glyph{{}, 1, 20, 10, 520, 20});
  f.glyphs.push_back(Glyph{{}, -1, 0, 0, 250, 0});
  f.mapping = {{' ', 4}, {'A', 1}, {'B', 2}, {'C', 3}};
  if (abovePlane) f.mapping.push_back({0x1F600, 2});
  return f;
}

}  // namespace ttf_test
