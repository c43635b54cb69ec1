// The controller obj_line: holds the whole game state, moves the stock line
// and the camera, runs the mascot's quotes and the music, and draws the line
// and the interface.
#include "game/GameFrame.h"

#include <cmath>

#include "Files/Code/CompiledCode.h"
#include "Files/Function/Function_Math.h"
#include "Files/Graphics/Draw_Sprites.h"
#include "Files/Graphics/DrawState.h"
#include "Files/Instance/Instance_Command.h"
#include "Files/Run/Run_InstanceBuiltins.h"
#include "Files/Run/Run_With.h"

using namespace game;

namespace {

// The mascot's quotes: rows by stage, in the order the Create event writes them.
struct QuoteWrite {
  // Row and column are the two indices into smugline: Step takes the row from smugstage and draws
  // the column at random, so the columns of a row must run from 0 without gaps.
  int32_t row;
  int32_t column;
  const char* text;
};

// Each entry also uses up one line number in the Create event, so adding or removing one, even a
// repeated one, shifts the line recorded for every statement after the quotes.
constexpr QuoteWrite kQuotes[] = {
    {0, 0, "The market will regulate itself...\nRight into your pockets!"},
    {0, 1, "If your workers slack off during work time,\nextra hours should do the trick."},
    {0, 2, "Stonks!"},
    {0, 3, "The line goes up, it's what it does.\nIt doesn't? Fix it!"},
    {0, 4, "The more of a place a workplace is,\nthe more work can be done in it."},
    {0, 5, "You know what they say;\n\"Work sets you Free!\""},
    {0, 6, "If you want to keep the shareholders at bay,\nmake sure the line goes up."},
    {0, 7, "It's imporant to remember that when you\nhire workers, you are buying their\nlabor."},
    {0, 8, "Buy High, Sell Low...\nFeel the Flow!         \n...Wait."},
    {0, 8, "Buy High, Sell Low...\nFeel the Flow!         \n...Wait."},
    {0, 9, "HELLO 'DAWG', WOULD YOU LIKE\nTO BUY OUR 'RAD' NEW PRODUCTS?"},
    {0, 10, "Competiton is Important!\nNo, scratch that.\nINCOMPETENT competition is important!"},
    {0, 11, "Sell your stock when you think\nit'll bring you the most long-term value."},
    {0, 12, "Let's support basic human rights.\nThe online controversy will bring us\nso much profit!"},
    {0, 13, "Unfair power dynamics are only unfair if the power\nisn't in liquid assets."},
    {0, 14, "The richer you are, the less\nthe IRS is interested in stopping you.\nHow convinient!"},
    {1, 0,
     "I heard someone say once that, and i quote,\n'corporations aren't people.' Can you imagine being THIS\nbehind "
     "on social progress?"},
    {1, 1, "Haha Economy go Brrrrr"},
    {1, 2, "Expansion is the key to success."},
    {1, 3, "This is the greater good."},
    {1, 4, "This is what winning feels like."},
    {1, 5, "We're getting our fair share!"},
    {1, 6, "I wish the common worker could appreciate\nthe line just as we do."},
    {1, 7, "Deregulate.\nOvertake.\nGrow!"},
    {1, 8, "Deregulate.\nOvertake.\nGrow!"},
    {1, 9, "A stock sold a day keeps the shareholders\nat bay!"},
    {1, 10, "Reinvesting is the smartest thing we ever did.\nLook how far we've come!"},
    {1, 11, "Whenever I feel in doubt, I look at the line...\nAnd all my cares go away."},
    {1, 12, "The local enviroment activists are quite vocal...\nWish they'd put that energy into working."},
    {1, 13, "This is a butterfly effect...\nOf money!"},
    {2, 0, ""},
    {2, 1, "Praise be upon the Line."},
    {2, 2, "The Line giveth, and the Line taketh away."},
    {2, 3, "Is Tezcatlipoca the messener of the line,\nor is the line simply his will?"},
    {2, 4, "Let us shown mankind the one\nand only truth."},
    {2, 5, "For the line to go up, sometimes our \nprofits have to go down...\nSame applies to population."},
    {2, 6, "The higher the line,\nthe closer we are to god."},
    {2, 7, "Nobody escapes the line.\nNot even us."},
    {2, 8, "One day i thought the line was but\nto profit... Now i stand corrected."},
    {2, 9, "We didn't profit from the line...\nThe line profited from us."},
    {2, 10, "The satisfaction of the line is holistic\nto the advancement of man."},
    {2, 11, "Few seem to resist the truth anymore.\nGood."},
    {2, 12, "The line's desire is exponential.\nHurry!"},
    {2, 13, "The growth of the line is the only thing\nthat makes me feel anymore."},
    {2, 0, ""},
};

// The objects the last stage removes, in order.
constexpr int32_t kLastStageRemovals[] = {OBJ_buystock,         OBJ_sellstock, OBJ_upgradebutton, OBJ_hireworkers,
                                          OBJ_marketexperiment, OBJ_overtime,  OBJ_mute};

bool Playing(Frame& f, int32_t sound) { return RValue_ToBool(f.Call(F_audio_is_playing, {Real(sound)}).p()); }

// The last argument is a ramp of 100 milliseconds, so a mute or a fade step glides to its new
// level instead of jumping.
void Gain(Frame& f, int32_t sound, const RValue& gain) { f.Call(F_audio_sound_gain, {Real(sound), gain, Real(100)}); }

}  // namespace

