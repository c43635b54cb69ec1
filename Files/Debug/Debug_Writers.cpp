// The debugger's data requests: the value writer and range header every block
// uses, status, instances, script objects, the paused state, arrays, data
// structures, buffers, setting one data structure element, and pixels.
#include <cstring>

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Array.h"
#include "Files/Code/GC.h"
#include "Files/Code/QBObject.h"
#include "Files/Code/RefString.h"
#include "Files/Code/VMFrame.h"
#include "Files/Code/VariableNames.h"
#include "Files/Debug/Debug_NetworkInterface.h"
#include "Files/Debug/Debug_Packet.h"
#include "Files/Debug/Profiler.h"
#include "Files/Graphics/DrawState.h"
#include "Files/Graphics/Textures.h"
#include "Files/Graphics_API/GPUState.h"
#include "Files/Graphics_API/GR_D3D.h"
#include "Files/Graphics_API/GR_Surface.h"
#include "Files/Graphics_API/GR_Textures.h"
#include "Files/Instance/Instance.h"
#include "Files/Room/Room.h"
#include "Files/Run/Run_Main.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Variable/Variable.h"
#include "Files/Support/Support_DsGrid.h"
#include "Files/Support/Support_DsList.h"
#include "Files/Support/Support_DsMap.h"
#include "Files/Support/Support_DsPools.h"
#include "Files/Support/Support_DsQueues.h"
#include "Platform/Console.h"
#include "Platform/EngineSettings.h"
#include "Platform/MemoryManager.h"

// The raw kind word goes out first so the debugger can tell how long the payload is, while the
// choice below uses Kind(). A kind without a case sends the kind word alone. The value must not be
// null, but a string, object or pointer inside it may be.
void Debug_WriteValue(DebugWriter& w, const RValue* v) {
  w.U32(v->kind);
  switch (v->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
      w.F64(v->val);
      break;
    case VALUE_STRING:
      // A string value with no text behind it is sent as an empty text; a null passed on to
      // CountString would arrive as "<null>" instead.
      w.CountString(v->pRefString && v->pRefString->m_pString ? v->pRefString->m_pString : "");
      break;
    case VALUE_ARRAY:
    case VALUE_PTR:
      w.U64(uint64_t(reinterpret_cast<uintptr_t>(v->ptr)));
      break;
    case VALUE_OBJECT:
      w.U64(uint64_t(reinterpret_cast<uintptr_t>(v->pObj)));
      // The object's own kind follows its address, with 0 for a null object, so the payload is 12
      // bytes either way.
      w.S32(v->pObj ? v->pObj->m_kind : 0);
      break;
    case VALUE_INT32:
      w.S32(v->v32);
      break;
    case VALUE_INT64:
      w.U64(uint64_t(v->v64));
      break;
    default:
      break;
  }
}

// The page rule with numbers: total 120 and start 100 gives 20 items, start 0 gives 50, start 120
// gives none. With start -1, a total of 30 gives all 30 and a total of 120 gives 0, which leaves
// the debugger to ask page by page.
int32_t Debug_WriteRange(DebugWriter& w, int32_t total, int32_t* start) {
  if (total < 0) total = 0;
  w.U32(uint32_t(total));
  int32_t count;
  // A negative start is put back to 0 for the caller, who can then index from *start without a
  // test of its own.
  if (*start < 0) {
    count = total <= DEBUG_PAGE_ITEMS ? total : 0;
    *start = 0;
  } else if (*start >= total) {
    count = 0;
  } else {
    count = total - *start < DEBUG_PAGE_ITEMS ? total - *start : DEBUG_PAGE_ITEMS;
  }
  w.U32(uint32_t(count));
  return count;
}

