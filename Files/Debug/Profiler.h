// The profiler's set-up and its reports: the "-profiledump" file written every
// few seconds and at shutdown, and the block of a debugger reply. The
// recording they report on is the base's (Platform/Profiler.h).
#pragma once

#include <cstdint>

#include "Platform/Profiler.h"

struct IBuffer;

namespace CProfiler {
// At game start: the dump file (null: none) and its interval in seconds.
void Init(const char* dumpFile, int32_t dumpInterval);
// Appends the profiler block of a debugger reply, then resets.
void WriteToBuffer(IBuffer* buffer);
void DumpToFile();
// At shutdown: the last dump when one was asked for.
void Finish();
}  // namespace CProfiler
