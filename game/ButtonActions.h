// Statement forms the game's buttons share: access to the controller's
// variables, the click test, the click sound, the notification text and the
// sticker dropped at the head of the line.
#pragma once

#include "game/GameFrame.h"

namespace game {

// A variable of the controller obj_line (its first active instance).
inline Val LineGet(Frame& f, int32_t id) { return f.GetOf(OBJ_line, id); }
// obj_line.id = value on every controller instance.
inline void LineSet(Frame& f, int32_t id, const RValue& value) { f.SetOf(OBJ_line, id, value); }
inline void LineSet(Frame& f, int32_t id, double d) { LineSet(f, id, Real(d)); }
// obj_line.id = a computed value: the controller is held as a collector root
// while the value is stored.
void LineStore(Frame& f, int32_t id, const RValue& value);
// obj_line.id += / -= operand: the variable is read from the first controller,
// the new value formed while that controller is held as a root, then written.
void LineAdd(Frame& f, int32_t id, const RValue& operand);
void LineSub(Frame& f, int32_t id, const RValue& operand);
inline void LineAdd(Frame& f, int32_t id, double d) { LineAdd(f, id, Real(d)); }

// point_in_rectangle(mouse_x, mouse_y, x - w, y - h, x + w, y + h), and only
// when that holds, mouse_check_button(mb_left).
bool Clicked(Frame& f, double w, double h);
// audio_play_sound(sound, 1, loop); the result is dropped.
void PlaySound(Frame& f, double sound, double loop);
// The opening the priced action buttons' steps share (script lines 5 to 13):
// the inherited step, the click on the 64x32 box, the cooldown and price
// gates, the click sound and the payment. False when the step ends there.
bool PricedClickPays(Frame& f);
// floor(value) through the built-in.
Val Floor(Frame& f, const RValue& value);
// string(value) + suffix, or prefix + string(value) + suffix.
Val Joined(Frame& f, const char* prefix, const RValue& value, const char* suffix);

// instance_create_layer(x, y, layer, object) at self's position; the result.
Val CreateAtSelf(Frame& f, const char* layer, int32_t object);
// A notification: an obj_textdisplay at the button on layer "Instances"
// (at createLine), whose text is set in a with-block (at textLine).
void Notify(Frame& f, int32_t createLine, int32_t textLine, const char* text);
void Notify(Frame& f, int32_t createLine, int32_t textLine, const RValue& text);
// A sticker: an obj_sticker at the head of the line (movevariable,
// linevalue / linevisualdiv) on layer "Stickers" (at createLine), whose
// sprite_index is set in a with-block (at spriteLine).
void DropSticker(Frame& f, int32_t createLine, int32_t spriteLine, double sprite);

}  // namespace game
