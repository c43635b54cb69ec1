// The legacy tile built-ins: add, find, query, change and remove the tiles of
// the running room, by id, and whole depths of them. Without a running room
// the getters give -1 and the rest do nothing; an unknown id is reported.
#include "Files/Code/Function.h"
#include "Files/Room/Room_TileFunctions.h"

#include "Files/Background/Background_Main.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/Array.h"
#include "Files/Code/Error.h"
#include "Files/Code/RValue.h"
#include "Files/Code/Function_Rows.h"
#include "Files/Room/Room.h"

namespace {


// Gives scripts access to the legacy tiles of g_RunRoom. The table at the end pairs script names
// with functions that read their arguments, work on the room and answer through SetReal, which
// frees the old result before storing a number. Scripts name a tile by id, which FindTile turns
// into an index into m_tiles. An index stays right only until tiles are added, removed or sorted,
// so it is looked up afresh in every call. Single fields go through the TileGet and TileSet
// templates; whole depths are passed on to CRoom.
void SetReal(RValue* result, double d) {
  RValue_Free(result);
  RValue_SetReal(result, d);
}

// The running room's tile with the id of argument 0 (its index in `*index`),
// or null after reporting it (getters then answer 0).
RoomTile* TileArg(const RValue* args, int32_t* index) {
  // On failure `*index` is not written, and the callers leave it uninitialised, so they must test
  // the returned pointer before using it.
  const int32_t i = g_RunRoom->FindTile(Arg_GetInt32(args, 0));
  if (i < 0) {
    Error_Report("Tile does not exist.");
    return nullptr;
  }
  *index = i;
  return &g_RunRoom->m_tiles[static_cast<size_t>(i)];
}

// Getters: -1 without a room, 0 for an unknown tile.
template <double (*Read)(const RoomTile&)>
TESSARO_BUILTIN(TileGet) {
  // The answers of the failing paths are stored ahead of the checks, so an early return or a null
  // tile needs no code of its own.
  SetReal(result, -1);
  if (!g_RunRoom) return;
  SetReal(result, 0);
  int32_t index;
  // Read is a template argument, so this one body yields a separate function for each getter row
  // of the table.
  if (const RoomTile* t = TileArg(args, &index)) SetReal(result, Read(*t));
}

// Setters: change a copy and write it back at the tile's index.
template <void (*Write)(RoomTile&, const RValue*)>
TESSARO_BUILTIN(TileSet) {
  if (!g_RunRoom) return;
  int32_t index;
  const RoomTile* t = TileArg(args, &index);
  if (!t) return;
  // Starting from the stored tile keeps its id and the fields that Write leaves alone. SetTileAt
  // then receives all changes in one call, even when a setter changes four fields.
  RoomTile copy = *t;
  Write(copy, args);
  g_RunRoom->SetTileAt(index, copy);
}

// Field readers with the signature that TileGet asks for. A new getter takes one such function and
// one row in the table.
double GetX(const RoomTile& t) { return t.x; }
double GetY(const RoomTile& t) { return t.y; }
double GetLeft(const RoomTile& t) { return t.srcLeft; }
double GetTop(const RoomTile& t) { return t.srcTop; }
double GetWidth(const RoomTile& t) { return t.width; }
double GetHeight(const RoomTile& t) { return t.height; }
double GetDepth(const RoomTile& t) { return t.depth; }
double GetBackground(const RoomTile& t) { return t.background; }
double GetXScale(const RoomTile& t) { return t.xscale; }
double GetYScale(const RoomTile& t) { return t.yscale; }
double GetBlend(const RoomTile& t) { return t.blend; }
double GetAlpha(const RoomTile& t) { return t.alpha; }
double GetVisible(const RoomTile& t) { return t.visible ? 1 : 0; }

// Argument 0 is the tile id already used by TileArg, so the new values start at argument 1 here
// and in the setters below.
void SetPosition(RoomTile& t, const RValue* a) {
  t.x = Arg_GetFloat(a, 1);
  t.y = Arg_GetFloat(a, 2);
}
// Takes left, top, width and height, not a right and bottom edge. Width and height also size the
// area that point searches test, so a new region changes which points hit the tile.
void SetRegion(RoomTile& t, const RValue* a) {
  t.srcLeft = Arg_GetInt32(a, 1);
  t.srcTop = Arg_GetInt32(a, 2);
  t.width = Arg_GetInt32(a, 3);
  t.height = Arg_GetInt32(a, 4);
}
void SetDepth(RoomTile& t, const RValue* a) { t.depth = Arg_GetFloat(a, 1); }
void SetBackground(RoomTile& t, const RValue* a) { t.background = Arg_GetInt32(a, 1); }
void SetScale(RoomTile& t, const RValue* a) {
  t.xscale = Arg_GetFloat(a, 1);
  t.yscale = Arg_GetFloat(a, 2);
}
void SetBlend(RoomTile& t, const RValue* a) { t.blend = Arg_GetInt32(a, 1); }
void SetAlpha(RoomTile& t, const RValue* a) { t.alpha = Arg_GetFloat(a, 1); }
void SetVisible(RoomTile& t, const RValue* a) { t.visible = Arg_GetBool(a, 1); }

// Scale, blend, alpha and visibility are not arguments; they keep what a default RoomTile holds.
// An unknown background is reported and leaves the -1 in place.
TESSARO_BUILTIN(F_TileAdd) {
  SetReal(result, -1);
  if (!g_RunRoom) return;
  const int32_t background = Arg_GetInt32(args, 0);
  if (!Background_Exists(background)) {
    Error_Report("Background does not exist.");
    return;
  }
  RoomTile t;
  t.background = background;
  t.srcLeft = Arg_GetInt32(args, 1);
  t.srcTop = Arg_GetInt32(args, 2);
  t.width = Arg_GetInt32(args, 3);
  t.height = Arg_GetInt32(args, 4);
  t.x = Arg_GetFloat(args, 5);
  t.y = Arg_GetFloat(args, 6);
  t.depth = Arg_GetFloat(args, 7);
  // AddTile numbers its stored copy and not `t`, so the id has to be read back from m_tiles at the
  // returned index.
  const int32_t index = g_RunRoom->AddTile(t);
  if (index >= 0) SetReal(result, g_RunRoom->m_tiles[static_cast<size_t>(index)].id);
}

TESSARO_BUILTIN(F_TileDelete) {
  if (!g_RunRoom) return;
  // Calls FindTile directly instead of TileArg, so deleting an unknown id does nothing and reports
  // nothing.
  const int32_t index = g_RunRoom->FindTile(Arg_GetInt32(args, 0));
  if (index >= 0) g_RunRoom->DeleteTile(index);
}

TESSARO_BUILTIN(F_TileExists) {
  SetReal(result, -1);
  if (!g_RunRoom) return;
  // An unknown id is the plain answer 0 here and not an error, so scripts can probe ids freely.
  SetReal(result, g_RunRoom->FindTile(Arg_GetInt32(args, 0)) >= 0 ? 1 : 0);
}

TESSARO_BUILTIN(F_TileGetCount) {
  SetReal(result, -1);
  if (g_RunRoom) SetReal(result, g_RunRoom->TileCount());
}

TESSARO_BUILTIN(F_TileGetId) {
  SetReal(result, -1);
  if (!g_RunRoom) return;
  // The argument is a position, not an id. Positions move down after a deletion: once the tile at
  // 0 is gone, the one formerly at 1 answers for 0. A position out of range leaves -1.
  const int32_t index = Arg_GetInt32(args, 0);
  if (index >= 0 && index < g_RunRoom->TileCount()) SetReal(result, g_RunRoom->m_tiles[static_cast<size_t>(index)].id);
}

// An array of the ids of the tiles that `keep` accepts, in array order; one
// element 0 when none does.
template <class Keep>
void ReturnIds(RValue* result, Keep keep) {
  // Counts first so that the array is sized once, then runs the same test again to fill it. Tiles
  // with ids 7, 9 and 12 at depths 5, 0 and 5 give [7, 12] for depth 5.
  int32_t count = 0;
  for (const RoomTile& t : g_RunRoom->m_tiles)
    if (keep(t)) ++count;
  RValue_Free(result);
  RefDynamicArrayOfRValue* a = Array_MakeIn(result, nullptr);
  Array_Resize(a, count > 1 ? count : 1);
  // Covers the case without a match; otherwise the first accepted id overwrites it, as `at` starts
  // at 0.
  RValue_SetReal(&a->m_items[0], 0);
  int32_t at = 0;
  for (const RoomTile& t : g_RunRoom->m_tiles)
    if (keep(t)) RValue_SetReal(&a->m_items[at++], t.id);
}

TESSARO_BUILTIN(F_TileGetIds) {
  // Without a room or tiles the result is left as the caller passed it, with no array made. The
  // one-element array holding 0 appears only when tiles exist but none is accepted.
  if (!g_RunRoom || g_RunRoom->TileCount() == 0) return;
  if (argc != 0) {
    Error_Report("Incorrect argument count");
    return;
  }
  ReturnIds(result, [](const RoomTile&) { return true; });
}

TESSARO_BUILTIN(F_TileGetIdsAtDepth) {
  if (!g_RunRoom || g_RunRoom->TileCount() == 0) return;
  const float depth = Arg_GetFloat(args, 0);
  // Depths are compared exactly. A depth set by tile_add or tile_set_depth also came through
  // Arg_GetFloat, so the same script number, even 0.1, matches.
  ReturnIds(result, [depth](const RoomTile& t) { return t.depth == depth; });
}

TESSARO_BUILTIN(F_TileLayerFind) {
  SetReal(result, -1);
  if (!g_RunRoom) return;
  // The arguments are depth, x and y, in that order.
  const int32_t index = g_RunRoom->FindTileAt(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2));
  if (index >= 0 && index < g_RunRoom->TileCount()) SetReal(result, g_RunRoom->m_tiles[static_cast<size_t>(index)].id);
}
TESSARO_BUILTIN(F_TileLayerDelete) {
  if (g_RunRoom) g_RunRoom->DeleteTileLayer(Arg_GetFloat(args, 0));
}
TESSARO_BUILTIN(F_TileLayerDeleteAt) {
  if (g_RunRoom) g_RunRoom->DeleteTilesAt(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2));
}
TESSARO_BUILTIN(F_TileLayerDepth) {
  // Argument 0 is the depth to look for and argument 1 the depth those tiles get. Moving them onto
  // an occupied depth merges both groups, and later calls by depth cannot tell them apart.
  if (g_RunRoom) g_RunRoom->SetTileLayerDepth(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1));
}
TESSARO_BUILTIN(F_TileLayerHide) {
  if (g_RunRoom) g_RunRoom->HideTileLayer(Arg_GetFloat(args, 0));
}
TESSARO_BUILTIN(F_TileLayerShow) {
  if (g_RunRoom) g_RunRoom->ShowTileLayer(Arg_GetFloat(args, 0));
}
TESSARO_BUILTIN(F_TileLayerShift) {
  if (g_RunRoom) g_RunRoom->ShiftTileLayer(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2));
}

