// Test set-up of the sequence stand-in (SequenceStub.cpp).
#pragma once

#include <cstdint>

// Sequences 0..count-1 exist and instances can be made (none at start).
void SequenceStub_SetCount(int32_t count);
// Instances cannot be made even when sequences exist.
void SequenceStub_RefuseInstances(bool refuse);
int32_t SequenceStub_LiveInstances();
// How many times an instance's event of the type was run.
int32_t SequenceStub_EventsRun(int32_t instanceId, int32_t type);
// No sequences, no instances, instances allowed.
void SequenceStub_Reset();
