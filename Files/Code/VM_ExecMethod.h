// Whether a method value's call runs inside the activation as a script call,
// for the fast loop's call of a method value. (Internal to the
// interpreter's own files.)
#pragma once

#include <cstdint>
#include <cstring>

#include "Files/Code/CompiledCode.h"
#include "Files/Code/Error.h"
#include "Files/Code/QBObject.h"
#include "Files/Code/RValue.h"
#include "Files/Code/VMFrame.h"
#include "Files/Code/VM_Debugger.h"
#include "Files/Code/VM_ExecInternal.h"
#include "Files/Javascript/Javascript.h"
#include "Files/Script/Script.h"
#include "Platform/EngineOptions.h"

// The script reference of a method value whose call may run inside the
// activation as a script call: a function object of a script with bytecode
// and no compiled function, no bound arguments, a self value that needs no
// release, and neither the trace nor a debugger nor suppressed errors (which
// end the whole activation). Null: the call goes the general way.
inline CScriptRef* VM_InFrameMethodRef(const RValue& method, const RValue& selfValue) {
  if (g_EngineOptions.Trace || g_ErrorSuppress || g_VMMethodsInFrame >= kVMMaxMethodsInFrame || VM_DebuggerConnected())
    return nullptr;
  if (rvalue_detail::NeedsRelease(selfValue.kind)) return nullptr;
  // (A script reference is a function object.)
  if (method.Kind() != VALUE_OBJECT || !method.pObj || method.pObj->m_kind != OBJECT_KIND_SCRIPTREF) return nullptr;
  auto* ref = static_cast<CScriptRef*>(method.pObj);
  if (ref->m_callNative || ref->m_callBuiltin || !ref->m_callScript) return nullptr;
  const auto* script = static_cast<const CScript*>(ref->m_callScript);
  if (script->m_compiled && script->m_compiled->function) return nullptr;
  if (ref->m_boundSelf.Kind() == VALUE_OBJECT && ref->m_boundSelf.pObj && ref->FindValue("[[BoundArgs]]"))
    return nullptr;
  return ref;
}

// Whether a function object may have a "length" (a declared argument count
// above 0, as JS_DeclaredCount reads it): not when nothing along its chain
// looks up own properties.
inline bool VM_MayDeclareCount(const QBObjectBase* function) {
  for (const QBObjectBase* o = function; o; o = o->m_prototype)
    if (o->m_getOwnProperty) return true;
  return false;
}

// Finds whether the method's code can be entered the lean way at the step
// and keeps the answer in the step (see VM_LeanMethodCall).
bool VM_FindLeanMethod(VMFastStep* step, CCode* code);

// Whether the method value at sp (its self value beneath, then the step's
// count of arguments, all tagged values with room to enter) is called inside
// the activation exactly as the general call would call it there, with no
// padding of its arguments and no locals object to make. The step keeps what
// it found of the method's code: the code with its buffer (when it opens no
// with-blocks) and, when it can be entered so, its start step (calleeStart;
// null: the general way); found again for other code or when the buffer's
// steps are out of date. When true, the call is counted in the nesting of
// calls (as JS_CallNestingEnter counts it) and must be entered; gives the
// self it runs as. *stackRoom: whether the machine stack was found to have
// room for a call at the caller's depth before (set when it is found so).
bool VM_LeanMethodCall(VMFastStep* step, const uint8_t* sp, VMFrame* f, CInstance** selfOut, bool* stackRoom);
