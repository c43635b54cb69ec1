// Per-instance skeleton state: posing by image index, tracks and mixes,
// skins and attachments, bone and slot access, animation events.
#include "Files/Animation/SkeletonInstance.h"

#include <cmath>
#include <cstring>
#include <unordered_set>

#include "Files/Animation/SkeletonSprite.h"
#include "Files/Code/RValue.h"
#include "Platform/FrameTimer.h"
#include "Platform/RunState.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_DsList.h"
#include "Files/Support/Support_DsMap.h"
#include "Files/Support/Support_DsPools.h"
#include "Platform/EngineSettings.h"

// Keeps the animation state of a skeleton sprite in use and poses it from an image index. Update
// is the centre: it turns the change of frame into a time step, applies the animation state,
// writes the placement over the root bone and then rebuilds the world transforms and the bounds.
// Animation events come back through Listener to OnAnimationEvent, which passes them to the
// instance in g_SkeletonContextInstance. The states point into skeleton data they do not own, so
// each registers itself in LiveStates, and Skeleton_ForgetSprite must run before that data is
// freed.
CInstance* g_SkeletonContextInstance = nullptr;
SkeletonEventHook g_SkeletonEventHook = nullptr;

namespace {
// Borrowed, not owned. While it is null, no instance has a state and drawing falls back on
// temporary ones.
const SkeletonInstanceReader* s_instances = nullptr;
}  // namespace

void Skeleton_SetInstanceReader(const SkeletonInstanceReader* reader) { s_instances = reader; }

CSkeletonInstance* Skeleton_StateOf(CInstance* instance) {
  return instance && s_instances ? s_instances->state(instance) : nullptr;
}

namespace {

// Every live state, so that a sprite that frees its data can drop the states
// built over it.
std::unordered_set<CSkeletonInstance*>& LiveStates() {
  static std::unordered_set<CSkeletonInstance*> states;
  return states;
}

constexpr int kSubtypeAnimationUpdate = 58;
constexpr int kSubtypeAnimationEvent = 59;

void Listener(sk::AnimationState* state, int type, sk::TrackEntry* entry, const sk::Event* event) {
  if (auto* owner = static_cast<CSkeletonInstance*>(state->rendererObject))
    owner->OnAnimationEvent(type, entry ? entry->trackIndex : 0, event);
}

// A real from a map key; false when the key is absent.
bool MapReal(int32_t map, const char* key, float* out) {
  CDS_Map* m = DsMap_Get(map);
  if (!m) return false;
  DsMapEntry* e = m->FindText(key);
  if (!e) return false;
  *out = static_cast<float>(RValue_ToReal(&e->value));
  return true;
}

}  // namespace

// With no owner or no data the skeleton stays null, and methods such as Update then do nothing.
CSkeletonInstance::CSkeletonInstance(CSkeletonSprite* owner) : sprite(owner) {
  LiveStates().insert(this);
  if (owner && owner->Data()) CreateFromData(owner->Data());
}

CSkeletonInstance::~CSkeletonInstance() {
  LiveStates().erase(this);
  Destroy();
}

// Empties the states but leaves them registered, since the objects live on until their destructors
// remove them. Erasing here would also disturb the loop.
void Skeleton_ForgetSprite(const CSkeletonSprite* sprite) {
  for (CSkeletonInstance* st : LiveStates())
    if (st->sprite == sprite) {
      st->Destroy();
      st->skeletonData = nullptr;
      st->sprite = nullptr;
    }
}

void CSkeletonInstance::CreateFromData(const sk::SkeletonData* data) {
  Destroy();
  skeletonData = data;
  if (!data) return;
  skeleton = std::make_unique<sk::Skeleton>(data);
  if (!skeleton->bones.empty()) {
    // The root's setup scale is kept apart, because Update overwrites the root's scale and needs
    // the original as a factor.
    baseScaleX = skeleton->bones[0].scaleX;
    baseScaleY = skeleton->bones[0].scaleY;
  }
  stateData = std::make_unique<sk::AnimationStateData>(data);
  state = std::make_unique<sk::AnimationState>(stateData.get());
  state->rendererObject = this;
  state->listener = Listener;
  if (!data->animations.empty()) SetAnimation(nullptr);
  if (data->defaultSkin) skeleton->SetSkinByName(data->defaultSkin->name);
  skeleton->SetSlotsToSetupPose();
}

