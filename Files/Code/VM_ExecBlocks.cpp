// The value stack's blocks: the pool of 32 KB blocks, growth to larger ones,
// the checks of pops and pushes, the release of the values of a range, and
// the handle table behind the 4-byte string entries with the activation
// levels that made them.
#include <cstring>
#include <vector>

#include "Files/Code/Error.h"
#include "Files/Code/RefString.h"
#include "Files/Code/VM.h"
#include "Files/Code/VM_ExecInternal.h"
#include "Files/Script/Script.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr int32_t kBlockSize = kVMBlockSize;
constexpr int32_t kGrowStep = 16384;
constexpr int32_t kMinFree = kVMMinFree;
constexpr int32_t kMaxStack = 16 << 20;  // a deeper stack is a run-away recursion

// Free 32 KB blocks (a plain array: the blocks stay reachable until exit).
constexpr int kPoolMax = 64;
uint8_t* s_pool[kPoolMax];
int s_poolCount = 0;

// String handles: slot 0 stays empty; freed slots are reused. The tables are
// never destroyed, so strings still held at exit stay reachable.
std::vector<RefString*>& s_strings = *new std::vector<RefString*>(1, nullptr);
std::vector<uint32_t>& s_freeStrings = *new std::vector<uint32_t>();
// The activation nesting level that made each handle, and the handles held:
// a run that ends with more handles held than it began with left strings on
// its stack, and those of its level and deeper are released then.
std::vector<int32_t>& s_stringLevels = *new std::vector<int32_t>(1, 0);
int32_t s_activationLevel = 0;
size_t s_liveStrings = 0;

// Releases the strings that runs of `level` and deeper left in the table.
void ReleaseStringsFrom(int32_t level) {
  for (uint32_t h = 1; h < s_strings.size() && s_liveStrings > 0; ++h)
    if (s_strings[h] && s_stringLevels[h] >= level) VM_StringHandleRelease(h);
}

}  // namespace

uint8_t* VM_TakeBlock() {
  if (s_poolCount > 0) return s_pool[--s_poolCount];
  return static_cast<uint8_t*>(MEM_ALLOC_CLEAR(kBlockSize + kBlockSize / 4));
}

void VM_GiveBlock(uint8_t* block, int32_t size, const uint8_t* low) {
  if (size == kBlockSize && s_poolCount < kPoolMax) {
    ptrdiff_t from = 0;
    if (low && low >= block && low <= block + kBlockSize) from = ((low - block) - kMinFree) / 4;
    if (from < 0) from = 0;
    // No stale values for the next run: cleared from the end of the tags in
    // 64-byte steps (the last may reach below `from`, where the tags are
    // clear already; the tags' length is a multiple of 64). A memset of this
    // unknown length compiles to a string instruction that costs more than a
    // short event's whole run.
    uint8_t* const tags = block + kBlockSize;
    const uint8_t* const stop = tags + from;
    for (uint8_t* p = tags + kBlockSize / 4; p > stop;) {
      p -= 64;
      const uint64_t zero[8] = {};
      std::memcpy(p, zero, 64);
      __asm__ volatile("" : : "r"(p));  // kept a loop of stores, not made a memset again
    }
    s_pool[s_poolCount++] = block;
  } else {
    MEM_FREE(block);
  }
}

uint32_t VM_StringHandleNew(RefString* s) {
  if (!s) return 0;  // no string, no handle: a null one would hold its slot for good
  ++s_liveStrings;
  if (!s_freeStrings.empty()) {
    const uint32_t h = s_freeStrings.back();
    s_freeStrings.pop_back();
    s_strings[h] = s;
    s_stringLevels[h] = s_activationLevel;
    return h;
  }
  s_strings.push_back(s);
  s_stringLevels.push_back(s_activationLevel);
  return uint32_t(s_strings.size() - 1);
}

RefString* VM_StringHandleGet(uint32_t h) { return h < s_strings.size() ? s_strings[h] : nullptr; }

RefString* VM_StringHandleTake(uint32_t h) {
  if (h == 0 || h >= s_strings.size()) return nullptr;
  RefString* s = s_strings[h];
  if (!s) return nullptr;
  s_strings[h] = nullptr;
  s_freeStrings.push_back(h);
  --s_liveStrings;
  return s;
}

void VM_StringHandleRelease(uint32_t h) {
  if (RefString* s = VM_StringHandleTake(h)) RefString_Release(s);
}

VMStringLevel VM_StringLevelEnter() { return {++s_activationLevel, s_liveStrings}; }

