// The room rows of the resource family: changes to a room's stored data
// (size, caption, persistence, creation code text, legacy backgrounds,
// views, viewports, cameras, instance and tile records) that take effect when
// the room is next entered, and creation and copies of rooms.
#include <algorithm>

#include "Files/Background/Background_Main.h"
#include "Files/Code/CompiledCode.h"
#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Code/RefString.h"
#include "Files/Function/Function_GPU.h"
#include "Files/Function/Function_ResourceRows.h"
#include "Files/Graphics/Graphics_Support.h"
#include "Files/Room/Room_Main.h"
#include "Platform/MemoryManager.h"
#include "Platform/TextUtils.h"

namespace {

// Resolves script arguments to a room record, or to one background or view slot inside it, and
// writes the remaining arguments straight into its fields. A missing room or slot turns a setter
// into a no-op, while a camera lookup, copy, instance or tile addition that finds no room gives
// -1. The records are changed in place, so a later call sees what an earlier one stored. The table
// at the end binds script names to the routines, which index args without looking at argc and so
// depend on its argument counts.
CRoom* RoomArg(RValue* args) { return Room_Data(Arg_GetInt32(args, 0)); }

// The view or legacy background `i` (0..7) of a room, or null.
RoomView* ViewOf(CRoom* room, int32_t i) { return room && i >= 0 && i < ROOM_VIEW_COUNT ? room->m_views[i] : nullptr; }
// Null stands alike for a missing room, an index out of range and an empty slot, so callers need a
// single test.
RoomBackground* BackgroundOf(CRoom* room, int32_t i) {
  return room && i >= 0 && i < ROOM_BACKGROUND_COUNT ? room->m_backgrounds[i] : nullptr;
}

TESSARO_BUILTIN(F_RoomGetName) { RValue_SetString(result, Room_Name(Arg_GetInt32(args, 0))); }
TESSARO_BUILTIN(F_RoomExists) { RValue_SetReal(result, Room_Exists(Arg_GetInt32(args, 0)) ? 1.0 : 0.0); }

TESSARO_BUILTIN(F_RoomSetWidth) {
  // Without a room nothing is written and result keeps what the caller put there; the other plain
  // setters behave the same way.
  if (CRoom* r = RoomArg(args)) r->m_width = Arg_GetInt32(args, 1);
}
TESSARO_BUILTIN(F_RoomSetHeight) {
  if (CRoom* r = RoomArg(args)) r->m_height = Arg_GetInt32(args, 1);
}
TESSARO_BUILTIN(F_RoomSetPersistent) {
  if (CRoom* r = RoomArg(args)) r->m_persistent = Arg_GetBool(args, 1);
}

// Replaces a text the room owns by its own copy of the argument.
void SetOwnedText(char** slot, RValue* args) {
  // The copy is made before the old text is freed, so an argument that points into the current
  // text can still be read.
  char* copy = String_Duplicate(Arg_GetString(args, 1));
  if (*slot) MEM_FREE(*slot);
  *slot = copy;
}

TESSARO_BUILTIN(F_RoomSetCaption) {
  if (CRoom* r = RoomArg(args)) SetOwnedText(&r->m_caption, args);
}
// Only the stored text changes; nothing is compiled here.
TESSARO_BUILTIN(F_RoomSetCode) {
  if (CRoom* r = RoomArg(args)) SetOwnedText(&r->m_creationCodeText, args);
}

TESSARO_BUILTIN(F_RoomSetBackgroundColour) {
  CRoom* r = RoomArg(args);
  if (!r) return;
  // The colour is stored even when argument 2 switches its drawing off.
  r->m_colour = Arg_GetInt32(args, 1);
  r->m_showColour = Arg_GetBool(args, 2);
}

TESSARO_BUILTIN(F_RoomSetBackground) {
  RoomBackground* b = BackgroundOf(RoomArg(args), Arg_GetInt32(args, 1));
  if (!b) return;
  b->visible = Arg_GetBool(args, 2);
  b->foreground = Arg_GetBool(args, 3);
  b->index = Arg_GetInt32(args, 4);
  b->x = Arg_GetFloat(args, 5);
  b->y = Arg_GetFloat(args, 6);
  b->tileX = Arg_GetBool(args, 7);
  b->tileY = Arg_GetBool(args, 8);
  // The twelve arguments carry no scale, so a stretch the slot had before is reset to 1.
  b->xscale = b->yscale = 1.0f;
  b->hspeed = Arg_GetFloat(args, 9);
  b->vspeed = Arg_GetFloat(args, 10);
  b->alpha = Arg_GetFloat(args, 11);
}

// Takes the view rectangle as floats but the port, borders and speeds as integers. The row exists
// only outside layer mode.
TESSARO_BUILTIN(F_RoomSetView) {
  RoomView* v = ViewOf(RoomArg(args), Arg_GetInt32(args, 1));
  if (!v) return;
  v->visible = Arg_GetBool(args, 2);
  v->viewX = Arg_GetFloat(args, 3);
  v->viewY = Arg_GetFloat(args, 4);
  v->viewW = Arg_GetFloat(args, 5);
  v->viewH = Arg_GetFloat(args, 6);
  v->portX = Arg_GetInt32(args, 7);
  v->portY = Arg_GetInt32(args, 8);
  v->portW = Arg_GetInt32(args, 9);
  v->portH = Arg_GetInt32(args, 10);
  v->hborder = Arg_GetInt32(args, 11);
  v->vborder = Arg_GetInt32(args, 12);
  v->hspeed = Arg_GetInt32(args, 13);
  v->vspeed = Arg_GetInt32(args, 14);
  v->followObject = Arg_GetInt32(args, 15);
}

// The layer mode counterpart of F_RoomSetView: it sets visibility and the port, and leaves the
// view rectangle, borders, speeds and followed object as they were.
TESSARO_BUILTIN(F_RoomSetViewport) {
  RoomView* v = ViewOf(RoomArg(args), Arg_GetInt32(args, 1));
  if (!v) return;
  v->visible = Arg_GetBool(args, 2);
  v->portX = Arg_GetInt32(args, 3);
  v->portY = Arg_GetInt32(args, 4);
  v->portW = Arg_GetInt32(args, 5);
  v->portH = Arg_GetInt32(args, 6);
}

TESSARO_BUILTIN(F_RoomGetViewport) {
  // The zeros stay when there is no such view, so a script gets five entries in either case:
  // visible, x, y, width, height.
  float values[5] = {0, 0, 0, 0, 0};
  if (const RoomView* v = ViewOf(RoomArg(args), Arg_GetInt32(args, 1))) {
    values[0] = v->visible ? 1.0f : 0.0f;
    values[1] = float(v->portX);
    values[2] = float(v->portY);
    values[3] = float(v->portW);
    values[4] = float(v->portH);
  }
  Graphics_ReturnRealArray(result, values, 5);
}

TESSARO_BUILTIN(F_RoomSetViewEnabled) {
  if (CRoom* r = RoomArg(args)) r->m_viewsEnabled = Arg_GetBool(args, 1);
}

TESSARO_BUILTIN(F_RoomAdd) { RValue_SetReal(result, Room_Add()); }

TESSARO_BUILTIN(F_RoomDuplicate) {
  // Stands as the answer when the index names no room.
  RValue_SetReal(result, -1.0);
  const int32_t index = Arg_GetInt32(args, 0);
  if (!Room_Exists(index)) return;
  const int32_t copy = Room_Duplicate(index);
  RValue_SetReal(result, copy);
  // The copy's cameras outlive the room: leaving it must not free them.
  CRoom* r = Room_Data(copy);
  // The test of r sits in the loop condition, so a copy without data skips the walk.
  for (int32_t i = 0; r && i < ROOM_VIEW_COUNT; ++i) {
    // A view whose camera id is -1 has no camera to look up; other ids may still fail to resolve,
    // which the next test covers.
    if (r->m_views[i]->cameraId == -1) continue;
    if (CCamera* camera = g_CameraManager.GetCamera(r->m_views[i]->cameraId)) camera->m_roomCopy = false;
  }
}

TESSARO_BUILTIN(F_RoomAssign) {
  // Success is silent and result is not written; only a failure is reported.
  if (!Room_Assign(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1))) Error_Report("Error assigning a room.");
}

