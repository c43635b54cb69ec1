// STAND-IN for the sequence manager that room layers call, kept until the
// sequences issue lands with the real CSequenceManager: sequences exist when
// registered here, and sequence instances are small records with an id.
#pragma once

#include <cstdint>

struct SequenceInstanceStub {
  int32_t id = -1;
  int32_t sequenceIndex = -1;
  float headPosition = 0;
  float speedScale = 1.0f;
  int32_t createEvents = 0;
  int32_t cleanUpEvents = 0;
};

bool SequenceStub_Exists(int32_t sequenceIndex);
void SequenceStub_SetCount(int32_t count);  // sequences 0..count-1 exist
// A new instance (null when none can be made: SequenceStub_RefuseInstances).
SequenceInstanceStub* SequenceManager_AddInstance();
SequenceInstanceStub* SequenceManager_GetInstance(int32_t id);
void SequenceManager_FreeInstance(SequenceInstanceStub* instance);
// Event 0 create, 12 clean-up.
void SequenceManager_PerformInstanceEvent(SequenceInstanceStub* instance, int32_t type);
int32_t SequenceStub_LiveInstances();
void SequenceStub_RefuseInstances(bool refuse);
void SequenceStub_Reset();
