// The instances' side of skeleton animation: each instance's own skeleton
// state, made on first use for its skeleton sprite, copied with the instance
// and freed with it, and the reader the skeleton code poses instances through.
#include "Files/Animation/SkeletonInstance.h"
#include "Files/Animation/SkeletonSprite.h"
#include "Files/Instance/Instance.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"

CSkeletonInstance* Instance_GetSkeletonAnimation(CInstance* instance) {
  if (!instance) return nullptr;
  if (instance->m_skeleton && instance->m_skeleton->skeleton) return instance->m_skeleton;
  Instance_FreeSkeleton(instance);  // none, or one whose sprite data is gone
  CSprite* s = Sprite_Exists(instance->m_spriteIndex) ? Sprite_Data(instance->m_spriteIndex) : nullptr;
  if (!s || s->m_kind != SPRITE_KIND_SKELETON || !s->m_skeleton || !s->m_skeleton->IsLoaded()) return nullptr;
  instance->m_skeleton = new CSkeletonInstance(s->m_skeleton);
  return instance->m_skeleton;
}

void Instance_FreeSkeleton(CInstance* instance) {
  if (!instance || !instance->m_skeleton) return;
  delete instance->m_skeleton;
  instance->m_skeleton = nullptr;
}

void Instance_CloneSkeleton(CInstance* instance, CInstance* source) {
  Instance_FreeSkeleton(instance);
  if (!source || !source->m_skeleton || !source->m_skeleton->skeletonData) return;
  instance->m_skeleton = new CSkeletonInstance(nullptr);
  instance->m_skeleton->Clone(source->m_skeleton);
}

namespace {

const SkeletonInstanceReader kInstances = {
    &Instance_GetSkeletonAnimation,
    [](const CInstance* instance) { return instance->m_spriteIndex; },
};

}  // namespace

void Instance_InstallSkeletonReader() { Skeleton_SetInstanceReader(&kInstances); }
