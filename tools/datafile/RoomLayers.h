// The layer records of a ROOM entry (room format 2 and above) and its
// sequence list (format 3 and above). A layer record: name, id, kind (1
// background, 2 instances, 3 assets, 4 tilemap), depth, x and y offset,
// horizontal and vertical speed (floats), visible; then by kind: the
// background fields; the instance ids (count, ids); the tile, sprite and
// sequence list offsets; or the tile set, width, height and the cells.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/datafile/ChunkBuilder.h"

namespace datafile {

struct RoomLayerBackgroundDef {
  bool visible = true;
  bool foreground = false;
  int32_t sprite = -1;
  bool tiledX = false, tiledY = false;
  bool stretch = false;
  uint32_t colour = 0xFFFFFFFFu;  // alpha in the top byte
  float imageIndex = 0;
  float imageSpeed = 0;
  int32_t speedType = 0;
};

// A tile of an assets layer (48 bytes).
struct RoomLayerTileDef {
  int32_t x = 0, y = 0;
  int32_t sprite = -1;
  int32_t srcLeft = 0, srcTop = 0, width = 16, height = 16;
  int32_t depth = 0, id = 0;
  float xscale = 1.0f, yscale = 1.0f;
  uint32_t colour = 0xFFFFFFFFu;
};

// A sprite of an assets layer (44 bytes); a sequence record has the same
// layout with the sequence index, the speed scale in `imageSpeed` and the
// head position in `imageIndex`.
struct RoomLayerSpriteDef {
  std::optional<std::string> name;
  int32_t index = -1;
  int32_t x = 0, y = 0;
  float xscale = 1.0f, yscale = 1.0f;
  uint32_t colour = 0xFFFFFFFFu;
  float imageSpeed = 1.0f;
  int32_t speedType = 0;
  float imageIndex = 0;
  float rotation = 0;
};

struct RoomLayerDef {
  std::optional<std::string> name;
  int32_t id = 0;
  int32_t kind = 2;
  int32_t depth = 0;
  float x = 0, y = 0, hspeed = 0, vspeed = 0;
  bool visible = true;
  RoomLayerBackgroundDef background;  // kind 1
  std::vector<int32_t> instances;     // kind 2
  std::vector<RoomLayerTileDef> tiles;        // kind 3; an empty list writes offset 0
  std::vector<RoomLayerSpriteDef> sprites;    // kind 3
  std::vector<RoomLayerSpriteDef> sequences;  // kind 3
  int32_t tileSet = -1;                       // kind 4
  int32_t width = 0, height = 0;              // kind 4
  std::vector<uint32_t> cells;                // kind 4, width x height, row by row
};

// Writes the layer list at the end of `out` and points the placeholder
// `slot` at it.
void WriteRoomLayers(ChunkBuilder& out, size_t slot, const std::vector<RoomLayerDef>& layers);
// Writes {count, indices} at the end of `out` and points `slot` at it.
void WriteRoomSequenceList(ChunkBuilder& out, size_t slot, const std::vector<int32_t>& sequences);

}  // namespace datafile
