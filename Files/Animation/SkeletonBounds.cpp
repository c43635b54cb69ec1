// Bounds and hit tests of posed skeletons: the bounding box of an instance,
// the bounding polygons, collisions with points, lines, rectangles, ellipses
// and other skeletons, and the slots found under a point.
#include <cmath>
#include <cstring>

#include "Files/Animation/SkeletonInstance.h"
#include "Files/Animation/SkeletonSprite.h"
#include "Files/Code/RefString.h"
#include "Files/Support/Support_DsList.h"
#include "Files/Support/Support_DsPools.h"

// Answers geometric questions about a skeleton, mostly from its bounding polygons. The collision
// tests pose the skeleton through PoseForTest and then ask the shared bounds member, which Update
// has just rebuilt; the getters without a placement use the pose as it stands. A test therefore
// leaves the instance at the tested frame and position. Slot picking works on the attachments
// themselves instead, testing them edge by edge with AllEdges.
void CSkeletonInstance::PoseForTest(float frame, float x, float y, float xscale, float yscale, float angle) {
  sk::g_YDown = true;
  Update(frame, x, y, xscale, yscale, angle, nullptr, nullptr);
}

bool CSkeletonInstance::GetBoundingBox(int32_t out[4], float frame, float x, float y, float xscale, float yscale,
                                       float angle) {
  if (!skeleton) return false;
  sk::g_YDown = true;
  // The context instance goes along, so when it is set the animation update hook runs before the
  // bounds are taken; PoseForTest passes null and does not raise that hook.
  Update(frame, x, y, xscale, yscale, angle, g_SkeletonContextInstance, nullptr);
  if (bounds.polygons.empty()) return false;
  out[0] = sk::ToInt(bounds.minX + 0.5f);
  out[1] = sk::ToInt(bounds.minY + 0.5f);
  out[2] = sk::ToInt(bounds.maxX + 0.5f);
  out[3] = sk::ToInt(bounds.maxY + 0.5f);
  return true;
}

// Works on the current pose without stepping a frame, and writes the four values only on success.
bool CSkeletonInstance::GetMinMax(float* minX, float* minY, float* maxX, float* maxY) {
  if (!skeleton) return false;
  skeleton->UpdateWorldTransform();
  bounds.Update(*skeleton, true);
  if (bounds.polygons.empty()) return false;
  *minX = bounds.minX, *minY = bounds.minY, *maxX = bounds.maxX, *maxY = bounds.maxY;
  return true;
}

int32_t CSkeletonInstance::GetBoundsCount() {
  if (!skeleton) return 0;
  bounds.Update(*skeleton, true);
  return static_cast<int32_t>(bounds.polygons.size());
}

// polygons and boxes run in step, so n picks the name and the outline together. Points are flat x,
// y pairs: eight floats give a count of 4.
bool CSkeletonInstance::GetBoundsPolygon(int32_t n, std::string* name, int32_t* count, std::vector<float>* points) {
  if (!skeleton) return false;
  skeleton->UpdateWorldTransform();
  bounds.Update(*skeleton, true);
  if (n < 0 || static_cast<size_t>(n) >= bounds.polygons.size()) return false;
  *name = bounds.boxes[static_cast<size_t>(n)]->name;
  *count = static_cast<int32_t>(bounds.polygons[static_cast<size_t>(n)].size() / 2);
  *points = bounds.polygons[static_cast<size_t>(n)];
  return true;
}

bool CSkeletonInstance::CollisionPoint(float frame, float x, float y, float xscale, float yscale, float angle,
                                       float px, float py) {
  if (!skeleton) return false;
  PoseForTest(frame, x, y, xscale, yscale, angle);
  return bounds.ContainsPoint(px, py);
}

bool CSkeletonInstance::CollisionLine(float frame, float x, float y, float xscale, float yscale, float angle,
                                      float x1, float y1, float x2, float y2) {
  if (!skeleton) return false;
  PoseForTest(frame, x, y, xscale, yscale, angle);
  return bounds.IntersectsSegment(x1, y1, x2, y2);
}

