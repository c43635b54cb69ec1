// Collision masks of a sprite (unpacked from the data file, computed from the
// frame images, made from vector runs or built by shape kind) and the five
// precise tests that place a mask by an instance's position, scale and angle.
//
// The tests scan only the intersection of the boxes they are given, stop at
// the first hit and allocate nothing. Every mask read is checked against the
// mask's own size.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "Files/Graphics/Bitmap.h"
#include "Platform/Profiler.h"
#include "Files/Sprite/SpriteMask.h"
#include "Files/Sprite/Sprite_Class.h"

namespace {

// In degrees. Smaller angles take the unrotated path in the single-sprite tests, while
// PreciseCollision compares with exactly 0.
constexpr float kAngleEpsilon = 0.0001f;

// The mask bytes to read for a frame, or null when the sprite counts as solid.
struct MaskView {
  // Null bits make Solid answer true for any pixel, so a sprite without a mask behaves as a full
  // rectangle of width by height.
  const uint8_t* bits = nullptr;
  int32_t size = 0;
  int32_t width = 0, height = 0;

  // Whether sprite pixel (u, v) is solid; u and v already inside the image.
  bool Solid(int32_t u, int32_t v) const {
    if (!bits) return true;
    // One byte per pixel, row after row: in a mask 10 wide, pixel (3, 2) is byte 23. The index is
    // 64-bit so the product cannot overflow before it is checked against size.
    const int64_t at = static_cast<int64_t>(v) * width + u;
    return at >= 0 && at < size && bits[at] != 0;
  }
  bool Inside(int32_t u, int32_t v) const { return u >= 0 && u < width && v >= 0 && v < height; }
};

int32_t WrapIndex(int32_t frame, int32_t count) {
  // The remainder keeps the sign of the frame: with 4 masks, frame 9 gives 1, and frame -1 gives
  // -1, which becomes 3. The count must be above zero.
  int32_t i = frame % count;
  return i < 0 ? i + count : i;
}

// The rotated form of the single-sprite tests: room pixel (dx, dy) from the
// half-pixel-shifted position to a sprite pixel, floored.
struct RotatedForm {
  float s, c, xscale, yscale, xo, yo;
  RotatedForm(float angle, float xs, float ys, int32_t xOrigin, int32_t yOrigin)
      : xscale(xs), yscale(ys), xo(static_cast<float>(xOrigin)), yo(static_cast<float>(yOrigin)) {
    // The sign is negative because y grows downward. At 90 degrees s is -1 and c is 0, so a room
    // pixel 3 above the position (dy = -3) maps to u = xo + 3 at scale 1: the sprite's right side
    // points up.
    const float a = angle * (-3.1415927f) / 180.0f;
    s = std::sin(a);
    c = std::cos(a);
  }
  bool Hit(const MaskView& m, float dx, float dy) const {
    // The rotation is undone first, then the scale, then the origin is added, the reverse of how
    // the sprite is placed.
    const float fu = std::floor((dx * c + dy * s) / xscale + xo);
    const float fv = std::floor((dy * c - dx * s) / yscale + yo);
    // The range is tested as float because casting a value that does not fit an int is undefined.
    // Written as a negated "inside" test it also rejects the NaN or infinity that a zero scale
    // produces.
    if (!(fu >= 0.0f && fu < static_cast<float>(m.width) && fv >= 0.0f && fv < static_cast<float>(m.height)))
      return false;
    return m.Solid(static_cast<int32_t>(fu), static_cast<int32_t>(fv));
  }
};

// A sprite's placement for the two-sprite test.
struct Placement {
  // The mode picks the cheapest mapping that is exact enough for the pair; PreciseCollision gives
  // both sprites the same one.
  enum Mode { kIdentity, kScaled, kRotated } mode = kIdentity;
  MaskView mask;
  int32_t x = 0, y = 0, xo = 0, yo = 0;
  // invX and invY are the reciprocals of the scales, so that the inner loop multiplies where it
  // would have to divide. The defaults describe an unscaled, unrotated sprite.
  float invX = 1, invY = 1, s = 0, c = 1;

