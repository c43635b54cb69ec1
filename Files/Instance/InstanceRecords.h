// Storage of instance records. Records come from slabs of many records each,
// handed out in the order instances are made, so that the instances of a room
// made one after another lie one after another in memory and a walk over them
// reads ahead; freed records are handed out again before fresh ones, in the
// order they were freed (instances freed in the order they were made are
// made again in that order). Slabs stay with the process once touched: making as
// many instances again meets memory that is already there.
//
// Safe from any thread (the collector's thread frees records too).
#pragma once

#include <cstddef>
#include <cstdint>

// A record of `size` bytes (every record of the store has the size of the
// first request), aligned to a cache line; never null.
void* InstanceRecords_Take(size_t size);
// Gives back a record from InstanceRecords_Take (null is ignored).
void InstanceRecords_Give(void* record);

// Records handed out and not given back, and records the slabs hold in all.
int64_t InstanceRecords_InUse();
int64_t InstanceRecords_Capacity();
