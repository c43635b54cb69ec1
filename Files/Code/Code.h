// Code entries: every piece of script code the engine runs (events, scripts,
// creation code) is reached through a CCode. In a compiled game the entry
// takes its function from the compiled game's event table.
#pragma once

#include <cstdint>

#include "Files/Code/CompiledGame.h"
#include "Files/Code/RValue.h"

class CInstance;
class QBObjectBase;

struct VMFrame;
struct VMLineEntry;
struct CodeDebugLines;
// An interpreter handler, as the prepared block stores them: (instruction
// word, stack pointer, pointer just past the word, frame) -> new stack pointer.
using VMHandler = uint8_t* (*)(uint32_t word, uint8_t* sp, const uint8_t* operand, VMFrame* frame);

// The interpreter's handlers that VMBuffer::Prepare puts in a block's handler
// array (null until the interpreter provides them).
struct VMHandlerTable {
  VMHandler byOpcode[32] = {};
  VMHandler popLocal = nullptr;
  VMHandler convInt32ToVar = nullptr;
  VMHandler callBuiltin = nullptr;
  VMHandler callGeneral = nullptr;
  VMHandler callScript = nullptr;
};
extern VMHandlerTable g_VMHandlers;

class VMBuffer {
 public:
  VMBuffer() = default;
  virtual ~VMBuffer();
  VMBuffer(const VMBuffer&) = delete;
  VMBuffer& operator=(const VMBuffer&) = delete;

  // Builds the handler array (one per instruction, plus one) and the offset
  // map (byte offset / 4 -> instruction number, plus one) once.
  void Prepare();

  int32_t m_size = 0;  // bytes
  int32_t m_numLocals = 0;
  int32_t m_args = 0;
  uint8_t* m_pBuffer = nullptr;
  bool m_ownsBuffer = false;  // false when the bytes lie in the loaded game data
  VMHandler* m_pHandlers = nullptr;
  int32_t* m_pOffsetMap = nullptr;
  int32_t m_instructionCount = 0;
  // False when no instruction of the block can reach the locals object of
  // the code running it (the interpreter then makes that object only when
  // something outside the bytecode asks for it).
  bool m_usesLocals = true;
  // True when the block names a local by the id a compiler gives it (100000
  // and up): the locals objects of its runs then serve those ids from their
  // fixed slots (VM_NewLocals).
  bool m_localIds = false;
  // The interpreter's decoded form of the block (its fused steps), made on
  // first run, and the code-patch count it was made at (see VM_CodePatched).
  void* m_pFast = nullptr;
  uint32_t m_fastEpoch = 0;
};

class CCode {
 public:
  // An entry for code index `index` (top bit: keep it off the engine's list);
  // flag 1 makes kind 2, else kind 1.
  CCode(int32_t index, bool flag);
  virtual ~CCode();
  CCode(const CCode&) = delete;
  CCode& operator=(const CCode&) = delete;

  CCode* m_pNext = nullptr;
  int32_t m_kind = 0;   // 1, 2: runnable; 3: constant value; <= 0: nothing to run
  int32_t m_count = 0;
  const char* m_source = nullptr;
  RValue m_value = {{0}, 0, VALUE_UNDEFINED};  // the constant of a kind-3 entry
  VMBuffer* m_pVM = nullptr;
  VMBuffer* m_pVMDebugInfo = nullptr;
  const char* m_text = nullptr;
  const char* m_name = nullptr;
  int32_t m_index = 0;
  const CompiledEventEntry* m_compiled = nullptr;
  int32_t m_unlisted = 0;
  int32_t m_offset = 0;
  uint16_t m_locals = 0;
  uint16_t m_argCount = 0;
  uint32_t m_argFlags = 0;
  QBObjectBase* m_static = nullptr;
  // The interpreter's line table from the debug companion (rows ended by
  // offset -1; null without debug lines), and what owns it; m_source is then
  // the entry's source text.
  const VMLineEntry* m_lines = nullptr;
  CodeDebugLines* m_debugLines = nullptr;
};

// Always set: this engine runs a compiled game.
extern bool g_CompiledMode;
// The engine's list of all entries.
extern CCode* g_pFirstCode;
extern int32_t g_TotalCodeBlocks;

// The code table.
int32_t Code_Add(int32_t index, bool flag);
CCode* Code_Get(int32_t tableIndex);
int32_t Code_GetCount();
// Deletes the entries of the code table and empties it.
void Code_Free();
void Code_Finalize();

// Runs an entry for self and other; errors arrive as the thrown script exception.
bool Code_Execute(CInstance* self, CInstance* other, CCode* code, RValue* result, int flag);
bool Code_ExecuteChecked(CInstance* self, CInstance* other, CCode* code, RValue* result, int flag);
bool Code_ExecuteScript(CInstance* self, CInstance* other, CCode* code, RValue* result, int flag);
