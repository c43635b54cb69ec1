// A run-time error in a button's event ends the game with the unhandled-error
// report naming the event and the line.
#include <gtest/gtest.h>

#include <string>

#include "Files/Code/Error.h"
#include "game/GameFrame.h"
#include "tests/game/ButtonFixture.h"

using namespace game;

namespace {

class ButtonErrors : public ButtonTest {};

TEST_F(ButtonErrors, SellWithoutTheStickersLayerEndsTheGame) {
  gametest::RoomSetup setup;
  setup.stickersLayer = false;
  Begin(OBJ_sellstock, 200, 200, setup);
  Frames(1);
  Hold(int32_t(X()), int32_t(Y()));
  int code = -1;
  try {
    Frames(1);
  } catch (const ProcessExit& e) {
    code = e.code;
  }
  EXPECT_EQ(code, 1);
  const std::string hashes(92, '#');
  const std::string& out = m_debug.text;
  const std::string report = hashes +
                             "\nERROR in\naction number 1\nof  Step Event2\nfor object obj_sellstock:\n\n\n"
                             "instance_create_layer :: specified layer \"Stickers\" does not exist";
  EXPECT_NE(out.find(report), std::string::npos);
  EXPECT_NE(out.find("does not exist" + hashes + "\ntsl_Object_obj_sellstock_Step_2 (line 10)\n"), std::string::npos);
  EXPECT_EQ(R(V_decisioncd), 0.0);  // nothing of the sale happened
  EXPECT_EQ(R(V_money), 100.0);
}

}  // namespace
