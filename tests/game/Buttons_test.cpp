// The action buttons: buying and selling stock, hiring, overtime, market
// experiments and sacrifices, run headless with held clicks.
#include <gtest/gtest.h>

#include "Files/Code/RefString.h"
#include "game/GameFrame.h"
#include "tests/game/ButtonFixture.h"

using namespace game;
using gametest::CallsOf;

namespace {

class BuyStock : public ButtonTest {};

TEST_F(BuyStock, Probe) {
  try {
  Begin(OBJ_buystock);
  Frames(2);
  printf("button %f %f\n", X(), Y());
  Hold(199, 199);
  Frames(1);
  printf("mouse money %f linevalue %f dcd %f stickers %zu texts %zu\n", R(V_money), R(V_linevalue), R(V_decisioncd),
         All(OBJ_sticker).size(), All(OBJ_textdisplay).size());
  } catch (ProcessExit& e) { printf("exit %d\n%s\n%s\n", e.code, m_release.text.c_str(), m_debug.text.c_str()); }
}

}  // namespace
