// The upgrade button: offers one tier of the chain of 37 at a time, buys it
// under the shared cooldown and applies its effect; tiers 34 to 36 repeat.
#include "game/ButtonActions.h"

#include "Files/Code/CompiledCode.h"
#include "Files/Graphics/DrawState.h"
#include "Files/Graphics/Draw_Sprites.h"
#include "Files/Run/Run_With.h"

using namespace game;

namespace {

// Copies a fixed table of tiers into the instance's own arrays, then uses the tier number as the
// index for price, name, description and effect. Each step refreshes the cost from the arrays; the
// later step event checks a press, applies the effect, charges that cost and moves on by one tier.
// The last tiers rewrite their own array entries and step the tier number back, which is how the
// chain loops. Drawing reads the same tier and cost, so the face follows a purchase without
// further work.
struct Tier {
  const char* name;
  double price;
  const char* description;
};

// The position in this table is the tier number. It must stay in step with TierCases and with the
// loop bounds in Create, so a tier inserted in the middle shifts the effects of those after it.
// The descriptions are display text only; the amounts really applied are in TierEffect.
constexpr Tier kTiers[37] = {
    {"Hiring Division", 50, "Decreases hiring Cost and cooldown."},
    {"Expanded Office", 100, "Increases worker limit by 200."},
    {"Decorated Office", 40, "Worker productivity lasts a bit longer."},
    {"Employer-Provided Healthcare", 75, "Worker are less likely to leave due to overtime."},
    {"Market Agents", 50, "Selling your stock wont decrease the price as much."},
    {"Branch Offices", 125, "Increases worker limit by 300."},
    {"Zoomer Marketing", 110, "More people will be hired."},
    {"Commission Mascot", 75, "Commissions a funny cat as the face of your company."},
    {"Inner City Offices", 300, "Increases worker limit by 500."},
    {"Market Experimentation", 175, "Unlocks Market Experimentation. "},
    {"Dealing with Millions", 100, "Adjusts the line for higher-scale numbers."},
    {"National Branch Offices", 700, "Increases worker limit by 2500"},
    {"Impoverished Community Investments", 1500,
     "Increases worker limit by 1000. Workers will be less likely to leave due to overtime."},
    {"Worker Routine Min-Maxing", 900, "Worker productivity lasts a bit longer."},
    {"Mandated Night Shifts", 900, "Decreases the cooldown of Overtime."},
    {"Workplace Overseers", 1500, "Increases the effectiveness of Overtime."},
    {"Rural Branches", 2500, "Increases the worker limit by 5000."},
    {"National Market", 7500, "Adjusts the line for higher-scale numbers."},
    {"Tax Lobbying", 7500, "Increases the effectiveness of Market Experiments."},
    {"Regional Coup", 15000, "Increases the worker limit by 10000."},
    {"Seize the Prison Complexes", 10000, "Increases the effectiveness of Overtime."},
    {"Decentralized Sweatshop Investment", 20000, "Increases the worker limit by 10000."},
    {"Autonomous Autocracy", 15000, "Most workers cannot leave due to overtime."},
    {"Vassalised Subsidiaries", 25000, "Increases the worker limit by 10000."},
    {"International Market", 50000, "Adjusts the line for higher-scale numbers."},
    {"State Coup", 250000, "Increases the worker limit by 10000."},
    {"Slaver Guild Trade", 250000, "Increases the effectiveness of Market Experiments."},
    {"Study the Will of Tezcatlipoca", 300000, "Learn the Truth"},
    {"The Line isn't the Means", 100000, "It's an End"},
    {"No need for a Mask", 100000, "The Divine will asks this of us"},
    {"Build the megaloziggurat", 1000000, "Increases the worker limit by 100000."},
    {"The Means and the End", 1000000, "Enables sacrifices."},
    {"Sacrificial Culture", 600000, "More people will be hired."},
    {"Predemisal Scribes", 1250000, "Decreases the cost of overtime."},
    {"Hoard the Cattle", 100000, "Hiring is now more effective."},
    {"Build a Ziggurat", 100000, "Increases the worker cap by 20000."},
    {"True Sight", 100000, "Witness the glory of the line."},
};

void SetText(Frame& f, int64_t owner, int32_t id, int32_t index, const char* text) {
  Val t = Val::Text(text);
  f.SetElement(owner, id, index, t);
}

// The line counter is passed by reference and moves on by three per tier, so Create can continue
// the count: tier 0 takes 3 to 5 and tier 33 ends at 104.
void WriteTier(Frame& f, int& line, int32_t i) {
  f.Line(line++);
  SetText(f, kOwnerUpgradename, V_upgradename, i, kTiers[i].name);
  f.Line(line++);
  f.SetElement(kOwnerUpgradecost, V_upgradecost, i, Real(kTiers[i].price));
  f.Line(line++);
  SetText(f, kOwnerUpgradedesc, V_upgradedesc, i, kTiers[i].description);
}

// An own array's element as a value.
Val Entry(Frame& f, int32_t id, int32_t index) { return f.Element(*f.Own(id), Real(index)); }

}  // namespace

