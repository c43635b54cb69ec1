// The market experiment button: at a price, a ten-sided roll makes the line's
// growth rise, fall or stay.
#include "game/ButtonActions.h"
#include "game/ButtonFaces.h"

#include "Files/Function/Function_Math.h"
#include "Files/Run/Run_With.h"

using namespace game;

// Recomputes its price each step from the line's cost factor, and leaves it to PricedClickPays in
// the later step event to decide whether a press counts. A paid press starts a cooldown of 60 and
// rolls. The branches pick the text, the sticker and a signed change, which is added to the line's
// growth once at the end.
TSL_EVENT(tsl_Object_obj_marketexperiment_Create_0) {
  f.Line(5);
  CallInherited(f);
  f.Line(8);
  f.Set(V_cost, 100);
}

TSL_EVENT(tsl_Object_obj_marketexperiment_Step_0) {
  f.Line(2);
  Val factor = LineGet(f, V_marketexperimentcost);
  f.Set(V_cost, Floor(f, Val(100.0 * factor.r())));
}

TSL_EVENT(tsl_Object_obj_marketexperiment_Step_2) {
  if (!PricedClickPays(f)) return;
  f.Line(14);
  LineSet(f, V_decisioncd, 60);
  f.Line(15);
  LineSet(f, V_maxdecisioncd, 60);
  f.Line(17);
  Val marketroll = Val(Random_IntRange(1, 10));
  f.Line(18);
  Val marketchange = Val(20.0);
  f.Line(19);
  // Rolls 6 to 10 keep the change at 20, a 5 makes it 0, and 1 to 4 make it -20.
  if (Greater(marketroll, 5)) {
    Notify(f, 21, 23, "The value of your stock\nHas increased!");
    DropSticker(f, 25, 27, 7);
  } else {
    f.Line(30);
    if (Equal(marketroll, 5)) {
      f.Line(32);
      marketchange = Val(0.0);
      Notify(f, 33, 35, "....Nothing Happened.");
    } else {
      f.Line(40);
      Val made = CreateAtSelf(f, "Instances", OBJ_textdisplay);
      {
        WithBlock with(f.self, f.other, made);
        if (with.Count() > 0) {
          do {
            f.Line(42);
            // The sign flips once per instance in the block, so this relies on one being made: a
            // second pass would turn -20 back into 20.
            marketchange = Val(-marketchange.Real());
            f.Line(43);
            f.SetText(V_text, "The value of your stock\nhas decreased...");
          } while (with.Next());
        }
      }
      DropSticker(f, 45, 47, 2);
    }
  }
  f.Line(51);
  // Only a gain is scaled: a haul factor of 1.5 turns 20 into 30, while a loss stays -20.
  if (Greater(marketchange, 0)) marketchange = Floor(f, Val(marketchange.r() * LineGet(f, V_marketexperimenthaul).r()));
  f.Line(52);
  LineAdd(f, V_linemodif, marketchange);
}

TSL_EVENT(tsl_Object_obj_marketexperiment_Mouse_4) {}

TSL_EVENT(tsl_Object_obj_marketexperiment_Draw_0) {
  DrawPricedFace(f, {{14, 32, "Market"}, {15, 20, "Experimentation"}}, 16, 27);
}

TSL_PRECREATE(tsl_Object_obj_marketexperiment_PreCreate_0)
