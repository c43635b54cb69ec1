// A scripted play-through of the game in its real data file: held left clicks
// at the buttons' places in the 640 x 360 window (where Room1 puts them, the
// view's top-left corner being the window's), over some thousand frames. The
// opening is played from the starting money; a windfall then pays for the
// later upgrades, the market experiments and the sacrifice. The game's tests
// pin the state it ends in and the screenshot tool pictures it.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace playscript {

struct Step {
  const char* what;
  int x, y;      // the window position held (none when hold is 0)
  int hold;      // frames the left button is held there
  int after;     // frames run after it goes up
  double grant;  // money added before the step (0: none)
};

// Window positions of the buttons.
constexpr int kBuyX = 284, kBuyY = 100;
constexpr int kSellX = 356, kSellY = 100;
constexpr int kUpgradeX = 560, kUpgradeY = 60;
constexpr int kHireX = 560, kHireY = 142;
constexpr int kMarketX = 560, kMarketY = 208;
constexpr int kOvertimeX = 560, kOvertimeY = 274;
constexpr int kSacrificeX = 416, kSacrificeY = 304;
constexpr int kMuteX = 618, kMuteY = 338;

const std::vector<Step>& Script();

// Runs a started game through the script, calling `after` (when given) with
// each step's index once its frames have run. The frames run in all, or -1
// when the game stopped on the way.
int Play(const std::function<void(size_t)>& after = {});

// FNV-1a over the red, green and blue bytes of width x height RGBA pixels
// (the frame's alpha is left out: the picture is opaque).
uint64_t PictureHash(const uint8_t* rgba, int width, int height);

}  // namespace playscript