void CSkeletonInstance::Destroy() {
  // Users go before what they use: the state points to stateData, and slots can point to the added
  // attachments freed further down. skeletonData and sprite stay set.
  state.reset();
  stateData.reset();
  skeleton.reset();
  bounds = sk::SkeletonBounds{};
  attachments.clear();
  animation = nullptr;
  lastFrame = 0;
  direction = 0;
  frameSet = false;
}

// Builds fresh objects over the same shared data, in an order that counts: tracks and skin, then
// the added attachments, then the slots that may show them, and the pose last. The tracks get the
// animations but not their track times.
void CSkeletonInstance::Clone(CSkeletonInstance* other) {
  if (!other) return;
  sprite = other->sprite;
  CreateFromData(other->skeletonData);
  if (!skeleton || !other->skeleton) return;
  for (size_t t = 0; t < other->state->tracks.size(); ++t) {
    const sk::TrackEntry* e = other->state->tracks[t].get();
    if (!e || !e->animation) continue;
    SetAnimationOnTrack(e->animation->name.c_str(), static_cast<int32_t>(t));
  }
  const char* skin = other->skeleton->skin ? other->skeleton->skin->name.c_str()
                     : skeletonData->defaultSkin ? skeletonData->defaultSkin->name.c_str()
                                                 : "";
  skeleton->SetSkinByName(skin);
  skeleton->SetSlotsToSetupPose();
  for (const Added& a : other->attachments)
    AddSpriteAttachment(a.attachment->name.c_str(), a.pageName.c_str(), a.texture, a.width, a.height, a.u, a.v, a.u2,
                        a.v2, a.x, a.y, a.xscale, a.yscale, a.rotation, a.colour, a.alpha);
  for (size_t i = 0; i < skeleton->slots.size() && i < other->skeleton->slots.size(); ++i) {
    const sk::Attachment* shown = other->skeleton->slots[i].attachment;
    const std::string& slotName = skeletonData->slots[i].name;
    if (!shown) skeleton->slots[i].attachment = nullptr;
    else SetAttachment(slotName.c_str(), shown->name.c_str(), false);
  }
  stateData->mixes = other->stateData->mixes;
  stateData->defaultMix = other->stateData->defaultMix;
  drawCollision = other->drawCollision;
  // Pose as the other was.
  const sk::Bone& root = other->skeleton->bones[0];
  frameSet = true;
  // Undoes the split made in Update, which multiplies by the base scale again. With base 0.5, root
  // scale 1 and skeleton scale -1, xs is -2, and Update gets 0.5 * -2 = -1 back. A base of 0
  // cannot be divided out.
  const float xs = baseScaleX != 0 ? root.scaleX * other->skeleton->scaleX / baseScaleX : 0.0f;
  const float ys = baseScaleY != 0 ? root.scaleY * other->skeleton->scaleY / baseScaleY : 0.0f;
  Update(other->lastFrame, other->skeleton->x, other->skeleton->y, xs, ys, -root.rotation, nullptr, nullptr);
  // The jump from frame 0 to the copied frame says nothing about the direction of play.
  direction = 0;
  frameSet = false;
}

float CSkeletonInstance::GetAnimationFrameCount(CSprite* spr, int32_t track) const {
  const sk::TrackEntry* e = state ? state->GetCurrent(track) : nullptr;
  if (!e || !e->animation) return 0;
  double rate;
  // In layer mode the sprite's own speed counts, as frames per second for type 0. A 2 second
  // animation at 30 gives 60 frames; the result is not rounded.
  if (g_LayerMode && spr) rate = spr->m_playbackSpeedType == 0 ? spr->m_playbackSpeed : FrameTimer_GetFPS();
  else rate = Skeleton_FrameRate();
  return static_cast<float>(e->animation->duration * rate);
}

