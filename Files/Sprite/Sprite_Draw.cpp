// Sprite drawing: frame choice, culling against the view's cull rectangle
// and the textured-quad routine of each kind of draw. Nothing here allocates.
#include <algorithm>
#include <cmath>

#include "Files/Animation/SkeletonSprite.h"
#include "Platform/Profiler.h"
#include "Files/Graphics/Draw_Sprites.h"
#include "Files/Graphics/Graphics_Support.h"
#include "Files/Graphics/Textures.h"
#include "Files/Graphics_API/GPUState.h"
#include "Files/Graphics_API/GR_Matrices.h"
#include "Files/Graphics_API/GR_TexturedQuads.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Platform/Console.h"
#include "Platform/EngineSettings.h"

namespace {

// Picks a sprite's frame, drops draws that cannot reach the view and hands the rest to the routine
// for the sprite's kind. The public draws return at once when m_frameCount is zero or less,
// because the wrapping helpers divide by it. Bitmap frames go to the GR_TPE calls when m_frameList
// has entries and to the GR_Texture calls with a slot from m_textures otherwise; vector sprites go
// to DrawVector or DrawVectorTiled, and skeletons to m_skeleton. A GR call that returns false ends
// in ReportDrawError, and the draw is not retried. Culling relies on the shared g_GRView state,
// which Visible refreshes when it is marked invalid.
constexpr float kDegToRad = 3.1415927f / 180.0f;

// The frame of a float subimage: floor (or truncation) of it, modulo n and
// made non-negative. Values no integer can hold give frame 0.
inline int32_t FrameOf(float subimage, int32_t n, bool floorIt) {
  // Most draws name a frame in range: no rounding or division needed.
  if (subimage >= 0.0f && subimage < static_cast<float>(n)) {
    // The value is not negative here, so the cast gives the same frame for floor and for
    // truncation. NaN fails the comparisons above and takes the slow path.
    const int32_t i = static_cast<int32_t>(subimage);
    if (i < n) return i;
  }
  // The two roundings differ only for negative fractions. With n = 4, -0.5 floors to -1 and wraps
  // to frame 3, while truncation gives frame 0.
  const double whole = floorIt ? std::floor(static_cast<double>(subimage)) : std::trunc(static_cast<double>(subimage));
  // The range is tested before the cast because converting a double that int32_t cannot hold is
  // undefined. The remainder keeps the sign of the dividend, so a negative one is moved up by n:
  // -6 with n = 4 leaves -2 and gives frame 2.
  if (whole >= -2147483648.0 && whole <= 2147483647.0) {
    const int32_t i = static_cast<int32_t>(whole) % n;
    return i < 0 ? i + n : i;
  }
  // NaN and the infinities end here. Finite values too large for int32_t still wrap properly,
  // since fmod leaves a magnitude below n and the last cast fits.
  if (!std::isfinite(whole)) return 0;
  double m = std::fmod(whole, static_cast<double>(n));
  if (m < 0) m += n;
  return static_cast<int32_t>(m);
}

// Wraps an integer frame into 0..n-1; n must be above zero. The unsigned comparison rejects
// negative frames and frames past the end in one test, as -1 becomes 4294967295. With n = 4, frame
// -1 gives 3 and frame 9 gives 1.
inline int32_t WrapFrame(int32_t frame, int32_t n) {
  if (static_cast<uint32_t>(frame) < static_cast<uint32_t>(n)) return frame;
  const int32_t i = frame % n;
  return i < 0 ? i + n : i;
}

// True when a box of half-size v around (x, y) reaches the cull rectangle, or
// when drawing with a camera that is not 2D (layer mode).
inline bool Visible(float v, float x, float y) {
  // The rectangle is brought up to date only when needed, and this has to happen before its edges
  // are read below.
  if (g_GRView.localCullInvalid) GR_UpdateCullRect();
  const int* r = g_GRView.localCullRect;
  // The edges are ordered left, top, right, bottom, and a box that just touches one counts as
  // visible. With a left edge of 0 and v = 16, x = -16 passes (16 >= 16) and x = -17 is culled.
  if (v >= static_cast<float>(r[1]) - y && v >= y - static_cast<float>(r[3]) && v >= static_cast<float>(r[0]) - x &&
      v >= x - static_cast<float>(r[2]))
    return true;
  if (g_LayerMode) {
    const CCamera* camera = g_CameraManager.GetActiveCamera();
    if (camera && !camera->Is2D()) return true;
  }
  return false;
}

// The draws that cull ask this first and skip the test under a perspective projection, where
// comparing x and y with a flat rectangle does not tell what is on screen.
inline bool PerspectiveInForce() { return !g_GRView.projectionOrtho; }

// The frame position handed to skeleton drawing.
inline float FramePosition(float subimage, int32_t n) {
  // Wraps like FrameOf but keeps the fraction: -0.5 with n = 4 gives q = -0.125, then 0.875 x 4 =
  // 3.5. When n is SPRITE_SKELETON_FRAMES, its float value rounds to 2 to the power 31, so a
  // position such as 2.5 comes back unchanged.
  const float q = subimage / static_cast<float>(n);
  return (q - std::floor(q)) * static_cast<float>(n);
}

// Publishes the instance in g_CurrentDrawInstance for as long as the scope lives, so that skeleton
// drawing can find it, and clears it on every way out. The destructor writes null instead of the
// earlier value, so an inner scope would wipe the instance of an outer one.
class DrawingInstanceScope {
 public:
  explicit DrawingInstanceScope(CInstance* instance) { g_CurrentDrawInstance = instance; }
  ~DrawingInstanceScope() { g_CurrentDrawInstance = nullptr; }
  DrawingInstanceScope(const DrawingInstanceScope&) = delete;
  DrawingInstanceScope& operator=(const DrawingInstanceScope&) = delete;
};

}  // namespace

