// Breakpoints and code the debugger sends: the watchpoint table (256
// patched instruction words), the set-breakpoints command, what happens at a
// break instruction, and linking and evaluating breakpoint conditions and
// watch expressions against the running game.
//
// A breakpoint is accepted only at the start of an instruction inside the
// bytecode of a loaded code block; any other address is ignored.
#include <cstring>
#include <string>
#include <vector>

#include "Files/Code/Code.h"
#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Code/GC.h"
#include "Files/Code/QBObject.h"
#include "Files/Code/RefString.h"
#include "Files/Code/VM.h"
#include "Files/Code/VMFrame.h"
#include "Files/Code/VariableNames.h"
#include "Files/Debug/Debug_Connection.h"
#include "Files/Debug/Debug_NetworkInterface.h"
#include "Files/Debug/Debug_Packet.h"
#include "Platform/Profiler.h"
#include "Files/Instance/Instance.h"
#include "Files/Object/Object.h"
#include "Platform/EngineSettings.h"
#include "Platform/MemoryManager.h"

namespace {
// Keeps the debugger's breakpoints by swapping instruction words for DEBUG_BREAK_WORD, and runs
// bytecode the debugger sends. Adding a breakpoint only records it with the word it covers;
// Debug_WatchpointsUpdate writes the break words and Debug_SnapshotWatchpoints takes them out
// again. Debug_Break handles a hit, and may first evaluate the entry's condition. Conditions and
// watches share one path: LinkBlock resolves names to this game's ids, then EvaluateLinked runs
// the result in the current VM frame.
constexpr int32_t kWatchpoints = 256;

struct Watchpoint {
  uint8_t* address = nullptr;  // null: free
  // The instruction word found at the address when the breakpoint was added.
  uint32_t saved = 0;
  // The condition as it was sent, still unlinked; empty means that a hit stops without a test.
  std::vector<uint8_t> condition;
};
Watchpoint s_table[kWatchpoints];
CInstance* s_dummy = nullptr;

// Copied bytewise, so the pointer needs no alignment.
uint32_t WordAt(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
// A word written into bytecode: the interpreter decodes the blocks again.
void PutWord(uint8_t* p, uint32_t v) {
  std::memcpy(p, &v, 4);
  VM_CodePatched();
}

Watchpoint* Find(const uint8_t* address) {
  // Free entries hold null, so a null address would otherwise match one of them.
  if (!address) return nullptr;
  for (Watchpoint& w : s_table)
    if (w.address == address) return &w;
  return nullptr;
}

// The code block whose bytecode holds the address at an instruction start.
bool IsInstructionStart(const uint8_t* address) {
  auto check = [&](CCode* code) {
    VMBuffer* vm = code ? code->m_pVM : nullptr;
    if (!vm || !vm->m_pBuffer || vm->m_size < 4) return false;
    // Comes before any read through the address. The size is rounded down to whole words: with
    // m_size 10 only offsets below 8 pass.
    if (address < vm->m_pBuffer || address >= vm->m_pBuffer + (vm->m_size & ~3)) return false;
    // The offset map may not exist until the block has been prepared.
    if (!vm->m_pHandlers) vm->Prepare();
    if (!vm->m_pOffsetMap) return false;
    const int64_t offset = address - vm->m_pBuffer;
    if (offset & 3) return false;
    // A map entry of 0 marks a word where no instruction starts. Offset 0 is accepted without
    // asking the map.
    return offset == 0 || vm->m_pOffsetMap[offset / 4] != 0;
  };
  for (CCode* c = g_pFirstCode; c; c = c->m_pNext)
    if (check(c)) return true;
  for (int32_t i = 0; i < Code_GetCount(); ++i)
    if (check(Code_Get(i))) return true;
  return false;
}

// Stands in for self or other when no frame supplies them. It is made on first use, kept from then
// on and published through g_GCDebuggerInstance.
CInstance* DummyInstance() {
  if (!s_dummy) {
    const int32_t internal = ObjectRegistry_InternalIndex();
    s_dummy = new CInstance(0, 0, 0, internal >= 0 ? internal : 0, false);
    g_GCDebuggerInstance = s_dummy;
  }
  return s_dummy;
}

// A code block the debugger sent, linked: bytecode with its fix-ups applied
// and its string constants.
struct LinkedBlock {
  std::vector<uint8_t> bytecode;
  std::vector<std::string> strings;
};

// The fix-up of the word at offset + 4 (variables, functions) or offset - 4
// (strings): the whole 8 bytes around must lie inside the bytecode.
bool FixupInside(uint32_t offset, size_t size) { return offset >= 4 && uint64_t(offset) + 8 <= size; }

// Reads, in this order, the text, the bytecode, the variable fix-ups, the function fix-ups, the
// strings and the string pushes. A fix-up outside the bytecode fails the block, but reading goes
// on so that the reader stands at the next item afterwards. Sent counts are not trusted: the loops
// end once the reader runs short.
bool LinkBlock(DebugReader& r, LinkedBlock* out) {
  r.CountString();  // the expression's text
  const uint32_t size = r.U32();
  const uint8_t* bytes = r.Bytes(size);
  if (r.Short() || (size && !bytes)) return false;
  out->bytecode.assign(bytes, bytes + size);
  std::vector<uint8_t>& code = out->bytecode;
  bool ok = true;
  const uint32_t variables = r.U32();
  for (uint32_t v = 0; v < variables && !r.Short(); ++v) {
    const std::string name = r.CountString();
    const uint32_t uses = r.U32();
    for (uint32_t k = 0; k < uses && !r.Short(); ++k) {
      const uint32_t scope = r.U32();
      const uint32_t offset = r.U32();
      if (r.Short()) break;
      // With 16 bytes of code, offset 8 is the last that fits, since 8 + 8 = 16; offset 12 is
      // refused.
      if (!FixupInside(offset, code.size())) {
        ok = false;
        continue;
      }
      uint8_t* at = code.data() + offset + 4;
      const int id = Code_Variable_Lookup(name.c_str(), int(scope));
      // The top five bits of the operand stay and the lower 27 take the id: 0xA0000000 with id
      // 100005 becomes 0xA00186A5.
      PutWord(at, (WordAt(at) & 0xF8000000u) | (uint32_t(id) & 0x07FFFFFFu));
    }
  }
  const uint32_t functions = r.U32();
  for (uint32_t f = 0; f < functions && !r.Short(); ++f) {
    const std::string name = r.CountString();
    const uint32_t uses = r.U32();
    int32_t id = -1;
    // An unknown function does not fail the link; its calls get -1 as their id.
    if (!Code_Function_Find(name.c_str(), &id)) id = -1;
    for (uint32_t k = 0; k < uses && !r.Short(); ++k) {
      const uint32_t offset = r.U32();
      if (r.Short()) break;
      if (!FixupInside(offset, code.size())) {
        ok = false;
        continue;
      }
      PutWord(code.data() + offset + 4, uint32_t(id));
    }
  }
  const uint32_t strings = r.U32();
  for (uint32_t s = 0; s < strings && !r.Short(); ++s) out->strings.push_back(r.CountString());
  const uint32_t pushes = r.U32();
  for (uint32_t p = 0; p < pushes && !r.Short(); ++p) {
    const uint32_t offset = r.U32();
    if (r.Short()) break;
    if (!FixupInside(offset, code.size())) {
      ok = false;
      continue;
    }
    // Here the word before the offset is replaced, whereas variables and functions patch the word
    // after it.
    PutWord(code.data() + offset - 4, 0xC0070000u);
  }
  return ok && !r.Short();
}

// Runs linked bytecode with errors marking the evaluation as failed.
// About a million branches: far more than any watch expression takes.
constexpr uint32_t kSentCodeBranches = 1u << 20;

// Runs the block in a temporary CCode with the self, other and locals of the current frame, so an
// expression sees what the running script sees. Returns false when the code raises an error or
// throws, and the result is then a fixed message.
bool EvaluateLinked(const LinkedBlock& block, RValue* result) {
  RValue_SetUndefined(result);
  if (block.bytecode.size() < 4) return false;
  CInstance* self = nullptr;
  CInstance* other = nullptr;
  QBObjectBase* locals = nullptr;
  if (const VMFrame* f = g_VMCurrentFrame) {
    self = f->self;
    other = f->other;
    locals = f->locals;
  }
  if (!self) self = DummyInstance();
  if (!other) other = DummyInstance();
  CCode code(int32_t(0xFFFFFFFFu), false);
  code.m_name = "watch";
  auto* vm = new VMBuffer();
  vm->m_size = int32_t(block.bytecode.size());
  vm->m_pBuffer = static_cast<uint8_t*>(MEM_ALLOC(block.bytecode.size()));
  std::memcpy(vm->m_pBuffer, block.bytecode.data(), block.bytecode.size());
  vm->m_ownsBuffer = true;
  code.m_pVM = vm;
  // Stepping, pausing and polling are switched off for the run, so that the evaluation does not
  // stop in the debugger itself. The copy is put back afterwards, after a failure as well.
  const DebugRunControl savedControl = g_DebugRunControl;
  g_DebugRunControl.stepMode = -1;
  g_DebugRunControl.pauseRequested = false;
  g_DebugRunControl.polling = false;
  // The old pointer is kept because evaluations can nest. The new one points into block, which
  // must outlive the run.
  const std::vector<std::string>* savedStrings = g_VMSentStrings;
  g_VMSentStrings = &block.strings;
  bool failed = false;
  {
    ErrorSuppressScope quiet;
    // A watch or a condition that loops for ever must not freeze the game.
    VMBranchBudgetScope budget(kSentCodeBranches);
    // Nothing may escape from here, or the saved strings and run control would not be restored.
    try {
      VM_ExecCode(&code, self, other, result, locals, 0, nullptr, nullptr, nullptr);
    } catch (...) {
      failed = true;
    }
    // Errors that were suppressed instead of thrown count as failures too.
    failed = failed || quiet.Raised();
  }
  g_VMSentStrings = savedStrings;
  g_DebugRunControl = savedControl;
  if (failed) {
    RValue_Clear(result);
    RValue_SetString(result, "Unable to evaluate");
  }
  return !failed;
}
}  // namespace

// ---------------------------------------------------------------------------
// The table.

void Debug_ClearWatchpoints() {
  for (Watchpoint& w : s_table) {
    // The saved word goes back only where the break word still stands; any other word there is
    // left alone.
    if (w.address && WordAt(w.address) == DEBUG_BREAK_WORD) PutWord(w.address, w.saved);
    w = Watchpoint{};
  }
}

bool Debug_AddWatchpoint(uint8_t* address, int32_t conditionSize, const uint8_t* condition) {
  // A second entry for one address is refused, since it could save the break word as if it were
  // the instruction.
  if (!address || Find(address) || !IsInstructionStart(address)) return false;
  for (Watchpoint& w : s_table) {
    if (w.address) continue;
    w.address = address;
    w.saved = WordAt(address);
    // Copied, because the condition points into the packet being read.
    if (conditionSize > 0 && condition) w.condition.assign(condition, condition + conditionSize);
    return true;
  }
  // All 256 entries are taken.
  return false;
}

void Debug_RemoveWatchpoint(uint8_t* address) {
  if (Watchpoint* w = Find(address)) {
    if (WordAt(w->address) == DEBUG_BREAK_WORD) PutWord(w->address, w->saved);
    *w = Watchpoint{};
  }
}

bool Debug_HasWatchpoint(const uint8_t* address) { return Find(address) != nullptr; }

int32_t Debug_WatchpointCount() {
  int32_t n = 0;
  for (const Watchpoint& w : s_table) n += w.address != nullptr;
  return n;
}

// Puts the saved instructions back but keeps the entries, so Debug_WatchpointsUpdate can set the
// breaks again.
void Debug_SnapshotWatchpoints() {
  for (Watchpoint& w : s_table)
    if (w.address) PutWord(w.address, w.saved);
}

void Debug_WatchpointsUpdate() {
  if (Debug_State().breakpointsSuspended) return;
  for (Watchpoint& w : s_table)
    if (w.address) PutWord(w.address, DEBUG_BREAK_WORD);
}

// Applies a list of changes, not a full replacement: entries that are not named stay as they are.
void Debug_SetBreakpoints(DebugReader& r) {
  const uint32_t n = r.U32();
  Debug_State().breakpointsReceived = true;
  for (uint32_t k = 0; k < n && !r.Short(); ++k) {
    const uint64_t address = r.U64();
    const uint32_t set = r.U32();
    uint32_t size = 0;
    const uint8_t* condition = nullptr;
    // The size and condition are present only in layer mode, so each item is 12 bytes without it
    // and at least 16 with it.
    if (g_LayerMode) {
      size = r.U32();
      condition = r.Bytes(size);
    }
    // An item cut short is dropped; those before it have already taken effect.
    if (r.Short()) break;
    auto* at = reinterpret_cast<uint8_t*>(uintptr_t(address));
    // Words are compared by address only until the address is known to lie
    // inside loaded bytecode.
    if (set) Debug_AddWatchpoint(at, int32_t(size), condition);
    else Debug_RemoveWatchpoint(at);
  }
}

// ---------------------------------------------------------------------------
// The break instruction and sent code.

uint32_t Debug_Break(VMFrame* frame, int32_t offset, uint32_t wordThere) {
  uint8_t* address = const_cast<uint8_t*>(frame->bytecode) + offset;
  const Watchpoint* entry = Find(address);
  bool stop = true;
  if (g_LayerMode && entry && !entry->condition.empty()) {
    DebugReader r(entry->condition.data(), int32_t(entry->condition.size()));
    LinkedBlock block;
    RValue result;
    RValue_SetUndefined(&result);
    const bool ok = LinkBlock(r, &block) && EvaluateLinked(block, &result);
    // A condition that cannot be linked or run stops the game rather than being passed over.
    // Otherwise 1 stops and 0 runs on.
    stop = !ok || RValue_ToReal(&result) > 0.5;
    RValue_Free(&result);
  }
  if (stop) CProfiler::SetPaused(true);
  // Done before waiting, so the bytecode holds its real instructions while the debugger looks at
  // it.
  Debug_SnapshotWatchpoints();
  if (stop && DebugConnection_Exists()) Debug_WaitWhilePaused();
  // Set again because waiting can run other code in the VM.
  g_VMCurrentFrame = frame;
  // The saved words were written back above, so the address yields the instruction that the break
  // word covered.
  return wordThere == DEBUG_BREAK_WORD ? WordAt(address) : wordThere;
}

const char* Debug_SentString(int32_t index) { return VM_SentString(index); }

bool Debug_EvaluateBlock(const uint8_t* block, int32_t length, int32_t* consumed, RValue* result) {
  RValue_SetUndefined(result);
  DebugReader r(block, length);
  LinkedBlock linked;
  bool ok = LinkBlock(r, &linked);
  // Reported even when linking failed, so the caller knows how far the block was read.
  if (consumed) *consumed = r.Position();
  if (ok) return EvaluateLinked(linked, result);
  RValue_SetString(result, "Unable to evaluate");
  return false;
}

void Debug_EvaluateWatches(DebugWriter& w, DebugReader& r) {
  const uint32_t n = r.U32();
  // The number of answers goes first but is known only at the end. If five watches are announced
  // and the fourth id is missing, the count becomes 3.
  const size_t at = w.Placeholder();
  uint32_t done = 0;
  for (uint32_t k = 0; k < n && !r.Short(); ++k) {
    const uint32_t id = r.U32();
    if (r.Short()) break;
    LinkedBlock block;
    RValue result;
    RValue_SetUndefined(&result);
    // A watch that fails is still answered under its id, with the message as its value.
    if (!LinkBlock(r, &block) || !EvaluateLinked(block, &result)) {
      RValue_Clear(&result);
      RValue_SetString(&result, "Unable to evaluate");
    }
    w.U32(id);
    Debug_WriteValue(w, &result);
    RValue_Free(&result);
    ++done;
  }
  w.Patch(at, done);
}
