// Throwing, the handler search over the interpreter's frames, the try hooks,
// error objects and the game's handler of uncaught exceptions.
#include "Files/Code/Function.h"
#include "Files/Javascript/Javascript_Exception.h"

#include <string>

#include "Files/Code/ArgReaders.h"
#include "Files/Code/CompiledCode.h"
#include "Files/Code/Error.h"
#include "Files/Code/GC.h"
#include "Files/Code/QBObject.h"
#include "Files/Code/RefString.h"
#include "Files/Code/VMFrame.h"
#include "Files/Javascript/Javascript_Convert.h"
#include "Files/Javascript/Javascript_Object.h"
#include "Platform/MemoryManager.h"

// Carries a thrown script value to its handler through global state. JS_TryHook puts a record on
// the running call's try chain; JS_ThrowValue stores the value, and JS_ThrowException walks the
// frames outwards, leaves calls without a try and points the first frame that has a handler at its
// catch or finally code. It then returns normally, with the new position left in the frame and in
// these globals. JS_FinishCatch ends the exception, while JS_FinishFinally sends a pending one on.
RValue g_JSPendingException = {{0}, 0, VALUE_UNDEFINED};
bool g_JSExceptionPending = false;
// Goes back to false in JS_ResetExceptionState and when a search finds no handler; JS_FinishCatch
// leaves it alone.
bool g_JSUnwinding = false;
VMFrame* g_JSHandlingFrame = nullptr;
uint8_t* g_JSUnwindStackPosition = nullptr;

QBObjectBase* g_JSErrorPrototype = nullptr;
QBObjectBase* g_JSEvalErrorPrototype = nullptr;
QBObjectBase* g_JSRangeErrorPrototype = nullptr;
QBObjectBase* g_JSReferenceErrorPrototype = nullptr;
QBObjectBase* g_JSSyntaxErrorPrototype = nullptr;
QBObjectBase* g_JSTypeErrorPrototype = nullptr;
QBObjectBase* g_JSURIErrorPrototype = nullptr;

namespace {

// The running call's record of a frame; a record whose guard is wrong means a
// corrupt frame, which stops the program here.
VMCallRecord* CheckedRecord(VMFrame* frame) {
  VMCallRecord* record = frame->callRecord;
  if (record && record->guard != VM_CALL_RECORD_GUARD) __builtin_trap();
  return record;
}

// The first try record of the call that has catch or finally code.
VMTryRecord* HandlerOf(VMCallRecord* record) {
  // JS_TryHook adds records at the head, so the innermost try is met first.
  for (VMTryRecord* t = record ? record->tryChain : nullptr; t; t = t->previous)
    if (t->catchOffset != -1 || t->finallyOffset != -1) return t;
  return nullptr;
}

// Moves the frame to the bytecode position (the prepared index follows it
// when the position lies inside the code).
void JumpTo(VMFrame* frame, int32_t position) {
  frame->pc = position;
  // The map has one entry for each four bytes of bytecode: position 12 uses entry 3.
  if (frame->offsetMap && position >= 0 && position < frame->codeLength) frame->preparedIndex = frame->offsetMap[position / 4];
}

// The text of the pending exception and its call stack, for the report of an unhandled throw.
void ReportUnhandled() {
  std::string text;
  RValue converted;
  RValue_Init(&converted);
  if (F_JS_ToString(&converted, &g_JSPendingException) == JS_RESULT_DONE) {
    const char* s = RValue_GetString(&converted);
    text = s ? s : "";
  }
  RValue_Free(&converted);

  // A thrown value that is no object, such as a string, has no recorded call stack and keeps this
  // text.
  std::string callstack = "NO CALLSTACK";
  if (g_JSPendingException.Kind() == VALUE_OBJECT && g_JSPendingException.pObj) {
    RValue stack;
    if (JS_GetProperty(g_JSPendingException.pObj, &stack, "callstack") != VALUE_UNSET) {
      RValue stackText;
      RValue_Init(&stackText);
      if (F_JS_ToString(&stackText, &stack) == JS_RESULT_DONE) {
        const char* s = RValue_GetString(&stackText);
        callstack = s ? s : "";
      }
      RValue_Free(&stackText);
    }
  }
  Error_Report("Unable to find a handler for exception %s\n%s\n", text.c_str(), callstack.c_str());
}

void ThrowError(const char* kindName, QBObjectBase* prototype, const char* message) {
  RValue text;
  RValue_InitString(&text, message);
  RValue error;
  RValue_SetUndefined(&error);
  JS_NewErrorObject(kindName, prototype, &error, nullptr, nullptr, 1, &text);
  RValue_Free(&text);
  GCRootScope root(error.pObj);
  JS_ThrowValue(&error);
}

}  // namespace

