// The sound toggle.
#include "game/GameFrame.h"

TSL_EVENT(tsl_Object_obj_mute_Create_0) {
  // filled by the upgrades/buttons work
}

TSL_EVENT(tsl_Object_obj_mute_Step_0) {
  // filled by the upgrades/buttons work
}

TSL_EVENT(tsl_Object_obj_mute_Step_2) {
  // filled by the upgrades/buttons work
}

TSL_EVENT(tsl_Object_obj_mute_Mouse_4) {
  // filled by the upgrades/buttons work
}

TSL_EVENT(tsl_Object_obj_mute_Draw_0) {
  // filled by the upgrades/buttons work
}

TSL_PRECREATE(tsl_Object_obj_mute_PreCreate_0)
