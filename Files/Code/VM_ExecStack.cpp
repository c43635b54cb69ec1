// Interpreter handlers that move values: constants, variables by target,
// locals, globals and built-in variables, pops and stores, dup, rotate,
// popz and the extended instructions.
#include "Files/Code/Array.h"
#include "Files/Code/CompiledCode.h"
#include "Files/Code/Error.h"
#include "Files/Code/GC.h"
#include "Files/Code/QBObject.h"
#include "Files/Code/RefString.h"
#include "Files/Code/VariableNames.h"
#include "Files/Code/VM.h"
#include "Files/Code/VM_Debugger.h"
#include "Files/Code/VM_ExecInternal.h"
#include "Files/Code/VM_Variables.h"
#include "Files/Javascript/Javascript_Array.h"
#include "Files/Javascript/Javascript_Call.h"
#include "Files/Javascript/Javascript_Convert.h"
#include "Files/Javascript/Javascript_Exception.h"
#include "Files/Javascript/Javascript_Internals.h"
#include "Files/Javascript/Javascript_Object.h"

QBObjectBase* VM_TargetObject(const RValue* v) {
  if (v->Kind() == VALUE_OBJECT) return v->pObj;
  if (v->Kind() != VALUE_PTR) return nullptr;
  return v->pObj && GC_IsLive(v->pObj) ? v->pObj : nullptr;
}

