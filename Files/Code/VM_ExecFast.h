// The value helpers of the interpreter's fast loop (VM_Exec.cpp): which kinds
// copy bitwise, the tag writes it makes inside the block, whole-value copies,
// the store into a local, the typed comparison of reals, and the slots of
// locals and of the user variables an object holds itself.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Files/Code/Array.h"
#include "Files/Code/GC.h"
#include "Files/Code/QBObject.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Code/VM_ExecInternal.h"
#include "Files/Code/VM_Variables.h"

namespace vm_fast {

// Kinds whose values hold no reference: copied and dropped bitwise.
inline bool PlainKind(uint32_t k) {
  return k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64 || k == VALUE_BOOL || k == VALUE_UNDEFINED ||
         k == VALUE_UNSET;
}

// PlainKind, less VALUE_UNSET (a variable that holds a value).
inline bool PlainValueKind(uint32_t k) {
  constexpr uint32_t kMask = (1u << VALUE_REAL) | (1u << VALUE_INT32) | (1u << VALUE_INT64) | (1u << VALUE_BOOL) |
                             (1u << VALUE_UNDEFINED);
  return k < 32 && ((kMask >> k) & 1u);
}

// Two kinds both VALUE_REAL, told by one test.
inline bool BothReal(uint32_t a, uint32_t b) {
  static_assert(VALUE_REAL == 0, "two reals are told by one test");
  return (a | b) == VALUE_REAL;
}

// Tag writes of VM_Retag for positions known to lie inside the block, at
// least 12 bytes above its base.
// (Two overlapping 4-byte stores: 0, 0, 0, 1 from t - 3 and 1, 0, 0, 0 from t.)
inline void TagValue(uint8_t* t) {
  const uint32_t below = 0x01000000u, above = 1u;
  static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);
  std::memcpy(t - 3, &below, 4);
  std::memcpy(t, &above, 4);
}
// Copies a value's 16 bytes as two halves: a value is written in halves (the
// payload, then flags and kind), and a whole load of halves stored just
// before waits for them to reach the cache instead of taking them as stored.
inline void CopyValue(void* dst, const void* src) {
  uint64_t low, high;
  std::memcpy(&low, src, 8);
  std::memcpy(&high, static_cast<const uint8_t*>(src) + 8, 8);
  // (Kept in integer registers: the compiler would otherwise join the halves
  // into one 16-byte load, the very wait this avoids.)
  asm("" : "+r"(low), "+r"(high));
  std::memcpy(dst, &low, 8);
  std::memcpy(static_cast<uint8_t*>(dst) + 8, &high, 8);
}
// The write barrier a copy of an object value makes (RValue_Copy's:
// GC_WriteBarrier of the newest barrier container and the object), the call
// made only when it has work to do: an object younger than the container.
inline void CopyBarrier(QBObjectBase* stored) {
  if (!stored || g_GCRootStackCount <= 0) return;
  QBObjectBase* const container = g_GCRootStack[g_GCRootStackCount - 1];
  if (container && stored->m_generation < container->m_generation) GC_WriteBarrier(container, stored);
}
// The work a copy of a value of kind into the stack entry at sp does beyond
// its 16 bytes (those of kinds that NeedsCopyWork), out of line: inlined,
// it spoils the registers and layout of the steps that push.
__attribute__((noinline)) inline void PushCopyWork(uint8_t* sp, const void* from, uint32_t kind) {
  if ((kind & KIND_MASK) == VALUE_STRING) {  // the copied payload gains its reference
    RefString* s;
    std::memcpy(&s, from, 8);
    if (s) RefString_AddRef(s);
    return;
  }
  if ((kind & KIND_MASK) == VALUE_OBJECT || (kind & KIND_MASK) == VALUE_ACCESSOR) {  // the payload as it is
    QBObjectBase* o;
    std::memcpy(&o, from, 8);
    CopyBarrier(o);
    return;
  }
  // The copy's payload and kind are the source's, already in the entry:
  // only its flags can differ (a copied pointer does not own it). (The
  // entry is not loaded back whole from the copy's field-by-field stores.)
  RValue source, v;
  std::memcpy(&source, from, 16);
  RValue_Copy(&v, &source);
  std::memcpy(sp + 8, &v.flags, 4);
}
// A copy of a variable's value into the stack entry at sp (tag t).
// The source may be a stack entry, which is only 4-byte aligned: it is read
// through memcpy.
inline void PushCopy(uint8_t* sp, uint8_t* t, const void* from) {
  uint32_t kind;  // (read before the copy: the test the caller made of it serves)
  std::memcpy(&kind, static_cast<const uint8_t*>(from) + 12, 4);
  CopyValue(sp, from);
  // (A real, the commonest kind, asks no more.)
  if (kind != VALUE_REAL && __builtin_expect(rvalue_detail::NeedsCopyWork(kind), 0)) PushCopyWork(sp, from, kind);
  TagValue(t);
}
inline void TagNone4(uint8_t* t) { std::memset(t - 3, 0, 4); }
inline void TagNone8(uint8_t* t) { std::memset(t - 3, 0, 5); }

