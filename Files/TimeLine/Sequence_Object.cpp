/*
 * Gives sequence objects their stamps, script values and evaluation paths. Stamps are drawn from
 * one global counter, and asking whether an object has changed refreshes it first if that counter
 * has moved. Evaluation code pushes objects on one shared stack as it descends and pops them on
 * the way back. A copy of that stack is the path identifying one occurrence of a key, and whoever
 * asks for the copy must free it. Paths are hashed and compared by object pointer, not by content.
 */
#include "Files/TimeLine/Sequence_Object.h"

#include <cstring>

#include "Files/Code/Array.h"
#include "Files/Code/Error.h"
#include "Files/Code/GC.h"
#include "Files/Javascript/Javascript_Object.h"
#include "Platform/MemoryManager.h"

int32_t g_SequenceChangeCounter = 1;

// ---------------------------------------------------------------------------
// Base class

CSequenceBaseClass::CSequenceBaseClass() : QBObjectBase(0, VALUE_UNSET) {
  ObjectTable_Add(this);
  // Both stamps take the value from before the increment, so refreshStamp is already behind the
  // counter and the first IsChangedSince runs Refresh.
  refreshStamp = changeStamp = g_SequenceChangeCounter++;
  m_kind = OBJECT_KIND_PLAIN;
}

void CSequenceBaseClass::Free(bool keepMap) {
  FreeContents(this, keepMap, nullptr);
  delete this;
}

void CSequenceBaseClass::FreeDeferred(bool keepMap, GCDeferredLists* lists) {
  FreeContents(this, keepMap, lists);
  delete this;
}

bool CSequenceBaseClass::IsChangedSince(int32_t stamp) {
  if (refreshStamp < g_SequenceChangeCounter) {
    Refresh();
    // The counter is read again after Refresh, which may itself take stamps; an earlier reading
    // would make those trigger another Refresh at the next query.
    refreshStamp = g_SequenceChangeCounter;
  }
  return stamp < changeStamp;
}

void CSequenceBaseClass::MarkChanged() { changeStamp = g_SequenceChangeCounter++; }

// ---------------------------------------------------------------------------
// Struct set-up and accessors

void Sequence_MakeStruct(QBObjectBase* o, const char* className) {
  o->m_flags |= QBOBJECT_FLAG_EXTENSIBLE;
  o->m_getOwnProperty = reinterpret_cast<void*>(&JS_DefaultGetOwnProperty);
  o->m_defineOwnProperty = reinterpret_cast<void*>(&JS_DefaultDefineOwnProperty);
  o->m_deleteProperty = reinterpret_cast<void*>(&JS_DefaultDeleteProperty);
  o->m_class = className;
}

void Sequence_AddAccessor(QBObjectBase* o, const char* name, ScriptRoutine getter, ScriptRoutine setter) {
  o->AddProperty(name, getter, setter, 0);
}

int32_t Sequence_AccessorIndex(const RValue* indexArg) {
  if (!indexArg) return ARRAY_NO_INDEX;
  const int64_t i = RValue_ToInt64(indexArg);
  if (i == int64_t(ARRAY_NO_INDEX)) return ARRAY_NO_INDEX;
  // Clamps instead of cutting off the high bits: 4294967296 becomes INT32_MAX, where a plain cast
  // would give index 0.
  if (i < INT32_MIN || i > INT32_MAX) return i < 0 ? INT32_MIN + 1 : INT32_MAX;
  return int32_t(i);
}

bool Sequence_RejectIndex(int32_t index) {
  if (index == ARRAY_NO_INDEX) return false;
  Error_Report("trying to index a property which is not an array");
  return true;
}

void Sequence_SetObject(RValue* result, QBObjectBase* object) {
  RValue_Free(result);
  if (!object) {
    RValue_SetReal(result, -1.0);
    return;
  }
  // Clears all eight bytes first, as a pointer may be narrower than the slot.
  result->v64 = 0;
  result->pObj = object;
  result->flags = 0;
  result->kind = VALUE_OBJECT;
}

