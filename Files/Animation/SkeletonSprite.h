// Skeleton data of a sprite (kind 2) as the sprite asset uses it: built from
// the skeleton block of a "SPRT" record or from the files beside a ".json"
// name, and drawn posed at a frame position.
#pragma once

#include <cstdint>

class CSkeletonSprite {
 public:
  // Versions 0 and 1 of the block: `data` holds the JSON text (jsonLength
  // bytes), the atlas text (atlasLength bytes) and the encoded texture
  // (textureLength bytes), back to back, all inside the loaded file.
  bool LoadFromDataV1(const uint8_t* data, int32_t jsonLength, int32_t atlasLength, int32_t textureLength,
                      int32_t textureWidth, int32_t textureHeight);
  // Version 2: the JSON and atlas texts, then textureCount blocks of
  // {width, height, byte length, encoded bytes}, all inside the loaded file.
  bool LoadFromData(const uint8_t* data, int32_t jsonLength, int32_t atlasLength, int32_t textureCount);
  // The atlas and JSON files beside a path.
  bool LoadFromFile(const char* path);
  // Atlas, JSON data and skeleton data are all present.
  bool IsLoaded() const;
  void Free();
  // Draws the skeleton posed at the frame position (posed for the instance
  // being drawn when one is marked).
  void DrawFrame(float position, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                 float alpha);
};