  bool Hit(int32_t i, int32_t j) const {
    switch (mode) {
      case kIdentity: {
        // With x = 100 and an origin of 8, room column 95 is sprite column 3. The sums are 64-bit
        // so that far positions do not overflow.
        const int64_t u = static_cast<int64_t>(xo) + i - x, v = static_cast<int64_t>(yo) + j - y;
        if (u < 0 || u >= mask.width || v < 0 || v >= mask.height) return false;
        return mask.Solid(static_cast<int32_t>(u), static_cast<int32_t>(v));
      }
      case kScaled: {
        // With x = 100, an origin of 8 and a scale of 2, room column 90 gives -10 * 0.5 + 8 = 3.
        const float fu = static_cast<float>(i - x) * invX + static_cast<float>(xo);
        const float fv = static_cast<float>(j - y) * invY + static_cast<float>(yo);
        // Truncated toward zero: values just below 0 land on pixel 0.
        if (!(fu > -1.0f && fu < static_cast<float>(mask.width) && fv > -1.0f && fv < static_cast<float>(mask.height)))
          return false;
        return mask.Solid(static_cast<int32_t>(fu), static_cast<int32_t>(fv));
      }
      case kRotated: {
        const float dx = static_cast<float>(i - x), dy = static_cast<float>(j - y);
        // No half-pixel shift here, unlike RotatedForm. The range test starts at 0, so the cast
        // below rounds down.
        const float fu = (dy * s + dx * c) * invX + static_cast<float>(xo);
        const float fv = (dy * c - dx * s) * invY + static_cast<float>(yo);
        if (!(fu >= 0.0f && fu < static_cast<float>(mask.width) && fv >= 0.0f && fv < static_cast<float>(mask.height)))
          return false;
        return mask.Solid(static_cast<int32_t>(fu), static_cast<int32_t>(fv));
      }
    }
    return false;
  }
};

}  // namespace

// ---------------------------------------------------------------------------
// Mask building.

void CSprite::FreeMasks() {
  // The packed masks in m_rawMasks are left alone, so while they are set the next PrepareMasks
  // unpacks them again.
  for (int32_t i = 0; m_masks && i < m_maskCount; ++i) delete[] m_masks[i].bits;
  delete[] m_masks;
  m_masks = nullptr;
  m_maskCount = 0;
  m_masksBuilt = false;
}

namespace {

// A table of `count` cleared masks of width x height bytes; null when the
// size is not usable.
SpriteMask* NewMasks(int32_t count, int32_t width, int32_t height) {
  if (count <= 0 || width <= 0 || height <= 0) return nullptr;
  // Computed in 64 bits: 50000 x 50000 is 2,500,000,000, past what the 32-bit size field holds,
  // and gives null.
  const int64_t size = static_cast<int64_t>(width) * height;
  if (size > INT32_MAX) return nullptr;
  SpriteMask* masks = new SpriteMask[static_cast<size_t>(count)];
  for (int32_t i = 0; i < count; ++i) {
    masks[i].size = static_cast<int32_t>(size);
    // The empty parentheses zero the bytes. The builders rely on that and leave a mask untouched
    // when a frame has nothing to add.
    masks[i].bits = new uint8_t[static_cast<size_t>(size)]();
  }
  return masks;
}

}  // namespace

void CSprite::PrepareMasks() {
  // Unpacking waits for the first test that needs the masks. The tests call this each time, so the
  // built flag has to make later calls cheap.
  if (m_masksBuilt || m_rawMaskCount <= 0 || !m_rawMasks) return;
  SpriteMask* masks = NewMasks(m_rawMaskCount, m_width, m_height);
  if (!masks) return;
  // One mask per frame means separate masks. With 1 mask for 8 frames, WrapIndex sends any frame
  // to mask 0.
  m_separateMasks = m_rawMaskCount == m_frameCount;
  m_masks = masks;
  m_maskCount = m_rawMaskCount;
  // The loader checked that all packed masks lie inside the file.
  const size_t rowBytes = (static_cast<size_t>(m_width) + 7) / 8;
  const uint8_t* src = m_rawMasks;
  for (int32_t m = 0; m < m_maskCount; ++m) {
    uint8_t* dst = m_masks[m].bits;
    // The source steps by whole rows, which skips the padding, while the output has one byte per
    // pixel and no gaps. The highest bit is the leftmost pixel: u = 10 reads byte 1 shifted right
    // by 5.
    for (int32_t v = 0; v < m_height; ++v, src += rowBytes)
      for (int32_t u = 0; u < m_width; ++u) *dst++ = (src[u >> 3] >> (7 - (u & 7))) & 1;
  }
  m_masksBuilt = true;
}

