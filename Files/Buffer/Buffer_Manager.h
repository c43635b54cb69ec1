// The buffer table as the debug statistics see it.
#pragma once

#include <cstdint>

// The number of live buffers.
int32_t Buffer_Count();
