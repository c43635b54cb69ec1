// The compiled game's linkage: the ids of its variables, the positions of its
// variable and built-in references, the object indices it names, and the list
// of its event functions in the order of the event table (the position of an
// entry is the code index by which the data file names it).
#pragma once

#include <cstdint>

#include "Files/Code/CompiledGame.h"

class CInstance;
struct RValue;

// The game's own variables in ascending byte order of their names; the
// position in this list gives the id 100000 + position.
#define TSL_GAME_VARIABLES(X)                                                                                     \
  X(alpha) X(arrayaddvar) X(audio) X(audioon) X(cost) X(decisioncd) X(drawmascot) X(haul) X(hirebasemodif)       \
  X(hiringcdmodif) X(hiringcostmodif) X(hiringhaulmodif) X(introaudio) X(lastsacrifice) X(laststage)            \
  X(lategamelineupcharge) X(linearray) X(linecd) X(linemodif) X(linemodiffalloff) X(linevalue) X(linevisualdiv) \
  X(marketexperimentcost) X(marketexperimenthaul) X(maxdecisioncd) X(maxworkers) X(money) X(movevariable)       \
  X(musicstage) X(overtimecdmodif) X(overtimecostmodif) X(overtimehaulmodif) X(overtimeleavemodif) X(point)     \
  X(s1audio) X(sacrifices) X(smugcopy) X(smugline) X(smuglinecd) X(smuglinepickx) X(smuglinepicky) X(smugstage) \
  X(stage1fadeout) X(stage1play) X(stage2fadeout) X(stage3fadeout) X(stocksellvaluesave) X(text) X(tier)        \
  X(upgradecost) X(upgradedesc) X(upgradename) X(upgradetier) X(upgrval35) X(vsp) X(workers) X(xoffset)         \
  X(yoffset)

// The built-in variables the game uses, after its own (their ids are resolved at load).
#define TSL_GAME_BUILTIN_VARIABLES(X) \
  X(x) X(y) X(view_camera) X(mouse_x) X(mouse_y) X(sprite_index) X(image_xscale) X(image_yscale) X(image_alpha)

// The built-in functions the game calls by index: {identifier, name}.
#define TSL_GAME_BUILTINS(X)                                                                                 \
  X(window_set_fullscreen, "window_set_fullscreen") X(camera_get_view_x, "camera_get_view_x")                \
  X(camera_get_view_y, "camera_get_view_y") X(draw_text, "draw_text") X(audio_play_sound, "audio_play_sound") \
  X(lerp, "lerp") X(camera_set_view_pos, "camera_set_view_pos") X(array_length, "array_length")              \
  X(audio_is_playing, "audio_is_playing") X(audio_sound_gain, "audio_sound_gain") X(clamp, "clamp")          \
  X(draw_line, "draw_line") X(string, "string") X(floor, "floor") X(string_copy, "string_copy")              \
  X(window_get_fullscreen, "window_get_fullscreen") X(point_in_rectangle, "point_in_rectangle")              \
  X(mouse_check_button, "mouse_check_button") X(instance_create_layer, "instance_create_layer")              \
  X(draw_get_alpha, "draw_get_alpha") X(draw_get_valign, "draw_get_valign") X(draw_text_ext, "draw_text_ext") \
  X(This, "@@This@@") X(rectangle_in_rectangle, "rectangle_in_rectangle")

