// Posed skeletons, animations, the animation state, bounds and clipping of
// the skeleton runtime.
#include "Files/Animation/SkeletonRuntime.h"

#include <algorithm>
#include <cmath>

namespace sk {

// Turns skeleton data and timed animations into posed geometry. AnimationState advances its tracks
// and blends their timelines into the local values of a Skeleton; UpdateWorldTransform then builds
// bone matrices parent first and runs the constraints over them. Attachments, bounds and the
// clipper read those matrices, so they need a world update after the last pose change. Local
// values, applied values (the copy constraints work on) and world values are kept apart, which
// lets a pose be recomputed without drift. The flag below flips the skeleton's y scale wherever
// SkeletonScale is read.
bool g_YDown = false;

namespace {

// Bone and attachment angles are held in degrees and converted at the trigonometric calls;
// constraint code that works on matrices stays in radians.
constexpr float kDegRad = 3.14159265358979323846f / 180.0f;
constexpr float kRadDeg = 180.0f / 3.14159265358979323846f;

float CosDeg(float d) { return std::cos(d * kDegRad); }
float SinDeg(float d) { return std::sin(d * kDegRad); }

// a - floor(a / b) * b for b > 0.
float Wrap(float a, float b) { return b > 0 ? a - std::floor(a / b) * b : 0.0f; }

// d moved into [-180, 180].
float ShortestAngle(float d) { return d - 360.0f * std::round(d / 360.0f); }

// The last key index whose time is <= time (-1 before the first).
int KeyAt(const std::vector<float>& times, float time) {
  // The times must be sorted. upper_bound finds the first key later than time, so one less is the
  // last key at or before it: with times 0, 1, 2 and time 1 it stops at index 2 and the answer is
  // 1. When keys share a time, the last of them wins.
  const auto it = std::upper_bound(times.begin(), times.end(), time);
  return static_cast<int>(it - times.begin()) - 1;
}

// The interpolated values of a numeric timeline at time (n values per key);
// false before its first key.
bool Sample(const Timeline& t, float time, int n, float* out) {
  const int k = KeyAt(t.times, time);
  if (k < 0) return false;
  const size_t base = static_cast<size_t>(k) * static_cast<size_t>(n);
  // From the last key on there is nothing to blend towards, so its values are held and no curve is
  // read.
  if (static_cast<size_t>(k) + 1 >= t.times.size()) {
    for (int i = 0; i < n; ++i) out[i] = t.values[base + static_cast<size_t>(i)];
    return true;
  }
  const float t0 = t.times[static_cast<size_t>(k)], t1 = t.times[static_cast<size_t>(k) + 1];
  float p = t1 > t0 ? (time - t0) / (t1 - t0) : 1.0f;
  // The curve of key k shapes the stretch from key k to key k + 1. The input is clamped, but a
  // Bezier answer may leave 0 to 1, so the values can overshoot their keys.
  p = t.curves[static_cast<size_t>(k)].Apply(std::clamp(p, 0.0f, 1.0f));
  for (int i = 0; i < n; ++i) {
    const float a = t.values[base + static_cast<size_t>(i)], b = t.values[base + static_cast<size_t>(n + i)];
    float d = b - a;
    // Rotations take the short way round. From 350 to 10 the plain difference is -340, which
    // becomes 20, so the bone turns through 360 instead of sweeping back almost a full circle.
    if (t.type == TimelineType::Rotate) d = ShortestAngle(d);
    out[i] = a + d * p;
  }
  return true;
}

}  // namespace

// Forces each channel into 0 to 1, which blending with overshooting curves can leave.
void Colour::Clamp() {
  r = std::clamp(r, 0.0f, 1.0f);
  g = std::clamp(g, 0.0f, 1.0f);
  b = std::clamp(b, 0.0f, 1.0f);
  a = std::clamp(a, 0.0f, 1.0f);
}

float Curve::Apply(float percent) const {
  // Linear and stepped curves return before the control points are read. A stepped curve answers 0
  // until percent reaches 1, so the earlier key's value is held up to the next key.
  if (kind == Linear) return percent;
  if (kind == Stepped) return percent >= 1.0f ? 1.0f : 0.0f;
  // Bezier from (0, 0) to (1, 1) with control points (c0, c1), (c2, c3):
  // find the parameter whose x is percent by bisection, answer its y.
  float lo = 0, hi = 1, s = percent;
  // Each pass halves the interval, so 24 passes leave a width of about 6e-8, close to float
  // precision. The search relies on x growing with s, which holds while c[0] and c[2] lie in 0 to
  // 1.
  for (int i = 0; i < 24; ++i) {
    s = (lo + hi) * 0.5f;
    const float u = 1 - s;
    const float x = 3 * u * u * s * c[0] + 3 * u * s * s * c[2] + s * s * s;
    if (x < percent) lo = s;
    else hi = s;
  }
  // The same Bernstein weights applied to the y coordinates give the answer. With c = {0, 0, 1, 0}
  // and percent 0.5 the search settles at s = 0.5, and the result is 0.125, a slow start.
  const float u = 1 - s;
  return 3 * u * u * s * c[1] + 3 * u * s * s * c[3] + s * s * s;
}

// ---------------------------------------------------------------------------
// Attachments.

void RegionAttachment::SetRegion(const Atlas* owner, const AtlasRegion* r) {
  atlas = owner;
  region = r;
  if (r->rotate) {
    uvs[0] = r->u2, uvs[1] = r->v2;  // BL
    uvs[2] = r->u, uvs[3] = r->v2;   // UL
    uvs[4] = r->u, uvs[5] = r->v;    // UR
    uvs[6] = r->u2, uvs[7] = r->v;   // BR
  } else {
    uvs[0] = r->u, uvs[1] = r->v2;
    uvs[2] = r->u, uvs[3] = r->v;
    uvs[4] = r->u2, uvs[5] = r->v;
    uvs[6] = r->u2, uvs[7] = r->v2;
  }
  UpdateOffset();
}

// Precomputes the four corners in bone space. ComputeWorldVertices reads nothing but these
// offsets, so this has to run again after a change to the position, rotation, scale, size or
// region.
void RegionAttachment::UpdateOffset() {
  const float ow = region && region->originalWidth > 0 ? static_cast<float>(region->originalWidth) : width;
  const float oh = region && region->originalHeight > 0 ? static_cast<float>(region->originalHeight) : height;
  const float rw = region ? static_cast<float>(region->width) : width;
  const float rh = region ? static_cast<float>(region->height) : height;
  const float offX = region ? region->offsetX : 0, offY = region ? region->offsetY : 0;
  // Scales region pixels to the attachment's size. The region may be a trimmed part of the
  // original image: with width 100, original width 50, region width 40, offsetX 5 and scale 1, the
  // factor is 2 and the quad runs from -50 + 10 = -40 to -40 + 80 = 40, leaving the trimmed
  // margins empty. A zero size skips the division.
  const float regionScaleX = ow != 0 ? width / ow * scaleX : scaleX;
  const float regionScaleY = oh != 0 ? height / oh * scaleY : scaleY;
  const float localX = -width / 2 * scaleX + offX * regionScaleX;
  const float localY = -height / 2 * scaleY + offY * regionScaleY;
  const float localX2 = localX + rw * regionScaleX;
  const float localY2 = localY + rh * regionScaleY;
  const float cosr = CosDeg(rotation), sinr = SinDeg(rotation);
  // Each corner is rotated and then moved by x and y. The cosine terms carry the translation and
  // the sine terms do not, so that each sum below adds it exactly once.
  const float lxc = localX * cosr + x, lxs = localX * sinr;
  const float lyc = localY * cosr + y, lys = localY * sinr;
  const float lx2c = localX2 * cosr + x, lx2s = localX2 * sinr;
  const float ly2c = localY2 * cosr + y, ly2s = localY2 * sinr;
  offset[0] = lxc - lys, offset[1] = lyc + lxs;      // BL
  offset[2] = lxc - ly2s, offset[3] = ly2c + lxs;    // UL
  offset[4] = lx2c - ly2s, offset[5] = ly2c + lx2s;  // UR
  offset[6] = lx2c - lys, offset[7] = lyc + lx2s;    // BR
}

// Writes eight floats, x and y for each corner in the order of offset. The bone's world transform
// must be current.
void RegionAttachment::ComputeWorldVertices(const Bone& bone, float* out) const {
  for (int i = 0; i < 8; i += 2) {
    const float ox = offset[i], oy = offset[i + 1];
    out[i] = ox * bone.a + oy * bone.b + bone.worldX;
    out[i + 1] = ox * bone.c + oy * bone.d + bone.worldY;
  }
}

// Writes world positions for both plain and weighted vertices; out needs room for
// worldVerticesLength floats. The slot's deform is used only if it was made for this attachment's
// deform owner and has the expected length, so offsets left over from another attachment are
// ignored.
void VertexAttachment::ComputeWorldVertices(const Skeleton& skeleton, const Slot& slot, float* out) const {
  const float* deform =
      slot.deformFor == DeformOwner() && slot.deform.size() == DeformLength() && !slot.deform.empty()
          ? slot.deform.data()
          : nullptr;
  // Without a bone list all vertices follow the slot's bone. Here a deform holds complete
  // positions that replace the setup vertices, unlike the weighted case, where it holds offsets.
  if (bones.empty()) {
    const Bone& bone = skeleton.bones[static_cast<size_t>(slot.data->bone)];
    const float* source = deform ? deform : vertices.data();
    for (size_t i = 0; i + 1 < vertices.size(); i += 2) {
      const float vx = source[i], vy = source[i + 1];
      out[i] = vx * bone.a + vy * bone.b + bone.worldX;
      out[i + 1] = vx * bone.c + vy * bone.d + bone.worldY;
    }
    return;
  }
  // Four cursors walk the packed arrays. bones holds a count and then that many bone indices for
  // each vertex, while vertices holds x, y and weight per influence. With bones {2, 0, 3, 1, 3},
  // the first vertex blends bones 0 and 3 and the second follows bone 3; that takes nine floats in
  // vertices and six in the deform.
  size_t b = 0, v = 0, w = 0, f = 0;
  while (b < bones.size() && w + 1 < static_cast<size_t>(worldVerticesLength) + 1) {
    const int n = bones[b++];
    float wx = 0, wy = 0;
    for (int k = 0; k < n && b < bones.size(); ++k, ++b, v += 3, f += 2) {
      const Bone& bone = skeleton.bones[static_cast<size_t>(bones[b])];
      float vx = vertices[v], vy = vertices[v + 1];
      const float weight = vertices[v + 2];
      // The deform has two floats per influence and no weight, which is why f advances by 2 while
      // v advances by 3.
      if (deform) vx += deform[f], vy += deform[f + 1];
      // Each influence holds the vertex in its own bone's space, so it is taken to world space
      // first and then summed by weight. Weights that do not add up to 1 would pull the vertex
      // towards or away from the world origin.
      wx += (vx * bone.a + vy * bone.b + bone.worldX) * weight;
      wy += (vx * bone.c + vy * bone.d + bone.worldY) * weight;
    }
    out[w++] = wx;
    out[w++] = wy;
  }
}

void PointAttachment::ComputeWorldPosition(const Bone& bone, float* outX, float* outY) const {
  *outX = x * bone.a + y * bone.b + bone.worldX;
  *outY = x * bone.c + y * bone.d + bone.worldY;
}

// Sends the unit direction of rotation through the bone's matrix without its translation and
// measures the resulting angle in degrees, so bone scale, shear and mirroring affect it too.
float PointAttachment::ComputeWorldRotation(const Bone& bone) const {
  const float cosr = CosDeg(rotation), sinr = SinDeg(rotation);
  const float wx = cosr * bone.a + sinr * bone.b, wy = cosr * bone.c + sinr * bone.d;
  return std::atan2(wy, wx) * kRadDeg;
}

// Maps texture coordinates given relative to the region into the atlas page; it has to run again
// when the region or regionUVs change. Without a region the array still gets its full size, so it
// can be indexed.
void MeshAttachment::UpdateUVs() {
  uvs.resize(regionUVs.size());
  if (!region) return;
  const float u = region->u, v = region->v, w = region->u2 - region->u, h = region->v2 - region->v;
  for (size_t i = 0; i + 1 < regionUVs.size(); i += 2) {
    if (region->rotate) {
      // For a rotated region the two axes swap and one runs backwards. The point (0, 1) lands on
      // (u2, v2), the same corner RegionAttachment::SetRegion gives to BL.
      uvs[i] = u + regionUVs[i + 1] * w;
      uvs[i + 1] = v + h - regionUVs[i] * h;
    } else {
      uvs[i] = u + regionUVs[i] * w;
      uvs[i + 1] = v + regionUVs[i + 1] * h;
    }
  }
}

// ---------------------------------------------------------------------------
// Skeleton data lookups.

Attachment* Skin::Get(int slot, const std::string& name) const {
  // The key is the slot index together with the name, so the same name can stand for different
  // attachments in different slots. The skin keeps ownership of the result.
  const auto it = attachments.find({slot, name});
  return it == attachments.end() ? nullptr : it->second.get();
}

// A linear scan in which the first of several equal names wins. It answers the stored index, or -1
// when the name is unknown, so callers must test for that before indexing.
int SkeletonData::FindBone(const std::string& name) const {
  for (const BoneData& b : bones)
    if (b.name == name) return b.index;
  return -1;
}
int SkeletonData::FindSlot(const std::string& name) const {
  for (const SlotData& s : slots)
    if (s.name == name) return s.index;
  return -1;
}
// The result is a borrowed pointer that lives as long as this data keeps the skin; null means no
// such name.
Skin* SkeletonData::FindSkin(const std::string& name) const {
  for (const auto& s : skins)
    if (s->name == name) return s.get();
  return nullptr;
}
Animation* SkeletonData::FindAnimation(const std::string& name) const {
  for (const auto& a : animations)
    if (a->name == name) return a.get();
  return nullptr;
}
const EventData* SkeletonData::FindEvent(const std::string& name) const {
  for (const auto& e : events)
    if (e->name == name) return e.get();
  return nullptr;
}

// ---------------------------------------------------------------------------
// Bones, slots, skeletons.

void Bone::SetToSetupPose() {
  // Resets only the local values. The world matrix keeps its old contents until the next
  // UpdateWorldTransform.
  x = data->x, y = data->y, rotation = data->rotation, scaleX = data->scaleX, scaleY = data->scaleY;
  shearX = data->shearX, shearY = data->shearY;
}
// The pair (a, c) is the bone's x axis in world space and (b, d) its y axis, so their angles and
// lengths give world rotation and scale. The lengths have no sign, so mirroring does not show in
// the scale.
float Bone::WorldRotationX() const { return std::atan2(c, a) * kRadDeg; }
float Bone::WorldRotationY() const { return std::atan2(d, b) * kRadDeg; }
float Bone::WorldScaleX() const { return std::sqrt(a * a + c * c); }
float Bone::WorldScaleY() const { return std::sqrt(b * b + d * d); }

// The attachment is looked up through the skeleton and so depends on the skin in use at that
// moment. An empty setup name leaves the slot without an attachment, and any deform is dropped
// with its owner.
void Slot::SetToSetupPose(const Skeleton& skeleton) {
  colour = data->colour;
  hasDark = data->hasDark;
  dark = data->dark;
  deform.clear();
  deformFor = nullptr;
  attachment = data->attachmentName.empty() ? nullptr : skeleton.GetAttachment(data->index, data->attachmentName);
}

// The pose objects point straight into the vectors of the data, so the data must outlive the
// skeleton and those vectors must not reallocate meanwhile.
Skeleton::Skeleton(const SkeletonData* d) : data(d) {
  bones.resize(d->bones.size());
  for (size_t i = 0; i < bones.size(); ++i) {
    bones[i].data = &d->bones[i];
    bones[i].parent = d->bones[i].parent;
    bones[i].SetToSetupPose();
  }
  slots.resize(d->slots.size());
  for (size_t i = 0; i < slots.size(); ++i) slots[i].data = &d->slots[i];
  ikConstraints.resize(d->ikConstraints.size());
  for (size_t i = 0; i < ikConstraints.size(); ++i) ikConstraints[i].data = &d->ikConstraints[i];
  transformConstraints.resize(d->transformConstraints.size());
  for (size_t i = 0; i < transformConstraints.size(); ++i) transformConstraints[i].data = &d->transformConstraints[i];
  pathConstraints.resize(d->pathConstraints.size());
  for (size_t i = 0; i < pathConstraints.size(); ++i) pathConstraints[i].data = &d->pathConstraints[i];
  // Comes last because it reads the data pointers of the slots and constraints set above.
  SetToSetupPose();
}

namespace {

// The skeleton's own scale (y flipped when drawing y-down).
void SkeletonScale(const Skeleton& s, float* sx, float* sy) {
  *sx = s.scaleX;
  *sy = g_YDown ? -s.scaleY : s.scaleY;
}

// The world transform of one bone from its applied local values and its
// parent's world transform.
void UpdateBone(Skeleton& s, Bone& bone) {
  // Builds the local matrix, with la, lc as the x axis and lb, ld as the y axis, which stands 90
  // degrees further round plus its shear. With rotation 30, scale (2, 1) and no shear, the axes
  // are about (1.73, 1) and (-0.5, 0.87).
  const float rotationY = bone.appliedRotation + 90 + bone.ashearY;
  const float la = CosDeg(bone.appliedRotation + bone.ashearX) * bone.ascaleX, lb = CosDeg(rotationY) * bone.ascaleY;
  const float lc = SinDeg(bone.appliedRotation + bone.ashearX) * bone.ascaleX, ld = SinDeg(rotationY) * bone.ascaleY;
  float skX, skY;
  SkeletonScale(s, &skX, &skY);
  // A root has no parent matrix, so the skeleton's own scale and position take that place. Bones
  // below inherit them through their parents.
  if (bone.parent < 0) {
    bone.a = la * skX, bone.b = lb * skX, bone.c = lc * skY, bone.d = ld * skY;
    bone.worldX = bone.ax * skX + s.x;
    bone.worldY = bone.ay * skY + s.y;
    return;
  }
  const Bone& p = s.bones[static_cast<size_t>(bone.parent)];
  // The origin follows the full parent transform in each inherit mode; the modes differ only in
  // the matrix. The parent's world values must be up to date by now.
  bone.worldX = p.a * bone.ax + p.b * bone.ay + p.worldX;
  bone.worldY = p.c * bone.ax + p.d * bone.ay + p.worldY;
  const Inherit inherit = bone.data->inherit;
  // A zero skeleton scale also takes this branch, because the other modes divide by that scale
  // below.
  if (inherit == Inherit::Normal || skX == 0 || skY == 0) {
    bone.a = p.a * la + p.b * lc;
    bone.b = p.a * lb + p.b * ld;
    bone.c = p.c * la + p.d * lc;
    bone.d = p.c * lb + p.d * ld;
    return;
  }
  // The parent's transform without the skeleton's own scale; what the bone
  // takes of it is M, and its world transform is the skeleton scale of M x L.
  const float pa = p.a / skX, pb = p.b / skX, pc = p.c / skY, pd = p.d / skY;
  // M starts as the identity, so OnlyTranslation takes neither rotation nor scale from the parent.
  float ma = 1, mb = 0, mc = 0, md = 1;
  switch (inherit) {
    case Inherit::Normal:
    case Inherit::OnlyTranslation:
      break;
    case Inherit::NoRotationOrReflection: {  // the parent's scale along its axes
      // The second factor is the determinant divided by the x length, that is the parent's extent
      // at right angles to its x axis, made positive to drop a reflection. A parent turned 90
      // degrees with scale (2, 3) has pa = 0, pb = -3, pc = 2, pd = 0, which gives 2 and 6 / 2 =
      // 3. The threshold avoids dividing by almost nothing.
      const float sx = std::sqrt(pa * pa + pc * pc);
      ma = sx;
      md = sx > 0.0001f ? std::fabs(pa * pd - pb * pc) / sx : 0.0f;
      break;
    }
    case Inherit::NoScale:
    case Inherit::NoScaleOrReflection: {  // the parent's rotation
      // The angle of the parent's x axis rebuilds a pure rotation, so its scale and shear are
      // lost.
      const float r = std::atan2(pc, pa), cosr = std::cos(r), sinr = std::sin(r);
      ma = cosr, mb = -sinr, mc = sinr, md = cosr;
      if (inherit == Inherit::NoScale && pa * pd - pb * pc < 0) mb = -mb, md = -md;  // keeps the reflection
      break;
    }
  }
  // The skeleton scale taken out above is put back here, so a flipped or resized skeleton affects
  // these bones as well.
  bone.a = (ma * la + mb * lc) * skX;
  bone.b = (ma * lb + mb * ld) * skX;
  bone.c = (mc * la + md * lc) * skY;
  bone.d = (mc * lb + md * ld) * skY;
}

// The parent frame of a bone: its parent's world transform, or the
// skeleton's for the root.
void ParentFrame(const Skeleton& s, const Bone& bone, float* m) {
  if (bone.parent >= 0) {
    const Bone& p = s.bones[static_cast<size_t>(bone.parent)];
    m[0] = p.a, m[1] = p.b, m[2] = p.c, m[3] = p.d, m[4] = p.worldX, m[5] = p.worldY;
  } else {
    // The same frame that UpdateBone uses for a root: the skeleton scale on the diagonal and its
    // position as the origin.
    SkeletonScale(s, &m[0], &m[3]);
    m[1] = m[2] = 0, m[4] = s.x, m[5] = s.y;
  }
}

// A world point in a frame's local coordinates; false when the frame is
// singular.
bool ToLocal(const float* m, float wx, float wy, float* lx, float* ly) {
  // Inverts the 2x2 part. For the frame (2, 0, 0, 2) at (10, 0), the world point (14, 6) has
  // determinant 4 and comes out as (2, 3). A zero determinant means the axes have collapsed onto a
  // line, and the outputs are left unset.
  const float det = m[0] * m[3] - m[1] * m[2];
  if (det == 0 || !std::isfinite(det)) return false;
  const float x = wx - m[4], y = wy - m[5];
  *lx = (x * m[3] - y * m[1]) / det;
  *ly = (y * m[0] - x * m[2]) / det;
  return true;
}

// The change of a bone's local rotation that points its x axis at a world
// point (degrees, in [-180, 180]); false when it cannot be found.
bool AimDelta(const Skeleton& s, const Bone& bone, float tx, float ty, float* delta) {
  float m[6], lx, ly;
  ParentFrame(s, bone, m);
  if (!ToLocal(m, tx, ty, &lx, &ly)) return false;
  // The frame belongs to the parent, so subtracting the bone's own position leaves the direction
  // from its origin to the point. A point exactly on the origin has no direction.
  lx -= bone.ax, ly -= bone.ay;
  if (lx == 0 && ly == 0) return false;
  // The x axis points along appliedRotation plus ashearX, so both come off the wanted angle. A
  // negative x scale turns that axis round, hence the extra half turn.
  float r = std::atan2(ly, lx) * kRadDeg - bone.ashearX - bone.appliedRotation;
  if (bone.ascaleX < 0) r += 180;
  *delta = ShortestAngle(r);
  return true;
}

// Bends one or two bones so that their end reaches for the target, scaled by mix. The applied
// values are changed and the bones recomputed at once; bones further down are refreshed by
// UpdateWorldTransform. A case that cannot be solved returns with the pose untouched.
void ApplyIk(Skeleton& s, const IkConstraint& ik) {
  const IkConstraintData& d = *ik.data;
  const float alpha = ik.mix;
  if (alpha == 0 || d.bones.empty()) return;
  const Bone& target = s.bones[static_cast<size_t>(d.target)];
  Bone& first = s.bones[static_cast<size_t>(d.bones[0])];
  if (d.bones.size() == 1) {
    float delta;
    if (!AimDelta(s, first, target.worldX, target.worldY, &delta)) return;
    first.appliedRotation += delta * alpha;
    if ((ik.compress || ik.stretch) && first.data->length > 0) {
      // Lengthen or shorten the bone along its axis to end at the target.
      const float length = first.data->length * first.WorldScaleX();
      const float dx = target.worldX - first.worldX, dy = target.worldY - first.worldY;
      const float dist = std::sqrt(dx * dx + dy * dy);
      if (length > 0 && ((ik.compress && dist < length) || (ik.stretch && dist > length))) {
        // Blends the length ratio by the mix: a bone 100 long with the target at 150 and a mix of
        // 0.5 gives a factor of 1.25. Only the x scale changes unless the constraint is uniform.
        const float f = (dist / length - 1) * alpha + 1;
        first.ascaleX *= f;
        if (d.uniform) first.ascaleY *= f;
      }
    }
    UpdateBone(s, first);
    return;
  }
  // Two bones, solved in the frame of the first bone's parent: the first
  // turns so that the triangle (first, child, end) closes on the target,
  // the child then aims at the target.
  Bone& child = s.bones[static_cast<size_t>(d.bones[1])];
  // Solving in the parent's frame lets the angle found for the first bone be added directly to its
  // local rotation.
  float m[6];
  ParentFrame(s, first, m);
  float px, py, cx, cy, tx, ty, ex, ey;
  if (!ToLocal(m, first.worldX, first.worldY, &px, &py) || !ToLocal(m, child.worldX, child.worldY, &cx, &cy) ||
      !ToLocal(m, target.worldX, target.worldY, &tx, &ty))
    return;
  // The child's end in the frame: its x axis times its length.
  const float len = child.data->length;
  if (!ToLocal(m, child.worldX + child.a * len, child.worldY + child.c * len, &ex, &ey)) return;
  // Both lengths are measured in that frame from the current pose, so bone scale and an offset
  // child are included; l1 runs to the child's origin, not along the first bone's data length.
  const float l1 = std::hypot(cx - px, cy - py), l2 = std::hypot(ex - cx, ey - cy);
  float dx = tx - px, dy = ty - py;
  float dist = std::hypot(dx, dy);
  // A zero length or a target on the first bone's origin leaves no triangle to solve.
  if (l1 == 0 || dist == 0) return;
  const float reach = l1 + l2;
  float stretchBy = 1;
  if (ik.stretch && dist > reach && reach > 0) {
    // Out of reach, the first bone gets longer and the triangle is solved as a straight chain.
    // With a reach of 100, a distance of 150 and full mix, the factor is 1.5 and dist falls back
    // to 100.
    stretchBy = (dist / reach - 1) * alpha + 1;
    dist = reach;
  } else if (ik.softness > 0 && dist > reach - ik.softness) {
    // Within `softness` of full reach the chain slows down and stops short.
    const float soft = ik.softness, start = reach - soft;
    // With a reach of 100 and softness 20 the slowdown starts at 80. A target at 100 gives 80 + 20
    // * (1 - 1/e), about 92.6, and further targets approach 100 without passing it, so the joint
    // does not snap straight.
    dist = start + soft * (1 - std::exp(-(dist - start) / soft));
  }
  // The law of cosines gives the turn at the joint, where 0 is a straight chain. With both lengths
  // 50 and a distance of about 70.7 the cosine is 0 and the turn 90 degrees. A zero second length
  // counts as straight to avoid the division.
  float cosBend = l2 > 0 ? (dist * dist - l1 * l1 - l2 * l2) / (2 * l1 * l2) : 1.0f;
  // A target too near or too far, or plain rounding, can push the value outside the range of acos,
  // which would give NaN.
  cosBend = std::clamp(cosBend, -1.0f, 1.0f);
  const float bend = static_cast<float>(ik.bendDirection < 0 ? -1 : 1) * std::acos(cosBend);
  // The angle between the first bone and the line to the target; in the 90 degree case above it is
  // atan2(50, 50), or 45 degrees. Its sign follows the bend direction.
  const float inner = std::atan2(l2 * std::sin(bend), l1 + l2 * std::cos(bend));
  const float want = std::atan2(dy, dx) - inner, have = std::atan2(cy - py, cx - px);
  const float delta1 = ShortestAngle((want - have) * kRadDeg);
  // The end point the chain reaches (shortened by softness).
  const float scale = dist / std::hypot(dx, dy);
  const float gx = px + dx * scale, gy = py + dy * scale;
  // AimDelta takes world points, so the goal is taken back out of the parent's frame.
  const float goalX = m[0] * gx + m[1] * gy + m[4], goalY = m[2] * gx + m[3] * gy + m[5];

  const float firstRotation = first.appliedRotation, firstScaleX = first.ascaleX, firstScaleY = first.ascaleY;
  // The first bone is turned by the full amount for a moment, because the child's angle has to be
  // measured in the solved pose. Measuring after a partial turn would give the child a wrong angle
  // at any mix below 1.
  first.appliedRotation = firstRotation + delta1;
  UpdateBone(s, first);
  UpdateBone(s, child);
  // Stays 0 when the child cannot be aimed, so the child then keeps its rotation.
  float delta2 = 0;
  AimDelta(s, child, goalX, goalY, &delta2);
  // Starts again from the saved rotation, so the trial turn is replaced and not added to. The
  // child is updated last because it depends on the first bone's final matrix.
  first.appliedRotation = firstRotation + delta1 * alpha;
  first.ascaleX = firstScaleX * stretchBy;
  if (d.uniform) first.ascaleY = firstScaleY * stretchBy;
  UpdateBone(s, first);
  child.appliedRotation += delta2 * alpha;
  UpdateBone(s, child);
}

// Local modes work on the applied local values: absolute moves them towards
// the target's (plus offsets), relative adds the target's to them.
void ApplyTransformLocal(Skeleton& s, const TransformConstraint& tc) {
  const TransformConstraintData& d = *tc.data;
  const Bone& t = s.bones[static_cast<size_t>(d.target)];
  for (const int index : d.bones) {
    Bone& b = s.bones[static_cast<size_t>(index)];
    if (d.relative) {
      b.appliedRotation += (t.appliedRotation + d.offsetRotation) * tc.mixRotate;
      b.ax += (t.ax + d.offsetX) * tc.mixX;
      b.ay += (t.ay + d.offsetY) * tc.mixY;
      // Scale is mixed as a factor around 1: a target scale of 1.5 with no offset and a mix of 0.5
      // multiplies by 1.25, and a mix of 0 multiplies by 1.
      b.ascaleX *= (t.ascaleX - 1 + d.offsetScaleX) * tc.mixScaleX + 1;
      b.ascaleY *= (t.ascaleY - 1 + d.offsetScaleY) * tc.mixScaleY + 1;
      b.ashearY += (t.ashearY + d.offsetShearY) * tc.mixShearY;
    } else {
      // Rotation and shear go the short way round, so mixing from 170 to -170 covers 20 degrees
      // and not 340.
      b.appliedRotation += ShortestAngle(t.appliedRotation + d.offsetRotation - b.appliedRotation) * tc.mixRotate;
      b.ax += (t.ax + d.offsetX - b.ax) * tc.mixX;
      b.ay += (t.ay + d.offsetY - b.ay) * tc.mixY;
      b.ascaleX += (t.ascaleX + d.offsetScaleX - b.ascaleX) * tc.mixScaleX;
      b.ascaleY += (t.ascaleY + d.offsetScaleY - b.ascaleY) * tc.mixScaleY;
      b.ashearY += ShortestAngle(t.ashearY + d.offsetShearY - b.ashearY) * tc.mixShearY;
    }
    // Needed for each bone in turn, so that a later bone in the list sees the new matrix of a
    // parent handled before it.
    UpdateBone(s, b);
  }
}

// World modes work on the world transforms: absolute moves them towards the
// target's (plus offsets), relative adds the target's rotation, position,
// scale and shear to them.
void ApplyTransform(Skeleton& s, const TransformConstraint& tc) {
  const TransformConstraintData& d = *tc.data;
  if (d.local) {
    ApplyTransformLocal(s, tc);
    return;
  }
  const bool relative = d.relative;
  const Bone& t = s.bones[static_cast<size_t>(d.target)];
  const float ta = t.a, tb = t.b, tc_ = t.c, td = t.d;
  // A mirrored target turns the other way, so the sign of its determinant flips the angle offsets
  // to keep them on the same side of the target.
  const float reflect = ta * td - tb * tc_ > 0 ? 1.0f : -1.0f;
  const float offRotation = d.offsetRotation * reflect * kDegRad, offShearY = d.offsetShearY * reflect * kDegRad;
  constexpr float kPi = 3.14159265358979323846f;
  // Brings an angle into -pi to pi, so that a partial mix takes the shorter turn.
  auto wrapRad = [kPi](float r) { return r - 2 * kPi * std::round(r / (2 * kPi)); };
  for (const int index : d.bones) {
    Bone& b = s.bones[static_cast<size_t>(index)];
    if (tc.mixRotate != 0) {
      const float r =
          wrapRad(std::atan2(tc_, ta) - (relative ? 0.0f : std::atan2(b.c, b.a)) + offRotation) * tc.mixRotate;
      const float cosr = std::cos(r), sinr = std::sin(r);
      // The old matrix is copied first, since b.a is overwritten before the line for b.c needs it.
      // Turning both axes by the same angle keeps the bone's scale and shear.
      const float a = b.a, bb = b.b, c = b.c, dd = b.d;
      b.a = cosr * a - sinr * c, b.b = cosr * bb - sinr * dd;
      b.c = sinr * a + cosr * c, b.d = sinr * bb + cosr * dd;
    }
    if (tc.mixX != 0 || tc.mixY != 0) {
      // The offset is given in the target's own axes, so it turns and scales with the target.
      const float tx = ta * d.offsetX + tb * d.offsetY + t.worldX, ty = tc_ * d.offsetX + td * d.offsetY + t.worldY;
      b.worldX += (relative ? tx : tx - b.worldX) * tc.mixX;
      b.worldY += (relative ? ty : ty - b.worldY) * tc.mixY;
    }
    if (tc.mixScaleX != 0) {
      // The x axis is made longer or shorter without turning it. In absolute mode a length of 2
      // with a target of 4 and a mix of 0.5 gives the factor 3 / 2, so the axis ends at 3. Axes of
      // almost no length are skipped because they cannot be rescaled by division.
      const float sx = std::sqrt(b.a * b.a + b.c * b.c), ts = std::sqrt(ta * ta + tc_ * tc_);
      if (sx > 0.00001f) {
        const float f = relative ? (ts - 1 + d.offsetScaleX) * tc.mixScaleX + 1
                                 : (sx + (ts - sx + d.offsetScaleX) * tc.mixScaleX) / sx;
        b.a *= f, b.c *= f;
      }
    }
    if (tc.mixScaleY != 0) {
      const float sy = std::sqrt(b.b * b.b + b.d * b.d), ts = std::sqrt(tb * tb + td * td);
      if (sy > 0.00001f) {
        const float f = relative ? (ts - 1 + d.offsetScaleY) * tc.mixScaleY + 1
                                 : (sy + (ts - sy + d.offsetScaleY) * tc.mixScaleY) / sy;
        b.b *= f, b.d *= f;
      }
    }
    if (tc.mixShearY != 0) {
      // The angle from the x axis to the y axis moves towards the target's
      // (or gains the target's shear).
      const float by = std::atan2(b.d, b.b);
      // The angle between the target's axes is a quarter turn when it has no shear. Relative mode
      // therefore subtracts pi / 2 to get the shear alone, while absolute mode compares the angle
      // with the bone's own.
      const float targetAngle = std::atan2(td, tb) - std::atan2(tc_, ta);
      const float r = relative ? wrapRad(targetAngle - kPi / 2)
                               : wrapRad(targetAngle - (by - std::atan2(b.c, b.a)));
      // Only the y axis turns, and it is rebuilt with its old length so the scale survives.
      const float ny = by + (r + offShearY) * tc.mixShearY, sy = std::sqrt(b.b * b.b + b.d * b.d);
      b.b = std::cos(ny) * sy, b.d = std::sin(ny) * sy;
    }
  }
}

// A path in world space flattened into a polyline with the distance along it
// at each point (cubic segments cut into equal parameter steps).
struct Polyline {
  // points holds x, y pairs and distances one running length per pair, so distances is sorted and
  // can be searched.
  std::vector<float> points, distances;
  float Length() const { return distances.empty() ? 0.0f : distances.back(); }
  // The point and direction (radians) at a distance; past either end the
  // path goes on straight along its end segment.
  void At(float d, float* x, float* y, float* angle) const {
    const size_t n = distances.size();
    size_t i = static_cast<size_t>(std::upper_bound(distances.begin(), distances.end(), d) - distances.begin());
    // Keeps i - 1 and i valid for distances beyond the ends, where f falls outside 0 to 1 and
    // extends the segment. With distances 0, 10, 20 and d = 25, i becomes 2 and f 1.5. At least
    // two points are needed, which FlattenPath ensures when it succeeds.
    i = std::clamp<size_t>(i, 1, n - 1);
    const float x0 = points[(i - 1) * 2], y0 = points[(i - 1) * 2 + 1], x1 = points[i * 2], y1 = points[i * 2 + 1];
    const float span = distances[i] - distances[i - 1];
    const float f = span > 0 ? (d - distances[i - 1]) / span : 0.0f;
    *x = x0 + (x1 - x0) * f;
    *y = y0 + (y1 - y0) * f;
    *angle = std::atan2(y1 - y0, x1 - x0);
  }
};

// Fails for a malformed point count, a path with no segment, or one whose length is zero or not
// finite, so ApplyPath can rely on a positive total.
bool FlattenPath(const Skeleton& s, const Slot& slot, const PathAttachment& path, Polyline* out) {
  const size_t count = static_cast<size_t>(path.worldVerticesLength) / 2;  // (in, point, out) per point
  if (count < 3 || count % 3 != 0) return false;
  std::vector<float> w(count * 2);
  path.ComputeWorldVertices(s, slot, w.data());
  // A closed path has one segment more, from the last point back to the first, which the modulo
  // below provides.
  const size_t points = count / 3, segments = path.closed ? points : points - 1;
  if (segments == 0) return false;
  constexpr int kSteps = 16;
  out->points.clear();
  out->distances.clear();
  out->points.reserve((segments * kSteps + 1) * 2);
  for (size_t k = 0; k < segments; ++k) {
    const size_t a = k, b = (k + 1) % points;
    // A segment runs from point a through its outgoing handle and the incoming handle of b to
    // point b. These are entries 3a + 1, 3a + 2, 3b and 3b + 1.
    const float p0x = w[(a * 3 + 1) * 2], p0y = w[(a * 3 + 1) * 2 + 1];
    const float c0x = w[(a * 3 + 2) * 2], c0y = w[(a * 3 + 2) * 2 + 1];
    const float c1x = w[(b * 3) * 2], c1y = w[(b * 3) * 2 + 1];
    const float p1x = w[(b * 3 + 1) * 2], p1y = w[(b * 3 + 1) * 2 + 1];
    // Later segments skip step 0, which would repeat the end of the segment before. Two segments
    // thus give 33 points.
    for (int i = k == 0 ? 0 : 1; i <= kSteps; ++i) {
      const float t = static_cast<float>(i) / kSteps, u = 1 - t;
      const float b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
      out->points.push_back(b0 * p0x + b1 * c0x + b2 * c1x + b3 * p1x);
      out->points.push_back(b0 * p0y + b1 * c0y + b2 * c1y + b3 * p1y);
    }
  }
  const size_t n = out->points.size() / 2;
  out->distances.resize(n);
  out->distances[0] = 0;
  for (size_t i = 1; i < n; ++i)
    out->distances[i] = out->distances[i - 1] + std::hypot(out->points[i * 2] - out->points[i * 2 - 2],
                                                           out->points[i * 2 + 1] - out->points[i * 2 - 1]);
  return n >= 2 && out->Length() > 0 && std::isfinite(out->Length());
}

// Places a list of bones along the path shown in the target slot. Nothing happens if all mixes are
// 0 or if the slot shows something other than a path, which also makes the cast below valid.
void ApplyPath(Skeleton& s, const PathConstraint& pc) {
  const PathConstraintData& d = *pc.data;
  if (d.bones.empty() || (pc.mixRotate == 0 && pc.mixX == 0 && pc.mixY == 0)) return;
  const Slot& slot = s.slots[static_cast<size_t>(d.targetSlot)];
  if (!slot.attachment || slot.attachment->type != AttachmentType::Path) return;
  const auto& path = *static_cast<const PathAttachment*>(slot.attachment);
  Polyline line;
  if (!FlattenPath(s, slot, path, &line)) return;
  const float total = line.Length();
  const size_t n = d.bones.size();
  // The distance along the path of each bone's origin, and one past the last.
  std::vector<float> at(n + 1);
  std::vector<float> lengths(n);
  float sum = 0;
  for (size_t i = 0; i < n; ++i) {
    const Bone& b = s.bones[static_cast<size_t>(d.bones[i])];
    // World lengths are taken before any bone moves, so the spacing does not depend on the changes
    // made further down.
    lengths[i] = b.data->length * b.WorldScaleX();
    sum += lengths[i];
  }
  // In percent mode the position is a fraction of the path: 0.25 on a path 200 long starts at 50.
  at[0] = d.positionMode == PathConstraintData::Percent ? pc.position * total : pc.position;
  for (size_t i = 0; i < n; ++i) {
    float space = 0;
    switch (d.spacingMode) {
      case PathConstraintData::Length: space = pc.spacing + lengths[i]; break;
      case PathConstraintData::FixedSpacing: space = pc.spacing; break;
      case PathConstraintData::PercentSpacing: space = pc.spacing * total; break;
      // The bones share the spaced length by size. With spacing 1, a path of 200 and lengths 30
      // and 10, the steps are 150 and 50.
      case PathConstraintData::Proportional: space = sum > 0 ? pc.spacing * total * lengths[i] / sum : 0; break;
    }
    at[i + 1] = at[i] + space;
  }
  // On a closed path distances run round: with a total of 200, 230 becomes 30 and -10 becomes 190.
  // On an open path they are left alone, and Polyline::At extends the ends in a straight line.
  if (path.closed)
    for (float& a : at) a = Wrap(a, total);
  const float offset = d.offsetRotation * kDegRad;
  for (size_t i = 0; i < n; ++i) {
    Bone& b = s.bones[static_cast<size_t>(d.bones[i])];
    // A bone whose parent was placed just before follows it first.
    if (i > 0 && b.parent == d.bones[i - 1]) UpdateBone(s, b);
    float x, y, angle;
    line.At(at[i], &x, &y, &angle);
    float nx, ny, nextAngle;
    line.At(at[i + 1], &nx, &ny, &nextAngle);
    b.worldX += (x - b.worldX) * pc.mixX;
    b.worldY += (y - b.worldY) * pc.mixY;
    if (pc.mixRotate == 0) continue;
    float want = angle;
    // Outside tangent mode a bone aims at the spot of the next one, so chained bones meet. When
    // both spots coincide there is no direction, and the path's tangent is kept.
    if (d.rotateMode != PathConstraintData::Tangent && (nx != x || ny != y)) want = std::atan2(ny - y, nx - x);
    constexpr float kPi = 3.14159265358979323846f;
    float r = want + offset - std::atan2(b.c, b.a);
    r = (r - 2 * kPi * std::round(r / (2 * kPi))) * pc.mixRotate;
    const float cosr = std::cos(r), sinr = std::sin(r);
    const float a = b.a, bb = b.b, c = b.c, dd = b.d;
    b.a = cosr * a - sinr * c, b.b = cosr * bb - sinr * dd;
    b.c = sinr * a + cosr * c, b.d = sinr * bb + cosr * dd;
    // Only the x axis stretches. A length of 50 with the next spot 60 away and a full rotation mix
    // gives the factor 1.2. A rotation mix of 0 has already left the loop body, so it never gets
    // here.
    if (d.rotateMode == PathConstraintData::ChainScale && lengths[i] > 0) {
      // The bone stretches to reach the next one.
      const float f = (std::hypot(nx - x, ny - y) / lengths[i] - 1) * pc.mixRotate + 1;
      b.a *= f, b.c *= f;
    }
  }
}

}  // namespace

// Copies the local pose into the applied values on every call, so constraint results do not build
// up from frame to frame. Bones must be stored parents first, because each one reads its parent's
// finished matrix.
void Skeleton::UpdateWorldTransform() {
  for (Bone& bone : bones) {
    bone.ax = bone.x, bone.ay = bone.y, bone.appliedRotation = bone.rotation;
    bone.ascaleX = bone.scaleX, bone.ascaleY = bone.scaleY, bone.ashearX = bone.shearX, bone.ashearY = bone.shearY;
    UpdateBone(*this, bone);
  }
  if (data->constraintOrder.empty()) return;
  std::vector<uint8_t> moved(bones.size());
  // Constraints run in the data's order, and each sees the results of those before it.
  for (const auto& [kind, index] : data->constraintOrder) {
    const std::vector<int>* list;
    if (kind == SkeletonData::TRANSFORM) {
      const TransformConstraint& c = transformConstraints[static_cast<size_t>(index)];
      ApplyTransform(*this, c);
      list = &c.data->bones;
    } else if (kind == SkeletonData::PATH) {
      const PathConstraint& c = pathConstraints[static_cast<size_t>(index)];
      ApplyPath(*this, c);
      list = &c.data->bones;
    } else {
      const IkConstraint& c = ikConstraints[static_cast<size_t>(index)];
      ApplyIk(*this, c);
      list = &c.data->bones;
    }
    // Bones below the moved ones follow (parents come before children).
    std::fill(moved.begin(), moved.end(), 0);
    // Marks 1 for bones the constraint handled and 2 for bones that follow. Handled bones are not
    // recomputed, since world modes and paths write straight into the world matrix and UpdateBone
    // would replace that with the local values. One pass reaches all descendants because parents
    // come first.
    for (const int b : *list) moved[static_cast<size_t>(b)] = 1;
    for (size_t i = 0; i < bones.size(); ++i) {
      Bone& bone = bones[i];
      if (moved[i] || bone.parent < 0 || !moved[static_cast<size_t>(bone.parent)]) continue;
      UpdateBone(*this, bone);
      moved[i] = 2;
    }
  }
}

void Skeleton::SetToSetupPose() {
  SetBonesToSetupPose();
  SetSlotsToSetupPose();
}
// Resets the constraint settings together with the bones, because timelines animate them too.
void Skeleton::SetBonesToSetupPose() {
  for (Bone& b : bones) b.SetToSetupPose();
  for (IkConstraint& c : ikConstraints) {
    c.mix = c.data->mix, c.softness = c.data->softness, c.bendDirection = c.data->bendDirection;
    c.compress = c.data->compress, c.stretch = c.data->stretch;
  }
  for (TransformConstraint& c : transformConstraints) {
    const TransformConstraintData& d = *c.data;
    c.mixRotate = d.mixRotate, c.mixX = d.mixX, c.mixY = d.mixY;
    c.mixScaleX = d.mixScaleX, c.mixScaleY = d.mixScaleY, c.mixShearY = d.mixShearY;
  }
  for (PathConstraint& c : pathConstraints) {
    const PathConstraintData& d = *c.data;
    c.position = d.position, c.spacing = d.spacing, c.mixRotate = d.mixRotate, c.mixX = d.mixX, c.mixY = d.mixY;
  }
}
// Restores the draw order to slot order and resets each slot; attachments come from the current
// skin.
void Skeleton::SetSlotsToSetupPose() {
  drawOrder.resize(slots.size());
  for (size_t i = 0; i < slots.size(); ++i) {
    drawOrder[i] = static_cast<int>(i);
    slots[i].SetToSetupPose(*this);
  }
}

// An unknown name answers false and leaves the skin as it is. With a skin already set, a slot
// whose attachment has no namesake in the new skin goes on showing the old one.
bool Skeleton::SetSkinByName(const std::string& name) {
  Skin* next = data->FindSkin(name);
  if (!next) return false;
  if (skin) {
    // Slots showing an attachment of the old skin take the new skin's
    // attachment of that name when it has one.
    for (size_t i = 0; i < slots.size(); ++i) {
      Slot& s = slots[i];
      if (!s.attachment) continue;
      if (Attachment* a = next->Get(static_cast<int>(i), s.attachment->name)) s.attachment = a;
    }
  } else {
    // With no earlier skin the slots are matched by their setup names, so slots that were empty
    // for lack of a skin get filled.
    for (size_t i = 0; i < slots.size(); ++i) {
      const std::string& setup = slots[i].data->attachmentName;
      if (!setup.empty())
        if (Attachment* a = next->Get(static_cast<int>(i), setup)) slots[i].attachment = a;
    }
  }
  skin = next;
  return true;
}

Attachment* Skeleton::GetAttachment(int slot, const std::string& name) const {
  // The current skin comes first and the default skin fills the gaps. The comparison below avoids
  // searching the same skin twice.
  if (skin)
    if (Attachment* a = skin->Get(slot, name)) return a;
  if (data->defaultSkin && data->defaultSkin != skin) return data->defaultSkin->Get(slot, name);
  return nullptr;
}

// ---------------------------------------------------------------------------
// Animations.

void Animation_Apply(const Animation& anim, Skeleton& s, float lastTime, float time, bool loop,
                     std::vector<Event>* events, float alpha) {
  // A negative lastTime means that no events are wanted, so it must not be wrapped into a valid
  // time.
  if (loop && anim.duration > 0) {
    if (lastTime >= 0) lastTime = Wrap(lastTime, anim.duration);
    time = Wrap(time, anim.duration);
  }
  std::vector<float> scratch;
  for (const Timeline& t : anim.timelines) {
    // Large enough for the widest fixed timeline read into it, the seven values of a two-colour
    // key. Deform keys can be longer and use scratch instead.
    float v[8];
    switch (t.type) {
      case TimelineType::Rotate: {
        // Casting to an unsigned type makes a negative target fail the same range test as one that
        // is too large. Before the first key Sample fails too, and the bone keeps its pose.
        if (static_cast<size_t>(t.target) >= s.bones.size() || !Sample(t, time, 1, v)) break;
        Bone& b = s.bones[static_cast<size_t>(t.target)];
        // Keys are relative to the setup pose, while alpha mixes from the current pose. With setup
        // 10, key 30, current rotation 0 and alpha 0.5, the target is 40 and the result 20.
        const float target = b.data->rotation + v[0];
        b.rotation += ShortestAngle(target - b.rotation) * alpha;
        break;
      }
      case TimelineType::Translate:
      case TimelineType::Shear:
      case TimelineType::Scale: {
        if (static_cast<size_t>(t.target) >= s.bones.size() || !Sample(t, time, t.axis ? 1 : 2, v)) break;
        Bone& b = s.bones[static_cast<size_t>(t.target)];
        // axis 0 drives both directions with two values per key; 1 drives x alone and 2 drives y
        // alone, each with a single value.
        const bool doX = t.axis != 2, doY = t.axis != 1;
        const float vx = v[0], vy = t.axis ? v[0] : v[1];
        if (t.type == TimelineType::Translate) {
          if (doX) b.x += (b.data->x + vx - b.x) * alpha;
          if (doY) b.y += (b.data->y + vy - b.y) * alpha;
        } else if (t.type == TimelineType::Shear) {
          if (doX) b.shearX += (b.data->shearX + vx - b.shearX) * alpha;
          if (doY) b.shearY += (b.data->shearY + vy - b.shearY) * alpha;
        } else {
          // Scale keys multiply the setup scale, unlike translation and shear, which add to
          // theirs: setup 2 with key 1.5 aims at 3.
          if (doX) b.scaleX += (b.data->scaleX * vx - b.scaleX) * alpha;
          if (doY) b.scaleY += (b.data->scaleY * vy - b.scaleY) * alpha;
        }
        break;
      }
      case TimelineType::Colour: {
        if (static_cast<size_t>(t.target) >= s.slots.size() || !Sample(t, time, 4, v)) break;
        Colour& c = s.slots[static_cast<size_t>(t.target)].colour;
        c.r += (v[0] - c.r) * alpha;
        c.g += (v[1] - c.g) * alpha;
        c.b += (v[2] - c.b) * alpha;
        if (!t.keepAlpha) c.a += (v[3] - c.a) * alpha;
        break;
      }
      case TimelineType::Alpha: {
        if (static_cast<size_t>(t.target) >= s.slots.size() || !Sample(t, time, 1, v)) break;
        Colour& c = s.slots[static_cast<size_t>(t.target)].colour;
        c.a += (v[0] - c.a) * alpha;
        break;
      }
      case TimelineType::TwoColour: {
        if (static_cast<size_t>(t.target) >= s.slots.size() || !Sample(t, time, 7, v)) break;
        Slot& slot = s.slots[static_cast<size_t>(t.target)];
        Colour& c = slot.colour;
        c.r += (v[0] - c.r) * alpha;
        c.g += (v[1] - c.g) * alpha;
        c.b += (v[2] - c.b) * alpha;
        if (!t.keepAlpha) c.a += (v[3] - c.a) * alpha;
        // The second colour is written only for slots that have one; the light colour is applied
        // either way.
        if (slot.hasDark) {
          slot.dark.r += (v[4] - slot.dark.r) * alpha;
          slot.dark.g += (v[5] - slot.dark.g) * alpha;
          slot.dark.b += (v[6] - slot.dark.b) * alpha;
        }
        break;
      }
      case TimelineType::Deform: {
        if (static_cast<size_t>(t.target) >= s.slots.size() || !t.attachment || t.stride <= 0) break;
        Slot& slot = s.slots[static_cast<size_t>(t.target)];
        const Attachment* shown = slot.attachment;
        // The type test has to come before the cast, as only these kinds are vertex attachments.
        // The owner test then stops a timeline from deforming an unrelated shape that now fills
        // the slot.
        if (!shown || (shown->type != AttachmentType::Mesh && shown->type != AttachmentType::BoundingBox &&
                       shown->type != AttachmentType::Clipping && shown->type != AttachmentType::Path))
          break;
        if (static_cast<const VertexAttachment*>(shown)->DeformOwner() != t.attachment) break;
        const size_t n = static_cast<size_t>(t.stride);
        scratch.resize(n);
        if (!Sample(t, time, t.stride, scratch.data())) break;
        if (slot.deformFor != t.attachment || slot.deform.size() != n) {
          // Mixing starts from the setup positions (no offsets if weighted).
          if (t.attachment->bones.empty()) slot.deform = t.attachment->vertices;
          else slot.deform.assign(n, 0.0f);
          slot.deformFor = t.attachment;
        }
        // With alpha 1 the keyed values replace the old ones. Below that they mix with what the
        // slot already holds, which may come from another animation applied just before.
        for (size_t i = 0; i < n; ++i) slot.deform[i] += (scratch[i] - slot.deform[i]) * alpha;
        break;
      }
      case TimelineType::Ik: {
        if (static_cast<size_t>(t.target) >= s.ikConstraints.size() || !Sample(t, time, 5, v)) break;
        IkConstraint& c = s.ikConstraints[static_cast<size_t>(t.target)];
        c.mix += (v[0] - c.mix) * alpha;
        c.softness += (v[1] - c.softness) * alpha;
        if (alpha >= 0.5f) {  // switches take the key at or before the time
          // Sample has succeeded, so a key at or before the time exists and the index cannot be
          // negative.
          const size_t k = static_cast<size_t>(KeyAt(t.times, time)) * 5;
          c.bendDirection = t.values[k + 2] < 0 ? -1 : 1;
          c.compress = t.values[k + 3] != 0;
          c.stretch = t.values[k + 4] != 0;
        }
        break;
      }
      case TimelineType::Transform: {
        if (static_cast<size_t>(t.target) >= s.transformConstraints.size() || !Sample(t, time, 6, v)) break;
        TransformConstraint& c = s.transformConstraints[static_cast<size_t>(t.target)];
        c.mixRotate += (v[0] - c.mixRotate) * alpha;
        c.mixX += (v[1] - c.mixX) * alpha;
        c.mixY += (v[2] - c.mixY) * alpha;
        c.mixScaleX += (v[3] - c.mixScaleX) * alpha;
        c.mixScaleY += (v[4] - c.mixScaleY) * alpha;
        c.mixShearY += (v[5] - c.mixShearY) * alpha;
        break;
      }
      case TimelineType::PathPosition:
      case TimelineType::PathSpacing:
      case TimelineType::PathMix: {
        if (static_cast<size_t>(t.target) >= s.pathConstraints.size() || !Sample(t, time, t.type == TimelineType::PathMix ? 3 : 1, v))
          break;
        PathConstraint& c = s.pathConstraints[static_cast<size_t>(t.target)];
        if (t.type == TimelineType::PathPosition) {
          c.position += (v[0] - c.position) * alpha;
        } else if (t.type == TimelineType::PathSpacing) {
          c.spacing += (v[0] - c.spacing) * alpha;
        } else {
          c.mixRotate += (v[0] - c.mixRotate) * alpha;
          c.mixX += (v[1] - c.mixX) * alpha;
          c.mixY += (v[2] - c.mixY) * alpha;
        }
        break;
      }
      case TimelineType::Attachment: {
        // An attachment cannot be half shown, so during a fade the incoming animation takes over
        // once alpha reaches 0.5.
        if (static_cast<size_t>(t.target) >= s.slots.size() || alpha < 0.5f) break;
        const int k = KeyAt(t.times, time);
        if (k < 0) break;
        const std::string& name = t.names[static_cast<size_t>(k)];
        // An empty key name hides the slot. Other names go through the skeleton's skins, so the
        // same animation works with different skins.
        s.slots[static_cast<size_t>(t.target)].attachment = name.empty() ? nullptr : s.GetAttachment(t.target, name);
        break;
      }
      case TimelineType::DrawOrder: {
        if (alpha < 0.5f) break;
        const int k = KeyAt(t.times, time);
        if (k < 0) break;
        const std::vector<int>& order = t.drawOrders[static_cast<size_t>(k)];
        // An empty list stands for the setup order. A list whose size differs from the slot count
        // is ignored, which keeps the draw order at one entry per slot.
        if (order.empty()) {
          for (size_t i = 0; i < s.drawOrder.size(); ++i) s.drawOrder[i] = static_cast<int>(i);
        } else if (order.size() == s.drawOrder.size()) {
          s.drawOrder = order;
        }
        break;
      }
      case TimelineType::Event: {
        if (!events || lastTime < 0 || time == lastTime) break;
        auto fire = [&](float from, float to) {  // (from, to]
          for (const Event& e : t.events)
            if (e.time > from && e.time <= to) events->push_back(e);
        };
        if (time > lastTime) {
          // The open start and closed end keep an event from firing twice in neighbouring windows.
          // If a loop of duration 2 goes from 1.8 to a wrapped 0.3, the windows are (1.8, 2] and
          // (-1, 0.3], the second starting at -1 so that an event at time 0 is included.
          fire(lastTime, time);
        } else if (loop) {  // wrapped into the next loop
          fire(lastTime, anim.duration);
          fire(-1.0f, time);
        }
        break;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Animation state.

void AnimationStateData::SetMix(const Animation* from, const Animation* to, float duration) {
  if (from && to) mixes[{from, to}] = duration;
}

// The pair is ordered, so a mix set from one animation to another does not apply to the way back;
// pairs without an entry use defaultMix.
float AnimationStateData::GetMix(const Animation* from, const Animation* to) const {
  const auto it = mixes.find({from, to});
  return it == mixes.end() ? defaultMix : it->second;
}

// Starts an animation on a track, growing the track list as needed, and answers null for a
// negative track or a null animation. The state owns the entry, so the returned pointer is good
// only while the entry is kept.
TrackEntry* AnimationState::SetAnimation(int track, const Animation* animation, bool loop) {
  if (track < 0 || !animation) return nullptr;
  if (static_cast<size_t>(track) >= tracks.size()) tracks.resize(static_cast<size_t>(track) + 1);
  auto entry = std::make_unique<TrackEntry>();
  entry->animation = animation;
  entry->trackIndex = track;
  entry->loop = loop;
  std::unique_ptr<TrackEntry>& slot = tracks[static_cast<size_t>(track)];
  if (slot) {
    // With a positive mix time the old entry moves into the new one and fades out there. Otherwise
    // it is destroyed when the new entry takes its place.
    entry->mixDuration = data->GetMix(slot->animation, animation);
    if (entry->mixDuration > 0) {
      slot->mixingFrom.reset();  // only one animation fades out at a time
      entry->mixingFrom = std::move(slot);
    }
  }
  slot = std::move(entry);
  if (listener) listener(this, EVENT_START, slot.get(), nullptr);
  return slot.get();
}

TrackEntry* AnimationState::GetCurrent(int track) const {
  return track >= 0 && static_cast<size_t>(track) < tracks.size() ? tracks[static_cast<size_t>(track)].get() : nullptr;
}

void AnimationState::ClearTrack(int track) {
  if (track < 0 || static_cast<size_t>(track) >= tracks.size() || !tracks[static_cast<size_t>(track)]) return;
  // Sent before the reset, so the listener still gets a live entry. An entry that was fading out
  // underneath is destroyed with it.
  if (listener) listener(this, EVENT_END, tracks[static_cast<size_t>(track)].get(), nullptr);
  tracks[static_cast<size_t>(track)].reset();
}

// Advances clocks only; the skeleton changes in Apply. The outgoing animation keeps playing during
// the fade and is dropped once the mix time is used up.
void AnimationState::Update(float delta) {
  for (auto& t : tracks) {
    if (!t) continue;
    t->trackTime += delta;
    if (t->mixingFrom) {
      t->mixingFrom->trackTime += delta;
      t->mixTime += delta;
      if (t->mixTime >= t->mixDuration) t->mixingFrom.reset();
    }
  }
}

// Applies the tracks in index order, so a higher track overrides or blends over the lower ones. It
// neither resets the skeleton to its setup pose nor updates world transforms.
void AnimationState::Apply(Skeleton& skeleton) {
  std::vector<Event> events;
  for (auto& t : tracks) {
    if (!t || !t->animation) continue;
    float alpha = 1.0f;
    if (t->mixingFrom && t->mixDuration > 0) {
      TrackEntry& from = *t->mixingFrom;
      // The outgoing animation goes on at full strength, and the incoming one is then mixed over
      // it. At 0.05 of a 0.2 fade alpha is 0.25, leaving three quarters of the old pose where both
      // animate the same value. No events are taken from the outgoing side.
      Animation_Apply(*from.animation, skeleton, -1.0f, from.trackTime, from.loop, nullptr, 1.0f);
      alpha = std::clamp(t->mixTime / t->mixDuration, 0.0f, 1.0f);
    }
    events.clear();
    // Events fire only for time moving forward.
    const float last = t->lastTime >= 0 && t->trackTime >= t->lastTime ? t->lastTime : -1.0f;
    float lastAnim = last, now = t->trackTime;
    // A one-shot animation holds its final pose. Clamping both ends of the window makes them equal
    // past the end, so a duration of 2 with times 2.5 and 2.6 gives 2 and 2 and fires nothing
    // again.
    if (!t->loop && t->animation) {
      now = std::min(now, t->animation->duration);
      if (lastAnim >= 0) lastAnim = std::min(lastAnim, t->animation->duration);
    }
    if (t->loop && t->animation && t->animation->duration > 0 && last >= 0 &&
        now - last >= t->animation->duration) {
      lastAnim = -1.0f;  // a whole loop or more: no event window
    }
    Animation_Apply(*t->animation, skeleton, lastAnim, now, t->loop, listener ? &events : nullptr, alpha);
    t->lastTime = t->trackTime;
    // Events are delivered after the track's pose is in place, so a listener sees the new local
    // values of the skeleton.
    for (const Event& e : events)
      if (listener) listener(this, EVENT_USER, t.get(), &e);
  }
}

// ---------------------------------------------------------------------------
// Bounds.

namespace {

bool OnSegment(float x0, float y0, float x1, float y1, float px, float py) {
  // A zero cross product means that the three points lie on one line; the range test then limits
  // that line to the segment. The comparison is exact, with no tolerance.
  const float cross = (x1 - x0) * (py - y0) - (y1 - y0) * (px - x0);
  if (cross != 0) return false;
  return px >= std::min(x0, x1) && px <= std::max(x0, x1) && py >= std::min(y0, y1) && py <= std::max(y0, y1);
}

}  // namespace

// Points found on an edge count as outside. The rest use the even-odd rule: each edge crossed to
// the left of the point flips the answer.
bool Polygon_ContainsPoint(const float* v, int count, float x, float y) {
  if (count < 3) return false;
  for (int i = 0, j = count - 1; i < count; j = i++)
    if (OnSegment(v[j * 2], v[j * 2 + 1], v[i * 2], v[i * 2 + 1], x, y)) return false;
  bool inside = false;
  for (int i = 0, j = count - 1; i < count; j = i++) {
    const float xi = v[i * 2], yi = v[i * 2 + 1], xj = v[j * 2], yj = v[j * 2 + 1];
    // One end is tested strictly and the other is not, so a shared vertex is counted for one of
    // two edges that pass through its height. Horizontal edges fail both tests, which also keeps
    // yj - yi from being zero.
    if ((yi < y && yj >= y) || (yj < y && yi >= y))
      if (xi + (y - yi) / (yj - yi) * (xj - xi) < x) inside = !inside;
  }
  return inside;
}

bool Polygon_IntersectsSegment(const float* v, int count, float x1, float y1, float x2, float y2) {
  if (count < 2) return false;
  const float width12 = x1 - x2, height12 = y1 - y2;
  const float det1 = x1 * y2 - y1 * x2;
  // Starting from the last vertex makes the closing edge the first one tested.
  float x3 = v[(count - 1) * 2], y3 = v[(count - 1) * 2 + 1];
  for (int i = 0; i < count; ++i) {
    const float x4 = v[i * 2], y4 = v[i * 2 + 1];
    const float det2 = x3 * y4 - y3 * x4;
    const float width34 = x3 - x4, height34 = y3 - y4;
    const float det3 = width12 * height34 - height12 * width34;
    // Zero means parallel lines, which are skipped, so a segment lying along an edge is not a hit
    // on that edge. Otherwise the crossing of the two infinite lines must lie within the x and y
    // ranges of both segments.
    if (det3 != 0) {
      const float x = (det1 * width34 - width12 * det2) / det3;
      if (((x >= x3 && x <= x4) || (x >= x4 && x <= x3)) && ((x >= x1 && x <= x2) || (x >= x2 && x <= x1))) {
        const float y = (det1 * height34 - height12 * det2) / det3;
        if (((y >= y3 && y <= y4) || (y >= y4 && y <= y3)) && ((y >= y1 && y <= y2) || (y >= y2 && y <= y1)))
          return true;
      }
    }
    x3 = x4, y3 = y4;
  }
  return false;
}

// Collects the world polygons of the bounding boxes now shown; boxes and polygons match by index.
// The results are a snapshot, to be taken again after the skeleton moves.
void SkeletonBounds::Update(const Skeleton& skeleton, bool updateAabb) {
  boxes.clear();
  polygons.clear();
  for (const Slot& slot : skeleton.slots) {
    if (!slot.attachment || slot.attachment->type != AttachmentType::BoundingBox) continue;
    auto* box = static_cast<BoundingBoxAttachment*>(slot.attachment);
    std::vector<float> polygon(static_cast<size_t>(box->worldVerticesLength));
    box->ComputeWorldVertices(skeleton, slot, polygon.data());
    boxes.push_back(box);
    polygons.push_back(std::move(polygon));
  }
  // Skipping this step keeps the earlier extents, and both queries below reject against them
  // first.
  if (!updateAabb) return;
  minX = minY = 1e30f;
  maxX = maxY = -1e30f;
  for (const auto& p : polygons)
    for (size_t i = 0; i + 1 < p.size(); i += 2) {
      minX = std::min(minX, p[i]), maxX = std::max(maxX, p[i]);
      minY = std::min(minY, p[i + 1]), maxY = std::max(maxY, p[i + 1]);
    }
  if (polygons.empty()) minX = minY = maxX = maxY = 0;
}

bool SkeletonBounds::ContainsPoint(float x, float y) const {
  // A cheap rejection before the polygon tests. It is strict, so points on the outer border count
  // as outside, in line with Polygon_ContainsPoint.
  if (x <= minX || x >= maxX || y <= minY || y >= maxY) return false;
  for (const auto& p : polygons)
    if (Polygon_ContainsPoint(p.data(), static_cast<int>(p.size() / 2), x, y)) return true;
  return false;
}

bool SkeletonBounds::IntersectsSegment(float x1, float y1, float x2, float y2) const {
  // Rejects only if both ends lie beyond the same side; a segment that passes this test may still
  // miss the polygons.
  if ((x1 <= minX && x2 <= minX) || (y1 <= minY && y2 <= minY) || (x1 >= maxX && x2 >= maxX) ||
      (y1 >= maxY && y2 >= maxY))
    return false;
  for (const auto& p : polygons)
    if (Polygon_IntersectsSegment(p.data(), static_cast<int>(p.size() / 2), x1, y1, x2, y2)) return true;
  return false;
}

// ---------------------------------------------------------------------------
// Clipping.

namespace {

// Twice the signed area of the triangle: positive for a left turn at b, negative for a right turn
// and 0 for points on one line.
float Cross(float ax, float ay, float bx, float by, float cx, float cy) {
  return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}

// Splits a counter-clockwise polygon into convex pieces: the polygon itself
// when it is convex, otherwise the triangles of its triangulation (ear
// cutting; a polygon with no ear left loses its sharpest corner).
void ConvexPieces(const std::vector<float>& polygon, std::vector<std::vector<float>>* pieces) {
  pieces->clear();
  const size_t n = polygon.size() / 2;
  auto px = [&](size_t i) { return polygon[i * 2]; };
  auto py = [&](size_t i) { return polygon[i * 2 + 1]; };
  bool convex = true;
  for (size_t i = 0; i < n && convex; ++i) {
    const size_t j = (i + 1) % n, k = (i + 2) % n;
    // One right turn is enough to make the polygon concave. Corners on a straight line are
    // accepted.
    if (Cross(px(i), py(i), px(j), py(j), px(k), py(k)) < 0) convex = false;
  }
  if (convex || n > 256) {  // very large polygons clip as they are
    pieces->push_back(polygon);
    return;
  }
  std::vector<size_t> left(n);
  for (size_t i = 0; i < n; ++i) left[i] = i;
  while (left.size() > 3) {
    const size_t m = left.size();
    size_t ear = m;
    // A corner is an ear if it turns left and no other remaining vertex lies in or on its
    // triangle. Cutting it then leaves a simpler polygon that covers the rest.
    for (size_t i = 0; i < m && ear == m; ++i) {
      const size_t a = left[(i + m - 1) % m], b = left[i], c = left[(i + 1) % m];
      if (Cross(px(a), py(a), px(b), py(b), px(c), py(c)) <= 0) continue;  // reflex or flat
      bool empty = true;
      for (size_t k = 0; k < m && empty; ++k) {
        const size_t q = left[k];
        if (q == a || q == b || q == c) continue;
        if (Cross(px(a), py(a), px(b), py(b), px(q), py(q)) >= 0 &&
            Cross(px(b), py(b), px(c), py(c), px(q), py(q)) >= 0 &&
            Cross(px(c), py(c), px(a), py(a), px(q), py(q)) >= 0)
          empty = false;
      }
      if (empty) ear = i;
    }
    if (ear == m) {
      // No ear (self-touching or degenerate): cut the flattest corner.
      float best = 1e30f;
      ear = 0;
      for (size_t i = 0; i < m; ++i) {
        const size_t a = left[(i + m - 1) % m], b = left[i], c = left[(i + 1) % m];
        const float area = std::fabs(Cross(px(a), py(a), px(b), py(b), px(c), py(c)));
        if (area < best) best = area, ear = i;
      }
    }
    const size_t a = left[(ear + m - 1) % m], b = left[ear], c = left[(ear + 1) % m];
    // Flat or reversed triangles are left out, but their corner is removed all the same, so each
    // round shortens the list and the loop ends.
    if (Cross(px(a), py(a), px(b), py(b), px(c), py(c)) > 0)
      pieces->push_back({px(a), py(a), px(b), py(b), px(c), py(c)});
    left.erase(left.begin() + static_cast<std::ptrdiff_t>(ear));
  }
  if (Cross(px(left[0]), py(left[0]), px(left[1]), py(left[1]), px(left[2]), py(left[2])) > 0)
    pieces->push_back({px(left[0]), py(left[0]), px(left[1]), py(left[1]), px(left[2]), py(left[2])});
}

}  // namespace

void Clipper::Start(const Skeleton& skeleton, const Slot& slot, const ClippingAttachment* attachment) {
  // A clip already in progress stays in force, so clips do not nest. Fewer than six floats would
  // be less than a triangle.
  if (clip || !attachment || attachment->worldVerticesLength < 6) return;
  clip = attachment;
  polygon.assign(static_cast<size_t>(attachment->worldVerticesLength), 0.0f);
  attachment->ComputeWorldVertices(skeleton, slot, polygon.data());
  // Counter-clockwise (positive area) so that "inside" is the left side.
  float area = 0;
  const size_t n = polygon.size() / 2;
  for (size_t i = 0, j = n - 1; i < n; j = i++)
    area += polygon[j * 2] * polygon[i * 2 + 1] - polygon[i * 2] * polygon[j * 2 + 1];
  // A negative shoelace sum means clockwise order. The points are reversed as whole x, y pairs,
  // since both the splitting and the clipping take the left side as inside.
  if (area < 0)
    for (size_t i = 0; i < n / 2; ++i) {
      std::swap(polygon[i * 2], polygon[(n - 1 - i) * 2]);
      std::swap(polygon[i * 2 + 1], polygon[(n - 1 - i) * 2 + 1]);
    }
  ConvexPieces(polygon, &pieces);
}

// Cuts each triangle against each convex piece and gathers the results in the clipped arrays,
// which are cleared first. One triangle may come out as several parts, and with no clip active
// there are no pieces and the output is empty.
void Clipper::ClipTriangles(const float* vertices, const uint16_t* triangles, int triangleCount, const float* uvs) {
  clippedVertices.clear();
  clippedUVs.clear();
  clippedTriangles.clear();
  struct P {
    float x, y, u, v;
  };
  std::vector<P> in, out;
  for (int t = 0; t < triangleCount; ++t) {
    for (const std::vector<float>& piece : pieces) {
      const size_t n = piece.size() / 2;
      in.clear();
      for (int k = 0; k < 3; ++k) {
        const uint16_t i = triangles[t * 3 + k];
        in.push_back({vertices[i * 2], vertices[i * 2 + 1], uvs[i * 2], uvs[i * 2 + 1]});
      }
      // Sutherland-Hodgman against each edge of the convex piece.
      for (size_t e = 0; e < n && !in.empty(); ++e) {
        const float ax = piece[e * 2], ay = piece[e * 2 + 1];
        const float bx = piece[((e + 1) % n) * 2], by = piece[((e + 1) % n) * 2 + 1];
        auto side = [&](const P& p) { return (bx - ax) * (p.y - ay) - (by - ay) * (p.x - ax); };
        out.clear();
        for (size_t i = 0; i < in.size(); ++i) {
          const P& cur = in[i];
          const P& prev = in[(i + in.size() - 1) % in.size()];
          const float sc = side(cur), sp = side(prev);
          // A vertex on the edge is kept once: no crossing point is added
          // where the crossing is that vertex itself.
          if (sc >= 0) {
            if (sp < 0 && sc > 0) {
              // The signed side values give the crossing directly: sp = -1 and sc = 3 put it at f
              // = 0.25 from prev towards cur. Texture coordinates use the same f, so the image
              // does not shift at the cut.
              const float f = sp / (sp - sc);
              out.push_back({prev.x + (cur.x - prev.x) * f, prev.y + (cur.y - prev.y) * f,
                             prev.u + (cur.u - prev.u) * f, prev.v + (cur.v - prev.v) * f});
            }
            out.push_back(cur);
          } else if (sp > 0) {
            const float f = sp / (sp - sc);
            out.push_back({prev.x + (cur.x - prev.x) * f, prev.y + (cur.y - prev.y) * f,
                           prev.u + (cur.u - prev.u) * f, prev.v + (cur.v - prev.v) * f});
          }
        }
        in.swap(out);
      }
      if (in.size() < 3) continue;
      const size_t base = clippedVertices.size() / 2;
      // Indices are 16 bits wide, so output stops before they could wrap, keeping the triangles
      // gathered so far.
      if (base + in.size() > 65535) return;
      for (const P& p : in) {
        clippedVertices.push_back(p.x), clippedVertices.push_back(p.y);
        clippedUVs.push_back(p.u), clippedUVs.push_back(p.v);
      }
      // The clipped shape is convex, so a fan from its first corner covers it: five corners give
      // the triangles 0-1-2, 0-2-3 and 0-3-4.
      for (size_t i = 1; i + 1 < in.size(); ++i) {
        clippedTriangles.push_back(static_cast<uint16_t>(base));
        clippedTriangles.push_back(static_cast<uint16_t>(base + i));
        clippedTriangles.push_back(static_cast<uint16_t>(base + i + 1));
      }
    }
  }
}

void Clipper::EndSlot(const Slot& slot) {
  // Ends the clip after the slot named by the attachment; calls for other slots, or with no clip
  // active, do nothing.
  if (clip && clip->endSlot == slot.data->index) End();
}

// Clearing clip is what allows the next Start to take effect.
void Clipper::End() {
  clip = nullptr;
  polygon.clear();
  pieces.clear();
}

}  // namespace sk
