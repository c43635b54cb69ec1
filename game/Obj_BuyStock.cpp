// The buy stock button.
#include "game/GameFrame.h"

TSL_EVENT(tsl_Object_obj_buystock_Step_2) {
  // filled by the upgrades/buttons work
}

TSL_EVENT(tsl_Object_obj_buystock_Draw_0) {
  // filled by the upgrades/buttons work
}

TSL_PRECREATE(tsl_Object_obj_buystock_PreCreate_0)