void JS_ThrowValue(const RValue* value) {
  RValue copy;
  // The copy is taken before the old exception is freed, because value may be the pending
  // exception itself or be kept alive by it.
  RValue_Copy(&copy, value);
  RValue_Free(&g_JSPendingException);
  g_JSPendingException = copy;
  g_JSExceptionPending = true;
  JS_ThrowException();
}

void JS_ThrowException() {
  for (VMFrame* frame = g_VMCurrentFrame; frame; frame = frame->parent) {
    VMCallRecord* record = CheckedRecord(frame);
    // Leave the script calls of this frame that have no try record.
    while (frame->callDepth > 0 && !(record && record->tryChain)) {
      // The depth must drop with each pop, or this loop would not end.
      const int32_t depth = frame->callDepth;
      VM_PopFrame(frame);
      if (frame->callDepth >= depth) break;  // a call this walk cannot leave
      record = CheckedRecord(frame);
    }
    g_JSUnwinding = true;
    if (VMTryRecord* t = HandlerOf(record)) {
      // With both offsets present the catch code is chosen. The record stays on the chain, since
      // JS_TryUnhook is what unlinks it.
      JumpTo(frame, t->catchOffset != -1 ? t->catchOffset : t->finallyOffset);
      g_JSHandlingFrame = frame;
      // The saved offset is added to the frame's present block, which cuts off the values pushed
      // since the try began.
      g_JSUnwindStackPosition = frame->stackBlock ? frame->stackBlock + t->stackOffset : nullptr;
      return;
    }
  }
  g_JSUnwinding = false;
  ReportUnhandled();
}

void JS_ResetExceptionState() {
  RValue_Free(&g_JSPendingException);
  // The freed value is overwritten at once, because the next JS_ThrowValue frees this variable
  // again.
  RValue_SetUndefined(&g_JSPendingException);
  g_JSExceptionPending = false;
  g_JSUnwinding = false;
  g_JSHandlingFrame = nullptr;
  g_JSUnwindStackPosition = nullptr;
}

// ---------------------------------------------------------------------------
// Error objects

void JS_NewErrorObject(const char* kindName, QBObjectBase* prototype, RValue* result, CInstance*, CInstance*,
                       int argc, RValue* args) {
  const std::string message = argc >= 1 ? Arg_GetString(args, 0) : "";
  JS_NewPlainObject(result);
  QBObjectBase* o = result->pObj;
  GCRootScope root(o);
  o->m_prototype = prototype;
  if (prototype) GC_WriteBarrier(o, prototype);
  o->m_class = "Error";
  o->AddString("message", message.c_str(), 0);
  o->AddString("name", kindName, 0);
  // The call stack is recorded when the error is made, not when it is thrown; ReportUnhandled
  // prints it.
  o->AddString("callstack", VM_GetCallstackText(), 0);

  // The companion's constructor property refers back to the error, and the companion goes into the
  // error's internal slot 0. The slot is written in place, so the write barrier is called by hand.
  QBObjectBase* companion = JS_NewPlainObjectRaw();
  companion->AddObject("constructor", o, PROPERTY_HIDDEN);
  RValue* slot = JS_InternalSlot(o, 0);
  JS_SetObject(slot, companion);
  slot->flags = PROPERTY_HIDDEN;
  GC_WriteBarrier(o, companion);
}

void JS_ThrowTypeError(const char* message) {
  if (!g_ScriptObjectLibrary) {
    Error_Report("%s", message);
    return;
  }
  ThrowError("TypeError", g_JSTypeErrorPrototype, message);
}

void JS_ThrowRangeError(const char* message) { ThrowError("RangeError", g_JSRangeErrorPrototype, message); }
void JS_ThrowReferenceError(const char* message) {
  ThrowError("ReferenceError", g_JSReferenceErrorPrototype, message);
}
void JS_ThrowSyntaxError(const char* message) { ThrowError("SyntaxError", g_JSSyntaxErrorPrototype, message); }

TESSARO_BUILTIN(JS_Unimplemented) {
  JS_ThrowReferenceError("unimplemented function");
}

// The prototype argument is expanded inside the routine and read at each call, so it gives what
// JS_InitError stored and not the null from program start.
#define JS_ERROR_KIND(Routine, kind, prototype)                                                   \
  TESSARO_BUILTIN(Routine) {     \
    JS_NewErrorObject(kind, prototype, result, self, other, argc, args);                        \
  }
