/*
 * Composes a still picture of the game screen from the assets, with fixed texts and positions.
 * Sprites and fonts are picked by their index in the asset lists, so reordering those lists
 * changes what appears here. Drawing runs from back to front: background, line, buttons, then
 * interface.
 */
#include "tools/gamedata/Preview.h"

#include <cmath>
#include <memory>

#include "tools/gamedata/Glyphs.h"

namespace gamedata {

namespace {

struct Writer {
  std::vector<std::unique_ptr<Face>> faces;
  // Text with its top at y, as the game's draw_text with top alignment.
  void Text(Canvas& c, int font, float x, float y, const std::string& text, Colour colour, bool centre) {
    // Fonts are numbered in the order the faces were added; the index is not checked.
    Face& f = *faces[static_cast<size_t>(font)];
    size_t start = 0;
    // The <= lets an empty last line through; the npos test ends the loop. For
    // "Corporate\nSynergy" the second pass starts at 10, one line height lower.
    while (start <= text.size()) {
      const size_t end = text.find('\n', start);
      const std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
      const int baseline = static_cast<int>(y) + f.Ascender();
      if (centre) f.DrawCentred(c, x, baseline, line, colour);
      else f.Draw(c, static_cast<int>(x), baseline, line, colour);
      if (end == std::string::npos) break;
      y += static_cast<float>(f.LineHeight());
      start = end + 1;
    }
  }
};

}  // namespace

// Needs at least 15 sprites and 3 fonts, since indices up to 14 and 2 are used unchecked. A font
// that cannot be read throws out of here.
Canvas ComposePreview(const GameAssets& a) {
  Canvas c(640, 360);
  const auto& s = a.sprites;
  Writer w;
  for (const FontAsset& f : a.fonts) w.faces.push_back(std::make_unique<Face>(f.file, f.pixelSize));
  auto sprite = [&](int i, float x, float y, float scale = 1.0f, float alpha = 1.0f) {
    c.Draw(s[static_cast<size_t>(i)].picture, s[static_cast<size_t>(i)].xOrigin, s[static_cast<size_t>(i)].yOrigin, x, y,
           scale, alpha);
  };
  // The room: paper, stickers, the line.
  for (int y = 0; y < 360; y += 64)
    for (int x = 0; x < 640; x += 64) sprite(12, static_cast<float>(x), static_cast<float>(y));
  std::vector<Point> line;
  float v = 300;
  // The fixed seed makes the line the same on each run.
  uint32_t seed = 7;
  for (int x = -240; x <= 364; x += 4) {
    seed = seed * 1664525u + 1013904223u;
    // The step lies between -5 and 3, about -1 on average, so the line tends to climb, y growing
    // downwards.
    v += static_cast<float>(static_cast<int>(seed >> 24) % 9 - 5);
    line.push_back({static_cast<float>(x), v});
  }
  // Point i lies at x = -240 + 4 * i, so 97, 117 and 135 are at 148, 228 and 300, next to the
  // stickers' x positions. Changing the loop's start or step means choosing new indices.
  sprite(8, 150, line[97].y, 0.5f);
  sprite(7, 230, line[117].y, 0.5f);
  sprite(3, 300, line[135].y, 0.5f, 0.6f);
  for (size_t i = 1; i < line.size(); ++i)
    c.Line(line[i - 1].x, line[i - 1].y, line[i].x, line[i].y, 1.0f,
           line[i].y <= line[i - 1].y ? Hex(0x008000) : Hex(0xFF0000));
  // The buttons, as their draw events draw them.
  const Colour black = Hex(0), white = Hex(0xFFFFFF);
  sprite(14, 284, 100);
  w.Text(c, 1, 284, 90, "BUY", white, true);
  // Sprite and lettering are faded separately, so a dimmed button needs 0.5 in both calls.
  sprite(14, 356, 100, 1.0f, 0.5f);
  w.Text(c, 1, 356, 90, "SELL", Hex(0xFFFFFF, 0.5f), true);
  sprite(1, 560, 60);
  w.Text(c, 1, 560, 60 - 30, "Corporate\nSynergy", black, true);
  w.Text(c, 1, 560, 60, "250k $", black, true);
  sprite(0, 560, 142);
  w.Text(c, 1, 560, 122, "Hire Workers", black, true);
  w.Text(c, 1, 560, 142, "56k $", black, true);
  sprite(0, 560, 208);
  w.Text(c, 1, 560, 176, "Market", black, true);
  w.Text(c, 1, 560, 188, "Experimentation", black, true);
  w.Text(c, 1, 560, 208, "100k $", black, true);
  sprite(0, 560, 274, 1.0f, 0.5f);
  w.Text(c, 1, 560, 254, "Overtime", Hex(0, 0.5f), true);
  w.Text(c, 1, 560, 274, "340k $", Hex(0, 0.5f), true);
  sprite(0, 416, 304);
  w.Text(c, 1, 416, 284, "Sacrifice", black, true);
  sprite(10, 618, 338);
  w.Text(c, 0, 290, 150, "You bought your stock...\nIt's price rose.", Hex(0, 0.7f), true);
  // The interface (GUI layer).
  sprite(9, 10, 105);
  w.Text(c, 0, 25, 105, "80/200", black, false);
  w.Text(c, 0, 5, 125, "100k $", black, false);
  w.Text(c, 0, 5, 85, "8000000000 Left", Hex(0x2854AD), false);
  sprite(4, 0, 360);
  sprite(6, 0, 360);
  w.Text(c, 2, 320, 2, "Stock Value", Hex(0x008000), true);
  w.Text(c, 2, 320, 45, "100k", Hex(0x008000), true);
  c.FillPixels(128, 325, 256, 350, black);
  // Painted over the black bar, this covers 72 of its 128 columns.
  c.FillPixels(128, 325, 200, 350, Hex(0xFF0000));
  w.Text(c, 1, 128, 300, "2 seconds left.", black, false);
  w.Text(c, 1, 90, 240, "If you want to keep the shareholders at bay,\nmake sure the line goes up.", black, false);
  return c;
}

}  // namespace gamedata
