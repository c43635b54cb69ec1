// The sacrifice button.
#include "game/GameFrame.h"

TSL_EVENT(tsl_Object_obj_sacrifice_Create_0) {
  // filled by the upgrades/buttons work
}

TSL_EVENT(tsl_Object_obj_sacrifice_Step_0) {
  // filled by the upgrades/buttons work
}

TSL_EVENT(tsl_Object_obj_sacrifice_Step_2) {
  // filled by the upgrades/buttons work
}

TSL_EVENT(tsl_Object_obj_sacrifice_Mouse_4) {
  // filled by the upgrades/buttons work
}

TSL_EVENT(tsl_Object_obj_sacrifice_Draw_0) {
  // filled by the upgrades/buttons work
}

TSL_PRECREATE(tsl_Object_obj_sacrifice_PreCreate_0)
