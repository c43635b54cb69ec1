// The game's fonts, rasterized from DejaVu Sans when the data file is built:
// 0 the counters and notifications, 1 the labels, prices and quotes, 2 the
// stock value's title.
#include "tools/gamedata/Assets.h"

namespace gamedata {

std::vector<FontAsset> GameFonts(const AssetContext& context) {
  return {
      {"fnt_main", context.Font("DejaVuSans.ttf"), 14},
      {"fnt_small", context.Font("DejaVuSans.ttf"), 12},
      {"fnt_title", context.Font("DejaVuSans-Bold.ttf"), 26},
  };
}

}  // namespace gamedata