TSL_EVENT(tsl_Object_obj_line_Create_0) {
  // Counts the script line reported to the stack trace. It must advance once per statement, in
  // step with the tables below.
  int line = 1;
  f.Line(line++);
  f.SetBuiltin(BV_y, -280);
  f.Line(line++);
  f.SetBuiltin(BV_x, 0);
  f.Line(line++);
  // Values are stored negated because y grows downwards: a price of 100 is -100, and a rising
  // price moves up the screen. The interface negates it again for display.
  f.Set(V_linevalue, -100);
  f.Line(line++);
  f.Set(V_linecd, 15);
  f.Line(line++);
  f.Set(V_movevariable, 4);
  f.Line(line++);
  f.Set(V_arrayaddvar, 0);
  // Seeds points 1 to 5 with the starting value, so there is a line to draw at once. Index 0 is
  // not given a value here, and Draw never reads it, as it stops at index 1.
  for (int i = 0; i < 5; ++i) {
    f.Line(line);
    f.Add(V_arrayaddvar, 1);
    f.Line(line + 1);
    // A copy, not the slot itself: the first element write may create linearray, and creating a
    // variable can move the slots.
    Val value = f.Get(V_linevalue);
    f.SetElement(kOwnerLinearray, V_linearray, RValue_ToInt32(f.Own(V_arrayaddvar)), value);
  }
  // The loop body reports the same two lines on each pass, so both are skipped only once here.
  line += 2;
  struct Initial {
    int32_t id;
    double value;
  };
  static constexpr Initial kEconomy[] = {
      {V_workers, 80},         {V_maxworkers, 200},        {V_money, 100},
  };
  for (const Initial& v : kEconomy) {
    f.Line(line++);
    f.Set(v.id, v.value);
  }
  f.Line(line++);
  RValue sacrifices;
  // Eight billion does not fit in 32 bits, so it is stored as a 64-bit integer value instead of
  // going through the overload for reals.
  RValue_SetInt64(&sacrifices, 8000000000LL);
  f.Set(V_sacrifices, sacrifices);
  // Two of these must not be 0, as they are divisors: linevisualdiv scales the line in Step and
  // Draw, and maxdecisioncd scales the cooldown bar. With decisioncd at 0 the bar starts empty and
  // the buttons need not wait.
  static constexpr Initial kState[] = {
      {V_decisioncd, 0},           {V_maxdecisioncd, 200},       {V_linemodif, 0},
      {V_linevisualdiv, 1},        {V_hiringcostmodif, 1},       {V_hiringcdmodif, 1},
      {V_hiringhaulmodif, 1},      {V_hirebasemodif, 10},        {V_overtimecostmodif, 1},
      {V_overtimecdmodif, 1},      {V_overtimehaulmodif, 1},     {V_overtimeleavemodif, 1},
      {V_stocksellvaluesave, 0},   {V_linemodiffalloff, 0},      {V_marketexperimentcost, 1},
      {V_marketexperimenthaul, 1}, {V_drawmascot, 0},            {V_laststage, 0},
      {V_lastsacrifice, 0},        {V_smuglinecd, 600},          {V_smugstage, 0},
      {V_smugcopy, 0},             {V_smuglinepickx, 0},         {V_smuglinepicky, 0},
  };
  for (const Initial& v : kState) {
    f.Line(line++);
    f.Set(v.id, v.value);
  }
  for (const QuoteWrite& q : kQuotes) {
    f.Line(line++);
    f.SetElementText2(kOwnerSmugline, V_smugline, q.row, q.column, q.text);
  }
  f.Line(line++);
  f.Set(V_audioon, 1);
  f.Line(line++);
  f.SetText(V_musicstage, "intro");
  f.Line(line++);
  // Played once, without looping. Step polls sound 4 and starts the first loop when it has ended.
  f.Set(V_introaudio, f.Call(F_audio_play_sound, {Real(4), Real(1), Real(0)}));
  // The three fadeout values are the starting gains of the stage loops, so they set both the
  // loudness and the length of a fade.
  static constexpr Initial kMusic[] = {
      {V_s1audio, -4}, {V_stage1play, 1}, {V_stage1fadeout, 1}, {V_stage2fadeout, 0.6}, {V_stage3fadeout, 0.7},
  };
  for (const Initial& v : kMusic) {
    f.Line(line++);
    f.Set(v.id, v.value);
  }
}