bool CSkeletonInstance::CollisionRectangle(float frame, float x, float y, float xscale, float yscale, float angle,
                                           float x1, float y1, float x2, float y2) {
  if (!skeleton) return false;
  PoseForTest(frame, x, y, xscale, yscale, angle);
  // The diagonal comes first, then the four sides; it also meets a polygon that lies across it
  // inside the rectangle without touching a side.
  return bounds.IntersectsSegment(x1, y1, x2, y2) || bounds.IntersectsSegment(x1, y1, x2, y1) ||
         bounds.IntersectsSegment(x2, y1, x2, y2) || bounds.IntersectsSegment(x2, y2, x1, y2) ||
         bounds.IntersectsSegment(x1, y2, x1, y1);
}

bool CSkeletonInstance::CollisionEllipse(float frame, float x, float y, float xscale, float yscale, float angle,
                                         int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (!skeleton) return false;
  PoseForTest(frame, x, y, xscale, yscale, angle);
  if (bounds.polygons.empty()) return false;
  // Sums and differences are taken in 64 bits because two int32 corners can overflow 32. Corners 0
  // and 10 give centre 5 and radius 5.
  const int32_t cx = static_cast<int32_t>((int64_t{x1} + x2) / 2), cy = static_cast<int32_t>((int64_t{y1} + y2) / 2);
  const int32_t rx = static_cast<int32_t>((int64_t{x2} - x1) / 2), ry = static_cast<int32_t>((int64_t{y2} - y1) / 2);
  // A box less than 2 wide or high has a radius of 0, which would divide by zero below.
  if (rx == 0 || ry == 0) return false;
  // Only whole points inside both boxes are tried, so the cost grows with the overlap. If x2 is
  // below x1 or y2 below y1, a range is empty and the result is false.
  const int32_t left = std::max(sk::ToInt(bounds.minX), x1);
  const int32_t right = std::min(sk::ToInt(bounds.maxX), x2);
  const int32_t top = std::max(sk::ToInt(bounds.minY), y1);
  const int32_t bottom = std::min(sk::ToInt(bounds.maxY), y2);
  for (int32_t i = left; i <= right; ++i)
    for (int32_t j = top; j <= bottom; ++j) {
      const float dx = static_cast<float>(i - cx) / static_cast<float>(rx);
      const float dy = static_cast<float>(j - cy) / static_cast<float>(ry);
      // With centre 5 and radius 5 on both axes, the point (9, 9) gives 0.8 and 0.8; the sum of
      // squares, 1.28, puts it outside the ellipse.
      if (dx * dx + dy * dy > 1.0f) continue;
      if (bounds.ContainsPoint(static_cast<float>(i), static_cast<float>(j))) return true;
    }
  return false;
}

bool CSkeletonInstance::CollisionInstance(float frame, float x, float y, float xscale, float yscale, float angle,
                                          CSkeletonInstance* other, float oframe, float ox, float oy, float oxscale,
                                          float oyscale, float oangle) {
  if (!skeleton || !other || !other->skeleton) return false;
  PoseForTest(frame, x, y, xscale, yscale, angle);
  // Both skeletons must be posed before the edges of one are compared with the polygons of the
  // other.
  other->PoseForTest(oframe, ox, oy, oxscale, oyscale, oangle);
  for (const auto& p : other->bounds.polygons) {
    const size_t n = p.size() / 2;
    for (size_t i = 0; i < n; ++i) {
      const size_t j = (i + 1) % n;
      if (bounds.IntersectsSegment(p[i * 2], p[i * 2 + 1], p[j * 2], p[j * 2 + 1])) return true;
    }
  }
  return false;
}