void CSprite::BuildMasksFromBitmaps() {
  // The old masks go before the checks, so a sprite that no longer qualifies does not keep masks
  // of earlier frames. Without built masks the single-sprite tests answer true.
  FreeMasks();
  if (!m_precise || !m_transparent || m_frameCount == 0 || m_kind != SPRITE_KIND_BITMAP) return;
  if (HasFrameList() && !m_ownsFrameList) return;
  const int32_t count = FrameImageCount();
  SpriteMask* masks = NewMasks(count, m_width, m_height);
  if (!masks) return;
  m_masks = masks;
  m_maskCount = count;
  for (int32_t f = 0; f < count; ++f) {
    const CBitmap32* image = FrameImage(f);
    // Reading a frame of another size would run past its pixels or mix up its rows. Its mask stays
    // cleared, so nothing in that frame is solid.
    if (!image || image->GetWidth() != m_width || image->GetHeight() != m_height) continue;
    const uint32_t* px = image->GetPixels();
    uint8_t* dst = m_masks[f].bits;
    // The alpha is the top byte, so this asks whether it is nonzero: 0x01000000 is solid and
    // 0x00FFFFFF is not.
    for (int32_t k = 0; k < m_masks[f].size; ++k) dst[k] = px[k] > 0x00FFFFFFu ? 1 : 0;
  }
  m_masksBuilt = true;
}

void CSprite::BuildMasksFromRuns(const uint8_t* const* runs, const int32_t* byteCounts, int32_t count) {
  // Missing input leaves the present masks in place; from here on they are replaced.
  if (!runs || !byteCounts) return;
  FreeMasks();
  if (!m_precise || count <= 0) return;
  SpriteMask* masks = NewMasks(count, m_width, m_height);
  if (!masks) return;
  m_masks = masks;
  m_maskCount = count;
  for (int32_t m = 0; m < count; ++m) {
    uint8_t* dst = m_masks[m].bits;
    const int32_t size = m_masks[m].size;
    int32_t at = 0;
    // Each byte is one run: the top bit is the value and the low 7 bits are the length less one,
    // so 0x83 is 4 solid pixels and 0x05 is 6 empty ones. Runs continue from one row into the
    // next. Pixels after the last run stay empty.
    for (int32_t k = 0; runs[m] && k < byteCounts[m] && at < size; ++k) {
      const uint8_t b = runs[m][k];
      int32_t n = (b & 0x7F) + 1;
      if (n > size - at) n = size - at;  // a run never writes past the mask
      std::memset(dst + at, b >> 7, static_cast<size_t>(n));
      at += n;
    }
  }
  m_masksBuilt = true;
}