TSL_EVENT(tsl_Object_obj_upgradebutton_Create_0) {
  int line = 1;
  f.Line(line++);
  CallInherited(f);
  f.Line(line++);
  f.Set(V_tier, 0);
  // The values go into instance arrays because the repeating tiers change prices and text during
  // play, which the constant table does not allow.
  for (int32_t i = 0; i <= 33; ++i) WriteTier(f, line, i);
  for (int32_t i = 34; i <= 36; ++i) {
    f.Line(line++);
    // Only the repeating tiers get a purchase counter. It has to start as a number, because
    // AddToEntry reads it before adding.
    f.SetElement(kOwnerUpgradetier, V_upgradetier, i, Real(0));
    f.Line(line++);
    f.SetElement(kOwnerUpgradecost, V_upgradecost, i, Real(kTiers[i].price));
    f.Line(line++);
    SetText(f, kOwnerUpgradename, V_upgradename, i, kTiers[i].name);
    f.Line(line++);
    SetText(f, kOwnerUpgradedesc, V_upgradedesc, i, kTiers[i].description);
    if (i == 35) {
      f.Line(line++);
      f.Set(V_upgrval35, 75000);
    }
  }
  f.Line(line);
  f.Set(V_lategamelineupcharge, 0);
}

TSL_EVENT(tsl_Object_obj_upgradebutton_Step_0) {
  f.Line(1);
  // Read again each step, so a price raised by TierEffect or a new tier number reaches the button
  // on the next step.
  f.Set(V_cost, f.Element(*f.Own(V_upgradecost), *f.Own(V_tier)));
}