// The time step is the difference to lastFrame, so the result depends on the calls before it as
// well as on the arguments.
void CSkeletonInstance::Update(float frame, float x, float y, float xscale, float yscale, float angle,
                               CInstance* instance, CSprite* spr) {
  if (!skeleton) return;
  // Signs go to the skeleton and magnitudes to the root bone: base 0.5 with xscale -2 gives sx -1
  // and mx 1.
  const float sxs = baseScaleX * xscale, sys = baseScaleY * yscale;
  const float sx = sxs < 0 ? -1.0f : 1.0f, sy = sys < 0 ? -1.0f : 1.0f;
  const float mx = std::fabs(sxs), my = std::fabs(sys);
  const float rotation = -angle;
  sk::Bone& root = skeleton->bones[0];
  // Several draws or tests with the same arguments must not apply the animation again; that could
  // also overwrite bones set by hand. frameSet forces a pose even when the arguments match.
  const bool same = !frameSet && frame == lastFrame && x == skeleton->x && y == skeleton->y && mx == root.scaleX &&
                    my == root.scaleY && sx == skeleton->scaleX && sy == skeleton->scaleY && rotation == root.rotation;
  if (!same) {
    if (!spr && instance && s_instances) spr = Sprite_Data(s_instances->spriteIndex(instance));
    const float n = GetAnimationFrameCount(spr, 0);
    if (n > 0 && state) {
      float now = PositiveFmod(frame, n);
      const float old = PositiveFmod(lastFrame, n);
      int8_t dir = old < now ? 1 : (now < old ? -1 : 0);
      // A jump of half the length or more cannot be told from a loop, so no direction is recorded.
      if (std::fabs(now - old) >= n / 2) dir = 0;
      // After a forward step a smaller frame counts as a loop. With n 60, going from 58 to 2 makes
      // now 62, a step of 4 and not -56; over a duration of 2 seconds that is 4 / 60 * 2, about
      // 0.133 seconds.
      if (direction == 1 && now < old) now += n;
      // Catches a loop while no forward direction is known: from 59.5 to 0.25 the drop of 59.25 is
      // at least n - 1, so the target becomes 60.25.
      const float stepTo = old - now >= n - 1 ? now + n : now;
      const float duration = animation ? animation->duration : 0.0f;
      state->Update((stepTo - old) / n * duration);
      direction = dir;
    }
    if (state) state->Apply(*skeleton);
    lastFrame = frame;
    skeleton->x = x;
    skeleton->y = y;
    skeleton->scaleX = sx;
    skeleton->scaleY = sy;
    // Written after Apply, so the placement wins over whatever the animation keyed on the root's
    // scale and rotation.
    root.scaleX = mx;
    root.scaleY = my;
    root.rotation = rotation;
    frameSet = false;
  } else if (!instance) {
    skeleton->UpdateWorldTransform();
    bounds.Update(*skeleton, true);
    return;
  }
  // The hook runs between the local pose and the world transforms, so bones changed by its handler
  // show in this frame. It runs for an unchanged pose as well.
  if (instance && g_SkeletonEventHook) g_SkeletonEventHook(instance, kSubtypeAnimationUpdate);
  skeleton->UpdateWorldTransform();
  bounds.Update(*skeleton, true);
}

void CSkeletonInstance::UpdateAtTime(float time, float x, float y, float xscale, float yscale, float angle) {
  const float duration = animation ? animation->duration : 0.0f;
  const float frames = GetAnimationFrameCount(nullptr, 0);
  // Rounds to the nearest whole frame: 0.5 seconds of a 2 second animation at 30 per second is
  // 0.25 * 60, frame 15. A zero duration gives frame 0 instead of a division by zero.
  const float frame = duration > 0 ? std::floor(time / duration * frames + 0.5f) : 0.0f;
  Update(frame, x, y, xscale, yscale, angle, nullptr, nullptr);
}

