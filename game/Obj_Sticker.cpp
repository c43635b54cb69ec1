// The sticker the action buttons leave on the line: half size, fades in, and
// goes once its 64 x 64 box no longer meets the 640 x 360 area of the view.
#include "game/ButtonActions.h"

#include "Files/Run/Run_InstanceBuiltins.h"

using namespace game;

TSL_EVENT(tsl_Object_obj_sticker_Create_0) {
  f.Line(1);
  f.SetBuiltin(BV_image_xscale, 0.5);
  f.Line(2);
  f.SetBuiltin(BV_image_yscale, 0.5);
  f.Line(3);
  f.SetBuiltin(BV_image_alpha, 0.0);
}

TSL_EVENT(tsl_Object_obj_sticker_Step_0) {
  f.Line(1);
  {
    Val alpha = f.Builtin(BV_image_alpha);
    f.SetBuiltin(BV_image_alpha, Val(alpha.r() + Real(0.01)));
  }
  f.Line(2);
  Val left;
  {
    Val camera = f.Builtin(BV_view_camera, 0);
    left = f.Call(F_camera_get_view_x, {camera});
  }
  f.Line(3);
  Val top;
  {
    Val camera = f.Builtin(BV_view_camera, 0);
    top = f.Call(F_camera_get_view_y, {camera});
  }
  f.Line(4);
  bool meets;
  {
    Val x = f.Builtin(BV_x);
    Val y = f.Builtin(BV_y);
    Val x1 = Val(x.r() - 32.0);
    Val y1 = Val(y.r() - 32.0);
    Val x2 = Val(x.r() + Real(32));
    Val y2 = Val(y.r() + Real(32));
    Val right = Val(left.r() + Real(640));
    Val bottom = Val(top.r() + Real(360));
    Val result = f.Call(F_rectangle_in_rectangle, {x1, y1, x2, y2, left, top, right, bottom});
    meets = RValue_ToBool(result.p());
  }
  if (!meets) {
    f.Line(5);
    Val me = f.Call(F_This);
    Game_InstanceDestroy(f.self, f.other, 1, me.p());
  }
}

TSL_PRECREATE(tsl_Object_obj_sticker_PreCreate_0)
