// The creation code of the room Room1: the game starts in full screen.
#include "game/GameFrame.h"

using namespace game;

TSL_EVENT(tsl_Room_Room1_Create) {
  f.Line(1);
  f.Call(F_window_set_fullscreen, {Real(1)});
}
