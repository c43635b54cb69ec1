// Skeleton sprites as the start-up sees them: the errors their loader met.
#pragma once

#include <cstdint>

// The number of errors the skeleton loader met, and the text of the last one.
int32_t SkeletonAnimation_ErrorCount();
// Forgets the errors counted so far (a game started again in the same process
// reports only its own).
void SkeletonAnimation_ClearErrors();
const char* SkeletonAnimation_LastError();
