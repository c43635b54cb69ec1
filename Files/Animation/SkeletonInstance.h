// The skeleton state of one instance that shows a skeleton sprite: its own
// skeleton over the sprite's shared data, an animation state with tracks and
// mixes, bounds for collisions, and the attachments made from sprites.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Files/Animation/SkeletonRuntime.h"

class CInstance;
class CSkeletonInstance;
class CSprite;
class CSkeletonSprite;

// The instance on whose behalf a skeleton is posed, drawn or tested.
extern CInstance* g_SkeletonContextInstance;

// Performs an "other" event of the instance's object with the instance as self
// and other: the animation update after each new pose and the animation events
// of the skeleton. The object code points it at its event dispatch when it
// sets up its registry; unset, no event is performed.
using SkeletonEventHook = void (*)(CInstance* instance, int32_t subtype);
extern SkeletonEventHook g_SkeletonEventHook;

// What the skeleton code reads of the instance it poses for: the instance's
// own skeleton state (made on first use; null when its sprite has no
// skeleton) and its sprite index. The instances' side installs it when it
// makes an instance record (Files/Instance/Instance_Skeleton.cpp); without it
// an instance has no state and no sprite.
struct SkeletonInstanceReader {
  CSkeletonInstance* (*state)(CInstance* instance);
  int32_t (*spriteIndex)(const CInstance* instance);
};
void Skeleton_SetInstanceReader(const SkeletonInstanceReader* reader);
// The instance's skeleton state through the reader (null for null).
CSkeletonInstance* Skeleton_StateOf(CInstance* instance);

class CSkeletonInstance {
 public:
  explicit CSkeletonInstance(CSkeletonSprite* sprite);
  ~CSkeletonInstance();
  CSkeletonInstance(const CSkeletonInstance&) = delete;
  CSkeletonInstance& operator=(const CSkeletonInstance&) = delete;

  void CreateFromData(const sk::SkeletonData* data);
  void Destroy();
  void Clone(CSkeletonInstance* other);
  void Update(float frame, float x, float y, float xscale, float yscale, float angle, CInstance* instance,
              CSprite* sprite);
  void UpdateAtTime(float time, float x, float y, float xscale, float yscale, float angle);
  bool SetAnimation(const char* name);
  bool SetAnimationOnTrack(const char* name, int32_t track);
  void ClearAnimation(int32_t track);
  const char* GetAnimationName(int32_t track) const;
  float GetAnimationFrameCount(CSprite* sprite, int32_t track) const;
  float GetAnimationFrame(int32_t track) const;
  void SetAnimationFrame(int32_t track, float frame);
  void SetMix(const char* from, const char* to, float duration);
  void SetSkin(const char* name);
  const char* GetSkin() const;
  void SetAttachment(const char* slot, const char* name, bool searchAdded);
  const char* GetAttachment(const char* slot) const;
  const char* FindAttachment(const char* slot, const char* name) const;
  void AddSpriteAttachment(const char* name, const char* pageName, int32_t texture, int32_t width, int32_t height,
                           float u, float v, float u2, float v2, float x, float y, float xscale, float yscale,
                           float rotation, uint32_t colour, float alpha);
  bool GetBoneData(const char* bone, int32_t map) const;
  bool SetBoneData(const char* bone, int32_t map);
  bool GetBoneState(const char* bone, int32_t map) const;
  bool SetBoneState(const char* bone, int32_t map);
  int64_t GetSlotColour(const char* slot) const;
  void SetSlotColour(const char* slot, uint32_t colour);
  float GetSlotAlpha(const char* slot) const;
  void SetSlotAlpha(const char* slot, float alpha);
  void GetSlotData(int32_t list) const;

  // Bounds and hit tests.
  bool GetBoundingBox(int32_t out[4], float frame, float x, float y, float xscale, float yscale, float angle);
  bool GetMinMax(float* minX, float* minY, float* maxX, float* maxY);
  int32_t GetBoundsCount();
  bool GetBoundsPolygon(int32_t n, std::string* name, int32_t* count, std::vector<float>* points);
  bool CollisionPoint(float frame, float x, float y, float xscale, float yscale, float angle, float px, float py);
  bool CollisionLine(float frame, float x, float y, float xscale, float yscale, float angle, float x1, float y1,
                     float x2, float y2);
  bool CollisionRectangle(float frame, float x, float y, float xscale, float yscale, float angle, float x1,
                          float y1, float x2, float y2);
  bool CollisionEllipse(float frame, float x, float y, float xscale, float yscale, float angle, int32_t x1,
                        int32_t y1, int32_t x2, int32_t y2);
  bool CollisionInstance(float frame, float x, float y, float xscale, float yscale, float angle,
                         CSkeletonInstance* other, float oframe, float ox, float oy, float oxscale, float oyscale,
                         float oangle);

  void OnAnimationEvent(int type, int track, const sk::Event* event);

  float lastFrame = 0;
  int8_t direction = 0;
  bool drawCollision = false;
  bool frameSet = false;
  float baseScaleX = 1, baseScaleY = 1;
  // Attachments made from sprites and the one-page atlases they stand on,
  // with the values they were made from (for copies).
  struct Added {
    std::unique_ptr<sk::Atlas> atlas;
    std::unique_ptr<sk::RegionAttachment> attachment;
    std::string pageName;
    int32_t texture = 0, width = 0, height = 0;
    float u = 0, v = 0, u2 = 0, v2 = 0, x = 0, y = 0, xscale = 1, yscale = 1, rotation = 0;
    uint32_t colour = 0xFFFFFF;
    float alpha = 1;
  };
  std::vector<Added> attachments;
  std::unique_ptr<sk::Skeleton> skeleton;
  sk::SkeletonBounds bounds;
  const sk::Animation* animation = nullptr;
  std::unique_ptr<sk::AnimationStateData> stateData;
  std::unique_ptr<sk::AnimationState> state;
  const sk::SkeletonData* skeletonData = nullptr;
  CSkeletonSprite* sprite = nullptr;

 private:
  sk::Attachment* SearchAttachment(int slot, const std::string& name, bool skins, bool added) const;
  void PoseForTest(float frame, float x, float y, float xscale, float yscale, float angle);
};

// Drops the skeletons of every state built over the sprite's data (the
// sprite is freeing it); their instances make new ones on next use.
void Skeleton_ForgetSprite(const CSkeletonSprite* sprite);