void CSprite::ReportDrawError() const {
  // A null name is replaced by an empty text, because null is not a valid argument for %s.
  g_ReleaseConsole->Output("Error attempting to draw sprite %s\n", m_name ? m_name : "");
}

// Draws one bitmap frame around the sprite's origin, converting degrees to the radians the GR
// calls take. The frame must already be wrapped. m_frameCount and the two lists are separate
// fields, so an index past the end of a list is passed on as a null entry or slot -1 instead of
// being read.
bool CSprite::DrawFrameQuad(int32_t frame, float x, float y, float xscale, float yscale, float angleDegrees,
                            uint32_t colour, float alpha) {
  const float angle = angleDegrees * kDegToRad;
  const size_t i = static_cast<size_t>(frame);
  bool ok;
  if (!m_frameList.empty())
    ok = GR_TPE_Draw(i < m_frameList.size() ? m_frameList[i] : nullptr, static_cast<float>(m_xOrigin),
                     static_cast<float>(m_yOrigin), x, y, xscale, yscale, angle, colour, alpha);
  else
    ok = GR_Texture_Draw(i < m_textures.size() ? m_textures[i] : -1, static_cast<float>(m_xOrigin),
                         static_cast<float>(m_yOrigin), x, y, xscale, yscale, angle, colour, alpha);
  if (!ok) ReportDrawError();
  return ok;
}

void CSprite::DrawExt(float subimage, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                      float alpha) {
  // A sprite with a sequence draws nothing for a negative subimage; without one, negative values
  // wrap round from the last frame.
  if (m_frameCount <= 0 || (m_sequence && subimage < 0.0f)) return;
  ProfilerScope section(PROFILE_ENGINE, PROF_SpriteDraw);
  const int32_t frame = FrameOf(subimage, m_frameCount, true);
  if (!g_GR3DMode && !PerspectiveInForce() && m_kind != SPRITE_KIND_SKELETON) {
    const float radius = static_cast<float>(m_boundingRadius);
    // The larger absolute scale keeps the box big enough for mirrored and uneven scaling at any
    // angle: radius 20 with scales -2 and 1 gives v = 40. Skeletons are never culled here.
    const float v = std::max(std::fabs(radius * xscale), std::fabs(radius * yscale));
    if (!Visible(v, x, y)) return;
  }
  if (m_kind == SPRITE_KIND_VECTOR) {
    DrawVector(frame, m_xOrigin, m_yOrigin, x, y, xscale, yscale, angle, colour, alpha);
  } else if (m_kind == SPRITE_KIND_SKELETON) {
    if (m_skeleton) m_skeleton->DrawFrame(FramePosition(subimage, m_frameCount), x, y, xscale, yscale, angle, colour, alpha);
  } else {
    DrawFrameQuad(frame, x, y, xscale, yscale, angle, colour, alpha);
  }
}

