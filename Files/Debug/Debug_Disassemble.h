// The bytecode disassembler: one console line per instruction with its
// address, offset, raw bytes, mnemonic, operand types and decoded operand.
#pragma once

#include <cstdint>

class CCode;
struct tagIConsole;

// Bytes of the extra operand of a type nibble: 8 for d and l, 4 for f, i, b,
// v and s, 0 for the rest.
int32_t VM_TypeSize(int32_t type);
// The mnemonic of an instruction word ("unknown" for bytes that name none).
const char* Debug_OpcodeName(uint32_t word);
// Prints the whole bytecode of a code entry.
void Debug_DisassembleCode(const CCode* code, tagIConsole* console);
// Prints the instruction at `offset` of `size` bytes of bytecode and returns
// the offset of the next one; an instruction cut off by the end prints what
// is there and returns `size`.
int32_t Debug_DisassembleInstruction(const char* codeName, const uint8_t* bytecode, int32_t size, int32_t offset,
                                     tagIConsole* console);
