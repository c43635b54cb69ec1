// Skeleton data of a sprite (kind 2) as the sprite asset uses it: built from
// the skeleton block of a "SPRT" record or from the files beside a ".json"
// name, and drawn posed at a frame position.
//
// The record's JSON and atlas texts are read as plain text: texts stored
// scrambled by a writer are not supported (the scramble's rule is not known).
#pragma once

#include <cstdint>
#include <memory>

#include "Files/Animation/SkeletonRuntime.h"

class CInstance;
class CSkeletonInstance;
class CSprite;

class CSkeletonSprite {
 public:
  CSkeletonSprite();
  ~CSkeletonSprite();
  CSkeletonSprite(const CSkeletonSprite&) = delete;
  CSkeletonSprite& operator=(const CSkeletonSprite&) = delete;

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
  // "<folder><name>.atlas" and "<folder><name>.json".
  bool Load(const char* name, const char* folder);
  // Atlas, JSON data and skeleton data are all present.
  bool IsLoaded() const;
  void Free();

  int GetAtlasPageCount() const;
  int GetAtlasPageTexture(int n) const;
  // Lists of names (strings) appended to a ds list; false for a bad list.
  void ListAnimations(int32_t list) const;
  void ListBones(int32_t list) const;
  void ListSkins(int32_t list) const;
  void ListSlots(int32_t list) const;
  void GetSlotData(int32_t list) const;
  float GetAnimationDuration(const char* name) const;
  int32_t GetAnimationFrames(const char* name) const;
  void CreateAttachmentFromSprite(CSkeletonInstance* state, const char* name, CSprite* sprite, int32_t image,
                                  float xOrigin, float yOrigin, float xscale, float yscale, float angle,
                                  uint32_t colour, float alpha);

  // Drawing.
  void RenderSkeleton(sk::Skeleton* skeleton, uint32_t colour, float alpha);
  // Draws the skeleton posed at the frame position (posed for the instance
  // being drawn when one is marked).
  void DrawFrame(float position, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                 float alpha);
  void DrawAnimationFrame(const char* animation, const char* skin, float frame, float x, float y, float xscale,
                          float yscale, float angle, uint32_t colour, float alpha, CInstance* instance);
  void DrawTime(const char* animation, const char* skin, float time, float x, float y, float xscale, float yscale,
                float angle, uint32_t colour, float alpha);
  void DrawInstance(CSkeletonInstance* other, const char* animation, const char* skin, float frame, float x,
                    float y, float xscale, float yscale, float angle, uint32_t colour, float alpha);
  void DrawCollision(const char* animation, float frame, float x, float y, float xscale, float yscale, float angle,
                     CSprite* sprite);
  static void DrawBounds(const sk::SkeletonBounds& bounds);

  // The names of the slots whose attachment holds the point, topmost first,
  // into the list; their number.
  int32_t FindSlotsAtPoint(CInstance* instance, const char* animation, const char* skin, float frame, float x,
                           float y, float xscale, float yscale, float angle, float px, float py, int32_t list);

  const sk::SkeletonData* Data() const { return m_skeletonData.get(); }

  // The shared, read-only part.
  std::unique_ptr<sk::Atlas> m_atlas;
  bool m_json = false;  // the JSON reader stood over the atlas
  std::unique_ptr<sk::SkeletonData> m_skeletonData;
  std::unique_ptr<sk::Clipper> m_clipper;
  bool m_premultipliedAlpha = false;

 private:
  bool BuildFromTexts(const char* json, size_t jsonLength, const char* atlas, size_t atlasLength,
                      const std::string& folder);
};

// Slot blend modes to blend factors (the numbering of the render states).
void Skeleton_GetBlendFactors(int blendMode, bool premultiplied, uint32_t* source, uint32_t* destination);
// The frame rate that turns seconds into frames outside a sprite's own speed.
double Skeleton_FrameRate();
