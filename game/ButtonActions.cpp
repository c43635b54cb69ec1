// Statement forms the game's buttons share.
#include "game/ButtonActions.h"

#include "Files/Code/GC.h"
#include "Files/Run/Run_With.h"
#include "Files/Variable/Variable.h"

namespace game {

namespace {

// Holds the first controller as a collector root for the length of a scope.
class ControllerRoot {
 public:
  // m_line is null when no controller instance exists, and then nothing is pushed; the stores that
  // follow still run, only without a root.
  ControllerRoot() : m_line(Instance_FindForObject(OBJ_line)) {
    if (m_line) GC_PushRoot(m_line);
  }
  ~ControllerRoot() {
    // The pop names no object, so it must match the latest push. Testing the same pointer as the
    // constructor keeps the two paired.
    if (m_line) GC_PopRoot();
  }
  // A copy would pop a second time for a single push.
  ControllerRoot(const ControllerRoot&) = delete;
  ControllerRoot& operator=(const ControllerRoot&) = delete;

 private:
  CInstance* m_line;
};

}  // namespace

void LineStore(Frame& f, int32_t id, const RValue& value) {
  ControllerRoot root;
  LineSet(f, id, value);
}

void LineAdd(Frame& f, int32_t id, const RValue& operand) {
  ControllerRoot root;
  // The result is formed in a local value, so the variable changes only through LineSet. The root
  // is declared first and therefore released last, after that value is gone.
  Val value = LineGet(f, id);
  value.v += operand;
  LineSet(f, id, value);
}

void LineSub(Frame& f, int32_t id, const RValue& operand) {
  ControllerRoot root;
  Val value = LineGet(f, id);
  value.v -= operand;
  LineSet(f, id, value);
}

// w and h are half extents: Clicked(f, 64, 32) for a button at (100, 50) tests x from 36 to 164
// and y from 18 to 82. The mouse test is for a held button, so it stays true on every call while
// the button is down.
bool Clicked(Frame& f, double w, double h) {
  Val mx = f.Builtin(BV_mouse_x);
  Val my = f.Builtin(BV_mouse_y);
  Val x = f.Builtin(BV_x);
  Val y = f.Builtin(BV_y);
  Val left = Val(x.r() - w);
  Val top = Val(y.r() - h);
  Val right = Val(x.r() + Real(w));
  Val bottom = Val(y.r() + Real(h));
  Val inside = f.Call(F_point_in_rectangle, {mx, my, left, top, right, bottom});
  if (!RValue_ToBool(inside.p())) return false;
  Val held = f.Call(F_mouse_check_button, {Real(1)});
  return RValue_ToBool(held.p());
}

void PlaySound(Frame& f, double sound, double loop) { f.Call(F_audio_play_sound, {Real(sound), Real(1), Real(loop)}); }

Val Floor(Frame& f, const RValue& value) { return f.Call(F_floor, {value}); }

Val Joined(Frame& f, const char* prefix, const RValue& value, const char* suffix) {
  Val number = f.Call(F_string, {value});
  Val tail = Val::Text(suffix);
  // The number is already a string here, so + joins text: a null prefix, 25 and "k $" give "25k
  // $".
  if (!prefix) return Val(number.r() + tail.r());
  Val head = Val::Text(prefix);
  Val first = Val(head.r() + number.r());
  return Val(first.r() + tail.r());
}

Val CreateAtSelf(Frame& f, const char* layer, int32_t object) {
  Val x = f.Builtin(BV_x);
  Val y = f.Builtin(BV_y);
  Val name = Val::Text(layer);
  return f.Call(F_instance_create_layer, {x, y, name, Real(object)});
}

void Notify(Frame& f, int32_t createLine, int32_t textLine, const char* text) {
  Val value = Val::Text(text);
  Notify(f, createLine, textLine, value.r());
}

void Notify(Frame& f, int32_t createLine, int32_t textLine, const RValue& text) {
  f.Line(createLine);
  Val made = CreateAtSelf(f, "Instances", OBJ_textdisplay);
  WithBlock with(f.self, f.other, made);
  // The body runs before the first Next, so an empty block has to be ruled out beforehand.
  if (with.Count() > 0) {
    do {
      f.Line(textLine);
      f.Set(V_text, text);
    } while (with.Next());
  }
}

void DropSticker(Frame& f, int32_t createLine, int32_t spriteLine, double sprite) {
  f.Line(createLine);
  Val made;
  {
    Val x = LineGet(f, V_movevariable);
    Val value = LineGet(f, V_linevalue);
    Val div = LineGet(f, V_linevisualdiv);
    // The height is scaled down by the divisor: linevalue 300 with linevisualdiv 2 puts the
    // sticker at y 150.
    Val y = Val(value.r() / div.r());
    Val layer = Val::Text("Stickers");
    made = f.Call(F_instance_create_layer, {x, y, layer, Real(OBJ_sticker)});
  }
  WithBlock with(f.self, f.other, made);
  if (with.Count() > 0) {
    do {
      f.Line(spriteLine);
      f.SetBuiltin(BV_sprite_index, sprite);
    } while (with.Next());
  }
}

// The inherited step runs on every call, even without a click. The cooldown is only read here:
// since Clicked holds while the button is down, a decisioncd still at 0 on the next call lets it
// pay again.
bool PricedClickPays(Frame& f) {
  f.Line(5);
  CallInherited(f);
  f.Line(7);
  if (!Clicked(f, 64, 32)) return false;
  f.Line(10);
  if (!Equal(LineGet(f, V_decisioncd), 0)) return false;
  {
    Val money = LineGet(f, V_money);
    // Equal amounts pass: money 25 pays a cost of 25 and leaves 0.
    if (Compare(money, *f.Own(V_cost), true) < 0) return false;
  }
  f.Line(12);
  PlaySound(f, 5, 0);
  f.Line(13);
  LineSub(f, V_money, f.Get(V_cost));
  return true;
}

}  // namespace game
