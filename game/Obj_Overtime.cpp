// The overtime button: a price from the workforce and the line's height, then
// a ten-sided roll decides how much the line's growth rises and how many
// workers quit.
#include "game/ButtonActions.h"
#include "game/ButtonFaces.h"

#include "Files/Code/GC.h"
#include "Files/Function/Function_Math.h"

using namespace game;

// Rebuilds its price each step from the current workforce and line value, so the later step event
// charges an up-to-date cost. A paid press fixes the cooldown, then the roll sets two numbers, a
// growth boost and a count of quitters. Both are applied to the line after the branches, whichever
// one ran.
TSL_EVENT(tsl_Object_obj_overtime_Step_0) {
  f.Line(1);
  {
    Val workers = LineGet(f, V_workers);
    // Both roundings go down: 130 workers make 3 groups, and a factor of 0.5 turns them into 1,
    // for a price of 11.
    Val groups = Floor(f, Val(workers.r() / 40.0));
    Val modif = LineGet(f, V_overtimecostmodif);
    Val scaled = Floor(f, Val(groups.r() * modif.r()));
    f.Set(V_cost, Val(10.0 + scaled.r()));
  }
  f.Line(4);
  // The line rises towards negative values, so this holds below -1000. The surcharge is then
  // negative and subtracting it raises the price: -1550 gives -16, which adds 16.
  if (Greater(Real(-RValue_ToReal(LineGet(f, V_linevalue).p())), 1000)) {
    Val value = LineGet(f, V_linevalue);
    Val surcharge = Floor(f, Val(value.r() / 100.0));
    GCRootScope root(f.self);
    f.Sub(V_cost, surcharge);
  }
}

namespace {

// floor(workers * factor), then floor(that * overtimeleavemodif) on the next line.
Val Quitters(Frame& f, int32_t line, double lo, double hi) {
  f.Line(line);
  Val workers = LineGet(f, V_workers);
  // With 100 workers, a factor of 0.125 gives 12; a leave factor of 0.6 then makes it 7.
  Val factor = Val(Random_RealRange(lo, hi));
  Val count = Floor(f, Val(workers.r() * factor.r()));
  f.Line(line + 1);
  return Floor(f, Val(count.r() * LineGet(f, V_overtimeleavemodif).r()));
}

}  // namespace

TSL_EVENT(tsl_Object_obj_overtime_Step_2) {
  if (!PricedClickPays(f)) return;
  f.Line(14);
  Val cooldown = Floor(f, Val(120.0 * LineGet(f, V_overtimecdmodif).r()));
  LineStore(f, V_decisioncd, cooldown);
  f.Line(15);
  LineSet(f, V_maxdecisioncd, cooldown);
  f.Line(17);
  Val overtimeroll = Val(Random_IntRange(1, 10));
  f.Line(18);
  // The base boost stands for rolls 3 to 7. Rolls 8 to 10 add a second share on top and nobody
  // quits; rolls 1 and 2 clear it.
  Val overtimeboost = Floor(f, Val(LineGet(f, V_workers).r() / 30.0));
  f.Line(19);
  Val overtimequitters = Val(0.0);
  f.Line(20);
  if (Greater(overtimeroll, 7)) {
    f.Line(22);
    {
      Val workers = LineGet(f, V_workers);
      Val divisor = Val(Random_RealRange(10, 20));
      overtimeboost.v += Floor(f, Val(workers.r() / divisor.r())).r();
    }
    Notify(f, 23, 25, "Worker Productivity has increased\nDrasitcally!");
    DropSticker(f, 28, 30, 11);
  } else {
    f.Line(34);
    if (Less(overtimeroll, 3)) {
      f.Line(36);
      overtimeboost = Val(0.0);
      overtimequitters = Quitters(f, 37, 0.1, 0.2);
      Notify(f, 39, 41, Joined(f, "Worker productivity hasn't increased.\n ", overtimequitters, " workers have quit."));
    } else {
      overtimequitters = Quitters(f, 46, 0, 0.15);
      Notify(f, 48, 50, Joined(f, "Worker Productivity has increased.\n ", overtimequitters, " workers have quit."));
      DropSticker(f, 54, 56, 3);
    }
  }
  f.Line(60);
  // Taken off only now, because the boost above is worked out from the workforce before anyone
  // quits.
  LineSub(f, V_workers, overtimequitters);
  f.Line(61);
  overtimeboost = Floor(f, Val(overtimeboost.r() * LineGet(f, V_overtimehaulmodif).r()));
  f.Line(62);
  // The division is not rounded: 120 workers on a roll of 5 give a boost of 4, a haul factor of
  // 1.5 makes it 6, and growth rises by 1.2.
  LineAdd(f, V_linemodif, Val(overtimeboost.r() / 5.0));
}

TSL_EVENT(tsl_Object_obj_overtime_Mouse_4) {}

TSL_EVENT(tsl_Object_obj_overtime_Draw_0) {
  DrawPricedFace(f, {{14, 20, "Overtime"}}, 15, 26);
}

TSL_PRECREATE(tsl_Object_obj_overtime_PreCreate_0)