void VM_StringLevelLeave(const VMStringLevel& level) {
  if (s_liveStrings > level.live) ReleaseStringsFrom(level.level);
  s_activationLevel = level.level - 1;
}

void VM_ReleaseRange(VMFrame* frame, uint8_t* from, uint8_t* to) {
  if (!frame || !frame->tags || !from || !to) return;
  uint8_t* const base = frame->stackBlock;
  if (from < base) from = base;
  uint8_t* const end = base + frame->stackSize;
  if (to > end) to = end;
  for (uint8_t* p = from; p < to && p + 16 <= end; p += 4) {
    uint8_t* t = frame->tags + ((p - base) >> 2);
    if (*t != 1) continue;
    *t = 0;
    RValue v;
    std::memcpy(&v, p, sizeof v);
    RValue_Free(&v);
  }
}

bool VM_CheckPop(uint8_t* sp, int32_t n, VMFrame* frame) {
  if (sp + n <= VM_StackFloor(frame)) return true;
  VM_Error(frame, "Stack underflow: instruction at %d pops below its frame", frame->currentOffset);
  return false;
}

uint8_t* VM_GrowStackFor(uint8_t* sp, VMFrame* frame, int32_t need) {
  while (sp - frame->stackBlock < need + kMinFree) {
    // Steps of 16 KB at first, then half the size, so deep recursion copies little.
    const int32_t step = frame->stackSize / 2 > kGrowStep ? (frame->stackSize / 2) & ~15 : kGrowStep;
    if (frame->stackSize + step > kMaxStack) {
      VM_Error(frame, "Stack overflow in %s", frame->codeName ? frame->codeName : "<code>");
      return nullptr;
    }
    const int32_t size = frame->stackSize + step;
    auto* block = static_cast<uint8_t*>(MEM_ALLOC_CLEAR(size_t(size) + size_t(size) / 4));
    std::memcpy(block + step, frame->stackBlock, size_t(frame->stackSize));
    std::memcpy(block + size + step / 4, frame->tags, size_t(frame->stackSize) / 4);
    frame->tags = block + size;
    const ptrdiff_t delta = (block + step) - frame->stackBlock;
    frame->callRecord = reinterpret_cast<VMCallRecord*>(reinterpret_cast<uint8_t*>(frame->callRecord) + delta);
    auto inBlock = [&](void* p) {
      auto* b = static_cast<uint8_t*>(p);
      return b >= frame->stackBlock && b <= frame->stackBlock + frame->stackSize;
    };
    if (inBlock(frame->args)) frame->args = reinterpret_cast<RValue*>(reinterpret_cast<uint8_t*>(frame->args) + delta);
    if (inBlock(g_ScriptArgContext.args))
      g_ScriptArgContext.args = reinterpret_cast<RValue*>(reinterpret_cast<uint8_t*>(g_ScriptArgContext.args) + delta);
    VM_GiveBlock(frame->stackBlock, frame->stackSize);
    frame->lowWater = nullptr;  // a grown block is never pooled
    frame->stackBlock = block;
    frame->stackSize = size;
    sp += delta;
    // Try records keep their stack positions from the block base: the old
    // block's contents now start `step` bytes further in.
    for (VMCallRecord* r = frame->callRecord; r;) {
      if (r->guard != VM_CALL_RECORD_GUARD) __builtin_trap();
      for (VMTryRecord* t = r->tryChain; t; t = t->previous) t->stackOffset += step;
      if (!r->callerVM || r->callerRecordOffset < 0) break;
      r = reinterpret_cast<VMCallRecord*>(block + size - r->callerRecordOffset);
    }
  }
  return sp;
}

uint8_t* VM_GrowStack(uint8_t* sp, VMFrame* frame) { return VM_GrowStackFor(sp, frame, 0); }

void VM_CheckArguments(uint8_t* sp, int32_t argc) {
  for (int32_t i = 0; i < argc; ++i) {
    const uint8_t* t = VM_TagOf(sp + 16 * i);
    if (t && *t == 1) continue;
    RValue u;
    RValue_SetUndefined(&u);
    VM_Store(sp + 16 * i, u);
  }
}

bool VM_CheckPush(uint8_t** sp, int32_t n, VMFrame* frame) {
  if (*sp - frame->stackBlock >= n + 64) return true;
  uint8_t* moved = VM_GrowStackFor(*sp, frame, n);
  if (!moved) return false;
  *sp = moved;
  return true;
}