TSL_EVENT(tsl_Object_obj_line_Step_0) {
  // The line clock: a new point every 15 steps.
  f.Line(1);
  f.Sub(V_linecd, 1);
  f.Line(2);
  // The countdown is tested right after the subtraction, so a reload of 15 gives a period of
  // exactly 15 steps.
  if (Equal(*f.Own(V_linecd), 0)) {
    f.Line(3);
    f.Set(V_linecd, 15);
    f.Line(4);
    {
      // The roll lies within linemodif plus or minus twice linevisualdiv, with both ends cut to
      // whole numbers. A bias of 3.5 at divisor 1 gives 1.5 to 5.5, so 1 to 5. The roll is
      // subtracted, so a positive bias raises the price: -100 becomes -103 on a roll of 3.
      Val spread = Val(2.0 * *f.Own(V_linevisualdiv));
      Val lo = Val(*f.Own(V_linemodif) - spread.r());
      Val hi = Val(*f.Own(V_linemodif) + spread.r());
      const double r = Random_IntRange(Real_TruncInt64(lo.Real()), Real_TruncInt64(hi.Real()));
      f.Line(5);
      f.Sub(V_linevalue, r);
    }
    f.Line(6);
    // True when the stored value has gone above 0, which would be a negative price. It is put back
    // to a price of 1: from -1, a roll of -2 gives 1, which becomes -1. Exactly 0 is left alone.
    if (Less(Real(-RValue_ToReal(f.Own(V_linevalue))), 0)) {
      f.Line(7);
      f.Set(V_linevalue, -1);
    }
    f.Line(8);
    // Must advance together with arrayaddvar, by the same 4 pixels that Draw puts between points.
    // Each older point then keeps its place in the room while the head moves on.
    f.Add(V_movevariable, 4);
    f.Line(9);
    f.Add(V_arrayaddvar, 1);
    f.Line(10);
    Val value = f.Get(V_linevalue);
    f.SetElement(kOwnerLinearray, V_linearray, RValue_ToInt32(f.Own(V_arrayaddvar)), value);
  }

  // The camera follows the head of the line.
  f.Line(11);
  {
    // Each step closes 1.6% of the gap. As the head moves 4 pixels per 15 steps, x settles roughly
    // 17 pixels behind it.
    Val x = f.Builtin(BV_x);
    Val target = f.Get(V_movevariable);
    f.SetBuiltin(BV_x, f.Call(F_lerp, {x, target, Real(0.016)}));
  }
  f.Line(12);
  {
    Val y = f.Builtin(BV_y);
    // The same division as in Draw, so the camera aims at the height where the head of the line is
    // drawn.
    Val target = Val(*f.Own(V_linevalue) / *f.Own(V_linevisualdiv));
    f.SetBuiltin(BV_y, f.Call(F_lerp, {y, target, Real(0.009)}));
  }
  f.Line(13);
  {
    // Uses the position just moved, placing it 360 right of and 180 below the view's corner. The
    // buttons read this corner in their End Step, so the camera has to be set before that.
    Val camera = f.Builtin(BV_view_camera, 0);
    Val left = Val(f.Builtin(BV_x).r() - 360.0);
    Val top = Val(f.Builtin(BV_y).r() - 180.0);
    f.Call(F_camera_set_view_pos, {camera, left, top});
  }

  // The shared decision cooldown.
  f.Line(14);
  // The guard stops the countdown at 0, the value that the buy button and the interface test for.
  if (Greater(*f.Own(V_decisioncd), 0)) {
    f.Line(15);
    f.Sub(V_decisioncd, 1);
  }

  // The bias of the random walk decays.
  f.Line(16);
  {
    Val bias = f.Get(V_linemodif);
    // With a falloff of 0 the bias loses 1% per step, so 10 becomes 9.9. A falloff of 0.5 halves
    // that rate, and at 1 the bias stays as it is.
    Val rate = Val(0.01 - *f.Own(V_linemodiffalloff) / 100.0);
    f.Set(V_linemodif, f.Call(F_lerp, {bias, Real(0), rate}));
  }

  // The last stage, once the pool of people is used up.
  f.Line(17);
  // The second condition makes this happen once: the pool is set to 1 below, and if it reaches 0
  // again, laststage blocks a repeat.
  if (Equal(*f.Own(V_sacrifices), 0) && Equal(*f.Own(V_laststage), 0)) {
    f.Line(18);
    f.Set(V_sacrifices, 1);
    f.Line(19);
    f.Set(V_workers, 1);
    f.Line(20);
    f.Set(V_laststage, 1);
    int line = 21;
    for (int32_t object : kLastStageRemovals) {
      f.Line(line++);
      RValue target = Real(object);
      Game_InstanceDestroy(f.self, f.other, 1, &target);
    }
    f.Line(line);
    // Inside the block f.self is each sacrifice button in turn, so the offsets are written to the
    // button and not to this controller. The button's End Step adds them to the camera corner.
    WithBlock with(f.self, f.other, Real(OBJ_sacrifice));
    // The loop runs its body before asking for the next instance, so it must not be entered when
    // there is none.
    if (with.Count() > 0) {
      do {
        f.Line(line + 1);
        f.Set(V_xoffset, 320);
        f.Line(line + 2);
        f.Set(V_yoffset, 200);
      } while (with.Next());
    }
  }

  // The mascot's quotes.
  f.Line(31);
  f.Sub(V_smuglinecd, 1);
  f.Line(32);
  if (Equal(*f.Own(V_smuglinecd), 0)) {
    f.Line(33);
    // The stage is copied, so a stage change while a quote is showing does not swap the row under
    // it.
    f.Set(V_smuglinepickx, f.Get(V_smugstage));
    f.Line(34);
    Val row = f.Element(*f.Own(V_smugline), *f.Own(V_smuglinepickx));
    Val length = f.Call(F_array_length, {row});
    // The upper end is length - 1, the last valid column: a row of 15 quotes gives 0 to 14.
    const double pick = Random_IntRange(0, Real_TruncInt64(length.Real() - 1.0));
    f.Set(V_smuglinepicky, pick);
  }
  f.Line(35);
  if (Less(*f.Own(V_smuglinecd), 0)) {
    f.Line(36);
    // Below 0 the countdown serves as the display time. The count of shown characters grows by 2
    // every 5 steps, so a quote of 40 characters is complete after 100 steps.
    f.Add(V_smugcopy, 0.4);
    f.Line(37);
    // After 600 steps on show the count returns to 0, which hides the quote, and the next one is
    // picked 1000 steps later.
    if (Equal(*f.Own(V_smuglinecd), -600)) {
      f.Line(38);
      f.Set(V_smugcopy, 0);
      f.Line(39);
      f.Set(V_smuglinecd, 1000);
    }
  }

  // The music: each stage's intro, then its loop; the previous loop fades out.
  f.Line(40);
  // The gain is set again on every step while the sound plays, so a change of audioon takes effect
  // during the intro too.
  if (Playing(f, 4)) {
    f.Line(41);
    Gain(f, 4, f.Get(V_audioon));
  }
  f.Line(42);
  // musicstage tells whether the current stage still owes its loop. Setting it to "loop" here
  // keeps the loop from being started again on the next step.
  if (!Playing(f, 4) && TextEquals(*f.Own(V_musicstage), "intro") && Equal(*f.Own(V_smugstage), 0)) {
    f.Line(43);
    f.Set(V_audio, f.Call(F_audio_play_sound, {Real(0), Real(1), Real(1)}));
    f.Line(44);
    f.SetText(V_musicstage, "loop");
  }
  f.Line(45);
  if (Playing(f, 0)) {
    f.Line(46);
    Gain(f, 0, Val(*f.Own(V_stage1fadeout) * *f.Own(V_audioon)));
    f.Line(47);
    // Once the stage has moved on, the first loop loses 0.01 of gain per step, so from 1 it takes
    // about 100 steps to fade out.
    if (Equal(*f.Own(V_smugstage), 1)) {
      f.Line(48);
      f.Sub(V_stage1fadeout, 0.01);
    }
  }
  f.Line(49);
  // Entering stage 1 starts its intro while the old loop is still fading. musicstage goes back to
  // "intro", which arms the test below to start loop 6 when sound 7 has ended.
  if (TextEquals(*f.Own(V_musicstage), "loop") && !Playing(f, 6) && Equal(*f.Own(V_smugstage), 1)) {
    f.Line(50);
    f.SetText(V_musicstage, "intro");
    f.Line(51);
    f.Call(F_audio_play_sound, {Real(7), Real(1), Real(0)});
  }
  f.Line(52);
  if (!Playing(f, 7) && TextEquals(*f.Own(V_musicstage), "intro") && Equal(*f.Own(V_smugstage), 1)) {
    f.Line(53);
    f.Set(V_audio, f.Call(F_audio_play_sound, {Real(6), Real(1), Real(1)}));
    f.Line(54);
    f.SetText(V_musicstage, "loop");
  }
  f.Line(55);
  if (Playing(f, 6)) {
    f.Line(56);
    Gain(f, 6, Val(*f.Own(V_stage2fadeout) * *f.Own(V_audioon)));
    f.Line(57);
    // This loop starts its fade at 0.6, so it is gone after about 60 steps.
    if (Equal(*f.Own(V_smugstage), 2)) {
      f.Line(58);
      f.Sub(V_stage2fadeout, 0.01);
    }
  }
  f.Line(59);
  // The same handover as for stage 1, with sound 3 as the intro and sound 1 as the loop.
  if (TextEquals(*f.Own(V_musicstage), "loop") && !Playing(f, 1) && Equal(*f.Own(V_smugstage), 2)) {
    f.Line(60);
    f.SetText(V_musicstage, "intro");
    f.Line(61);
    f.Call(F_audio_play_sound, {Real(3), Real(1), Real(0)});
  }
  f.Line(62);
  if (!Playing(f, 3) && TextEquals(*f.Own(V_musicstage), "intro") && Equal(*f.Own(V_smugstage), 2)) {
    f.Line(63);
    f.Set(V_audio, f.Call(F_audio_play_sound, {Real(1), Real(1), Real(1)}));
    f.Line(64);
    f.SetText(V_musicstage, "loop");
  }
  f.Line(65);
  if (Playing(f, 1)) {
    f.Line(66);
    Gain(f, 1, Val(*f.Own(V_stage3fadeout) * *f.Own(V_audioon)));
  }
}