JS_ERROR_KIND(JS_Error_Construct, "Error", g_JSErrorPrototype)
JS_ERROR_KIND(JS_EvalError_Construct, "EvalError", g_JSEvalErrorPrototype)
JS_ERROR_KIND(JS_RangeError_Construct, "RangeError", g_JSRangeErrorPrototype)
JS_ERROR_KIND(JS_ReferenceError_Construct, "ReferenceError", g_JSReferenceErrorPrototype)
JS_ERROR_KIND(JS_SyntaxError_Construct, "SyntaxError", g_JSSyntaxErrorPrototype)
JS_ERROR_KIND(JS_TypeError_Construct, "TypeError", g_JSTypeErrorPrototype)
JS_ERROR_KIND(JS_URIError_Construct, "URIError", g_JSURIErrorPrototype)
#undef JS_ERROR_KIND

// ---------------------------------------------------------------------------
// Try statements

TESSARO_BUILTIN(JS_TryHook) {
  VMFrame* frame = g_VMCurrentFrame;
  if (!frame) return;
  VMCallRecord* record = CheckedRecord(frame);
  if (!record) return;
  auto* t = static_cast<VMTryRecord*>(MEM_ALLOC(sizeof(VMTryRecord)));
  t->previous = record->tryChain;
  // The arguments lie on the frame's value stack (where the interpreter says,
  // when the routine was handed them moved): the try starts just past them.
  const uint8_t* const at = frame->builtinArgs ? frame->builtinArgs : reinterpret_cast<const uint8_t*>(args);
  // Each value takes 16 bytes, and at most the two offsets are skipped. With the arguments at
  // stack offset 64 and argc 2, past lies at 96, and the stack continues there when this try
  // receives an exception.
  const uint8_t* const past = at + 16 * (argc > 2 ? 2 : argc);
  const bool onStack = frame->stackBlock && past >= frame->stackBlock && past <= frame->stackBlock + frame->stackSize;
  // Arguments that lie outside the frame's block give offset 0.
  t->stackOffset = onStack ? static_cast<int32_t>(past - frame->stackBlock) : 0;
  t->catchOffset = argc >= 1 ? Arg_GetInt32(args, 0) : -1;
  t->finallyOffset = argc >= 2 ? Arg_GetInt32(args, 1) : -1;
  record->tryChain = t;
}

TESSARO_BUILTIN(JS_TryUnhook) {
  VMFrame* frame = g_VMCurrentFrame;
  if (!frame) return;
  VMCallRecord* record = CheckedRecord(frame);
  if (!record || !record->tryChain) return;
  // Takes off the newest record, so hooks and unhooks must nest like the try blocks they belong
  // to.
  VMTryRecord* t = record->tryChain;
  record->tryChain = t->previous;
  MEM_FREE(t);
}

TESSARO_BUILTIN(JS_Throw) {
  RValue undefined;
  RValue_SetUndefined(&undefined);
  JS_ThrowValue(argc >= 1 ? &args[0] : &undefined);
}

TESSARO_BUILTIN(JS_FinishCatch) {
  // With nothing pending, a JS_FinishFinally that follows returns at once; the value itself stays
  // stored until the next throw or reset.
  g_JSExceptionPending = false;
  g_JSHandlingFrame = nullptr;
}

TESSARO_BUILTIN(JS_FinishFinally) {
  if (!g_JSExceptionPending) return;
  // The search starts again at the current frame, so the finished try must be unhooked by now, or
  // its own record would be chosen again.
  JS_ThrowException();
  // The result is the caller's own value: it holds a counted copy.
  RValue_Free(result);
  RValue_Copy(result, &g_JSPendingException);
}

TESSARO_BUILTIN(JS_ExceptionUnhandledHandler) {
  RValue undefined;
  RValue_SetUndefined(&undefined);
  const RValue* value = argc >= 1 ? &args[0] : &undefined;
  if (!JS_IsCallable(value)) {
    Error_Report("argument needs to be callable");
    return;
  }
  RValue& handler = g_UnhandledExceptionHandler;
  // The old handler leaves the container before the new one enters, so passing the same function
  // twice leaves it registered.
  if (handler.Kind() == VALUE_OBJECT && handler.pObj) GCObjectContainer_Remove(handler.pObj);
  if (value->Kind() == VALUE_OBJECT && value->pObj) GCObjectContainer_Add(value->pObj);
  RValue copy;
  RValue_Copy(&copy, value);
  RValue_Free(&handler);
  handler = copy;
}