TESSARO_BUILTIN(F_RoomInstanceAdd) {
  CRoom* r = RoomArg(args);
  RValue_SetReal(result, r ? r->AddInstanceData(Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetInt32(args, 3))
                           : -1.0);
}

// The room is looked up and left as it is, as room_tile_clear's twin for
// instance records has always done.
TESSARO_BUILTIN(F_RoomInstanceClear) { (void)RoomArg(args); }

// Shared by both tile rows, which differ only in scale and colour. The background is tested before
// the room: an unknown background is reported, an unknown room just leaves -1.
void AddTile(RValue* result, RValue* args, float xscale, float yscale, uint32_t colour) {
  RValue_SetReal(result, -1.0);
  const int32_t background = Arg_GetInt32(args, 1);
  if (!Background_Exists(background)) {
    Error_Report("Background does not exist.");
    return;
  }
  CRoom* r = RoomArg(args);
  if (!r) return;
  RValue_SetReal(result, r->AddTileData(background, Arg_GetInt32(args, 2), Arg_GetInt32(args, 3),
                                        Arg_GetInt32(args, 4), Arg_GetInt32(args, 5), Arg_GetFloat(args, 6),
                                        Arg_GetFloat(args, 7), Arg_GetFloat(args, 8), xscale, yscale, colour));
}