// Script name, function and argument count. The count includes the tile id where there is one:
// tile_set_region has 5, the id and four values.
constexpr BuiltinRow kTileRows[] = {
    {"tile_add", F_TileAdd, 8},
    {"tile_delete", F_TileDelete, 1},
    {"tile_exists", F_TileExists, 1},
    {"tile_get_count", F_TileGetCount, 0},
    {"tile_get_id", F_TileGetId, 1},
    {"tile_get_ids", F_TileGetIds, 0},
    {"tile_get_ids_at_depth", F_TileGetIdsAtDepth, 1},
    {"tile_get_x", TileGet<GetX>, 1},
    {"tile_get_y", TileGet<GetY>, 1},
    {"tile_get_left", TileGet<GetLeft>, 1},
    {"tile_get_top", TileGet<GetTop>, 1},
    {"tile_get_width", TileGet<GetWidth>, 1},
    {"tile_get_height", TileGet<GetHeight>, 1},
    {"tile_get_depth", TileGet<GetDepth>, 1},
    {"tile_get_background", TileGet<GetBackground>, 1},
    {"tile_get_xscale", TileGet<GetXScale>, 1},
    {"tile_get_yscale", TileGet<GetYScale>, 1},
    {"tile_get_blend", TileGet<GetBlend>, 1},
    {"tile_get_alpha", TileGet<GetAlpha>, 1},
    {"tile_get_visible", TileGet<GetVisible>, 1},
    {"tile_set_position", TileSet<SetPosition>, 3},
    {"tile_set_region", TileSet<SetRegion>, 5},
    {"tile_set_depth", TileSet<SetDepth>, 2},
    {"tile_set_background", TileSet<SetBackground>, 2},
    {"tile_set_scale", TileSet<SetScale>, 3},
    {"tile_set_blend", TileSet<SetBlend>, 2},
    {"tile_set_alpha", TileSet<SetAlpha>, 2},
    {"tile_set_visible", TileSet<SetVisible>, 2},
    {"tile_layer_find", F_TileLayerFind, 3},
    {"tile_layer_delete", F_TileLayerDelete, 1},
    {"tile_layer_delete_at", F_TileLayerDeleteAt, 3},
    {"tile_layer_depth", F_TileLayerDepth, 2},
    {"tile_layer_hide", F_TileLayerHide, 1},
    {"tile_layer_show", F_TileLayerShow, 1},
    {"tile_layer_shift", F_TileLayerShift, 3},
};

}  // namespace

// The rows have static storage, so they outlive this call.
void Room_RegisterTileFunctions() { Function_AddRows(kTileRows); }
