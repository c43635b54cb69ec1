// Test set-up of the asset-lookup stand-in (ResourceStub.cpp).
#pragma once

#include <cstdint>

// A name the lookup finds (as an object), and forgetting every such name.
void ResourceStub_AddAsset(const char* name, int32_t index);
void ResourceStub_Clear();
