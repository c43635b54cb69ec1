// The object container: the set of objects that engine code keeps alive.
#include "Files/Code/GC.h"
#include "Files/Code/GCInternal.h"
#include "Files/Code/QBObject.h"

GCObjectContainer::GCObjectContainer() : QBObjectBase(0, VALUE_UNSET) {
  m_kind = OBJECT_KIND_CONTAINER;
  m_objects = new QBObjectSet(8);
  ObjectTable_Add(this);
  m_generation = 0;
}

GCObjectContainer::~GCObjectContainer() {
  delete m_objects;
  m_objects = nullptr;
}

// Members are pushed for later marking rather than marked here; when MarkBase returns false they
// are not pushed at all.
void GCObjectContainer::Mark(uint32_t* markBits, int bitCount) {
  if (!MarkBase(markBits, bitCount)) return;
  int index = 0;
  while (QBObjectBase** o = m_objects->GetNext(index)) GC_PushMark(*o, false);
}

void GCObjectContainer::Free(bool keepMap) {
  FreeContents(this, keepMap, nullptr);
  delete this;
}

// The object is gone on return. GC_FreeObjectDeferred copes because it reads the kind beforehand
// and then touches just the three pooled kinds, which a container is not.
void GCObjectContainer::FreeDeferred(bool keepMap, GCDeferredLists* lists) {
  FreeContents(this, keepMap, lists);
  delete this;
}

void GCObjectContainer_Add(QBObjectBase* object) {
  if (!g_ObjectContainer || !object) return;
  g_ObjectContainer->m_objects->Insert(object, object);
  GC_WriteBarrier(g_ObjectContainer, object);
}

void GCObjectContainer_Remove(QBObjectBase* object) {
  if (!g_ObjectContainer || !object) return;
  QBObjectSet* set = g_ObjectContainer->m_objects;
  set->Remove(object);
  // Shrinks below a quarter full: at capacity 64, 15 members (60 < 64) trigger it and 16 do not.
  if (set->Count() * 4 < set->Capacity()) set->Shrink(8);
}
