// "ROOM": u32 count, count u32 offsets of room entries (0: no room at that
// index). An entry: name, caption, width, height, speed, persistent, colour,
// show colour, creation code, flags (bit 0 views on, bit 1 clear before views,
// bit 2 keep the display buffer, bits 16-31 the room format), the background,
// view, instance and tile lists (u32 count, count u32 record offsets); from V 6
// the physics word, four unused words, gravity and pixels-to-metres; then the
// layer list offset (format 2 and above) and the sequence list offset (3 and
// above). Records: background 40 bytes, view 56, instance 48, tile 48.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/datafile/ChunkWriter.h"
#include "tools/datafile/RoomLayers.h"

namespace datafile {

struct RoomBackgroundDef {
  bool visible = false;
  bool foreground = false;
  int32_t index = -1;
  int32_t x = 0, y = 0;
  bool tileX = true, tileY = true;
  int32_t hspeed = 0, vspeed = 0;
  bool stretch = false;
};

struct RoomViewDef {
  bool visible = false;
  int32_t viewX = 0, viewY = 0, viewW = 640, viewH = 480;
  int32_t portX = 0, portY = 0, portW = 640, portH = 480;
  int32_t hborder = 32, vborder = 32;
  int32_t hspeed = -1, vspeed = -1;
  int32_t followObject = -1;
};

struct RoomInstanceDef {
  int32_t x = 0, y = 0;
  int32_t objectIndex = 0;
  int32_t id = 0;
  int32_t creationCode = -1;
  float xscale = 1.0f, yscale = 1.0f;
  float imageSpeed = 1.0f;
  int32_t imageIndex = 0;
  uint32_t colour = 0xFFFFFFFFu;
  float angle = 0;
  int32_t preCreateCode = -1;
};

struct RoomTileDef {
  int32_t x = 0, y = 0;
  int32_t background = 0;
  int32_t srcLeft = 0, srcTop = 0;
  int32_t width = 16, height = 16;
  int32_t depth = 0;
  int32_t id = 0;
  float xscale = 1.0f, yscale = 1.0f;
  uint32_t colour = 0xFFFFFFFFu;
};

struct RoomDef {
  std::optional<std::string> name;  // none writes a name offset of 0
  std::optional<std::string> caption = std::string("");
  int32_t width = 640, height = 480;
  int32_t speed = 30;
  bool persistent = false;
  int32_t colour = 0;
  bool showColour = true;
  int32_t creationCode = -1;
  bool viewsEnabled = false;
  bool clearBeforeViews = false;
  bool keepDisplayBuffer = false;  // flag bit 2
  int16_t format = 0;              // R, the flags word's upper half
  std::vector<RoomBackgroundDef> backgrounds;
  std::vector<RoomViewDef> views;
  std::vector<RoomInstanceDef> instances;
  std::vector<RoomTileDef> tiles;
  bool noTileList = false;  // writes a tile list offset of 0
  bool physics = false;     // V >= 6
  float gravityX = 0, gravityY = 10.0f;
  float pixelsToMetres = 0.1f;
  // Offsets written at +88 and +92 when `layers` / `sequences` are empty
  // (0 writes none); otherwise the lists are written after the records
  // (RoomLayers.h).
  uint32_t layerList = 0;
  uint32_t sequenceList = 0;
  std::vector<RoomLayerDef> layers;
  std::vector<int32_t> sequences;
};

class RoomChunkWriter final : public ChunkWriter {
 public:
  // Appends a room at the next index; gives that index.
  int Add(const RoomDef& room) {
    rooms.push_back(room);
    return static_cast<int>(rooms.size()) - 1;
  }
  // Leaves the next index without a room.
  int AddEmpty() {
    rooms.push_back(std::nullopt);
    return static_cast<int>(rooms.size()) - 1;
  }
  std::vector<std::optional<RoomDef>> rooms;
  std::string Tag() const override { return "ROOM"; }
  void Write(ChunkBuilder& out, const WriterContext& ctx) const override;
};

}  // namespace datafile
