// Switch tables, method calls and the small value and text services of
// compiled code.
#include "Files/Code/CompiledCode.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Code/GC.h"
#include "Files/Code/QBObject.h"
#include "Files/Code/RefString.h"
#include "Files/Code/VariableNames.h"
#include "Files/Javascript/Javascript.h"
#include "Files/Script/Script.h"
#include "Platform/MemoryManager.h"
#include "Platform/TextUtils.h"

namespace {

// The caller's arguments copied into an owned block for a call that may keep
// or change them; the copies are released on every way out of the call.
class CopiedArgs {
 public:
  // Room for one value is requested even with no arguments, so the block size is never zero.
  CopiedArgs(int32_t argc, RValue** args)
      : m_count(argc),
        m_values(static_cast<RValue*>(MEM_ALLOC(sizeof(RValue) * static_cast<size_t>(argc > 0 ? argc : 1)))) {
    for (int32_t a = 0; a < argc; a++) RValue_Copy(&m_values[a], args[a]);
  }
  ~CopiedArgs() {
    for (int32_t a = 0; a < m_count; a++) RValue_Free(&m_values[a]);
    MEM_FREE(m_values);
  }
  // A copied holder would release the same values and block a second time.
  CopiedArgs(const CopiedArgs&) = delete;
  CopiedArgs& operator=(const CopiedArgs&) = delete;
  RValue* values() const { return m_values; }

 private:
  int32_t m_count;
  RValue* m_values;
};

}  // namespace

// ---------------------------------------------------------------------------
// Switch tables

CompiledSwitchTable::CompiledSwitchTable(std::initializer_list<Entry> entries)
    : m_entries(new Entry[entries.size()]), m_count(entries.size()) {
  // The table makes its own copies because the initializer list's storage does not outlive
  // construction.
  size_t i = 0;
  for (const Entry& e : entries) {
    RValue_Copy(&m_entries[i].value, &e.value);
    m_entries[i].caseNumber = e.caseNumber;
    i++;
  }
}

CompiledSwitchTable::~CompiledSwitchTable() {
  for (size_t i = 0; i < m_count; i++) RValue_Free(&m_entries[i].value);
  delete[] m_entries;
}

// Scans in label order, so of two equal case values the earlier one wins. Array misuse is not
// reported here: a value that cannot be compared simply fails to match, and -1 is returned if
// nothing does.
int32_t CompiledSwitchTable::Select(const RValue& value) const {
  for (size_t i = 0; i < m_count; i++)
    if (RValue_Compare(&value, &m_entries[i].value, g_MathEpsilon, false) == 0) return m_entries[i].caseNumber;
  return -1;
}

// ---------------------------------------------------------------------------
// Calls and values

CInstance* VM_MethodSelf(const CScriptRef* ref, CInstance* self) {
  if (ref->m_boundSelf.Kind() == VALUE_OBJECT && ref->m_boundSelf.pObj)
    return reinterpret_cast<CInstance*>(ref->m_boundSelf.pObj);
  return self;
}

void VM_CallScriptRef(CScriptRef* ref, const RValue* method, CInstance* useSelf, CInstance* other, RValue* result,
                      int32_t argc, RValue* values) {
  // The built-in routine takes precedence over JS_Call and is not given the method value.
  if (ref->m_callBuiltin) ref->m_callBuiltin(result, useSelf, other, argc, values);
  else JS_Call(reinterpret_cast<QBObjectBase*>(useSelf), result, method, argc, values);
}

// A number is taken first as a built-in index, then as a script id; an object must be a script
// reference. When the value cannot be called, an error is reported and result keeps what it held.
RValue* VM_CallMethod(CInstance* self, CInstance* other, RValue* result, int32_t argc, const RValue* method,
                      RValue** args) {
  switch (method->Kind()) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL: {
      const int32_t i = RValue_ToInt32(method);
      if (i >= 0 && i < Function_GetCount()) return Function_CallBuiltin(self, other, result, argc, i, args);
      if (i >= FUNCTION_ID_SCRIPT && Script_Exists(i)) {
        // The copies are made before result is released, so an argument that shares its storage
        // with result still reaches the script intact.
        CopiedArgs copies(argc, args);
        ScriptArgs scriptArgs{argc, copies.values()};
        RValue_Free(result);
        RValue_SetUndefined(result);
        Script_Perform(i, self, other, argc, result, &scriptArgs);
        return result;
      }
      Error_Report("attempting to call invalid function with script index %d", i);
      return result;
    }
    case VALUE_OBJECT:
      if (method->pObj && method->pObj->m_kind == OBJECT_KIND_SCRIPTREF) {
        auto* ref = static_cast<CScriptRef*>(method->pObj);
        RValue_Free(result);
        RValue_SetUndefined(result);
        CInstance* const useSelf = VM_MethodSelf(ref, self);
        // The most direct route wins: a native function, then the script's compiled function, both
        // with the caller's own argument pointers. The general route below is the one that gets
        // copies.
        if (ref->m_callNative) {
          ref->m_callNative(useSelf, other, *result, argc, args);
          return result;
        }
        // A script's method value runs the script's compiled function.
        if (const auto* script = static_cast<const CScript*>(ref->m_callScript)) {
          if (script->m_compiled && script->m_compiled->function) {
            script->m_compiled->function(useSelf, other, result, argc, args);
            return result;
          }
        }
        CopiedArgs copies(argc, args);
        VM_CallScriptRef(ref, method, useSelf, other, result, argc, copies.values());
        return result;
      }
      break;
    default:
      break;
  }
  Error_Report("argument is not a method, unable to call");
  return result;
}

