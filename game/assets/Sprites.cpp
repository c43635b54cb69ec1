// The game's sprites, drawn when the data file is built. Indices are fixed
// by the game's code: 0 the light button face (hire, overtime, market
// experiment, sacrifice), 1 the upgrade card, 4 the interface panel and 6 the
// mascot (both drawn at the GUI's bottom-left corner), 9 the worker icon, 10
// the sound toggle, 12 the chart paper behind the room, 14 the dark BUY/SELL
// face, and the stickers 2 (fall), 3 (coffee), 5 (skull), 7 (rise), 8
// (dollar), 11 (boosted coffee) and 13 (the sticker object's own star).
#include <cmath>

#include "game/assets/Palette.h"
#include "tools/gamedata/Assets.h"
#include "tools/gamedata/Glyphs.h"

namespace gamedata {

namespace {

using namespace palette;

SpriteAsset Make(const std::string& name, Canvas picture, int xOrigin, int yOrigin, bool precise = false) {
  SpriteAsset s;
  s.name = name;
  s.picture = std::move(picture);
  s.xOrigin = xOrigin;
  s.yOrigin = yOrigin;
  s.precise = precise;
  return s;
}

// A raised button: shadow, gradient face, outline, a highlight along the top.
void ButtonFace(Canvas& c, float x0, float y0, float x1, float y1, float radius, Colour top, Colour bottom,
                Colour outline) {
  c.FillRoundRect(x0, y0 + 3, x1, y1 + 3, radius, Shadow());
  c.FillRoundRectGradient(x0, y0, x1, y1, radius, top, bottom);
  c.FillDistance(
      [=](float x, float y) {
        const float inner = RoundRectDistance(x, y, x0 + 3, y0 + 3, x1 - 3, y1 - 3, radius - 2);
        return std::max(std::fabs(inner) - 0.6f, y - (y0 + radius));
      },
      WithAlpha(White(), 0.55f));
  c.StrokeRoundRect(x0, y0, x1, y1, radius, 2.0f, outline);
}

// The light face: its top edge 36 pixels above the origin, so that the
// market experiment's upper label (32 above it) keeps clear of the outline;
// 128 wide for "Experimentation".
Canvas LightButton() {
  Canvas c(128, 62);
  ButtonFace(c, 2, 2, 126, 58, 11, Hex(0xFFFDF6), CreamShade(), Ink());
  return c;
}

Canvas TradeButton() {
  Canvas c(64, 34);
  ButtonFace(c, 2, 2, 62, 29, 8, Hex(0x3B4E78), Ink(), Hex(0x121A2E));
  return c;
}

// The upgrade card, origin (72, 58): the frame runs from 55 above the origin
// (a name of three lines ends at it, and the description starts 45 above it)
// to 42 below, and 70 to each side (a text is wrapped at 128). The gold band
// at the bottom stays below a description of five lines.
Canvas UpgradeCard(const AssetContext& ctx) {
  Canvas c(144, 104);
  const float x0 = 2, y0 = 3, x1 = 142, y1 = 100, band = 89;
  c.FillRoundRect(x0, y0 + 2, x1, y1 + 2, 10, Shadow());
  c.FillRoundRectGradient(x0, y0, x1, y1, 10, Hex(0xFFFDF6), Hex(0xF6EDD8));
  // A gold band along the bottom, with its lettering.
  c.FillDistance(
      [=](float x, float y) { return std::max(RoundRectDistance(x, y, x0, y0, x1, y1, 10), band - y); }, Gold());
  c.Line(x0 + 1, band, x1 - 1, band, 1.5f, GoldDark());
  Face small(ctx.Font("DejaVuSans-Bold.ttf"), 8);
  const std::string label = "UPGRADE";
  const int w = small.TextWidth(label);
  const float left = 72 - (w + 11) / 2.0f;
  small.Draw(c, static_cast<int>(left) + 11, 98, label, Ink());
  c.FillPolygon({{left, 97}, {left + 7, 97}, {left + 3.5f, 92}}, Ink());
  c.StrokeRoundRect(x0, y0, x1, y1, 10, 2.0f, Ink());
  return c;
}

// Two ink quote marks on a gold badge, centred at (x, y).
void QuoteBadge(Canvas& c, float x, float y) {
  c.FillCircle(x, y + 1.5f, 9, Shadow());
  c.FillCircle(x, y, 9, Gold());
  c.StrokeCircle(x, y, 9, 2, Ink());
  for (float dx : {-3.2f, 3.2f}) {
    c.FillCircle(x + dx, y - 1.5f, 2.3f, Ink());
    c.FillPolygon({{x + dx - 2.1f, y - 1}, {x + dx + 0.6f, y - 0.5f}, {x + dx - 2.6f, y + 4}}, Ink());
  }
}

// The GUI's bottom-left panel, hung from the GUI's bottom-left corner: the
// mascot's memo and the cooldown card. Coordinates below are the GUI's.
//
// The memo holds a quote's lines from (90, 240), 15 pixels apiece: two lines
// run to x 438, the third (only ever a short one) to 334, so the memo steps
// up at its right end and leaves room for the sacrifice button's label below
// it. Its ruled lines and quote badge make it a finished note while no quote
// is up. The cooldown card holds the seconds line at (128, 300) and the bar's
// well around (128, 325)-(256, 350).
Canvas InterfacePanel() {
  constexpr float kTop = 220;  // the GUI's y of the picture's top row
  Canvas c(480, 140);
  auto at = [](float y) { return y - kTop; };
  const float left = 84, top = at(232), right = 446, step = at(275), narrow = 342, bottom = at(292);
  auto memo = [=](float x, float y) {
    const float wide = RoundRectDistance(x, y, left, top, right, step, 9);
    const float tall = RoundRectDistance(x, y, left, top, narrow, bottom, 9);
    const float tail = PolygonDistance(x, y, {{left + 8, at(254)}, {left + 8, at(266)}, {72, at(272)}});
    // The inner corner where the two parts meet is rounded too.
    const float r = 6;
    const float corner = std::max(std::max(narrow - x, x - (narrow + r)), std::max(step - y, y - (step + r)));
    const float fillet = std::max(corner, r - std::hypot(x - (narrow + r), y - (step + r)));
    return std::min(std::min(wide, tall), std::min(tail, fillet));
  };
  c.FillDistance([=](float x, float y) { return memo(x, y - 3); }, Shadow());
  c.FillDistance(memo, Hex(0xFFFEF9));
  // Ruled lines just under the baselines of the three lines.
  for (int i = 0; i < 3; ++i) {
    const int y = static_cast<int>(at(253 + 15 * i));
    c.FillPixels(92, y, i < 2 ? 439 : 335, y + 1, GridMajor());
  }
  c.FillDistance([=](float x, float y) { return std::fabs(memo(x, y)) - 1.0f; }, Ink());
  QuoteBadge(c, 78, at(231));
  // The cooldown card: the seconds line at the top, the bar's well below it.
  const float card = at(296);
  c.FillRoundRect(118, card + 3, 268, at(357) + 3, 8, Shadow());
  c.FillRoundRect(118, card, 268, at(357), 8, Cream());
  c.StrokeRoundRect(118, card, 268, at(357), 8, 2.0f, Ink());
  c.FillRoundRect(125, at(322), 259, at(353), 4, Hex(0xE3D6B8));
  c.StrokeRoundRect(125, at(322), 259, at(353), 4, 1.2f, InkSoft());
  return c;
}

// The mascot: a smug executive's bust, sunglasses on.
Canvas Mascot() {
  Canvas c(88, 124);
  // Suit and shoulders.
  c.FillDistance([](float x, float y) { return std::max(RoundRectDistance(x, y, 4, 78, 84, 150, 26), -1.0f * (y - 78)); },
                 Ink());
  c.FillPolygon({{32, 78}, {56, 78}, {44, 100}}, White());               // shirt
  c.FillPolygon({{41, 82}, {47, 82}, {49, 112}, {44, 118}, {39, 112}}, Red());  // tie
  c.FillPolygon({{40, 78}, {48, 78}, {46, 84}, {42, 84}}, Hex(0xA8302C));
  c.FillPolygon({{22, 80}, {36, 80}, {42, 104}}, InkSoft());             // lapels
  c.FillPolygon({{66, 80}, {52, 80}, {46, 104}}, InkSoft());
  c.FillPolygon({{24, 98}, {30, 94}, {33, 100}}, Gold());                 // pin
  // Neck and head.
  c.FillRoundRect(36, 62, 52, 82, 5, Hex(0xE0B48A));
  c.FillEllipse(44, 44, 22, 26, Skin());
  c.FillEllipse(22, 46, 4, 6, Skin());
  c.FillEllipse(66, 46, 4, 6, Skin());
  // Slicked hair with a side part.
  c.FillDistance(
      [](float x, float y) {
        const float cap = std::hypot((x - 44) / 23, (y - 36) / 22) - 1;
        return std::max(cap * 22, y - 34 + 0.25f * (x - 44));
      },
      Hex(0x3B2A20));
  c.Line(30, 24, 56, 18, 1.2f, Hex(0x5A4334));
  // Sunglasses.
  c.FillRoundRect(26, 38, 42, 48, 4, Ink());
  c.FillRoundRect(46, 38, 62, 48, 4, Ink());
  c.Line(42, 41, 46, 41, 2, Ink());
  c.Line(29, 40, 35, 40, 1.5f, WithAlpha(White(), 0.6f));
  c.Line(49, 40, 55, 40, 1.5f, WithAlpha(White(), 0.6f));
  // The smug grin, higher on one side.
  c.Polyline({{32, 58}, {40, 61}, {48, 60}, {56, 54}}, 2.2f, Hex(0x7A3B2A));
  c.FillEllipse(54, 52, 3, 1.5f, WithAlpha(Hex(0xD08A6A), 0.6f));
  return c;
}

Canvas Worker() {
  Canvas c(14, 16);
  c.FillRoundRect(2, 9, 12, 17, 3, Ink());
  c.FillCircle(7, 6, 3.6f, Skin());
  c.FillDistance([](float x, float y) { return std::max(std::hypot(x - 7, y - 5) - 4.2f, y - 4.5f); }, Gold());
  c.Line(2.5f, 4.7f, 11.5f, 4.7f, 1.2f, GoldDark());
  return c;
}

Canvas SoundToggle() {
  Canvas c(32, 32);
  c.FillCircle(16, 17.5f, 14, Shadow());
  c.FillCircle(16, 16, 14, Cream());
  c.StrokeCircle(16, 16, 14, 2, Ink());
  c.FillPolygon({{7, 13}, {11, 13}, {16, 8}, {16, 24}, {11, 19}, {7, 19}}, Ink());
  c.FillDistance([](float x, float y) {
    const float r = std::hypot(x - 15, y - 16);
    return std::max(std::fabs(r - 5.5f) - 1.0f, 17.5f - x);
  }, Ink());
  c.FillDistance([](float x, float y) {
    const float r = std::hypot(x - 15, y - 16);
    return std::max(std::fabs(r - 9.5f) - 1.0f, 18.5f - x);
  }, Ink());
  return c;
}

Canvas ChartPaper() {
  Canvas c(64, 64);
  c.FillPixels(0, 0, 64, 64, Paper());
  for (int i = 16; i < 64; i += 16) {
    c.FillPixels(i, 0, i + 1, 64, GridMinor());
    c.FillPixels(0, i, 64, i + 1, GridMinor());
  }
  c.FillPixels(0, 0, 1, 64, GridMajor());
  c.FillPixels(0, 0, 64, 1, GridMajor());
  return c;
}

// A sticker's round badge: shadow, white face, coloured ring.
Canvas Badge(Colour ring, Colour face = White()) {
  Canvas c(64, 64);
  c.FillCircle(32, 34, 29, Shadow());
  c.FillCircle(32, 32, 29, face);
  c.StrokeCircle(32, 32, 26.5f, 5, ring);
  c.StrokeCircle(32, 32, 29.2f, 1.6f, Ink());
  return c;
}

// An arrow along a zigzag: up and right when `rising`, else down and right.
Canvas TrendSticker(bool rising) {
  const Colour colour = rising ? Green() : Red();
  Canvas c = Badge(colour);
  const float s = rising ? -1.0f : 1.0f;
  const std::vector<Point> path = {{15, 32 - s * 10}, {26, 32 + s * 1}, {32, 32 - s * 5}, {44, 32 + s * 8}};
  c.Polyline(path, 6, colour);
  // The head, pointing along the last segment.
  const float dx = 44 - 32, dy = s * 13, len = std::hypot(dx, dy), ux = dx / len, uy = dy / len;
  const Point tip = {44 + ux * 6, 32 + s * 8 + uy * 6};
  c.FillPolygon({tip, {tip.x - ux * 14 - uy * 8, tip.y - uy * 14 + ux * 8}, {tip.x - ux * 14 + uy * 8, tip.y - uy * 14 - ux * 8}},
                colour);
  return c;
}

Canvas DollarSticker(const AssetContext& ctx) {
  Canvas c(64, 64);
  c.FillCircle(32, 34, 29, Shadow());
  c.FillCircle(32, 32, 29, Gold());
  c.StrokeCircle(32, 32, 24, 2.5f, GoldDark());
  c.StrokeCircle(32, 32, 29.2f, 1.6f, Ink());
  Face bold(ctx.Font("DejaVuSans-Bold.ttf"), 36);
  bold.DrawCentred(c, 32, 45, "$", Hex(0x7A5410));
  bold.DrawCentred(c, 31, 44, "$", Hex(0xFFF3C4));
  return c;
}

void Cup(Canvas& c, float top) {
  c.FillDistance([](float x, float y) { return std::fabs(std::hypot(x - 43, y - 36) - 5.5f) - 2.2f; }, Ink());
  c.FillDistance([=](float x, float y) { return RoundRectDistance(x, y, 19, top, 43, top + 22, 5); }, Cream());
  c.FillDistance([=](float x, float y) { return std::max(RoundRectDistance(x, y, 19, top, 43, top + 22, 5), top + 5 - y); },
                 Coffee());
  c.StrokeRoundRect(19, top, 43, top + 22, 5, 2, Ink());
  c.FillEllipse(31, top + 2, 11, 2.5f, Hex(0x4A3222));
  c.FillRoundRect(15, top + 23, 47, top + 26, 1.5f, Ink());
}

Canvas CoffeeSticker(bool boosted) {
  Canvas c = Badge(boosted ? Teal() : Coffee());
  Cup(c, 26);
  if (boosted) {
    // A lightning bolt over the cup.
    c.FillPolygon({{36, 6}, {24, 22}, {31, 22}, {27, 33}, {40, 16}, {33, 16}}, Gold());
    c.FillDistance([](float x, float y) {
      return std::fabs(PolygonDistance(x, y, {{36, 6}, {24, 22}, {31, 22}, {27, 33}, {40, 16}, {33, 16}})) - 0.8f;
    }, Ink());
  } else {
    for (float sx : {25.0f, 33.0f})
      c.Polyline({{sx, 22}, {sx + 2, 18}, {sx - 1, 14}, {sx + 1, 10}}, 2, WithAlpha(Coffee(), 0.8f));
  }
  return c;
}

Canvas SkullSticker() {
  Canvas c = Badge(Hex(0x7A1F1F), Hex(0x3A1414));
  const Colour bone = Hex(0xF4EEDC);
  c.FillEllipse(32, 28, 15, 14, bone);
  c.FillRoundRect(23, 34, 41, 47, 4, bone);
  c.FillEllipse(26, 29, 4.5f, 5, Hex(0x3A1414));
  c.FillEllipse(38, 29, 4.5f, 5, Hex(0x3A1414));
  c.FillPolygon({{32, 34}, {29.5f, 39}, {34.5f, 39}}, Hex(0x3A1414));
  for (float x : {27.0f, 32.0f, 37.0f}) c.Line(x, 42, x, 47, 1.6f, Hex(0x3A1414));
  return c;
}

Canvas StarSticker() {
  Canvas c = Badge(Gold());
  std::vector<Point> star;
  for (int i = 0; i < 10; ++i) {
    const float a = -1.5707963f + i * 0.62831853f, r = (i % 2) ? 8.5f : 19;
    star.push_back({32 + r * std::cos(a), 33 + r * std::sin(a)});
  }
  c.FillPolygon(star, Gold());
  c.FillDistance([&](float x, float y) { return std::fabs(PolygonDistance(x, y, star)) - 0.9f; }, GoldDark());
  return c;
}

}  // namespace

std::vector<SpriteAsset> GameSprites(const AssetContext& ctx) {
  std::vector<SpriteAsset> s;
  s.push_back(Make("spr_button", LightButton(), 64, 38));            // 0
  s.push_back(Make("spr_upgrade", UpgradeCard(ctx), 72, 58));        // 1
  s.push_back(Make("spr_sticker_fall", TrendSticker(false), 32, 32));  // 2
  s.push_back(Make("spr_sticker_coffee", CoffeeSticker(false), 32, 32));  // 3
  s.push_back(Make("spr_interface", InterfacePanel(), 0, 140));      // 4
  s.push_back(Make("spr_sticker_skull", SkullSticker(), 32, 32));    // 5
  s.push_back(Make("spr_mascot", Mascot(), 0, 124));                 // 6
  s.push_back(Make("spr_sticker_rise", TrendSticker(true), 32, 32));  // 7
  s.push_back(Make("spr_sticker_dollar", DollarSticker(ctx), 32, 32));  // 8
  s.push_back(Make("spr_worker", Worker(), 0, 0));                   // 9
  s.push_back(Make("spr_sound", SoundToggle(), 16, 16, true));       // 10
  s.push_back(Make("spr_sticker_boost", CoffeeSticker(true), 32, 32));  // 11
  s.push_back(Make("spr_chart_paper", ChartPaper(), 0, 0));          // 12
  s.push_back(Make("spr_sticker_star", StarSticker(), 32, 32));      // 13
  s.push_back(Make("spr_trade_button", TradeButton(), 32, 17));      // 14
  return s;
}

}  // namespace gamedata
