// The sound toggle: keeps its place in the camera view, flips the controller's
// audioon on a left press and crosses itself out while the sound is off.
#include "game/ButtonActions.h"

#include "Files/Code/CompiledCode.h"
#include "Files/Graphics/DrawState.h"
#include "Files/Graphics/Draw_Sprites.h"

using namespace game;

// Takes the position it was created at as an offset from the view's corner, and adds the camera
// position to it in the later step event so that it stays put on screen. A press rewrites the
// line's audioon value and drawing reads it back, so no copy of the state is held here.
TSL_EVENT(tsl_Object_obj_mute_Create_0) {
  f.Line(1);
  f.Set(V_xoffset, f.Builtin(BV_x));
  f.Line(2);
  f.Set(V_yoffset, f.Builtin(BV_y));
}

TSL_EVENT(tsl_Object_obj_mute_Step_0) {}

TSL_EVENT(tsl_Object_obj_mute_Step_2) {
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

TSL_EVENT(tsl_Object_obj_mute_Mouse_4) {
  // Pairs a value with a case number: 1 selects case 0 and 0 selects case 1. The state is read
  // once before the switch, so one press flips it once; other values are left alone.
  static const CompiledSwitchTable kCases{{Real(1), 0}, {Real(0), 1}};
  f.Line(1);
  Val state = LineGet(f, V_audioon);
  switch (kCases.Select(state)) {
    case 0:
      f.Line(3);
      LineSet(f, V_audioon, 0);
      break;
    case 1:
      f.Line(6);
      LineSet(f, V_audioon, 1);
      break;
    default:
      break;
  }
}

TSL_EVENT(tsl_Object_obj_mute_Draw_0) {
  f.Line(1);
  Draw_Self(f.self);
  f.Line(2);
  if (Equal(LineGet(f, V_audioon), 0)) {
    f.Line(3);
    Draw_SetColour(255);
    f.Line(4);
    {
      const double x = f.Builtin(BV_x).Real();
      const double y = f.Builtin(BV_y).Real();
      // An outline around the centre: x = 100 spans 84 to 116.
      Draw_Rectangle(static_cast<float>(x - 16.0), static_cast<float>(y - 16.0), static_cast<float>(x + 16.0),
                     static_cast<float>(y + 16.0), true);
    }
    f.Line(5);
    {
      Val x = f.Builtin(BV_x);
      Val y = f.Builtin(BV_y);
      Val x1 = Val(x.r() - 17.0);
      Val y1 = Val(y.r() - 17.0);
      Val x2 = Val(x.r() + Real(16));
      Val y2 = Val(y.r() + Real(16));
      f.Call(F_draw_line, {x1, y1, x2, y2});
    }
  }
}

TSL_PRECREATE(tsl_Object_obj_mute_PreCreate_0)
