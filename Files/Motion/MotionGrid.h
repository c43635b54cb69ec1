// Motion planning grids as the debug statistics see them.
#pragma once

#include <cstdint>

// The number of used motion planning grids.
int32_t MPGrid_CountUsed();
