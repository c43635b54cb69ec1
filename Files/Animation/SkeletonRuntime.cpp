// Posed skeletons, animations, the animation state, bounds and clipping of
// the skeleton runtime.
#include "Files/Animation/SkeletonRuntime.h"

#include <algorithm>
#include <cmath>

namespace sk {

bool g_YDown = false;

namespace {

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
  const auto it = std::upper_bound(times.begin(), times.end(), time);
  return static_cast<int>(it - times.begin()) - 1;
}

// The interpolated values of a numeric timeline at time (n values per key);
// false before its first key.
bool Sample(const Timeline& t, float time, int n, float* out) {
  const int k = KeyAt(t.times, time);
  if (k < 0) return false;
  const size_t base = static_cast<size_t>(k) * static_cast<size_t>(n);
  if (static_cast<size_t>(k) + 1 >= t.times.size()) {
    for (int i = 0; i < n; ++i) out[i] = t.values[base + static_cast<size_t>(i)];
    return true;
  }
  const float t0 = t.times[static_cast<size_t>(k)], t1 = t.times[static_cast<size_t>(k) + 1];
  float p = t1 > t0 ? (time - t0) / (t1 - t0) : 1.0f;
  p = t.curves[static_cast<size_t>(k)].Apply(std::clamp(p, 0.0f, 1.0f));
  for (int i = 0; i < n; ++i) {
    const float a = t.values[base + static_cast<size_t>(i)], b = t.values[base + static_cast<size_t>(n + i)];
    float d = b - a;
    if (t.type == TimelineType::Rotate) d = ShortestAngle(d);
    out[i] = a + d * p;
  }
  return true;
}

}  // namespace

void Colour::Clamp() {
  r = std::clamp(r, 0.0f, 1.0f);
  g = std::clamp(g, 0.0f, 1.0f);
  b = std::clamp(b, 0.0f, 1.0f);
  a = std::clamp(a, 0.0f, 1.0f);
}