namespace {

// The case list of the tier switch: tiers 0 to 27 and 30 to 36 (28 and 29 have no case).
const CompiledSwitchTable& TierCases() {
  // Built once, on the first call. The second number is the case label in TierEffect, not the
  // tier: they agree up to 27, then differ by two, so tier 30 selects case 28 and tier 36 selects
  // case 34.
  static const CompiledSwitchTable cases = [] {
    return CompiledSwitchTable{
        {Real(0), 0},   {Real(1), 1},   {Real(2), 2},   {Real(3), 3},   {Real(4), 4},   {Real(5), 5},
        {Real(6), 6},   {Real(7), 7},   {Real(8), 8},   {Real(9), 9},   {Real(10), 10}, {Real(11), 11},
        {Real(12), 12}, {Real(13), 13}, {Real(14), 14}, {Real(15), 15}, {Real(16), 16}, {Real(17), 17},
        {Real(18), 18}, {Real(19), 19}, {Real(20), 20}, {Real(21), 21}, {Real(22), 22}, {Real(23), 23},
        {Real(24), 24}, {Real(25), 25}, {Real(26), 26}, {Real(27), 27}, {Real(30), 28}, {Real(31), 29},
        {Real(32), 30}, {Real(33), 31}, {Real(34), 32}, {Real(35), 33}, {Real(36), 34},
    };
  }();
  return cases;
}

// Statements of one tier's case.
struct LineStep {
  int32_t variable;
  // Signed: a negative amount lowers a modifier, as with the hiring cooldown and cost in tier 0.
  double amount;
  bool set;  // := rather than +=
};

// Runs the steps in list order against the line's variables, so most tiers need just one row of
// data in TierEffect.
void Apply(Frame& f, std::initializer_list<LineStep> steps) {
  for (const LineStep& s : steps) {
    if (s.set)
      LineSet(f, s.variable, s.amount);
    else
      LineAdd(f, s.variable, s.amount);
  }
}

// Own array element += amount.
void AddToEntry(Frame& f, int64_t owner, int32_t id, int32_t index, double amount) {
  // Reads the entry, changes the value and writes it back through SetElement; without the last
  // step the array would keep the old number.
  Val value = Entry(f, id, index);
  value.v += amount;
  f.SetElement(owner, id, index, value);
}

// Runs while V_tier still names the tier being bought. The looping tiers lower V_tier here and
// count on the caller adding 1 afterwards, so the two must be changed together.
void TierEffect(Frame& f) {
  Val tier = f.Get(V_tier);
  switch (TierCases().Select(tier)) {
    case 0: Apply(f, {{V_hiringcdmodif, -0.5, false}, {V_hiringcostmodif, -0.5, false}}); break;
    case 1: Apply(f, {{V_maxworkers, 200, false}}); break;
    case 2: Apply(f, {{V_linemodiffalloff, 0.002, false}}); break;
    case 3: Apply(f, {{V_overtimeleavemodif, -0.2, false}}); break;
    case 4: Apply(f, {{V_stocksellvaluesave, 0.1, false}}); break;
    case 5: Apply(f, {{V_maxworkers, 300, false}}); break;
    case 6: Apply(f, {{V_hiringhaulmodif, 0.2, false}}); break;
    case 7: Apply(f, {{V_drawmascot, 1, true}}); break;
    case 8: Apply(f, {{V_maxworkers, 500, false}}); break;
    case 9: {
      Val made = CreateAtSelf(f, "Instances", OBJ_marketexperiment);
      WithBlock with(f.self, f.other, made);
      if (with.Count() > 0) {
        do {
          // Inside the block f refers to the new button, so these offsets place that one and not
          // the upgrade button.
          f.Set(V_xoffset, 560);
          f.Set(V_yoffset, 208);
        } while (with.Next());
      }
      break;
    }
    // The divisor is set, not added to: 5 here, 10 at tier 17 and 1000 at tier 24 each replace the
    // value before.
    case 10: Apply(f, {{V_linevisualdiv, 5, true}}); break;
    case 11: Apply(f, {{V_maxworkers, 2500, false}}); break;
    case 12: Apply(f, {{V_maxworkers, 1000, false}, {V_overtimeleavemodif, -0.4, false}}); break;
    case 13: Apply(f, {{V_linemodiffalloff, 0.004, false}}); break;
    case 14: Apply(f, {{V_overtimecdmodif, -0.5, false}}); break;
    case 15: Apply(f, {{V_overtimehaulmodif, 0.5, false}}); break;
    case 16: Apply(f, {{V_maxworkers, 5000, false}}); break;
    case 17: Apply(f, {{V_linevisualdiv, 10, true}}); break;
    case 18: Apply(f, {{V_marketexperimenthaul, 0.5, false}}); break;
    case 19: Apply(f, {{V_smugstage, 1, true}, {V_maxworkers, 10000, false}}); break;
    case 20: Apply(f, {{V_overtimehaulmodif, 0.5, false}}); break;
    case 21: Apply(f, {{V_maxworkers, 10000, false}}); break;
    case 22: Apply(f, {{V_overtimeleavemodif, -0.3, false}}); break;
    case 23: Apply(f, {{V_maxworkers, 10000, false}}); break;
    case 24: Apply(f, {{V_linevisualdiv, 1000, true}}); break;
    case 25: Apply(f, {{V_maxworkers, 10000, false}}); break;
    case 26: Apply(f, {{V_marketexperimenthaul, 0.5, false}}); break;
    case 27: break;
    case 28: Apply(f, {{V_smugstage, 2, true}, {V_maxworkers, 100000, false}}); break;
    case 29: {
      // No placing is needed here, as the sacrifice button sets its offsets in its own Create
      // event.
      Val made = CreateAtSelf(f, "Instances", OBJ_sacrifice);
      break;
    }
    case 30:  // tier 32 goes on into tier 33
      Apply(f, {{V_hirebasemodif, 1000, false}});
      [[fallthrough]];
    // Set rather than added, so buying tier 33 after tier 32 writes the same 0.05 again instead of
    // doubling it.
    case 31: Apply(f, {{V_overtimecostmodif, 0.05, true}}); break;
    case 32: {  // tier 34
      // Counted up before it is used, so the first purchase adds 100 to the hiring base, the
      // second 200 and the third 300, which is 600 in all.
      AddToEntry(f, kOwnerUpgradetier, V_upgradetier, 34, 1);
      LineAdd(f, V_hirebasemodif, Val(100.0 * Entry(f, V_upgradetier, 34).r()));
      LineAdd(f, V_hiringhaulmodif, 0.2);
      // The raise builds on the stored price: 100000 becomes 105000, then 110250.
      Val raised = Floor(f, Val(Entry(f, V_upgradecost, 34).r() * 1.05));
      f.SetElement(kOwnerUpgradecost, V_upgradecost, 34, raised);
      break;
    }
    case 33: {  // tier 35
      AddToEntry(f, kOwnerUpgradetier, V_upgradetier, 35, 1);
      // The limit rises by the present amount before that amount grows: 75000 on the first
      // purchase, 90000 on the second.
      LineAdd(f, V_maxworkers, f.Get(V_upgrval35));
      f.Set(V_upgrval35, Floor(f, Val(*f.Own(V_upgrval35) * 1.2)));
      {
        Val raised = Floor(f, Val(Entry(f, V_upgradecost, 34).r() * 1.05));
        f.SetElement(kOwnerUpgradecost, V_upgradecost, 35, raised);
      }
      {
        // Made after the growth, so the text names what the next purchase will give.
        Val text = Joined(f, "Increases the worker cap by ", *f.Own(V_upgrval35), ".");
        f.SetElement(kOwnerUpgradedesc, V_upgradedesc, 35, text);
      }
      f.Add(V_lategamelineupcharge, 1);
      // The first four purchases of tier 35 take 2 off, and the caller's 1 leads back to tier 34.
      // The fifth clears the counter and leaves the tier alone, so the caller moves on to 36.
      // Tiers 34 and 35 are thus each bought five times per round.
      if (Equal(*f.Own(V_lategamelineupcharge), 5))
        f.Set(V_lategamelineupcharge, 0);
      else
        f.Sub(V_tier, 2);
      break;
    }
    case 34: {  // tier 36
      // Doubles the present divisor, so 1000 becomes 2000 and the next round makes it 4000.
      LineStore(f, V_linevisualdiv, Floor(f, Val(LineGet(f, V_linevisualdiv).r() * 2.0)));
      // 36 less 3 is 33, and the caller's 1 makes it 34, so the tier never runs past the end of
      // the arrays.
      f.Sub(V_tier, 3);
      break;
    }
    default: break;
  }
}

}  // namespace

