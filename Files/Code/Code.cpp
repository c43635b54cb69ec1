// Code entries, the code table and running an entry.
#include "Files/Code/Code.h"

#include <cstring>

#include "Files/Code/CodeChunks.h"
#include "Files/Code/CodeDebugLines.h"
#include "Files/Code/Function.h"
#include "Files/Code/VMFrame.h"
#include "Platform/Profiler.h"
#include "Files/Script/Script.h"
#include "Platform/EngineSettings.h"
#include "Platform/MemoryManager.h"

bool g_CompiledMode = true;
CCode* g_pFirstCode = nullptr;
int32_t g_TotalCodeBlocks = 0;

namespace {

constexpr uint32_t kTopBit = 0x80000000u;

CCode** s_table = nullptr;
int32_t s_length = 0;
int32_t s_capacity = 0;

// Operand bytes of an instruction word: bit 30 says one follows, bits 16-19 its type.
int32_t OperandSize(uint32_t word) {
  if (!(word & (1u << 30))) return 0;
  uint32_t type = (word >> 16) & 0xF;
  if (type == 0 || type == 3) return 8;
  if (type <= 7) return 4;
  return 0;
}

}  // namespace

VMBuffer::~VMBuffer() {
  if (m_pHandlers) MEM_FREE(m_pHandlers);
  if (m_pOffsetMap) MEM_FREE(m_pOffsetMap);
  VM_FreeFastSteps(this);
  VM_CodePatched();  // no decoded step may keep pointing at this block
  if (m_ownsBuffer && m_pBuffer) MEM_FREE(m_pBuffer);
}

// Whether an instruction can read or write the locals object of the code
// running it: local reads, and variable pushes and pops whose target is the
// locals object, the local or enclosing scopes, an enclosing scope's
// arguments, or a target taken from the stack (which could be any of them).
static bool ReachesLocals(uint32_t word, uint32_t ref, bool hasRef) {
  const uint32_t opcode = (word >> 24) & 0x1F;
  if (opcode == 1) return true;
  if (opcode != 0 && opcode != 5) return false;
  const uint32_t type1 = (word >> 16) & 0xF;
  if (opcode == 0 ? type1 != 5 : (type1 != 5 && type1 != 2)) return false;
  if (hasRef && !(ref & 0x20000000u)) return true;  // the target is popped
  if (hasRef && (ref & 0x40000000u)) return false;  // an instance id
  const int32_t target = int16_t(word & 0xFFFF);
  const int32_t id = hasRef ? int32_t(ref & 0x07FFFFFF) : -1;
  switch (target) {
    case -7:
    case -8:
    case -11:
    case -12:
      return true;
    case -13:
      return ((id >> 8) & 0xFF) != 0;
    default:
      return false;
  }
}

// Whether an instruction names a local of the running code by the id a
// compiler gives it: a local read, or a push or pop of the locals object's
// variable, of an id from 100000 up.
static bool NamesCompilerLocal(uint32_t word, uint32_t ref, bool hasRef) {
  const uint32_t opcode = (word >> 24) & 0x1F;
  if (!hasRef || int32_t(ref & 0x07FFFFFF) < 100000) return false;
  if (opcode == 1) return true;
  return (opcode == 0 || opcode == 5) && (ref & 0x60000000u) == 0x20000000u && int16_t(word & 0xFFFF) == -7;
}

void VMBuffer::Prepare() {
  if (m_pHandlers || !m_pBuffer || m_size <= 0) return;
  const int32_t length = m_size & ~3;
  auto wordAt = [this](int32_t o) {
    uint32_t w;
    std::memcpy(&w, m_pBuffer + o, 4);
    return w;
  };
  // 1. Count the instructions; an operand that runs past the block ends the walk.
  int32_t count = 0;
  for (int32_t o = 0; o + 4 <= length;) {
    int32_t next = o + 4 + OperandSize(wordAt(o));
    if (next > length) break;
    ++count;
    o = next;
  }
  // 2. The handler array and the offset map, zeroed.
  m_pHandlers = static_cast<VMHandler*>(MEM_ALLOC_CLEAR(sizeof(VMHandler) * size_t(count + 1)));
  m_pOffsetMap = static_cast<int32_t*>(MEM_ALLOC_CLEAR(sizeof(int32_t) * size_t(length / 4 + 1)));
  m_instructionCount = count;
  // 3. Number the instructions and pick their handlers.
  int32_t o = 0;
  bool usesLocals = false, localIds = false;
  for (int32_t n = 0; n < count; ++n) {
    uint32_t word = wordAt(o);
    int32_t operand = OperandSize(word);
    uint32_t opcode = (word >> 24) & 0x1F;
    uint32_t type1 = (word >> 16) & 0xF;
    uint32_t type2 = (word >> 20) & 0xF;
    VMHandler h = g_VMHandlers.byOpcode[opcode];
    if (opcode == 5 && type1 == 5 && type2 == 5 && int16_t(word & 0xFFFF) == -7 && operand) {
      h = g_VMHandlers.popLocal;
    } else if (opcode == 7 && ((word >> 8) & 0xF) == 0 && ((word >> 16) & 0xFF) == 0x52) {
      h = g_VMHandlers.convInt32ToVar;
    } else if (opcode == 25 && type1 == 2 && operand >= 4) {
      int32_t id;
      std::memcpy(&id, m_pBuffer + o + 4, 4);
      if (id < 100000) h = g_VMHandlers.callBuiltin;
      else if (id >= 500000 || id == 499999) h = g_VMHandlers.callGeneral;
      else h = g_VMHandlers.callScript;
    }
    if (!usesLocals) usesLocals = ReachesLocals(word, operand >= 4 ? wordAt(o + 4) : 0, operand >= 4);
    if (!localIds) localIds = NamesCompilerLocal(word, operand >= 4 ? wordAt(o + 4) : 0, operand >= 4);
    m_pOffsetMap[o / 4] = n;
    m_pHandlers[n] = h;
    o += 4 + operand;
  }
  m_usesLocals = usesLocals;
  m_localIds = localIds;
}

