// The overtime button.
#include "game/GameFrame.h"

TSL_EVENT(tsl_Object_obj_overtime_Step_0) {
  // filled by the upgrades/buttons work
}

TSL_EVENT(tsl_Object_obj_overtime_Step_2) {
  // filled by the upgrades/buttons work
}

TSL_EVENT(tsl_Object_obj_overtime_Mouse_4) {
  // filled by the upgrades/buttons work
}

TSL_EVENT(tsl_Object_obj_overtime_Draw_0) {
  // filled by the upgrades/buttons work
}

TSL_PRECREATE(tsl_Object_obj_overtime_PreCreate_0)
