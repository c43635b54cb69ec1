// The sacrifice button: gives every worker up to the line, which spurs its
// growth; in the last stage the final sacrifice ends the button.
#include "game/ButtonActions.h"
#include "game/ButtonFaces.h"

#include "Files/Run/Run_InstanceBuiltins.h"

using namespace game;

// Works only when pressed with the cooldown at zero and at least some workers present. It turns
// the whole workforce into growth at a tenth of its size and records it in the line's sacrifices.
// The line's laststage value then decides between leaving a sticker and running the closing steps.
TSL_EVENT(tsl_Object_obj_sacrifice_Create_0) {
  f.Line(5);
  CallInherited(f);
  f.Line(10);
  f.Set(V_xoffset, 416);
  f.Line(12);
  f.Set(V_yoffset, 304);
}

TSL_EVENT(tsl_Object_obj_sacrifice_Step_0) {}

TSL_EVENT(tsl_Object_obj_sacrifice_Step_2) {
  f.Line(5);
  CallInherited(f);
  f.Line(7);
  if (!Clicked(f, 64, 32)) return;
  f.Line(10);
  if (!Equal(LineGet(f, V_decisioncd), 0)) return;
  if (Equal(LineGet(f, V_workers), 0)) return;
  f.Line(12);
  PlaySound(f, 5, 0);
  f.Line(13);
  LineSet(f, V_decisioncd, 120);
  f.Line(14);
  LineSet(f, V_maxdecisioncd, 120);
  Notify(f, 16, 18, "The line is pleased...\n...Yet it demands more.");
  f.Line(21);
  // Saved before workers is cleared, since the two sums below still need the count.
  f.Set(V_haul, LineGet(f, V_workers));
  f.Line(22);
  // The total runs downwards: 250 workers lower sacrifices by 250, and growth then rises by 25.
  LineSub(f, V_sacrifices, f.Get(V_haul));
  f.Line(23);
  LineSet(f, V_workers, 0);
  f.Line(24);
  LineAdd(f, V_linemodif, Val(*f.Own(V_haul) / 10.0));
  f.Line(26);
  if (Equal(LineGet(f, V_laststage), 1)) {
    f.Line(28);
    PlaySound(f, 2, 1);
    f.Line(29);
    LineSet(f, V_lastsacrifice, 1);
    f.Line(30);
    {
      Val me = f.Call(F_This);
      // The function carries on after this call, so the growth jump and the muting below still
      // happen.
      Game_InstanceDestroy(f.self, f.other, 1, me.p());
    }
    f.Line(31);
    {
      RValue rise = Real(0);
      RValue_SetInt64(&rise, 10000000000000000LL);
      LineAdd(f, V_linemodif, rise);
    }
    f.Line(32);
    LineSet(f, V_audioon, 0);
  } else {
    DropSticker(f, 36, 38, 5);
  }
}

TSL_EVENT(tsl_Object_obj_sacrifice_Mouse_4) {}

TSL_EVENT(tsl_Object_obj_sacrifice_Draw_0) {
  DrawPlainFace(f, PlainFace::kSacrifice);
}

TSL_PRECREATE(tsl_Object_obj_sacrifice_PreCreate_0)