// The press, the cooldown and the money are all checked before anything is changed, so a refused
// press leaves no trace on the line.
TSL_EVENT(tsl_Object_obj_upgradebutton_Step_2) {
  f.Line(1);
  CallInherited(f);
  f.Line(2);
  if (!Clicked(f, 64, 48)) return;
  f.Line(3);
  if (!Equal(LineGet(f, V_decisioncd), 0)) return;
  {
    Val money = LineGet(f, V_money);
    // Having exactly the price is enough, since only a smaller amount is turned away.
    if (Compare(money, *f.Own(V_cost), true) < 0) return;
  }
  f.Line(4);
  PlaySound(f, 5, 0);
  f.Line(5);
  // The other action buttons test the same decisioncd, so a purchase holds them back as well.
  LineSet(f, V_decisioncd, 20);
  f.Line(6);
  LineSet(f, V_maxdecisioncd, 20);
  f.Line(7);
  TierEffect(f);
  f.Line(8);
  // V_cost still has the price from the last Step_0 even if the effect has just raised the array
  // entry, so the player pays the price that was shown.
  LineSub(f, V_money, f.Get(V_cost));
  f.Line(9);
  f.Add(V_tier, 1);
}

TSL_EVENT(tsl_Object_obj_upgradebutton_Mouse_4) {}

