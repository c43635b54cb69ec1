// CRC-32 (reflected, polynomial 0xEDB88320, start 0xFFFFFFFF) without the
// final inversion: "123456789" gives 0x340BC6D9. Every call starts afresh.
#pragma once

#include <cstddef>
#include <cstdint>

// The table is built at compile time; kept for the start-up sequence.
void Crc32_InitTable();
uint32_t Crc32_Update(const void* bytes, size_t length);
// CRC of a zero-terminated text; null gives 0xFFFFFFFF.
uint32_t Crc32_String(const char* text);