bool CSkeletonInstance::SetAnimation(const char* name) { return SetAnimationOnTrack(name, 0); }

// The result is true only when track 0 starts with a mix, so false does not mean failure. A null
// name picks the first animation, on track 0 only.
bool CSkeletonInstance::SetAnimationOnTrack(const char* name, int32_t track) {
  if (!skeletonData || !state || track < 0) return false;
  const sk::Animation* a = nullptr;
  if (name) a = skeletonData->FindAnimation(name);
  else if (track == 0 && !skeletonData->animations.empty()) a = skeletonData->animations[0].get();
  if (!a) return false;
  sk::TrackEntry* e = state->SetAnimation(track, a, true);
  if (!e || track != 0) return false;
  animation = a;
  // Without a mix the new animation starts at frame 0, and the next Update must count its step
  // from there; with a mix lastFrame is kept.
  if (e->mixDuration == 0) {
    lastFrame = 0;
    return false;
  }
  return true;
}

void CSkeletonInstance::ClearAnimation(int32_t track) {
  if (state && state->GetCurrent(track)) state->ClearTrack(track);
}

// Empty rather than null when nothing plays, so that callers can compare it directly.
const char* CSkeletonInstance::GetAnimationName(int32_t track) const {
  const sk::TrackEntry* e = state ? state->GetCurrent(track) : nullptr;
  return e && e->animation ? e->animation->name.c_str() : "";
}

float CSkeletonInstance::GetAnimationFrame(int32_t track) const {
  const sk::TrackEntry* e = state ? state->GetCurrent(track) : nullptr;
  if (!e || !e->animation) return 0;
  const float r = static_cast<float>(Skeleton_FrameRate());
  if (r <= 0) return 0;
  // Track time can run past the end: 2.5 seconds at 30 per second is 75, and a length of 60 leaves
  // frame 15.
  return PositiveFmod(e->trackTime * r, e->animation->duration * r);
}

void CSkeletonInstance::SetAnimationFrame(int32_t track, float frame) {
  sk::TrackEntry* e = state ? state->GetCurrent(track) : nullptr;
  if (!e || !e->animation) return;
  const float r = static_cast<float>(Skeleton_FrameRate());
  if (r < 1) return;
  // The inverse of GetAnimationFrame: frame 75 of a 60 frame animation at 30 per second becomes 15
  // / 30 = 0.5 seconds.
  e->trackTime = PositiveFmod(frame, e->animation->duration * r) / r;
  e->lastTime = -1;
  // Makes the next Update apply the new time even if its arguments have not changed.
  frameSet = true;
}

void CSkeletonInstance::SetMix(const char* from, const char* to, float duration) {
  if (!stateData || !from || !to) return;
  stateData->SetMix(skeletonData->FindAnimation(from), skeletonData->FindAnimation(to), duration);
}

void CSkeletonInstance::SetSkin(const char* name) {
  if (!skeleton) return;
  const char* n = name ? name : (skeletonData->defaultSkin ? skeletonData->defaultSkin->name.c_str() : nullptr);
  if (!n) return;
  skeleton->SetSkinByName(n);
  skeleton->SetSlotsToSetupPose();
}

const char* CSkeletonInstance::GetSkin() const {
  return skeleton && skeleton->skin ? skeleton->skin->name.c_str() : "";
}

// The active skin is asked first, then the others in data order, then the added sprites, which
// match by name whatever the slot. The pointer stays owned by the skin or by attachments.
sk::Attachment* CSkeletonInstance::SearchAttachment(int slot, const std::string& name, bool skins,
                                                    bool added) const {
  if (skins) {
    if (skeleton->skin)
      if (sk::Attachment* a = skeleton->skin->Get(slot, name)) return a;
    for (const auto& s : skeletonData->skins)
      if (s.get() != skeleton->skin)
        if (sk::Attachment* a = s->Get(slot, name)) return a;
  }
  if (added)
    for (const Added& a : attachments)
      if (a.attachment->name == name) return a.attachment.get();
  return nullptr;
}