namespace {

inline QBObjectBase* AsObject(CInstance* i) { return reinterpret_cast<QBObjectBase*>(i); }

const char* VarName(int32_t target, int32_t id) {
  const char* n = Code_Variable_Name(nullptr, target, id);
  return n ? n : "<unknown>";
}

// The name of the object an object index names, for messages.
const char* ObjectName(int32_t target) {
  const char* name = target >= 0 && target < 100000 && g_ErrorServices.objectName ? g_ErrorServices.objectName(target)
                                                                                  : nullptr;
  return name ? name : "<undefined>";
}

// Whether a read of a target found the instance or object whose variable it
// reads (self, other, an object or instance named or on the stack); a read
// that found none raised the no-instance flag or reported it already.
bool FoundOwner(const VMFrame* f, int32_t target, const RValue* targetValue) {
  switch (target) {
    case -1:
    case -6:
    case -8: return f->self != nullptr;
    case -2: return f->other != nullptr;
    case -3: return true;
    case -9: {
      if (!targetValue) return false;
      const uint32_t k = targetValue->Kind();
      if (k == VALUE_OBJECT || k == VALUE_PTR) return VM_TargetObject(targetValue) != nullptr;
      return k != VALUE_UNDEFINED && targetValue->kind != VALUE_UNSET;
    }
    default: return target >= 0;
  }
}

// The argument of a -13 or -15 target, or null outside the argument area.
RValue* ArgumentSlot(VMFrame* f, int32_t number) {
  if (number < 0 || number >= f->argCount || !f->args) return nullptr;
  return &f->args[number];
}

// The running code entry's static object, made on first use (null without a code entry).
QBObjectBase* StaticObject(VMFrame* f) {
  if (!f->code) return nullptr;
  if (!f->code->m_static) f->code->m_static = VM_NewLocals(0);
  return f->code->m_static;
}

// The slot of the first object up the scope chain, from the frame's locals
// object, that holds the id set (null when none); `o` gets its object.
RValue* ScopeSlot(VMFrame* f, int32_t id, bool bySlotCount, QBObjectBase** o) {
  int32_t steps = 0;
  for (QBObjectBase* s = f->locals; s && steps < 65536; s = s->m_pEnclosingScope, ++steps) {
    if (bySlotCount && int64_t(s->m_numVars) <= int64_t(id) - 100000) continue;
    RValue* slot = s->FindSlot(id);
    if (!slot || slot->kind == VALUE_UNSET) continue;
    *o = s;
    return slot;
  }
  return nullptr;
}

// Reads a slot of a container object into out, with the array rules.
bool ReadSlot(QBObjectBase* container, RValue* slot, int32_t index, bool makeArray, bool grow, RValue* out) {
  g_ArrayIndexContainer = container;
  if (index == ARRAY_NO_INDEX) {
    RValue_Copy(out, slot);
    return true;
  }
  return RValue_GetIndexed(out, slot, index, makeArray, grow);
}

// Reads a variable of a target into out; false when the read failed.
bool ReadTarget(VMFrame* f, int32_t target, int32_t id, int32_t index, bool makeArray, bool grow, RValue* targetValue,
                RValue* out) {
  switch (target) {
    case -1:
    case -2: {
      CInstance* who = target == -1 ? f->self : f->other;
      if (!who) return false;
      return Variable_GetValueOfObject(AsObject(who), id, index, out, makeArray, grow);
    }
    case -4:
      g_VMNoInstance = true;
      return false;
    case -5:
      return Variable_Global_GetByIndex(id, index, out, makeArray, grow);
    case -6:
      if (Variable_GlobalFlag(id)) return Variable_Global_GetByIndex(id, index, out, makeArray, grow);
      return f->self && Variable_GetValueOfObject(AsObject(f->self), id, index, out, makeArray, grow);
    case -8:
      if (id < 100000 || !f->locals)
        return f->self && Variable_GetValueOfObject(AsObject(f->self), id, index, out, makeArray, grow);
      [[fallthrough]];
    case -7: {
      if (!f->locals) return false;
      // A reference to an element makes the local an array when it is none.
      RValue* slot = target == -8 || makeArray ? f->locals->GetSlot(id) : f->locals->FindSlot(id);
      if (!slot) return true;  // unset
      g_ArrayIndexContainer = f->locals;
      if (index == ARRAY_NO_INDEX) {
        RValue_Copy(out, slot);
        return true;
      }
      return RValue_GetIndexed(out, slot, index, makeArray, grow);
    }
    case -9: {
      if (!targetValue) return false;
      const uint32_t k = targetValue->Kind();
      if (k == VALUE_OBJECT || k == VALUE_PTR) {
        QBObjectBase* const o = VM_TargetObject(targetValue);
        return o && Variable_GetValueOfObject(o, id, index, out, makeArray, grow);
      }
      if (k == VALUE_UNDEFINED || targetValue->kind == VALUE_UNSET) {
        if (g_VMIgnoreBadRefs) {
          RValue_SetUndefined(out);
          return true;
        }
        VM_Error(f, "Variable %s.%s(%d, %d) cannot be resolved.", "<undefined>", VarName(target, id), id, index);
        return false;
      }
      return VM_GetOnTarget(RValue_ToInt32(targetValue), id, index, out, makeArray, grow);
    }
    case -13:
      if ((id >> 8) & 0xFF) return false;  // enclosing scopes' arguments: not reached here
      [[fallthrough]];
    case -15: {
      const int32_t number = target == -13 ? (id & 0xFF) : id - g_BuiltinVariableCount - 2;
      RValue* a = ArgumentSlot(f, number);
      if (!a) return false;
      if (index == ARRAY_NO_INDEX) {
        RValue_Copy(out, a);
        return true;
      }
      g_ArrayIndexContainer = nullptr;  // an argument lives in no object: an array made here is the global object's
      return RValue_GetIndexed(out, a, index, makeArray, grow);
    }
    case -14:
      return true;
    case -11:
      return VM_GetLocal(id, index, out);
    case -12: {
      QBObjectBase* holder = nullptr;
      RValue* slot = ScopeSlot(f, id, true, &holder);
      return !slot || ReadSlot(holder, slot, index, makeArray, grow, out);  // none: unset
    }
    case -16: {
      QBObjectBase* statics = StaticObject(f);
      if (!statics) return false;
      if (RValue* slot = statics->FindSlot(id)) return ReadSlot(statics, slot, index, makeArray, grow, out);
      return Variable_GetValueOfObject(statics, id, index, out, makeArray, grow);
    }
    default:
      if (target >= 0 || target == -3) return VM_GetOnTarget(target, id, index, out, makeArray, grow);
      return false;
  }
}

// Writes a variable of a target; false when the store failed.
bool WriteTarget(VMFrame* f, int32_t target, int32_t id, int32_t index, RValue* targetValue, RValue* value) {
  switch (target) {
    case -1:
    case -2: {
      CInstance* who = target == -1 ? f->self : f->other;
      return who && Variable_SetValueOfObject(AsObject(who), id, index, value);
    }
    case -3:
    case -4:
    case -14:
      VM_Error(f, "Pop :: Execution Error - Variable references invalid object (%d).%s", target, VarName(target, id));
      return true;
    case -5:
      Variable_Global_SetByIndex(id, index, value);
      return true;
    case -6:
      if (Variable_GlobalFlag(id)) {
        Variable_Global_SetByIndex(id, index, value);
        return true;
      }
      return f->self && Variable_SetValueOfObject(AsObject(f->self), id, index, value);
    case -8:
      if (id < 100000 || !f->locals) return f->self && Variable_SetValueOfObject(AsObject(f->self), id, index, value);
      [[fallthrough]];
    case -7: {
      if (!f->locals) return true;
      GCRootScope root(f->locals);
      RValue* slot = f->locals->GetSlot(id);
      if (!slot) return false;
      g_ArrayIndexContainer = f->locals;
      RValue_SetIndexed(slot, value, index);
      return !g_ArrayIndexError.raised;  // an index below 0 stores nothing and is reported
    }
    case -9: {
      if (!targetValue) return false;
      const uint32_t k = targetValue->Kind();
      if (k == VALUE_OBJECT || k == VALUE_PTR) {
        QBObjectBase* const o = VM_TargetObject(targetValue);
        return o && Variable_SetValueOfObject(o, id, index, value);
      }
      if (k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64 || k == VALUE_BOOL || k == VALUE_STRING)
        return VM_SetOnTarget(RValue_ToInt32(targetValue), id, index, value);
      if (g_VMIgnoreBadRefs) return true;
      VM_Error(f, "Variable %s.%s(%d, %d) cannot be resolved.", "<undefined>", VarName(target, id), id, index);
      return true;
    }
    case -13:
      if ((id >> 8) & 0xFF) return false;
      [[fallthrough]];
    case -15: {
      const int32_t number = target == -13 ? (id & 0xFF) : id - g_BuiltinVariableCount - 2;
      RValue* a = ArgumentSlot(f, number);
      if (!a) return target == -13;  // writes past the arguments are dropped
      RValue_SetIndexed(a, value, index);
      return true;
    }
    case -11:
      VM_SetLocal(id, index, value);
      return true;
    case -12: {
      QBObjectBase* holder = nullptr;
      RValue* slot = ScopeSlot(f, id, false, &holder);
      if (!slot) return false;
      GCRootScope root(holder);
      g_ArrayIndexContainer = holder;
      RValue_SetIndexed(slot, value, index);
      return true;
    }
    case -16: {
      QBObjectBase* statics = StaticObject(f);
      if (!statics) return false;
      if (RValue* slot = statics->FindSlot(id)) {
        GCRootScope root(statics);
        g_ArrayIndexContainer = statics;
        RValue_SetIndexed(slot, value, index);
        return true;
      }
      return Variable_SetValueOfObject(statics, id, index, value);
    }
    default:
      if (target >= 0) return VM_SetOnTarget(target, id, index, value);
      return false;
  }
}

// Reads the reference's inputs from the stack: index, target, target values.
// Gives the number of bytes they take, or -1 when the stack is too short.
struct RefInputs {
  int32_t index = ARRAY_NO_INDEX;
  int32_t target = 0;
  RValue targetValue{};
  RValue keyValue{};  // -10: the key beneath the target value
  bool hasTargetValue = false;
  int32_t bytes = 0;
};

// The stack inputs of a variable reference; `growing` (a push) also pops the
// index of the growing form, bits 31 and 28 together.
bool ReadRefInputs(uint32_t word, uint32_t ref, bool hasRef, uint8_t* sp, VMFrame* f, RefInputs* in,
                   bool growing = false) {
  uint8_t* p = sp;
  if (hasRef && (!(ref & 0x80000000u) || (growing && (ref & 0x90000000u) == 0x90000000u))) {
    if (!VM_CheckPop(p, 4, f)) return false;
    in->index = VM_Load<int32_t>(p);
    p += 4;
  }
  if (hasRef && !(ref & 0x20000000u)) {
    if (!VM_CheckPop(p, 4, f)) return false;
    in->target = VM_Load<int32_t>(p);
    p += 4;
  } else {
    in->target = int16_t(word & 0xFFFF);
  }
  // (An instance id written in the field: a target taken from the stack may lie
  // near the top of the int32 range, and the sum wraps as the word's does.)
  if (hasRef && (ref & 0x40000000u)) in->target = int32_t(uint32_t(in->target) + 100000u);
  if (in->target == -9 || in->target == -10) {
    if (!VM_CheckPop(p, in->target == -10 ? 32 : 16, f)) return false;
    in->targetValue = VM_Load<RValue>(p);
    in->hasTargetValue = true;
    p += 16;
    if (in->target == -10) {
      // The key is beneath the target value; arrays take its 32-bit payload as the index.
      in->keyValue = VM_Load<RValue>(p);
      // A number key of another kind counts by its value, not its raw bits.
      const uint32_t k = in->keyValue.Kind();
      in->index = (k == VALUE_REAL || k == VALUE_INT64 || k == VALUE_BOOL) ? RValue_ToInt32(&in->keyValue)
                                                                          : in->keyValue.v32;
      p += 16;
    }
  }
  in->bytes = int32_t(p - sp);
  return true;
}

void FreeInputs(RefInputs* in) {
  if (in->hasTargetValue) RValue_Free(&in->targetValue);
  if (in->target == -10) RValue_Free(&in->keyValue);
}

// Script-object errors: TypeError and ReferenceError when the library is on,
// the run-time error report otherwise.
void RaiseTypeError(const char* text) { JS_ThrowTypeError(text); }
void RaiseReferenceError(const char* text) {
  if (g_ScriptObjectLibrary) JS_ThrowReferenceError(text);
  else Error_Report("%s", text);
}

// The name a -10 key gives a property; false (TypeError raised) when it has none.
bool KeyName(const RValue* key, RValue* name) {
  RValue_Init(name);
  if (F_JS_ToString(name, key) != JS_RESULT_DONE || name->Kind() != VALUE_STRING || !name->pRefString) {
    RValue_Free(name);
    RValue_Init(name);
    if (!g_JSUnwinding) RaiseTypeError("could not convert array-style access key to a string");
    return false;
  }
  return true;
}

const char* NameText(const RValue& name) { return name.pRefString->m_pString ? name.pRefString->m_pString : ""; }

// Reads an element or property of a -10 target value (the key beneath it).
void ReadIndexed(VMFrame* f, RefInputs* in, int32_t id, RValue* out) {
  RValue* tv = &in->targetValue;
  const uint32_t k = tv->Kind();
  if (k == VALUE_ARRAY) {
    RValue_GetIndexed(out, tv, in->index, false, false);
    if (out->kind == VALUE_UNSET) RValue_SetUndefined(out);
    return;
  }
  QBObjectBase* o = nullptr;
  if (k == VALUE_OBJECT || k == VALUE_PTR) {
    o = VM_TargetObject(tv);
  } else if (k == VALUE_UNDEFINED || k == VALUE_UNSET) {
    char text[2048];
    std::snprintf(text, sizeof text, "Variable %s.%s(%d, %d) cannot be resolved.",
                  k == VALUE_UNSET ? "<unset>" : "<undefined>", VarName(-10, id), id, in->index);
    if (k == VALUE_UNSET) RaiseReferenceError(text);
    else RaiseTypeError(text);
    RValue_SetUndefined(out);
    return;
  } else {
    const int32_t target = RValue_ToInt32(tv);
    o = VM_GetFirstInstance(f->self, f->other, target);
    if (!o) Error_Report("Unable to get object for index %d\n", target);
  }
  if (o) {
    if (JS_ClassIs(o, "Array")) {
      RValue array;
      RValue_Init(&array);
      array.pObj = o;
      array.kind = VALUE_OBJECT;
      JS_Array_GetElement(&array, &in->keyValue, out);
    } else {
      RValue name;
      if (KeyName(&in->keyValue, &name)) {
        JS_GetPropertyValue(o, out, NameText(name));
        RValue_Free(&name);
      }
    }
  }
  if (out->kind == VALUE_UNSET) RValue_SetUndefined(out);
}

// Writes an element or property of a -10 target value.
void WriteIndexed(RefInputs* in, int32_t id, RValue* value) {
  RValue* tv = &in->targetValue;
  const uint32_t k = tv->Kind();
  if (k == VALUE_ARRAY) {
    RValue_SetIndexed(tv, value, in->index);
    return;
  }
  if (!VM_TargetObject(tv)) {
    if (g_VMIgnoreBadRefs) return;
    RValue key;
    RValue_Init(&key);
    char keyText[256] = "?";
    if (F_JS_ToString(&key, &in->keyValue) == JS_RESULT_DONE && key.Kind() == VALUE_STRING && key.pRefString)
      std::snprintf(keyText, sizeof keyText, "%s", NameText(key));
    RValue_Free(&key);
    char text[2048];
    std::snprintf(text, sizeof text, "Variable %s[%s](%d, %d) cannot be resolved.", "<value>", keyText, id, in->index);
    RaiseTypeError(text);
    return;
  }
  QBObjectBase* o = tv->pObj;
  RValue name;
  if (!KeyName(&in->keyValue, &name)) return;
  GCRootScope root(o);
  RValue own;
  RValue_Init(&own);
  JS_GetOwnProperty(o, &own, NameText(name));  // borrowed
  if (JS_IsAccessorValue(&own)) JS_Accessor_CallSetter(o, value, &own);
  else JS_PutProperty(o, value, NameText(name), false);
  RValue_Free(&name);
}

// Deletes what a "pop" in delete mode names; gives the instruction's bool.
bool DeleteTarget(VMFrame* f, RefInputs* in, int32_t id) {
  switch (in->target) {
    case -7: {
      RValue* slot = f->locals ? f->locals->FindSlot(id) : nullptr;
      return slot && slot->Kind() == VALUE_UNDEFINED;
    }
    case -11:
      return VM_SetExistingLocal(id, in->index);
    case -12: {
      QBObjectBase* holder = nullptr;
      RValue* slot = ScopeSlot(f, id, false, &holder);
      if (!slot || !(slot->flags & 2u)) return false;
      RValue_Free(slot);
      RValue_SetUndefined(slot);
      slot->flags = 2u;
      return true;
    }
    case -10: {
      QBObjectBase* const o = VM_TargetObject(&in->targetValue);
      if (!o) return false;
      RValue name;
      if (!KeyName(&in->keyValue, &name)) return false;
      RValue result;
      RValue_Init(&result);
      RValue_SetBool(&result, false);
      if (JS_DeletePropertyHook hook = JS_FindDeleteHook(o)) hook(o, &result, NameText(name), false);
      RValue_Free(&name);
      const bool done = RValue_ToBool(&result);
      RValue_Free(&result);
      return done;
    }
    default:
      return false;
  }
}

// "pop" in delete mode: leaves a bool value in the last consumed slot.
uint8_t* PopDelete(uint8_t* sp, RefInputs* in, int32_t id, VMFrame* f) {
  const int32_t consumed = in->bytes;
  if ((in->target == -9 || in->target == -10) && in->targetValue.kind == VALUE_UNSET) {
    FreeInputs(in);
    VM_UntagRange(sp, consumed);
    RaiseReferenceError("Cannot find variable to delete");
    return sp + consumed;
  }
  const bool done = DeleteTarget(f, in, id);
  VM_UntagRange(sp, consumed);
  FreeInputs(in);
  if (consumed < 16 && !VM_CheckPush(&sp, 16 - consumed, f)) return sp + consumed;
  uint8_t* top = sp + consumed - 16;
  RValue b;
  RValue_Init(&b);
  RValue_SetBool(&b, done);
  VM_Store(top, b);
  return top;
}

uint8_t* PushVariable(uint32_t word, uint8_t* sp, const uint8_t* operand, VMFrame* f, bool hasRef) {
  const uint32_t ref = hasRef ? VM_Load<uint32_t>(operand) : 0xFFFFFFFFu;
  const int32_t id = hasRef ? int32_t(ref & 0x07FFFFFF) : -1;
  RefInputs in;
  if (!ReadRefInputs(word, ref, hasRef, sp, f, &in, true)) return sp;
  const bool makeArray = hasRef && (ref & 0x10000000u);
  const bool grow = hasRef && (ref & 0x90000000u) == 0x90000000u;
  const int32_t index = in.index;
  sp += in.bytes;
  RValue result;
  result.v64 = 0;
  result.flags = 0;
  result.kind = VALUE_UNSET;
  g_VMNoInstance = false;
  Array_ClearIndexError();
  bool ok;
  if (in.target == -10) {
    ReadIndexed(f, &in, id, &result);
    ok = !g_ArrayIndexError.raised;
  } else {
    ok = ReadTarget(f, in.target, id, index, makeArray, grow, in.hasTargetValue ? &in.targetValue : nullptr, &result);
  }
  // An instance or object that is there but has never had the variable set
  // gives it unset: the read itself did not fail.
  if (!ok && id >= 100000 && result.kind == VALUE_UNSET && !g_ArrayIndexError.raised && !g_VMNoInstance &&
      FoundOwner(f, in.target, in.hasTargetValue ? &in.targetValue : nullptr))
    ok = true;
  if (in.hasTargetValue) VM_UntagRange(sp - in.bytes, in.bytes);  // consumed: an error below must not find them
  FreeInputs(&in);
  sp -= 16;
  VM_Store(sp, result);
  if (ok && result.kind == VALUE_UNSET && !g_ScriptObjectLibrary && in.target != -14) {
    VM_Error(f, "Variable %s.%s(%d, %d) not set before reading it.", VM_GetOwnerName(f->self, f->other, in.target),
             VarName(in.target, id), id, index);
  } else if (!ok) {
    if (g_ArrayIndexError.raised)
      VM_Error(f, "Push :: Execution Error - Variable Index [%d] out of range [%d] - %d.%s(%d,%d)",
               g_ArrayIndexError.index, g_ArrayIndexError.length, in.target, VarName(in.target, id), id, index);
    else if (g_VMNoInstance || in.target >= 0 || in.target == -3 || in.target == -4)
      VM_Error(f, "Unable to find any instance for object index '%d' name '%s'", in.target, ObjectName(in.target));
    else
      VM_Error(f, "Push :: Execution Error - Variable Get %d.%s(%d, %d)", in.target, VarName(in.target, id), id, index);
  }
  return sp;
}

// Takes the entry at p of type t as a value; gives its width (or -1: malformed).
int32_t TakeValue(uint8_t* p, int t, RValue* out, bool int64Kept) {
  switch (t) {
    case VT_D:
      RValue_SetReal(out, VM_Load<double>(p));
      return 8;
    case VT_I:
      RValue_SetReal(out, VM_Load<int32_t>(p));
      return 4;
    case VT_L:
      if (int64Kept) RValue_SetInt64(out, VM_Load<int64_t>(p));
      else RValue_SetReal(out, double(VM_Load<int64_t>(p)));
      return 8;
    case VT_B:
      RValue_SetBool(out, VM_Load<int32_t>(p) != 0);
      return 4;
    case VT_V:
      *out = VM_Load<RValue>(p);
      return 16;
    case VT_S: {
      RefString* s = VM_StringHandleTake(VM_Load<uint32_t>(p));
      out->v64 = 0;
      out->flags = 0;
      if (s) {
        out->pRefString = s;
        out->kind = VALUE_STRING;
      } else {
        out->kind = VALUE_UNDEFINED;
      }
      return 4;
    }
    default:
      return -1;
  }
}

}  // namespace