void CSprite::DrawPose(const SpritePose& pose) {
  if (m_frameCount <= 0) return;
  ProfilerScope section(PROFILE_ENGINE, PROF_SpriteDraw);
  const float subimage = pose.imageIndex;
  // Truncates where DrawExt floors, so an image index of -0.5 shows frame 0 here and the last
  // frame there.
  const int32_t frame = FrameOf(subimage, m_frameCount, false);
  const float x = pose.x, y = pose.y;
  const float xscale = pose.xscale, yscale = pose.yscale;
  if (!g_GR3DMode && !PerspectiveInForce() && m_kind != SPRITE_KIND_SKELETON) {
    const float radius = static_cast<float>(m_boundingRadius);
    const float v = std::max(std::fabs(radius * xscale), std::fabs(radius * yscale));
    if (!Visible(v, x, y)) return;
  }
  const float angle = pose.angle, alpha = pose.alpha;
  const uint32_t colour = pose.blend;
  if (m_kind == SPRITE_KIND_VECTOR) {
    DrawVector(frame, m_xOrigin, m_yOrigin, x, y, xscale, yscale, angle, colour, alpha);
  } else if (m_kind == SPRITE_KIND_SKELETON) {
    // The scope must be open before DrawFrame runs and lasts until the end of this branch. The
    // instance may be null, as it is by default in SpritePose.
    DrawingInstanceScope drawing(pose.instance);
    if (m_skeleton) m_skeleton->DrawFrame(FramePosition(subimage, m_frameCount), x, y, xscale, yscale, angle, colour, alpha);
  } else {
    DrawFrameQuad(frame, x, y, xscale, yscale, angle, colour, alpha);
  }
}

void CSprite::DrawSimple(int32_t frame, float x, float y) {
  if (m_frameCount <= 0 || (m_sequence && frame < 0)) return;
  ProfilerScope section(PROFILE_ENGINE, PROF_SpriteDrawSimple);
  const int32_t i = WrapFrame(frame, m_frameCount);
  // The scale is 1 in this form, so the bounding radius serves as the half-size unchanged.
  if (!PerspectiveInForce() && m_kind != SPRITE_KIND_SKELETON &&
      !Visible(static_cast<float>(m_boundingRadius), x, y))
    return;
  if (m_kind == SPRITE_KIND_VECTOR) {
    DrawVector(i, m_xOrigin, m_yOrigin, x, y, 1.0f, 1.0f, 0.0f, 0xFFFFFFu, 1.0f);
    return;
  }
  if (m_kind == SPRITE_KIND_SKELETON) {
    if (m_skeleton) m_skeleton->DrawFrame(static_cast<float>(frame), x, y, 1.0f, 1.0f, 0.0f, 0xFFFFFFu, 1.0f);
    return;
  }
  // The simple GR calls take the top left corner and no origin. Without scale or rotation the
  // origin is a plain offset: x = 100 with an origin of 16 gives left = 84.
  const float left = x - static_cast<float>(m_xOrigin), top = y - static_cast<float>(m_yOrigin);
  const size_t k = static_cast<size_t>(i);
  const bool ok = !m_frameList.empty()
                      ? GR_TPE_DrawSimple(k < m_frameList.size() ? m_frameList[k] : nullptr, left, top)
                      : GR_Texture_DrawSimple(k < m_textures.size() ? m_textures[k] : -1, left, top);
  if (!ok) ReportDrawError();
}

