// The sound toggle and the sticker.
#include <gtest/gtest.h>

#include "Files/Graphics/DrawState.h"
#include "Files/Instance/Instance.h"
#include "game/GameFrame.h"
#include "support/InputMessages.h"
#include "tests/game/ButtonFixture.h"

using namespace game;
using gametest::CallsOf;

namespace {

class Toggle : public ButtonTest {
 protected:
  void BeginToggle() {
    Begin(OBJ_mute, 100, 60);
    // Its picture (the object's sprite 0): 32 x 32 from its position.
    Frames(1);
  }
  // The diagonals drawn this frame from the toggle's top-left corner (the controller draws lines too).
  std::vector<gametest::Call> Crosses() {
    std::vector<gametest::Call> out;
    for (const auto& c : CallsOf("draw_line"))
      if (c.reals[0] == X() - 17) out.push_back(c);
    return out;
  }
  // A press and release on the toggle, one frame each.
  void Press(int32_t dx = 5, int32_t dy = 5) {
    Hold(int32_t(X()) + dx, int32_t(Y()) + dy);
    Frames(1);
    Release();
    Frames(1);
  }
};

TEST_F(Toggle, KeepsItsPlaceAndFlipsTheSwitch) {
  BeginToggle();
  EXPECT_EQ(Real(button, V_xoffset), 100.0);
  EXPECT_EQ(Real(button, V_yoffset), 60.0);
  EXPECT_EQ(X(), 99.0);  // the view edges read -1 without a camera
  EXPECT_EQ(Y(), 59.0);
  Press();
  EXPECT_EQ(R(V_audioon), 0.0);
  // The cross while the sound is off, red.
  gametest::g_Calls.clear();
  Frames(1);
  auto lines = Crosses();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].reals, (std::vector<double>{X() - 17, Y() - 17, X() + 16, Y() + 16}));
  EXPECT_EQ(lines[0].colour, 255u);
  Press();
  EXPECT_EQ(R(V_audioon), 1.0);
  gametest::g_Calls.clear();
  Frames(1);
  EXPECT_TRUE(Crosses().empty());
}

TEST_F(Toggle, HeldFlipsOnce) {
  BeginToggle();
  Hold(int32_t(X()) + 5, int32_t(Y()) + 5);
  Frames(30);
  EXPECT_EQ(R(V_audioon), 0.0);
}

TEST_F(Toggle, ValuesNearAndAwayFromTheCases) {
  BeginToggle();
  Set(V_audioon, 0.000005);
  gametest::g_Calls.clear();
  Frames(1);
  EXPECT_EQ(Crosses().size(), 1u);  // counts as 0
  Press();
  EXPECT_EQ(R(V_audioon), 1.0);
  Set(V_audioon, 2);
  gametest::g_Calls.clear();
  Frames(1);
  EXPECT_TRUE(Crosses().empty());
  Press();
  EXPECT_EQ(R(V_audioon), 2.0);
  // Outside the picture: nothing.
  Set(V_audioon, 1);
  Press(40, 5);
  EXPECT_EQ(R(V_audioon), 1.0);
}

class Sticker : public ButtonTest {};

TEST_F(Sticker, FadesInAndStaysWhileItMeetsTheView) {
  gametest::RoomSetup setup;
  setup.instances.push_back(At(OBJ_sticker, 100, 100, 100003));
  setup.instances.push_back(At(OBJ_sticker, 700, 100, 100004));  // its box misses the area
  setup.instances.push_back(At(OBJ_sticker, -33, 100, 100005));  // its right edge on the area's left edge (-1)
  setup.instances.push_back(At(OBJ_sticker, -34, 100, 100006));  // one further: gone
  Begin(-1, 0, 0, setup);
  CInstance* sticker = Find(100003);
  ASSERT_NE(sticker, nullptr);
  EXPECT_EQ(Builtin(sticker, BV_image_alpha), 0.0);
  EXPECT_EQ(Builtin(sticker, BV_image_xscale), 0.5);
  EXPECT_EQ(Builtin(sticker, BV_image_yscale), 0.5);
  Frames(1);
  EXPECT_NEAR(Builtin(sticker, BV_image_alpha), 0.01, 1e-6);
  EXPECT_EQ(Find(100004), nullptr);
  EXPECT_NE(Find(100005), nullptr);
  EXPECT_EQ(Find(100006), nullptr);
  Frames(49);
  EXPECT_NEAR(Builtin(sticker, BV_image_alpha), 0.5, 1e-4);
  Frames(100);
  EXPECT_GT(Builtin(sticker, BV_image_alpha), 1.0);  // no upper limit
}

}  // namespace
