// The game's objects, by index, with their parents, default sprites and
// events. The events are listed in the order of the compiled event table:
// event i of this list (counted over all objects, after the room's creation
// code at 0) is bound to code entry i, "tsl_Object_<object>_<event>".
#include "tools/gamedata/Assets.h"

namespace gamedata {

namespace {

enum Object { kTextDisplay, kLine, kSellStock, kMute, kUpgrade, kMarket, kOvertime, kSacrifice, kSticker, kHire,
              kBuyStock, kButton };
enum Sprite { kSprButton = 0, kSprUpgrade = 1, kSprSound = 10, kSprStar = 13, kSprTrade = 14 };

}  // namespace

std::vector<ObjectAsset> GameObjects() {
  const std::vector<std::string> actionButton = {"Create_0", "Step_0", "Step_2", "Mouse_4", "Draw_0", "PreCreate_0"};
  std::vector<ObjectAsset> o(12);
  o[kTextDisplay] = {"obj_textdisplay", -1, true, -1, {"Create_0", "Step_2", "Draw_0", "PreCreate_0"}};
  o[kLine] = {"obj_line", -1, true, -1,
              {"Create_0", "Step_0", "Other_74", "Draw_0", "Draw_64", "KeyPress_112", "KeyPress_27", "KeyPress_113",
               "PreCreate_0"}};
  o[kSellStock] = {"obj_sellstock", kSprTrade, true, kButton, {"Step_2", "Draw_0", "PreCreate_0"}};
  o[kMute] = {"obj_mute", kSprSound, true, -1, actionButton};
  o[kUpgrade] = {"obj_upgradebutton", kSprUpgrade, true, kButton, actionButton};
  o[kMarket] = {"obj_marketexperiment", kSprButton, true, kButton, actionButton};
  o[kOvertime] = {"obj_overtime", kSprButton, true, kButton, {"Step_0", "Step_2", "Mouse_4", "Draw_0", "PreCreate_0"}};
  o[kSacrifice] = {"obj_sacrifice", kSprButton, true, kButton, actionButton};
  o[kSticker] = {"obj_sticker", kSprStar, true, -1, {"Create_0", "Step_0", "PreCreate_0"}};
  o[kHire] = {"obj_hireworkers", kSprButton, true, kButton, {"Step_0", "Step_2", "Mouse_4", "Draw_0", "PreCreate_0"}};
  o[kBuyStock] = {"obj_buystock", kSprTrade, true, kButton, {"Step_2", "Draw_0", "PreCreate_0"}};
  o[kButton] = {"obj_button", -1, true, -1, {"Create_0", "Step_2", "PreCreate_0"}};
  return o;
}

}  // namespace gamedata
