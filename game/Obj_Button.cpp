// The camera-anchored button: keeps an instance at its offset from the top-left
// corner of view 0's camera. The game's buttons inherit its Create and End Step.
#include "game/GameFrame.h"

using namespace game;

TSL_EVENT(tsl_Object_obj_button_Create_0) {
  f.Line(1);
  f.Set(V_xoffset, f.Builtin(BV_x));
  f.Line(2);
  f.Set(V_yoffset, f.Builtin(BV_y));
}

TSL_EVENT(tsl_Object_obj_button_Step_2) {
  f.Line(1);
  {
    Val camera = f.Builtin(BV_view_camera, 0);
    Val left = f.Call(F_camera_get_view_x, {camera});
    f.SetBuiltin(BV_x, Val(left.r() + *f.Own(V_xoffset)));
  }
  f.Line(2);
  {
    Val camera = f.Builtin(BV_view_camera, 0);
    Val top = f.Call(F_camera_get_view_y, {camera});
    f.SetBuiltin(BV_y, Val(top.r() + *f.Own(V_yoffset)));
  }
}

TSL_PRECREATE(tsl_Object_obj_button_PreCreate_0)