// A null name empties the slot, while a name that is not found leaves it unchanged. searchAdded
// limits the search to the added attachments; without it they come after the skins.
void CSkeletonInstance::SetAttachment(const char* slot, const char* name, bool searchAdded) {
  if (!skeleton || !slot) return;
  const int s = skeleton->FindSlot(slot);
  if (s < 0) return;
  if (!name) {
    skeleton->slots[static_cast<size_t>(s)].attachment = nullptr;
    return;
  }
  if (sk::Attachment* a = SearchAttachment(s, name, !searchAdded, true))
    skeleton->slots[static_cast<size_t>(s)].attachment = a;
}

const char* CSkeletonInstance::GetAttachment(const char* slot) const {
  if (!skeleton || !slot) return "";
  const int s = skeleton->FindSlot(slot);
  if (s < 0) return "";
  const sk::Attachment* a = skeleton->slots[static_cast<size_t>(s)].attachment;
  return a ? a->name.c_str() : "";
}

const char* CSkeletonInstance::FindAttachment(const char* slot, const char* name) const {
  if (!skeleton || !slot || !name) return nullptr;
  const int s = skeleton->FindSlot(slot);
  if (s < 0) return nullptr;
  const sk::Attachment* a = SearchAttachment(s, name, true, true);
  return a ? a->name.c_str() : nullptr;
}

// Wraps an existing texture in an atlas of one page and one region. The attachment is only made
// available here; SetAttachment shows it. If a name is added twice, the search finds the earlier
// one.
void CSkeletonInstance::AddSpriteAttachment(const char* name, const char* pageName, int32_t texture, int32_t width,
                                            int32_t height, float u, float v, float u2, float v2, float x, float y,
                                            float xscale, float yscale, float rotation, uint32_t colour,
                                            float alpha) {
  if (!skeletonData || !name) return;
  Added added;
  added.pageName = pageName ? pageName : "";
  added.texture = texture, added.width = width, added.height = height;
  added.u = u, added.v = v, added.u2 = u2, added.v2 = v2, added.x = x, added.y = y;
  added.xscale = xscale, added.yscale = yscale, added.rotation = rotation, added.colour = colour, added.alpha = alpha;
  added.atlas = std::make_unique<sk::Atlas>();  // borrows the texture: no dispose callback
  sk::AtlasPage page;
  page.name = added.pageName;
  page.rendererObject = texture;
  page.width = width;
  page.height = height;
  added.atlas->pages.push_back(page);
  sk::AtlasRegion region;
  region.name = name;
  region.width = region.originalWidth = width;
  region.height = region.originalHeight = height;
  region.u = u, region.v = v, region.u2 = u2, region.v2 = v2;
  added.atlas->regions.push_back(region);
  added.attachment = std::make_unique<sk::RegionAttachment>();
  sk::RegionAttachment& a = *added.attachment;
  a.name = name;
  a.path = name;
  a.x = x, a.y = y, a.scaleX = xscale, a.scaleY = yscale, a.rotation = rotation;
  a.width = static_cast<float>(width), a.height = static_cast<float>(height);
  a.colour = {static_cast<float>(colour & 0xFF) / 255.0f, static_cast<float>((colour >> 8) & 0xFF) / 255.0f,
              static_cast<float>((colour >> 16) & 0xFF) / 255.0f, alpha};
  // The atlas and the attachment live on the heap, so pointers to them stay good when added is
  // moved into the vector and when the vector grows.
  a.SetRegion(added.atlas.get(), &added.atlas->regions[0]);
  attachments.push_back(std::move(added));
}

