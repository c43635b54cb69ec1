// The notification text: stands at its place in the camera view, rises with a
// growing speed, fades out over 200 steps and then goes (kept, every faded
// notification would still be stepped and drawn each frame, and the frame's
// vertices would grow with every trade). Its creator sets `text`.
#include "game/GameFrame.h"

#include "Files/Graphics/DrawState.h"
#include "Files/Run/Run_InstanceBuiltins.h"

using namespace game;

TSL_EVENT(tsl_Object_obj_textdisplay_Create_0) {
  f.Line(1);
  f.SetBuiltin(BV_x, 296);
  f.Line(2);
  f.SetBuiltin(BV_y, 180);
  f.Line(3);
  f.Set(V_xoffset, 290);
  f.Line(4);
  f.Set(V_yoffset, 180);
  f.Line(5);
  f.SetText(V_text, "");
  f.Line(6);
  f.Set(V_alpha, 1);
  f.Line(7);
  f.Set(V_vsp, 0);
}

TSL_EVENT(tsl_Object_obj_textdisplay_Step_2) {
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
  f.Line(3);
  f.Set(V_alpha, Val(*f.Own(V_alpha) - 0.005));
  f.Line(4);
  f.Set(V_vsp, Val(*f.Own(V_vsp) + Real(0.001)));
  f.Line(5);
  {
    Val vsp = f.Get(V_vsp);
    f.Set(V_yoffset, Val(*f.Own(V_yoffset) - vsp.r()));
  }
  f.Line(6);
  if (RValue_ToReal(f.Own(V_alpha)) <= 0.0) {
    f.Line(7);
    Val me = f.Call(F_This);
    Game_InstanceDestroy(f.self, f.other, 1, me.p());
  }
}

TSL_EVENT(tsl_Object_obj_textdisplay_Draw_0) {
  f.Line(1);
  Draw_SetFont(0);
  f.Line(2);
  Draw_SetColour(0x808080);
  f.Line(3);
  Draw_SetHalign(1);
  f.Line(4);
  Draw_SetAlpha(static_cast<float>(RValue_ToReal(f.Own(V_alpha))));
  f.Line(5);
  {
    Val x = f.Builtin(BV_x);
    Val y = f.Builtin(BV_y);
    Val text = f.Get(V_text);
    f.Call(F_draw_text, {x, y, text});
  }
  f.Line(6);
  Draw_SetAlpha(1.0f);
}

TSL_PRECREATE(tsl_Object_obj_textdisplay_PreCreate_0)
