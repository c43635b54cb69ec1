// The buy stock button: buys at the line's current value, which makes the
// next purchase dearer. Held over the button it drops a sticker every frame.
#include "game/ButtonActions.h"
#include "game/ButtonFaces.h"

#include "Files/Function/Function_Math.h"

using namespace game;

TSL_EVENT(tsl_Object_obj_buystock_Step_2) {
  f.Line(2);
  CallInherited(f);
  f.Line(5);
  if (!Clicked(f, 32, 16)) return;
  DropSticker(f, 8, 10, 8);
  f.Line(12);
  if (!Equal(LineGet(f, V_decisioncd), 0)) return;
  {
    Val money = LineGet(f, V_money);
    Val value = LineGet(f, V_linevalue);
    const RValue price = Real(Real_Abs(RValue_ToReal(value.p())));
    if (Compare(money, price, true) < 0) return;
  }
  f.Line(14);
  PlaySound(f, 5, 0);
  f.Line(15);
  LineSet(f, V_decisioncd, 60);
  f.Line(16);
  LineSet(f, V_maxdecisioncd, 60);
  f.Line(17);
  Val bought = LineGet(f, V_linevalue);
  LineAdd(f, V_money, bought);
  f.Line(18);
  LineStore(f, V_linevalue, Floor(f, Val(bought.r() * 1.5)));
  Notify(f, 19, 21, "You bought your stock...\nIt's price rose.");
}

TSL_EVENT(tsl_Object_obj_buystock_Draw_0) {
  DrawPlainFace(f, PlainFace::kBuy);
}

TSL_PRECREATE(tsl_Object_obj_buystock_PreCreate_0)
