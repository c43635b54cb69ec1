// With-blocks, switch tables, method calls and the small value and text
// services of compiled code.
#include "Files/Code/CompiledCode.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Code/GC.h"
#include "Files/Code/QBObject.h"
#include "Files/Code/RefString.h"
#include "Files/Instance/Instance.h"
#include "Files/Javascript/Javascript.h"
#include "Files/Object/Object.h"
#include "Files/Room/Room.h"
#include "Files/Run/Run_Deferred.h"
#include "Files/Script/Script.h"
#include "Platform/MemoryManager.h"

namespace {

// The caller's arguments copied into an owned block for a call that may keep
// or change them; the copies are released on every way out of the call.
class CopiedArgs {
 public:
  CopiedArgs(int32_t argc, RValue** args)
      : m_count(argc),
        m_values(static_cast<RValue*>(MEM_ALLOC(sizeof(RValue) * static_cast<size_t>(argc > 0 ? argc : 1)))) {
    for (int32_t a = 0; a < argc; a++) RValue_Copy(&m_values[a], args[a]);
  }
  ~CopiedArgs() {
    for (int32_t a = 0; a < m_count; a++) RValue_Free(&m_values[a]);
    MEM_FREE(m_values);
  }
  CopiedArgs(const CopiedArgs&) = delete;
  CopiedArgs& operator=(const CopiedArgs&) = delete;
  RValue* values() const { return m_values; }

 private:
  int32_t m_count;
  RValue* m_values;
};

// ---------------------------------------------------------------------------
// The with-list: a ring through link 2 of each instance (links 0 and 1 belong
// to the collision queues).
constexpr int kWithLink = 2;
InstanceLink s_withRing = {&s_withRing, &s_withRing, nullptr};
int32_t s_withCount = 0;
ptrdiff_t s_linkOffset = -1;  // from an instance to its with link

InstanceLink* LinkOf(CInstance* instance) {
  InstanceLink* link = &instance->m_links[kWithLink];
  if (s_linkOffset < 0) s_linkOffset = reinterpret_cast<char*>(link) - reinterpret_cast<char*>(instance);
  return link;
}
CInstance* InstanceOf(InstanceLink* link) {
  return reinterpret_cast<CInstance*>(reinterpret_cast<char*>(link) - s_linkOffset);
}

void Unlink(InstanceLink* link) {
  link->prev->next = link->next;
  link->next->prev = link->prev;
  link->Reset();
  s_withCount--;
}

void WithList_Clear() {
  while (s_withRing.next != &s_withRing) Unlink(s_withRing.next);
  s_withCount = 0;
}

// The list of step 4: [end mark, e1, ..., e(n-1)], self = en, cursor after e(n-1).
int32_t StartList(WithIterator* it, CInstance** self, CInstance* const* items, int32_t n) {
  it->list = static_cast<CInstance**>(MEM_ALLOC(sizeof(CInstance*) * static_cast<size_t>(n)));
  it->list[0] = nullptr;
  for (int32_t i = 0; i + 1 < n; i++) it->list[i + 1] = items[i];
  it->cursor = it->list + n;
  *self = items[n - 1];
  return n;
}

// One iteration: the list is a lone end mark.
int32_t StartOne(WithIterator* it, CInstance** self, CInstance* instance) {
  return StartList(it, self, &instance, 1);
}

// Gathers an object's instances (its own, its descendants', those changed
// into it and those activated this step), each once, into the iterator.
int32_t CollectObject(WithIterator* it, CInstance** self, int32_t objectIndex) {
  CObject* object = Object_Get(objectIndex);
  if (!object) return 0;
  WithList_Clear();
  for (ObjectInstanceNode* n = object->m_instancesAll.head; n; n = n->next)
    if (n->instance->IsLive()) WithList_Add(n->instance);
  for (int32_t i = 0; i < g_ObjectChanges.count; i++) {
    CInstance* inst = g_ObjectChanges.items[i];
    if (inst->IsLive() && inst->m_objectIndex == object->m_index) WithList_Add(inst);
  }
  for (int32_t i = 0; i < g_ActivationChanges.count; i++) {
    CInstance* inst = g_ActivationChanges.items[i];
    if (inst->IsLive() && inst->m_objectIndex == object->m_index) WithList_Add(inst);
  }
  const int32_t n = s_withCount;
  if (n == 0) return 0;
  auto* items = static_cast<CInstance**>(MEM_ALLOC(sizeof(CInstance*) * static_cast<size_t>(n)));
  WithList_TakeAll(items);
  const int32_t count = StartList(it, self, items, n);
  MEM_FREE(items);
  return count;
}

}  // namespace

bool WithList_Add(CInstance* instance) {
  InstanceLink* link = LinkOf(instance);
  const bool was = link->owner == &s_withRing;
  if (was) Unlink(link);
  link->owner = &s_withRing;
  link->prev = s_withRing.prev;
  link->next = &s_withRing;
  s_withRing.prev->next = link;
  s_withRing.prev = link;
  s_withCount++;
  return was;
}

int32_t WithList_Count() { return s_withCount; }

int32_t WithList_TakeAll(CInstance** out) {
  int32_t n = 0;
  while (s_withRing.next != &s_withRing) {
    InstanceLink* link = s_withRing.next;
    out[n++] = InstanceOf(link);
    Unlink(link);
  }
  s_withCount = 0;
  return n;
}

