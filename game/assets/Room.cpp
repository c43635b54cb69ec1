// Room1: the game's only room. Its view 0 is the 640 x 360 window the camera
// moves after the stock line; the camera-anchored buttons read their place
// in the room as their place in that view, so the positions below are screen
// positions. Layers: the chart paper at the back, the stickers above it and
// the instances (the line and the buttons) in front.
//
// A layer draws its instances in the order listed here (those made while the
// game runs before them). The upgrade card's description takes the colour and
// font that the drawing before it left, so the card comes right after the
// overtime button, whose face leaves black and the label font: the description
// then reads like the card's name and price.
#include "tools/gamedata/Assets.h"

namespace gamedata {

void GameNames(std::string* project, std::string* display) {
  *project = "StockValue";
  *display = "Stock Value";
}

RoomAsset GameRoom() {
  RoomAsset r;
  r.name = "Room1";
  r.width = 640;
  r.height = 360;
  r.speed = 60;
  r.colour = 0xE8F1F4;  // the paper's colour (0xBBGGRR)
  r.viewX = 0, r.viewY = 0, r.viewW = 640, r.viewH = 360;
  r.layers = {
      {"Instances", 0, 2, -1},
      {"Stickers", 100, 2, -1},
      {"Background", 1000, 1, 12},
  };
  r.instances = {
      {1, 0, -280, "Instances"},     // obj_line: the controller places itself
      {10, 284, 100, "Instances"},   // obj_buystock, under the stock value
      {2, 356, 100, "Instances"},    // obj_sellstock
      {9, 560, 142, "Instances"},    // obj_hireworkers
      {6, 560, 274, "Instances"},    // obj_overtime (the market experiment comes at 560, 208)
      {4, 560, 60, "Instances"},     // obj_upgradebutton, top of the right column
      {3, 618, 338, "Instances"},    // obj_mute, bottom right corner
  };
  return r;
}

}  // namespace gamedata
