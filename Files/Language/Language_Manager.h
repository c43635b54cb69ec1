// Languages of the game (the LANG chunk).
#pragma once

#include <cstdint>

// The "LANG" chunk handler (false fails the load).
bool Language_Load(uint8_t* chunk, uint32_t length, uint8_t* data);
