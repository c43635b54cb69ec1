// The property iterator behind for-in loops: an object's named properties in
// slot-map order, then the elements of its element store, then (when asked)
// the names of its prototypes that nearer objects do not hide.
#include <charconv>
#include <cstring>

#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Code/QBObject.h"
#include "Files/Code/VariableNames.h"
#include "Files/Code/CompiledCode.h"
#include "Files/Javascript/Javascript_Array.h"
#include "Files/Javascript/Javascript_Convert.h"
#include "Files/Javascript/Javascript_Exception.h"
#include "Files/Javascript/Javascript_Object.h"

namespace {
// Internal slots 0 and 1 live in the slot map under these ids; they are never names.
constexpr int32_t kFirstNamedId = 2;
// Names with this prefix are engine-internal properties; Next drops them unless m_includeInternal
// is set.
constexpr char kInternalPrefix[] = "[[";

// A property called exactly "[[" counts as an ordinary name, because something must follow the
// prefix.
bool IsInternalName(const char* name) { return std::strlen(name) > 2 && std::strncmp(name, kInternalPrefix, 2) == 0; }

JS_PropertyIterator* AsIterator(const RValue* v) {
  return v->Kind() == VALUE_ITERATOR ? static_cast<JS_PropertyIterator*>(v->ptr) : nullptr;
}

void StackInbalance() {
  Error_Report("For-in loop stack inbalance - expecting the iterator to be on top of the stack at this point");
}
}  // namespace

JS_PropertyIterator* JS_PropertyIterator::Init(QBObjectBase* object) {
  return InitForPrototype(object, PROPERTY_ENUMERABLE);
}

JS_PropertyIterator* JS_PropertyIterator::InitForPrototype(QBObjectBase* prototype, uint32_t mask) {
  auto* it = new JS_PropertyIterator();
  it->m_object = prototype;
  it->m_mask = mask;
  // Phase 0 lists named properties, phase 1 elements, and phase 2 means the object's own entries
  // are used up. Starting in phase 2 keeps NextRaw from dereferencing a null map, while Next can
  // still go on to the prototype.
  if (!prototype || !prototype->m_yyvarsMap) it->m_phase = 2;
  return it;
}

// A loop left early may still have a nested iterator; deleting it deletes the one nested inside it
// in turn.
JS_PropertyIterator::~JS_PropertyIterator() { delete m_prototypeIterator; }

// Gives one unfiltered entry per call. For an element, *name points into nameBuffer, so it is
// overwritten by the next element; the buffer needs 16 bytes, 15 for digits and one for the
// terminator.
bool JS_PropertyIterator::NextRaw(const char** name, char* nameBuffer, RValue* value) {
  if (m_phase == 0) {
    int32_t key = 0;
    while (RValue** cell = m_object->m_yyvarsMap->GetNext(m_index, &key)) {
      if (key >= 0 && key < kFirstNamedId) continue;
      *name = Code_Variable_Name(nullptr, VARIABLE_KIND_SELF, key);
      *value = **cell;
      return true;
    }
    m_phase = 1;
    // The same counter now indexes elements, so it has to restart at 0.
    m_index = 0;
  }
  if (m_phase == 1) {
    QBObjectBase* store = JS_ElementStore(m_object);
    if (store && store->m_numVars > 0) {
      // The count is read again on each call, so elements appended during the loop are visited
      // too.
      if (m_index < store->m_numVars) {
        *std::to_chars(nameBuffer, nameBuffer + 15, m_index).ptr = '\0';
        *name = nameBuffer;
        *value = store->m_yyvars[m_index++];
        return true;
      }
    } else {
      // An object without elements gives one empty entry, which holds nothing.
      m_phase = 2;
      *name = "";
      RValue_Init(value);
      return true;
    }
    m_phase = 2;
  }
  return false;
}

bool JS_PropertyIterator::Next(RValue* result) {
  char buffer[16];
  while (m_phase != 2) {
    const char* name = nullptr;
    RValue value;
    if (!NextRaw(&name, buffer, &value)) break;
    if (!name) continue;
    if (!m_includeInternal && IsInternalName(name)) continue;
    // A mask of 0 lets every property through. The attribute bits are read from the copied value's
    // flags.
    if (m_mask && !(value.flags & m_mask)) continue;
    if (value.Kind() == VALUE_UNSET) continue;
    if (m_shadow) {
      // A property of an object nearer the start of the chain hides this one.
      RValue near, here;
      JS_GetProperty(m_shadow, &near, name);
      JS_GetProperty(m_object, &here, name);
      if (near.Kind() != here.Kind() || near.v64 != here.v64) continue;
    }
    RValue_InitString(result, name);
    return true;
  }
  // m_prototypeWalked stops a later call from building a new nested iterator and listing the
  // prototype's names again.
  if (!m_walkPrototypes || !m_object || !m_object->m_prototype || m_prototypeWalked) return false;
  if (!m_prototypeIterator) {
    m_prototypeIterator = InitForPrototype(m_object->m_prototype, m_mask);
    m_prototypeIterator->m_walkPrototypes = true;
    m_prototypeIterator->m_includeInternal = m_includeInternal;
    // The shadow stays the object the loop began with. In a chain a, b, c, the iterator for c
    // compares against a, not b.
    m_prototypeIterator->m_shadow = m_shadow ? m_shadow : m_object;
  }
  if (m_prototypeIterator->Next(result)) return true;
  delete m_prototypeIterator;
  m_prototypeIterator = nullptr;
  m_prototypeWalked = true;
  return false;
}

// ---------------------------------------------------------------------------
// For-in built-ins

TESSARO_BUILTIN(JS_ForInIterator) {
  RValue_Clear(result);
  if (argc < 1) return;
  const uint32_t k = args[0].Kind();
  // Looping over null or undefined makes no iterator and raises no error.
  if (k == VALUE_UNDEFINED || k == VALUE_NULL || k == VALUE_UNSET) return;
  RValue object;
  RValue_Init(&object);
  if (F_JS_ToObject(&object, &args[0]) != JS_RESULT_DONE)
    return JS_ThrowTypeError("Cannot convert argument of for-in loop to an object");
  JS_PropertyIterator* it = JS_PropertyIterator::Init(object.pObj);
  it->m_walkPrototypes = true;
  // The script value carries a raw pointer, and the iterator lives until JS_ForInIteratorDelete is
  // given that value.
  result->v64 = 0;
  result->ptr = it;
  result->flags = 0;
  result->kind = VALUE_ITERATOR;
}

TESSARO_BUILTIN(JS_ForInIteratorGetNext) {
  JS_PropertyIterator* it = argc >= 1 ? AsIterator(&args[0]) : nullptr;
  if (!it) return StackInbalance();
  RValue_Clear(result);
  // Undefined marks the end of the loop. It cannot be confused with a property, since names are
  // returned as strings.
  if (!it->Next(result)) RValue_SetUndefined(result);
}

TESSARO_BUILTIN(JS_ForInIteratorDelete) {
  if (argc < 1 || args[0].Kind() == VALUE_UNDEFINED) return;
  JS_PropertyIterator* it = AsIterator(&args[0]);
  if (!it) return StackInbalance();
  delete it;
}
