// Every text the game draws into a frame of its art (the upgrade card, the
// quote bubble, the button faces, the cooldown card) stays inside that frame
// and reads against it, in the real data file as the program draws it.
//
// A text's pixels are found by drawing the same frame twice, once with the
// text and once without it (the driver's hidden texts), with the scene held
// still in between. The frame around them is the region of the picture
// without the text that holds the text's pixels and whose colours contrast
// with the text's colour: an outline in the text's own ink, or the open room
// around a frame, ends it. The text must keep 2 pixels from that region's
// edge, the region must be closed (away from the window's edges, smaller
// than a panel), and the colour under the text must contrast with the text
// at least 4.5 : 1.
//
// With TESSARO_TEXT_SHOTS set to a folder, each checked frame is written there
// as a PNG (the text's name), to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "Files/Code/Array.h"
#include "Files/Graphics_API/GR_D3D.h"
#include "Files/Graphics_API/ImageCodecs.h"
#include "Files/Room/Room.h"
#include "Files/Run/Run_MainWindow.h"
#include "Files/Variable/Variable.h"
#include "Linux/Window/WindowMessages.h"
#include "Platform/MemoryManager.h"
#include "game/GameFrame.h"
#include "tests/game/GameFixture.h"
#include "tools/datafile/DataFileWriter.h"
#include "tools/screenshot/PlayScript.h"

using namespace game;

namespace {

constexpr int kW = 640, kH = 360;
constexpr int kMargin = 3;             // pixels kept between a text and its frame's edge
constexpr double kFrameContrast = 3;   // what ends a frame around a text
constexpr double kReadable = 4.5;      // the text against the colour under it
constexpr int kLargestFrame = 40000;   // pixels: larger is the open room, not a frame

struct Picture {
  std::vector<uint8_t> rgba;  // kW x kH, top row first
  const uint8_t* At(int x, int y) const { return &rgba[(size_t(y) * kW + x) * 4]; }
};

double Channel(uint8_t c) {
  const double v = c / 255.0;
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}
double Luminance(const uint8_t* p) { return 0.2126 * Channel(p[0]) + 0.7152 * Channel(p[1]) + 0.0722 * Channel(p[2]); }
double Contrast(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }

class TextInFrames : public GameTest {
 protected:
  CInstance* line = nullptr;
  CInstance* upgrade = nullptr;

  void SetUp() override {
    GameTest::SetUp();
    m_finished = false;
    ASSERT_TRUE(gametest::StartGame(TESSARO_GAME_DATA, true)) << m_release.text;
    line = Controller();
    upgrade = First(OBJ_upgradebutton);
    ASSERT_NE(line, nullptr);
    ASSERT_NE(upgrade, nullptr);
    if (!g_GR.device || g_GR.device->IsNull()) GTEST_SKIP() << "no OpenGL device here: nothing is drawn";
    Frames(2);
  }
  void TearDown() override {
    Send(WindowEventKind::ButtonUp, playscript::kMuteX, playscript::kMuteY);
    GameTest::TearDown();
  }

  static CInstance* First(int32_t object) {
    for (CInstance* i = g_RunRoom->m_Active.first; i; i = i->m_pNext)
      if (i->IsLive() && i->m_objectIndex == object) return i;
    return nullptr;
  }
  // The left button, or the mouse moving.
  static void Send(WindowEventKind kind, int x, int y) { MainWindow_HandleEvent(WindowEvent::Mouse(kind, x, y, 1)); }
  static void Set(CInstance* inst, int32_t id, double d) {
    RValue_Free(Var(inst, id));
    RValue_SetReal(Var(inst, id), d);
  }
  void SetBuiltin(CInstance* inst, int32_t ref, double d) {
    RValue v;
    RValue_SetReal(&v, d);
    Variable_SetValueOfObject(inst, g_VarRefs[ref].id, INT32_MIN, &v);
  }

  // Buys the given tier with the mouse, as a player does.
  void Buy(int tier) {
    Set(upgrade, V_tier, tier);
    Set(line, V_money, 1e12);
    Set(line, V_decisioncd, 0);
    Send(WindowEventKind::MouseMove, playscript::kUpgradeX, playscript::kUpgradeY);
    Send(WindowEventKind::ButtonDown, playscript::kUpgradeX, playscript::kUpgradeY);
    Frames(1);
    Send(WindowEventKind::ButtonUp, playscript::kUpgradeX, playscript::kUpgradeY);
    Frames(1);
    ASSERT_EQ(Real(upgrade, V_tier), tier + 1) << "tier " << tier << " was not bought";
  }

