// The vector block of a vector sprite (inside an SPRT record of kind 1, or a
// ".qbs" file), written from a plain description: items (shapes with their
// sub-shapes, styles and meshes; bitmaps), the timeline, frames and masks.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace datafile {

struct VectorFillRecord {
  int32_t type = 1;  // 1 solid, 2 gradient, 3 bitmap, anything else empty
  uint32_t colour = 0xFFFFFFFFu;
  int32_t gradientKind = 0;
  int32_t pageEntry = -1;  // written from block version 8
  float matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::vector<std::pair<int32_t, uint32_t>> stops;  // ratio, colour
  int32_t fillMode = 0;
  int32_t bitmapId = 0;
};

struct VectorMeshRecord {
  int32_t fillStyle = -1, lineStyle = -1;
  std::vector<float> fillVerts, lineVerts;  // x, y pairs
  std::vector<uint32_t> unused;
  std::vector<uint32_t> fillTris, lineTris;  // index triples
  std::vector<uint32_t> fillEdges, lineEdges;  // index pairs (from version 5 / 6)
  std::vector<float> fillVecs, lineVecs;
};

struct VectorSubShapeRecord {
  std::vector<VectorFillRecord> fills;
  std::vector<uint32_t> lineColours;
  std::vector<VectorMeshRecord> meshes;
};

struct VectorItemRecord {
  int32_t type = 1;  // 1 shape, 2 bitmap
  int32_t id = 0;
  std::vector<VectorSubShapeRecord> subShapes;
  // Bitmaps: kind, size, and a page entry (version 8 on) or three blocks.
  int32_t kind = 6, width = 0, height = 0, pageEntry = 0;
  std::vector<uint8_t> blocks[3];
};

struct VectorObjectRecord {
  int32_t visible = 1, shape = 0, depth = 1, clipDepth = 0;
  int32_t multiply[4] = {256, 256, 256, 256};  // as stored: m0..m3
  int32_t add[4] = {0, 0, 0, 0};
  float bounds[4] = {};
  float matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
};

struct VectorFrameRecord {
  std::vector<VectorObjectRecord> objects;
  float bounds[4] = {};
};

struct VectorBlockRecord {
  // With `plainHeader` the header word is the tables length alone (version 4).
  bool plainHeader = false;
  int32_t version = 8;
  std::vector<uint8_t> jpegTables;
  std::vector<VectorItemRecord> items;
  int32_t timelineWord = 0;
  float left = 0, right = 0, top = 0, bottom = 0;  // twentieths of a pixel
  std::vector<VectorFrameRecord> frames;
  int32_t maskWidth = 0, maskHeight = 0;
  std::vector<std::vector<uint8_t>> masks;  // run bytes
};

std::vector<uint8_t> WriteVectorBlock(const VectorBlockRecord& block);

}  // namespace datafile