uint8_t* VM_Push(uint32_t word, uint8_t* sp, const uint8_t* operand, VMFrame* f) {
  const int t = (word >> 16) & 0xF;
  const bool hasOperand = word & 0x40000000u;
  switch (t) {
    case VT_D:
    case VT_L:
      if (!hasOperand) break;
      sp -= 8;
      VM_Store(sp, VM_Load<uint64_t>(operand));
      return sp;
    case VT_F:
    case VT_I:
    case VT_B:
      if (!hasOperand) break;
      sp -= 4;
      VM_Store(sp, VM_Load<uint32_t>(operand));
      return sp;
    case VT_S:
    case VT_DS: {
      if (!hasOperand) break;
      const char* text = t == VT_S ? VM_StringConstant(VM_Load<int32_t>(operand)) : VM_SentString(VM_Load<int32_t>(operand));
      // Every string entry holds a string: an index outside the table (the
      // game's, or the debugger's for sent code) is refused here.
      if (!text) {
        VM_Error(f, "Push :: string index %d outside the string table", VM_Load<int32_t>(operand));
        return sp;
      }
      sp -= 4;
      VM_Store<uint32_t>(sp, VM_StringHandleNew(RefString_Make(text, int32_t(std::strlen(text)))));
      return sp;
    }
    case VT_E:
      sp -= 4;
      VM_Store<int32_t>(sp, int16_t(word & 0xFFFF));
      return sp;
    case VT_V: {
      // Fast path: an argument or a set local without an index.
      if (hasOperand) {
        const uint32_t ref = VM_Load<uint32_t>(operand);
        if ((ref & 0xF0000000u) == 0xA0000000u) {
          const int16_t target = int16_t(word & 0xFFFF);
          const int32_t id = int32_t(ref & 0x07FFFFFF);
          const RValue* from = nullptr;
          if (target == -13 && id < 256) from = ArgumentSlot(f, id);
          else if (target == -7 && f->locals) from = f->locals->FindSlot(id);
          if (from && from->kind != VALUE_UNSET) {
            RValue v;
            RValue_Copy(&v, from);
            sp -= 16;
            VM_Store(sp, v);
            return sp;
          }
        }
      }
      return PushVariable(word, sp, operand, f, hasOperand);
    }
    default:
      return sp;
  }
  VM_Error(f, "Push :: Execution Error - Instruction malformed");
  return sp;
}

