// The hire workers button: prices a hire from the workforce, then hires a
// number that grows with it (one chance in five of a bonus), within the
// worker limit and the pool of people.
#include "game/ButtonActions.h"
#include "game/ButtonFaces.h"

#include "Files/Code/GC.h"
#include "Files/Function/Function_Math.h"

using namespace game;

// The price is 5 plus a twentieth of the workforce times the cost modifier, rounded down: 80
// workers at modifier 1 give 5 + 4 = 9.
TSL_EVENT(tsl_Object_obj_hireworkers_Step_0) {
  f.Line(1);
  {
    Val workers = LineGet(f, V_workers);
    Val share = Val(workers.r() / 20.0);
    Val modif = LineGet(f, V_hiringcostmodif);
    Val scaled = Val(share.r() * modif.r());
    Val whole = Floor(f, scaled);
    f.Set(V_cost, Val(5.0 + whole.r()));
  }
  f.Line(5);
  // The test is strict: 5000 workers cost 255, while 5001 pay the extra tenth and cost 5 + 250 +
  // 500 = 755.
  if (Greater(LineGet(f, V_workers), 5000)) {
    Val workers = LineGet(f, V_workers);
    Val surcharge = Floor(f, Val(workers.r() / 10.0));
    GCRootScope root(f.self);
    f.Add(V_cost, surcharge);
  }
}

namespace {

// Lines 25 and 26 (35 and 36): the count cut to the worker limit, then to the pool.
void CapHire(Frame& f, Val& count, int32_t limitLine) {
  f.Line(limitLine);
  {
    // Both cuts can only lower the count, so the result keeps to both bounds. With 195 workers and
    // a limit of 200, a count of 39 becomes 5.
    Val workers = LineGet(f, V_workers);
    Val limit = LineGet(f, V_maxworkers);
    if (Compare(Val(count.r() + workers.r()), limit, true) > 0) count = Val(limit.r() - workers.r());
  }
  f.Line(limitLine + 1);
  {
    Val workers = LineGet(f, V_workers);
    Val pool = LineGet(f, V_sacrifices);
    if (Compare(Val(count.r() + workers.r()), pool, true) > 0) count = Val(pool.r() - workers.r());
  }
}

}  // namespace

TSL_EVENT(tsl_Object_obj_hireworkers_Step_2) {
  if (!PricedClickPays(f)) return;
  f.Line(14);
  // Rounded down because obj_line takes off 1 per step and the buy button waits for exactly 0,
  // which a fraction would step over.
  Val cooldown = Floor(f, Val(90.0 * LineGet(f, V_hiringcdmodif).r()));
  LineStore(f, V_decisioncd, cooldown);
  f.Line(15);
  LineSet(f, V_maxdecisioncd, cooldown);
  f.Line(17);
  Val hireroll = Val(Random_IntRange(1, 5));
  f.Line(18);
  // With 80 workers and the starting base of 10 this comes to 10 + 8 + 10 = 28.
  Val hirecount = Val(10.0 + Floor(f, Val(LineGet(f, V_workers).r() / 10.0)).r());
  f.Line(19);
  hirecount.v += LineGet(f, V_hirebasemodif).r();
  f.Line(21);
  if (Equal(hireroll, 1)) {
    f.Line(23);
    {
      Val workers = LineGet(f, V_workers);
      Val divisor = Val(Random_RealRange(6, 9));
      // For 80 workers the bonus lies between 8 and 13.
      hirecount.v += Floor(f, Val(workers.r() / divisor.r())).r();
    }
    f.Line(24);
    hirecount = Floor(f, Val(hirecount.r() * LineGet(f, V_hiringhaulmodif).r()));
    // Capped after the haul modifier, so the modifier cannot exceed the limits, and before the
    // message, so that shows the number really added.
    CapHire(f, hirecount, 25);
    Notify(f, 27, 29, Joined(f, "you managed to hire \n", hirecount, " workers!"));
  } else {
    f.Line(34);
    hirecount = Floor(f, Val(hirecount.r() * LineGet(f, V_hiringhaulmodif).r()));
    CapHire(f, hirecount, 35);
    Notify(f, 37, 39, Joined(f, "you hired \n", hirecount, " new workers."));
  }
  f.Line(42);
  LineAdd(f, V_workers, hirecount);
}

TSL_EVENT(tsl_Object_obj_hireworkers_Mouse_4) {}

TSL_EVENT(tsl_Object_obj_hireworkers_Draw_0) {
  DrawPricedFace(f, {{14, 20, "Hire Workers"}}, 15, 26);
}

TSL_PRECREATE(tsl_Object_obj_hireworkers_PreCreate_0)
