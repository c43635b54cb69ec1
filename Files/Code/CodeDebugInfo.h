// The ".qbdebug" companion of the data file: debug records per code entry and
// the lists the debugger link reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Takes a copy of the companion; reads nothing when its size is not L + 8 or a
// chunk runs past its end.
void GameData_ReadDebugInfo(const uint8_t* block, size_t size);
// The debug record of code entry i, or null.
const uint8_t* GameData_GetDebugInfo(int codeIndex);
// The line table and source text of code entry i's debug record: u32 W, W
// words (two per row: i32 bytecode offset, i32 source position), u32 S and S
// bytes of source text. False when there is none or it runs past the
// companion's end.
bool GameData_DebugRecord(int codeIndex, std::vector<int32_t>* words, std::string* text);
// Name k of the "INST" list (instance creation code, numbered across all
// rooms); null when there is none.
const char* GameData_DebugInstanceName(uint32_t k);
// The "SCPT" and "INST" lists kept for the debugger link (u32 count and a list).
const uint8_t* GameData_DebugScripts(uint32_t* length);
const uint8_t* GameData_DebugInstances(uint32_t* length);
void GameData_FreeDebugInfo();
// The whole companion as loaded (null and 0 when none was).
const uint8_t* GameData_DebugCompanion(size_t* size);
