// The interpreter's with-blocks ("pushenv" / "popenv"): the instances are
// gathered by the with-iteration the run loop installs (g_VMWith, the one that
// compiled code uses); the iterator itself is kept beside the value stack and
// the stack holds a checked 12-byte record {marker, record number, 0}, so a
// malformed "popenv" can only be refused.
#include <vector>

#include "Files/Code/Error.h"
#include "Files/Code/VM_ExecInternal.h"
#include "Files/Code/VM_With.h"

namespace {

// Before the run loop's set-up: no instances to visit.
int32_t VisitNothing(WithIterator* it, CInstance** self, CInstance** other, const RValue*) {
  *it = WithIterator{*self, *other, nullptr, nullptr};
  return 0;
}
bool NoNext(WithIterator*, CInstance**) { return false; }
void PutBack(WithIterator* it, CInstance** self, CInstance** other) {
  *self = it->savedSelf;
  *other = it->savedOther;
}

constexpr uint32_t kWithMarker = 0x57495448;

struct WithEntry {
  VMFrame* frame;
  WithIterator it;
};
std::vector<WithEntry>& s_with = *new std::vector<WithEntry>();  // never destroyed

uint8_t* PushRecord(uint8_t* sp, VMFrame* f, const WithIterator& it) {
  s_with.push_back({f, it});
  sp -= 12;
  VM_Store(sp, kWithMarker);
  VM_Store(sp + 4, uint32_t(s_with.size() - 1));
  VM_Store<uint32_t>(sp + 8, 0);
  return sp;
}

// The entry of the record at sp, or null (reported) when sp holds none of this frame's.
WithEntry* RecordAt(uint8_t* sp, VMFrame* f) {
  if (!VM_CheckPop(sp, 12, f)) return nullptr;
  const uint32_t index = VM_Load<uint32_t>(sp + 4);
  if (VM_Load<uint32_t>(sp) != kWithMarker || index + 1 != s_with.size() || s_with[index].frame != f) {
    VM_Error(f, "DoPopEnv :: no with-block record on the stack");
    return nullptr;
  }
  return &s_with[index];
}

}  // namespace

VMWithAccess g_VMWith = {&VisitNothing, &NoNext, &PutBack};

// Ends the with-blocks a frame left open (an exit or an exception inside a body).
void VM_WithEndFrame(VMFrame* f) {
  while (!s_with.empty() && s_with.back().frame == f) {
    CInstance* self = nullptr;
    CInstance* other = nullptr;
    g_VMWith.end(&s_with.back().it, &self, &other);
    s_with.pop_back();
  }
}

uint8_t* VM_DoPushEnv(uint32_t word, uint8_t* sp, const uint8_t*, VMFrame* f) {
  const int64_t popenvAt = int64_t(f->currentOffset) + 4 * int64_t(int32_t(word << 9) >> 9);
  RValue target;
  RValue_SetUndefined(&target);
  if (word & 0x00800000u) {
    if (!VM_CheckPop(sp, 16, f)) return sp;
    target = VM_Load<RValue>(sp);
    sp += 16;
    if (target.Kind() != VALUE_OBJECT || !target.pObj) {
      VM_Forget(sp - 16);
      RValue_Free(&target);
      VM_Error(f, "FOo");
      return sp;
    }
  } else {
    if (!VM_CheckPop(sp, 4, f)) return sp;
    const int32_t t = VM_Load<int32_t>(sp);
    sp += 4;
    if (t == -9) {
      if (!VM_CheckPop(sp, 16, f)) return sp;
      target = VM_Load<RValue>(sp);
      sp += 16;
      const uint32_t k = target.Kind();
      if (k != VALUE_OBJECT && k != VALUE_REAL && k != VALUE_STRING && k != VALUE_INT32 && k != VALUE_INT64 &&
          k != VALUE_BOOL) {
        VM_Forget(sp - 16);
        RValue_Free(&target);
        Error_Report("invalid with reference");
        return sp;
      }
    } else if (t == -7 || t == -5) {
      VM_Error(f, t == -7 ? "Cannot use local in with statement" : "Cannot use global in with statement");
      return sp;
    } else {
      RValue_SetReal(&target, t);
    }
  }
  WithIterator it{};
  const int32_t count = g_VMWith.begin(&it, &f->self, &f->other, &target);
  RValue_Free(&target);
  if (count <= 0) {
    g_VMWith.end(&it, &f->self, &f->other);
    VM_JumpTo(f, popenvAt + 4);  // the body does not run
    return sp;
  }
  return PushRecord(sp, f, it);
}

bool VM_PopEnvRepeat(uint8_t* sp, const uint8_t* floor, VMFrame* f) {
  if (sp + 12 > floor || VM_Load<uint32_t>(sp) != kWithMarker) return false;
  const uint32_t index = VM_Load<uint32_t>(sp + 4);
  if (index + 1 != s_with.size() || s_with[index].frame != f) return false;
  return g_VMWith.next(&s_with[index].it, &f->self);
}

uint8_t* VM_DoPopEnv(uint32_t word, uint8_t* sp, const uint8_t*, VMFrame* f) {
  WithEntry* e = RecordAt(sp, f);
  if (!e) return sp;
  if (((word >> 16) & 0xFF) != 0xF0) {
    if (g_VMWith.next(&e->it, &f->self)) {
      VM_JumpTo(f, int64_t(f->currentOffset) + 4 * int64_t(int32_t(word << 9) >> 9));
      return sp;
    }
  }
  g_VMWith.end(&e->it, &f->self, &f->other);
  s_with.pop_back();
  return sp + 12;
}
