// The tile data word built-ins (tile_*), the tilemap built-ins (tilemap_*)
// that read and change cells, size, tile set and masks, and draw_tile and
// draw_tilemap.
#include <cmath>
#include <cstring>

#include "Files/Background/Background_Class.h"
#include "Files/Background/Background_Main.h"
#include "Files/Code/Function.h"
#include "Files/Room/Layer_FunctionRows.h"
#include "Files/Room/Layer_Functions.h"
#include "Files/Room/Room_Draw.h"

namespace layerfn {
namespace {

// A tile word holds the index in its low 19 bits, up to 524287, and flags in the 13 bits above;
// the two masks do not overlap and together cover the word. 0x10000005 is tile 5 with the mirror
// bit set.
constexpr uint32_t TILE_INDEX_MASK = 0x0007FFFFu;
constexpr uint32_t TILE_FLAGS_MASK = 0xFFF80000u;
constexpr uint32_t TILE_MIRROR = 1u << 28, TILE_FLIP = 1u << 29, TILE_ROTATE = 1u << 30;

void Warn(const char* text) {
  if (g_ReleaseConsole) g_ReleaseConsole->Output("%s", text);
}

// The conversion keeps the bit pattern, so a word with its top bit set, which the setters return
// as a negative number, comes back unchanged.
uint32_t WordArg(const RValue* args, int i) { return static_cast<uint32_t>(Arg_GetInt32(args, i)); }

// ---------------------------------------------------------------------------
// Tile data words

// The tile_get_* family reports argument counts under the tilemap_ prefix.
bool TileArgsOk(int32_t argc, int32_t want, const char* name) {
  if (argc == want) return true;
  Error_Report("tilemap_%s() - wrong number of arguments", name);
  return false;
}

// Serves two questions. With IsEmpty the index bits are tested and Mask is unused, so 0x20000000,
// a flip bit with index 0, counts as empty; otherwise the result tells whether the Mask bit is
// set.
template <Name N, uint32_t Mask, bool IsEmpty>
TESSARO_BUILTIN(TileGetBit) {
  SetReal(result, -1);
  if (!TileArgsOk(argc, 1, N.text)) return;
  const uint32_t word = WordArg(args, 0);
  SetReal(result, IsEmpty ? ((word & TILE_INDEX_MASK) == 0 ? 1 : 0) : ((word & Mask) != 0 ? 1 : 0));
}

TESSARO_BUILTIN(F_TileGetIndex) {
  SetReal(result, -1);
  if (!TileArgsOk(argc, 1, "tile_get_index")) return;
  SetReal(result, WordArg(args, 0) & TILE_INDEX_MASK);
}

TESSARO_BUILTIN(F_TileSetEmpty) {
  SetReal(result, -1);
  if (!ArgsOk(argc, 1, "tile_set_empty")) return;
  // Clears the index and keeps the flags: 0x20000007 becomes 0x20000000.
  SetReal(result, static_cast<int32_t>(WordArg(args, 0) & TILE_FLAGS_MASK));
}

TESSARO_BUILTIN(F_TileSetIndex) {
  SetReal(result, -1);
  if (!ArgsOk(argc, 2, "tile_set_index")) return;
  const uint32_t word = WordArg(args, 0);
  const uint32_t index = WordArg(args, 1);
  // The old index is cleared before the new one is merged in; otherwise 5 and 2 would mix to 7.
  // 0x10000005 with index 9 gives 0x10000009.
  SetReal(result, static_cast<int32_t>((word & TILE_FLAGS_MASK) | index));
}

template <Name N, uint32_t Bit>
TESSARO_BUILTIN(TileSetBit) {
  SetReal(result, -1);
  if (!ArgsOk(argc, 2, N.text)) return;
  const uint32_t word = WordArg(args, 0);
  // The switch point lies above one half: 1 sets the bit, while 0.5 and 0 clear it. Other bits of
  // the word are kept.
  const bool on = Arg_GetFloat(args, 1) > 0.5f;
  SetReal(result, static_cast<int32_t>(on ? (word | Bit) : (word & ~Bit)));
}

// ---------------------------------------------------------------------------
// Tilemaps

using Tilemap = CLayerTilemapElement;

// The tilemap of argument 0; with `needLayer` also its layer (a tilemap on no
// layer is then not found).
Tilemap* TilemapArg(const RValue* args, bool needLayer, CLayer** layerOut = nullptr) {
  CLayer* layer = nullptr;
  Tilemap* t = ElementArg<Tilemap>(args, 0, &layer);
  // Filled even when the result is null, and it may be null itself when needLayer is false.
  if (layerOut) *layerOut = layer;
  return t && (!needLayer || layer) ? t : nullptr;
}

// True when the word may be stored: its index under the effective mask is 0
// or names a tile of the set.
bool IndexFits(const Tilemap* t, const CBackground* tileset, uint32_t word) {
  // The three masks are applied before the comparison, so with a mask of 0xFF the word 0x105 is
  // tested as index 5. In a set of 64 tiles 63 fits and 64 does not. The caller must pass a tile
  // set that was found.
  const uint32_t index = word & t->m_mask & Tilemap_GetGlobalMask() & TILE_INDEX_MASK;
  return index == 0 || static_cast<int64_t>(index) < tileset->m_tileCount;
}

// Cells lie row by row: at width 10, column 3 of row 2 is cell 23. The position must already be in
// range, and the widening comes before the multiplication to keep it out of 32-bit arithmetic.
size_t CellIndex(const Tilemap* t, int32_t column, int32_t row) {
  return static_cast<size_t>(row) * static_cast<size_t>(t->m_width) + static_cast<size_t>(column);
}

bool InRange(const Tilemap* t, int32_t column, int32_t row) {
  return column >= 0 && column < t->m_width && row >= 0 && row < t->m_height;
}

// A position outside the map gives -1 without a message, while a map without cells is reported as
// an error.
TESSARO_BUILTIN(F_TilemapGet) {
  SetReal(result, -1);
  if (!ArgsOk(argc, 3, "tilemap_get")) return;
  Tilemap* t = TilemapArg(args, false);
  if (!t) return Warn("tilemap_get() - couldn't find specified tilemap\n");
  if (!t->m_cells) {
    Error_Report("tilemap_get() - tilemap element corrupted");
    return;
  }
  const int32_t column = Arg_GetInt32(args, 1), row = Arg_GetInt32(args, 2);
  if (InRange(t, column, row)) SetReal(result, t->m_cells[CellIndex(t, column, row)]);
}

// The result turns true only after the cell is written. A position off the map gives false in
// silence; an index that does not fit is also reported on the console.
TESSARO_BUILTIN(F_TilemapSet) {
  SetBool(result, false);
  if (!ArgsOkText(argc, 4, "tilemap_set() - wrong number of arguments\n")) return;
  Tilemap* t = TilemapArg(args, false);
  if (!t) return Warn("tilemap_set() - couldn't find specified tilemap\n");
  if (!t->m_cells) return Warn("tilemap_set() - tilemap is 0 by 0, not setting anything\n");
  const uint32_t word = WordArg(args, 1);
  const int32_t column = Arg_GetInt32(args, 2), row = Arg_GetInt32(args, 3);
  if (!InRange(t, column, row)) return;
  // When the tile set is not found the index check is skipped and the word is stored. The masks
  // serve the check alone; the cell receives the word as passed.
  const CBackground* tileset = Background_Data(t->m_tileSet);
  if (tileset && !IndexFits(t, tileset, word)) return Warn("tilemap_set() - tile index outside tile set size\n");
  t->m_cells[CellIndex(t, column, row)] = word;
  SetBool(result, true);
}

// Where a room pixel falls on a tilemap.
struct PixelCell {
  // Set with inside false means that the map was found but the pixel lies off it; column and row
  // then stay -1.
  Tilemap* tilemap = nullptr;
  bool inside = false;
  int32_t column = -1, row = -1;
};

// The room-pixel-to-cell mapping of the at-pixel built-ins; `lineBreak` ends
// the error texts with a line break; the position is arguments xi and xi + 1.
// A null tilemap: not found (reported).
PixelCell CellAtPixel(const char* name, const RValue* args, int xi, bool lineBreak) {
  PixelCell cell;
  CLayer* layer = nullptr;
  Tilemap* t = TilemapArg(args, true, &layer);
  if (!t) {
    if (g_ReleaseConsole) g_ReleaseConsole->Output("%s() - couldn't find specified tilemap\n", name);
    return cell;
  }
  const char* end = lineBreak ? "\n" : "";
  if (!t->m_cells) {
    Error_Report("%s() - tilemap element corrupted%s", name, end);
    return cell;
  }
  const CBackground* tileset = Background_Data(t->m_tileSet);
  if (!tileset) {
    Error_Report("%s() - could not find tileset for this map%s", name, end);
    return cell;
  }
  cell.tilemap = t;
  const float x = Arg_GetFloat(args, xi), y = Arg_GetFloat(args, xi + 1);
  // The map's origin is its own position plus the layer offset. With x 100, map position 0, layer
  // offset 20 and tiles 32 wide, px is 80 and the column is floor(2.5), which is 2.
  const float ox = t->m_x + layer->m_xOffset, oy = t->m_y + layer->m_yOffset;
  const float px = x - ox, py = y - oy;
  const int32_t tw = tileset->m_tileWidth, th = tileset->m_tileHeight;
  // Multiplied as 64-bit integers, so a large map with large tiles does not overflow before the
  // conversion to float.
  const float across = static_cast<float>(static_cast<int64_t>(t->m_width) * tw);
  const float down = static_cast<float>(static_cast<int64_t>(t->m_height) * th);
  // Written so that a NaN position is outside too.
  if (!(px >= 0) || !(px < across) || !(py >= 0) || !(py < down)) return cell;
  // The divisions come after the range test on purpose: passing it means across and down are above
  // 0, so neither tile size is 0 here.
  const float rx = 1.0f / static_cast<float>(tw), ry = 1.0f / static_cast<float>(th);
  cell.column = static_cast<int32_t>(std::floor(static_cast<double>(px * rx)));
  cell.row = static_cast<int32_t>(std::floor(static_cast<double>(py * ry)));
  cell.inside = true;
  return cell;
}

// Multiplying by a rounded reciprocal can push a pixel at the far edge one cell too far; column 10
// of a map 10 wide is brought back to 9. Call it for a cell that is inside, so the map has at
// least one cell.
size_t ClampedCell(const PixelCell& c) {
  const Tilemap* t = c.tilemap;
  const int32_t column = c.column < 0 ? 0 : c.column >= t->m_width ? t->m_width - 1 : c.column;
  const int32_t row = c.row < 0 ? 0 : c.row >= t->m_height ? t->m_height - 1 : c.row;
  return CellIndex(t, column, row);
}

TESSARO_BUILTIN(F_TilemapGetAtPixel) {
  SetReal(result, -1);
  if (!ArgsOk(argc, 3, "tilemap_get_at_pixel")) return;
  const PixelCell c = CellAtPixel("tilemap_get_at_pixel", args, 1, false);
  if (c.inside) SetReal(result, c.tilemap->m_cells[ClampedCell(c)]);
}

// The word is argument 1, so the pixel position starts at argument 2 here and not at 1 as in the
// getters.
TESSARO_BUILTIN(F_TilemapSetAtPixel) {
  SetBool(result, false);
  if (!ArgsOk(argc, 4, "tilemap_set_at_pixel")) return;
  const PixelCell c = CellAtPixel("tilemap_set_at_pixel", args, 2, true);
  if (!c.inside) return;
  const uint32_t word = WordArg(args, 1);
  // Looked up again because PixelCell carries the map but not its tile set.
  const CBackground* tileset = Background_Data(c.tilemap->m_tileSet);
  if (tileset && !IndexFits(c.tilemap, tileset, word))
    return Warn("tilemap_set_at_pixel() - tile index outside tile set count\n");
  c.tilemap->m_cells[ClampedCell(c)] = word;
  SetBool(result, true);
}

template <Name N, bool Column>
TESSARO_BUILTIN(TilemapCellAtPixel) {
  SetReal(result, -1);
  if (!ArgsOk(argc, 3, N.text)) return;
  const PixelCell c = CellAtPixel(N.text, args, 1, false);
  if (c.inside) SetReal(result, Column ? c.column : c.row);
}

// Needs a tilemap that is on a layer; without one it returns without a message. The word is
// written to every cell as given.
TESSARO_BUILTIN(F_TilemapClear) {
  SetReal(result, -1);
  if (!ArgsOk(argc, 2, "tilemap_clear")) return;
  Tilemap* t = TilemapArg(args, true);
  if (!t) return;
  if (!t->m_cells) {
    Error_Report("tilemap_clear() - tilemap element corrupted");
    return;
  }
  const uint32_t word = WordArg(args, 1);
  const size_t count = static_cast<size_t>(t->m_width) * static_cast<size_t>(t->m_height);
  for (size_t i = 0; i < count; ++i) t->m_cells[i] = word;
}

// Resizes to (columns, rows); a size past the cell cap is refused.
template <Name N, bool Width>
TESSARO_BUILTIN(TilemapSetSize) {
  SetReal(result, -1);
  if (!ArgsOk(argc, 2, N.text)) return;
  Tilemap* t = TilemapArg(args, false);
  if (!t) return;
  const int32_t value = Arg_GetInt32(args, 1);
  int64_t columns = Width ? value : t->m_width, rows = Width ? t->m_height : value;
  // The raised values serve the cap check alone: a map of height 0 counts as one row, so a huge
  // width is still refused. 4096 by 4096 is exactly the cap of 16777216 and passes; 5000 by 4000
  // does not.
  if (columns < 1) columns = 1;
  if (rows < 1) rows = 1;
  if (columns * rows > TILEMAP_MAX_CELLS) {
    Error_Report("%s() - tilemap size out of range", N.text);
    return;
  }
  // Gets the value as the script passed it, so a size below 1 is left to Tilemap_Resize to handle.
  Tilemap_Resize(t, Width ? value : t->m_width, Width ? t->m_height : value);
}

// Changes the tile set number alone; the cells keep their words, which from then on refer to the
// new set.
TESSARO_BUILTIN(F_TilemapTileset) {
  SetReal(result, -1);
  if (!ArgsOk(argc, 2, "tilemap_tileset")) return;
  if (Tilemap* t = TilemapArg(args, false)) t->m_tileSet = Arg_GetInt32(args, 1);
}

template <Name N, bool Width>
TESSARO_BUILTIN(TilemapTileSize) {
  SetReal(result, -1);
  if (!ArgsOk(argc, 1, N.text)) return;
  Tilemap* t = TilemapArg(args, false);
  if (!t) return;
  const CBackground* tileset = Background_Data(t->m_tileSet);
  if (!tileset) {
    Error_Report("%s() - could not find tileset for this map", N.text);
    return;
  }
  SetReal(result, Width ? tileset->m_tileWidth : tileset->m_tileHeight);
}

TESSARO_BUILTIN(F_TilemapGetFrame) {
  SetReal(result, -1);
  if (!ArgsOk(argc, 1, "tilemap_get_frame")) return;
  Tilemap* t = TilemapArg(args, false);
  if (!t) return Warn("tilemap_get_frame() - couldn't find specified tilemap\n");
  SetReal(result, t->m_frame);
}

TESSARO_BUILTIN(F_TilemapGetMask) {
  SetReal(result, -1);
  if (!ArgsOk(argc, 1, "tilemap_get_mask")) return;
  Tilemap* t = TilemapArg(args, false);
  if (!t) return Warn("tilemap_get_mask() - couldn't find specified tilemap\n");
  SetReal(result, t->m_mask);
}

// Stored cells are not changed. The mask takes effect when an index is checked or the map is
// drawn, so bits hidden by it can be brought back later.
TESSARO_BUILTIN(F_TilemapSetMask) {
  SetReal(result, -1);
  if (!ArgsOk(argc, 2, "tilemap_set_mask")) return;
  Tilemap* t = TilemapArg(args, false);
  if (!t) return Warn("tilemap_set_mask() - couldn't find specified tilemap\n");
  t->m_mask = Arg_GetUint32(args, 1);
}

TESSARO_BUILTIN(F_TilemapSetGlobalMask) {
  SetReal(result, -1);
  if (!ArgsOk(argc, 1, "tilemap_set_global_mask")) return;
  Tilemap_SetGlobalMask(Arg_GetUint32(args, 0));
}

TESSARO_BUILTIN(F_TilemapGetGlobalMask) { SetReal(result, Tilemap_GetGlobalMask()); }

// Drawing without a calling instance uses depth 0.
float DepthOf(const CInstance* self) { return self ? self->m_depth : 0.0f; }

TESSARO_BUILTIN(F_DrawTile) {
  SetReal(result, -1);
  if (!ArgsOk(argc, 5, "draw_tile")) return;
  CBackground* tileset = Background_Data(Arg_GetInt32(args, 0));
  if (!tileset) return Warn("draw_tile() - couldn't find specified tilemap\n");
  uint32_t word = WordArg(args, 1);
  // Tests the plain index, without the masks and without the exception for 0 that IndexFits makes.
  if (static_cast<int64_t>(word & TILE_INDEX_MASK) >= tileset->m_tileCount)
    return Warn("draw_tile() - tile index outside tile set count\n");
  int32_t frame = Arg_GetInt32(args, 2);
  const float x = Arg_GetFloat(args, 3), y = Arg_GetFloat(args, 4);
  // Wraps the frame into the tile's range and avoids a remainder by 0. C++ keeps the sign of the
  // dividend, hence the second step: with 8 frames, 10 becomes 2 and -3 becomes 5.
  if (tileset->m_framesPerTile > 0) {
    frame %= tileset->m_framesPerTile;
    if (frame < 0) frame += tileset->m_framesPerTile;
  }
  // One cell of a stand-alone map, drawn by the tilemap drawing.
  CLayerTilemapElement one;
  one.m_tileSet = Arg_GetInt32(args, 0);
  one.m_width = one.m_height = 1;
  // The map borrows the local word as its single cell, so the pointer is valid for this call
  // alone.
  one.m_cells = &word;
  one.m_frame = static_cast<float>(frame);
  one.m_mask = Tilemap_GetGlobalMask();
  Tilemap_Draw(Room_GetVisibleArea(), nullptr, &one, x, y, DepthOf(self));
}

TESSARO_BUILTIN(F_DrawTilemap) {
  SetReal(result, -1);
  if (!ArgsOk(argc, 3, "draw_tilemap")) return;
  Tilemap* t = TilemapArg(args, false);
  if (!t) return Warn("draw_tilemap() - couldn't find specified tilemap\n");
  if (!t->m_cells) {
    Error_Report("draw_tilemap() - tilemap element corrupted");
    return;
  }
  const float x = Arg_GetFloat(args, 1), y = Arg_GetFloat(args, 2);
  // Drawn under the effective mask: its own and the global one.
  const uint32_t own = t->m_mask;
  t->m_mask = own & Tilemap_GetGlobalMask();
  Tilemap_Draw(Room_GetVisibleArea(), nullptr, t, x, y, DepthOf(self));
  t->m_mask = own;
}

using T = CLayerTilemapElement;

constexpr BuiltinRow kTilemapRows[] = {
    {"tilemap_get_x", &ElementGet<"tilemap_get_x", &T::m_x, -1>, 1},
    {"tilemap_get_y", &ElementGet<"tilemap_get_y", &T::m_y, -1>, 1},
    {"tilemap_x", &ElementSet<"tilemap_x", &T::m_x>, 2},
    {"tilemap_y", &ElementSet<"tilemap_y", &T::m_y>, 2},
    {"tilemap_get_width", &ElementGet<"tilemap_get_width", &T::m_width, -1>, 1},
    {"tilemap_get_height", &ElementGet<"tilemap_get_height", &T::m_height, -1>, 1},
    {"tilemap_set_width", &TilemapSetSize<"tilemap_set_width", true>, 2},
    {"tilemap_set_height", &TilemapSetSize<"tilemap_set_height", false>, 2},
    {"tilemap_get_tileset", &ElementGet<"tilemap_get_tileset", &T::m_tileSet, -1>, 1},
    {"tilemap_tileset", &F_TilemapTileset, 2},
    {"tilemap_get_tile_width", &TilemapTileSize<"tilemap_get_tile_width", true>, 1},
    {"tilemap_get_tile_height", &TilemapTileSize<"tilemap_get_tile_height", false>, 1},
    {"tilemap_get_frame", &F_TilemapGetFrame, 1},
    {"tilemap_get", &F_TilemapGet, 3},
    {"tilemap_set", &F_TilemapSet, 4},
    {"tilemap_get_at_pixel", &F_TilemapGetAtPixel, 3},
    {"tilemap_set_at_pixel", &F_TilemapSetAtPixel, 4},
    {"tilemap_get_cell_x_at_pixel", &TilemapCellAtPixel<"tilemap_get_cell_x_at_pixel", true>, 3},
    {"tilemap_get_cell_y_at_pixel", &TilemapCellAtPixel<"tilemap_get_cell_y_at_pixel", false>, 3},
    {"tilemap_clear", &F_TilemapClear, 2},
    {"tilemap_get_mask", &F_TilemapGetMask, 1},
    {"tilemap_set_mask", &F_TilemapSetMask, 2},
    {"tilemap_get_global_mask", &F_TilemapGetGlobalMask, 0},
    {"tilemap_set_global_mask", &F_TilemapSetGlobalMask, 1},
    {"draw_tilemap", &F_DrawTilemap, 3},
    {"draw_tile", &F_DrawTile, 5},
    {"tile_get_empty", &TileGetBit<"tile_get_empty", 0, true>, 1},
    {"tile_get_index", &F_TileGetIndex, 1},
    {"tile_get_flip", &TileGetBit<"tile_get_flip", TILE_FLIP, false>, 1},
    {"tile_get_mirror", &TileGetBit<"tile_get_mirror", TILE_MIRROR, false>, 1},
    {"tile_get_rotate", &TileGetBit<"tile_get_rotate", TILE_ROTATE, false>, 1},
    {"tile_set_empty", &F_TileSetEmpty, 1},
    {"tile_set_index", &F_TileSetIndex, 2},
    {"tile_set_flip", &TileSetBit<"tile_set_flip", TILE_FLIP>, 2},
    {"tile_set_mirror", &TileSetBit<"tile_set_mirror", TILE_MIRROR>, 2},
    {"tile_set_rotate", &TileSetBit<"tile_set_rotate", TILE_ROTATE>, 2},
};

// What a tile-set row runs when its background row was never registered.
TESSARO_BUILTIN(F_NoBackgroundRow) {}

// The routine of the built-in row of that name; F_NoBackgroundRow when none.
BuiltinRoutine RoutineOfRow(const char* name) {
  // Searches the rows registered so far, so the result depends on when it is called; the first row
  // of that name wins.
  for (int32_t i = 0, n = Function_GetCount(); i < n; ++i) {
    const BuiltinFunction* row = Function_GetRow(i);
    if (std::strcmp(row->name, name) == 0) return row->routine;
  }
  return &F_NoBackgroundRow;
}

}  // namespace

// The tileset_* rows take a copy of the routine pointer at this moment, so a background row
// registered later is not picked up.
void TilemapRows_Add() {
  Function_AddRows(kTilemapRows);
  // Tile sets are backgrounds: these share the routines of the background
  // rows, which the graphics and resource families register before the layers.
  Function_Add("tileset_get_texture", RoutineOfRow("background_get_texture"), 1);
  Function_Add("tileset_get_uvs", RoutineOfRow("background_get_uvs"), 1);
  Function_Add("tileset_get_name", RoutineOfRow("background_get_name"), 1);
}

}  // namespace layerfn
