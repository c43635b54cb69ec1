// Skeleton sprites as the start-up sees them: the errors their loader met.
#pragma once

#include <cstdint>

// The number of errors the skeleton loader met, and the text of the last one.
int32_t SkeletonAnimation_ErrorCount();
const char* SkeletonAnimation_LastError();
