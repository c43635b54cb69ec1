// The ".qbdebug" companion of the data file: debug records per code entry and
// the lists the debugger link reads.
#pragma once

#include <cstddef>
#include <cstdint>

// Takes a copy of the companion; reads nothing when its size is not L + 8 or a
// chunk runs past its end.
void GameData_ReadDebugInfo(const uint8_t* block, size_t size);
// The debug record of code entry i, or null.
const uint8_t* GameData_GetDebugInfo(int codeIndex);
// The "SCPT" and "INST" lists kept for the debugger link (u32 count and a list).
const uint8_t* GameData_DebugScripts(uint32_t* length);
const uint8_t* GameData_DebugInstances(uint32_t* length);
void GameData_FreeDebugInfo();
// The whole companion as loaded (null and 0 when none was).
const uint8_t* GameData_DebugCompanion(size_t* size);