// The plain form means unscaled, white and fully opaque.
TESSARO_BUILTIN(F_RoomTileAdd) { AddTile(result, args, 1.0f, 1.0f, 0xFFFFFFFFu); }

TESSARO_BUILTIN(F_RoomTileAddExt) {
  // The clamp must come before the conversion: a negative float has no defined value as uint32_t,
  // and one above 1 would spill past the eight alpha bits.
  const float alpha = std::clamp(Arg_GetFloat(args, 11), 0.0f, 1.0f);
  // The fraction is cut off, not rounded: alpha 0.5 gives 127.5, then 127, and the tile colour
  // 0x7FFFFFFF.
  const uint32_t alphaByte = static_cast<uint32_t>(alpha * 255.0f);
  AddTile(result, args, Arg_GetFloat(args, 9), Arg_GetFloat(args, 10), (alphaByte << 24) | 0xFFFFFFu);
}

TESSARO_BUILTIN(F_RoomTileClear) {
  if (CRoom* r = RoomArg(args)) r->ClearTileData();
}

TESSARO_BUILTIN(F_RoomGetCamera) {
  const RoomView* v = ViewOf(RoomArg(args), Arg_GetInt32(args, 1));
  // A view without a camera and a view that does not exist both read as -1.
  RValue_SetReal(result, v ? v->cameraId : -1);
}

TESSARO_BUILTIN(F_RoomSetCamera) {
  if (RoomView* v = ViewOf(RoomArg(args), Arg_GetInt32(args, 1))) v->cameraId = Arg_GetInt32(args, 2);
}

constexpr ResourceRowMode kLayer = ResourceRowMode::LayerMode;

// Each count must exceed the highest argument index its routine reads: F_RoomSetView reads args up
// to 15 and lists 16. Two names share F_RoomGetName, and both spellings of colour share one
// setter.
const ResourceRow kRoomRows[] = {
    {"room_name", F_RoomGetName, 1},
    {"room_get_name", F_RoomGetName, 1},
    {"room_exists", F_RoomExists, 1},
    {"room_set_width", F_RoomSetWidth, 2},
    {"room_set_height", F_RoomSetHeight, 2},
    {"room_set_caption", F_RoomSetCaption, 2},
    {"room_set_persistent", F_RoomSetPersistent, 2},
    {"room_set_code", F_RoomSetCode, 2},
    {"room_set_background_color", F_RoomSetBackgroundColour, 3},
    {"room_set_background_colour", F_RoomSetBackgroundColour, 3},
    {"room_set_background", F_RoomSetBackground, 12},
    {"room_set_view", F_RoomSetView, 16, ResourceRowMode::Legacy},
    {"room_set_viewport", F_RoomSetViewport, 7, kLayer},
    {"room_get_viewport", F_RoomGetViewport, 2, kLayer},
    {"room_set_view_enabled", F_RoomSetViewEnabled, 2},
    {"room_add", F_RoomAdd, 0},
    {"room_duplicate", F_RoomDuplicate, 1},
    {"room_assign", F_RoomAssign, 2},
    {"room_instance_add", F_RoomInstanceAdd, 4},
    {"room_instance_clear", F_RoomInstanceClear, 1},
    {"room_tile_add", F_RoomTileAdd, 9},
    {"room_tile_add_ext", F_RoomTileAddExt, 12},
    {"room_tile_clear", F_RoomTileClear, 1},
    {"room_get_camera", F_RoomGetCamera, 2, kLayer},
    {"room_set_camera", F_RoomSetCamera, 3, kLayer},
};

}  // namespace

// The mode of each row is tested during this call, so g_LayerMode must already have its final
// value.
void Resource_RegisterRoomRows() { Resource_AddRows(kRoomRows); }
