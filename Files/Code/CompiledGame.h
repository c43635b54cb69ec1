// What the compiled game hands the engine: its descriptor, the tables it
// points to (variable references, built-in references, code ids, event
// functions) and the stack-trace records its event functions keep.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Files/Code/Array.h"
#include "Files/Code/RValue.h"

class CInstance;

// A native event function. The code executor passes five arguments; event
// functions read self and other, script functions the result and arguments too.
using CompiledEvent = void (*)(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** args);

struct CompiledVarRef {
  const char* name;
  int32_t id;  // 100000 + position for the game's variables; -1 until load for built-in variables
};

struct CompiledBuiltinRef {
  const char* name;
  int32_t index;  // the function id once linked; -1 when the name resolves to nothing
};

struct CompiledCodeId {
  const char* name;
  int32_t id;
};

struct CompiledEventEntry {
  const char* name;  // null in the entry that ends the table
  CompiledEvent function;
  CompiledCodeId* codeId;
};

struct StackTraceRecord {
  StackTraceRecord* previous;
  const char* name;
  int32_t line;
};

// The descriptor (nine words; pointers widened on this platform).
struct CompiledGameDescriptor {
  const void* embeddedData;  // null: the data file is read from disk
  uint32_t embeddedSize;
  int32_t instanceVarNameCount;
  int32_t variableCount;
  int32_t eventCount;
  CompiledVarRef** varRefs;          // null-terminated
  CompiledBuiltinRef** builtinRefs;  // null-terminated
  CompiledEventEntry* events;        // eventCount entries, then one with a null name
  StackTraceRecord** stackTraceHead;
};

// Provided by the compiled game (or by a test's fixture game).
using CompiledGameDescribe = void (*)(CompiledGameDescriptor* out);
// The game's own descriptor, defined in game/ (the program links it; the
// engine library does not call it).
void CompiledGame_Describe(CompiledGameDescriptor* out);

// The compiled game's descriptor, or null (tests without a game). Read by the
// loader, code entries, scripts and the error report; kept by its owner until
// the game data is released.
extern CompiledGameDescriptor* g_pCompiledGame;

// Takes a game's descriptor; its event count is cut at the entry whose name is
// null. The game is offered to every data file loaded from now on, and
// attached to the one being run until the loader finds that file is another
// game (CompiledGame_Unbind).
void CompiledGame_Attach(CompiledGameDescriptor* descriptor);
// Forgets the attached and offered game (its tables stay the game's).
void CompiledGame_Detach();
// The offered game attached again: the start of every load.
void CompiledGame_Reattach();
// The data file being run is not the offered game's: nothing compiled is
// attached to it (the game stays offered to the next load).
void CompiledGame_Unbind();

// The event table entry of a code index, or null outside [0, eventCount).
const CompiledEventEntry* CompiledGame_Event(int32_t codeIndex);
int32_t CompiledGame_EventCount();

// The innermost stack-trace record, or null while no compiled code runs.
StackTraceRecord* CompiledGame_StackHead();

// What every compiled function does at entry and exit: pushes its stack-trace
// record and makes the previous record the head again on leaving, also when
// an exception passes.
class StackTraceFrame {
 public:
  explicit StackTraceFrame(const char* name) {
    m_head = g_pCompiledGame ? g_pCompiledGame->stackTraceHead : nullptr;
    m_record.name = name;
    m_record.line = 0;
    m_record.previous = m_head ? *m_head : nullptr;
    if (m_head) *m_head = &m_record;
  }
  ~StackTraceFrame() {
    if (m_head) *m_head = m_record.previous;
  }
  StackTraceFrame(const StackTraceFrame&) = delete;
  StackTraceFrame& operator=(const StackTraceFrame&) = delete;

  void Line(int32_t line) { m_record.line = line; }
  StackTraceRecord& Record() { return m_record; }

 private:
  StackTraceRecord m_record;
  StackTraceRecord** m_head;
};

// The whole entry and exit of a compiled event or script function: its
// stack-trace record, and the current array owner set to its self instance;
// both are put back on leaving, also when an exception passes.
class CompiledFunctionFrame : public StackTraceFrame {
 public:
  CompiledFunctionFrame(const char* name, const void* self) : StackTraceFrame(name), m_owner(Array_OwnerOf(self)) {}

 private:
  ArrayOwnerScope m_owner;
};