// pop.v.v of the value at sp into a local's slot, as its handler stores it,
// when the value and the slot's are plain or strings (a string the slot held
// is released); false, with nothing done, for any other.
inline __attribute__((always_inline)) bool StoreLocal(QBObjectBase* locals, RValue* slot, const uint8_t* sp) {
  const uint32_t kind = VM_Load<uint32_t>(sp + 12), old = slot->kind;
  if (BothReal(kind, old)) [[likely]] {  // the commonest, told first
    g_ArrayIndexContainer = locals;
    Array_LowerIndexError();
    CopyValue(static_cast<void*>(slot), sp);
    return true;
  }
  if (kind == VALUE_UNSET && g_ScriptObjectLibrary) return false;  // the handler raises the error
  const bool plain = PlainKind(kind) && PlainKind(old);
  if (!plain && !((PlainKind(kind) || kind == VALUE_STRING) && (PlainKind(old) || old == VALUE_STRING))) return false;
  g_ArrayIndexContainer = locals;
  Array_LowerIndexError();
  if (plain) {
    CopyValue(static_cast<void*>(slot), sp);
    return true;
  }
  RValue previous;
  CopyValue(&previous, slot);
  CopyValue(static_cast<void*>(slot), sp);  // the entry's reference moves into the slot
  RValue_Free(&previous);
  return true;
}

// A typed comparison of two reals, kinds 1 to 6, with the math epsilon: the
// difference below -e (kind 1), at most e (2), within e (3), not within e
// (4), at least -e (5), above e (6). A NaN difference holds for none, but
// that of two equal infinities is 0. (Branch-free for a kind known only when
// it runs: each kind's four bits say whether it holds for each pair of
// "below -e" and "above e".)
inline int32_t CompareReals(int kind, double lv, double rv) {
  const double d = lv - rv, e = g_MathEpsilon;
  double x = d;
  if (__builtin_expect(std::isnan(d), 0)) {
    if (!(std::isinf(lv) && std::isinf(rv))) return 0;
    x = 0;
  }
  constexpr uint32_t kHolds = 0xC5E13A0;  // kind k's bits at 4k: 1 0xA, 2 0x3, 3 0x1, 4 0xE, 5 0x5, 6 0xC
  const uint32_t below = x < -e, above = x > e;
  return int32_t((kHolds >> (4 * uint32_t(kind) + below + 2 * above)) & 1);
}

// CompareReals of one kind.
template <int kind>
inline int32_t CompareRealsOf(double lv, double rv) {
  const double d = lv - rv, e = g_MathEpsilon;
  double x = d;
  if (__builtin_expect(std::isnan(d), 0)) {
    if (!(std::isinf(lv) && std::isinf(rv))) return 0;
    x = 0;
  }
  if constexpr (kind == 1) return x < -e;
  if constexpr (kind == 2) return x <= e;
  if constexpr (kind == 3) return x >= -e && x <= e;
  if constexpr (kind == 4) return x < -e || x > e;
  if constexpr (kind == 5) return x >= -e;
  return x > e;
}

// Real_TruncInt32 of an element index: the truncation toward zero, and
// INT32_MIN for NaN and for reals outside the int32 range. (On x86-64 the
// hardware conversion, which gives exactly that, with no range tests.)
inline int32_t IndexOfReal(double d) {
#if defined(__SSE2__)
  return _mm_cvttsd_si32(_mm_set_sd(d));
#else
  return Real_TruncInt32(d);
#endif
}

