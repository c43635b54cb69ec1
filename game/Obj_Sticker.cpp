// The sticker the action buttons leave on the line.
#include "game/GameFrame.h"

TSL_EVENT(tsl_Object_obj_sticker_Create_0) {
  // filled by the upgrades/buttons work
}

TSL_EVENT(tsl_Object_obj_sticker_Step_0) {
  // filled by the upgrades/buttons work
}

TSL_PRECREATE(tsl_Object_obj_sticker_PreCreate_0)