void CSprite::DrawPoseSimple(const SpritePose& pose) {
  if (m_frameCount <= 0) return;
  ProfilerScope section(PROFILE_ENGINE, PROF_SpriteDrawSimple);
  const float subimage = pose.imageIndex;
  // The wrapped index serves bitmap and vector frames; the skeleton branch works from the
  // untruncated subimage, so its fraction is kept.
  const int32_t i = FrameOf(subimage, m_frameCount, false);
  const float x = pose.x, y = pose.y;
  if (!PerspectiveInForce() && m_kind != SPRITE_KIND_SKELETON &&
      !Visible(static_cast<float>(m_boundingRadius), x, y))
    return;
  if (m_kind == SPRITE_KIND_VECTOR) {
    DrawVector(i, m_xOrigin, m_yOrigin, x, y, 1.0f, 1.0f, 0.0f, 0xFFFFFFu, 1.0f);
    return;
  }
  if (m_kind == SPRITE_KIND_SKELETON) {
    DrawingInstanceScope drawing(pose.instance);
    if (m_skeleton) m_skeleton->DrawFrame(FramePosition(subimage, m_frameCount), x, y, 1.0f, 1.0f, 0.0f, 0xFFFFFFu, 1.0f);
    return;
  }
  // As in DrawSimple, the origin is taken off here because the call below does not receive it.
  const float left = x - static_cast<float>(m_xOrigin), top = y - static_cast<float>(m_yOrigin);
  const size_t k = static_cast<size_t>(i);
  const bool ok = !m_frameList.empty()
                      ? GR_TPE_DrawSimple(k < m_frameList.size() ? m_frameList[k] : nullptr, left, top)
                      : GR_Texture_DrawSimple(k < m_textures.size() ? m_textures[k] : -1, left, top);
  if (!ok) ReportDrawError();
}

void CSprite::DrawPart(int32_t frame, float left, float top, float width, float height, float x, float y,
                       float xscale, float yscale, uint32_t colour, float alpha) {
  // Vector and skeleton sprites have no pixel rectangle to cut a part from, so they draw nothing.
  // The origin is not applied either: x and y are passed on as given.
  if (m_frameCount <= 0 || (m_sequence && frame < 0) || m_kind != SPRITE_KIND_BITMAP) return;
  const size_t i = static_cast<size_t>(WrapFrame(frame, m_frameCount));
  const bool ok = !m_frameList.empty()
                      ? GR_TPE_DrawPart(i < m_frameList.size() ? m_frameList[i] : nullptr, left, top, width, height,
                                        x, y, xscale, yscale, 0.0f, colour, alpha)
                      : GR_Texture_DrawPart(i < m_textures.size() ? m_textures[i] : -1, left, top, width, height, x,
                                            y, xscale, yscale, 0.0f, colour, alpha);
  if (!ok) ReportDrawError();
}

void CSprite::DrawGeneral(int32_t frame, float left, float top, float width, float height, float x, float y,
                          float xscale, float yscale, float angle, uint32_t colour1, uint32_t colour2,
                          uint32_t colour3, uint32_t colour4, float alpha) {
  if (m_frameCount <= 0 || (m_sequence && frame < 0) || m_kind != SPRITE_KIND_BITMAP) return;
  const float radians = angle * kDegToRad;
  if (!PerspectiveInForce()) {
    const float c = std::cos(radians), s = std::sin(radians);
    // One scale serves both axes. For positive scales the box it gives contains the real one, so
    // uneven scaling can only make the test more generous.
    const float m = std::max(xscale, yscale);
    // Turns the vector from the corner (x, y) to the middle of the part, with y pointing down. A
    // 40 x 30 part at (100, 100), scale 1 and angle 90, has its centre at (115, 80).
    const float cx = x + (c * width * 0.5f + s * height * 0.5f) * m;
    const float cy = y - (s * width * 0.5f - c * height * 0.5f) * m;
    // Half the diagonal reaches every corner at any angle: 40 x 30 gives 25.
    const float v = std::sqrt(width * width + height * height) * m * 0.5f;
    if (!Visible(v, cx, cy)) return;
  }
  const size_t i = static_cast<size_t>(WrapFrame(frame, m_frameCount));
  const bool ok = !m_frameList.empty()
                      ? GR_TPE_DrawGeneral(i < m_frameList.size() ? m_frameList[i] : nullptr, left, top, width,
                                           height, x, y, xscale, yscale, radians, colour1, colour2, colour3, colour4,
                                           alpha)
                      : GR_Texture_DrawGeneral(i < m_textures.size() ? m_textures[i] : -1, left, top, width, height,
                                               x, y, xscale, yscale, radians, colour1, colour2, colour3, colour4,
                                               alpha);
  if (!ok) ReportDrawError();
}

