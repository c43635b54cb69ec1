// The action buttons: buying and selling stock, hiring, overtime, market
// experiments and sacrifices, run headless with held clicks.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "Files/Code/RefString.h"
#include "Files/Function/Function_Math.h"
#include "Platform/Random.h"
#include "game/GameFrame.h"
#include "support/InputMessages.h"
#include "tests/game/ButtonFixture.h"

using namespace game;
using gametest::CallsOf;

namespace {

// The first seed from which the draws that `wanted` makes give the outcome it wants.
int32_t SeedWhere(const std::function<bool()>& wanted) {
  for (int32_t seed = 1; seed < 200000; ++seed) {
    Random_SetSeed(seed);
    if (wanted()) return seed;
  }
  return -1;
}

// How many generator outputs were taken since the seed was set: the next
// output is compared with the seed's sequence.
int OutputsSince(int32_t seed) {
  const uint32_t next = Random_Next();
  Random_SetSeed(seed);
  for (int k = 0; k < 16; ++k)
    if (Random_Next() == next) return k;
  return -1;
}

class Buttons : public ButtonTest {
 protected:
  // Keeps the controller's own draws out of the way: no new line point and no quote pick soon.
  void Quiet() {
    Set(V_linecd, 1000);
    Set(V_smuglinecd, 1000);
  }
  // One frame with the left button held on the button's centre.
  void ClickOnce() {
    Hold(int32_t(X()), int32_t(Y()));
    Frames(1);
  }
  size_t Sounds(int sound) {
    size_t n = 0;
    for (const auto& c : CallsOf("audio_play_sound"))
      if (c.reals[0] == sound) n++;
    return n;
  }
  std::string LastText() {
    auto texts = All(OBJ_textdisplay);
    return texts.empty() ? "<none>" : TextOf(texts.back());
  }
  double StickerSprite(size_t i) { return Builtin(All(OBJ_sticker).at(i), BV_sprite_index); }
};

// ---------------------------------------------------------------------------
// BUY

TEST_F(Buttons, BuyFromTheStartValues) {
  Begin(OBJ_buystock);
  Frames(1);
  gametest::g_Calls.clear();
  const double head = R(V_movevariable);
  ClickOnce();
  EXPECT_EQ(R(V_money), 0.0);
  EXPECT_EQ(R(V_linevalue), -150.0);
  EXPECT_EQ(R(V_decisioncd), 60.0);
  EXPECT_EQ(R(V_maxdecisioncd), 60.0);
  ASSERT_EQ(All(OBJ_textdisplay).size(), 1u);
  EXPECT_EQ(LastText(), "You bought your stock...\nIt's price rose.");
  const auto stickers = All(OBJ_sticker);
  ASSERT_EQ(stickers.size(), 1u);
  EXPECT_EQ(StickerSprite(0), 8.0);
  EXPECT_EQ(Builtin(stickers[0], BV_x), head);
  EXPECT_EQ(Builtin(stickers[0], BV_y), -100.0);  // the head before the purchase
  const auto plays = CallsOf("audio_play_sound");
  ASSERT_EQ(plays.size(), 1u);
  EXPECT_EQ(plays[0].reals, (std::vector<double>{5, 1, 0}));
  // Held on: a sticker every frame, no second purchase within the cooldown.
  // (The first leaves the area of the view in its first step; the later ones
  // are put at its top edge.)
  Set(V_linevisualdiv, 1e6);
  Frames(10);
  EXPECT_EQ(All(OBJ_sticker).size(), 10u);
  EXPECT_EQ(All(OBJ_textdisplay).size(), 1u);
  EXPECT_EQ(R(V_money), 0.0);
  EXPECT_EQ(Sounds(5), 1u);
}

// The gate: the cooldown by equality within the epsilon, the money against
// abs(linevalue) by ordering within the epsilon.
TEST_F(Buttons, BuyGate) {
  struct Case {
    double decisioncd, money, linevalue;
    bool buys;
    double moneyAfter;
  };
  const Case cases[] = {
      {0.000005, 100, -100, true, 0},      {0.5, 100, -100, false, 100},
      {-1, 100, -100, false, 100},         {0, 99.999995, -100, true, -0.000005},
      {0, 99.999, -100, false, 99.999},    {0, 250, -250, true, 0},
      {0, 0, 0, true, 0},                  {0, 200, 101, true, 301},
  };
  Begin(OBJ_buystock);
  Frames(1);
  Set(V_linevisualdiv, 1e6);  // stickers at the top edge of the area stay
  for (const Case& c : cases) {
    Set(V_decisioncd, c.decisioncd);
    Set(V_money, c.money);
    Set(V_linevalue, c.linevalue);
    const size_t stickers = All(OBJ_sticker).size();
    gametest::g_Calls.clear();
    ClickOnce();
    Release();
    Frames(0);
    SCOPED_TRACE(testing::Message() << c.decisioncd << " " << c.money << " " << c.linevalue);
    EXPECT_EQ(All(OBJ_sticker).size(), stickers + 1);  // made before the gate
    EXPECT_EQ(Sounds(5), c.buys ? 1u : 0u);
    EXPECT_NEAR(R(V_money), c.moneyAfter, 1e-9);
    if (c.buys) {
      EXPECT_EQ(R(V_linevalue), std::floor(c.linevalue * 1.5));
      EXPECT_EQ(R(V_decisioncd), 60.0);
    } else {
      EXPECT_EQ(R(V_linevalue), c.linevalue);
    }
  }
}

// The click box: 32 x 16 around the button, edges inside.
TEST_F(Buttons, BuyClickBox) {
  Begin(OBJ_buystock);
  Frames(1);
  Set(V_linevisualdiv, 1e6);  // stickers at the top edge of the area stay
  const int32_t x = int32_t(X()), y = int32_t(Y());
  struct Case {
    int32_t mx, my;
    bool inside;
  };
  for (const Case& c : {Case{x + 32, y + 16, true}, {x - 32, y - 16, true}, {x + 33, y, false}, {x, y - 17, false}}) {
    const size_t before = All(OBJ_sticker).size();
    Hold(c.mx, c.my);
    Frames(1);
    Release();
    EXPECT_EQ(All(OBJ_sticker).size(), before + (c.inside ? 1 : 0)) << c.mx - x << "," << c.my - y;
  }
  // Inside without the button held: nothing.
  input_messages::Move(x, y);
  const size_t before = All(OBJ_sticker).size();
  Frames(2);
  EXPECT_EQ(All(OBJ_sticker).size(), before);
}

// ---------------------------------------------------------------------------
// SELL

TEST_F(Buttons, SellTable) {
  struct Case {
    double linevalue, save;
    int additions;  // save added this many times instead
    double gained, after;
  };
  const Case cases[] = {
      {-100, 0, 0, 100, -50},   {-101, 0, 0, 101, -51},    {-1, 0, 0, 1, -1},  {0, 0, 0, 0, 0},
      {-100, 0.1, 0, 100, -60}, {-3720, 0, 6, 3720, -4093}, {-100, 0.5, 0, 100, -100},
  };
  Begin(OBJ_sellstock);
  Frames(1);
  for (const Case& c : cases) {
    double save = c.save;
    for (int i = 0; i < c.additions; ++i) save += 0.1;
    Set(V_stocksellvaluesave, save);
    Set(V_linevalue, c.linevalue);
    Set(V_decisioncd, 0);
    Set(V_money, 10);
    gametest::g_Calls.clear();
    ClickOnce();
    Release();
    SCOPED_TRACE(testing::Message() << c.linevalue << " " << save);
    EXPECT_EQ(R(V_money), 10 + c.gained);
    EXPECT_EQ(R(V_linevalue), c.after);
    EXPECT_EQ(R(V_decisioncd), 60.0);
    EXPECT_EQ(R(V_maxdecisioncd), 60.0);
    EXPECT_EQ(LastText(), "You sold your stock...\nIt's price fell.");
    EXPECT_EQ(StickerSprite(All(OBJ_sticker).size() - 1), 8.0);
    EXPECT_EQ(Builtin(All(OBJ_sticker).back(), BV_y), c.linevalue);
    EXPECT_EQ(Sounds(5), 1u);
  }
}

TEST_F(Buttons, SellDuringTheCooldownLeavesNoTrace) {
  Begin(OBJ_sellstock);
  Frames(1);
  Set(V_decisioncd, 60);
  gametest::g_Calls.clear();
  ClickOnce();
  EXPECT_TRUE(All(OBJ_sticker).empty());
  EXPECT_TRUE(All(OBJ_textdisplay).empty());
  EXPECT_EQ(Sounds(5), 0u);
  EXPECT_EQ(R(V_money), 100.0);
}

// Held for 121 frames from a cooldown of 0: sales in frames 1, 61 and 121.
TEST_F(Buttons, SellHeldSellsOncePerCooldown) {
  Begin(OBJ_sellstock);
  Frames(1);
  Set(V_linevalue, -1);
  Set(V_linecd, 100000);
  Hold(int32_t(X()), int32_t(Y()));
  std::vector<int> sales;
  double money = R(V_money);
  for (int frame = 1; frame <= 121; ++frame) {
    Frames(1);
    if (R(V_money) != money) sales.push_back(frame);
    money = R(V_money);
  }
  EXPECT_EQ(sales, (std::vector<int>{1, 61, 121}));
}

// ---------------------------------------------------------------------------
// Prices of the priced buttons after one step phase.

TEST_F(Buttons, HirePrice) {
  struct Case {
    double workers, modif, cost;
  };
  Begin(OBJ_hireworkers);
  Frames(1);
  EXPECT_EQ(Real(button, V_cost), 9.0);
  for (const Case& c : {Case{5000, 1, 255}, {5001, 1, 755}, {1400, 0.7, 54}, {80, 1, 9}}) {
    Set(V_workers, c.workers);
    Set(V_hiringcostmodif, c.modif);
    Frames(1);
    EXPECT_EQ(Real(button, V_cost), c.cost) << c.workers << " " << c.modif;
  }
}

TEST_F(Buttons, OvertimePrice) {
  Begin(OBJ_overtime);
  Frames(1);
  EXPECT_EQ(Real(button, V_cost), 12.0);
  Set(V_linecd, 100000);
  for (auto [value, cost] : {std::pair{-1000.0, 12.0}, {-1000.000005, 12.0}, {-1000.5, 23.0}, {-1500.0, 27.0}}) {
    Set(V_linevalue, value);
    Frames(1);
    EXPECT_EQ(Real(button, V_cost), cost) << value;
  }
}

TEST_F(Buttons, MarketPrice) {
  Begin(OBJ_marketexperiment);
  EXPECT_EQ(Real(button, V_cost), 100.0);  // the create event
  Frames(1);
  EXPECT_EQ(Real(button, V_cost), 100.0);
  Set(V_marketexperimentcost, 1.5);
  Frames(1);
  EXPECT_EQ(Real(button, V_cost), 150.0);
}

// ---------------------------------------------------------------------------
// Hiring

TEST_F(Buttons, HirePlainAndBonus) {
  Begin(OBJ_hireworkers);
  Frames(1);
  Quiet();
  const int32_t plain = SeedWhere([] { return Random_IntRange(1, 5) != 1; });
  Random_SetSeed(plain);
  ClickOnce();
  EXPECT_EQ(R(V_money), 91.0);
  EXPECT_EQ(R(V_decisioncd), 90.0);
  EXPECT_EQ(R(V_maxdecisioncd), 90.0);
  EXPECT_EQ(OutputsSince(plain), 2);
  EXPECT_EQ(LastText(), "you hired \n28 new workers.");
  EXPECT_EQ(R(V_workers), 108.0);
  EXPECT_TRUE(All(OBJ_sticker).empty());

  // The bonus, from the start values again.
  Release();
  Set(V_workers, 80);
  Set(V_money, 100);
  Set(V_decisioncd, 0);
  Frames(1);
  Quiet();
  double divisor = 0;
  const int32_t bonus = SeedWhere([&divisor] {
    if (Random_IntRange(1, 5) != 1) return false;
    divisor = Random_RealRange(6, 9);
    return true;
  });
  const double n = 28 + std::floor(80 / divisor);
  ASSERT_GE(n, 36);
  ASSERT_LE(n, 41);
  Random_SetSeed(bonus);
  ClickOnce();
  EXPECT_EQ(OutputsSince(bonus), 3);
  EXPECT_EQ(LastText(), "you managed to hire \n" + std::to_string(int(n)) + " workers!");
  EXPECT_EQ(R(V_workers), 80 + n);
  EXPECT_EQ(R(V_money), 91.0);
}

TEST_F(Buttons, HireCapsAndCooldownFactor) {
  Begin(OBJ_hireworkers);
  Frames(1);
  Quiet();
  Set(V_workers, 250);
  Set(V_money, 1000);
  Random_SetSeed(SeedWhere([] { return Random_IntRange(1, 5) != 1; }));
  ClickOnce();
  EXPECT_EQ(LastText(), "you hired \n-50 new workers.");
  EXPECT_EQ(R(V_workers), 200.0);

  // The pool caps as well; a factor of 0.005 gives a cooldown of 0.
  Release();
  Set(V_decisioncd, 0);
  Set(V_workers, 100);
  Set(V_maxworkers, 100000);
  Set(V_sacrifices, 110);
  Set(V_hiringcdmodif, 0.005);
  Frames(1);
  Quiet();
  Random_SetSeed(SeedWhere([] { return Random_IntRange(1, 5) != 1; }));
  ClickOnce();
  EXPECT_EQ(LastText(), "you hired \n10 new workers.");
  EXPECT_EQ(R(V_workers), 110.0);
  EXPECT_EQ(R(V_decisioncd), 0.0);
  EXPECT_EQ(R(V_maxdecisioncd), 0.0);
}

TEST_F(Buttons, RefusedHireDrawsNothing) {
  Begin(OBJ_hireworkers);
  Frames(1);
  Quiet();
  Set(V_money, 9 - 0.001);
  gametest::g_Calls.clear();
  Random_SetSeed(7);
  ClickOnce();
  EXPECT_EQ(OutputsSince(7), 0);
  EXPECT_EQ(Sounds(5), 0u);
  EXPECT_EQ(R(V_workers), 80.0);
  // Short by less than the epsilon: hires, and the money ends just below 0.
  Set(V_money, 9 - 0.000005);
  Frames(1);
  EXPECT_NEAR(R(V_money), -0.000005, 1e-12);
  EXPECT_EQ(Sounds(5), 1u);
}

// ---------------------------------------------------------------------------
// Overtime

TEST_F(Buttons, OvertimeOutcomes) {
  struct Outcome {
    int lo, hi;  // the roll
    double riseLo, riseHi, quitLo, quitHi;
    double sticker;  // -1: none
    const char* text;
  };
  const Outcome outcomes[] = {
      {8, 10, 1.2, 2.0, 0, 0, 11, "Worker Productivity has increased\nDrasitcally!"},
      {3, 7, 0.4, 0.4, 0, 11, 3, "Worker Productivity has increased.\n "},
      {1, 2, 0, 0, 8, 15, -1, "Worker productivity hasn't increased.\n "},
  };
  for (const Outcome& o : outcomes) {
    SCOPED_TRACE(o.lo);
    Begin(OBJ_overtime);
    Frames(1);
    Quiet();
    double r = 0;
    const int32_t seed = SeedWhere([&] {
      const double roll = Random_IntRange(1, 10);
      r = Random_RealRange(0, 1);
      return roll >= o.lo && roll <= o.hi;
    });
    Random_SetSeed(seed);
    const double modif = R(V_linemodif);
    ClickOnce();
    EXPECT_EQ(OutputsSince(seed), 3);
    EXPECT_EQ(R(V_decisioncd), 120.0);
    EXPECT_EQ(R(V_money), 100 - 12.0);
    const double rise = R(V_linemodif) - modif * 0.99;  // the decay of this frame ran before the click
    EXPECT_GE(rise, o.riseLo - 1e-9);
    EXPECT_LE(rise, o.riseHi + 1e-9);
    const double quit = 80 - R(V_workers);
    EXPECT_GE(quit, o.quitLo);
    EXPECT_LE(quit, o.quitHi);
    const std::string text = LastText();
    EXPECT_EQ(text.substr(0, std::string(o.text).size()), o.text);
    if (o.lo <= 7) {
      EXPECT_EQ(text, o.text + std::to_string(int(quit)) + " workers have quit.");
    }
    if (o.sticker < 0) {
      EXPECT_TRUE(All(OBJ_sticker).empty());
    } else {
      ASSERT_EQ(All(OBJ_sticker).size(), 1u);
      EXPECT_EQ(StickerSprite(0), o.sticker);
    }
    Finish();
  }
}

// ---------------------------------------------------------------------------
// Market experiment

TEST_F(Buttons, MarketOutcomes) {
  struct Outcome {
    int lo, hi;
    double haul, change, sticker;
    const char* text;
  };
  const Outcome outcomes[] = {
      {6, 10, 1, 20, 7, "The value of your stock\nHas increased!"},
      {6, 10, 1.26, 25, 7, "The value of your stock\nHas increased!"},
      {1, 4, 1.26, -20, 2, "The value of your stock\nhas decreased..."},
      {5, 5, 1, 0, -1, "....Nothing Happened."},
  };
  for (const Outcome& o : outcomes) {
    SCOPED_TRACE(testing::Message() << o.lo << " " << o.haul);
    Begin(OBJ_marketexperiment);
    Frames(1);
    Quiet();
    Set(V_marketexperimenthaul, o.haul);
    const int32_t seed = SeedWhere([&] {
      const double roll = Random_IntRange(1, 10);
      return roll >= o.lo && roll <= o.hi;
    });
    Random_SetSeed(seed);
    ClickOnce();
    EXPECT_EQ(OutputsSince(seed), 2);
    EXPECT_EQ(R(V_money), 0.0);
    EXPECT_EQ(R(V_decisioncd), 60.0);
    EXPECT_EQ(R(V_maxdecisioncd), 60.0);
    EXPECT_EQ(R(V_linemodif), o.change);
    EXPECT_EQ(LastText(), o.text);
    if (o.sticker < 0) {
      EXPECT_TRUE(All(OBJ_sticker).empty());
    } else {
      ASSERT_EQ(All(OBJ_sticker).size(), 1u);
      EXPECT_EQ(StickerSprite(0), o.sticker);
    }
    Finish();
  }
}

// ---------------------------------------------------------------------------
// Sacrifice

TEST_F(Buttons, SacrificeFromTheStartValues) {
  Begin(OBJ_sacrifice);
  EXPECT_EQ(Real(button, V_xoffset), 416.0);
  EXPECT_EQ(Real(button, V_yoffset), 304.0);
  Frames(1);
  EXPECT_EQ(X(), 415.0);  // the view edge reads -1 without a camera
  Quiet();
  gametest::g_Calls.clear();
  ClickOnce();
  EXPECT_EQ(Real(button, V_haul), 80.0);
  ASSERT_EQ(Var(line, V_sacrifices)->Kind(), uint32_t(VALUE_REAL));
  EXPECT_EQ(R(V_sacrifices), 7999999920.0);
  EXPECT_EQ(R(V_workers), 0.0);
  EXPECT_EQ(R(V_linemodif), 8.0);
  EXPECT_EQ(R(V_decisioncd), 120.0);
  EXPECT_EQ(R(V_maxdecisioncd), 120.0);
  EXPECT_EQ(LastText(), "The line is pleased...\n...Yet it demands more.");
  ASSERT_EQ(All(OBJ_sticker).size(), 1u);
  EXPECT_EQ(StickerSprite(0), 5.0);
  EXPECT_EQ(Sounds(5), 1u);
}

TEST_F(Buttons, SacrificeRefusedWithoutWorkers) {
  Begin(OBJ_sacrifice);
  Frames(1);
  for (double workers : {0.0, 0.000005}) {
    Set(V_workers, workers);
    gametest::g_Calls.clear();
    ClickOnce();
    EXPECT_EQ(Sounds(5), 0u) << workers;
    EXPECT_EQ(R(V_decisioncd), 0.0);
    EXPECT_TRUE(All(OBJ_textdisplay).empty());
    EXPECT_TRUE(All(OBJ_sticker).empty());
  }
  // A negative count is accepted.
  Set(V_workers, -3);
  Set(V_money, -50);
  ClickOnce();
  EXPECT_EQ(R(V_sacrifices), 8000000003.0);
  EXPECT_NEAR(R(V_linemodif), -0.3, 1e-12);
}

TEST_F(Buttons, FinalSacrifice) {
  Begin(OBJ_sacrifice);
  Frames(1);
  Quiet();
  Set(V_sacrifices, 1);
  Set(V_workers, 1);
  Set(V_laststage, 1);
  gametest::g_Calls.clear();
  ClickOnce();
  EXPECT_EQ(R(V_sacrifices), 0.0);
  EXPECT_DOUBLE_EQ(R(V_linemodif), 0.1 + 1e16);
  EXPECT_EQ(R(V_lastsacrifice), 1.0);
  EXPECT_EQ(R(V_audioon), 0.0);
  EXPECT_TRUE(All(OBJ_sticker).empty());
  EXPECT_EQ(LastText(), "The line is pleased...\n...Yet it demands more.");
  const auto plays = CallsOf("audio_play_sound");
  ASSERT_EQ(plays.size(), 2u);
  EXPECT_EQ(plays[1].reals, (std::vector<double>{2, 1, 1}));
  EXPECT_TRUE(All(OBJ_sacrifice).empty());
  EXPECT_EQ(Find(100002), nullptr);
}

// The cooldown gate of every button, its end step run directly with the left
// button held on it: within the epsilon of 0 it acts; 0.5 and -1 block.
TEST_F(Buttons, CooldownGateOfEveryButton) {
  struct Case {
    int32_t object;
    CompiledEvent event;
  };
  const Case buttons[] = {
      {OBJ_buystock, &tsl_Object_obj_buystock_Step_2},     {OBJ_sellstock, &tsl_Object_obj_sellstock_Step_2},
      {OBJ_hireworkers, &tsl_Object_obj_hireworkers_Step_2}, {OBJ_overtime, &tsl_Object_obj_overtime_Step_2},
      {OBJ_marketexperiment, &tsl_Object_obj_marketexperiment_Step_2},
      {OBJ_sacrifice, &tsl_Object_obj_sacrifice_Step_2},
  };
  for (const Case& b : buttons) {
    SCOPED_TRACE(b.object);
    Begin(b.object);
    Set(V_decisioncd, 1e9);
    Frames(1);  // the button in its place, its price set
    Hold(int32_t(X()), int32_t(Y()));
    Frames(1);  // held; the cooldown blocks
    for (auto [cooldown, acts] : {std::pair{0.5, false}, {-1.0, false}, {0.000005, true}}) {
      Set(V_decisioncd, cooldown);
      Set(V_money, 1000);
      Set(V_workers, 80);
      gametest::g_Calls.clear();
      b.event(button, button, nullptr, 0, nullptr);
      EXPECT_EQ(Sounds(5), acts ? 1u : 0u) << cooldown;
      EXPECT_EQ(R(V_decisioncd) != cooldown, acts) << cooldown;
    }
    Finish();
  }
}

// Two overlapping buttons under a held mouse: the first to run its end step
// acts; the other is held back by the cooldown in the same frame.
TEST_F(Buttons, OverlappingButtonsShareTheCooldown) {
  gametest::RoomSetup setup;
  setup.instances.push_back(At(OBJ_sellstock, 200, 200, 100003));
  Begin(OBJ_buystock, 200, 200, setup);
  Frames(1);
  gametest::g_Calls.clear();
  ClickOnce();
  EXPECT_EQ(Sounds(5), 1u);
  EXPECT_EQ(All(OBJ_textdisplay).size(), 1u);
  EXPECT_EQ(R(V_decisioncd), 60.0);
}

}  // namespace
