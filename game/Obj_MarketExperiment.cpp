// The market experiment button.
#include "game/GameFrame.h"

TSL_EVENT(tsl_Object_obj_marketexperiment_Create_0) {
  // filled by the upgrades/buttons work
}

TSL_EVENT(tsl_Object_obj_marketexperiment_Step_0) {
  // filled by the upgrades/buttons work
}

TSL_EVENT(tsl_Object_obj_marketexperiment_Step_2) {
  // filled by the upgrades/buttons work
}

TSL_EVENT(tsl_Object_obj_marketexperiment_Mouse_4) {
  // filled by the upgrades/buttons work
}

TSL_EVENT(tsl_Object_obj_marketexperiment_Draw_0) {
  // filled by the upgrades/buttons work
}

TSL_PRECREATE(tsl_Object_obj_marketexperiment_PreCreate_0)
