// The bytecode interpreter's frame, call record and try record, and the two
// entries through which the script object library reaches the interpreter:
// running a code entry's bytecode and leaving a script call inside a frame.
// The library's throw walks these frames to find a try handler; its try
// hooks hang try records on the running call.
#pragma once

#include <cstdint>

#include "Files/Code/Code.h"
#include "Files/Code/RValue.h"

class CInstance;
class QBObjectBase;
struct VMFastStep;

// The first word of every call record; any other value means a corrupt frame.
constexpr uint32_t VM_CALL_RECORD_GUARD = 0xAABBCCDD;

// One row of a code entry's line table (the frame's line table is an array of
// them in offset order, ended by a row with offset -1): the instructions from
// `offset` on belong to `line` of the named debug unit, whose text is `text`.
struct VMLineEntry {
  int32_t offset;
  int32_t line;
  const char* name;
  const char* text;
};

// One active try statement of a script call.
struct VMTryRecord {
  VMTryRecord* previous = nullptr;  // the next older record of the same call
  int32_t stackOffset = 0;          // value-stack position of the try, from the block base
  int32_t catchOffset = -1;         // bytecode offset of the catch code; -1: none
  int32_t finallyOffset = -1;       // bytecode offset of the finally code; -1: none
};

// What a script call keeps of its caller, right below its arguments on the
// value stack (pointers widened on this platform).
// (The caller's line table, source and name follow from its code entry.)
struct VMCallRecord {
  uint32_t guard = VM_CALL_RECORD_GUARD;
  int32_t callerPC = 0;
  int32_t callerSpare = 0;
  int32_t callerArgCount = 0;
  int32_t callerRecordOffset = -1;  // from the block end; -1: none
  int32_t callerLocalsBorrowed = 0;
  int32_t callerArgsOffset = 0;
  // The decode count of the caller's steps when it called from the fast loop
  // (see returnStep): they are still current while the count is.
  uint32_t callerEpoch = 0;
  // (The next four in the frame's order of the same fields, so that a call
  // and a return copy them whole.)
  QBObjectBase* callerLocals = nullptr;
  CInstance* callerSelf = nullptr;
  CInstance* callerOther = nullptr;
  CCode* callerCode = nullptr;
  VMBuffer* callerVM = nullptr;  // null in the top-level record of an activation
  VMTryRecord* tryChain = nullptr;  // the newest try record of this call
  // The caller's decoded step to return to, for a call entered from the
  // interpreter's fast loop (its record has a caller VM); null otherwise.
  VMFastStep* returnStep = nullptr;
};

// One running activation of the interpreter; the script calls made inside it
// are stacked in it (callDepth of them), each with its call record.
struct VMFrame {
  VMFrame() = default;
  // A frame on a stack block. (Built with some fields given, the frame is
  // written with plain stores: a clear of the whole record compiles to a
  // string instruction whose start-up costs more than a short event's run.)
  VMFrame(uint8_t* block, int32_t size, CInstance* selfInstance, CInstance* otherInstance)
      : stackBlock(block), self(selfInstance), other(otherInstance), stackSize(size), tags(block + size) {}

  VMFrame* child = nullptr;
  VMFrame* parent = nullptr;  // the frame that was running when this one started
  uint8_t* stackBlock = nullptr;
  // 0: the frame frees its locals object; above 0: it outlives the frame;
  // -1: not made yet (see VM_FrameLocals).
  int32_t localsBorrowed = 0;
  QBObjectBase* locals = nullptr;
  CInstance* self = nullptr;
  CInstance* other = nullptr;
  // With self and other, the objects a decoded step's place names by their
  // offsets in the frame (VMFastStep::placeAt): the global object as the
  // fast loop read it last (at each reload), and none.
  QBObjectBase* globalObject = nullptr;
  CInstance* noObject = nullptr;
  CCode* code = nullptr;
  RValue* args = nullptr;
  int32_t argCount = 0;
  const uint8_t* bytecode = nullptr;
  VMCallRecord* callRecord = nullptr;  // the record of the running call
  VMBuffer* vm = nullptr;
  const char* codeName = nullptr;
  const void* lineTable = nullptr;
  const char* sourceText = nullptr;
  int32_t stackSize = 0;
  int32_t pc = 0;             // byte offset of the next instruction
  int32_t preparedIndex = 0;  // index of the next instruction in the handler array
  int32_t callDepth = 0;      // script calls nested inside this activation
  int32_t codeLength = 0;
  int32_t currentOffset = 0;
  VMHandler* handlers = nullptr;
  int32_t* offsetMap = nullptr;  // byte offset / 4 -> instruction index
  RValue* result = nullptr;      // where "ret" at depth 0 leaves the activation's value
  // While a built-in runs: where its arguments lie on the value stack (the
  // routine may be handed a copy moved for alignment); null otherwise.
  const uint8_t* builtinArgs = nullptr;
  // One byte per 4 stack bytes: 1 where a whole value written by the
  // interpreter starts. Only such positions are ever read as values, so
  // bytecode that misdeclares its stack entries cannot forge a value.
  uint8_t* tags = nullptr;
  // The lowest stack position the run has reached in its first block: the
  // block goes back to the pool with its tags cleared from a margin below it.
  uint8_t* lowWater = nullptr;
  // Set when a suppressed error ended the activation: every script call in
  // it is left, its stack released, before the run returns.
  bool ending = false;
  // Set while the fast loop runs code it entered or returned to without
  // writing the fields that follow from `code` (bytecode, codeLength,
  // handlers, offsetMap, codeName, lineTable, sourceText), nor callRecord,
  // args, argCount and the script argument context: the loop keeps those
  // itself and writes them all before anything else can look at the frame.
  bool codeStale = false;
};

// Says that a word of some code block's bytecode was rewritten in place (a
// breakpoint set or cleared): blocks are decoded again before they run on.
void VM_CodePatched();
// Frees a block's decoded steps and the string records they hold.
void VM_FreeFastSteps(VMBuffer* vm);

// The frame being run; null while no bytecode runs.
extern VMFrame* g_VMCurrentFrame;

// The locals object of the frame's running code; code whose bytecode never
// reaches it gets it made here, when something else asks for it first.
QBObjectBase* VM_FrameLocals(VMFrame* frame);

// Leaves the running script call of the frame (its guard checked), returning
// to the calling script within the same frame; gives the stack position to
// continue from. The frame's call depth drops by one.
uint8_t* VM_PopFrame(VMFrame* frame);
// Enters a bytecode script whose code has a prepared handler array, with
// `argc` arguments at sp already checked to be values, as a call inside the
// frame; gives the callee's stack start (sp itself when the stack could not
// grow).
uint8_t* VM_EnterScriptChecked(CCode* code, int32_t argc, uint8_t* sp, VMFrame* frame);
// Makes sure at least 1 KB of the frame's value stack is free below sp,
// moving the stack to a larger block when needed; gives the moved sp.
uint8_t* VM_GrowStack(uint8_t* sp, VMFrame* frame);

// Runs a code entry's bytecode in a new frame with the given locals object and
// arguments, leaving its return value in the result.
void VM_ExecCode(CCode* code, CInstance* self, CInstance* other, RValue* result, QBObjectBase* locals, int32_t argc,
                 RValue* args, void* unused, QBObjectBase* argumentsObject);