static uint8_t* PushSlot(uint8_t* sp, VMFrame* f, QBObjectBase* object, int32_t id, bool global) {
  RValue v;
  v.v64 = 0;
  v.flags = 0;
  v.kind = VALUE_UNSET;
  if (global) {
    Variable_Global_GetByIndex(id, ARRAY_NO_INDEX, &v, false, false);
  } else if (object) {
    if (RValue* slot = object->FindSlot(id)) RValue_Copy(&v, slot);
  }
  sp -= 16;
  VM_Store(sp, v);
  if (v.kind == VALUE_UNSET) {
    if (global)
      VM_Error(f, "global variable name '%s' index (%d) not set before reading it.", VarName(-5, id), id);
    else
      VM_Error(f, "local variable %s(%d, %d) not set before reading it.", VarName(-7, id), id, INT32_MIN);
  }
  return sp;
}

uint8_t* VM_DoPushLocal(uint32_t word, uint8_t* sp, const uint8_t* operand, VMFrame* f) {
  if (VM_OperandSize(word) < 4) {
    VM_Error(f, "Push :: Execution Error - Instruction malformed");
    return sp;
  }
  return PushSlot(sp, f, f->locals, int32_t(VM_Load<uint32_t>(operand) & 0x07FFFFFF), false);
}