namespace {

// Every set slot of an object: (slot id, value).
template <typename F>
void ForEachSlot(QBObjectBase* o, F&& f) {
  // A null object visits nothing, so the writers below send a count of 0 for it.
  if (!o) return;
  // Values can sit in two places: the fixed array, whose ids run on from FixedFirstId(), and the
  // slot map, which is keyed by id. Both are walked, and unset slots are passed over in both.
  if (o->m_yyvars)
    for (int32_t i = 0; i < o->m_numVars; ++i)
      if (o->m_yyvars[i].kind != VALUE_UNSET) f(o->FixedFirstId() + i, &o->m_yyvars[i]);
  if (const QBSlotMap* map = o->m_yyvarsMap)
    for (int i = 0; i < map->Capacity(); ++i) {
      const QBSlotMap::Element& e = map->At(i);
      if (e.InUse() && e.value && e.value->kind != VALUE_UNSET) f(e.key, e.value);
    }
}

// The number of set slots is known only after the walk, so a placeholder goes first and is patched
// at the end. f counts exactly what it writes, which keeps the count and the items in step.
void WriteSlotsById(DebugWriter& w, QBObjectBase* o) {
  const size_t at = w.Placeholder();
  uint32_t n = 0;
  ForEachSlot(o, [&](int32_t id, RValue* v) {
    w.S32(id);
    Debug_WriteValue(w, v);
    ++n;
  });
  w.Patch(at, n);
}

// Same shape as WriteSlotsById, but each slot is headed by its name as a count string instead of
// its id.
void WriteNamedSlots(DebugWriter& w, QBObjectBase* o) {
  const size_t at = w.Placeholder();
  uint32_t n = 0;
  ForEachSlot(o, [&](int32_t id, RValue* v) {
    w.CountString(Code_Variable_Name(nullptr, 1, id));
    Debug_WriteValue(w, v);
    ++n;
  });
  w.Patch(at, n);
}

void WriteGlobals(DebugWriter& w, bool on) {
  const size_t at = w.Placeholder();
  // Leaving here keeps the placeholder's 0, so a caller who did not ask for globals still gets a
  // well-formed empty list.
  if (!on) return;
  uint32_t n = 0;
  ForEachSlot(g_GlobalObject, [&](int32_t id, RValue* v) {
    // Ids below 100000 are left out, and the others are sent relative to that base: id 100003 goes
    // out as 3.
    if (id < 100000) return;
    // Null objects, script references and containers are skipped before anything is written, so
    // they do not enter the count either.
    if (v->Kind() == VALUE_OBJECT &&
        (!v->pObj || v->pObj->m_kind == OBJECT_KIND_SCRIPTREF || v->pObj->m_kind == OBJECT_KIND_CONTAINER))
      return;
    w.S32(id - 100000);
    Debug_WriteValue(w, v);
    ++n;
  });
  w.Patch(at, n);
}

// Six bare counts without a header, so their order is all that tells them apart. It differs from
// the kind numbers of WriteDsContents, where 1 is a map and 2 a stack.
void WriteDsCounts(DebugWriter& w) {
  int32_t n = 0;
  // Slot counts of the pools, in the order lists, stacks, maps, queues, priorities, grids.
  w.U32(uint32_t(DS_CountLists()));
  DS_GetStackPool(&n);
  w.U32(uint32_t(n));
  w.U32(uint32_t(DS_CountMaps()));
  DS_GetQueuePool(&n);
  w.U32(uint32_t(n));
  DS_GetPriorityPool(&n);
  w.U32(uint32_t(n));
  DS_GetGridPool(&n);
  w.U32(uint32_t(n));
}

void WriteInstanceList(DebugWriter& w, bool on) {
  const size_t at = w.Placeholder();
  // Not asked for, or no room running: the placeholder stays 0 and reads as an empty list.
  if (!on || !g_RunRoom) return;
  uint32_t n = 0;
  for (CInstance* i = g_RunRoom->m_Active.first; i; i = i->m_pNext) {
    w.U32(uint32_t(i->m_id));
    w.U32(uint32_t(i->m_objectIndex));
    ++n;
  }
  w.Patch(at, n);
}

void WriteInstance(DebugWriter& w, CInstance* i) {
  w.U32(uint32_t(i->m_id));
  w.U32(uint32_t(i->m_objectIndex));
  for (float f : {i->m_x, i->m_y, i->m_direction, i->m_friction, i->m_gravity, i->m_gravityDirection, i->m_hspeed,
                  i->m_vspeed, i->m_speed, i->m_xprevious, i->m_yprevious})
    w.F32(f);
  w.U32(uint32_t(i->m_spriteIndex));
  w.F32(i->m_imageAlpha);
  w.F32(i->m_imageAngle);
  w.U32(i->m_imageBlend);
  w.F32(i->m_imageIndex);
  w.U32(uint32_t(i->GetImageNumber()));
  w.F32(i->m_imageSpeed);
  w.F32(i->m_imageXScale);
  w.F32(i->m_imageYScale);
  for (int32_t a = 0; a < INSTANCE_ALARM_COUNT; ++a) w.U32(uint32_t(i->m_alarms[a]));
  const PathAndTimelineState* p = i->m_pathState;
  // Without path state the index goes out as -1 and the other six path fields as 0, which keeps
  // seven words here in both cases.
  w.U32(uint32_t(p ? p->pathIndex : -1));
  w.F32(p ? p->pathPosition : 0.0f);
  w.F32(p ? p->pathPositionPrevious : 0.0f);
  w.U32(uint32_t(p ? p->pathEndAction : 0));
  w.F32(p ? p->pathScale : 0.0f);
  w.F32(p ? p->pathSpeed : 0.0f);
  w.F32(p ? p->pathOrientation : 0.0f);
  w.F32(i->m_xstart);
  w.F32(i->m_ystart);
  w.U32((i->m_instFlags & INSTANCE_FLAG_PERSISTENT) ? 1 : 0);
  w.F32(i->m_depth);
  w.U32((i->m_instFlags & INSTANCE_FLAG_VISIBLE) ? 1 : 0);
  w.S32(i->m_maskIndex);
  w.U32((i->m_instFlags & INSTANCE_FLAG_SOLID) ? 1 : 0);
  // The box is brought up to date before it is read; a dirty flag means the four stored edges may
  // belong to an earlier position or scale.
  if (i->m_instFlags & INSTANCE_FLAG_BBOX_DIRTY) i->ComputeBoundingBox(false);
  w.S32(i->m_bboxTop);
  w.S32(i->m_bboxBottom);
  w.S32(i->m_bboxLeft);
  w.S32(i->m_bboxRight);
  if (const CSprite* sprite = Sprite_Data(i->m_spriteIndex)) {
    // Size and origin are sent scaled: a sprite 32 wide with an x scale of 2 gives 64. Without a
    // sprite, four zeros take their place.
    w.F32(float(sprite->m_width) * i->m_imageXScale);
    w.F32(float(sprite->m_height) * i->m_imageYScale);
    w.F32(float(sprite->m_xOrigin) * i->m_imageXScale);
    w.F32(float(sprite->m_yOrigin) * i->m_imageYScale);
  } else {
    for (int k = 0; k < 4; ++k) w.F32(0.0f);
  }
  if (i->m_physicsBody) {
    // As the phy_* variables report them (0 for one that is not there).
    static const struct {
      const char* name;
      bool real;
    } kPhysics[] = {{"phy_active", false},        {"phy_fixed_rotation", false},   {"phy_angular_velocity", true},
                    {"phy_linear_velocity_x", true}, {"phy_linear_velocity_y", true}, {"phy_speed_x", true},
                    {"phy_speed_y", true},        {"phy_position_x", true},        {"phy_position_y", true},
                    {"phy_rotation", true},       {"phy_bullet", false},           {"phy_com_x", true},
                    {"phy_com_y", true},          {"phy_dynamic", false},          {"phy_kinematic", false},
                    {"phy_inertia", true},        {"phy_mass", true},              {"phy_sleeping", false}};
    // The 18 table entries each give one 4-byte word, a float for the real ones and 0 or 1 for the
    // others, so this branch is as long as the 18 zeros sent without a body. A new entry needs
    // that number raised too.
    for (const auto& field : kPhysics) {
      RValue v;
      RValue_SetUndefined(&v);
      const int32_t id = Variable_BuiltIn_Find(field.name);
      double d = 0;
      // A name that is not found, or a getter that fails, leaves d at 0, so the field is still
      // sent.
      if (id >= 0 && Variable_GetValueOfObject(i, id, -1, &v, false, false)) {
        const uint32_t k = v.Kind();
        // Only number kinds are converted; a value of another kind counts as 0.
        if (k == VALUE_REAL || k == VALUE_BOOL || k == VALUE_INT32 || k == VALUE_INT64) d = RValue_ToReal(&v);
      }
      RValue_Free(&v);
      if (field.real) w.F32(float(d));
      else w.U32(d != 0 ? 1 : 0);
    }
  } else {
    for (int k = 0; k < 18; ++k) w.U32(0);
  }
  w.U32(uint32_t(p ? p->timelineIndex : -1));
  w.U32((i->m_instFlags & INSTANCE_FLAG_TIMELINE_RUNNING) ? 1 : 0);
  w.F32(p ? p->timelineSpeed : -1.0f);
  w.F32(p ? p->timelinePosition : -1.0f);
  w.U32((i->m_instFlags & INSTANCE_FLAG_TIMELINE_LOOPS) ? 1 : 0);
  // This word exists in layer mode only, so the length of the instance block depends on the mode.
  if (g_LayerMode) w.F32(float(i->m_layerId));
  // The instance's own variables come last because their number varies.
  WriteSlotsById(w, i);
}

// Reports on the time since the last status request: frame rates, messages and console text are
// sent and then cleared, so each piece goes out once. The two request words are read up front, and
// the second takes effect only near the end.
void WriteStatus(DebugWriter& w, DebugReader& r) {
  DebugLinkState& s = Debug_State();
  const uint32_t echo = r.U32();
  const int32_t switches = r.S32();
  w.U32(g_DebuggerPaused ? 1 : 0);
  w.U32(echo);
  if (g_LayerMode) {
    // Layer mode sends each sample and then the current rate; otherwise one average goes out, cut
    // to a whole number. With a sum of 119 over 2 frames that is 59, and with no frames it is 0
    // rather than a division by zero.
    w.U32(uint32_t(s.fpsSamples.size()));
    for (float f : s.fpsSamples) w.F32(f);
    w.S32(g_Fps);
    s.fpsSamples.clear();
  } else {
    w.S32(s.fpsCount > 0 ? int32_t(s.fpsSum / s.fpsCount) : 0);
    s.fpsSum = 0;
    s.fpsCount = 0;
  }
  // The size of the reply so far is passed along so that the debugger's own traffic does not count
  // as the game's memory.
  w.U32(Debug_MemoryInUse(w.Size()));
  w.U64(0);
  if (g_LayerMode) {
    w.U16(uint16_t(s.messages.size()));
    for (const DebugMessage& m : s.messages) {
      w.U16(uint16_t(m.type));
      w.CountString(m.text.c_str());
    }
    s.messages.clear();
  }
  w.CountString(s.console.c_str());
  s.console.clear();
  // A read past the end gives 0, and a 0 here would switch the profiler off and g_TimingByWait on.
  // A short request therefore changes neither setting.
  if (!r.Short()) {
    CProfiler::SetEnabled((switches & 1) != 0);
    // This bit works in reverse: switches 3 turns the profiler on and g_TimingByWait off, switches
    // 0 does the opposite.
    g_TimingByWait = (switches & 2) == 0;
  }
  Buffer_Standard profile(256, BUFFER_GROW, 1);
  CProfiler::WriteToBuffer(&profile);
  // Only the bytes the profiler wrote are copied, not the whole allocation. No length goes before
  // them here, so the block has to stay last.
  w.Raw(profile.m_pData, size_t(profile.m_UsedSize));
}

// Sends the arguments of frame f, then a counted list of its callers from the nearest outwards. A
// caller of this function must pass a frame that is not null.
void WriteCallStack(DebugWriter& w, const VMFrame* f, bool on) {
  if (!on) {
    // All ones where the argument count would stand marks the call stack as not asked for, which
    // differs from a frame with 0 arguments.
    w.U32(0xFFFFFFFFu);
    return;
  }
  w.U32(uint32_t(f->argCount));
  for (int32_t a = 0; a < f->argCount; ++a) Debug_WriteValue(w, &f->args[a]);
  const size_t at = w.Placeholder();
  uint32_t n = 0;
  for (const VMFrame* p = f; p; p = p->parent) {
    // The current frame is left out of the list because WriteState has already sent its code
    // position, self, other and locals. A chain of three frames therefore gives a count of 2.
    if (p != f) {
      w.U64(uint64_t(reinterpret_cast<uintptr_t>(p->bytecode)));
      w.U32(uint32_t(p->currentOffset));
      // Frames without a self or other send the id 0.
      w.U32(uint32_t(p->self ? p->self->m_id : 0));
      w.U32(uint32_t(p->other ? p->other->m_id : 0));
      w.U32(uint32_t(p->argCount));
      for (int32_t a = 0; a < p->argCount; ++a) Debug_WriteValue(w, &p->args[a]);
      WriteSlotsById(w, p->locals);
      ++n;
    }
  }
  w.Patch(at, n);
}

// Sends a short block while the game runs and a long one while it is paused; the first word tells
// which. The flag bits choose the parts: 1 instances, 2 render state, 4 textures and surfaces, 8
// globals, 0x10 locals, 0x20 the self instance, 0x40 the call stack. A part not asked for still
// leaves a marker or a count of 0, so the rest can be parsed.
void WriteState(DebugWriter& w, DebugReader& r) {
  const int32_t flags = r.S32();
  w.U32(g_DebuggerPaused ? 1 : 0);
  // While running, only bits 1 and 8 matter, since the frame parts need a stopped script.
  if (!g_DebuggerPaused) {
    WriteGlobals(w, flags & 8);
    WriteDsCounts(w);
    WriteInstanceList(w, flags & 1);
    return;
  }
  w.U32(Debug_MemoryInUse(w.Size()));
  w.U64(0);
  if (const VMFrame* f = g_VMCurrentFrame) {
    w.U64(uint64_t(reinterpret_cast<uintptr_t>(f->bytecode)));
    w.S32(f->currentOffset);
    // The layout depends on this setting: each of the two goes out as a full object value of 16
    // bytes, or as a plain 4-byte id.
    if (g_ScriptObjectLibrary) {
      // Self and other as object values.
      for (CInstance* i : {f->self, f->other}) {
        RValue v;
        v.v64 = 0;
        v.pObj = i;
        v.flags = 0;
        v.kind = VALUE_OBJECT;
        Debug_WriteValue(w, &v);
      }
    } else {
      w.S32(f->self ? f->self->m_id : 0);
      w.S32(f->other ? f->other->m_id : 0);
    }
    if (flags & 0x10) WriteSlotsById(w, f->locals);
    else w.U32(0);
    // The word 1 or 0 tells whether an instance block follows. A frame without self sends 0 even
    // when the block was asked for.
    if ((flags & 0x20) && f->self) {
      w.U32(1);
      WriteInstance(w, f->self);
    } else {
      w.U32(0);
    }
    WriteCallStack(w, f, flags & 0x40);
  } else {
    // No script frame is active: all ones stand where the bytecode address would be, and no frame
    // parts follow.
    w.U64(~uint64_t(0));
  }
  WriteGlobals(w, flags & 8);
  DebugLinkState& s = Debug_State();
  w.CountString(s.console.c_str());
  // The status reply drains the same console text, so whichever reply goes first carries it and
  // the other does not repeat it.
  s.console.clear();
  WriteDsCounts(w);
  WriteInstanceList(w, flags & 1);
  if (flags & 2) {
    // 38 words follow: 35 render states, then the colour, the alpha and the 3D mode. The count has
    // to change together with that list.
    w.U32(38);
    for (int k = 0; k < 35; ++k) w.U32(g_GPUState.requestedRender[k]);
    w.U32(Draw_GetColour() & 0xFFFFFFu);
    w.U32(uint32_t(g_DrawState.alpha));
    w.U32(g_GR3DMode ? 1 : 0);
  } else {
    w.U32(0);
  }
  if (flags & 4) {
    // The texture slot count, then the application surface and every live surface.
    const int32_t slots = GR_Texture_Count();
    w.S32(slots);
    // With no texture slots the block ends after the count; the surface fields follow only when
    // slots is 1 or more.
    if (slots >= 1) {
      w.S32(g_ApplicationSurface);
      const std::vector<int32_t> ids = Surface_Ids();
      const size_t at = w.Placeholder();
      for (const int32_t id : ids) w.U32(uint32_t(id));
      w.Patch(at, uint32_t(ids.size()));
    }
  } else {
    w.U32(0);
  }
  // The error text is sent once and then forgotten. No error and an empty error look alike to the
  // debugger.
  w.CountString(s.hasPublishedError ? s.publishedError.c_str() : "");
  s.publishedError.clear();
  s.hasPublishedError = false;
}

// Each asked id is echoed, then 1 and the instance block, or 0 when no such instance is found, so
// answers can be matched to questions even after an instance has gone.
void WriteInstances(DebugWriter& w, DebugReader& r) {
  const uint32_t n = r.U32();
  uint32_t done = 0;
  const size_t at = w.Placeholder();
  // The bytes left bound the loop as well as n, so a count larger than the request holds stops at
  // its end. done is raised in the loop header, so entries left by continue are counted too; the
  // same pattern is used by the other list requests.
  for (uint32_t k = 0; k < n && r.Left() >= 4; ++k, ++done) {
    const int32_t id = r.S32();
    w.U32(uint32_t(id));
    CInstance* i = Instance_Find(id);
    if (!i) {
      w.U32(0);
      continue;
    }
    w.U32(1);
    WriteInstance(w, i);
  }
  w.Patch(at, done);
}

// Turns an address sent by the debugger back into an object. The object may have been collected
// since the debugger learned of it, so GC_IsLive must be asked before any field is read. A kind of
// -1 accepts every kind.
QBObjectBase* LiveObject(uint64_t reference, int32_t kind) {
  auto* o = reinterpret_cast<QBObjectBase*>(uintptr_t(reference));
  if (!o || !GC_IsLive(o)) return nullptr;
  if (kind >= 0 && o->m_kind != kind) return nullptr;
  return o;
}

void WriteObjects(DebugWriter& w, DebugReader& r) {
  const uint32_t n = r.U32();
  uint32_t done = 0;
  const size_t at = w.Placeholder();
  for (uint32_t k = 0; k < n && r.Left() >= 8; ++k, ++done) {
    const uint64_t ref = r.U64();
    w.U64(ref);
    QBObjectBase* o = LiveObject(ref, -1);
    // Arrays are answered with 0 here like objects that are gone; request 12 sends their items.
    if (!o || o->m_kind == OBJECT_KIND_ARRAY) {
      w.U32(0);
      continue;
    }
    w.U32(1);
    WriteNamedSlots(w, o);
  }
  w.Patch(at, done);
}

// The start in the request is read only to step over it: the whole array is sent. The three words
// are the total, a first position of 0 and the count. An array that is not live gives zeros for
// all three and no items.
void WriteArrays(DebugWriter& w, DebugReader& r) {
  const uint32_t n = r.U32();
  uint32_t done = 0;
  const size_t at = w.Placeholder();
  for (uint32_t k = 0; k < n && r.Left() >= 12; ++k, ++done) {
    const uint64_t ref = r.U64();
    r.S32();  // start: not used
    w.U64(ref);
    auto* a = static_cast<RefDynamicArrayOfRValue*>(LiveObject(ref, OBJECT_KIND_ARRAY));
    const int32_t length = a ? a->m_length : 0;
    w.U32(uint32_t(length));
    w.U32(0);
    w.U32(uint32_t(length));
    for (int32_t e = 0; e < length; ++e) Debug_WriteValue(w, &a->m_items[e]);
  }
  w.Patch(at, done);
}

// Inside the switch, return means the contents were sent, while break means there is no such
// structure and leads to the all-ones marker at the end. A new kind must keep to that.
// Debug_WriteRange turns a negative start into 0, so start + k can be used as an index afterwards.
void WriteDsContents(DebugWriter& w, int32_t kind, int32_t index, int32_t start) {
  switch (kind) {
    case 0: {
      CDS_List* l = DS_List(index);
      if (!l) break;
      const int32_t count = Debug_WriteRange(w, l->Size(), &start);
      for (int32_t k = 0; k < count; ++k) Debug_WriteValue(w, l->GetItem(start + k));
      return;
    }
    case 1: {
      // The lock is held from the lookup to the last node written, because the walk follows nodes
      // that a change to the map could remove.
      DsMutexScope lock;
      CDS_Map* m = DS_Map(index);
      if (!m) break;
      const int32_t count = Debug_WriteRange(w, m->Size(), &start);
      const CDS_Map::Node* node = m->FirstNode();
      // Nodes are reached only one after another, so a later page walks past the earlier ones
      // first.
      for (int32_t k = 0; k < start && node; ++k) node = m->NextNode(node);
      for (int32_t k = 0; k < count; ++k) {
        if (!node) {
          g_ReleaseConsole->Output("GetDSMap ERROR: mapSize=%d startIndex=%d count=%d\n", m->Size(), start, count);
          break;
        }
        Debug_WriteValue(w, &node->entry.key);
        Debug_WriteValue(w, &node->entry.value);
        node = m->NextNode(node);
      }
      return;
    }
    case 2: {
      CDS_Stack* s = DS_Stack(index);
      if (!s) break;
      const int32_t count = Debug_WriteRange(w, s->Size(), &start);
      // The stack is sent from the top: with 5 elements, position 0 is element 4 and position 4 is
      // element 0.
      for (int32_t k = 0; k < count; ++k) Debug_WriteValue(w, &s->m_elements[s->m_count - 1 - (start + k)]);
      return;
    }
    case 3: {
      CDS_Queue* q = DS_Queue(index);
      if (!q) break;
      const int32_t count = Debug_WriteRange(w, q->Size(), &start);
      // Positions count from the queue's head, not from the start of its storage.
      for (int32_t k = 0; k < count; ++k) Debug_WriteValue(w, &q->m_elements[q->m_head + start + k]);
      return;
    }
    case 4: {
      CDS_Priority* p = DS_Priority(index);
      if (!p) break;
      const int32_t count = Debug_WriteRange(w, p->Size(), &start);
      for (int32_t k = 0; k < count; ++k) {
        Debug_WriteValue(w, &p->m_values[start + k]);
        // The priority follows its value as a bare double without a kind word, unlike the value
        // itself.
        w.F64(RValue_ToReal(&p->m_priorities[start + k]));
      }
      return;
    }
    case 5: {
      CDS_Grid* g = DS_Grid(index);
      if (!g) break;
      const int32_t width = g->m_width, height = g->m_height;
      int32_t columns;
      if (start < 0) {
        // Grids are paged by column. A negative start sends the whole grid up to 400 cells: 20 by
        // 20 goes out in full, 21 by 20 sends the sizes and 0 columns. The product is taken in 64
        // bits so that large sizes cannot overflow. Any other start sends one column.
        columns = int64_t(width) * height <= 400 ? width : 0;
        start = 0;
      } else {
        columns = 1;
      }
      // A start column at or past the width has nothing to send.
      if (start >= width) columns = 0;
      else if (start + columns > width) columns = width - start;
      w.U32(uint32_t(width));
      w.U32(uint32_t(height));
      w.U32(uint32_t(columns));
      for (int32_t x = start; x < start + columns; ++x)
        for (int32_t y = 0; y < height; ++y) Debug_WriteValue(w, g->Cell(x, y));
      return;
    }
    default:
      return;
  }
  w.U32(0xFFFFFFFFu);
}

void WriteDataStructures(DebugWriter& w, DebugReader& r) {
  const uint32_t n = r.U32();
  uint32_t done = 0;
  const size_t at = w.Placeholder();
  for (uint32_t k = 0; k < n && r.Left() >= 12; ++k, ++done) {
    const int32_t kind = r.S32();
    const int32_t index = r.S32();
    const int32_t start = r.S32();
    w.U32(uint32_t(kind));
    w.U32(uint32_t(index));
    // The echoed start is raised to 0, but the raw one is passed on, since a negative start is
    // what asks for everything.
    w.U32(uint32_t(start < 0 ? 0 : start));
    // A kind outside 0 to 5 gets the three echoed words and nothing after them.
    if (kind >= 0 && kind <= 5) WriteDsContents(w, kind, index, start);
  }
  w.Patch(at, done);
}

void WriteBuffers(DebugWriter& w, DebugReader& r, const uint8_t* packet) {
  const int32_t n = r.S32();
  int32_t done = 0;
  const size_t at = w.Placeholder();
  for (int32_t k = 0; k < n && r.Left() >= 8; ++k, ++done) {
    const int32_t index = r.S32();
    const uint32_t page = r.U32();
    w.U32(uint32_t(index));
    IBuffer* b = Buffer_Get(index);
    // The buffer that holds the request itself is answered as if it did not exist, with the same
    // marker as an unknown index.
    if (!b || b->m_pData == packet) {
      w.U32(0xFFFFFFFFu);
      continue;
    }
    const int32_t size = b->m_Size;
    int64_t offset = int64_t(page) * 1024;
    // A page past the end falls back to the last one. With a size of 2500, page 5 would start at
    // 5120, so the offset becomes 2048 and 452 bytes are sent. An empty buffer gives offset 0 and
    // count 0.
    if (offset >= size) offset = size > 0 ? int64_t((size - 1) / 1024) * 1024 : 0;
    int64_t count = size - offset;
    if (count > 1024) count = 1024;
    if (count < 0) count = 0;
    w.U32(uint32_t(size));
    w.U32(uint32_t(b->m_Type));
    w.U32(uint32_t(b->m_Alignment));
    w.U32(uint32_t(b->m_Position));
    w.U32(uint32_t(offset));
    w.U32(uint32_t(count));
    if (count > 0 && b->m_pData) w.Raw(b->m_pData + offset, size_t(count));
  }
  w.Patch(at, uint32_t(done));
}

// Reads the whole request before touching anything, then finds the slot by the same kinds and
// positions that WriteDsContents uses. Gives false when the request is short or the element is not
// there. value is freed on each way out.
bool SetDsElement(DebugReader& r) {
  const int32_t kind = r.S32();
  const int32_t index = r.S32();
  const int32_t position = r.S32();
  const int32_t row = r.S32();
  const int32_t type = r.S32();
  RValue value;
  RValue_SetUndefined(&value);
  // Type 1 means a text follows; any other type is read as a double.
  if (type == 1) {
    const std::string text = r.CountString();
    RValue_SetString(&value, text.c_str());
  } else {
    RValue_SetReal(&value, r.F64());
  }
  // Checked before the lookup, because a short read yields 0 or an empty text, which would
  // otherwise be stored as if it had been asked for.
  if (r.Short()) {
    RValue_Free(&value);
    return false;
  }
  RValue* slot = nullptr;
  switch (kind) {
    case 0:
      if (CDS_List* l = DS_List(index)) slot = l->GetItem(position);
      break;
    case 1: {
      DsMutexScope lock;
      if (CDS_Map* m = DS_Map(index)) {
        if (position >= 0 && position < m->Size()) {
          CDS_Map::Node* node = m->FirstNode();
          for (int32_t k = 0; k < position && node; ++k) node = m->NextNode(node);
          // The map case assigns and returns by itself instead of setting slot: the lock ends with
          // this block, and the node may not be used after that.
          if (node) RValue_Assign(&node->entry.value, &value);
          RValue_Free(&value);
          return node != nullptr;
        }
      }
      break;
    }
    case 2:
      // Position 0 is the top of the stack, matching the order in which it was sent.
      if (CDS_Stack* s = DS_Stack(index))
        if (position >= 0 && position < s->Size()) slot = &s->m_elements[s->m_count - 1 - position];
      break;
    case 3:
      if (CDS_Queue* q = DS_Queue(index))
        if (position >= 0 && position < q->Size()) slot = &q->m_elements[q->m_head + position];
      break;
    // Only the value changes; its priority stays as it was.
    case 4:
      if (CDS_Priority* p = DS_Priority(index))
        if (position >= 0 && position < p->Size()) slot = &p->m_values[position];
      break;
    case 5:
      // The row is used for grids alone, where position is the column. For the other kinds it is
      // read and ignored.
      if (CDS_Grid* g = DS_Grid(index)) slot = g->CellChecked(position, row);
      break;
    default:
      break;
  }
  if (slot) RValue_Assign(slot, &value);
  RValue_Free(&value);
  return slot != nullptr;
}

void WritePixels(DebugWriter& w, DebugReader& r) {
  const int32_t n = r.S32();
  int32_t done = 0;
  const size_t at = w.Placeholder();
  for (int32_t k = 0; k < n && r.Left() >= 8; ++k, ++done) {
    const int32_t number = r.S32();
    const uint32_t what = r.U32();
    // A texture slot, or a surface id naming the slot of its texture.
    int32_t slot = number, surface = -1;
    // 0 in the second word means the number is a surface id, and the texture slot is looked up
    // from it. A surface that does not exist gives slot -1.
    if (!what) {
      const GR_Surface* s = Surface_Get(number);
      surface = number;
      slot = s ? s->texture : -1;
    }
    GR_D3DTexture* texture = GR_Texture_Get(slot);
    uint8_t* pixels = nullptr;
    if (texture && g_GR.device && g_GR.context && texture->width > 0 && texture->height > 0)
      pixels = GR_D3D_ReadbackRenderTarget(texture, 0, 0, texture->width, texture->height);  // flushes the batch
    // No texture, no device, an empty size or a failed readback are all answered by a single -1 in
    // place of the slot, with no further words for that entry.
    if (!pixels) {
      w.S32(-1);
      continue;
    }
    // Four bytes for each pixel: 64 by 32 gives 8192.
    const uint32_t bytes = uint32_t(texture->width) * uint32_t(texture->height) * 4u;
    w.S32(slot);
    w.S32(surface);
    w.U32(uint32_t(texture->width));
    w.U32(uint32_t(texture->height));
    w.U32(bytes);
    w.Raw(pixels, bytes);
    // The readback block belongs to this function and is released once its bytes are in the reply.
    MEM_FREE(pixels);
  }
  w.Patch(at, uint32_t(done));
}

}  // namespace

// Picks the writer for a request number. packet is needed by request 16 alone, to recognise the
// buffer the request came in. An unknown number is logged and adds nothing to the reply.
void Debug_ReadCommand(int32_t request, DebugWriter& w, DebugReader& r, const uint8_t* packet) {
  switch (request) {
    case 1: WriteStatus(w, r); return;
    case 7: WriteInstances(w, r); return;
    case 8: WriteObjects(w, r); return;
    case 10: Debug_EvaluateWatches(w, r); return;
    case 11: WriteState(w, r); return;
    case 12: WriteArrays(w, r); return;
    case 13: WriteDataStructures(w, r); return;
    // The id is sent as unsigned, so the starting value -1 arrives as all ones.
    case 15: w.U32(uint32_t(Debug_State().pickedInstance)); return;
    case 16: WriteBuffers(w, r, packet); return;
    case 17: w.U32(SetDsElement(r) ? 1 : 0); return;
    case 18: WritePixels(w, r); return;
    default:
      g_ReleaseConsole->Output("Debug_ReadCommand: unknown command %d\n", request);
      return;
  }
}
