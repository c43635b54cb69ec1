// The recorder of 3D models: while a model is replayed into it (the active
// recorder is set), each finished primitive of the primitive builder goes to
// it instead of the vertex batch, turned into triangle, line and point lists
// that are uploaded once into device vertex buffers.
#pragma once

#include <cstdint>
#include <vector>

#include "Files/Graphics_API/GR_VertexBatch.h"

struct GR_D3DTexture;

class GraphicsRecorder {
 public:
  // One vertex list and its device buffer (made on first draw).
  struct List {
    std::vector<GR_Vertex36> vertices;
    GR_DynVB buffer{};
    bool hasBuffer = false;
  };

  GraphicsRecorder() = default;
  ~GraphicsRecorder() { ReleaseBuffers(); }
  GraphicsRecorder(const GraphicsRecorder&) = delete;
  GraphicsRecorder& operator=(const GraphicsRecorder&) = delete;

  // One finished primitive: its kind (1..6), vertex count and 36-byte vertices.
  // Strips and fans become lists; a strip or fan under 3 vertices adds nothing.
  void AddVertices(int32_t kind, int32_t count, const GR_Vertex36* vertices);
  // Releases the device buffers of all three lists.
  void ReleaseBuffers();
  // Draws the lists that have vertices with the node's texture.
  void Draw();

  GraphicsRecorder* next = nullptr;
  GraphicsRecorder* previous = nullptr;
  // The draw colour (bit 0 clear) its colour-less vertices carry; odd: none
  // (never recoloured); -2 when new.
  int32_t colourMark = -2;
  intptr_t textureKey = -1;
  GR_D3DTexture* texture = nullptr;
  List triangles, lines, points;
};

// Null except while a model is being recorded.
extern GraphicsRecorder* g_ActiveRecorder;