uint8_t* VM_DoPushGlobal(uint32_t word, uint8_t* sp, const uint8_t* operand, VMFrame* f) {
  if (VM_OperandSize(word) < 4) {
    VM_Error(f, "Push :: Execution Error - Instruction malformed");
    return sp;
  }
  return PushSlot(sp, f, nullptr, int32_t(VM_Load<uint32_t>(operand) & 0x07FFFFFF), true);
}

uint8_t* VM_DoPushBuiltin(uint32_t word, uint8_t* sp, const uint8_t* operand, VMFrame* f) {
  if (VM_OperandSize(word) < 4) {
    VM_Error(f, "Push :: Execution Error - Instruction malformed");
    return sp;
  }
  const int32_t index = int32_t(VM_Load<uint32_t>(operand) & 0x07FFFFFF);
  RValue v = RValue_MakeReal(0);
  if (index < g_BuiltinVariableCount && g_BuiltinVariables[index].getter) {
    g_BuiltinVariables[index].getter(nullptr, VARIABLE_NO_INDEX, &v);
    sp -= 16;
    VM_Store(sp, v);
    return sp;
  }
  sp -= 16;
  VM_Store(sp, v);
  VM_Error(f, "DoPushBuiltin :: variable index is out of range %d max is %d", index, g_BuiltinVariableCount);
  return sp;
}

