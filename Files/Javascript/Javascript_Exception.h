// Script exceptions: the pending exception, the search of the interpreter's
// frames for a try handler, the try hooks that compiled and bytecode code
// call around try blocks, and the library's Error objects of seven kinds.
// A throw that finds no handler becomes a run-time error of the engine.
#pragma once

#include <cstdint>

#include "Files/Code/Function.h"
#include "Files/Code/RValue.h"

class CInstance;
class QBObjectBase;
struct VMFrame;

// The exception state (main thread).
extern RValue g_JSPendingException;      // the value thrown last (a counted copy)
extern bool g_JSExceptionPending;        // set by a throw, cleared when a catch block finishes
extern bool g_JSUnwinding;               // a thrown value is on its way to a handler that was found
extern VMFrame* g_JSHandlingFrame;       // the frame whose try record was chosen, or null
extern uint8_t* g_JSUnwindStackPosition;  // where the handling frame's value stack continues

// The prototypes of the error kinds (null until the library is built).
extern QBObjectBase* g_JSErrorPrototype;
extern QBObjectBase* g_JSEvalErrorPrototype;
extern QBObjectBase* g_JSRangeErrorPrototype;
extern QBObjectBase* g_JSReferenceErrorPrototype;
extern QBObjectBase* g_JSSyntaxErrorPrototype;
extern QBObjectBase* g_JSTypeErrorPrototype;
extern QBObjectBase* g_JSURIErrorPrototype;

// Makes the value the pending exception and searches for its handler.
void JS_ThrowValue(const RValue* value);
// Searches the interpreter's frames for a handler of the pending exception;
// without one, reports "Unable to find a handler for exception ..." through
// the engine's error report (which throws the engine's script exception).
void JS_ThrowException();

// result := a new error object of the kind, its message from argument 0.
void JS_NewErrorObject(const char* kindName, QBObjectBase* prototype, RValue* result, CInstance* self,
                       CInstance* other, int argc, RValue* args);
// Build an error object of the kind with the message and throw it. Without
// the script object library a TypeError is reported as a plain run-time error.
void JS_ThrowTypeError(const char* message);
void JS_ThrowRangeError(const char* message);
void JS_ThrowReferenceError(const char* message);
void JS_ThrowSyntaxError(const char* message);

// Forgets the pending exception and the handler search (a new game pass, tests).
void JS_ResetExceptionState();

// Built-in routines.
TESSARO_BUILTIN(JS_Unimplemented);
TESSARO_BUILTIN(JS_Error_Construct);
TESSARO_BUILTIN(JS_EvalError_Construct);
TESSARO_BUILTIN(JS_RangeError_Construct);
TESSARO_BUILTIN(JS_ReferenceError_Construct);
TESSARO_BUILTIN(JS_SyntaxError_Construct);
TESSARO_BUILTIN(JS_TypeError_Construct);
TESSARO_BUILTIN(JS_URIError_Construct);
// "@@try_hook@@" (catch position, finally position), "@@try_unhook@@",
// "@@throw@@" (value), "@@finish_catch@@", "@@finish_finally@@",
// "exception_unhandled_handler" (function value).
TESSARO_BUILTIN(JS_TryHook);
TESSARO_BUILTIN(JS_TryUnhook);
TESSARO_BUILTIN(JS_Throw);
TESSARO_BUILTIN(JS_FinishCatch);
TESSARO_BUILTIN(JS_FinishFinally);
TESSARO_BUILTIN(JS_ExceptionUnhandledHandler);
