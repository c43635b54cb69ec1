// Placeholder object behaviour until the script-object layer lands.
#include "Files/Code/QBObject.h"

#include "Files/Code/GC.h"

QBObjectBase::QBObjectBase(int slotCount, uint32_t defaultKind)
    : m_numVars(slotCount), m_defaultKind(defaultKind) {}
QBObjectBase::~QBObjectBase() = default;
RValue* QBObjectBase::GetVarRef(int) { return nullptr; }
void QBObjectBase::Mark(uint32_t*, int) {}
bool QBObjectBase::MarkSelf(uint32_t*, int) { return false; }
void QBObjectBase::MarkChildren(uint32_t*, int) {}
void QBObjectBase::Free(bool) {}
void QBObjectBase::FreeDeferred(bool, GCDeferredLists*) {}