float Curve::Apply(float percent) const {
  if (kind == Linear) return percent;
  if (kind == Stepped) return percent >= 1.0f ? 1.0f : 0.0f;
  // Bezier from (0, 0) to (1, 1) with control points (c0, c1), (c2, c3):
  // find the parameter whose x is percent by bisection, answer its y.
  float lo = 0, hi = 1, s = percent;
  for (int i = 0; i < 24; ++i) {
    s = (lo + hi) * 0.5f;
    const float u = 1 - s;
    const float x = 3 * u * u * s * c[0] + 3 * u * s * s * c[2] + s * s * s;
    if (x < percent) lo = s;
    else hi = s;
  }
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

void RegionAttachment::UpdateOffset() {
  const float ow = region && region->originalWidth > 0 ? static_cast<float>(region->originalWidth) : width;
  const float oh = region && region->originalHeight > 0 ? static_cast<float>(region->originalHeight) : height;
  const float rw = region ? static_cast<float>(region->width) : width;
  const float rh = region ? static_cast<float>(region->height) : height;
  const float offX = region ? region->offsetX : 0, offY = region ? region->offsetY : 0;
  const float regionScaleX = ow != 0 ? width / ow * scaleX : scaleX;
  const float regionScaleY = oh != 0 ? height / oh * scaleY : scaleY;
  const float localX = -width / 2 * scaleX + offX * regionScaleX;
  const float localY = -height / 2 * scaleY + offY * regionScaleY;
  const float localX2 = localX + rw * regionScaleX;
  const float localY2 = localY + rh * regionScaleY;
  const float cosr = CosDeg(rotation), sinr = SinDeg(rotation);
  const float lxc = localX * cosr + x, lxs = localX * sinr;
  const float lyc = localY * cosr + y, lys = localY * sinr;
  const float lx2c = localX2 * cosr + x, lx2s = localX2 * sinr;
  const float ly2c = localY2 * cosr + y, ly2s = localY2 * sinr;
  offset[0] = lxc - lys, offset[1] = lyc + lxs;      // BL
  offset[2] = lxc - ly2s, offset[3] = ly2c + lxs;    // UL
  offset[4] = lx2c - ly2s, offset[5] = ly2c + lx2s;  // UR
  offset[6] = lx2c - lys, offset[7] = lyc + lx2s;    // BR
}

void RegionAttachment::ComputeWorldVertices(const Bone& bone, float* out) const {
  for (int i = 0; i < 8; i += 2) {
    const float ox = offset[i], oy = offset[i + 1];
    out[i] = ox * bone.a + oy * bone.b + bone.worldX;
    out[i + 1] = ox * bone.c + oy * bone.d + bone.worldY;
  }
}

void VertexAttachment::ComputeWorldVertices(const Skeleton& skeleton, const Slot& slot, float* out) const {
  if (bones.empty()) {
    const Bone& bone = skeleton.bones[static_cast<size_t>(slot.data->bone)];
    for (size_t i = 0; i + 1 < vertices.size(); i += 2) {
      const float vx = vertices[i], vy = vertices[i + 1];
      out[i] = vx * bone.a + vy * bone.b + bone.worldX;
      out[i + 1] = vx * bone.c + vy * bone.d + bone.worldY;
    }
    return;
  }
  size_t b = 0, v = 0, w = 0;
  while (b < bones.size() && w + 1 < static_cast<size_t>(worldVerticesLength) + 1) {
    const int n = bones[b++];
    float wx = 0, wy = 0;
    for (int k = 0; k < n && b < bones.size(); ++k, ++b, v += 3) {
      const Bone& bone = skeleton.bones[static_cast<size_t>(bones[b])];
      const float vx = vertices[v], vy = vertices[v + 1], weight = vertices[v + 2];
      wx += (vx * bone.a + vy * bone.b + bone.worldX) * weight;
      wy += (vx * bone.c + vy * bone.d + bone.worldY) * weight;
    }
    out[w++] = wx;
    out[w++] = wy;
  }
}

void MeshAttachment::UpdateUVs() {
  uvs.resize(regionUVs.size());
  if (!region) return;
  const float u = region->u, v = region->v, w = region->u2 - region->u, h = region->v2 - region->v;
  for (size_t i = 0; i + 1 < regionUVs.size(); i += 2) {
    if (region->rotate) {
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
  const auto it = attachments.find({slot, name});
  return it == attachments.end() ? nullptr : it->second.get();
}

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
  x = data->x, y = data->y, rotation = data->rotation, scaleX = data->scaleX, scaleY = data->scaleY;
  shearX = data->shearX, shearY = data->shearY;
}
float Bone::WorldRotationX() const { return std::atan2(c, a) * kRadDeg; }
float Bone::WorldRotationY() const { return std::atan2(d, b) * kRadDeg; }
float Bone::WorldScaleX() const { return std::sqrt(a * a + c * c); }
float Bone::WorldScaleY() const { return std::sqrt(b * b + d * d); }

void Slot::SetToSetupPose(const Skeleton& skeleton) {
  colour = data->colour;
  hasDark = data->hasDark;
  dark = data->dark;
  attachment = data->attachmentName.empty() ? nullptr : skeleton.GetAttachment(data->index, data->attachmentName);
}

Skeleton::Skeleton(const SkeletonData* d) : data(d) {
  bones.resize(d->bones.size());
  for (size_t i = 0; i < bones.size(); ++i) {
    bones[i].data = &d->bones[i];
    bones[i].parent = d->bones[i].parent;
    bones[i].SetToSetupPose();
  }
  slots.resize(d->slots.size());
  for (size_t i = 0; i < slots.size(); ++i) slots[i].data = &d->slots[i];
  SetToSetupPose();
}

void Skeleton::UpdateWorldTransform() {
  for (Bone& bone : bones) {
    const float rotationY = bone.rotation + 90 + bone.shearY;
    const float la = CosDeg(bone.rotation + bone.shearX) * bone.scaleX, lb = CosDeg(rotationY) * bone.scaleY;
    const float lc = SinDeg(bone.rotation + bone.shearX) * bone.scaleX, ld = SinDeg(rotationY) * bone.scaleY;
    bone.appliedRotation = bone.rotation;
    if (bone.parent < 0) {
      const float sx = scaleX, sy = g_YDown ? -scaleY : scaleY;
      bone.a = la * sx, bone.b = lb * sx, bone.c = lc * sy, bone.d = ld * sy;
      bone.worldX = bone.x * sx + x;
      bone.worldY = bone.y * sy + y;
      continue;
    }
    const Bone& p = bones[static_cast<size_t>(bone.parent)];
    bone.worldX = p.a * bone.x + p.b * bone.y + p.worldX;
    bone.worldY = p.c * bone.x + p.d * bone.y + p.worldY;
    bone.a = p.a * la + p.b * lc;
    bone.b = p.a * lb + p.b * ld;
    bone.c = p.c * la + p.d * lc;
    bone.d = p.c * lb + p.d * ld;
  }
}

void Skeleton::SetToSetupPose() {
  SetBonesToSetupPose();
  SetSlotsToSetupPose();
}
void Skeleton::SetBonesToSetupPose() {
  for (Bone& b : bones) b.SetToSetupPose();
}
void Skeleton::SetSlotsToSetupPose() {
  drawOrder.resize(slots.size());
  for (size_t i = 0; i < slots.size(); ++i) {
    drawOrder[i] = static_cast<int>(i);
    slots[i].SetToSetupPose(*this);
  }
}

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
  if (skin)
    if (Attachment* a = skin->Get(slot, name)) return a;
  if (data->defaultSkin && data->defaultSkin != skin) return data->defaultSkin->Get(slot, name);
  return nullptr;
}

// ---------------------------------------------------------------------------
// Animations.

void Animation_Apply(const Animation& anim, Skeleton& s, float lastTime, float time, bool loop,
                     std::vector<Event>* events, float alpha) {
  if (loop && anim.duration > 0) {
    if (lastTime >= 0) lastTime = Wrap(lastTime, anim.duration);
    time = Wrap(time, anim.duration);
  }
  for (const Timeline& t : anim.timelines) {
    float v[4];
    switch (t.type) {
      case TimelineType::Rotate: {
        if (static_cast<size_t>(t.target) >= s.bones.size() || !Sample(t, time, 1, v)) break;
        Bone& b = s.bones[static_cast<size_t>(t.target)];
        const float target = b.data->rotation + v[0];
        b.rotation += ShortestAngle(target - b.rotation) * alpha;
        break;
      }
      case TimelineType::Translate:
      case TimelineType::Shear:
      case TimelineType::Scale: {
        if (static_cast<size_t>(t.target) >= s.bones.size() || !Sample(t, time, 2, v)) break;
        Bone& b = s.bones[static_cast<size_t>(t.target)];
        if (t.type == TimelineType::Translate) {
          b.x += (b.data->x + v[0] - b.x) * alpha;
          b.y += (b.data->y + v[1] - b.y) * alpha;
        } else if (t.type == TimelineType::Shear) {
          b.shearX += (b.data->shearX + v[0] - b.shearX) * alpha;
          b.shearY += (b.data->shearY + v[1] - b.shearY) * alpha;
        } else {
          b.scaleX += (b.data->scaleX * v[0] - b.scaleX) * alpha;
          b.scaleY += (b.data->scaleY * v[1] - b.scaleY) * alpha;
        }
        break;
      }
      case TimelineType::Colour: {
        if (static_cast<size_t>(t.target) >= s.slots.size() || !Sample(t, time, 4, v)) break;
        Colour& c = s.slots[static_cast<size_t>(t.target)].colour;
        c.r += (v[0] - c.r) * alpha;
        c.g += (v[1] - c.g) * alpha;
        c.b += (v[2] - c.b) * alpha;
        c.a += (v[3] - c.a) * alpha;
        break;
      }
      case TimelineType::Attachment: {
        if (static_cast<size_t>(t.target) >= s.slots.size() || alpha < 0.5f) break;
        const int k = KeyAt(t.times, time);
        if (k < 0) break;
        const std::string& name = t.names[static_cast<size_t>(k)];
        s.slots[static_cast<size_t>(t.target)].attachment = name.empty() ? nullptr : s.GetAttachment(t.target, name);
        break;
      }
      case TimelineType::DrawOrder: {
        if (alpha < 0.5f) break;
        const int k = KeyAt(t.times, time);
        if (k < 0) break;
        const std::vector<int>& order = t.drawOrders[static_cast<size_t>(k)];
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

float AnimationStateData::GetMix(const Animation* from, const Animation* to) const {
  const auto it = mixes.find({from, to});
  return it == mixes.end() ? defaultMix : it->second;
}

float TrackEntry::AnimationTime() const {
  const float d = animation ? animation->duration : 0.0f;
  if (loop) return d > 0 ? Wrap(trackTime, d) : 0.0f;
  return std::min(trackTime, d);
}

TrackEntry* AnimationState::SetAnimation(int track, const Animation* animation, bool loop) {
  if (track < 0 || !animation) return nullptr;
  if (static_cast<size_t>(track) >= tracks.size()) tracks.resize(static_cast<size_t>(track) + 1);
  auto entry = std::make_unique<TrackEntry>();
  entry->animation = animation;
  entry->trackIndex = track;
  entry->loop = loop;
  std::unique_ptr<TrackEntry>& slot = tracks[static_cast<size_t>(track)];
  if (slot) {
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
  if (listener) listener(this, EVENT_END, tracks[static_cast<size_t>(track)].get(), nullptr);
  tracks[static_cast<size_t>(track)].reset();
}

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

void AnimationState::Apply(Skeleton& skeleton) {
  std::vector<Event> events;
  for (auto& t : tracks) {
    if (!t || !t->animation) continue;
    float alpha = 1.0f;
    if (t->mixingFrom && t->mixDuration > 0) {
      TrackEntry& from = *t->mixingFrom;
      Animation_Apply(*from.animation, skeleton, -1.0f, from.trackTime, from.loop, nullptr, 1.0f);
      alpha = std::clamp(t->mixTime / t->mixDuration, 0.0f, 1.0f);
    }
    events.clear();
    // Events fire only for time moving forward.
    const float last = t->lastTime >= 0 && t->trackTime >= t->lastTime ? t->lastTime : -1.0f;
    float lastAnim = last, now = t->trackTime;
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
    for (const Event& e : events)
      if (listener) listener(this, EVENT_USER, t.get(), &e);
  }
}

// ---------------------------------------------------------------------------
// Bounds.

namespace {

bool OnSegment(float x0, float y0, float x1, float y1, float px, float py) {
  const float cross = (x1 - x0) * (py - y0) - (y1 - y0) * (px - x0);
  if (cross != 0) return false;
  return px >= std::min(x0, x1) && px <= std::max(x0, x1) && py >= std::min(y0, y1) && py <= std::max(y0, y1);
}

}  // namespace

bool Polygon_ContainsPoint(const float* v, int count, float x, float y) {
  if (count < 3) return false;
  for (int i = 0, j = count - 1; i < count; j = i++)
    if (OnSegment(v[j * 2], v[j * 2 + 1], v[i * 2], v[i * 2 + 1], x, y)) return false;
  bool inside = false;
  for (int i = 0, j = count - 1; i < count; j = i++) {
    const float xi = v[i * 2], yi = v[i * 2 + 1], xj = v[j * 2], yj = v[j * 2 + 1];
    if ((yi < y && yj >= y) || (yj < y && yi >= y))
      if (xi + (y - yi) / (yj - yi) * (xj - xi) < x) inside = !inside;
  }
  return inside;
}

bool Polygon_IntersectsSegment(const float* v, int count, float x1, float y1, float x2, float y2) {
  if (count < 2) return false;
  const float width12 = x1 - x2, height12 = y1 - y2;
  const float det1 = x1 * y2 - y1 * x2;
  float x3 = v[(count - 1) * 2], y3 = v[(count - 1) * 2 + 1];
  for (int i = 0; i < count; ++i) {
    const float x4 = v[i * 2], y4 = v[i * 2 + 1];
    const float det2 = x3 * y4 - y3 * x4;
    const float width34 = x3 - x4, height34 = y3 - y4;
    const float det3 = width12 * height34 - height12 * width34;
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
  if (x <= minX || x >= maxX || y <= minY || y >= maxY) return false;
  for (const auto& p : polygons)
    if (Polygon_ContainsPoint(p.data(), static_cast<int>(p.size() / 2), x, y)) return true;
  return false;
}

bool SkeletonBounds::IntersectsSegment(float x1, float y1, float x2, float y2) const {
  if ((x1 <= minX && x2 <= minX) || (y1 <= minY && y2 <= minY) || (x1 >= maxX && x2 >= maxX) ||
      (y1 >= maxY && y2 >= maxY))
    return false;
  for (const auto& p : polygons)
    if (Polygon_IntersectsSegment(p.data(), static_cast<int>(p.size() / 2), x1, y1, x2, y2)) return true;
  return false;
}

// ---------------------------------------------------------------------------
// Clipping.

void Clipper::Start(const Skeleton& skeleton, const Slot& slot, const ClippingAttachment* attachment) {
  if (clip || !attachment || attachment->worldVerticesLength < 6) return;
  clip = attachment;
  polygon.assign(static_cast<size_t>(attachment->worldVerticesLength), 0.0f);
  attachment->ComputeWorldVertices(skeleton, slot, polygon.data());
  // Counter-clockwise (positive area) so that "inside" is the left side.
  float area = 0;
  const size_t n = polygon.size() / 2;
  for (size_t i = 0, j = n - 1; i < n; j = i++)
    area += polygon[j * 2] * polygon[i * 2 + 1] - polygon[i * 2] * polygon[j * 2 + 1];
  if (area < 0)
    for (size_t i = 0; i < n / 2; ++i) {
      std::swap(polygon[i * 2], polygon[(n - 1 - i) * 2]);
      std::swap(polygon[i * 2 + 1], polygon[(n - 1 - i) * 2 + 1]);
    }
}

void Clipper::ClipTriangles(const float* vertices, const uint16_t* triangles, int triangleCount, const float* uvs) {
  clippedVertices.clear();
  clippedUVs.clear();
  clippedTriangles.clear();
  const size_t n = polygon.size() / 2;
  struct P {
    float x, y, u, v;
  };
  std::vector<P> in, out;
  for (int t = 0; t < triangleCount; ++t) {
    in.clear();
    for (int k = 0; k < 3; ++k) {
      const uint16_t i = triangles[t * 3 + k];
      in.push_back({vertices[i * 2], vertices[i * 2 + 1], uvs[i * 2], uvs[i * 2 + 1]});
    }
    // Sutherland-Hodgman against each edge of the convex clip polygon.
    for (size_t e = 0; e < n && !in.empty(); ++e) {
      const float ax = polygon[e * 2], ay = polygon[e * 2 + 1];
      const float bx = polygon[((e + 1) % n) * 2], by = polygon[((e + 1) % n) * 2 + 1];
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
            const float f = sp / (sp - sc);
            out.push_back({prev.x + (cur.x - prev.x) * f, prev.y + (cur.y - prev.y) * f,
                           prev.u + (cur.u - prev.u) * f, prev.v + (cur.v - prev.v) * f});
          }
          out.push_back(cur);
        } else if (sp > 0) {
          const float f = sp / (sp - sc);
          out.push_back({prev.x + (cur.x - prev.x) * f, prev.y + (cur.y - prev.y) * f, prev.u + (cur.u - prev.u) * f,
                         prev.v + (cur.v - prev.v) * f});
        }
      }
      in.swap(out);
    }
    if (in.size() < 3) continue;
    const size_t base = clippedVertices.size() / 2;
    if (base + in.size() > 65535) break;
    for (const P& p : in) {
      clippedVertices.push_back(p.x), clippedVertices.push_back(p.y);
      clippedUVs.push_back(p.u), clippedUVs.push_back(p.v);
    }
    for (size_t i = 1; i + 1 < in.size(); ++i) {
      clippedTriangles.push_back(static_cast<uint16_t>(base));
      clippedTriangles.push_back(static_cast<uint16_t>(base + i));
      clippedTriangles.push_back(static_cast<uint16_t>(base + i + 1));
    }
  }
}

void Clipper::EndSlot(const Slot& slot) {
  if (clip && clip->endSlot == slot.data->index) End();
}

void Clipper::End() {
  clip = nullptr;
  polygon.clear();
}

}  // namespace sk
