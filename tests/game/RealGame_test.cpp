// The game in the data file the build makes, with the compiled game attached:
// its references linked at load, the controller's first state, the first
// frame's step and interface, and a whole play-through by clicks at the
// buttons' places in the window, its final state and picture pinned by hashes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "Files/Code/Function.h"
#include "Files/Graphics/Graphics_Support.h"
#include "Files/Graphics_API/GR_D3D.h"
#include "Files/Room/Room.h"
#include "Files/Variable/Variable.h"
#include "Platform/MemoryManager.h"
#include "game/GameFrame.h"
#include "support/DeviceSkip.h"
#include "tests/game/GameFixture.h"
#include "tools/screenshot/PlayScript.h"

using namespace game;
using gametest::CallsOf;

namespace {

class RealGame : public GameTest {
 protected:
  void StartReal() {
    m_finished = false;
    ASSERT_TRUE(gametest::StartGame(TESSARO_GAME_DATA, true)) << m_release.text;
    line = Controller();
    ASSERT_NE(line, nullptr);
  }
  double R(int32_t id) { return Real(line, id); }
  static int32_t Length(const RValue* v) { return v->Kind() == VALUE_ARRAY ? v->pArray->m_length : -1; }
  static RValue* At(RValue* v, int32_t i) { return &v->pArray->m_items[i]; }
  static std::vector<CInstance*> All(int32_t object) {
    std::vector<CInstance*> out;
    for (CInstance* i = g_RunRoom->m_Active.first; i; i = i->m_pNext)
      if (i->IsLive() && i->m_objectIndex == object) out.push_back(i);
    return out;
  }
  CInstance* line = nullptr;
};

TEST_F(RealGame, LoadLinksEveryReference) {
  StartReal();
  for (int i = 0; i < kGameVariableCount; ++i) EXPECT_EQ(g_VarRefs[i].id, 100000 + i) << g_VarRefs[i].name;
  EXPECT_EQ(g_VarRefs[V_linevalue - 100000].id, 100020);
  EXPECT_EQ(g_VarRefs[V_yoffset - 100000].id, 100057);
  for (int i = kGameVariableCount; i < kVarRefCount; ++i) {
    EXPECT_GE(g_VarRefs[i].id, 0) << g_VarRefs[i].name;
    EXPECT_EQ(g_VarRefs[i].id, Variable_BuiltIn_Find(g_VarRefs[i].name)) << g_VarRefs[i].name;
  }
  for (int i = 0; i < kBuiltinRefCount; ++i) {
    ASSERT_GE(g_BuiltinRefs[i].index, 0) << g_BuiltinRefs[i].name;
    EXPECT_STREQ(Function_GetRow(g_BuiltinRefs[i].index)->name, g_BuiltinRefs[i].name);
  }
  for (int i = 0; i < kEventCount; ++i) EXPECT_EQ(g_EventTable[i].codeId->id, 100000 + i) << g_EventTable[i].name;
  EXPECT_EQ(g_StackTraceHead, nullptr);
}

TEST_F(RealGame, StartsWithTheControllersStateTheIntroAndFullScreen) {
  StartReal();
  EXPECT_EQ(Builtin(line, BV_x), 0.0);
  EXPECT_EQ(Builtin(line, BV_y), -280.0);
  RValue* a = Var(line, V_linearray);
  ASSERT_EQ(Length(a), 6);
  EXPECT_EQ(At(a, 0)->Kind(), uint32_t(VALUE_REAL));
  EXPECT_EQ(At(a, 0)->val, 0.0);
  for (int i = 1; i < 6; ++i) EXPECT_EQ(RValue_ToReal(At(a, i)), -100.0) << i;
  EXPECT_EQ(R(V_arrayaddvar), 5.0);
  ASSERT_EQ(Var(line, V_sacrifices)->Kind(), uint32_t(VALUE_INT64));
  EXPECT_EQ(Var(line, V_sacrifices)->v64, 8000000000LL);
  RValue* quotes = Var(line, V_smugline);
  ASSERT_EQ(Length(quotes), 3);
  EXPECT_EQ(Length(At(quotes, 0)), 15);
  EXPECT_EQ(Length(At(quotes, 1)), 14);
  EXPECT_EQ(Length(At(quotes, 2)), 14);
  EXPECT_EQ(At(At(quotes, 2), 0)->Kind(), uint32_t(VALUE_STRING));
  EXPECT_EQ(Text(At(At(quotes, 2), 0)), "");
  EXPECT_EQ(Text(At(At(quotes, 0), 8)), "Buy High, Sell Low...\nFeel the Flow!         \n...Wait.");
  // The intro music from the create event, full screen from Room1's creation code.
  const auto plays = CallsOf("audio_play_sound");
  ASSERT_EQ(plays.size(), 1u);
  EXPECT_EQ(plays[0].reals, (std::vector<double>{4, 1, 0}));
  const auto fullscreen = CallsOf("window_set_fullscreen");
  ASSERT_EQ(fullscreen.size(), 1u);
  EXPECT_EQ(fullscreen[0].reals, std::vector<double>{1});
}

TEST_F(RealGame, FirstFrameMovesTheLineAndCameraAndDrawsTheInterface) {
  StartReal();
  gametest::g_Calls.clear();
  ASSERT_EQ(Frames(1), 1);
  const double x = Builtin(line, BV_x), y = Builtin(line, BV_y);
  EXPECT_FLOAT_EQ(float(x), 0.064f);
  EXPECT_FLOAT_EQ(float(y), -278.38f);
  EXPECT_FLOAT_EQ(float(ViewX()), float(x - 360));
  EXPECT_FLOAT_EQ(float(ViewY()), float(y - 180));
  // The buttons stand at their places in the view after the end step.
  const struct {
    int32_t id, object, x, y;
  } kButtons[] = {{100002, OBJ_buystock, playscript::kBuyX, playscript::kBuyY},
                  {100003, OBJ_sellstock, playscript::kSellX, playscript::kSellY},
                  {100004, OBJ_hireworkers, playscript::kHireX, playscript::kHireY},
                  {100005, OBJ_overtime, playscript::kOvertimeX, playscript::kOvertimeY},
                  {100006, OBJ_upgradebutton, playscript::kUpgradeX, playscript::kUpgradeY}};
  for (const auto& b : kButtons) {
    CInstance* button = Find(b.id);
    ASSERT_NE(button, nullptr) << b.id;
    EXPECT_EQ(button->m_objectIndex, b.object);
    EXPECT_FLOAT_EQ(float(Builtin(button, BV_x)), float(ViewX() + b.x)) << b.id;
    EXPECT_FLOAT_EQ(float(Builtin(button, BV_y)), float(ViewY() + b.y)) << b.id;
  }
  std::vector<std::string> texts;
  for (const gametest::Call& c : CallsOf("draw_text")) texts.push_back(c.texts.at(2));
  for (const char* expected : {"80/200", "100k $", "100k", "Stock Value"})
    EXPECT_NE(std::find(texts.begin(), texts.end(), expected), texts.end()) << expected;
  // The people left are shown once the sacrifice button is there (the play-through sees it).
  EXPECT_EQ(std::find(texts.begin(), texts.end(), "8000000000 Left"), texts.end());
  EXPECT_EQ(CallsOf("draw_line").size(), 4u);
}

// The scripted play-through on the real data file: every step leaves its mark,
// and the state and picture it ends in are pinned.
TEST_F(RealGame, PlayThroughToASacrifice) {
  StartReal();
  CInstance* upgrade = Find(100006);
  ASSERT_NE(upgrade, nullptr);
  ASSERT_EQ(upgrade->m_objectIndex, OBJ_upgradebutton);
  // The state after each step of the script.
  struct Mark {
    std::string what;
    double tier, money, workers;
    size_t stickers;
  };
  std::vector<Mark> marks;
  bool leftShown = false;
  const int frames = playscript::Play([&](size_t step) {
    marks.push_back({playscript::Script()[step].what, Real(upgrade, V_tier), R(V_money), R(V_workers),
                     All(OBJ_sticker).size()});
    for (const gametest::Call& c : CallsOf("draw_text")) leftShown = leftShown || c.texts.at(2) == "8000000000 Left";
    gametest::g_Calls.clear();
  });
  ASSERT_EQ(frames, 1545);
  ASSERT_EQ(marks.size(), playscript::Script().size());
  std::string log;
  for (const Mark& m : marks)
    log += m.what + ": tier " + std::to_string(m.tier) + " money " + std::to_string(m.money) + " workers " +
           std::to_string(m.workers) + " stickers " + std::to_string(m.stickers) + "\n";
  SCOPED_TRACE(log);
  auto after = [&](const char* what, int nth = 1) -> const Mark& {
    for (const Mark& m : marks)
      if (m.what == what && --nth == 0) return m;
    ADD_FAILURE() << "no step " << what;
    return marks.front();
  };
  // The opening is played from the starting money: a sale, two upgrades, a hire.
  EXPECT_GT(after("sell").money, 100.0);
  EXPECT_EQ(after("upgrade: Hiring Division").tier, 1.0);
  EXPECT_EQ(after("upgrade: Expanded Office").tier, 2.0);
  EXPECT_GT(after("hire").workers, 80.0);
  // The market experiment is unlocked at its place in the view and used twice.
  EXPECT_EQ(after("upgrades up to Market Experimentation").tier, 10.0);
  EXPECT_EQ(after("two market experiments").stickers, after("upgrades up to Market Experimentation").stickers + 2);
  const auto market = All(OBJ_marketexperiment);
  ASSERT_EQ(market.size(), 1u);
  EXPECT_FLOAT_EQ(float(Builtin(market[0], BV_x)), float(ViewX() + playscript::kMarketX));
  EXPECT_FLOAT_EQ(float(Builtin(market[0], BV_y)), float(ViewY() + playscript::kMarketY));
  // The sacrifices are bought (the people left shown) and one is made.
  EXPECT_GE(after("upgrades up to the sacrifices").tier, 32.0);
  EXPECT_TRUE(leftShown);
  ASSERT_EQ(All(OBJ_sacrifice).size(), 1u);
  const double workersBefore = after("upgrades up to the sacrifices").workers;
  ASSERT_GT(workersBefore, 0.0);
  EXPECT_EQ(R(V_workers), 0.0);
  EXPECT_EQ(RValue_ToReal(Var(line, V_sacrifices)), 8e9 - workersBefore);

  std::string state;
  char buffer[96];
  for (int32_t id : {V_money, V_linevalue, V_workers, V_maxworkers, V_linemodif, V_sacrifices, V_decisioncd,
                     V_audioon, V_hirebasemodif, V_linevisualdiv, V_movevariable, V_arrayaddvar}) {
    std::snprintf(buffer, sizeof buffer, "%s=%.17g\n", g_VarRefs[id - 100000].name, R(id));
    state += buffer;
  }
  std::snprintf(buffer, sizeof buffer, "tier=%.17g stickers=%zu texts=%zu\n", Real(upgrade, V_tier),
                All(OBJ_sticker).size(), All(OBJ_textdisplay).size());
  state += buffer;
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : state) h = (h ^ c) * 1099511628211ull;
  EXPECT_EQ(h, 0x805f55ae8c00dd33ull) << state << std::hex << h;

  // The last frame as drawn (tessaro_screenshot writes the same picture as
  // docs/screenshot.png and prints this hash).
  if (!g_GR.device || g_GR.device->IsNull()) SKIP_WITHOUT_DEVICE() << "no OpenGL device here: nothing is drawn";
  int w = 0, hgt = 0;
  uint8_t* pixels = GR_ReadPixels(640, 360, 0, 0, &w, &hgt);
  ASSERT_NE(pixels, nullptr);
  ASSERT_EQ(w, 640);
  ASSERT_EQ(hgt, 360);
  const uint64_t picture = playscript::PictureHash(pixels, w, hgt);
  MEM_FREE(pixels);
  EXPECT_EQ(picture, 0xde8f70ec9068fa59ull) << std::hex << picture;
}

}  // namespace