void CSprite::BuildFrameMask(const SpriteMask* previous, SpriteMask* mask, const CBitmap32* frame, int32_t kind,
                             uint32_t tolerance) const {
  if (!mask || !mask->bits) return;
  // The kinds below only set pixels, so the mask must start out cleared. A kind outside 0 to 3
  // adds nothing.
  std::memset(mask->bits, 0, static_cast<size_t>(mask->size));
  if (kind == 0) {
    if (frame && frame->GetWidth() == m_width && frame->GetHeight() == m_height) {
      const uint32_t* px = frame->GetPixels();
      // The alpha is compared in place, in the top byte, so the tolerance must be on that scale: a
      // limit of 128 is passed as 0x80000000. With 0, any visible pixel is solid.
      for (int32_t k = 0; k < mask->size; ++k) mask->bits[k] = (px[k] & 0xFF000000u) > tolerance ? 1 : 0;
    }
  } else if (kind >= 1 && kind <= 3) {
    // Only the loop limits are cut to the image, which keeps the writes inside the mask. The
    // centre and radii come from the uncut box, so a shape hanging over the edge is cropped and
    // not squeezed.
    const int32_t left = m_bboxLeft < 0 ? 0 : m_bboxLeft, top = m_bboxTop < 0 ? 0 : m_bboxTop;
    const int32_t right = m_bboxRight >= m_width ? m_width - 1 : m_bboxRight;
    const int32_t bottom = m_bboxBottom >= m_height ? m_height - 1 : m_bboxBottom;
    const int32_t cx = (m_bboxLeft + m_bboxRight) / 2, cy = (m_bboxTop + m_bboxBottom) / 2;
    // The extra half lets the pixels on the box edge count: a box of 0 to 10 has centre 5 and
    // radius 5.5, so column 0 lies at 5 / 5.5 = 0.91, inside.
    const float rx = static_cast<float>(cx - m_bboxLeft) + 0.5f, ry = static_cast<float>(cy - m_bboxTop) + 0.5f;
    for (int32_t j = top; j <= bottom; ++j)
      for (int32_t i = left; i <= right; ++i) {
        // Kind 1 is the full box, 2 an ellipse, 3 a diamond. In a box of 0 to 10 both ways, pixel
        // (1, 2) has a = -0.73 and b = -0.55: the squares add up to 0.83, inside the ellipse, but
        // the sizes to 1.27, outside the diamond.
        bool solid = kind == 1;
        if (kind != 1 && rx > 0 && ry > 0) {
          const float a = static_cast<float>(i - cx) / rx, b = static_cast<float>(j - cy) / ry;
          solid = kind == 2 ? a * a + b * b < 1.0f : std::fabs(b) + std::fabs(a) < 1.0f;
        }
        if (solid) mask->bits[static_cast<int64_t>(j) * m_width + i] = 1;
      }
  }
  // A pixel ends up solid when either mask has it. Equal sizes are required so that the read stays
  // inside the previous mask.
  if (previous && previous->bits && previous->size == mask->size)
    for (int32_t k = 0; k < mask->size; ++k) mask->bits[k] |= previous->bits[k];
}

void CSprite::SetCollisionMask(bool separate, int32_t bboxMode, int32_t left, int32_t top, int32_t right,
                               int32_t bottom, int32_t kind, uint32_t tolerance) {
  if (m_kind != SPRITE_KIND_BITMAP) return;
  FreeMasks();
  if (HasFrameList() && !m_ownsFrameList) return;
  SpriteMask* masks = NewMasks(m_frameCount, m_width, m_height);
  if (!masks) return;
  m_masks = masks;
  m_maskCount = m_frameCount;
  m_separateMasks = separate;
  switch (bboxMode) {
    case 0: {
      // The limits start inside out, so the first solid pixel found replaces all four.
      int32_t l = INT32_MAX, t = INT32_MAX, r = INT32_MIN, b = INT32_MIN;
      for (int32_t f = 0; f < FrameImageCount(); ++f) {
        const CBitmap32* image = FrameImage(f);
        if (!image || image->GetWidth() != m_width || image->GetHeight() != m_height) continue;
        const uint32_t* px = image->GetPixels();
        for (int32_t j = 0; j < m_height; ++j)
          for (int32_t i = 0; i < m_width; ++i)
            if ((px[static_cast<int64_t>(j) * m_width + i] & 0xFF000000u) > tolerance) {
              // Four separate tests, because one pixel may move both sides: the first one found
              // sets l and r alike, and a sprite one column wide depends on that.
              if (i < l) l = i;
              if (i > r) r = i;
              if (j < t) t = j;
              if (j > b) b = j;
            }
      }
      // No solid pixel was found when the limits are still inside out; the box becomes the single
      // pixel (0, 0).
      if (r < l) l = t = r = b = 0;
      m_bboxLeft = l, m_bboxTop = t, m_bboxRight = r, m_bboxBottom = b;
      break;
    }
    case 1:
      m_bboxLeft = m_bboxTop = 0;
      m_bboxRight = m_width - 1;
      m_bboxBottom = m_height - 1;
      break;
    case 2: {
      // In a sprite 32 wide, a left of -5 becomes 0 and a right of 40 becomes 31, since the box
      // edges are inclusive pixel positions.
      auto clamp = [](int32_t v, int32_t hi) { return v < 0 ? 0 : v > hi ? hi : v; };
      m_bboxLeft = clamp(left, m_width - 1);
      m_bboxRight = clamp(right, m_width - 1);
      m_bboxTop = clamp(top, m_height - 1);
      m_bboxBottom = clamp(bottom, m_height - 1);
      break;
    }
    default:
      break;
  }
  // An unknown mode keeps both the stored box and the stored mode.
  m_bboxMode = bboxMode >= 0 && bboxMode <= 2 ? bboxMode : m_bboxMode;
  // There is a mask per frame, but there may be fewer images. Without an image kind 0 leaves its
  // mask empty, while the shape kinds do not need one.
  auto frameImage = [&](int32_t f) { return f < FrameImageCount() ? FrameImage(f) : nullptr; };
  // This must follow the switch above, because kinds 1 to 3 draw their shape from the box it has
  // just set.
  for (int32_t f = 0; f < m_maskCount; ++f)
    BuildFrameMask(separate || f == 0 ? nullptr : &m_masks[0], &m_masks[f], frameImage(f), kind, tolerance);
  m_masksBuilt = true;
}