uint8_t* VM_DoPushImmediate(uint32_t word, uint8_t* sp, const uint8_t*, VMFrame*) {
  sp -= 4;
  VM_Store<int32_t>(sp, int16_t(word & 0xFFFF));
  return sp;
}

// Moves the top `top` bytes (at most Max) beneath the `below` bytes under
// them, tags with them; values are not split at either edge.
template <int32_t Max>
static inline void SwapTopBeneath(uint8_t* sp, int32_t top, int32_t below) {
  VM_UntagCrossing(sp, sp + top);
  VM_UntagCrossing(sp + top, sp + top + below);
  uint8_t saved[Max], savedTags[Max / 4];
  std::memcpy(saved, sp, size_t(top));
  std::memcpy(savedTags, VM_TagOf(sp), size_t(top / 4));
  VM_Move(sp, sp + top, below);
  std::memcpy(sp + below, saved, size_t(top));
  std::memcpy(VM_TagOf(sp + below), savedTags, size_t(top / 4));
}

uint8_t* VM_Pop(uint32_t word, uint8_t* sp, const uint8_t* operand, VMFrame* f) {
  const int t1 = (word >> 16) & 0xF, t2 = (word >> 20) & 0xF;
  if (t1 == VT_E) {
    // Rotate: move the top w bytes beneath the n bytes above them.
    const int32_t w = VM_OperandStackSize(t2);
    const int32_t n = 4 * int8_t(word & 0xFF), m = 4 * int8_t((word >> 8) & 0xFF);
    if (n < 0 || !VM_CheckPop(sp, w + n, f) || !VM_CheckPop(sp, m > 0 ? m : 0, f)) {
      if (n < 0) VM_Error(f, "Pop :: Execution Error - Instruction malformed");
      return sp;
    }
    if (n > 4096) {
      VM_Error(f, "Pop :: Execution Error - Instruction malformed");
      return sp;
    }
    SwapTopBeneath<16>(sp, w, n);
    if (m < 0) {
      if (!VM_CheckPush(&sp, -m, f)) return sp;
      VM_UntagRange(sp + m, -m);  // what the move uncovers holds no values
    }
    return sp + m;
  }
  if (t1 != VT_I && t1 != VT_V) {
    VM_Error(f, "Pop :: Execution Error - Instruction malformed");
    return sp;
  }
  const bool hasRef = word & 0x40000000u;
  const uint32_t ref = hasRef ? VM_Load<uint32_t>(operand) : 0xFFFFFFFFu;
  const int32_t id = hasRef ? int32_t(ref & 0x07FFFFFF) : -1;
  RValue value;
  uint8_t* p = sp;
  RefInputs in;
  if (t1 == VT_I) {
    const int32_t w = VM_OperandStackSize(t2);
    if (w == 0 || !VM_CheckPop(p, w, f)) {
      if (w == 0) VM_Error(f, "Pop :: Execution Engine");
      return sp;
    }
    // Check every input before taking the value, so nothing is taken twice.
    if (!ReadRefInputs(word, ref, hasRef, p + w, f, &in)) return sp;
    TakeValue(p, t2, &value, false);
    // A value that starts inside the entry taken is consumed with it.
    VM_ReleaseRange(f, p + 4, p + w);
    p += w + in.bytes;
  } else {
    if (!ReadRefInputs(word, ref, hasRef, p, f, &in)) return sp;
    if (t2 == VT_DEL) return PopDelete(sp, &in, id, f);
    if (t2 == VT_U) {
      // No value is taken. Into the scope chain it makes the local undefined
      // and ends there; elsewhere the value stored is unset.
      uint8_t* const after = sp + in.bytes;
      if (in.target == -12 && id != 100000) {
        VM_UntagRange(sp, in.bytes);
        FreeInputs(&in);
        if (QBObjectBase* locals = VM_FrameLocals(f))
          if (locals->m_numVars > 0 || locals->m_yyvarsMap)
            if (RValue* slot = locals->GetSlot(id)) {
              RValue_Free(slot);
              RValue_SetUndefined(slot);
            }
        return after;
      }
      value.v64 = 0;
      value.flags = 0;
      value.kind = VALUE_UNSET;
      p = after;
    } else {
    const int32_t w = VM_OperandStackSize(t2);
    if (w == 0) {
      FreeInputs(&in);
      VM_Error(f, "Pop :: Execution Engine");
      return sp + in.bytes;
    }
    if (!VM_CheckPop(p + in.bytes, w, f)) return sp;  // the inputs stay on the stack
    TakeValue(p + in.bytes, t2, &value, true);
    VM_ReleaseRange(f, p + in.bytes + 4, p + in.bytes + w);
    p += in.bytes + w;
    }
  }
  if (value.kind == VALUE_UNSET && g_ScriptObjectLibrary) {
    // An unset value is never stored: the store ends with a ReferenceError.
    VM_UntagRange(sp, int32_t(p - sp));
    FreeInputs(&in);
    char text[1200];
    std::snprintf(text, sizeof text, "Attempting to set variable %s to an invalid value", VarName(in.target, id));
    RaiseReferenceError(text);
    return p;
  }
  if (hasRef && (ref & 0x10000000u)) value.flags &= ~2u;
  Array_ClearIndexError();
  bool ok;
  if (in.target == -10) {
    WriteIndexed(&in, id, &value);
    ok = !g_ArrayIndexError.raised;
  } else {
    ok = WriteTarget(f, in.target, id, in.index, in.hasTargetValue ? &in.targetValue : nullptr, &value);
  }
  VM_UntagRange(sp, int32_t(p - sp));  // every input is consumed: an error below must not find them
  FreeInputs(&in);
  RValue_Free(&value);
  if (!ok) {
    if (g_ArrayIndexError.raised)
      VM_Error(f, "Pop :: Execution Error - Variable Index [%d] out of range [%d] - %d.%s(%d,%d)",
               g_ArrayIndexError.index, g_ArrayIndexError.length, in.target, VarName(in.target, id), id, in.index);
    else
      VM_Error(f, "Pop :: Execution Error - Variable set failed %s - read only variable?", VarName(in.target, id));
  }
  return p;
}

