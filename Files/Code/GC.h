// Collector hooks that engine code and compiled code call.
#pragma once

#include <cstdint>

class QBObjectBase;
struct RValue;

void GC_WriteBarrier(QBObjectBase* container, QBObjectBase* stored);
QBObjectBase* GC_PushRoot(QBObjectBase* object);
QBObjectBase* GC_PeekRoot();
void GC_PopRoot();
void GC_PushMark(QBObjectBase* object, bool root);
void GC_MarkValue(const RValue* value);
int ObjectTable_Add(QBObjectBase* object);

// Pops one barrier container on scope exit.
struct GCRootScope {
  explicit GCRootScope(QBObjectBase* o) { GC_PushRoot(o); }
  ~GCRootScope() { GC_PopRoot(); }
  GCRootScope(const GCRootScope&) = delete;
  GCRootScope& operator=(const GCRootScope&) = delete;
};