bool CSkeletonInstance::GetBoneData(const char* bone, int32_t map) const {
  if (!skeleton || !bone) return false;
  // Held to the end so that the map cannot go away between the check and the filling.
  DsMutexScope lock;
  const int b = skeleton->FindBone(bone);
  if (b < 0 || !DsMap_Get(map)) return false;
  const sk::BoneData& d = skeletonData->bones[static_cast<size_t>(b)];
  DsMap_Clear(map);
  DsMap_AddDouble(map, "length", d.length);
  DsMap_AddDouble(map, "x", d.x);
  DsMap_AddDouble(map, "y", d.y);
  DsMap_AddDouble(map, "angle", d.rotation);
  DsMap_AddDouble(map, "xscale", d.scaleX);
  DsMap_AddDouble(map, "yscale", d.scaleY);
  DsMap_AddString(map, "parent", d.parent >= 0 ? skeletonData->bones[static_cast<size_t>(d.parent)].name.c_str() : "");
  return true;
}

bool CSkeletonInstance::SetBoneData(const char* bone, int32_t map) {
  if (!skeleton || !bone) return false;
  DsMutexScope lock;
  const int b = skeleton->FindBone(bone);
  if (b < 0 || !DsMap_Get(map)) return false;
  // Setup values live in the shared data: the change reaches every user.
  auto& d = const_cast<sk::BoneData&>(skeletonData->bones[static_cast<size_t>(b)]);
  // Keys missing from the map leave their values alone. The base scales taken in CreateFromData do
  // not follow a change to the root here.
  MapReal(map, "length", &d.length);
  MapReal(map, "x", &d.x);
  MapReal(map, "y", &d.y);
  MapReal(map, "angle", &d.rotation);
  MapReal(map, "xscale", &d.scaleX);
  MapReal(map, "yscale", &d.scaleY);
  return true;
}

bool CSkeletonInstance::GetBoneState(const char* bone, int32_t map) const {
  if (!skeleton || !bone) return false;
  DsMutexScope lock;
  const int b = skeleton->FindBone(bone);
  if (b < 0 || !DsMap_Get(map)) return false;
  const sk::Bone& s = skeleton->bones[static_cast<size_t>(b)];
  DsMap_Clear(map);
  DsMap_AddDouble(map, "x", s.x);
  DsMap_AddDouble(map, "y", s.y);
  DsMap_AddDouble(map, "angle", s.rotation);
  DsMap_AddDouble(map, "xscale", s.scaleX);
  DsMap_AddDouble(map, "yscale", s.scaleY);
  // World values date from the last UpdateWorldTransform, so local changes made since are not in
  // them.
  DsMap_AddDouble(map, "worldX", s.worldX);
  DsMap_AddDouble(map, "worldY", s.worldY);
  DsMap_AddDouble(map, "worldAngleX", s.WorldRotationX());
  DsMap_AddDouble(map, "worldAngleY", s.WorldRotationY());
  DsMap_AddDouble(map, "worldScaleX", s.WorldScaleX());
  DsMap_AddDouble(map, "worldScaleY", s.WorldScaleY());
  DsMap_AddDouble(map, "appliedAngle", s.appliedRotation);
  // A root bone gets no parent key here, whereas GetBoneData stores an empty text.
  if (s.parent >= 0) DsMap_AddString(map, "parent", skeletonData->bones[static_cast<size_t>(s.parent)].name.c_str());
  return true;
}

// Changes local values only; the world values follow at the next UpdateWorldTransform. An
// animation that keys the bone replaces them when it is next applied, so the update hook is the
// place to set them each frame.
bool CSkeletonInstance::SetBoneState(const char* bone, int32_t map) {
  if (!skeleton || !bone) return false;
  DsMutexScope lock;
  const int b = skeleton->FindBone(bone);
  if (b < 0 || !DsMap_Get(map)) return false;
  sk::Bone& s = skeleton->bones[static_cast<size_t>(b)];
  MapReal(map, "x", &s.x);
  MapReal(map, "y", &s.y);
  MapReal(map, "angle", &s.rotation);
  MapReal(map, "xscale", &s.scaleX);
  MapReal(map, "yscale", &s.scaleY);
  return true;
}