void VM_StoreFailed(VMFrame* f, int32_t target, int32_t id) {
  VM_Error(f, "Pop :: Execution Error - Variable set failed %s - read only variable?", VarName(target, id));
}

uint8_t* VM_DoPopLocal(uint32_t word, uint8_t* sp, const uint8_t* operand, VMFrame* f) {
  const uint32_t ref = VM_Load<uint32_t>(operand);
  uint8_t* p = sp;
  int32_t index = ARRAY_NO_INDEX;
  const int32_t inputs = ((ref & 0x80000000u) ? 0 : 4) + ((ref & 0x20000000u) ? 0 : 4);
  if (!VM_CheckPop(p, inputs + 16, f)) return sp;
  if (!(ref & 0x80000000u)) {
    index = VM_Load<int32_t>(p);
    p += 4;
  }
  if (!(ref & 0x20000000u)) p += 4;
  (void)word;
  RValue value = VM_Load<RValue>(p);
  // A value that starts inside the entry taken is consumed with it.
  VM_ReleaseRange(f, p + 4, p + 16);
  if (value.kind == VALUE_UNSET && g_ScriptObjectLibrary) {
    // An unset value is never stored: the store ends with a ReferenceError.
    VM_UntagRange(sp, int32_t(p + 16 - sp));
    char text[1200];
    std::snprintf(text, sizeof text, "Attempting to set variable %s to an invalid value",
                  VarName(-7, int32_t(ref & 0x07FFFFFF)));
    RaiseReferenceError(text);
    return p + 16;
  }
  Array_ClearIndexError();  // (only this store's own range error is reported below)
  if (QBObjectBase* locals = f->locals) {
    GCRootScope root(locals);
    if (RValue* slot = locals->GetSlot(int32_t(ref & 0x07FFFFFF))) {
      g_ArrayIndexContainer = locals;
      RValue_SetIndexed(slot, &value, index);
    }
  }
  VM_UntagRange(sp, int32_t(p + 16 - sp));  // every input is consumed: an error below must not find them
  RValue_Free(&value);
  if (g_ArrayIndexError.raised) {
    g_ArrayIndexError.raised = false;
    VM_Error(f, "Pop :: Execution Error - Variable Index [%d] out of range [%d] - %d.%s(%d,%d)",
             g_ArrayIndexError.index, g_ArrayIndexError.length, -7, VarName(-7, int32_t(ref & 0x07FFFFFF)),
             int32_t(ref & 0x07FFFFFF), index);
  }
  return p + 16;
}

uint8_t* VM_DoDup(uint32_t word, uint8_t* sp, const uint8_t*, VMFrame* f) {
  const int t = (word >> 16) & 0xF;
  const int32_t unit = VM_OperandStackSize(t);
  if (unit == 0) return sp;
  if (!(word & 0x8000)) {
    const int32_t count = int32_t(word & 0x7FFF) + 1;
    const int32_t bytes = unit * count;
    if (!VM_CheckPop(sp, bytes, f) || !VM_CheckPush(&sp, bytes, f)) return sp;
    uint8_t* dst = sp - bytes;
    std::memcpy(dst, sp, size_t(bytes));
    VM_UntagRange(dst, bytes);  // raw copies; values are copied below
    if (t == VT_V) {
      for (int32_t i = 0; i < count; ++i) {
        RValue src = VM_Load<RValue>(sp + 16 * i), copy;
        RValue_Copy(&copy, &src);
        VM_Store(dst + 16 * i, copy);
      }
    } else if (t == VT_S) {
      for (int32_t i = 0; i < count; ++i) {
        RefString* s = VM_StringHandleGet(VM_Load<uint32_t>(sp + 4 * i));
        VM_Store<uint32_t>(dst + 4 * i, s ? VM_StringHandleNew(RefString_Make(s->m_pString, s->m_size)) : 0);
      }
    }
    return dst;
  }
  const int32_t a = int32_t(word & 0x7FF), b = int32_t((word >> 11) & 0xF);
  if (t != VT_I && t != VT_V) {
    if (t < 7) Error_Report("Argument type %d currently unhandled by DoDup swap mode", t);
    return sp;
  }
  const int32_t top = a * unit, below = b * unit;
  if (!VM_CheckPop(sp, top + below, f)) return sp;
  if (top > 4096) {
    VM_Error(f, "DoDup :: swap of %d bytes is too large", top);
    return sp;
  }
  if (below > 4096) {
    VM_Error(f, "DoDup :: swap of %d bytes is too large", below);
    return sp;
  }
  SwapTopBeneath<4096>(sp, top, below);
  return sp;
}