  // Every button on screen (the market experiment and the sacrifice bought),
  // the mascot drawn, the notifications faded out; then the scene is held
  // still: no new line point, the camera on its target, the cooldown over,
  // money for everything, no quote.
  void FullScene() {
    Buy(9);
    Buy(31);
    Set(line, V_drawmascot, 1);
    Set(line, V_decisioncd, 0);
    Frames(240);
    Hold();
  }
  void Hold() {
    Set(line, V_linecd, 1e9);
    Set(line, V_decisioncd, 0);
    Set(line, V_money, 1e12);
    Set(line, V_smuglinecd, 1e9);
    Set(line, V_smugcopy, 0);
    SetBuiltin(line, BV_x, Real(line, V_movevariable));
    SetBuiltin(line, BV_y, Real(line, V_linevalue) / Real(line, V_linevisualdiv));
    Send(WindowEventKind::MouseMove, 2, 2);
  }

  Picture Frame() {
    Frames(1);
    int w = 0, h = 0;
    uint8_t* pixels = GR_ReadPixels(kW, kH, 0, 0, &w, &h);
    Picture p;
    if (pixels && w == kW && h == kH) p.rgba.assign(pixels, pixels + size_t(w) * h * 4);
    if (pixels) MEM_FREE(pixels);
    for (size_t i = 3; i < p.rgba.size(); i += 4) p.rgba[i] = 255;
    return p;
  }

  static void Save(const Picture& p, const std::string& name) {
    const char* folder = std::getenv("TESSARO_TEXT_SHOTS");
    if (!folder || !*folder) return;
    std::string file = name;
    for (char& c : file)
      if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    std::vector<uint8_t> png;
    if (PNG_EncodeToMemory(p.rgba.data(), kW, kH, &png)) datafile::WriteFile(std::string(folder) + "/" + file + ".png", png);
  }

  // The colour of the last call that drew `text`, as the draw state held it.
  static bool ColourOf(const std::string& text, uint8_t rgb[3]) {
    for (auto c = gametest::g_Calls.rbegin(); c != gametest::g_Calls.rend(); ++c)
      if ((c->name == "draw_text" || c->name == "draw_text_ext") && c->texts.size() > 2 && c->texts[2] == text) {
        rgb[0] = uint8_t(c->colour), rgb[1] = uint8_t(c->colour >> 8), rgb[2] = uint8_t(c->colour >> 16);
        return true;
      }
    return false;
  }

  // Draws the held scene with and without `text` and checks the text against
  // its frame. `what` names the case in failures and in the saved picture.
  // The texts that share the frame (`others`) are left out of both pictures:
  // the Parts set them close to this one, and only the frame is looked at.
  void ExpectInFrame(const std::string& text, const std::string& what, const std::set<std::string>& others = {}) {
    SCOPED_TRACE(what + ": \"" + text + "\"");
    std::set<std::string> all = others;
    all.insert(text);
    gametest::g_Hidden = all;
    const Picture without = Frame();
    gametest::g_Hidden = others;
    gametest::g_Calls.clear();
    const Picture with = Frame();
    uint8_t ink[3];
    ASSERT_TRUE(ColourOf(text, ink)) << "the text was not drawn";
    gametest::g_Hidden = all;
    const Picture again = Frame();
    gametest::g_Hidden.clear();
    if (others.empty()) Save(with, what);
    ASSERT_FALSE(without.rgba.empty());
    ASSERT_EQ(without.rgba, again.rgba) << "the scene moved between frames";

    const double inkLum = Luminance(ink);
    auto framesText = [&](int x, int y) { return Contrast(Luminance(without.At(x, y)), inkLum) >= kFrameContrast; };
    std::vector<int> textPixels;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const uint8_t *a = with.At(x, y), *b = without.At(x, y);
        if (std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 48) textPixels.push_back(y * kW + x);
      }
    ASSERT_FALSE(textPixels.empty()) << "nothing of the text shows: drawn in (" << int(ink[0]) << ", " << int(ink[1])
                                     << ", " << int(ink[2]) << "), the colour under it, or hidden under other drawing";

    // The frame: the region around the text's pixels that contrasts with its ink.
    std::vector<uint8_t> region(size_t(kW) * kH, 0);
    std::vector<int> todo;
    for (int p : textPixels)
      if (framesText(p % kW, p / kW) && !region[size_t(p)]) region[size_t(p)] = 1, todo.push_back(p);
    int area = 0;
    bool open = false;
    while (!todo.empty()) {
      const int p = todo.back();
      todo.pop_back();
      ++area;
      const int x = p % kW, y = p / kW;
      if (x == 0 || y == 0 || x == kW - 1 || y == kH - 1) open = true;
      for (const auto& [dx, dy] : {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}}) {
        const int nx = x + dx, ny = y + dy;
        if (nx < 0 || ny < 0 || nx >= kW || ny >= kH) continue;
        const size_t q = size_t(ny) * kW + nx;
        if (!region[q] && framesText(nx, ny)) region[q] = 1, todo.push_back(int(q));
      }
    }
    EXPECT_FALSE(open) << "the text stands in the open room, outside any frame";
    EXPECT_LT(area, kLargestFrame) << "the text stands in the open room, outside any frame";

