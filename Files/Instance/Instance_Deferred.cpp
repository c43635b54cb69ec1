// The deferred-change lists and the step that applies them.
#include "Files/Instance/Instance_Deferred.h"

#include "Platform/Profiler.h"
#include "Files/Instance/Instance.h"
#include "Files/Particle/Particle_Main.h"
#include "Files/Room/Room.h"

// Collects instances whose activation, object or depth changed, then applies the changes together
// in Instance_ProcessDeferred. Membership is stored on the instance itself, as a counter per list
// or, for deletions, as the number of the current pass. Deletions are gathered here but not
// drained by that step. The lists hold plain pointers, so an instance has to pass through
// Instance_ForgetDeferred before its memory is released.
DeferredInstanceList g_ActivationChanges(0);
DeferredInstanceList g_ObjectChanges(1);
DeferredInstanceList g_DepthChanges(2);
DeletedInstanceList g_Deletions;
int32_t g_DeletedCount = 0;
bool g_ActiveListDirty = false;
bool g_InactiveListDirty = false;

void DeferredInstanceList::Add(CInstance* instance) {
  InstancePtrList::Add(instance);
  instance->m_deferredRecords[m_which]++;
}

bool DeferredInstanceList::Contains(const CInstance* instance) const {
  return instance->m_deferredRecords[m_which] != 0;
}

void DeferredInstanceList::Remove(const CInstance* instance) {
  if (!Contains(instance)) return;
  InstancePtrList::Remove(instance);
  const_cast<CInstance*>(instance)->m_deferredRecords[m_which] = 0;
}

void DeferredInstanceList::Clear() {
  // Runs before the base list is emptied, because the counters are reached through its pointers.
  // An instance listed twice is simply zeroed twice.
  for (int32_t i = 0; i < count; i++) items[i]->m_deferredRecords[m_which] = 0;
  InstancePtrList::Clear();
}

void DeferredInstanceList::Free() {
  Clear();
  InstancePtrList::Free();
}

void DeletedInstanceList::Add(CInstance* instance) {
  InstancePtrList::Add(instance);
  instance->m_deletionPass = m_pass;
}

bool DeletedInstanceList::Contains(const CInstance* instance) const { return instance->m_deletionPass == m_pass; }

void DeletedInstanceList::Remove(const CInstance* instance) {
  if (!Contains(instance)) return;
  InstancePtrList::Remove(instance);
  // Zero is no valid pass number, so it marks the instance as unlisted.
  const_cast<CInstance*>(instance)->m_deletionPass = 0;
}

void DeletedInstanceList::Clear() {
  InstancePtrList::Clear();
  // With the pass going from 7 to 8, instances stamped 7 stop matching at once. A wrap skips 0,
  // which would otherwise match unlisted instances.
  if (++m_pass == 0) m_pass = 1;
}

void DeletedInstanceList::Free() {
  Clear();
  InstancePtrList::Free();
}

void Instance_RecordObjectChange(CInstance* instance) {
  if (!g_ObjectChanges.Contains(instance)) g_ObjectChanges.Add(instance);
}

void Instance_RecordDepthChange(CInstance* instance) {
  if (!g_DepthChanges.Contains(instance)) g_DepthChanges.Add(instance);
}

// No duplicate check here: two switches before the next step give two entries and a counter of 2.
void Instance_RecordActivation(CInstance* instance) { g_ActivationChanges.Add(instance); }

void Instance_RecordDeletion(CInstance* instance) {
  // Counts markings, not instances: marking one instance twice adds 2 here but a single list
  // entry.
  g_DeletedCount++;
  if (!g_Deletions.Contains(instance)) g_Deletions.Add(instance);
}

void InstanceList_MarkDirty() {
  g_ActiveListDirty = true;
  g_InactiveListDirty = true;
}

void Instance_ForgetDeferred(CInstance* instance) {
  g_ActivationChanges.Remove(instance);
  g_DepthChanges.Remove(instance);
  g_ObjectChanges.Remove(instance);
  g_Deletions.Remove(instance);
}

void Instance_RelinkInRoom(CInstance* instance) {
  if (!g_RunRoom || (instance->m_instFlags & INSTANCE_FLAG_DEACTIVATED)) return;
  // Taken out first so that the sorted insert cannot leave it listed twice.
  InstanceList_Remove(&g_RunRoom->m_Active, instance);
  InstanceList_InsertSorted(&g_RunRoom->m_Active, instance);
}

void Instance_ProcessDeferred() {
  ProfilerScope section(PROFILE_ENGINE, PROF_UpdateActiveLists);
  if (g_ActivationChanges.count != 0) {
    // Without a running room the records are dropped unapplied.
    if (g_RunRoom) g_RunRoom->UpdateActiveLists();
    g_ActivationChanges.Clear();
  }
  if (g_ObjectChanges.count != 0) {
    // Relinking may not add to the list, but take a stable count anyway.
    const int32_t n = g_ObjectChanges.count;
    for (int32_t i = 0; i < n && i < g_ObjectChanges.count; i++) g_ObjectChanges.items[i]->Relink();
    g_ObjectChanges.Clear();
  }
  if (g_DepthChanges.count != 0) {
    // The count is read again each round, so a record appended meanwhile is still handled.
    for (int32_t i = 0; i < g_DepthChanges.count; i++) {
      CInstance* inst = g_DepthChanges.items[i];
      if (g_LayerMode) {
        // On layers an instance is brought to a layer of its new depth.
        if (inst->m_instFlags & INSTANCE_FLAG_ON_LAYER) Layer_ReattachInstance(g_RunRoom, inst);
        // In layer mode the room's sorted list is left alone, even for an instance on no layer.
        continue;
      }
      if (inst->m_instFlags & (INSTANCE_FLAG_DEACTIVATED | INSTANCE_FLAG_DELETED)) continue;
      Instance_RelinkInRoom(inst);
    }
    g_DepthChanges.Clear();
  }
  ParticleSystem_ProcessDepthChanges();
}

void Instance_FreeDeferred() {
  g_ActivationChanges.Free();
  g_ObjectChanges.Free();
  g_DepthChanges.Free();
  g_Deletions.Free();
  g_DeletedCount = 0;
}
