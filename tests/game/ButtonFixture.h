// A room with the controller and one button, driven by held mouse clicks, for
// the tests of the game's buttons. The room has no view by default, so a
// button stands at its placement less (1, 1) (the view edges read -1) and the
// mouse's window position is its room position.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Files/Room/Room.h"
#include "game/GameLinkage.h"
#include "tests/game/GameFixture.h"

class ButtonTest : public GameTest {
 protected:
  CInstance* line = nullptr;
  CInstance* button = nullptr;

  // The left button goes up again, so that no later test starts with it held.
  void TearDown() override;
  // The room with the controller and the object placed at (bx, by) (standing at (bx - 1, by - 1)).
  void Begin(int32_t object, int32_t bx = 200, int32_t by = 200, gametest::RoomSetup setup = {});
  void Set(int32_t id, double d) { SetVar(line, id, d); }
  static void SetVar(CInstance* inst, int32_t id, double d);
  double R(int32_t id) { return Real(line, id); }
  // The left button held at this room position (the window position with no view).
  static void Hold(int32_t x, int32_t y);
  static void Release();
  // Live instances of an object, in room order.
  static std::vector<CInstance*> All(int32_t object);
  static std::string TextOf(CInstance* text) { return Text(text->GetVarRef(game::V_text)); }
  // The button's position as it stands.
  double X() { return Builtin(button, game::BV_x); }
  double Y() { return Builtin(button, game::BV_y); }
};

