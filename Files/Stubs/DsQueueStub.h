// STAND-IN for the ds queue services the platform step's queued script calls
// read, until the data-structures issue lands with the real queues (it
// deletes this file and points the includes at its own header). Tests make
// and fill queues through DsQueueStub_*.
#pragma once

#include <cstdint>

#include "Files/Code/RValue.h"

// The entry count of a queue; 0 for an index that names no queue.
int32_t DsQueue_Size(int32_t queue);
// Takes the head of a queue into `out` (the caller owns it); undefined when
// the queue is empty or missing.
void DsQueue_Dequeue(int32_t queue, RValue* out);

// Test set-up: a new queue's index; appends a copy of a value; forgets every queue.
int32_t DsQueueStub_Create();
void DsQueueStub_Enqueue(int32_t queue, const RValue* value);
void DsQueueStub_Clear();