// Empty, but it must stay defined: the event list names it, and its position there fixes the code
// indices of the events after it.
TSL_EVENT(tsl_Object_obj_line_Other_74) {}

// The stock line: the newest 150 values, red where the line goes down, green
// where it rises or stays level.
TSL_EVENT(tsl_Object_obj_line_Draw_0) {
  f.Line(1);
  Val n = f.Get(V_arrayaddvar);
  Val i = Val(0.0);
  f.Line(2);
  {
    // Limits the copy to the points that exist. With 5 points, indices 5 down to 1 are read; with
    // 200, indices 200 down to 51.
    Val count = f.Call(F_clamp, {n, Real(0), Real(150)});
    for (int64_t k = Real_TruncInt64(count.Real()); k > 0; --k) {
      f.Line(3);
      Val source = Val(n.r() - i.r());
      Val value = f.Element(*f.Own(V_linearray), source);
      // Stored in reverse, so point[0] is the newest value and higher indices go back in time.
      f.SetElement(kOwnerPoint, V_point, RValue_ToInt32(i.p()), value);
      f.Line(4);
      i.v += Real(1);
    }
  }
  f.Line(5);
  RValue_SetReal(i.p(), 0);
  f.Line(6);
  Draw_SetColour(255);
  f.Line(7);
  Val points = f.Get(V_point);
  Val length = f.Call(F_array_length, {points});
  // One pass fewer than there are points, since each segment joins point i to i + 1: 150 points
  // make 149 segments.
  for (int64_t k = Real_TruncInt64(length.Real() - 1.0); k > 0; --k) {
    f.Line(8);
    Val next = Val(i.r() + Real(1));
    Val newer = f.Element(*f.Own(V_point), i);
    Val older = f.Element(*f.Own(V_point), next);
    // Stored values are negated, so a larger newer value means a lower price: -98 after -100 is a
    // fall from 100 to 98 and is drawn red.
    if (Compare(newer, older, true) > 0) {
      f.Line(9);
      Draw_SetColour(255);
    } else {
      f.Line(11);
      Draw_SetColour(32768);
    }
    f.Line(12);
    // The newest point sits at movevariable, and each older one lies 4 pixels further left.
    Val x1 = Val(*f.Own(V_movevariable) - Val(4.0 * i.r()).r());
    Val y1 = Val(newer.r() / *f.Own(V_linevisualdiv));
    Val x2 = Val(*f.Own(V_movevariable) - Val(4.0 * next.r()).r());
    Val y2 = Val(older.r() / *f.Own(V_linevisualdiv));
    f.Call(F_draw_line, {x1, y1, x2, y2});
    f.Line(13);
    i.v += Real(1);
  }
}

