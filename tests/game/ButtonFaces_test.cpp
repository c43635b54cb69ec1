// The faces of the action buttons: dimmed while the button can't be used, the
// labels and prices where they belong, and the draw state they leave.
#include <gtest/gtest.h>

#include <string>

#include "Files/Graphics/DrawState.h"
#include "game/GameFrame.h"
#include "tests/game/ButtonFixture.h"

using namespace game;
using gametest::Call;
using gametest::CallsOf;

namespace {

class Faces : public ButtonTest {
 protected:
  // Runs the draw event on the button with the draw state as the test left it;
  // gives the texts it drew.
  std::vector<Call> Draw(CompiledEvent event) {
    gametest::g_Calls.clear();
    event(button, button, nullptr, 0, nullptr);
    return CallsOf("draw_text");
  }
  static std::string Where(const Call& c) {
    return c.texts.at(2) + "@" + std::to_string(c.reals[0] - Xs) + "," + std::to_string(c.reals[1] - Ys);
  }
  void Anchor() {
    Xs = X();
    Ys = Y();
  }
  static inline double Xs = 0, Ys = 0;
};

TEST_F(Faces, BuyUsableAndDimmed) {
  Begin(OBJ_buystock);
  Frames(1);
  Anchor();
  Draw_SetAlpha(0.25f);
  Draw_SetValign(2);
  auto texts = Draw(&tsl_Object_obj_buystock_Draw_0);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(Where(texts[0]), "BUY@0.000000,-10.000000");
  EXPECT_EQ(texts[0].alpha, 255);
  EXPECT_EQ(texts[0].colour, 0xFFFFFFu);
  EXPECT_EQ(texts[0].font, 1);
  EXPECT_EQ(texts[0].halign, 1);
  EXPECT_EQ(g_DrawState.alpha, 255);
  EXPECT_EQ(g_DrawState.colour, 0xFFFFFFFFu);
  EXPECT_EQ(g_DrawState.valign, 2);  // never set by a face

  Set(V_decisioncd, 1);
  texts = Draw(&tsl_Object_obj_buystock_Draw_0);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].alpha, 127);
  const auto alphas = CallsOf("draw_get_alpha");
  ASSERT_EQ(alphas.size(), 1u);
  EXPECT_EQ(alphas[0].alpha, 127);  // the sprite's alpha: 127/255
  EXPECT_EQ(g_DrawState.alpha, 255);
}

// Whether the BUY face is usable, by the cooldown and the price within the epsilon.
TEST_F(Faces, BuyThresholds) {
  struct Case {
    double decisioncd, money, linevalue;
    bool usable;
  };
  const Case cases[] = {
      {0.00001, 100, -100, true}, {0.00002, 100, -100, false},     {0, 250, -250, true},
      {0, 250, 250.00002, false}, {0, 250, 250.000005, true},      {1, 1e9, -1, false},
  };
  Begin(OBJ_buystock);
  Frames(1);
  for (const Case& c : cases) {
    Set(V_decisioncd, c.decisioncd);
    Set(V_money, c.money);
    Set(V_linevalue, c.linevalue);
    const auto texts = Draw(&tsl_Object_obj_buystock_Draw_0);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].alpha, c.usable ? 255 : 127) << c.decisioncd << " " << c.money << " " << c.linevalue;
  }
}

TEST_F(Faces, SellAndSacrifice) {
  gametest::RoomSetup setup;
  setup.instances.push_back(At(OBJ_sacrifice, 300, 100, 100003));
  Begin(OBJ_sellstock, 200, 200, setup);
  Frames(1);
  Anchor();
  Set(V_money, -1000);  // the sell face asks for no money
  auto texts = Draw(&tsl_Object_obj_sellstock_Draw_0);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(Where(texts[0]), "SELL@0.000000,-10.000000");
  EXPECT_EQ(texts[0].alpha, 255);

  button = Find(100003);
  Anchor();
  Set(V_workers, 0);
  texts = Draw(&tsl_Object_obj_sacrifice_Draw_0);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(Where(texts[0]), "Sacrifice@0.000000,-20.000000");
  EXPECT_EQ(texts[0].alpha, 127);  // no workers: dimmed with the cooldown over
  EXPECT_EQ(texts[0].colour, 0u);
  EXPECT_EQ(g_DrawState.colour, 0xFF000000u);
  Set(V_workers, -2);
  texts = Draw(&tsl_Object_obj_sacrifice_Draw_0);
  EXPECT_EQ(texts.at(0).alpha, 255);
}

TEST_F(Faces, PricedFaces) {
  struct Case {
    int32_t object;
    CompiledEvent event;
    std::vector<std::string> labels;
  };
  const Case cases[] = {
      {OBJ_marketexperiment, &tsl_Object_obj_marketexperiment_Draw_0,
       {"Market@0.000000,-32.000000", "Experimentation@0.000000,-20.000000"}},
      {OBJ_overtime, &tsl_Object_obj_overtime_Draw_0, {"Overtime@0.000000,-20.000000"}},
      {OBJ_hireworkers, &tsl_Object_obj_hireworkers_Draw_0, {"Hire Workers@0.000000,-20.000000"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.object);
    Begin(c.object);
    Frames(1);
    Anchor();
    struct Price {
      double cost, money;
      const char* text;
      int alpha;
    };
    for (const Price& p : {Price{150, 150, "150k $", 255}, {12.5, 12.5 - 0.000005, "12.50k $", 255},
                           {-3, -3.00002, "-3k $", 127}}) {
      SetVar(button, V_cost, p.cost);
      Set(V_money, p.money);
      const auto texts = Draw(c.event);
      ASSERT_EQ(texts.size(), c.labels.size() + 1);
      for (size_t i = 0; i < c.labels.size(); ++i) EXPECT_EQ(Where(texts[i]), c.labels[i]);
      EXPECT_EQ(Where(texts.back()), std::string(p.text) + "@0.000000,0.000000");
      for (const Call& t : texts) {
        EXPECT_EQ(t.alpha, p.alpha) << p.text;
        EXPECT_EQ(t.colour, 0u);
        EXPECT_EQ(t.font, 1);
        EXPECT_EQ(t.halign, 1);
      }
      EXPECT_EQ(g_DrawState.alpha, 255);
    }
    // The cooldown dims whatever the money.
    Set(V_decisioncd, 1);
    Set(V_money, 1e9);
    EXPECT_EQ(Draw(c.event).back().alpha, 127);
    Finish();
  }
}

}  // namespace
