// The built-in instance variables: position and motion, identity, alarms and
// flags, sprite and image state, path and timeline state, and the layer and
// sequence membership. Registered first, so they take the lowest ids. Setters
// go through the instance's own setters so that derived state stays right.
#include <cmath>

#include "Files/Code/ArgReaders.h"
#include "Files/Code/GC.h"
#include "Files/Collision/CollisionTree.h"
#include "Files/Graphics_API/GR_D3D.h"
#include "Files/Instance/Instance.h"
#include "Files/Instance/Instance_Deferred.h"
#include "Files/Object/Object.h"
#include "Platform/RunState.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Support/Support_Async.h"
#include "Files/Variable/Variable.h"
#include "Files/Variable/Variable_Convert.h"
#include "Files/Variable/Variable_OwnerServices.h"

using namespace varconv;

namespace {

// The accessors of this file are only called with an instance; a null self
// (a caller outside the variable access) reads 0 and writes nothing.
#define SELF_OR(out_value)             \
  if (!self) return Real(out, out_value)
// Returns from the setter that uses it, so it has to stand before the first access to self. It
// reports true, the same result as a completed write.
#define SELF_OR_IGNORE() \
  if (!self) return true

// A float field stored directly.
template <float CInstance::*Field>
bool GetFloatField(CInstance* self, int32_t, RValue* out) {
  SELF_OR(0);
  return Real(out, self->*Field);
}
// The field is a template argument, so each field gets a function of its own with the common
// setter signature. It suits writes that need no further step; x goes through SetPosition instead.
template <float CInstance::*Field>
bool SetFloatField(CInstance* self, int32_t, RValue* value) {
  SELF_OR_IGNORE();
  // Storage is single precision: a written 0.1 reads back as about 0.1000000015.
  self->*Field = Float(value);
  return true;
}

// A flag of the instance flags word.
template <uint32_t Bit>
bool GetFlag(CInstance* self, int32_t, RValue* out) {
  SELF_OR(0);
  // Yields 1 or 0 whatever the position of the bit; the masked word itself would give the bit's
  // weight.
  return Real(out, (self->m_instFlags & Bit) ? 1.0 : 0.0);
}
// ByFloat chooses the conversion: visible and persistent use FlagFloatRounded, the two timeline
// flags FlagRounded. Only the bit changes here, so solid, which also concerns the collision tree,
// has its own setter.
template <uint32_t Bit, bool ByFloat>
bool SetFlag(CInstance* self, int32_t, RValue* value) {
  SELF_OR_IGNORE();
  const bool on = ByFloat ? FlagFloatRounded(value) : FlagRounded(value);
  if (on) self->m_instFlags |= Bit;
  else self->m_instFlags &= ~Bit;
  return true;
}

// The plain-draw flag after a write of alpha or blend.
void ApplyPlainDrawRule(CInstance* self) {
  // All five comparisons are exact, and one miss clears the flag. With scales 1, angle 0 and blend
  // 0xFFFFFF, writing alpha 0.5 clears it and writing 1 sets it again.
  const bool plain = self->m_imageXScale == 1.0f && self->m_imageYScale == 1.0f && self->m_imageAngle == 0.0f &&
                     self->m_imageBlend == 0xFFFFFF && self->m_imageAlpha == 1.0f;
  if (plain) self->m_instFlags |= INSTANCE_FLAG_PLAIN_DRAW;
  else self->m_instFlags &= ~INSTANCE_FLAG_PLAIN_DRAW;
}

// Position and motion ----------------------------------------------------------

bool SetX(CInstance* self, int32_t, RValue* value) {
  SELF_OR_IGNORE();
  self->SetPosition(Float(value), self->m_y);
  return true;
}
bool SetY(CInstance* self, int32_t, RValue* value) {
  SELF_OR_IGNORE();
  self->SetPosition(self->m_x, Float(value));
  return true;
}
bool SetHSpeed(CInstance* self, int32_t, RValue* value) {
  SELF_OR_IGNORE();
  self->SetHSpeed(Float(value));
  return true;
}
bool SetVSpeed(CInstance* self, int32_t, RValue* value) {
  SELF_OR_IGNORE();
  self->SetVSpeed(Float(value));
  return true;
}
bool SetDirection(CInstance* self, int32_t, RValue* value) {
  SELF_OR_IGNORE();
  self->SetDirection(Float(value));
  return true;
}
bool SetSpeed(CInstance* self, int32_t, RValue* value) {
  SELF_OR_IGNORE();
  self->SetSpeed(Float(value));
  return true;
}

// Identity, alarms and flags ---------------------------------------------------------

bool GetObjectIndex(CInstance* self, int32_t, RValue* out) {
  SELF_OR(0);
  return Real(out, self->m_objectIndex);
}
bool GetId(CInstance* self, int32_t, RValue* out) {
  SELF_OR(-1);
  return Real(out, self->m_id);
}
bool GetAlarm(CInstance* self, int32_t index, RValue* out) {
  SELF_OR(-1);
  // An index outside 0 to INSTANCE_ALARM_COUNT - 1 falls back to alarm 0. SetAlarm applies the
  // same rule, so a read and a write with the same index meet the same slot.
  const int32_t i = (index >= 0 && index < INSTANCE_ALARM_COUNT) ? index : 0;
  return Real(out, self->GetAlarm(i));
}
bool SetAlarm(CInstance* self, int32_t index, RValue* value) {
  SELF_OR_IGNORE();
  const int32_t i = (index >= 0 && index < INSTANCE_ALARM_COUNT) ? index : 0;
  // Rounds down before the integer conversion, which matters below zero: -0.5 becomes -1, where
  // truncation alone would give 0, and 2.7 becomes 2.
  const float steps = static_cast<float>(std::floor(static_cast<double>(Float(value))));
  self->SetAlarm(i, Real_TruncInt32(steps));
  return true;
}
bool SetSolid(CInstance* self, int32_t, RValue* value) {
  SELF_OR_IGNORE();
  if (FlagFloatRounded(value)) {
    // Becoming solid also marks the bounding box stale, so the next read of a bbox variable
    // recomputes it, and the instance is reported to the collision tree.
    self->m_instFlags |= INSTANCE_FLAG_SOLID | INSTANCE_FLAG_BBOX_DIRTY;
    CollisionTree_MarkDirty(self);
  } else {
    self->m_instFlags &= ~INSTANCE_FLAG_SOLID;
    // Losing solidity takes the instance out of the tree unless g_AllInCollisionTree or the keep
    // flag of its object holds it there. Without an object only the global switch counts.
    const bool keep = g_AllInCollisionTree || (self->m_pObject && (self->m_pObject->m_flags & OBJECT_FLAG_KEEP_IN_TREE));
    if (!keep) CollisionTree_RemoveInstance(self);
  }
  return true;
}
bool SetDepth(CInstance* self, int32_t, RValue* value) {
  SELF_OR_IGNORE();
  const float depth = Float(value);
  // An equal depth returns early, so no change is recorded for it. The comparison is made after
  // conversion to float: 16777217 rounds to 16777216 and counts as unchanged if that is already
  // the depth.
  if (depth == self->m_depth) return true;
  self->m_depth = depth;
  Instance_RecordDepthChange(self);
  return true;
}
template <int32_t CInstance::*Edge>
bool GetBBox(CInstance* self, int32_t, RValue* out) {
  SELF_OR(0);
  // The edges are computed lazily. A write such as solid = true only sets the dirty bit, and
  // without this step the getter could hand out edges from before a change.
  if (self->m_instFlags & INSTANCE_FLAG_BBOX_DIRTY) self->ComputeBoundingBox(true);
  return Real(out, self->*Edge);
}

// Sprite and image -------------------------------------------------------------------

bool GetSpriteIndex(CInstance* self, int32_t, RValue* out) {
  SELF_OR(-1);
  return Real(out, self->m_spriteIndex);
}
bool SetSpriteIndex(CInstance* self, int32_t, RValue* value) {
  SELF_OR_IGNORE();
  self->SetSpriteIndex(RValue_ToInt32(value));
  return true;
}
bool GetImageIndex(CInstance* self, int32_t, RValue* out) {
  SELF_OR(0);
  return Real(out, self->GetImageIndex());
}
bool SetImageIndex(CInstance* self, int32_t, RValue* value) {
  SELF_OR_IGNORE();
  self->SetImageIndex(Float(value));
  return true;
}
bool GetImageSingle(CInstance* self, int32_t, RValue* out) {
  SELF_OR(-1);
  // Any nonzero speed, also a negative one, reads as -1; only a stopped animation reports its
  // image. SetImageSingle follows the same convention.
  return Real(out, self->m_imageSpeed != 0.0f ? -1.0 : static_cast<double>(self->GetImageIndex()));
}
bool SetImageSingle(CInstance* self, int32_t, RValue* value) {
  SELF_OR_IGNORE();
  const double real = RealOf(value);
  // A negative value restarts the animation at speed 1, whatever speed it had before, and leaves
  // the image index alone. Zero or more stops it on that image, and 2.5 is stored as 2.5.
  if (real < 0) {
    self->m_imageSpeed = 1.0f;
  } else {
    self->m_imageSpeed = 0.0f;
    self->m_imageIndex = static_cast<float>(real);
  }
  return true;
}
bool GetImageNumber(CInstance* self, int32_t, RValue* out) {
  SELF_OR(0);
  return Real(out, self->GetImageNumber());
}
// 0 width, 1 height, 2 x origin, 3 y origin: the sprite's figure times the scale.
template <int Which>
bool GetSpriteFigure(CInstance* self, int32_t, RValue* out) {
  SELF_OR(0);
  const int32_t sprite = self->m_spriteIndex;
  // An instance whose sprite does not exist reads 0, and the sprite queries below are not made.
  if (!Sprite_Exists(sprite)) return Real(out, 0);
  // The order of the entries is the numbering of Which, so the two must change together.
  const int32_t f[4] = {Sprite_GetWidth(sprite), Sprite_GetHeight(sprite), Sprite_GetXOrigin(sprite),
                        Sprite_GetYOrigin(sprite)};
  // Even numbers are horizontal figures and odd ones vertical. The sign of the scale survives: a
  // width of 32 with an x scale of -1.5 reads -48.
  const float scale = (Which == 0 || Which == 2) ? self->m_imageXScale : self->m_imageYScale;
  return Real(out, static_cast<float>(f[Which]) * scale);
}
bool SetImageXScale(CInstance* self, int32_t, RValue* value) {
  SELF_OR_IGNORE();
  self->SetImageXScale(Float(value));
  return true;
}
bool SetImageYScale(CInstance* self, int32_t, RValue* value) {
  SELF_OR_IGNORE();
  self->SetImageYScale(Float(value));
  return true;
}
bool SetImageAngle(CInstance* self, int32_t, RValue* value) {
  SELF_OR_IGNORE();
  self->SetImageAngle(Float(value));
  return true;
}
bool SetImageAlpha(CInstance* self, int32_t, RValue* value) {
  SELF_OR_IGNORE();
  self->m_imageAlpha = Float(value);
  // Has to follow the store, because the rule reads alpha back from the instance.
  ApplyPlainDrawRule(self);
  return true;
}
bool GetImageBlend(CInstance* self, int32_t, RValue* out) {
  SELF_OR(0);
  return Real(out, self->m_imageBlend);
}
bool SetImageBlend(CInstance* self, int32_t, RValue* value) {
  SELF_OR_IGNORE();
  // The word is stored unmasked, and the rule compares all of it: 0xFFFFFFFF does not count as
  // plain, although its low 24 bits match.
  self->m_imageBlend = Arg_GetUint32(value, 0);
  ApplyPlainDrawRule(self);
  return true;
}
bool GetMaskIndex(CInstance* self, int32_t, RValue* out) {
  SELF_OR(-1);
  return Real(out, self->m_maskIndex);
}
bool SetMaskIndex(CInstance* self, int32_t, RValue* value) {
  SELF_OR_IGNORE();
  self->SetMaskIndex(FloatRounded(value));
  return true;
}

// Path and timeline -------------------------------------------------------------------

// A field of the path-and-timeline state, with the value read while there is none.
template <typename T, T PathAndTimelineState::*Field, int Missing>
bool GetState(CInstance* self, int32_t, RValue* out) {
  SELF_OR(Missing);
  // Reading creates no state: without one the row's Missing value is returned, -1 for path_index
  // and 0 for path_speed. The cast lets integer and float fields share this getter.
  return Real(out, self->m_pathState ? static_cast<double>(self->m_pathState->*Field) : Missing);
}
// For fields that need no more than a store. The result of GetPathState is dereferenced at once,
// so the write depends on that call returning a state.
template <float PathAndTimelineState::*Field>
bool SetStateFloat(CInstance* self, int32_t, RValue* value) {
  SELF_OR_IGNORE();
  const float f = Float(value);
  self->GetPathState()->*Field = f;
  return true;
}
bool SetPathPosition(CInstance* self, int32_t, RValue* value) {
  SELF_OR_IGNORE();
  self->SetPathPosition(Float(value));
  return true;
}
bool SetPathPositionPrevious(CInstance* self, int32_t, RValue* value) {
  SELF_OR_IGNORE();
  self->SetPathPositionPrevious(Float(value));
  return true;
}
bool SetPathEndAction(CInstance* self, int32_t, RValue* value) {
  SELF_OR_IGNORE();
  self->SetPathEndAction(FloatRounded(value));
  return true;
}
bool SetTimelineIndex(CInstance* self, int32_t, RValue* value) {
  SELF_OR_IGNORE();
  self->SetTimelineIndex(FloatRounded(value));
  return true;
}

// Global values registered among the instance variables ------------------------------

bool GetAsyncLoad(CInstance*, int32_t, RValue* out) { return Real(out, g_AsyncLoad); }
// Ignores self, like the other getters of this group, so a null instance gets the same answer.
bool GetEventData(CInstance*, int32_t, RValue* out) { return Real(out, g_EventDataMap); }
bool GetMinusOne(CInstance*, int32_t, RValue* out) { return Real(out, -1); }
bool GetDisplayAA(CInstance*, int32_t, RValue* out) { return Real(out, static_cast<int32_t>(g_GR.multisampleSupport)); }
bool GetDeltaTime(CInstance*, int32_t, RValue* out) { return Real(out, static_cast<double>(g_FrameDelta)); }
bool GetOne(CInstance*, int32_t, RValue* out) { return Real(out, 1); }

// Layer and sequences -----------------------------------------------------------------

bool GetLayer(CInstance* self, int32_t, RValue* out) {
  SELF_OR(-1);
  return Real(out, VarLayer_GetInstanceLayer(self));
}
bool SetLayer(CInstance* self, int32_t, RValue* value) {
  SELF_OR_IGNORE();
  VarLayer_SetInstanceLayer(self, Real_TruncInt32(RealOf(value)));
  return true;
}
bool GetSequenceInstance(CInstance* self, int32_t, RValue* out) {
  // No instance and no sequence give the same answer, undefined rather than a number, so a script
  // can tell it from an object.
  if (!self || !self->m_sequenceInstance) {
    RValue_SetUndefined(out);
    return true;
  }
  // The full 64 bits are cleared before the pointer goes in; in the opposite order this line would
  // wipe it. Where pointers are 32 bits wide, no old upper half stays behind.
  out->v64 = 0;
  out->pObj = self->m_sequenceInstance;
  out->flags = 0;
  out->kind = VALUE_OBJECT;
  // out now holds a reference that the collector has to learn of, so the object is reported
  // against the current root.
  GC_WriteBarrier(GC_PeekRoot(), self->m_sequenceInstance);
  return true;
}

// A null setter marks a variable that offers no write function, such as id or bbox_left. The
// members are in the order in which Variable_BuiltIn_Add takes them.
struct Row {
  const char* name;
  BuiltinVarGetter getter;
  BuiltinVarSetter setter;
};

using S = PathAndTimelineState;
using CI = CInstance;

// Rows are registered from top to bottom and ids follow that order, so a row inserted or moved
// shifts the ids of others.
const Row kPositionAndImage[] = {
    {"x", GetFloatField<&CI::m_x>, SetX},
    {"y", GetFloatField<&CI::m_y>, SetY},
    {"xprevious", GetFloatField<&CI::m_xprevious>, SetFloatField<&CI::m_xprevious>},
    {"yprevious", GetFloatField<&CI::m_yprevious>, SetFloatField<&CI::m_yprevious>},
    {"xstart", GetFloatField<&CI::m_xstart>, SetFloatField<&CI::m_xstart>},
    {"ystart", GetFloatField<&CI::m_ystart>, SetFloatField<&CI::m_ystart>},
    {"hspeed", GetFloatField<&CI::m_hspeed>, SetHSpeed},
    {"vspeed", GetFloatField<&CI::m_vspeed>, SetVSpeed},
    {"direction", GetFloatField<&CI::m_direction>, SetDirection},
    {"speed", GetFloatField<&CI::m_speed>, SetSpeed},
    {"friction", GetFloatField<&CI::m_friction>, SetFloatField<&CI::m_friction>},
    {"gravity", GetFloatField<&CI::m_gravity>, SetFloatField<&CI::m_gravity>},
    {"gravity_direction", GetFloatField<&CI::m_gravityDirection>, SetFloatField<&CI::m_gravityDirection>},
    {"in_collision_tree", GetFlag<INSTANCE_FLAG_IN_COLLISION_TREE>, nullptr},
    {"object_index", GetObjectIndex, nullptr},
    {"id", GetId, nullptr},
    {"alarm", GetAlarm, SetAlarm},
    {"solid", GetFlag<INSTANCE_FLAG_SOLID>, SetSolid},
    {"visible", GetFlag<INSTANCE_FLAG_VISIBLE>, SetFlag<INSTANCE_FLAG_VISIBLE, true>},
    {"persistent", GetFlag<INSTANCE_FLAG_PERSISTENT>, SetFlag<INSTANCE_FLAG_PERSISTENT, true>},
    {"depth", GetFloatField<&CI::m_depth>, SetDepth},
    {"bbox_left", GetBBox<&CI::m_bboxLeft>, nullptr},
    {"bbox_right", GetBBox<&CI::m_bboxRight>, nullptr},
    {"bbox_top", GetBBox<&CI::m_bboxTop>, nullptr},
    {"bbox_bottom", GetBBox<&CI::m_bboxBottom>, nullptr},
    {"sprite_index", GetSpriteIndex, SetSpriteIndex},
    {"image_index", GetImageIndex, SetImageIndex},
    {"image_single", GetImageSingle, SetImageSingle},
    {"image_number", GetImageNumber, nullptr},
    {"sprite_width", GetSpriteFigure<0>, nullptr},
    {"sprite_height", GetSpriteFigure<1>, nullptr},
    {"sprite_xoffset", GetSpriteFigure<2>, nullptr},
    {"sprite_yoffset", GetSpriteFigure<3>, nullptr},
    {"image_xscale", GetFloatField<&CI::m_imageXScale>, SetImageXScale},
    {"image_yscale", GetFloatField<&CI::m_imageYScale>, SetImageYScale},
    {"image_angle", GetFloatField<&CI::m_imageAngle>, SetImageAngle},
    {"image_alpha", GetFloatField<&CI::m_imageAlpha>, SetImageAlpha},
    {"image_blend", GetImageBlend, SetImageBlend},
    {"image_speed", GetFloatField<&CI::m_imageSpeed>, SetFloatField<&CI::m_imageSpeed>},
    {"mask_index", GetMaskIndex, SetMaskIndex},
    {"path_index", GetState<int32_t, &S::pathIndex, -1>, nullptr},
    {"path_position", GetState<float, &S::pathPosition, 0>, SetPathPosition},
    {"path_positionprevious", GetState<float, &S::pathPositionPrevious, 0>, SetPathPositionPrevious},
    {"path_speed", GetState<float, &S::pathSpeed, 0>, SetStateFloat<&S::pathSpeed>},
    {"path_scale", GetState<float, &S::pathScale, 0>, SetStateFloat<&S::pathScale>},
    {"path_orientation", GetState<float, &S::pathOrientation, 0>, SetStateFloat<&S::pathOrientation>},
    {"path_endaction", GetState<int32_t, &S::pathEndAction, 0>, SetPathEndAction},
    {"timeline_index", GetState<int32_t, &S::timelineIndex, -1>, SetTimelineIndex},
    {"timeline_position", GetState<float, &S::timelinePosition, -1>, SetStateFloat<&S::timelinePosition>},
    {"timeline_speed", GetState<float, &S::timelineSpeed, -1>, SetStateFloat<&S::timelineSpeed>},
    {"timeline_running", GetFlag<INSTANCE_FLAG_TIMELINE_RUNNING>, SetFlag<INSTANCE_FLAG_TIMELINE_RUNNING, false>},
    {"timeline_loop", GetFlag<INSTANCE_FLAG_TIMELINE_LOOPS>, SetFlag<INSTANCE_FLAG_TIMELINE_LOOPS, false>},
    {"async_load", GetAsyncLoad, nullptr},
    {"event_data", GetEventData, nullptr},
    {"iap_data", GetMinusOne, nullptr},
};

// Kept apart from the first table because the physics variables are registered between the two.
const Row kGraphicsAndLayer[] = {
    {"display_aa", GetDisplayAA, nullptr},
    {"delta_time", GetDeltaTime, nullptr},
    {"webgl_enabled", GetOne, nullptr},
    {"layer", GetLayer, SetLayer},
    {"in_sequence", GetFlag<INSTANCE_FLAG_IN_SEQUENCE>, nullptr},
    {"sequence_instance", GetSequenceInstance, nullptr},
};

}  // namespace

// Must run before the other groups of built-in variables are registered, or they would take the
// lowest ids. Within it, iap_data comes before the physics variables and display_aa after them,
// and swapping the steps would renumber both.
void Variable_BuiltIn_RegisterInstance() {
  for (const Row& r : kPositionAndImage) Variable_BuiltIn_Add(r.name, r.getter, r.setter);
  VarPhysics_RegisterVariables();
  for (const Row& r : kGraphicsAndLayer) Variable_BuiltIn_Add(r.name, r.getter, r.setter);
}
