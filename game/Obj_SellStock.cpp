// The sell stock button: sells at the line's current value, which cuts the
// line's value (less so as the sale factor grows).
#include "game/ButtonActions.h"
#include "game/ButtonFaces.h"

using namespace game;

TSL_EVENT(tsl_Object_obj_sellstock_Step_2) {
  f.Line(2);
  CallInherited(f);
  f.Line(5);
  if (!Clicked(f, 32, 16)) return;
  f.Line(8);
  if (!Equal(LineGet(f, V_decisioncd), 0)) return;
  DropSticker(f, 10, 12, 8);
  f.Line(14);
  PlaySound(f, 5, 0);
  f.Line(15);
  LineSet(f, V_decisioncd, 60);
  f.Line(16);
  LineSet(f, V_maxdecisioncd, 60);
  f.Line(17);
  LineSub(f, V_money, LineGet(f, V_linevalue));
  f.Line(18);
  {
    Val value = LineGet(f, V_linevalue);
    Val save = LineGet(f, V_stocksellvaluesave);
    Val factor = Val(0.5 + save.r());
    Val product = Val(value.r() * factor.r());
    LineStore(f, V_linevalue, Floor(f, product));
  }
  Notify(f, 21, 23, "You sold your stock...\nIt's price fell.");
}

TSL_EVENT(tsl_Object_obj_sellstock_Draw_0) {
  DrawPlainFace(f, PlainFace::kSell);
}

TSL_PRECREATE(tsl_Object_obj_sellstock_PreCreate_0)
