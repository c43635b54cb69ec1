// Reads arbitrary bytes as the vector block of a run-time vector sprite, then
// walks what was kept: every mesh's indices against its vertices, every
// object's shape index and the masks.
#include <cstdint>

#include "Files/Sprite/SpriteVector.h"
#include "Files/Sprite/Sprite_Class.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SilenceConsoles();
  CSprite sprite;
  if (!sprite.LoadVectorData(data, size, 0, 0)) return 0;
  const VectorData* v = sprite.Vector();
  if (!v) __builtin_trap();
  volatile uint32_t sink = 0;
  for (const VectorItem& item : v->items)
    for (const VectorSubShape& sub : item.subShapes)
      for (const VectorMesh& mesh : sub.meshes) {
        for (uint16_t i : mesh.fillTris) sink = sink + (mesh.fillVerts.at(2u * i) != 0.0f);
        for (uint16_t i : mesh.lineTris) sink = sink + (mesh.lineVerts.at(2u * i) != 0.0f);
        for (uint16_t i : mesh.fillFringeEdges) sink = sink + (mesh.fillFringeVecs.at(2u * i) != 0.0f);
        for (uint16_t i : mesh.lineFringeEdges) sink = sink + (mesh.lineFringeVecs.at(2u * i) != 0.0f);
      }
  for (int32_t m = 0; m < sprite.m_maskCount; ++m)
    if (sprite.m_masks[m].size > 0) sink = sink + sprite.m_masks[m].bits[sprite.m_masks[m].size - 1];
  (void)sink;
  return 0;
}
