/*
 * Play walks the table from Script: for each step it adds the grant, holds the button for the
 * given frames, releases it and lets more frames run. Frames advance only through Run, and a
 * play-through that reaches the end returns 1545, the sum of the table's hold and after counts.
 * Steps act on the state earlier ones left, so their order and lengths matter.
 */
#include "tools/screenshot/PlayScript.h"

#include "Files/Code/RValue.h"
#include "Files/Instance/Instance.h"
#include "Files/Run/Run_Main.h"
#include "Files/Runner/Entry.h"
#include "Files/Run/Run_MainWindow.h"
#include "Linux/Window/WindowMessages.h"
#include "game/GameLinkage.h"

namespace playscript {

const std::vector<Step>& Script() {
  static const std::vector<Step> kScript = {
      {"the line runs a second", 0, 0, 0, 60, 0},
      {"sell", kSellX, kSellY, 1, 60, 0},
      {"upgrade: Hiring Division", kUpgradeX, kUpgradeY, 1, 20, 0},
      {"upgrade: Expanded Office", kUpgradeX, kUpgradeY, 1, 20, 0},
      {"hire", kHireX, kHireY, 1, 60, 0},
      {"overtime", kOvertimeX, kOvertimeY, 1, 120, 0},
      {"sell", kSellX, kSellY, 1, 60, 0},
      {"buy", kBuyX, kBuyY, 1, 60, 0},
      {"upgrades up to Market Experimentation", kUpgradeX, kUpgradeY, 160, 10, 1e7},
      {"two market experiments", kMarketX, kMarketY, 61, 1, 0},
      {"hire", kHireX, kHireY, 91, 1, 0},
      {"overtime", kOvertimeX, kOvertimeY, 121, 1, 0},
      {"upgrades up to the sacrifices", kUpgradeX, kUpgradeY, 460, 20, 0},
      {"the sacrifice", kSacrificeX, kSacrificeY, 1, 30, 0},
      {"buy", kBuyX, kBuyY, 1, 120, 0},
  };
  return kScript;
}

namespace {

void Send(WindowEventKind kind, int x, int y) { MainWindow_HandleEvent(WindowEvent::Mouse(kind, x, y, 1)); }

// Stops short once g_Running is no longer 1, so a result below frames tells Play that the game
// ended.
int Run(int frames) {
  int ran = 0;
  for (; ran < frames && g_Running == 1; ++ran) Run_MainLoopIteration();
  return ran;
}

}  // namespace

int Play(const std::function<void(size_t)>& after) {
  int total = 0;
  const std::vector<Step>& script = Script();
  for (size_t i = 0; i < script.size(); ++i) {
    const Step& s = script[i];
    if (s.grant != 0) {
      CInstance* line = Instance_Find(100001);
      if (!line) return -1;
      RValue* money = line->GetVarRef(game::V_money);
      const double now = RValue_ToReal(money);
      RValue_Free(money);
      RValue_SetReal(money, now + s.grant);
    }
    if (s.hold > 0) {
      // No frame runs between the move and the press, so both are sent before the first held
      // frame.
      Send(WindowEventKind::MouseMove, s.x, s.y);
      Send(WindowEventKind::ButtonDown, s.x, s.y);
      const int ran = Run(s.hold);
      // Sent before the check below, so the release goes out even when the game stopped during the
      // hold.
      Send(WindowEventKind::ButtonUp, s.x, s.y);
      if (ran != s.hold) return -1;
      total += ran;
    }
    if (Run(s.after) != s.after) return -1;
    total += s.after;
    if (after) after(i);
  }
  return total;
}

uint64_t PictureHash(const uint8_t* rgba, int width, int height) {
  uint64_t h = 1469598103934665603ull;
  const size_t count = size_t(width) * size_t(height);
  for (size_t i = 0; i < count; ++i)
    for (int c = 0; c < 3; ++c) {
      // The xor comes before the multiply, which wraps modulo 2^64; changing that order or the
      // order of the bytes changes the hashes.
      h ^= rgba[i * 4 + c];
      h *= 1099511628211ull;
    }
  return h;
}

}  // namespace playscript