TSL_EVENT(tsl_Object_obj_upgradebutton_Draw_0) {
  f.Line(1);
  // The same cooldown and money tests as in Step_2, so the half-faded face matches the times when
  // a press would be refused.
  bool usable = Equal(LineGet(f, V_decisioncd), 0);
  if (usable) {
    Val money = LineGet(f, V_money);
    usable = Compare(money, *f.Own(V_cost), true) >= 0;
  }
  f.Line(usable ? 2 : 4);
  Draw_SetAlpha(usable ? 1.0f : 0.5f);
  f.Line(6);
  {
    Val x = f.Builtin(BV_x);
    Val y = f.Builtin(BV_y);
    // The sprite call takes its own alpha, so the value set above is read back and passed on.
    Val alpha = f.Call(F_draw_get_alpha);
    Draw_SpriteExt(f.self, 1, 0, static_cast<float>(x.Real()), static_cast<float>(y.Real()), 1.0f, 1.0f, 0.0f,
                   0xFFFFFF, static_cast<float>(alpha.Real()));
  }
  f.Line(7);
  Draw_SetHalign(1);
  f.Line(8);
  bool over;
  {
    Val mx = f.Builtin(BV_mouse_x);
    Val my = f.Builtin(BV_mouse_y);
    Val x = f.Builtin(BV_x);
    Val y = f.Builtin(BV_y);
    // The box reaches 64 sideways and 48 up and down, the numbers given to Clicked, so the hover
    // and press areas agree. At x = 200 it spans 136 to 264, and its width of 128 is also the
    // text's wrap width.
    Val left = Val(x.r() - 64.0);
    Val top = Val(y.r() - 48.0);
    Val right = Val(x.r() + Real(64));
    Val bottom = Val(y.r() + Real(48));
    Val inside = f.Call(F_point_in_rectangle, {mx, my, left, top, right, bottom});
    over = RValue_ToBool(inside.p());
  }
  if (over) {
    f.Line(9);
    Val x = f.Builtin(BV_x);
    // Starts 3 below the top edge of the box, which leaves the description nearly the full height.
    // It takes the place of the name and price.
    Val y = Val(f.Builtin(BV_y).r() - 45.0);
    Val description = f.Element(*f.Own(V_upgradedesc), *f.Own(V_tier));
    f.Call(F_draw_text_ext, {x, y, description, Real(15), Real(128)});
  } else {
    f.Line(11);
    Draw_SetFont(1);
    f.Line(12);
    Draw_SetColour(0);
    f.Line(13);
    // Bottom alignment makes the name end at the centre, however many lines it wraps to. The old
    // setting is put back before the price is drawn at the same y; otherwise the two would
    // overlap.
    Val kept = f.Call(F_draw_get_valign);
    f.Line(14);
    Draw_SetValign(2);
    f.Line(15);
    {
      Val x = f.Builtin(BV_x);
      Val y = f.Builtin(BV_y);
      Val name = f.Element(*f.Own(V_upgradename), *f.Own(V_tier));
      f.Call(F_draw_text_ext, {x, y, name, Real(15), Real(128)});
    }
    f.Line(16);
    Draw_SetValign(RValue_ToInt32(kept.p()));
    f.Line(17);
    {
      Val x = f.Builtin(BV_x);
      Val y = f.Builtin(BV_y);
      Val price = Joined(f, nullptr, *f.Own(V_cost), "k $");
      f.Call(F_draw_text, {x, y, price});
    }
  }
  f.Line(19);
  // Alpha is shared drawing state, so a faded button would also fade whatever is drawn after it.
  Draw_SetAlpha(1.0f);
}

TSL_PRECREATE(tsl_Object_obj_upgradebutton_PreCreate_0)
