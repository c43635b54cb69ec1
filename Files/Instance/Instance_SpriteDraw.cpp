// The instances' side of sprite drawing: an instance's sprite is drawn with
// the pose read from its image fields.
#include "Files/Instance/Instance.h"
#include "Files/Sprite/Sprite_Class.h"

namespace {

SpritePose PoseOf(CInstance* instance) {
  SpritePose pose;
  pose.imageIndex = instance->GetImageIndex();
  pose.x = instance->m_x;
  pose.y = instance->m_y;
  pose.xscale = instance->m_imageXScale;
  pose.yscale = instance->m_imageYScale;
  pose.angle = instance->m_imageAngle;
  pose.blend = instance->m_imageBlend;
  pose.alpha = instance->m_imageAlpha;
  pose.instance = instance;
  return pose;
}

}  // namespace

void CSprite::DrawInstance(CInstance* instance) {
  if (m_frameCount <= 0 || !instance) return;
  DrawPose(PoseOf(instance));
}

void CSprite::DrawInstanceSimple(CInstance* instance) {
  if (m_frameCount <= 0 || !instance) return;
  DrawPoseSimple(PoseOf(instance));
}
