// The deferred instance changes of event code: activation, object changes and
// depth changes are collected while events run and applied by
// Instance_ProcessDeferred after each event phase.
#pragma once

#include <cstdint>

#include "Files/Instance/InstancePtrList.h"

class CInstance;

// A deferred-change list: an instance pointer list whose instances each
// count how often they stand on it, so that asking whether an instance is on
// the list, and taking an instance off a list it is not on, cost the same
// however long the list is. Read `items` and `count` as for any pointer list;
// change it only through these members.
struct DeferredInstanceList : InstancePtrList {
  explicit DeferredInstanceList(int which) : m_which(which) {}
  void Add(CInstance* instance);
  bool Contains(const CInstance* instance) const;
  void Remove(const CInstance* instance);
  void Clear();
  void Free();

 private:
  int m_which;  // which of the instance's counters is this list's
};

// The instances marked deleted since the room last compacted its lists, each
// once, in the order marked. Each pass of the list has a number, which the
// instances on it carry: emptying the list starts a new pass and touches no
// instance.
struct DeletedInstanceList : InstancePtrList {
  void Add(CInstance* instance);
  bool Contains(const CInstance* instance) const;
  void Remove(const CInstance* instance);
  void Clear();
  void Free();

 private:
  uint32_t m_pass = 1;
};

// Instances whose deactivated flag was switched since the last deferred step.
extern DeferredInstanceList g_ActivationChanges;
// Instances whose object changed (instance_change) since the last deferred step.
extern DeferredInstanceList g_ObjectChanges;
// Instances whose depth changed and that must be placed again in the room's list.
extern DeferredInstanceList g_DepthChanges;
// Instances marked deleted since the room last compacted its lists: how
// often an instance was marked, and each instance once.
extern int32_t g_DeletedCount;
extern DeletedInstanceList g_Deletions;
// The active and inactive snapshots must be rebuilt.
extern bool g_ActiveListDirty;
extern bool g_InactiveListDirty;

void Instance_RecordObjectChange(CInstance* instance);  // once per instance
void Instance_RecordDepthChange(CInstance* instance);   // once per instance
void Instance_RecordActivation(CInstance* instance);
void Instance_RecordDeletion(CInstance* instance);      // each time one is marked deleted
void InstanceList_MarkDirty();
// Drops an instance from every deferred list (it is being freed).
void Instance_ForgetDeferred(CInstance* instance);
// Places an instance again in the room's active list by its depth (not when deactivated).
void Instance_RelinkInRoom(CInstance* instance);
// Applies the collected changes: activation moves through the room, object
// changes relink the instances, depth changes re-sort them.
void Instance_ProcessDeferred();
// Frees the lists (shutdown).
void Instance_FreeDeferred();
