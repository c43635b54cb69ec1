// Preview: a picture of a moment of play, composed from the built assets at
// the places the game draws them, for judging the look without running the
// game (tessaro_gamedata --preview FILE.png).
#pragma once

#include "tools/gamedata/Assets.h"

namespace gamedata {

Canvas ComposePreview(const GameAssets& assets);

}  // namespace gamedata
