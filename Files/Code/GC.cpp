// Placeholder collector hooks until the generational collector lands.
#include "Files/Code/GC.h"

#include <vector>

namespace {
std::vector<QBObjectBase*> s_roots;
}

void GC_WriteBarrier(QBObjectBase*, QBObjectBase*) {}
QBObjectBase* GC_PushRoot(QBObjectBase* o) { s_roots.push_back(o); return o; }
QBObjectBase* GC_PeekRoot() { return s_roots.empty() ? nullptr : s_roots.back(); }
void GC_PopRoot() { if (!s_roots.empty()) s_roots.pop_back(); }
void GC_PushMark(QBObjectBase*, bool) {}
void GC_MarkValue(const RValue*) {}
int ObjectTable_Add(QBObjectBase*) { return -1; }
