// Asset lookup: the asset of any kind that a name names.
#pragma once

#include <cstdint>

// The asset index, -1 when no asset of any kind has that name; *kind (when
// given) receives the asset kind.
int32_t Resource_FindAssetByName(const char* name, int32_t* kind);