// QBObjectBase::FindSlot, inline: the fixed slots, then the slot map.
[[gnu::always_inline]] inline RValue* FindSlotInline(QBObjectBase* o, int32_t id) {
  if (RValue* fixed = o->FixedSlot(id)) return fixed;
  if (!o->m_yyvarsMap) return nullptr;
  RValue** cell = o->m_yyvarsMap->Find(id);
  return cell ? *cell : nullptr;
}

// The slot FindLocal finds when it is not a fixed one. Out of line, so that
// the fast loop (which is flattened: everything it calls is inlined unless
// it cannot be) keeps the fixed slots' path straight and its registers out of
// the stack instead of holding the map's probe in every step that reads a
// local.
__attribute__((noinline)) inline RValue* FindLocalInMap(QBObjectBase* o, int32_t id) { return FindSlotInline(o, id); }

// FindLocal of locals that may not be made yet (null then), all of it out of
// line: the way of a local that the loop's kept fixed slots do not hold.
__attribute__((noinline)) inline RValue* FindLocalOrNull(QBObjectBase* o, int32_t id) {
  return o ? FindSlotInline(o, id) : nullptr;
}

// QBObjectBase::FindSlot, the fixed slots inline.
inline RValue* FindLocal(QBObjectBase* o, int32_t id) {
  if (RValue* fixed = o->FixedSlot(id)) [[likely]]
    return fixed;
  return FindLocalInMap(o, id);
}

// Cells of user variables found in objects' slot maps, by object and id: an
// entry holds while the object's m_cellStamp is the one it was taken with
// (a record reused by another object, or cells that can have gone away,
// carry another stamp), and only for an object without fixed slots (those
// are found before the map). Entries are only ever a shortcut to what
// FindLocal finds; the interpreter runs on one thread. Stamps start at 1:
// an entry with stamp 0 holds no cell.
struct InstanceCellCache {
  struct Entry {
    const QBObjectBase* who;
    uint64_t stamp;
    RValue* cell;
    int32_t id;
  };
  static constexpr int kBits = 6;
  static uint32_t IndexOf(const QBObjectBase* who, int32_t id) {
    const uint32_t h = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(who) >> 4) * 0x9E3779B1u ^
                       static_cast<uint32_t>(id) * 0x85EBCA6Bu;
    return h >> (32 - kBits);
  }
  Entry entries[1 << kBits] = {};
};
inline InstanceCellCache g_InstanceCells;

// InstanceSlot of an object and id that the entry does not hold: the slot
// found in the object. The entry keeps it when the map holds it and the
// entry was asked for the same object and id last: the first time it only
// notes them, with no stamp (0, which no object has), so that a walk over
// many objects reads no more of each than the lookup does.
__attribute__((noinline)) inline RValue* InstanceSlotFound(QBObjectBase* o, int32_t id,
                                                           InstanceCellCache::Entry& e) {
  RValue* const slot = FindSlotInline(o, id);  // (already out of the loop: the map's probe inline)
  if (!slot) return nullptr;
  if (!o->m_yyvars) {
    if (e.who == o && e.id == id)
      e = {o, o->m_cellStamp, slot, id};
    else
      e = {o, 0, nullptr, id};
  }
  return PlainValueKind(slot->kind) ? slot : nullptr;
}

// The slot of a user variable that an instance (or another object standing
// as self or other) holds itself, when it holds a plain value that a read
// copies as it is and a store may overwrite bitwise; null otherwise (no such
// instance, the variable not made yet or only on the prototype, an array,
// a string, an object or a property).
// (Out of line: inline, it crowds the loop's registers on every other path.)
__attribute__((noinline)) inline RValue* InstanceSlot(CInstance* who, int32_t id) {
  if (!who) return nullptr;
  QBObjectBase* const o = reinterpret_cast<QBObjectBase*>(who);
  InstanceCellCache::Entry& e = g_InstanceCells.entries[InstanceCellCache::IndexOf(o, id)];
  if (!(e.who == o && e.id == id && e.stamp == o->m_cellStamp && !o->m_yyvars)) return InstanceSlotFound(o, id, e);
  RValue* const slot = e.cell;
  return PlainValueKind(slot->kind) ? slot : nullptr;
}

}  // namespace vm_fast
