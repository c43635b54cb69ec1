// The upgrade button: its tier table, purchases along the chain with the
// repeating tiers at its end, and its face.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "Files/Code/Array.h"
#include "Files/Graphics/DrawState.h"
#include "game/GameFrame.h"
#include "support/InputMessages.h"
#include "tests/game/ButtonFixture.h"

using namespace game;
using gametest::Call;
using gametest::CallsOf;

namespace {

// Drives the button through whole frames and reads the results back from its instance variables.
// BeginUpgrades has to come first in a test, since Table, Tier, SetTier and Buy work on the button
// it begins with.
class Upgrades : public ButtonTest {
 protected:
  void BeginUpgrades() {
    Begin(OBJ_upgradebutton);
    ASSERT_NE(button, nullptr);
    Frames(1);
    Set(V_linecd, 1e9);
  }
  RValue* Table(int32_t id) { return Var(button, id); }
  // Gives -1 for a value that is no array, so a length check fails with a number instead of
  // reading pArray from another kind.
  static int32_t Length(const RValue* v) { return v->Kind() == VALUE_ARRAY ? v->pArray->m_length : -1; }
  // Checks neither the kind nor the range: v must hold an array with more than i items.
  static const RValue* At(const RValue* v, int32_t i) { return &v->pArray->m_items[i]; }
  double Tier() { return Real(button, V_tier); }
  void SetTier(double t) { SetVar(button, V_tier, t); }
  // One frame with the left button held on the button; the cooldown is cleared first.
  void Buy() {
    // A purchase leaves decisioncd at 20, so a second Buy right after the first would otherwise do
    // nothing.
    Set(V_decisioncd, 0);
    Hold(int32_t(X()), int32_t(Y()));
    Frames(1);
    // Without the release the button would go on buying in later frames, as
    // HeldClickBuysEveryTwentyFrames shows.
    Release();
  }
};

TEST_F(Upgrades, CreateBuildsTheTable) {
  BeginUpgrades();
  EXPECT_EQ(Tier(), 0.0);
  for (int32_t id : {V_upgradename, V_upgradecost, V_upgradedesc}) EXPECT_EQ(Length(Table(id)), 37) << id;
  EXPECT_EQ(Text(At(Table(V_upgradename), 0)), "Hiring Division");
  EXPECT_EQ(RValue_ToReal(At(Table(V_upgradecost), 0)), 50.0);
  EXPECT_EQ(Text(At(Table(V_upgradedesc), 9)), "Unlocks Market Experimentation. ");
  EXPECT_EQ(Text(At(Table(V_upgradedesc), 11)), "Increases worker limit by 2500");
  EXPECT_EQ(Text(At(Table(V_upgradedesc), 35)), "Increases the worker cap by 20000.");
  EXPECT_EQ(Text(At(Table(V_upgradename), 36)), "True Sight");
  EXPECT_EQ(RValue_ToReal(At(Table(V_upgradecost), 33)), 1250000.0);
  for (int32_t i : {34, 35, 36}) EXPECT_EQ(RValue_ToReal(At(Table(V_upgradetier), i)), 0.0);
  EXPECT_EQ(Real(button, V_upgrval35), 75000.0);
  EXPECT_EQ(Real(button, V_lategamelineupcharge), 0.0);
  EXPECT_EQ(Real(button, V_cost), 50.0);  // the step of the first frame
}

TEST_F(Upgrades, MoneyAtThePriceBuysOneLessDoesNot) {
  BeginUpgrades();
  Set(V_money, 49);
  gametest::g_Calls.clear();
  Buy();
  EXPECT_EQ(Tier(), 0.0);
  EXPECT_TRUE(CallsOf("audio_play_sound").empty());
  // Short of the price by 0.000005, yet it buys: the price check has a small tolerance, and paying
  // 50 leaves the money just below zero.
  Set(V_money, 50 - 0.000005);
  Buy();
  EXPECT_EQ(Tier(), 1.0);
  EXPECT_NEAR(R(V_money), -0.000005, 1e-12);
  EXPECT_EQ(R(V_hiringcdmodif), 0.5);
  EXPECT_EQ(R(V_hiringcostmodif), 0.5);
  EXPECT_EQ(R(V_decisioncd), 20.0);
  EXPECT_EQ(R(V_maxdecisioncd), 20.0);
  const auto plays = CallsOf("audio_play_sound");
  ASSERT_EQ(plays.size(), 1u);
  EXPECT_EQ(plays[0].reals, (std::vector<double>{5, 1, 0}));
}

TEST_F(Upgrades, HeldClickBuysEveryTwentyFrames) {
  BeginUpgrades();
  Set(V_money, 1e9);
  Hold(int32_t(X()), int32_t(Y()));
  std::vector<int> bought;
  double tier = Tier();
  for (int frame = 1; frame <= 45; ++frame) {
    Frames(1);
    if (Tier() != tier) bought.push_back(frame);
    tier = Tier();
  }
  // The purchase in frame 1 sets the cooldown to 20, so the next ones come in frames 21 and 41;
  // the one after would be frame 61, past the 45 run here.
  EXPECT_EQ(bought, (std::vector<int>{1, 21, 41}));
}

TEST_F(Upgrades, ClickBoxEdges) {
  BeginUpgrades();
  Set(V_money, 1e9);
  const int32_t x = int32_t(X()), y = int32_t(Y());
  struct Case {
    int32_t dx, dy;
    bool buys;
  };
  // The edges belong to the box: the corners at 64 across and 48 up or down buy, while 65 across
  // or 49 down misses.
  for (const Case& c : {Case{64, 48, true}, {-64, -48, true}, {65, 0, false}, {0, 49, false}}) {
    // A hit moves the tier on, so each case is judged from the tier it starts at: the second case
    // goes from 1 to 2.
    const double before = Tier();
    Set(V_decisioncd, 0);
    Hold(x + c.dx, y + c.dy);
    Frames(1);
    Release();
    EXPECT_EQ(Tier(), before + (c.buys ? 1 : 0)) << c.dx << "," << c.dy;
  }
}

// From tier 34 the chain alternates between 34 and 35; the fifth purchase at 35 leads to 36, which
// goes back to 34. Prices rise by 5 percent: 100000 becomes 105000 at tier 34, and 105000 * 1.05 =
// 110250 is then set for tier 35.
TEST_F(Upgrades, RepeatingTiers) {
  BeginUpgrades();
  Set(V_money, 1e12);
  SetTier(34);
  Buy();
  EXPECT_EQ(RValue_ToReal(At(Table(V_upgradecost), 34)), 105000.0);
  EXPECT_EQ(R(V_hirebasemodif), 110.0);
  EXPECT_NEAR(R(V_hiringhaulmodif), 1.2, 1e-12);
  EXPECT_EQ(R(V_money), 1e12 - 100000);
  EXPECT_EQ(Tier(), 35.0);
  // Tier 35 raises maxworkers by upgrval35, which grows by 1.2 each time; its
  // next price comes from tier 34's.
  const double adds[] = {75000, 90000, 108000, 129600, 155520, 186624, 223948};
  int bought35 = 0;
  // Seven purchases at 35 take 14 rounds: 7 at 35, 6 at 34 and 1 at 36. The limit of 20 ends the
  // loop if the tiers do not come round, and the count checked after it then fails.
  for (int round = 0; round < 20 && bought35 < 7; ++round) {
    const double tier = Tier();
    const double workers = R(V_maxworkers);
    const double div = R(V_linevisualdiv);
    Buy();
    if (tier == 35) {
      // The amounts are cut to whole numbers: 186624 * 1.2 = 223948.8 is added as 223948.
      EXPECT_EQ(R(V_maxworkers) - workers, adds[bought35]) << bought35;
      if (bought35 == 0) {
        EXPECT_EQ(RValue_ToReal(At(Table(V_upgradecost), 35)), 110250.0);
      }
      // Counted before the checks below because they look at the state after the purchase: the
      // description and upgrval35 already hold the next amount, which is adds[bought35] with the
      // new count.
      bought35++;
      EXPECT_EQ(Text(At(Table(V_upgradedesc), 35)),
                "Increases the worker cap by " + std::to_string(int64_t(Real(button, V_upgrval35))) + ".");
      // After the seventh purchase the index would be 7, one past the end of adds.
      if (bought35 < 7) {
        EXPECT_EQ(Real(button, V_upgrval35), adds[bought35]);
      }
      EXPECT_EQ(Tier(), bought35 == 5 ? 36.0 : 34.0) << bought35;
      if (bought35 == 5) {
        EXPECT_EQ(Text(At(Table(V_upgradename), 36)), "True Sight");
      }
    } else if (tier == 36) {
      EXPECT_EQ(R(V_linevisualdiv), div * 2);
      EXPECT_EQ(Tier(), 34.0);
    } else {
      EXPECT_EQ(tier, 34.0);
    }
  }
  EXPECT_EQ(bought35, 7);
}

TEST_F(Upgrades, TierEffects) {
  BeginUpgrades();
  Set(V_money, 1e12);
  // Tier 9: the market experiment button, at offsets (560, 208).
  SetTier(9);
  Buy();
  auto market = All(OBJ_marketexperiment);
  ASSERT_EQ(market.size(), 1u);
  EXPECT_EQ(Real(market[0], V_xoffset), 560.0);
  EXPECT_EQ(Real(market[0], V_yoffset), 208.0);
  // Tiers 28 and 29: the price, the sound and the cooldown only.
  for (double tier : {28.0, 29.0}) {
    SetTier(tier);
    // Runs a frame at the new tier before the values are read, so that the differences below come
    // from the purchase alone.
    Frames(1);
    const double money = R(V_money);
    const double workers = R(V_maxworkers), div = R(V_linevisualdiv), smug = R(V_smugstage);
    gametest::g_Calls.clear();
    Buy();
    EXPECT_EQ(money - R(V_money), 100000.0);
    EXPECT_EQ(Tier(), tier + 1);
    EXPECT_EQ(R(V_maxworkers), workers);
    EXPECT_EQ(R(V_linevisualdiv), div);
    EXPECT_EQ(R(V_smugstage), smug);
    EXPECT_EQ(CallsOf("audio_play_sound").size(), 1u);
    EXPECT_EQ(R(V_decisioncd), 20.0);
  }
  // Tier 31: the sacrifice button, which sets its own offsets.
  SetTier(31);
  Buy();
  auto sacrifice = All(OBJ_sacrifice);
  ASSERT_EQ(sacrifice.size(), 1u);
  EXPECT_EQ(Real(sacrifice[0], V_xoffset), 416.0);
  // Tier 32 goes on into tier 33.
  const double base = R(V_hirebasemodif);
  // Needs no SetTier, as the purchase at 31 has moved the tier to 32. This one purchase changes
  // both hirebasemodif and overtimecostmodif.
  Buy();
  EXPECT_EQ(R(V_hirebasemodif), base + 1000);
  EXPECT_EQ(R(V_overtimecostmodif), 0.05);
  EXPECT_EQ(Tier(), 33.0);
  // Tier 4 raises the sale factor; tier 7 the mascot; tier 10 the line's scale.
  for (auto [tier, id, value] : {std::tuple{4.0, V_stocksellvaluesave, 0.1}, {7.0, V_drawmascot, 1.0},
                                 {10.0, V_linevisualdiv, 5.0}, {19.0, V_smugstage, 1.0}}) {
    SetTier(tier);
    Frames(1);
    Buy();
    EXPECT_NEAR(R(id), value, 1e-12) << tier;
  }
}

TEST_F(Upgrades, Face) {
  BeginUpgrades();
  const double x = X(), y = Y();
  // Away from the button, so that it draws its name and price; with the mouse on it the
  // description is drawn instead.
  input_messages::Move(0, 0);
  Frames(1);
  Set(V_money, 50);
  Set(V_decisioncd, 0);
  Draw_SetValign(0);
  gametest::g_Calls.clear();
  tsl_Object_obj_upgradebutton_Draw_0(button, button, nullptr, 0, nullptr);
  auto alphas = CallsOf("draw_get_alpha");
  ASSERT_EQ(alphas.size(), 1u);
  EXPECT_EQ(alphas[0].alpha, 255);
  auto names = CallsOf("draw_text_ext");
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0].texts[2], "Hiring Division");
  EXPECT_EQ(names[0].reals[0], x);
  EXPECT_EQ(names[0].reals[1], y);
  EXPECT_EQ(names[0].colour, 0u);
  EXPECT_EQ(names[0].font, 1);
  auto prices = CallsOf("draw_text");
  ASSERT_EQ(prices.size(), 1u);
  EXPECT_EQ(prices[0].texts[2], "50k $");
  EXPECT_EQ(g_DrawState.valign, 0);
  EXPECT_EQ(g_DrawState.alpha, 255);

  Set(V_money, 49);
  gametest::g_Calls.clear();
  tsl_Object_obj_upgradebutton_Draw_0(button, button, nullptr, 0, nullptr);
  alphas = CallsOf("draw_get_alpha");
  ASSERT_EQ(alphas.size(), 1u);
  // A price above the money fades the face to half: 255 / 2, rounded down, is 127. The state's
  // alpha is back at 255 afterwards.
  EXPECT_EQ(alphas[0].alpha, 127);
  EXPECT_EQ(CallsOf("draw_text").at(0).alpha, 127);
  EXPECT_EQ(g_DrawState.alpha, 255);

  // The mouse on the box's edge: the description only, 45 above y.
  input_messages::Move(int32_t(x) + 64, int32_t(y));
  Frames(1);
  // Differs from the 0 the name is drawn in, so the check below can tell that the description sets
  // no colour of its own.
  Draw_SetColour(0x123456);
  gametest::g_Calls.clear();
  tsl_Object_obj_upgradebutton_Draw_0(button, button, nullptr, 0, nullptr);
  const auto descriptions = CallsOf("draw_text_ext");
  ASSERT_EQ(descriptions.size(), 1u);
  EXPECT_EQ(descriptions[0].texts[2], "Decreases hiring Cost and cooldown.");
  EXPECT_EQ(descriptions[0].reals[0], x);
  EXPECT_EQ(descriptions[0].reals[3], 15.0);
  // The wrap width, equal to the click box's 2 * 64; the 15 before it is the line separation.
  EXPECT_EQ(descriptions[0].reals[4], 128.0);
  EXPECT_EQ(descriptions[0].reals[1], y - 45);
  EXPECT_EQ(descriptions[0].colour, 0x123456u);  // the colour left by earlier drawing
  EXPECT_TRUE(CallsOf("draw_text").empty());
}

}  // namespace
