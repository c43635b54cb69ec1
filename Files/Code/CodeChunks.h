// The code, function, variable and string chunks of the data file: the
// bytecode is brought to the current instruction encoding and linked in place.
#pragma once

#include <cstdint>

// Handlers (chunk data, its length, the file block). False fails the load.
bool Code_Load(uint8_t* chunk, uint32_t length, uint8_t* data);
bool Code_PatchChunk(uint8_t* chunk, uint32_t length, uint8_t* data);
class CCode;
// Gives a code entry without a compiled function the bytecode block of its
// code record (when the loaded game data holds one); false when there is none.
bool Code_LoadBytecode(CCode* code);
// Rewrites `length` bytes of old-format bytecode to the current opcodes.
void Code_RemapOldOpcodes(uint8_t* bytecode, uint8_t* data, uint32_t length);
bool Function_LinkChunk(uint8_t* chunk, uint32_t length, uint8_t* data);
bool Function_LinkChunkOld(uint8_t* chunk, uint32_t length, uint8_t* data);
// 0 for a short chunk, 1 when read, -1 for a malformed chunk.
int VARI_Load(uint8_t* chunk, uint32_t length, uint8_t* data);
bool Variable_LinkChunkOld(uint8_t* chunk, uint32_t length, uint8_t* data);
bool Strings_LoadChunk(uint8_t* chunk, uint32_t length, uint8_t* data);

// The code table kept by Code_Load when no compiled game is present.
struct CodeTableSource {
  uint32_t count = 0;
  uint32_t listOffset = 0;  // file offset of the count u32 offsets
};
extern CodeTableSource g_CodeTableSource;
// Whether the loaded data file has a code chunk whose entries run as bytecode.
inline bool Code_HasCodeChunk() { return g_CodeTableSource.listOffset != 0; }
// The number of entries of the loaded file's code list (the compiled table's
// for the compiled game), or -1 when the file has none.
int64_t Code_ListCount();
// Whether a code index that another chunk names is -1 (none) or an entry of
// the code list; any index passes in a file without a code list.
bool Code_IndexInList(int64_t index);
