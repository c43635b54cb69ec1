// Asset tags (the TAGS chunk).
#pragma once

#include <cstdint>

// The "TAGS" chunk handler (false fails the load).
bool Tag_Load(uint8_t* chunk, uint32_t length, uint8_t* data);
