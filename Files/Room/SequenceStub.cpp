// STAND-IN sequence manager (see SequenceStub.h).
#include "Files/Room/SequenceStub.h"

#include <map>
#include <memory>

namespace {

// Keeps sequence instances in a map by id. The map owns them and callers get raw pointers, valid
// until the instance is freed or everything is reset. Ids count up from 0 and are not reused
// before a reset.
int32_t s_sequenceCount = 0;
int32_t s_nextId = 0;
bool s_refuse = false;
std::map<int32_t, std::unique_ptr<SequenceInstanceStub>>& Instances() {
  // Built on first use, so it is ready even for calls made during static initialisation.
  static std::map<int32_t, std::unique_ptr<SequenceInstanceStub>> instances;
  return instances;
}

}  // namespace

bool SequenceStub_Exists(int32_t sequenceIndex) { return sequenceIndex >= 0 && sequenceIndex < s_sequenceCount; }
void SequenceStub_SetCount(int32_t count) { s_sequenceCount = count; }

SequenceInstanceStub* SequenceManager_AddInstance() {
  if (s_refuse) return nullptr;
  auto inst = std::make_unique<SequenceInstanceStub>();
  inst->id = s_nextId++;
  // Taken before the move, which leaves `inst` null.
  SequenceInstanceStub* raw = inst.get();
  Instances()[raw->id] = std::move(inst);
  return raw;
}

SequenceInstanceStub* SequenceManager_GetInstance(int32_t id) {
  auto it = Instances().find(id);
  return it == Instances().end() ? nullptr : it->second.get();
}

void SequenceManager_FreeInstance(SequenceInstanceStub* instance) {
  // Erases by the id stored in the record, so that id must not be changed.
  if (instance) Instances().erase(instance->id);
}

void SequenceManager_PerformInstanceEvent(SequenceInstanceStub* instance, int32_t type) {
  if (!instance) return;
  // Events are only counted; no script runs.
  if (type == 0) instance->createEvents++;
  if (type == 12) instance->cleanUpEvents++;
}

int32_t SequenceStub_LiveInstances() { return static_cast<int32_t>(Instances().size()); }
void SequenceStub_RefuseInstances(bool refuse) { s_refuse = refuse; }

void SequenceStub_Reset() {
  Instances().clear();
  s_nextId = 0;
  s_refuse = false;
  s_sequenceCount = 0;
}
