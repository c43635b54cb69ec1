// The saved-game record of one instance: its fields through the buffer's
// typed writes (s32, u32, f32), an optional path and timeline block, the
// layer id and the instance variables in the value save format.
#include "Files/Buffer/Buffer_ValueSerialise.h"
#include "Files/Buffer/Buffer_TypedRecord.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Array.h"
#include "Files/Code/GC.h"
#include "Files/Code/VariableNames.h"
#include "Files/Collision/CollisionTree.h"
#include "Files/Instance/Instance.h"
#include "Platform/Console.h"

namespace {

// Engine bookkeeping that a record does not carry over: placement on a layer
// and membership of the collision tree stay as they are.
constexpr uint32_t kKeptFlags = INSTANCE_FLAG_ON_LAYER | INSTANCE_FLAG_IN_COLLISION_TREE;

}  // namespace

void CInstance::Serialise(IBuffer* b) {
  BufferRecordWriter w{b};
  if (m_instFlags & INSTANCE_FLAG_BBOX_DIRTY) ComputeBoundingBox(true);
  w.S32(m_id);
  w.U32(m_instFlags);
  w.S32(m_objectIndex);
  w.S32(m_spriteIndex);
  for (float f : {m_imageIndex, m_imageSpeed, m_imageXScale, m_imageYScale, m_imageAngle, m_imageAlpha}) w.F32(f);
  w.U32(m_imageBlend);
  w.S32(m_maskIndex);
  w.F32(m_depth);
  for (float f : {m_x, m_y, m_xstart, m_ystart, m_xprevious, m_yprevious, m_direction, m_speed, m_friction,
                  m_gravityDirection, m_gravity, m_hspeed, m_vspeed})
    w.F32(f);
  for (int32_t i : {m_bboxLeft, m_bboxRight, m_bboxTop, m_bboxBottom}) w.S32(i);
  w.S32((m_instFlags & INSTANCE_FLAG_PERSISTENT) ? 1 : 0);
  for (int32_t a : m_alarms) w.S32(a);
  w.S32(m_pathState ? 1 : 0);
  if (m_pathState) {
    const PathAndTimelineState& p = *m_pathState;
    w.S32(p.pathIndex);
    for (float f : {p.pathPosition, p.pathPositionPrevious, p.pathSpeed, p.pathScale, p.pathOrientation}) w.F32(f);
    w.S32(p.pathEndAction);
    w.F32(p.pathStartX);
    w.F32(p.pathStartY);
    w.S32(p.timelineIndex);
    for (float f : {p.timelinePositionPrevious, p.timelinePosition, p.timelineSpeed}) w.F32(f);
  }
  w.S32(m_layerId);
  // Every instance holds the game's variables: variable i is the one of id
  // 100000 + i, the id the loader gives the i-th name.
  const int32_t count = Code_Variable_IdCount();
  w.S32(count);
  RValue unset;
  RValue_Init(&unset);
  for (int32_t i = 0; i < count; ++i) {
    const RValue* v = FindSlot(VARIABLE_ID_BASE + i);
    RValue_Serialise(v ? v : &unset, b);
  }
}

bool CInstance::Deserialise(IBuffer* b, bool joinObjectLists) {
  BufferRecordReader r{b};
  const int32_t id = r.S32();
  if (id != m_id) {
    // The id table follows the instance to its stored id.
    const bool registered = Instance_Find(m_id) == this;
    if (registered) Instance_Unregister(this);
    m_id = id;
    if (registered) Instance_Register(this);
  }
  const uint32_t storedFlags = r.U32();
  const int32_t objectIndex = r.S32();
  SetObjectIndex(objectIndex, joinObjectLists && !(storedFlags & INSTANCE_FLAG_DEACTIVATED));
  // The object's settings (solid, visible, persistent) give way to the record.
  m_instFlags = (storedFlags & ~(kKeptFlags | INSTANCE_LIFE_FLAGS)) | (m_instFlags & (kKeptFlags | INSTANCE_LIFE_FLAGS));
  SetLifeFlags(INSTANCE_LIFE_FLAGS, storedFlags);
  m_knownFrameCount = -1.0f;
  m_spriteIndex = r.S32();
  m_imageIndex = r.F32();
  m_imageSpeed = r.F32();
  m_imageXScale = r.F32();
  m_imageYScale = r.F32();
  m_imageAngle = r.F32();
  m_imageAlpha = r.F32();
  m_imageBlend = r.U32();
  m_maskIndex = r.S32();
  m_depth = r.F32();
  for (float* f : {&m_x, &m_y, &m_xstart, &m_ystart, &m_xprevious, &m_yprevious, &m_direction, &m_speed, &m_friction,
                   &m_gravityDirection, &m_gravity, &m_hspeed, &m_vspeed})
    *f = r.F32();
  for (int32_t* i : {&m_bboxLeft, &m_bboxRight, &m_bboxTop, &m_bboxBottom}) *i = r.S32();
  if (r.S32() != 0) m_instFlags |= INSTANCE_FLAG_PERSISTENT;
  else m_instFlags &= ~INSTANCE_FLAG_PERSISTENT;
  for (int32_t& a : m_alarms) a = r.S32();
  if (r.S32() != 0) {
    PathAndTimelineState* p = GetPathState();
    p->pathIndex = r.S32();
    for (float* f : {&p->pathPosition, &p->pathPositionPrevious, &p->pathSpeed, &p->pathScale, &p->pathOrientation})
      *f = r.F32();
    p->pathEndAction = r.S32();
    p->pathStartX = r.F32();
    p->pathStartY = r.F32();
    p->timelineIndex = r.S32();
    for (float* f : {&p->timelinePositionPrevious, &p->timelinePosition, &p->timelineSpeed}) *f = r.F32();
  }
  m_layerId = r.S32();
  if (!r.ok) return false;
  CollisionTree_UpdateInstance(this);

  const int32_t count = r.S32();
  if (!r.ok) return false;
  if (count != Code_Variable_IdCount())
    g_ReleaseConsole->Output("WARNING! game_load variable mismatch - unpredictable results!\n");
  // Every value takes at least its 4-byte kind: a count the data cannot hold
  // is refused before anything is read.
  if (count < 0 || static_cast<int64_t>(count) * 4 > b->BytesLeft()) return false;
  for (int32_t i = 0; i < count; ++i) {
    RValue v;
    RValue_Init(&v);
    // A function or engine object is not in the record: the variable keeps its own.
    if (!RValue_DeserialiseVariable(&v, b)) continue;
    RValue* slot = FindSlot(VARIABLE_ID_BASE + i);
    if (!slot && v.Kind() == VALUE_UNSET) continue;
    if (!slot) slot = FindOrAllocSlot(VARIABLE_ID_BASE + i);
    RValue_Free(slot);
    *slot = v;  // takes over the value's reference
    const uint32_t k = v.Kind();
    if (k == VALUE_ARRAY && v.pArray) GC_WriteBarrier(this, static_cast<QBObjectBase*>(v.pArray));
    else if (k == VALUE_OBJECT && v.pObj) GC_WriteBarrier(this, v.pObj);
  }
  return true;
}