QBObjectBase* VM_NewLocals(int32_t slotCount, bool compilerIds) {
  QBObjectBase* locals = QBObjectBase_Alloc(slotCount, VALUE_UNSET, OBJECT_KIND_PLAIN, true);
  locals->m_class = "Locals";
  if (compilerIds) locals->m_flags |= QBOBJECT_FLAG_LOCAL_IDS;
  return locals;
}

// Old content is not released here, so v must not hold a string or another owned value; for a
// value in use, RValue_SetStringFromRecord releases first.
void RValue_InitString(RValue* v, const char* text) {
  const char* t = text ? text : "";
  RValue_Init(v);
  v->pRefString = RefString_Make(t, static_cast<int32_t>(std::strlen(t)));
  v->kind = VALUE_STRING;
}

void RValue_SetStringFromRecord(RValue* v, const RefString* record) {
  const char* text = record && record->m_pString ? record->m_pString : "";
  const int32_t n = record && record->m_pString ? record->m_size : 0;
  // The copy must come before the release, since record may be the very string that v holds. The
  // length is taken from the record, not measured again.
  RefString* copy = RefString_Make(text, n);
  RValue_Free(v);
  RValue_SetUndefined(v);
  RValue_SetRefString(v, copy);
}

void RValue_NewObject(RValue* v) {
  QBObjectBase* object = QBObjectBase_Alloc(g_InstanceVariableCount, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
  RValue_Free(v);
  v->v64 = 0;
  v->pObj = object;
  v->flags = 0;
  v->kind = VALUE_OBJECT;
  // The collector is told of the new object once v refers to it; RValue_NewScriptRef keeps the
  // same order.
  GC_WriteBarrier(GC_PeekRoot(), object);
}

void RValue_NewScriptRef(RValue* v) {
  auto* ref = new CScriptRef();
  RValue_Free(v);
  v->v64 = 0;
  v->pObj = ref;
  v->flags = 0;
  v->kind = VALUE_OBJECT;
  GC_WriteBarrier(GC_PeekRoot(), ref);
}

// The result is a new block even when one side is null, so the caller owns it and must release it
// through the memory manager.
char* String_Concat(const char* a, const char* b) {
  if (!a) return String_Duplicate(b);
  if (!b) return String_Duplicate(a);
  const size_t na = std::strlen(a), nb = std::strlen(b);
  char* s = static_cast<char*>(MEM_ALLOC(na + nb + 1));
  std::memcpy(s, a, na);
  // The extra byte is b's terminator, which also ends the joined text.
  std::memcpy(s + na, b, nb + 1);
  return s;
}

// Looks at no more than n bytes, so the text needs no terminator within them: "abc" gives 2 for n
// = 2 and 3 for n = 8.
size_t StrNLen(const char* text, size_t n) {
  const void* nul = std::memchr(text, 0, n);
  return nul ? static_cast<size_t>(static_cast<const char*>(nul) - text) : n;
}

// Reads a leading number and ignores what follows: "12abc" gives 12. When nothing converts, out is
// left untouched, as in the integer parsers below.
bool String_ParseReal(const char* text, double* out) {
  if (!text) return false;
  char* end = nullptr;
  const double d = std::strtod(text, &end);
  if (end == text) return false;
  *out = d;
  return true;
}

bool String_ParseInt32(const char* text, int32_t* out) {
  if (!text) return false;
  char* end = nullptr;
  // Base 10 is fixed, so "0x10" stops at the x and gives 0. The range is that of long; where long
  // has 64 bits, the cast below keeps the low 32, and 4294967297 gives 1.
  const long v = std::strtol(text, &end, 10);
  if (end == text) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

bool String_ParseInt64(const char* text, int64_t* out) {
  if (!text) return false;
  char* end = nullptr;
  // Text beyond the int64 range yields the nearest limit and still counts as parsed.
  const long long v = std::strtoll(text, &end, 10);
  if (end == text) return false;
  *out = static_cast<int64_t>(v);
  return true;
}

bool String_ParseBool(const char* text, bool* out) { return text && Text_BoolPrefix(text, out); }

const char* VM_GetCallstackText() { return ""; }