static uint8_t* DoBreak(uint32_t word, uint8_t* sp, VMFrame* f) {
  const int16_t kind = int16_t(word & 0xFFFF);
  switch (kind) {
    case -1: {  // chkindex
      if (!VM_CheckPop(sp, 4, f)) return sp;
      const int32_t i = VM_Load<int32_t>(sp);
      if (i < 0) VM_Error(f, "Array index must be positive");
      else if (i >= kVMCheckedIndexLimit) VM_Error(f, "Array index must be < %d", kVMCheckedIndexLimit);
      return sp;
    }
    case -2: {  // pushaf
      if (!VM_CheckPop(sp, 20, f)) return sp;
      const int32_t i = VM_Load<int32_t>(sp);
      RValue v = VM_Load<RValue>(sp + 4), out;
      RValue* src = v.Kind() == VALUE_PTR && v.ptr ? static_cast<RValue*>(v.ptr) : &v;
      out.v64 = 0;
      out.flags = 0;
      out.kind = VALUE_UNDEFINED;
      Array_ClearIndexError();
      const bool ok = RValue_GetIndexed(&out, src, i, false, false);
      RValue_Free(&v);
      VM_Store(sp + 4, out);
      if (!ok && g_ArrayIndexError.raised)
        Error_Report("Variable Index [%d] out of range [%d]", g_ArrayIndexError.index, g_ArrayIndexError.length);
      return sp + 4;
    }
    case -3: {  // popaf
      if (!VM_CheckPop(sp, 36, f)) return sp;
      const int32_t i = VM_Load<int32_t>(sp);
      RValue r = VM_Load<RValue>(sp + 4), value = VM_Load<RValue>(sp + 20);
      VM_UntagRange(sp, 36);
      sp += 36;
      Array_ClearIndexError();
      if (r.Kind() != VALUE_PTR || !r.ptr) {
        RValue_Free(&value);
        Error_Report("Array setup incorrect");
        return sp;
      }
      RValue_SetIndexed(static_cast<RValue*>(r.ptr), &value, i);
      RValue_Free(&value);
      if (g_ArrayIndexError.raised)
        Error_Report("Variable Index [%d] out of range [%d]", g_ArrayIndexError.index, g_ArrayIndexError.length);
      return sp;
    }
    case -4: {  // pushac
      if (!VM_CheckPop(sp, 20, f)) return sp;
      const int32_t i = VM_Load<int32_t>(sp);
      RValue v = VM_Load<RValue>(sp + 4), out;
      RValue* src = v.Kind() == VALUE_PTR && v.ptr ? static_cast<RValue*>(v.ptr) : &v;
      sp += 4;
      if (src->Kind() != VALUE_ARRAY) {
        Error_Report("variable is not an array");
        return sp;
      }
      if (i < 0) {
        Error_Report("Variable Index [%d] out of range [%d]", i, src->pArray ? src->pArray->m_length : 0);
        return sp;
      }
      out.v64 = 0;
      out.flags = 0;
      out.kind = VALUE_UNDEFINED;
      RValue_GetIndexed(&out, src, i, true, true);
      RValue_Free(&v);
      VM_Store(sp, out);
      return sp;
    }
    case -5:  // setowner
      if (!VM_CheckPop(sp, 4, f)) return sp;
      g_CurrentArrayOwner = int64_t(VM_Load<int32_t>(sp));
      return sp + 4;
    case -6:  // isstaticok
    {
      int32_t ok = 0;
      if (f->code) {
        if (!f->code->m_static) f->code->m_static = VM_NewLocals(0);
        if (RValue* m = f->code->m_static->FindSlot(-1)) ok = m->kind != VALUE_UNSET;
      }
      sp -= 4;
      VM_Store(sp, ok);
      return sp;
    }
    case -7:  // setstatic
      if (f->code) {
        if (!f->code->m_static) f->code->m_static = VM_NewLocals(0);
        if (RValue* m = f->code->m_static->GetSlot(-1)) {
          RValue one = RValue_MakeReal(1.0);
          RValue_Assign(m, &one);
        }
      }
      return sp;
    case 0:  // a breakpoint: the checked loop hands it to the debugger link; here nothing pauses
      return sp;
    default:
      VM_Error(f, "Unhandled break instruction %08x", uint32_t(uint16_t(kind)));
      return sp;
  }
}

uint8_t* VM_DoPopNull(uint32_t word, uint8_t* sp, const uint8_t*, VMFrame* f) {
  if (word >= 0xFF000000u) return DoBreak(word, sp, f);
  const int t = (word >> 16) & 0xF;
  const int32_t w = VM_OperandStackSize(t);
  if (w == 0) return sp;
  if (!VM_CheckPop(sp, w, f)) return sp;
  if (t == VT_V) {
    RValue v = VM_Load<RValue>(sp);
    if (v.kind == VALUE_UNSET && g_ScriptObjectLibrary) {
      JS_ThrowReferenceError("DoPopNull : Could not find variable");
      return sp + 16;
    }
    RValue_Free(&v);
  } else if (t == VT_S) {
    VM_StringHandleRelease(VM_Load<uint32_t>(sp));
  }
  return sp + w;
}