CCode::CCode(int32_t index, bool flag) {
  m_index = int32_t(uint32_t(index) & ~kTopBit);
  if (g_CompiledMode) {
    if (const CompiledEventEntry* e = CompiledGame_Event(m_index)) {
      m_name = e->name;
      m_compiled = e;
    }
    m_source = "";
  } else {
    m_source = "";
  }
  // No compiled function: the entry runs its bytecode in the interpreter.
  if (!m_compiled && Code_LoadBytecode(this)) Code_AttachDebugLines(this);
  m_text = m_source;
  m_count = 1;
  m_kind = flag ? 2 : 1;
  if (!(uint32_t(index) & kTopBit)) {
    m_pNext = g_pFirstCode;
    g_pFirstCode = this;
    ++g_TotalCodeBlocks;
  } else {
    m_unlisted = 1;
  }
}

CCode::~CCode() {
  if (!m_unlisted) {
    for (CCode** p = &g_pFirstCode; *p; p = &(*p)->m_pNext) {
      if (*p == this) {
        *p = m_pNext;
        --g_TotalCodeBlocks;
        break;
      }
    }
  }
  RValue_Free(&m_value);
  delete m_pVM;
  delete m_pVMDebugInfo;
  Code_FreeDebugLines(this);
}

int32_t Code_Add(int32_t index, bool flag) {
  if (s_length >= s_capacity) {
    int32_t capacity = (s_capacity * 3 + 1) / 2;
    if (capacity <= s_length) capacity = CompiledGame_EventCount();
    if (capacity <= s_length) capacity = s_length + 1;
    s_table = static_cast<CCode**>(MEM_REALLOC(s_table, sizeof(CCode*) * size_t(capacity)));
    s_capacity = capacity;
  }
  s_table[s_length] = (index != -1) ? new CCode(index, flag) : nullptr;
  return s_length++;
}

CCode* Code_Get(int32_t tableIndex) {
  return (tableIndex >= 0 && tableIndex < s_length) ? s_table[tableIndex] : nullptr;
}

int32_t Code_GetCount() { return s_length; }

void Code_Free() {
  for (int32_t i = 0; i < s_length; ++i) delete s_table[i];
  if (s_table) MEM_FREE(s_table);
  s_table = nullptr;
  s_length = 0;
  s_capacity = 0;
}

void Code_Finalize() {}

bool Code_Execute(CInstance* self, CInstance* other, CCode* code, RValue* result, int) {
  if (!g_CodeExecutionEnabled) return true;
  if (!code || code->m_kind <= 0) return true;
  if (code->m_kind == 1 || code->m_kind == 2) {
    ProfilerScope section(PROFILE_CODE, code->m_index);
    if (code->m_compiled && code->m_compiled->function) {
      code->m_compiled->function(self, other, result, 0, nullptr);
    } else if (code->m_pVM && code->m_pVM->m_size > 0) {
      // No compiled function: the bytecode runs in the interpreter.
      VM_ExecCode(code, self, other, result, nullptr, g_ScriptArgContext.count, g_ScriptArgContext.args, nullptr,
                  nullptr);
    }
  } else if (code->m_kind == 3) {
    RValue_Clear(result);
    RValue_Copy(result, &code->m_value);
  }
  return true;
}

bool Code_ExecuteChecked(CInstance* self, CInstance* other, CCode* code, RValue* result, int flag) {
  return Code_Execute(self, other, code, result, flag);
}

bool Code_ExecuteScript(CInstance* self, CInstance* other, CCode* code, RValue* result, int flag) {
  return Code_Execute(self, other, code, result, flag);
}
