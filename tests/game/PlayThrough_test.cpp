// The game played through headless: a script of held clicks over some
// thousand frames (from a wealthy start) buys the upgrades up to the
// sacrifices, runs market experiments, hires, orders overtime, trades stock
// and sacrifices; the final state is pinned by a hash.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <string>

#include "game/GameFrame.h"
#include "support/InputMessages.h"
#include "tests/game/ButtonFixture.h"

using namespace game;

namespace {

uint64_t Fnv1a(const std::string& text) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

class PlayThrough : public ButtonTest {
 protected:
  // Holds the left button on a point for a number of frames, then lets go for one.
  void HoldFor(double x, double y, int frames) {
    Hold(int32_t(x), int32_t(y));
    Frames(frames);
    Release();
    Frames(1);
  }
  std::string State() {
    std::string out;
    char buffer[64];
    for (int32_t id : {V_money, V_linevalue, V_workers, V_maxworkers, V_linemodif, V_sacrifices, V_decisioncd,
                       V_audioon, V_hirebasemodif, V_linevisualdiv, V_movevariable}) {
      std::snprintf(buffer, sizeof buffer, "%s=%.17g\n", g_VarRefs[id - 100000].name, R(id));
      out += buffer;
    }
    std::snprintf(buffer, sizeof buffer, "tier=%.17g stickers=%zu texts=%zu\n", Real(button, V_tier),
                  All(OBJ_sticker).size(), All(OBJ_textdisplay).size());
    return out + buffer;
  }
};

TEST_F(PlayThrough, FromTheFirstUpgradeToASacrifice) {
  gametest::RoomSetup setup;
  setup.instances = {At(OBJ_buystock, 100, 50, 100003),    At(OBJ_sellstock, 200, 50, 100004),
                     At(OBJ_hireworkers, 300, 50, 100005), At(OBJ_overtime, 450, 50, 100006),
                     At(OBJ_mute, 600, 330, 100007)};
  Begin(OBJ_upgradebutton, 100, 250, setup);
  Frames(1);
  Set(V_money, 1e7);
  const double ux = X(), uy = Y();

  HoldFor(ux, uy, 200);  // tiers 0 to 9, one every 20 frames
  EXPECT_EQ(Real(button, V_tier), 10.0);
  const auto market = All(OBJ_marketexperiment);
  ASSERT_EQ(market.size(), 1u);
  EXPECT_EQ(Builtin(market[0], BV_x), 559.0);
  HoldFor(559, 207, 61);    // two market experiments
  HoldFor(299, 49, 91);     // hiring, with the faster cooldown of tier 0
  HoldFor(449, 49, 121);    // overtime
  HoldFor(199, 49, 61);     // selling
  HoldFor(99, 49, 61);      // buying
  HoldFor(ux, uy, 440);     // tiers 10 to 31
  EXPECT_EQ(Real(button, V_tier), 32.0);
  ASSERT_EQ(All(OBJ_sacrifice).size(), 1u);
  const double workers = R(V_workers);
  ASSERT_GT(workers, 0.0);
  Frames(20);               // the last purchase's cooldown runs out
  HoldFor(415, 303, 1);     // the sacrifice
  EXPECT_EQ(R(V_workers), 0.0);
  EXPECT_EQ(R(V_decisioncd), 119.0);
  EXPECT_EQ(R(V_sacrifices), 8e9 - workers);
  HoldFor(605, 335, 1);     // the sound off
  EXPECT_EQ(R(V_audioon), 0.0);
  Frames(30);

  const std::string state = State();
  const uint64_t hash = Fnv1a(state);
  EXPECT_EQ(hash, 0xb4a006affc500132ull) << state << std::hex << hash;
}

}  // namespace
