// The checked loop's instruction: the debugger's checks before it (the
// polling update, a met step request or a pause request making it a break),
// then the word decoded through the 32-entry handler table rather than the
// prepared array.
#include "Files/Code/VM.h"
#include "Files/Code/VM_Debugger.h"
#include "Files/Code/VM_ExecInternal.h"
#include "Platform/Timing.h"

namespace {

// The line of a frame's code at a byte offset, from its line table; -1 without one.
int32_t LineAt(const VMFrame* f, int32_t offset) {
  int32_t line = -1;
  if (const auto* row = static_cast<const VMLineEntry*>(f->lineTable))
    for (; row->offset >= 0 && row->offset <= offset; ++row) line = row->line;
  return line;
}

// The debugger's checks before an instruction of the checked loop: the
// polling update, and a met step request or a pause request, which make this
// one execution of the word the break instruction. Gives the word to run.
uint32_t DebuggerChecks(VMFrame* frame, uint32_t word) {
  DebugRunControl& control = g_DebugRunControl;
  if (control.polling) {
    static int32_t s_instructions = 0;
    if (++s_instructions > 20000) {
      s_instructions = 0;
      if (Timing_Now() - control.lastUpdate > 500000) {
        g_VMDebugger->update();
        g_VMCurrentFrame = frame;
      }
    }
  }
  bool met = false;
  if (control.stepMode >= 0 && control.stepMode <= 2 && frame->sourceText) {
    const int32_t line = LineAt(frame, frame->pc);
    if (frame->sourceText != control.stepSource || line != control.stepLine) {
      int32_t depth = 0;
      for (const VMFrame* f = frame; f; f = f->parent) depth += f->callDepth + 1;
      met = control.stepMode == 0 ||
            (depth <= control.stepDepth && (control.stepMode == 1 || frame->sourceText != control.stepSource));
    }
  }
  if (met || control.pauseRequested) {
    control.pauseRequested = false;
    control.stepMode = -1;
    return 0xFF0F0000u;  // break, kind 0
  }
  return word;
}

}  // namespace

void VM_RunChecked(VMFrame* frame, uint8_t** sp) {
  const int32_t pc = frame->pc;
  uint32_t original = VM_Load<uint32_t>(frame->bytecode + pc);
  uint32_t word = DebuggerChecks(frame, original);
  frame->currentOffset = pc;
  // A break (a breakpoint's word or a met request) asks the debugger link,
  // which may hold the game, and then runs the instruction found there.
  const bool atBreak = word >= 0xFF000000u && (word & 0xFFFF) == 0;
  if (atBreak) {
    g_VMCurrentFrame = frame;
    original = g_VMDebugger->atBreak(frame, pc, original);
    word = original;
  }
  frame->pc = pc + 4 + VM_OperandSize(original);
  frame->preparedIndex += 1;
  g_VMCurrentFrame = frame;
  *sp = g_VMHandlers.byOpcode[(word >> 24) & 0x1F](word, *sp, frame->bytecode + pc + 4, frame);
  g_VMCurrentFrame = frame;
  if (atBreak) g_VMDebugger->afterBreak();
}