void CSprite::DrawStretched(int32_t frame, float x, float y, float width, float height, uint32_t colour,
                            float alpha) {
  if (m_frameCount <= 0 || (m_sequence && frame < 0)) return;
  // The negated comparisons also turn away NaN, and the size tests keep the divisions below from
  // dividing by zero.
  if (!(width > 0.0f) || !(height > 0.0f) || m_width < 1 || m_height < 1) return;
  const int32_t k = WrapFrame(frame, m_frameCount);
  // The size asked for becomes a scale: a sprite 32 wide drawn 96 wide gets xscale 3. The draws
  // below pass a zero origin, so (x, y) is the top left corner of the result whatever the sprite's
  // origin.
  const float xscale = width / static_cast<float>(m_width), yscale = height / static_cast<float>(m_height);
  if (m_kind == SPRITE_KIND_VECTOR) {
    DrawVector(k, 0, 0, x, y, xscale, yscale, 0.0f, colour, alpha);
    return;
  }
  if (m_kind != SPRITE_KIND_BITMAP) return;  // skeletons are not stretched
  const size_t i = static_cast<size_t>(k);
  const bool ok = !m_frameList.empty()
                      ? GR_TPE_Draw(i < m_frameList.size() ? m_frameList[i] : nullptr, 0.0f, 0.0f, x, y, xscale,
                                    yscale, 0.0f, colour, alpha)
                      : GR_Texture_Draw(i < m_textures.size() ? m_textures[i] : -1, 0.0f, 0.0f, x, y, xscale, yscale,
                                        0.0f, colour, alpha);
  if (!ok) ReportDrawError();
}

void CSprite::DrawTiled(int32_t frame, float x, float y, float xscale, float yscale, bool tileAcross, bool tileDown,
                        float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour,
                        float alpha) {
  if (m_frameCount <= 0 || (m_sequence && frame < 0)) return;
  const int32_t k = WrapFrame(frame, m_frameCount);
  if (m_kind == SPRITE_KIND_VECTOR) {
    // No cull test comes before tiling, since one position does not tell where the copies land;
    // the area goes to the tiling routine instead.
    DrawVectorTiled(k, m_xOrigin, m_yOrigin, x, y, xscale, yscale, tileAcross, tileDown, areaLeft, areaTop,
                    areaWidth, areaHeight, colour, alpha);
    return;
  }
  if (m_kind != SPRITE_KIND_BITMAP) return;  // skeletons are not tiled
  const size_t i = static_cast<size_t>(k);
  const float ox = static_cast<float>(m_xOrigin), oy = static_cast<float>(m_yOrigin);
  const bool ok = !m_frameList.empty()
                      ? GR_TPE_DrawTiled(i < m_frameList.size() ? m_frameList[i] : nullptr, ox, oy, x, y, xscale,
                                         yscale, tileAcross, tileDown, areaLeft, areaTop, areaWidth, areaHeight,
                                         colour, alpha)
                      : GR_Texture_DrawTiled(i < m_textures.size() ? m_textures[i] : -1, ox, oy, x, y, xscale, yscale,
                                             tileAcross, tileDown, areaLeft, areaTop, areaWidth, areaHeight, colour,
                                             alpha);
  if (!ok) ReportDrawError();
}

void CSprite::DrawPos(int32_t frame, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                      uint32_t colour, float alpha) {
  // Only page entries can be drawn by four free corners, so a sprite that has just texture slots
  // draws nothing and reports no error. Origin and scale play no part, as the corners are passed
  // on directly.
  if (m_frameCount <= 0 || (m_sequence && frame < 0) || m_frameList.empty()) return;
  const size_t i = static_cast<size_t>(WrapFrame(frame, m_frameCount));
  if (!GR_TPE_DrawPos(i < m_frameList.size() ? m_frameList[i] : nullptr, x1, y1, x2, y2, x3, y3, x4, y4, colour,
                      alpha))
    ReportDrawError();
}
