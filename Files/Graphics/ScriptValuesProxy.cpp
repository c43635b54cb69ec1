/*
 * Makes script values held by engine records reachable for the collector. The constructor
 * registers the proxy, Mark passes the held values on, and Free or FreeDeferred ends it.
 */
#include "Files/Graphics/ScriptValuesProxy.h"

#include "Files/Code/GC.h"

ScriptValuesProxy::ScriptValuesProxy(std::vector<RValue*> values)
    : QBObjectBase(0, VALUE_UNSET), m_values(std::move(values)) {
  m_kind = OBJECT_KIND_CONTAINER;
  const int slot = ObjectTable_Add(this);
  if (slot >= 0) m_slot = slot;
  GCObjectContainer_Add(this);
}

void ScriptValuesProxy::Mark(uint32_t* markBits, int bitCount) {
  if (!MarkBase(markBits, bitCount)) return;
  for (RValue* v : m_values) GC_MarkValue(v);
}

void ScriptValuesProxy::Free(bool keepMap) {
  FreeContents(this, keepMap, nullptr);
  delete this;
}

void ScriptValuesProxy::FreeDeferred(bool keepMap, GCDeferredLists* lists) {
  FreeContents(this, keepMap, lists);
  delete this;
}

void ScriptValuesProxy::Detach() {
  // Emptied first, so that a later Mark no longer follows pointers into a record that may be gone.
  m_values.clear();
  // With no container to free it later, the proxy deletes itself.
  if (!g_ObjectContainer) {
    delete this;
    return;
  }
  GCObjectContainer_Remove(this);
}
