// The faces of the six action buttons: the button's sprite with its label
// (and, on the priced buttons, the price) at full alpha while the button can
// be used now, at half alpha while it can't. Each face sets the alpha,
// horizontal alignment, font and colour it uses and ends with alpha 1.
#pragma once

#include "game/GameFrame.h"

namespace game {

enum class PlainFace { kBuy, kSell, kSacrifice };
void DrawPlainFace(Frame& f, PlainFace face);

// The label lines drawn at (x, y - offset) above the price.
struct FaceLabel {
  int32_t line;
  double offset;
  const char* text;
};
// A priced face: labels, then string(cost) + "k $" at (x, y) on priceLine,
// the closing alpha on closeLine.
void DrawPricedFace(Frame& f, std::initializer_list<FaceLabel> labels, int32_t priceLine, int32_t closeLine);

}  // namespace game
