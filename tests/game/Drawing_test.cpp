// What the controller draws: the stock line in the room and the interface
// over it, seen through the drawing calls it makes (and the draw colour at
// each call).
#include <gtest/gtest.h>

#include <string>

#include "Files/Code/Array.h"
#include "game/GameFrame.h"
#include "tests/game/GameFixture.h"

using namespace game;
using gametest::Call;
using gametest::CallsOf;

namespace {

constexpr uint32_t kRed = 255, kGreen = 32768;

class Drawing : public GameTest {
 protected:
  CInstance* line = nullptr;
  void Begin(const gametest::RoomSetup& setup = {}) {
    Start(setup);
    line = GameTest::Controller();
    ASSERT_NE(line, nullptr);
  }
  void SetReal(int32_t id, double d) {
    RValue_Free(Var(line, id));
    RValue_SetReal(Var(line, id), d);
  }
  void SetLine(const std::vector<double>& values) {
    RValue_Free(Var(line, V_linearray));
    RValue_SetUndefined(Var(line, V_linearray));
    for (size_t i = 0; i < values.size(); ++i) RValue_SetReal(Array_GetForWrite(Var(line, V_linearray), int32_t(i)), values[i]);
    SetReal(V_arrayaddvar, double(values.size() - 1));
  }
  // One frame with the line clock held and the calls of that frame only.
  void DrawFrame() {
    SetReal(V_linecd, 100);
    gametest::g_Calls.clear();
    Frames(1);
  }
  // The texts drawn this frame, as "text@x,y".
  std::vector<std::string> Texts() {
    std::vector<std::string> out;
    for (const Call& c : CallsOf("draw_text"))
      if (c.texts.at(2) != "Sacrifice")  // the sacrifice button's own face
      out.push_back(c.texts.at(2) + "@" + std::to_string(int(c.reals[0])) + "," + std::to_string(int(c.reals[1])));
    return out;
  }
  const Call* TextAt(int x, int y) {
    static Call found;
    for (const Call& c : CallsOf("draw_text"))
      if (int(c.reals[0]) == x && int(c.reals[1]) == y) return &(found = c);
    return nullptr;
  }
};

TEST_F(Drawing, FirstFrameDrawsFourSegments) {
  Begin();
  DrawFrame();
  const auto lines = CallsOf("draw_line");
  ASSERT_EQ(lines.size(), 4u);
  // Newest first from movevariable, 4 pixels per point; all level: green.
  EXPECT_EQ(lines[0].reals, (std::vector<double>{4, -100, 0, -100}));
  EXPECT_EQ(lines[3].reals, (std::vector<double>{-8, -100, -12, -100}));
  for (const Call& c : lines) EXPECT_EQ(c.colour, kGreen);
  EXPECT_EQ(Var(line, V_point)->pArray->m_length, 5);
}

TEST_F(Drawing, SegmentColourFollowsTheDirection) {
  Begin();
  // Newest first: 3 after 5.000005 (level within the epsilon) after 5 after 0.
  SetLine({0, 0, 5, 5.000005, 3, 3.5});
  SetReal(V_linevisualdiv, 2);
  SetReal(V_movevariable, 100);
  DrawFrame();
  const auto lines = CallsOf("draw_line");
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].colour, kRed);    // 3.5 below 3 on screen: the line goes down
  EXPECT_EQ(lines[1].colour, kGreen);  // 3 after 5.000005
  EXPECT_EQ(lines[2].colour, kGreen);  // 5.000005 after 5: within the epsilon
  EXPECT_EQ(lines[3].colour, kRed);    // 5 after 0
  EXPECT_EQ(lines[0].reals, (std::vector<double>{100, 1.75, 96, 1.5}));
  EXPECT_EQ(lines[3].reals, (std::vector<double>{88, 2.5, 84, 0}));
}

