// The upgrade button: its tier table, purchases and face.
#include "game/GameFrame.h"

TSL_EVENT(tsl_Object_obj_upgradebutton_Create_0) {
  // filled by the upgrades/buttons work
}

TSL_EVENT(tsl_Object_obj_upgradebutton_Step_0) {
  // filled by the upgrades/buttons work
}

TSL_EVENT(tsl_Object_obj_upgradebutton_Step_2) {
  // filled by the upgrades/buttons work
}

TSL_EVENT(tsl_Object_obj_upgradebutton_Mouse_4) {
  // filled by the upgrades/buttons work
}

TSL_EVENT(tsl_Object_obj_upgradebutton_Draw_0) {
  // filled by the upgrades/buttons work
}

TSL_PRECREATE(tsl_Object_obj_upgradebutton_PreCreate_0)
