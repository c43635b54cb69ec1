// The faces of the action buttons.
#include "game/ButtonFaces.h"

#include "Files/Function/Function_Math.h"
#include "Files/Graphics/DrawState.h"
#include "Files/Graphics/Draw_Sprites.h"
#include "game/ButtonActions.h"

namespace game {

namespace {

// Draws a button's face by first deciding whether it can be used, from the controller's cooldown
// and then its money or workers, and then drawing sprite and text. The decision travels as the
// global draw alpha: SetFaceAlpha sets it and DrawFaceSprite reads it back for the sprite. Alpha
// therefore has to be set before the sprite, and the font, alignment and colour before the labels.
constexpr int32_t kWhite = 16777215;
constexpr int32_t kBlack = 0;

// Lines 3 and 7: the alpha of a usable and of a dimmed face.
void SetFaceAlpha(Frame& f, bool usable) {
  if (usable) {
    f.Line(3);
    Draw_SetAlpha(1.0f);
  } else {
    f.Line(7);
    Draw_SetAlpha(0.5f);
  }
}

// Lines 10 to 13: the sprite at the alpha now in force, then the text state.
void DrawFaceSprite(Frame& f, int32_t sprite, int32_t colour) {
  f.Line(10);
  {
    Val x = f.Builtin(BV_x);
    Val y = f.Builtin(BV_y);
    Val alpha = f.Call(F_draw_get_alpha);
    // The white blend leaves the sprite's own colours as they are; the colour argument is set only
    // afterwards, for the text.
    Draw_SpriteExt(f.self, sprite, 0, static_cast<float>(x.Real()), static_cast<float>(y.Real()), 1.0f, 1.0f, 0.0f,
                   kWhite, static_cast<float>(alpha.Real()));
  }
  f.Line(11);
  Draw_SetHalign(1);
  f.Line(12);
  Draw_SetFont(1);
  f.Line(13);
  Draw_SetColour(colour);
}

void DrawLabel(Frame& f, int32_t line, double offset, const char* label) {
  f.Line(line);
  Val x = f.Builtin(BV_x);
  Val y = f.Builtin(BV_y);
  // y grows downward, so a positive offset lifts the label: y 200 with offset 20 draws at 180.
  Val top = Val(y.r() - offset);
  Val text = Val::Text(label);
  f.Call(F_draw_text, {x, top, text});
}

}  // namespace

void DrawPlainFace(Frame& f, PlainFace face) {
  f.Line(1);
  bool usable = Equal(LineGet(f, V_decisioncd), 0);
  if (usable) {
    if (face == PlainFace::kBuy) {
      Val money = LineGet(f, V_money);
      Val value = LineGet(f, V_linevalue);
      // The price is the size of linevalue whatever its sign: at -40, money of 40 is enough.
      const RValue price = Real(Real_Abs(RValue_ToReal(value.p())));
      usable = Compare(money, price, true) >= 0;
    } else if (face == PlainFace::kSacrifice) {
      usable = !Equal(LineGet(f, V_workers), 0);
    }
  }
  SetFaceAlpha(f, usable);
  const bool sacrifice = face == PlainFace::kSacrifice;
  DrawFaceSprite(f, sacrifice ? 0 : 14, sacrifice ? kBlack : kWhite);
  DrawLabel(f, 14, sacrifice ? 20 : 10, face == PlainFace::kBuy ? "BUY" : face == PlainFace::kSell ? "SELL" : "Sacrifice");
  f.Line(25);
  Draw_SetAlpha(1.0f);
}

void DrawPricedFace(Frame& f, std::initializer_list<FaceLabel> labels, int32_t priceLine, int32_t closeLine) {
  f.Line(1);
  bool usable = Equal(LineGet(f, V_decisioncd), 0);
  if (usable) {
    Val cost = f.Get(V_cost);
    Val money = LineGet(f, V_money);
    // These are the same gates as in PricedClickPays; change them together, or the face will
    // disagree with what a click does.
    usable = Compare(money, cost, true) >= 0;
  }
  SetFaceAlpha(f, usable);
  DrawFaceSprite(f, 0, kBlack);
  for (const FaceLabel& label : labels) DrawLabel(f, label.line, label.offset, label.text);
  f.Line(priceLine);
  {
    Val cost = f.Get(V_cost);
    Val x = f.Builtin(BV_x);
    Val y = f.Builtin(BV_y);
    Val text = Joined(f, nullptr, cost, "k $");
    f.Call(F_draw_text, {x, y, text});
  }
  f.Line(closeLine);
  Draw_SetAlpha(1.0f);
}

}  // namespace game
