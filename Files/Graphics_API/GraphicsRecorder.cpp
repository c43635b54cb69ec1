/*
 * Flattens line strips, triangle strips and fans into plain lists, then draws each list from its
 * own device buffer. AddVertices only grows the vertex vectors, while Draw fills a missing buffer
 * once and reuses it afterwards. Vertices added after a draw therefore need a ReleaseBuffers call
 * before the next one.
 */
#include "Files/Graphics_API/GraphicsRecorder.h"

GraphicsRecorder* g_ActiveRecorder = nullptr;

void GraphicsRecorder::AddVertices(int32_t kind, int32_t count, const GR_Vertex36* v) {
  if (count <= 0 || !v) return;
  auto append = [](List& list, const GR_Vertex36& a) { list.vertices.push_back(a); };
  switch (kind) {
    case PR_LINELIST:
      for (int32_t i = 0; i < count; ++i) append(lines, v[i]);
      break;
    case PR_LINESTRIP:
      for (int32_t i = 0; i + 1 < count; ++i) {
        append(lines, v[i]);
        append(lines, v[i + 1]);
      }
      break;
    case PR_TRIANGLELIST:
      for (int32_t i = 0; i < count; ++i) append(triangles, v[i]);
      break;
    // Odd triangles swap their end vertices, because a strip alternates its winding and a list
    // must not. Five vertices give (0,1,2), (3,2,1) and (2,3,4).
    case PR_TRIANGLESTRIP:
      for (int32_t k = 0; k + 2 < count; ++k) {
        const bool even = (k % 2) == 0;
        append(triangles, even ? v[k] : v[k + 2]);
        append(triangles, v[k + 1]);
        append(triangles, even ? v[k + 2] : v[k]);
      }
      break;
    case PR_TRIANGLEFAN:
      for (int32_t k = 1; k + 1 < count; ++k) {
        append(triangles, v[0]);
        append(triangles, v[k]);
        append(triangles, v[k + 1]);
      }
      break;
    default:  // point lists and anything else
      for (int32_t i = 0; i < count; ++i) append(points, v[i]);
      break;
  }
}

void GraphicsRecorder::ReleaseBuffers() {
  for (List* l : {&triangles, &lines, &points})
    if (l->hasBuffer) {
      // The vertices stay, so a later Draw can rebuild the buffer.
      GR_DynVB_Release(&l->buffer);
      l->hasBuffer = false;
    }
}

void GraphicsRecorder::Draw() {
  const struct {
    List* list;
    int prim;
  } parts[] = {{&triangles, PR_TRIANGLELIST}, {&lines, PR_LINELIST}, {&points, PR_POINTLIST}};
  for (const auto& p : parts) {
    List& l = *p.list;
    if (l.vertices.empty()) continue;
    const int count = static_cast<int>(l.vertices.size());
    if (!l.hasBuffer) {
      GR_DynVB_Create(&l.buffer, 36, count, 0);
      // hasBuffer stays false here, so the next Draw tries the creation again.
      if (!l.buffer.buffer) {
        GR_DynVB_Release(&l.buffer);
        continue;
      }
      GR_DynVB_Update(&l.buffer, l.vertices.data(), static_cast<uint32_t>(count) * sizeof(GR_Vertex36));
      l.hasBuffer = true;
    }
    GR_DrawVertexBuffer(p.prim, count, 0, 36, texture, &l.buffer);
  }
}
