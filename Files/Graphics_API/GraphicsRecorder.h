// The recorder of 3D models: while a model is replayed into it (the active
// recorder is set), each finished primitive of the primitive builder goes to
// it instead of the vertex batch.
#pragma once

#include <cstdint>

struct GR_Vertex36;

class GraphicsRecorder {
 public:
  // One finished primitive: its kind (1..6), vertex count and 36-byte vertices.
  void AddVertices(int32_t kind, int32_t count, const GR_Vertex36* vertices);
};

// Null except while a model is being recorded.
extern GraphicsRecorder* g_ActiveRecorder;