    int touching = 0, firstX = -1, firstY = -1;
    double worst = 1e9;
    for (int p : textPixels) {
      const int x = p % kW, y = p / kW;
      worst = std::min(worst, Contrast(Luminance(without.At(x, y)), inkLum));
      bool inside = true;
      for (int dy = -kMargin; dy <= kMargin && inside; ++dy)
        for (int dx = -kMargin; dx <= kMargin && inside; ++dx) {
          const int nx = x + dx, ny = y + dy;
          inside = nx >= 0 && ny >= 0 && nx < kW && ny < kH && region[size_t(ny) * kW + nx];
        }
      if (!inside && touching++ == 0) firstX = x, firstY = y;
    }
    EXPECT_EQ(touching, 0) << "text pixels within " << kMargin << " pixels of their frame's edge, first at (" << firstX
                           << ", " << firstY << ")";
    EXPECT_GE(worst, kReadable) << "the text's colour (" << int(ink[0]) << ", " << int(ink[1]) << ", " << int(ink[2])
                                << ") on the colour under it";
  }

  static RValue* Entry(RValue* array, int32_t i) { return &array->pArray->m_items[i]; }

  // The text that draw_text put at an instance's position in the last frame.
  std::string TextAtInstance(CInstance* inst) {
    gametest::g_Calls.clear();
    Frames(1);
    const double x = Builtin(inst, BV_x), y = Builtin(inst, BV_y);
    for (const gametest::Call& c : gametest::CallsOf("draw_text"))
      if (c.reals.at(0) == x && c.reals.at(1) == y) return c.texts.at(2);
    ADD_FAILURE() << "no text at the instance's position";
    return "";
  }
};

// The card's name and price while the mouse is elsewhere, its description
// while the mouse rests on it (drawn in whatever colour and font the drawing
// before it left), for every tier on offer.
TEST_F(TextInFrames, UpgradeCardOfEveryTier) {
  FullScene();
  const int32_t tiers = Var(upgrade, V_upgradename)->pArray->m_length;
  ASSERT_EQ(tiers, 37);
  for (int32_t tier = 0; tier < tiers; ++tier) {
    Set(upgrade, V_tier, tier);
    Hold();
    const std::string name = Text(Entry(Var(upgrade, V_upgradename), tier));
    const std::string desc = Text(Entry(Var(upgrade, V_upgradedesc), tier));
    const std::string tag = "tier " + std::to_string(tier);
    const std::string price = TextAtInstance(upgrade);
    ExpectInFrame(name, tag + " name", {price});
    ExpectInFrame(price, tag + " price", {name});
    Send(WindowEventKind::MouseMove, playscript::kUpgradeX, playscript::kUpgradeY);
    ExpectInFrame(desc, tag + " description");
  }
}

// Every quote of every stage, typed out in full in the bubble, while every
// button stands on screen.
TEST_F(TextInFrames, EveryQuote) {
  FullScene();
  RValue* quotes = Var(line, V_smugline);
  for (int32_t row = 0; row < quotes->pArray->m_length; ++row) {
    RValue* stage = Entry(quotes, row);
    for (int32_t column = 0; column < stage->pArray->m_length; ++column) {
      const std::string quote = Text(Entry(stage, column));
      if (quote.empty()) continue;  // the blank one of the last stage
      Hold();
      Set(line, V_smuglinepickx, row);
      Set(line, V_smuglinepicky, column);
      Set(line, V_smuglinecd, -10);
      Set(line, V_smugcopy, 1000);
      ExpectInFrame(quote, "quote " + std::to_string(row) + "," + std::to_string(column));
    }
  }
}

// The labels and prices of the button faces, and the cooldown's text on its card.
TEST_F(TextInFrames, ButtonFacesAndTheCooldown) {
  FullScene();
  for (const char* label : {"BUY", "SELL", "Hire Workers", "Overtime", "Sacrifice"}) ExpectInFrame(label, label);
  ExpectInFrame("Market", "Market", {"Experimentation"});
  ExpectInFrame("Experimentation", "Experimentation", {"Market"});
  for (const int32_t object : {OBJ_hireworkers, OBJ_overtime, OBJ_marketexperiment}) {
    CInstance* face = First(object);
    ASSERT_NE(face, nullptr) << object;
    ExpectInFrame(TextAtInstance(face), "price of object " + std::to_string(object));
  }
  Set(line, V_maxdecisioncd, 1e12);  // the bar stays empty while the seconds count down
  Set(line, V_decisioncd, 590);
  ExpectInFrame("10 seconds left.", "cooldown");
}

}  // namespace