// ---------------------------------------------------------------------------
// The precise tests.

namespace {

// Prepares the sprite's masks and picks the frame's; false (with *solid set)
// when the answer does not need the mask.
bool ChooseMask(CSprite* sprite, int32_t frame, MaskView* view) {
  sprite->PrepareMasks();
  view->width = sprite->m_width;
  view->height = sprite->m_height;
  // The bits stay null here, which callers read as a solid image. Width and height are already
  // filled in, so PreciseCollision can still place such a sprite.
  if (!sprite->m_masksBuilt || sprite->m_maskCount <= 0 || !sprite->m_masks) return true;
  const SpriteMask& m = sprite->m_masks[WrapIndex(frame, sprite->m_maskCount)];
  view->bits = m.bits;
  view->size = m.bits ? m.size : 0;
  if (!view->bits) view->size = 0;
  return true;
}

// Despite the name the scales must be exactly 1 too, as the plain path skips the division by them.
bool Unrotated(float xscale, float yscale, float angle) {
  return xscale == 1.0f && yscale == 1.0f && std::fabs(angle) < kAngleEpsilon;
}

}  // namespace

bool CSprite::CollisionPoint(int32_t frame, const CollisionBox&, int32_t x, int32_t y, float xscale, float yscale,
                             float angle, int32_t px, int32_t py) {
  PrepareMasks();
  // Without masks the answer is true wherever the point lies, so testing the point against the box
  // is up to the caller.
  if (!m_masksBuilt) return true;
  if (m_frameCount <= 0) return false;
  MaskView m;
  ChooseMask(this, frame, &m);
  if (!m.bits) return true;
  if (std::fabs(angle) < kAngleEpsilon) {
    // The half pixel aims at the middle of the room pixel. With x = 100, an origin of 8 and scale
    // 1, px = 95 gives 95 - 99.5 + 8 = 3.5, so column 3; at scale 2 it is -2.25 + 8 = 5.75, so
    // column 5.
    const float fu = std::floor((static_cast<float>(px) - (static_cast<float>(x) - 0.5f)) / xscale +
                                static_cast<float>(m_xOrigin));
    const float fv = std::floor((static_cast<float>(py) - (static_cast<float>(y) - 0.5f)) / yscale +
                                static_cast<float>(m_yOrigin));
    if (!(fu >= 0.0f && fu < static_cast<float>(m_width) && fv >= 0.0f && fv < static_cast<float>(m_height)))
      return false;
    return m.Solid(static_cast<int32_t>(fu), static_cast<int32_t>(fv));
  }
  const RotatedForm r(angle, xscale, yscale, m_xOrigin, m_yOrigin);
  return r.Hit(m, static_cast<float>(px) - (static_cast<float>(x) - 0.5f),
               static_cast<float>(py) - (static_cast<float>(y) - 0.5f));
}