int32_t WithIterator_Begin(WithIterator* it, CInstance** self, CInstance** other, const RValue* target) {
  it->savedSelf = *self;
  it->savedOther = *other;
  it->list = nullptr;
  it->cursor = nullptr;

  int32_t t;
  switch (target->Kind()) {
    case VALUE_REAL:
    case VALUE_STRING:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
      t = RValue_ToInt32(target);
      break;
    case VALUE_OBJECT:
      t = -9;
      break;
    default:
      // While errors are suppressed the block runs zero times (there is no
      // object to take as self).
      Error_Report("invalid with reference");
      return 0;
  }

  switch (t) {
    case -9:
      if (!target->pObj) return 0;
      *other = it->savedSelf;
      return StartOne(it, self, reinterpret_cast<CInstance*>(target->pObj));
    case -1:
    case -6:
      *other = it->savedSelf;
      return StartOne(it, self, it->savedSelf);
    case -2:
      *other = it->savedSelf;
      return StartOne(it, self, it->savedOther);
    case -3: {
      if (!g_RunRoom) return 0;
      WithList_Clear();
      for (CInstance* inst = g_RunRoom->m_Active.first; inst; inst = inst->m_pNext)
        if (inst->IsLive()) WithList_Add(inst);
      const int32_t n = s_withCount;
      if (n == 0) return 0;
      auto* items = static_cast<CInstance**>(MEM_ALLOC(sizeof(CInstance*) * static_cast<size_t>(n)));
      WithList_TakeAll(items);
      *other = it->savedSelf;
      const int32_t count = StartList(it, self, items, n);
      MEM_FREE(items);
      return count;
    }
    case -4:
    case -5:
    case -7:
      return -1;
    default:
      break;
  }
  if (t < 0) return 0;
  if (t >= INSTANCE_ID_FIRST) {
    CInstance* inst = Instance_Find(t);
    if (!inst || !inst->IsLive()) return 0;
    *other = it->savedSelf;
    return StartOne(it, self, inst);
  }
  const int32_t n = CollectObject(it, self, t);
  if (n > 0) *other = it->savedSelf;
  return n;
}

bool WithIterator_Next(WithIterator* it, CInstance** self) {
  if (!it->list) return false;
  if (it->cursor == it->list) return false;
  --it->cursor;
  CInstance* next = *it->cursor;
  if (!next) return false;
  *self = next;
  return true;
}

void WithIterator_End(WithIterator* it, CInstance** self, CInstance** other) {
  MEM_FREE(it->list);
  it->list = nullptr;
  it->cursor = nullptr;
  *self = it->savedSelf;
  *other = it->savedOther;
}

// ---------------------------------------------------------------------------
// Switch tables

CompiledSwitchTable::CompiledSwitchTable(std::initializer_list<Entry> entries)
    : m_entries(new Entry[entries.size()]), m_count(entries.size()) {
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

int32_t CompiledSwitchTable::Select(const RValue& value) const {
  for (size_t i = 0; i < m_count; i++)
    if (RValue_Compare(&value, &m_entries[i].value, g_MathEpsilon, false) == 0) return m_entries[i].caseNumber;
  return -1;
}

// ---------------------------------------------------------------------------
// Calls and values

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
        CInstance* useSelf = self;
        if (ref->m_boundSelf.Kind() == VALUE_OBJECT && ref->m_boundSelf.pObj)
          useSelf = reinterpret_cast<CInstance*>(ref->m_boundSelf.pObj);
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
        if (ref->m_callBuiltin) ref->m_callBuiltin(result, useSelf, other, argc, copies.values());
        else JS_Call(reinterpret_cast<QBObjectBase*>(useSelf), result, method, argc, copies.values());
        return result;
      }
      break;
    default:
      break;
  }
  Error_Report("argument is not a method, unable to call");
  return result;
}

QBObjectBase* VM_NewLocals(int32_t slotCount) {
  QBObjectBase* locals = QBObjectBase_Alloc(slotCount, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
  locals->m_class = "Locals";
  return locals;
}

void RValue_InitString(RValue* v, const char* text) {
  const char* t = text ? text : "";
  RValue_Init(v);
  v->pRefString = RefString_Make(t, static_cast<int32_t>(std::strlen(t)));
  v->kind = VALUE_STRING;
}

void RValue_SetStringFromRecord(RValue* v, const RefString* record) {
  const char* text = record && record->m_pString ? record->m_pString : "";
  const int32_t n = record && record->m_pString ? record->m_size : 0;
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

char* String_Duplicate(const char* text) {
  if (!text) return nullptr;
  const size_t n = std::strlen(text);
  char* copy = static_cast<char*>(MEM_ALLOC(n + 1));
  std::memcpy(copy, text, n + 1);
  return copy;
}

char* String_Concat(const char* a, const char* b) {
  if (!a) return String_Duplicate(b);
  if (!b) return String_Duplicate(a);
  const size_t na = std::strlen(a), nb = std::strlen(b);
  char* s = static_cast<char*>(MEM_ALLOC(na + nb + 1));
  std::memcpy(s, a, na);
  std::memcpy(s + na, b, nb + 1);
  return s;
}

size_t StrNLen(const char* text, size_t n) {
  const void* nul = std::memchr(text, 0, n);
  return nul ? static_cast<size_t>(static_cast<const char*>(nul) - text) : n;
}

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
  const long v = std::strtol(text, &end, 10);
  if (end == text) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

bool String_ParseInt64(const char* text, int64_t* out) {
  if (!text) return false;
  char* end = nullptr;
  const long long v = std::strtoll(text, &end, 10);
  if (end == text) return false;
  *out = static_cast<int64_t>(v);
  return true;
}

bool String_ParseBool(const char* text, bool* out) { return text && Text_BoolPrefix(text, out); }

const char* VM_GetCallstackText() { return ""; }