int64_t CSkeletonInstance::GetSlotColour(const char* slot) const {
  const int s = skeleton && slot ? skeleton->FindSlot(slot) : -1;
  if (s < 0) return -1;
  // Clamped on a copy so that each channel fits its byte; 1, 0.5 and 0 give 0xFF007FFF. The 64-bit
  // result keeps opaque white, 0xFFFFFFFF, apart from the -1 for an unknown slot.
  sk::Colour c = skeleton->slots[static_cast<size_t>(s)].colour;
  c.Clamp();
  return static_cast<int64_t>(static_cast<uint32_t>(c.r * 255) | static_cast<uint32_t>(c.g * 255) << 8 |
                              static_cast<uint32_t>(c.b * 255) << 16 | 0xFFu << 24);
}

void CSkeletonInstance::SetSlotColour(const char* slot, uint32_t colour) {
  const int s = skeleton && slot ? skeleton->FindSlot(slot) : -1;
  if (s < 0) return;
  sk::Colour& c = skeleton->slots[static_cast<size_t>(s)].colour;
  c.r = static_cast<float>(colour & 0xFF) / 255.0f;
  c.g = static_cast<float>((colour >> 8) & 0xFF) / 255.0f;
  c.b = static_cast<float>((colour >> 16) & 0xFF) / 255.0f;
}

float CSkeletonInstance::GetSlotAlpha(const char* slot) const {
  const int s = skeleton && slot ? skeleton->FindSlot(slot) : -1;
  return s < 0 ? 1.0f : skeleton->slots[static_cast<size_t>(s)].colour.a;
}

void CSkeletonInstance::SetSlotAlpha(const char* slot, float alpha) {
  const int s = skeleton && slot ? skeleton->FindSlot(slot) : -1;
  if (s >= 0) skeleton->slots[static_cast<size_t>(s)].colour.a = alpha;
}

// Appends one map per slot without clearing the list first. The list holds the map ids as plain
// reals, and the maps are not destroyed here.
void CSkeletonInstance::GetSlotData(int32_t list) const {
  CDS_List* l = DsList_Get(list);
  if (!skeleton || !l) return;
  for (const sk::Slot& s : skeleton->slots) {
    const std::string& bone = skeletonData->bones[static_cast<size_t>(s.data->bone)].name;
    const int32_t map = DsMap_CreateWithPairs(3, "name", 0.0, s.data->name.c_str(), "bone", 0.0, bone.c_str(),
                                              "attachment", 0.0, s.attachment ? s.attachment->name.c_str() : "(none)");
    RValue v{};
    RValue_SetReal(&v, map);
    l->Add(&v);
  }
}

void CSkeletonInstance::OnAnimationEvent(int type, int track, const sk::Event* event) {
  if (type != sk::EVENT_USER || !event || !g_SkeletonContextInstance) return;
  const char* name = event->data ? event->data->name.c_str() : "";
  // A text set on the event itself wins over the one in its shared data.
  const char* text = event->hasString ? event->stringValue.c_str()
                     : event->data    ? event->data->stringValue.c_str()
                                      : "";
  const int32_t map = DsMap_CreateWithPairs(5, "name", 0.0, name, "track", static_cast<double>(track), nullptr,
                                            "integer", static_cast<double>(event->intValue), nullptr, "float",
                                            static_cast<double>(event->floatValue), nullptr, "string", 0.0, text);
  g_EventDataMap = map;
  // The handler finds the map through g_EventDataMap and can use it only during this call.
  if (g_SkeletonEventHook) g_SkeletonEventHook(g_SkeletonContextInstance, kSubtypeAnimationEvent);
  {
    DsMutexScope lock;
    // The handler may have destroyed the map already, hence the check; the lock does not cover the
    // handler.
    DS_DestroyMapIfLive(map);
  }
  g_EventDataMap = -1;
}