namespace {

// k = (y1 - y0)(px - x0) - (x1 - x0)(py - y0) over every edge of a closed
// polygon: all below 0 (sign -1) or all above 0 (sign 1).
bool AllEdges(const float* v, int count, float px, float py, int sign) {
  if (count < 3) return false;
  for (int i = 0; i < count; ++i) {
    const int j = (i + 1) % count;
    // For the triangle (0,0), (10,0), (0,10) and the point (2,2), k is -20, -60 and -20, so sign
    // -1 accepts it. Listing the corners the other way round flips the signs.
    const float k = (v[j * 2 + 1] - v[i * 2 + 1]) * (px - v[i * 2]) - (v[j * 2] - v[i * 2]) * (py - v[i * 2 + 1]);
    // Written as a negated comparison so that a point on an edge, where k is 0, fails, and so does
    // a NaN.
    if (sign < 0 ? !(k < 0) : !(k > 0)) return false;
  }
  return true;
}

}  // namespace

int32_t CSkeletonSprite::FindSlotsAtPoint(CInstance* instance, const char* animation, const char* skin, float frame,
                                          float x, float y, float xscale, float yscale, float angle, float px,
                                          float py, int32_t list) {
  CDS_List* l = DS_List(list);
  if (!l) return 0;
  // Cleared before any test, so a call that finds nothing leaves an empty list rather than old
  // names.
  l->Clear();
  sk::g_YDown = true;
  CSkeletonInstance* st = Skeleton_StateOf(instance);
  std::unique_ptr<CSkeletonInstance> temp;
  if (st) {
    // On a live state the new animation and skin stay set after the call; a temporary state ends
    // with temp.
    if (animation && *animation) st->SetAnimation(animation);
    if (skin && *skin) st->SetSkin(skin);
  } else {
    temp = std::make_unique<CSkeletonInstance>(this);
    st = temp.get();
    st->SetAnimation(animation && *animation ? animation : nullptr);
    if (skin && *skin) st->SetSkin(skin);
    else if (m_skeletonData && m_skeletonData->defaultSkin) st->SetSkin(m_skeletonData->defaultSkin->name.c_str());
  }
  if (!st->skeleton) return 0;
  st->Update(frame, x, y, xscale, yscale, angle, instance, nullptr);
  std::vector<const std::string*> hits;
  std::vector<float> world;
  sk::Skeleton& s = *st->skeleton;
  // Hits are gathered in draw order, and the reverse walk below puts the slot drawn last, the
  // topmost one, first in the list.
  for (const int index : s.drawOrder) {
    const sk::Slot& slot = s.slots[static_cast<size_t>(index)];
    const sk::Attachment* a = slot.attachment;
    if (!a) continue;
    bool hit = false;
    if (a->type == sk::AttachmentType::Region) {
      float v[8];
      static_cast<const sk::RegionAttachment*>(a)->ComputeWorldVertices(s.bones[static_cast<size_t>(slot.data->bone)], v);
      hit = AllEdges(v, 4, px, py, -1);
    } else if (a->type == sk::AttachmentType::BoundingBox || a->type == sk::AttachmentType::Mesh) {
      const auto* va = static_cast<const sk::VertexAttachment*>(a);
      world.assign(static_cast<size_t>(va->worldVerticesLength), 0.0f);
      va->ComputeWorldVertices(s, slot, world.data());
      if (a->type == sk::AttachmentType::BoundingBox) {
        hit = AllEdges(world.data(), va->worldVerticesLength / 2, px, py, 1);
      } else {
        const auto* mesh = static_cast<const sk::MeshAttachment*>(a);
        // The first triangle that holds the point ends the search; testing t + 2 keeps an
        // incomplete last triple from being read.
        for (size_t t = 0; t + 2 < mesh->triangles.size() && !hit; t += 3) {
          float tri[6];
          for (int k = 0; k < 3; ++k) {
            tri[k * 2] = world[mesh->triangles[t + static_cast<size_t>(k)] * 2u];
            tri[k * 2 + 1] = world[mesh->triangles[t + static_cast<size_t>(k)] * 2u + 1];
          }
          hit = AllEdges(tri, 3, px, py, -1);
        }
      }
    }
    if (hit) hits.push_back(&slot.data->name);
  }
  for (auto it = hits.rbegin(); it != hits.rend(); ++it) {
    RValue v{};
    RValue_SetString(&v, (*it)->c_str());
    l->Add(&v);
    RValue_Free(&v);
  }
  return static_cast<int32_t>(hits.size());
}