bool CSprite::CollisionRectangle(int32_t frame, const CollisionBox& box, int32_t x, int32_t y, float xscale,
                                 float yscale, float angle, const CollisionBox& rect) {
  PrepareMasks();
  if (!m_masksBuilt) return true;
  if (m_frameCount <= 0) return false;
  MaskView m;
  ChooseMask(this, frame, &m);
  if (!m.bits) return true;
  // The edges are inclusive: a box of 10 to 20 and a rectangle of 15 to 30 leave 15 to 20. When
  // they do not meet, l exceeds r, the loops do not run and the answer is false.
  const int32_t l = std::max(box.left, rect.left), r = std::min(box.right, rect.right);
  const int32_t t = std::max(box.top, rect.top), b = std::min(box.bottom, rect.bottom);
  const float hx = static_cast<float>(x) - 0.5f, hy = static_cast<float>(y) - 0.5f;
  if (Unrotated(xscale, yscale, angle)) {
    for (int32_t i = l; i <= r; ++i) {
      const float fu = static_cast<float>(i) - hx + static_cast<float>(m_xOrigin);
      // The column is settled before the rows are walked, so one outside the image is skipped
      // whole. The cast truncates toward zero, so a value of -0.5 passes and reads column 0.
      if (!(fu > -1.0f && fu < static_cast<float>(m_width))) continue;
      const int32_t u = static_cast<int32_t>(fu);
      for (int32_t j = t; j <= b; ++j) {
        const float fv = static_cast<float>(j) - hy + static_cast<float>(m_yOrigin);
        if (fv > -1.0f && fv < static_cast<float>(m_height) && m.Solid(u, static_cast<int32_t>(fv))) return true;
      }
    }
    return false;
  }
  // Built once outside the loops, as it computes a sine and a cosine.
  const RotatedForm form(angle, xscale, yscale, m_xOrigin, m_yOrigin);
  for (int32_t i = l; i <= r; ++i)
    for (int32_t j = t; j <= b; ++j)
      if (form.Hit(m, static_cast<float>(i) - hx, static_cast<float>(j) - hy)) return true;
  return false;
}

bool CSprite::CollisionEllipse(int32_t frame, const CollisionBox& box, int32_t x, int32_t y, float xscale,
                               float yscale, float angle, const CollisionBox& rect) {
  PrepareMasks();
  if (!m_masksBuilt) return true;
  if (m_frameCount <= 0) return false;
  MaskView m;
  ChooseMask(this, frame, &m);
  if (!m.bits) return true;
  const int32_t l = std::max(box.left, rect.left), r = std::min(box.right, rect.right);
  const int32_t t = std::max(box.top, rect.top), b = std::min(box.bottom, rect.bottom);
  // The sums are 64-bit because two large edges can overflow 32 bits.
  const int64_t cx = (static_cast<int64_t>(rect.left) + rect.right) / 2;
  const int64_t cy = (static_cast<int64_t>(rect.top) + rect.bottom) / 2;
  const float rx = static_cast<float>((static_cast<int64_t>(rect.right) - rect.left) / 2);
  const float ry = static_cast<float>((static_cast<int64_t>(rect.bottom) - rect.top) / 2);
  auto inEllipse = [&](int32_t i, int32_t j) {
    const float a = static_cast<float>(i - cx) / rx, c = static_cast<float>(j - cy) / ry;
    // The rim belongs to the ellipse: for a rectangle of 0 to 10 both ways, centre and radius are
    // 5, so (0, 5) gives exactly 1 and counts.
    return a * a + c * c <= 1.0f;
  };
  const bool plain = Unrotated(xscale, yscale, angle);
  const RotatedForm form(angle, xscale, yscale, m_xOrigin, m_yOrigin);
  const float hx = static_cast<float>(x) - 0.5f, hy = static_cast<float>(y) - 0.5f;
  for (int32_t i = l; i <= r; ++i)
    for (int32_t j = t; j <= b; ++j) {
      if (!inEllipse(i, j)) continue;
      if (plain) {
        // At scale 1 without rotation whole numbers are enough, and no half-pixel shift is needed:
        // i = 95 with x = 100 and an origin of 8 is column 3.
        const int64_t u = static_cast<int64_t>(i) - x + m_xOrigin, v = static_cast<int64_t>(j) - y + m_yOrigin;
        if (u >= 0 && u < m_width && v >= 0 && v < m_height &&
            m.Solid(static_cast<int32_t>(u), static_cast<int32_t>(v)))
          return true;
      } else if (form.Hit(m, static_cast<float>(i) - hx, static_cast<float>(j) - hy)) {
        return true;
      }
    }
  return false;
}

