// The hire workers button.
#include "game/GameFrame.h"

TSL_EVENT(tsl_Object_obj_hireworkers_Step_0) {
  // filled by the upgrades/buttons work
}

TSL_EVENT(tsl_Object_obj_hireworkers_Step_2) {
  // filled by the upgrades/buttons work
}

TSL_EVENT(tsl_Object_obj_hireworkers_Mouse_4) {
  // filled by the upgrades/buttons work
}

TSL_EVENT(tsl_Object_obj_hireworkers_Draw_0) {
  // filled by the upgrades/buttons work
}

TSL_PRECREATE(tsl_Object_obj_hireworkers_PreCreate_0)
