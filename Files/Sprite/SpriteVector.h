// The vector shapes of a vector sprite (kind 1): the items (shapes made of
// sub-shapes with fill styles, line colours and triangle meshes; bitmaps used
// by bitmap fills), the timeline of frames that place shapes, and the
// draw_shape mask stack. Built by CSprite::LoadVectorData, freed by
// CSprite::FreeVectorData. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "Files/Graphics_API/Matrix.h"

// The most vertices (and fringe vectors) one mesh may have to be drawn.
constexpr int32_t VECTOR_MAX_MESH_VERTS = 65536;
// The most masks draw_shape keeps pushed at once.
constexpr int32_t VECTOR_SHAPE_MASK_STACK = 256;

enum : int32_t { VECTOR_FILL_SOLID = 1, VECTOR_FILL_GRADIENT = 2, VECTOR_FILL_BITMAP = 3 };
enum : int32_t { VECTOR_ITEM_SHAPE = 1, VECTOR_ITEM_BITMAP = 2 };

struct VectorGradientStop {
  uint8_t ratio;
  uint32_t colour;
};

struct VectorFillStyle {
  int32_t type = 0;  // 0: empty (draws nothing)
  uint8_t colour[4] = {};
  // Gradients.
  int32_t gradientKind = 0;  // 0 linear, 1 radial
  int32_t pageEntry = -1;    // index into the frame list, -1 own texture
  std::vector<VectorGradientStop> stops;
  int32_t textureSlot = -1;
  // Bitmaps.
  int32_t fillMode = 0;
  int32_t bitmapId = 0;
  int32_t bitmapItem = -1;
  float matrix[6] = {1, 0, 0, 0, 1, 0};
};

struct VectorMesh {
  int32_t fillStyle = -1, lineStyle = -1;
  std::vector<float> fillVerts, lineVerts;              // x, y pairs
  std::vector<uint32_t> unused;                         // kept, not drawn
  std::vector<uint16_t> fillTris, lineTris;             // index triples
  std::vector<uint16_t> fillFringeEdges, lineFringeEdges;  // index pairs
  std::vector<float> fillFringeVecs, lineFringeVecs;    // x, y pairs
};

struct VectorSubShape {
  std::vector<VectorFillStyle> fills;
  std::vector<uint32_t> lineColours;
  std::vector<VectorMesh> meshes;
};

struct VectorItem {
  int32_t type = 0;
  int32_t id = 0;
  std::vector<VectorSubShape> subShapes;  // shapes
  // Bitmaps.
  int32_t textureSlot = -1;
  int32_t pageEntry = -1;
  int32_t width = 0, height = 0;
};

struct VectorObject {
  int32_t visible = 0;
  int32_t shape = 0;
  int32_t depth = 0;
  int32_t clipDepth = 0;
  int32_t multiply[4] = {};  // per colour channel 0..3
  int32_t add[4] = {};
  int32_t outerAdd[4] = {};
  float bounds[4] = {};
  float matrix[6] = {1, 0, 0, 0, 1, 0};
};

struct VectorFrame {
  std::vector<VectorObject> objects;
  float bounds[4] = {};  // left, right, top, bottom in pixels
};

struct VectorShapeMask {
  int32_t id, depth, clipDepth;
  Matrix world;
  uint8_t colour[4], colourZero[4];
};

struct VectorData {
  int32_t version = 4;
  std::vector<VectorItem> items;
  int32_t timelineWord = 0;
  std::vector<VectorFrame> frames;
  float left = 0, right = 0, top = 0, bottom = 0;  // pixels
  // draw_shape's own mask stack and the states it saved.
  std::vector<VectorShapeMask> shapeMasks;
  uint32_t savedStates[6] = {};
};

// A gradient's colour at a position 0..255 (0 without stops).
uint32_t Vector_GradientColourAt(const VectorFillStyle& style, int32_t position);
// The RGBA pixels of a bitmap item of this kind, or empty when it gives no
// image. The blocks are the item's three data blocks.
std::vector<uint8_t> Vector_DecodeBitmap(int32_t kind, int32_t width, int32_t height, const uint8_t* data,
                                         uint32_t dataSize, const uint8_t* alpha, uint32_t alphaSize,
                                         const uint8_t* palette, uint32_t paletteSize, const uint8_t* tables,
                                         uint32_t tablesSize, int* outWidth, int* outHeight);