bool CSprite::CollisionLine(int32_t frame, const CollisionBox& box, int32_t x, int32_t y, float xscale, float yscale,
                            float angle, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  PrepareMasks();
  if (!m_masksBuilt) return true;
  if (m_frameCount <= 0) return false;
  // A level or upright line is a rectangle one pixel thick. The ends are sorted for it because an
  // inside-out rectangle would meet nothing. Both differences are nonzero after this, so neither
  // slope below divides by zero.
  if (x1 == x2 || y1 == y2)
    return CollisionRectangle(frame, box, x, y, xscale, yscale, angle,
                              CollisionBox{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)});
  MaskView m;
  ChooseMask(this, frame, &m);
  if (!m.bits) return true;
  const RotatedForm form(angle, xscale, yscale, m_xOrigin, m_yOrigin);
  const float hx = static_cast<float>(x) - 0.5f, hy = static_cast<float>(y) - 0.5f;
  const int64_t w = static_cast<int64_t>(x2) - x1, h = static_cast<int64_t>(y2) - y1;
  // The walk follows the longer axis, so the other coordinate moves by at most one pixel a step
  // and the line has no gaps. From (0, 0) to (10, 4) it takes x = 0 to 10 with a slope of 0.4,
  // reaching y = 2 at x = 5.
  if ((w < 0 ? -w : w) >= (h < 0 ? -h : h)) {
    // Both coordinates are swapped together, which leaves the line the same and lets the loop
    // count upward.
    if (x2 < x1) std::swap(x1, x2), std::swap(y1, y2);
    const float slope = static_cast<float>(y2 - y1) / static_cast<float>(x2 - x1);
    // Only the axis being walked is cut to the box. Points too far off on the other axis fall
    // outside the image and are turned down by Hit.
    for (int32_t i = std::max(x1, box.left); i <= std::min(x2, box.right); ++i) {
      const float py = static_cast<float>(y1) + static_cast<float>(i - x1) * slope;
      if (form.Hit(m, static_cast<float>(i) - hx, py - hy)) return true;
    }
  } else {
    if (y2 < y1) std::swap(x1, x2), std::swap(y1, y2);
    const float slope = static_cast<float>(x2 - x1) / static_cast<float>(y2 - y1);
    // The same walk with the axes exchanged, for lines steeper than 45 degrees.
    for (int32_t j = std::max(y1, box.top); j <= std::min(y2, box.bottom); ++j) {
      const float px = static_cast<float>(x1) + static_cast<float>(j - y1) * slope;
      if (form.Hit(m, px - hx, static_cast<float>(j) - hy)) return true;
    }
  }
  return false;
}

bool CSprite::PreciseCollision(int32_t frame1, const CollisionBox& box1, int32_t x1, int32_t y1, float xscale1,
                               float yscale1, float angle1, CSprite* other, int32_t frame2, const CollisionBox& box2,
                               int32_t x2, int32_t y2, float xscale2, float yscale2, float angle2) {
  ProfilerScope section(PROFILE_ENGINE, PROF_PreciseCollision);
  if (!other || m_frameCount <= 0 || other->m_frameCount <= 0) return false;
  // A sprite scaled to nothing covers no pixel, and the reciprocals below would divide by zero.
  if (xscale1 == 0.0f || yscale1 == 0.0f || xscale2 == 0.0f || yscale2 == 0.0f) return false;
  Placement p[2];
  // A missing mask does not settle the answer here as it does in the single-sprite tests: that
  // sprite counts as solid only within its own placed image.
  ChooseMask(this, frame1, &p[0].mask);
  ChooseMask(other, frame2, &p[1].mask);
  Placement::Mode mode = Placement::kIdentity;
  // One mode serves both sprites, chosen by whichever needs more. If only one is turned, the other
  // also runs the rotated form with an angle of 0.
  if (angle1 != 0.0f || angle2 != 0.0f)
    mode = Placement::kRotated;
  else if (xscale1 != 1.0f || yscale1 != 1.0f || xscale2 != 1.0f || yscale2 != 1.0f)
    mode = Placement::kScaled;
  const CSprite* sprites[2] = {this, other};
  const int32_t xs[2] = {x1, x2}, ys[2] = {y1, y2};
  const float sx[2] = {xscale1, xscale2}, sy[2] = {yscale1, yscale2}, an[2] = {angle1, angle2};
  for (int k = 0; k < 2; ++k) {
    Placement& q = p[k];
    q.mode = mode;
    q.xo = sprites[k]->m_xOrigin;
    q.yo = sprites[k]->m_yOrigin;
    q.x = xs[k];
    q.y = ys[k];
    if (mode != Placement::kIdentity) {
      // A mirrored sprite extends to the other side of its position. At x = 100 with scale -1 and
      // origin 0, its column 0 covers room column 99; with x moved to 99 that gives (99 - 99) * -1
      // = 0.
      if (sx[k] < 0) q.x -= 1;
      if (sy[k] < 0) q.y -= 1;
      q.invX = 1.0f / sx[k];
      q.invY = 1.0f / sy[k];
    }
    if (mode == Placement::kRotated) {
      // The same turning direction as in RotatedForm, so a sprite's angle means the same in all
      // the tests.
      const float a = an[k] * (-3.1415927f) / 180.0f;
      q.s = std::sin(a);
      q.c = std::cos(a);
    }
  }
  // Only pixels inside both boxes can be shared, so the cost follows the overlap and not the size
  // of the sprites. The loop below needs one room pixel that is solid in both.
  const int32_t l = std::max(box1.left, box2.left), r = std::min(box1.right, box2.right);
  const int32_t t = std::max(box1.top, box2.top), b = std::min(box1.bottom, box2.bottom);
  for (int32_t i = l; i <= r; ++i)
    for (int32_t j = t; j <= b; ++j)
      if (p[0].Hit(i, j) && p[1].Hit(i, j)) return true;
  return false;
}