// The event functions in the order of the event table.
#define TSL_GAME_EVENTS(X)                                                                                       \
  X(tsl_Room_Room1_Create)                                                                                       \
  X(tsl_Object_obj_textdisplay_Create_0) X(tsl_Object_obj_textdisplay_Step_2)                                   \
  X(tsl_Object_obj_textdisplay_Draw_0) X(tsl_Object_obj_textdisplay_PreCreate_0)                                 \
  X(tsl_Object_obj_line_Create_0) X(tsl_Object_obj_line_Step_0) X(tsl_Object_obj_line_Other_74)                 \
  X(tsl_Object_obj_line_Draw_0) X(tsl_Object_obj_line_Draw_64) X(tsl_Object_obj_line_KeyPress_112)              \
  X(tsl_Object_obj_line_KeyPress_27) X(tsl_Object_obj_line_KeyPress_113) X(tsl_Object_obj_line_PreCreate_0)     \
  X(tsl_Object_obj_sellstock_Step_2) X(tsl_Object_obj_sellstock_Draw_0) X(tsl_Object_obj_sellstock_PreCreate_0) \
  X(tsl_Object_obj_mute_Create_0) X(tsl_Object_obj_mute_Step_0) X(tsl_Object_obj_mute_Step_2)                   \
  X(tsl_Object_obj_mute_Mouse_4) X(tsl_Object_obj_mute_Draw_0) X(tsl_Object_obj_mute_PreCreate_0)               \
  X(tsl_Object_obj_upgradebutton_Create_0) X(tsl_Object_obj_upgradebutton_Step_0)                               \
  X(tsl_Object_obj_upgradebutton_Step_2) X(tsl_Object_obj_upgradebutton_Mouse_4)                                \
  X(tsl_Object_obj_upgradebutton_Draw_0) X(tsl_Object_obj_upgradebutton_PreCreate_0)                            \
  X(tsl_Object_obj_marketexperiment_Create_0) X(tsl_Object_obj_marketexperiment_Step_0)                         \
  X(tsl_Object_obj_marketexperiment_Step_2) X(tsl_Object_obj_marketexperiment_Mouse_4)                          \
  X(tsl_Object_obj_marketexperiment_Draw_0) X(tsl_Object_obj_marketexperiment_PreCreate_0)                      \
  X(tsl_Object_obj_overtime_Step_0) X(tsl_Object_obj_overtime_Step_2) X(tsl_Object_obj_overtime_Mouse_4)        \
  X(tsl_Object_obj_overtime_Draw_0) X(tsl_Object_obj_overtime_PreCreate_0)                                      \
  X(tsl_Object_obj_sacrifice_Create_0) X(tsl_Object_obj_sacrifice_Step_0) X(tsl_Object_obj_sacrifice_Step_2)    \
  X(tsl_Object_obj_sacrifice_Mouse_4) X(tsl_Object_obj_sacrifice_Draw_0) X(tsl_Object_obj_sacrifice_PreCreate_0) \
  X(tsl_Object_obj_sticker_Create_0) X(tsl_Object_obj_sticker_Step_0) X(tsl_Object_obj_sticker_PreCreate_0)     \
  X(tsl_Object_obj_hireworkers_Step_0) X(tsl_Object_obj_hireworkers_Step_2)                                     \
  X(tsl_Object_obj_hireworkers_Mouse_4) X(tsl_Object_obj_hireworkers_Draw_0)                                    \
  X(tsl_Object_obj_hireworkers_PreCreate_0)                                                                     \
  X(tsl_Object_obj_buystock_Step_2) X(tsl_Object_obj_buystock_Draw_0) X(tsl_Object_obj_buystock_PreCreate_0)    \
  X(tsl_Object_obj_button_Create_0) X(tsl_Object_obj_button_Step_2) X(tsl_Object_obj_button_PreCreate_0)

namespace game {

// Variable ids: V_alpha is 100000, V_yoffset 100057.
enum GameVariable : int32_t {
  V_BeforeFirst = 99999,
#define TSL_X(n) V_##n,
  TSL_GAME_VARIABLES(TSL_X)
#undef TSL_X
  V_End
};
constexpr int32_t kGameVariableCount = V_End - 100000;

// Positions of the built-in variables in the variable reference list.
enum BuiltinVariable : int32_t {
  BV_BeforeFirst = kGameVariableCount - 1,
#define TSL_X(n) BV_##n,
  TSL_GAME_BUILTIN_VARIABLES(TSL_X)
#undef TSL_X
  BV_End
};
constexpr int32_t kVarRefCount = BV_End;

// Positions in the built-in reference list.
enum BuiltinFunctionRef : int32_t {
#define TSL_X(id, name) F_##id,
  TSL_GAME_BUILTINS(TSL_X)
#undef TSL_X
  F_End
};
constexpr int32_t kBuiltinRefCount = F_End;

// Code indices of the event table.
enum EventCode : int32_t {
#define TSL_X(n) E_##n,
  TSL_GAME_EVENTS(TSL_X)
#undef TSL_X
  E_End
};
constexpr int32_t kEventCount = E_End;

// The object indices of the game data.
enum GameObject : int32_t {
  OBJ_textdisplay = 0,
  OBJ_line = 1,
  OBJ_sellstock = 2,
  OBJ_mute = 3,
  OBJ_upgradebutton = 4,
  OBJ_marketexperiment = 5,
  OBJ_overtime = 6,
  OBJ_sacrifice = 7,
  OBJ_sticker = 8,
  OBJ_hireworkers = 9,
  OBJ_buystock = 10,
  OBJ_button = 11,
};

// The current array owner set before every element write of an array.
constexpr int64_t kOwnerLinearray = 100009;
constexpr int64_t kOwnerSmugline = 100038;
constexpr int64_t kOwnerPoint = 100050;
constexpr int64_t kOwnerUpgradename = 100052;
constexpr int64_t kOwnerUpgradecost = 100053;
constexpr int64_t kOwnerUpgradedesc = 100054;
constexpr int64_t kOwnerUpgradetier = 100055;

// The reference tables (their ids and indices are written once, at load).
extern CompiledVarRef g_VarRefs[kVarRefCount];
extern CompiledBuiltinRef g_BuiltinRefs[kBuiltinRefCount];
extern CompiledEventEntry g_EventTable[kEventCount + 1];

}  // namespace game

// The innermost stack-trace record of the running compiled code (null while none runs).
extern StackTraceRecord* g_StackTraceHead;

// The event functions.
#define TSL_X(n) void n(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** args);
TSL_GAME_EVENTS(TSL_X)
#undef TSL_X