// The interface over the room: workers, money, people left, the mascot, the
// stock value, the decision cooldown bar and the mascot's quote.
TSL_EVENT(tsl_Object_obj_line_Draw_64) {
  // The fixed texts are held as values because the pieces are joined with the value operators,
  // which need text on both sides; numbers go through the helper below first.
  const Val kSlash = Val::Text("/");
  const Val kMoney = Val::Text("k $");
  const Val kLeft = Val::Text(" Left");
  const Val kTitle = Val::Text("Stock Value");
  const Val kValue = Val::Text("k");
  const Val kSeconds = Val::Text(" seconds left.");
  auto text = [&f](const RValue& value) { return f.Call(F_string, {value}); };

  f.Line(1);
  Draw_SetFont(0);
  f.Line(2);
  Draw_SetColour(0);
  f.Line(3);
  // lastsacrifice gates four blocks of this event. Once it is no longer 0, only the stock value
  // and, while a sacrifice button exists, the people left are drawn.
  if (Equal(*f.Own(V_lastsacrifice), 0)) {
    f.Line(4);
    Draw_SetHalign(0);
    f.Line(5);
    Draw_Sprite(f.self, 9, 0, 10, 105);
    f.Line(6);
    {
      Val workers = text(*f.Own(V_workers));
      Val joined = Val(workers.r() + kSlash.r());
      Val cap = text(*f.Own(V_maxworkers));
      Val all = Val(joined.r() + cap.r());
      f.Call(F_draw_text, {Real(25), Real(105), all});
    }
    f.Line(7);
    {
      Val money = text(*f.Own(V_money));
      Val all = Val(money.r() + kMoney.r());
      f.Call(F_draw_text, {Real(5), Real(125), all});
    }
  }
  f.Line(8);
  if (Instance_Exists(f.self, f.other, OBJ_sacrifice)) {
    f.Line(9);
    Draw_SetColour(Colour_MakeRGBFast(173, 84, 40));
    f.Line(10);
    Val left = text(*f.Own(V_sacrifices));
    Val all = Val(left.r() + kLeft.r());
    f.Call(F_draw_text, {Real(5), Real(85), all});
  }
  f.Line(11);
  if (Equal(*f.Own(V_lastsacrifice), 0)) {
    f.Line(12);
    Draw_Sprite(f.self, 4, 0, 0, 360);
    f.Line(13);
    if (Equal(*f.Own(V_drawmascot), 1)) {
      f.Line(14);
      Draw_Sprite(f.self, 6, 0, 0, 360);
    }
  }
  f.Line(15);
  Draw_SetHalign(1);
  f.Line(16);
  Draw_SetFont(2);
  f.Line(17);
  Draw_SetColour(32768);
  f.Line(18);
  f.Call(F_draw_text, {Real(320), Real(2), kTitle});
  f.Line(19);
  {
    Val value = text(Real(-RValue_ToReal(f.Own(V_linevalue))));
    Val all = Val(value.r() + kValue.r());
    f.Call(F_draw_text, {Real(320), Real(45), all});
  }
  f.Line(20);
  if (Equal(*f.Own(V_lastsacrifice), 0)) {
    f.Line(21);
    Draw_SetColour(0);
    f.Line(22);
    Draw_Rectangle(128, 350, 256, 325, false);
    f.Line(23);
    Draw_SetColour(255);
    f.Line(24);
    {
      // The bar runs from 128 to 256 over the black background: 30 of 60 steps left gives a share
      // of 0.5 and a right edge at 192.
      Val share = Val(*f.Own(V_decisioncd) / *f.Own(V_maxdecisioncd));
      const double right = 128.0 + 128.0 * share.Real();
      // A cooldown of length 0 makes no bar (the quotient is not a number).
      if (std::isfinite(right) && std::fabs(right) <= 1e30) Draw_Rectangle(128, 350, static_cast<float>(right), 325, false);
    }
    f.Line(25);
    Draw_SetHalign(0);
    f.Line(26);
    Draw_SetColour(0);
    f.Line(27);
    Draw_SetFont(1);
    f.Line(28);
    // At 0 the text is left out, because the rounding below would still announce one second.
    if (!Equal(*f.Own(V_decisioncd), 0)) {
      f.Line(29);
      Val seconds = Val(*f.Own(V_decisioncd) / 60.0);
      Val whole = f.Call(F_floor, {seconds});
      // Rounds down and adds 1, counting 60 steps as a second: 59 steps left read as 1, and both
      // 60 and 90 read as 2.
      Val plus = Val(whole.r() + Real(1));
      Val number = text(plus);
      Val all = Val(number.r() + kSeconds.r());
      f.Call(F_draw_text, {Real(128), Real(300), all});
    }
  }
  f.Line(30);
  if (Equal(*f.Own(V_lastsacrifice), 0)) {
    f.Line(31);
    Draw_SetColour(0);
    f.Line(32);
    Draw_SetFont(1);
    f.Line(33);
    Draw_SetHalign(0);
    f.Line(34);
    // Both indices must be valid on every frame, also while no quote is showing, because an
    // element read out of range is a run-time error. Create sets them to 0, and Step picks only
    // existing columns.
    Val row = f.Element(*f.Own(V_smugline), *f.Own(V_smuglinepickx));
    Val quote = f.Element(row, *f.Own(V_smuglinepicky));
    Val count = f.Get(V_smugcopy);
    // Takes the first smugcopy characters, which gives the typing effect. When the count passes
    // the length, the whole quote stays.
    Val shown = f.Call(F_string_copy, {quote, Real(0), count});
    f.Call(F_draw_text, {Real(90), Real(240), shown});
  }
}

TSL_EVENT(tsl_Object_obj_line_KeyPress_112) {}

// Escape toggles full screen.
TSL_EVENT(tsl_Object_obj_line_KeyPress_27) {
  // Built on the first key press and kept. It maps the window state to a case number: 1 selects
  // case 0, which leaves full screen, and 0 selects case 1, which enters it. Another value changes
  // nothing.
  static const CompiledSwitchTable kCases{{Real(1), 0}, {Real(0), 1}};
  f.Line(1);
  Val state = f.Call(F_window_get_fullscreen);
  switch (kCases.Select(state)) {
    case 0:
      f.Line(3);
      f.Call(F_window_set_fullscreen, {Real(0)});
      break;
    case 1:
      f.Line(6);
      f.Call(F_window_set_fullscreen, {Real(1)});
      break;
    default:
      break;
  }
}

TSL_EVENT(tsl_Object_obj_line_KeyPress_113) {}

TSL_PRECREATE(tsl_Object_obj_line_PreCreate_0)