// ---------------------------------------------------------------------------
// The collision code's entry points: a record without a sprite behind it has
// no mask and counts as solid.

bool SpriteMask_Point(const CollisionSprite* sprite, int32_t image, const CollisionBox& box, int32_t x, int32_t y,
                      float xscale, float yscale, float angle, int32_t px, int32_t py) {
  if (!sprite || !sprite->owner) return true;
  return sprite->owner->CollisionPoint(image, box, x, y, xscale, yscale, angle, px, py);
}

bool SpriteMask_Rectangle(const CollisionSprite* sprite, int32_t image, const CollisionBox& box, int32_t x,
                          int32_t y, float xscale, float yscale, float angle, int32_t x1, int32_t y1, int32_t x2,
                          int32_t y2) {
  if (!sprite || !sprite->owner) return true;
  // The corners are passed on unsorted, so the caller must give x1 <= x2 and y1 <= y2, or the
  // overlap comes out empty.
  return sprite->owner->CollisionRectangle(image, box, x, y, xscale, yscale, angle, CollisionBox{x1, y1, x2, y2});
}

bool SpriteMask_Line(const CollisionSprite* sprite, int32_t image, const CollisionBox& box, int32_t x, int32_t y,
                     float xscale, float yscale, float angle, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (!sprite || !sprite->owner) return true;
  // The ends may come in any order, as CollisionLine sorts them itself.
  return sprite->owner->CollisionLine(image, box, x, y, xscale, yscale, angle, x1, y1, x2, y2);
}

bool SpriteMask_Ellipse(const CollisionSprite* sprite, int32_t image, const CollisionBox& box, int32_t x, int32_t y,
                        float xscale, float yscale, float angle, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (!sprite || !sprite->owner) return true;
  return sprite->owner->CollisionEllipse(image, box, x, y, xscale, yscale, angle, CollisionBox{x1, y1, x2, y2});
}

bool SpriteMask_Precise(const CollisionSprite* sprite, int32_t image, const CollisionBox& box, int32_t x, int32_t y,
                        float xscale, float yscale, float angle, const CollisionSprite* otherSprite,
                        int32_t otherImage, const CollisionBox& otherBox, int32_t otherX, int32_t otherY,
                        float otherXScale, float otherYScale, float otherAngle) {
  // A missing record is no sprite at all and cannot be hit, so the answer is false. A record
  // without an owner, tested next, counts as solid.
  if (!sprite || !otherSprite) return false;
  if (!sprite->owner || !otherSprite->owner) return true;
  return sprite->owner->PreciseCollision(image, box, x, y, xscale, yscale, angle, otherSprite->owner, otherImage,
                                         otherBox, otherX, otherY, otherXScale, otherYScale, otherAngle);
}