TEST_F(Drawing, AtMost150Points) {
  Begin();
  std::vector<double> values(400);
  for (size_t i = 0; i < values.size(); ++i) values[i] = double(i % 7);
  SetLine(values);
  SetReal(V_movevariable, 1600);
  DrawFrame();
  const auto lines = CallsOf("draw_line");
  ASSERT_EQ(lines.size(), 149u);
  EXPECT_EQ(lines.back().reals[2], 1600 - 596);
  EXPECT_EQ(Var(line, V_point)->pArray->m_length, 150);
  // Fewer points later: point keeps its length, and the old entries are drawn too.
  SetLine({0, 1, 2});
  DrawFrame();
  EXPECT_EQ(CallsOf("draw_line").size(), 149u);
}

TEST_F(Drawing, InterfaceAtStart) {
  gametest::RoomSetup setup;
  setup.instances.push_back(GameTest::At(OBJ_sacrifice, 10, 10, 100002));
  Begin(setup);
  DrawFrame();
  const std::vector<std::string> texts = Texts();
  EXPECT_EQ(texts, (std::vector<std::string>{"80/200@25,105", "100k $@5,125", "8000000000 Left@5,85",
                                             "Stock Value@320,2", "100k@320,45", "@90,240"}));
  EXPECT_EQ(TextAt(25, 105)->colour, 0u);
  EXPECT_EQ(TextAt(25, 105)->halign, 0);
  EXPECT_EQ(TextAt(5, 85)->colour, uint32_t(173 | 84 << 8 | 40 << 16));
  EXPECT_EQ(TextAt(320, 2)->colour, kGreen);
  EXPECT_EQ(TextAt(320, 2)->halign, 1);
  EXPECT_EQ(TextAt(90, 240)->colour, 0u);
  EXPECT_EQ(TextAt(90, 240)->alpha, 255);
}

TEST_F(Drawing, InterfaceTexts) {
  Begin();
  struct Case {
    int32_t id;
    double value;
    int x, y;
    const char* text;
  };
  for (const Case& c : {Case{V_money, 12.5, 5, 125, "12.50k $"}, Case{V_linevalue, 0, 320, 45, "0k"},
                        Case{V_linevalue, -2.25, 320, 45, "2.25k"}, Case{V_decisioncd, 61, 128, 300, "2 seconds left."},
                        Case{V_decisioncd, 60, 128, 300, "1 seconds left."}}) {
    SetReal(c.id, c.value);  // the cooldown is counted down by the step before the draw
    DrawFrame();
    const Call* t = TextAt(c.x, c.y);
    ASSERT_NE(t, nullptr) << c.text;
    EXPECT_EQ(t->texts[2], c.text);
  }
  SetReal(V_decisioncd, 0);
  DrawFrame();
  EXPECT_EQ(TextAt(128, 300), nullptr);
  // The quote types out: 2.8 characters show 2.
  SetReal(V_smuglinecd, 300);
  SetReal(V_smugcopy, 2.8);
  DrawFrame();
  ASSERT_NE(TextAt(90, 240), nullptr);
  EXPECT_EQ(TextAt(90, 240)->texts[2], "Th");
}

// A cooldown length of 0 makes the bar's share not a number: the bar is left
// out and the rest of the interface is drawn.
TEST_F(Drawing, ZeroCooldownLengthDrawsOn) {
  Begin();
  for (double cooldown : {0.0, 30.0}) {
    SetReal(V_maxdecisioncd, 0);
    SetReal(V_decisioncd, cooldown);
    DrawFrame();
    EXPECT_NE(TextAt(90, 240), nullptr) << cooldown;
  }
}

TEST_F(Drawing, AfterTheFirstSacrificeOnlyTheValueRemains) {
  gametest::RoomSetup setup;
  setup.instances.push_back(GameTest::At(OBJ_sacrifice, 10, 10, 100002));
  Begin(setup);
  SetReal(V_lastsacrifice, 1);
  DrawFrame();
  EXPECT_EQ(Texts(), (std::vector<std::string>{"8000000000 Left@5,85", "Stock Value@320,2", "100k@320,45"}));
}

}  // namespace