void Sequence_MakeObjectArray(RValue* result, QBObjectBase* const* objects, int32_t count) {
  // Made before the count is tested, so a count of zero or less still yields an empty array.
  RefDynamicArrayOfRValue* a = Array_MakeIn(result, GC_PeekRoot());
  if (count <= 0) return;
  Array_Resize(a, count);
  for (int32_t i = 0; i < count; ++i) {
    RValue* item = &a->m_items[i];
    item->v64 = 0;
    item->pObj = objects[i];
    item->flags = 0;
    item->kind = VALUE_OBJECT;
    GC_WriteBarrier(a, objects[i]);
  }
}

// ---------------------------------------------------------------------------
// Texts, tables and colours

void Sequence_FreeText(char*& text) {
  if (text) MEM_FREE(text);
  text = nullptr;
}

void Sequence_DropObject(QBObjectBase* object) {
  if (!object) return;
  if (g_GCEnabled) GCObjectContainer_Remove(object);
  else delete object;
}

float Color_GetChannel(uint32_t colour, int32_t channel) {
  switch (channel) {
    case 0: return float((colour >> 24) & 0xFF) / 255.0f;
    case 1: return float(colour & 0xFF) / 255.0f;
    case 2: return float((colour >> 8) & 0xFF) / 255.0f;
    case 3: return float((colour >> 16) & 0xFF) / 255.0f;
    default: return 0.0f;
  }
}

// ---------------------------------------------------------------------------
// Evaluation stack and paths

namespace {

QBObjectBase** s_stack = nullptr;
int32_t s_stackCount = 0;
int32_t s_stackCapacity = 0;

}  // namespace

void SequenceEvalStack_Push(QBObjectBase* object) {
  // Capacity goes 1, 2, 4, 8, so pushes rarely reallocate; popping keeps the storage.
  if (s_stackCount == s_stackCapacity) {
    s_stackCapacity = s_stackCapacity == 0 ? 1 : s_stackCapacity * 2;
    s_stack = static_cast<QBObjectBase**>(MEM_REALLOC(s_stack, sizeof(QBObjectBase*) * size_t(s_stackCapacity)));
  }
  s_stack[s_stackCount++] = object;
}

void SequenceEvalStack_Pop() {
  if (s_stackCount > 0) --s_stackCount;
}

int32_t SequenceEvalStack_Count() { return s_stackCount; }

void SequenceEvalStack_Clear() {
  if (s_stack) MEM_FREE(s_stack);
  s_stack = nullptr;
  s_stackCount = s_stackCapacity = 0;
}

SequencePath SequenceEvalStack_CopyPath() {
  SequencePath p;
  p.count = s_stackCount;
  if (s_stackCount > 0) {
    p.items = static_cast<QBObjectBase**>(MEM_ALLOC(sizeof(QBObjectBase*) * size_t(s_stackCount)));
    std::memcpy(p.items, s_stack, sizeof(QBObjectBase*) * size_t(s_stackCount));
  }
  return p;
}

void SequencePath_Free(SequencePath& path) {
  if (path.items) MEM_FREE(path.items);
  path.items = nullptr;
  path.count = 0;
}

uint32_t SequencePath_Hash(const SequencePath& path) {
  uint32_t h = 0;
  for (int32_t i = 0; i < path.count; ++i) {
    // The 32-bit value of the reference: its low word on 64-bit.
    const uint32_t v = uint32_t(reinterpret_cast<uintptr_t>(path.items[i]));
    // The shift depends on the position, so the same objects in another order usually hash
    // differently. Entry 0 has s = 7 and mixes v << 24 with v >> 7; the modulo keeps both shifts
    // within 0 to 31, where they are defined.
    const uint32_t s = uint32_t(i + 7) % 32u;
    h ^= (v << (31 - s)) | (v >> s);
  }
  return h;
}

bool SequencePathKey::Equal(const SequencePath& a, const SequencePath& b) {
  if (a.count != b.count) return false;
  for (int32_t i = 0; i < a.count; ++i)
    if (a.items[i] != b.items[i]) return false;
  return true;
}

bool SequencePath_Equal(SequencePath a, SequencePath b) {
  const bool equal = SequencePathKey::Equal(a, b);
  // The structs are copies but their blocks are the caller's, so the caller must not use or free
  // either path afterwards, and a and b must not share a block.
  SequencePath_Free(a);
  SequencePath_Free(b);
  return equal;
}
