// A sprite's bounding radius and its bounding box by bbox mode: the whole
// image, or the pixels of any frame that are not fully transparent.
#include <algorithm>

#include "Files/Graphics/Bitmap.h"
#include "Files/Sprite/Sprite_Class.h"

void CSprite::ComputeBoundingBox() {
  ComputeBoundingRadius();
  if (m_bboxMode == 2) return;  // manual: the box stays as set
  if (!m_transparent || m_bboxMode == 1) {
    m_bboxLeft = m_bboxTop = 0;
    m_bboxRight = m_width - 1;
    m_bboxBottom = m_height - 1;
    return;
  }
  if (m_frameCount == 0) {
    m_bboxLeft = m_bboxTop = m_bboxRight = m_bboxBottom = 0;
    return;
  }
  // Vector sprites take their box from their shapes.
  if (m_kind == SPRITE_KIND_VECTOR || m_bboxMode != 0) return;
  if (m_frameImages.empty()) ReadBackFrames();
  if (m_frameImages.empty()) return;
  int32_t left = m_width - 1, top = m_height - 1, right = 0, bottom = 0;
  for (const CBitmap32* image : m_frameImages) {
    const BitmapRect* r = image->GetOpaqueBounds();
    left = std::min(left, r->left);
    top = std::min(top, r->top);
    right = std::max(right, r->right);
    bottom = std::max(bottom, r->bottom);
    delete r;
  }
  m_bboxLeft = left;
  m_bboxTop = top;
  m_bboxRight = right;
  m_bboxBottom = bottom;
}
