// The bytecode disassembler. Lines are laid out in columns: raw bytes padded
// to column 36, mnemonic and type suffixes padded to column 46, then the
// operand.
#include "Files/Debug/Debug_Disassemble.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "Files/Code/Code.h"
#include "Files/Code/Function.h"
#include "Files/Code/VM_ExecInternal.h"
#include "Files/Code/VariableNames.h"
#include "Platform/Console.h"

namespace {

// Turns bytecode into one text line per instruction. Debug_DisassembleCode walks a code entry by
// feeding the offset returned by Debug_DisassembleInstruction back into it. That method reads the
// instruction word, takes the mnemonic from its top byte and the type suffixes from its nibbles,
// and then prints either a branch target or the value decoded by Operand. The line is built in a
// string, with a separate column count that drives the padding, and goes to the console in one
// call.
const char* const kSuffix[16] = {".d", ".f", ".i", ".l", ".b", ".v", ".s", ".ds", ".~", ".u", "", "", "", "", "", ".e"};

void Append(std::string* line, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Formats through a fixed buffer, so one piece is cut at 4095 characters. A longer string constant
// loses its tail and closing quote, while the line itself may grow past that size.
void Append(std::string* line, const char* format, ...) {
  char piece[4096];
  va_list args;
  va_start(args, format);
  std::vsnprintf(piece, sizeof piece, format, args);
  va_end(args);
  *line += piece;
}

template <typename T>
T Load(const uint8_t* p) {
  // Copying avoids a misaligned read: an 8-byte operand starts 4 bytes after its instruction word,
  // so it need not lie on an 8-byte boundary.
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

void Pad(std::string* line, size_t* column, size_t to) {
  if (*column < to) {
    line->append(to - *column, ' ');
    *column = to;
  }
}

void Operand(std::string* line, const char* codeName, uint32_t word, const uint8_t* operand) {
  const int32_t op = int32_t(word >> 24);
  // The low 16 bits are signed: 0xFFFF reads as -1. They are the whole value of push.i, and the
  // scope part of a variable operand.
  const int32_t field = int16_t(word & 0xFFFF);
  if (op == 0x84) {
    Append(line, "%d", field);
    return;
  }
  // This bit marks an instruction with an operand after its word. Without it nothing is printed
  // here, and the operand pointer is not read.
  if (word & 0x40000000u) {
    switch ((word >> 16) & 0xF) {
      case VT_D: Append(line, "%f", Load<double>(operand)); return;
      case VT_F: Append(line, "%f", double(Load<float>(operand))); return;
      case VT_I: {
        const int32_t v = Load<int32_t>(operand);
        // A call operand below 100000 that lies inside the built-in table prints as the function's
        // name. Other values, such as script ids from 100000 up, print as numbers.
        if (op == 0xD9 && v >= 0 && v < 100000 && v < Function_GetCount()) {
          const BuiltinFunction* row = Function_GetRow(v);
          if (row) {
            Append(line, "%s", row->name);
            return;
          }
        }
        Append(line, "%d", v);
        return;
      }
      case VT_L: Append(line, "%" PRId64, Load<int64_t>(operand)); return;
      case VT_B: Append(line, "%s", Load<int32_t>(operand) == 1 ? "true" : "false"); return;
      case VT_V: {
        const uint32_t v = Load<uint32_t>(operand);
        const char* name = nullptr;
        if (v & 0x20000000u) {
          // The reference packs flags above a 27-bit slot: 0xA0000005 has the 0x20000000 flag and
          // slot 5. With 0x40000000 also set, the kind moves up by 100000, so field -1 becomes
          // 99999.
          const int kind = field + ((v & 0x40000000u) ? 100000 : 0);
          name = Code_Variable_Name(codeName, kind, int(v & 0x07FFFFFFu));
        }
        Append(line, "$%s$", name ? name : "unknown");
        return;
      }
      case VT_S: {
        const char* text = VM_StringConstant(Load<int32_t>(operand));
        // An index outside the game's string table prints as its number.
        if (text) Append(line, "\"%s\"", text);
        else Append(line, "<string %d>", Load<int32_t>(operand));
        return;
      }
      case VT_DS:
        // Strings of a debugger-sent block are not kept by this runner.
        Append(line, "<string %d>", Load<int32_t>(operand));
        return;
      case VT_E: Append(line, "%d", field); return;
      default: return;
    }
  }
}

}  // namespace

int32_t VM_TypeSize(int32_t type) {
  switch (type) {
    case VT_D:
    case VT_L: return 8;
    case VT_F:
    case VT_I:
    case VT_B:
    case VT_V:
    case VT_S: return 4;
    default: return 0;
  }
}

const char* Debug_OpcodeName(uint32_t word) {
  // The top byte picks the name, except for 0xFF, where the signed low half chooses within the
  // break family: 0xFFFFFFFF is chkindex, and the breakpoint word 0xFFFF0000 is a plain break.
  switch (word >> 24) {
    case 0x05: return "popv";
    case 0x07: return "conv";
    case 0x08: return "mul";
    case 0x09: return "div";
    case 0x0A: return "rem";
    case 0x0B: return "mod";
    case 0x0C: return "add";
    case 0x0D: return "sub";
    case 0x0E: return "and";
    case 0x0F: return "or";
    case 0x10: return "xor";
    case 0x11: return "neg";
    case 0x12: return "not";
    case 0x13: return "shl";
    case 0x14: return "shr";
    case 0x15: return "set";
    case 0x45: return "pop";
    case 0x80: return "pushv";
    case 0x84: return "push.i";
    case 0x86: return "dup";
    case 0x99: return "call";
    case 0x9C: return "ret";
    case 0x9D: return "exit";
    case 0x9E: return "popz";
    case 0xB6: return "b";
    case 0xB7: return "bt";
    case 0xB8: return "bf";
    case 0xBA: return "pushenv";
    case 0xBB: return "popenv";
    case 0xC0: return "push";
    case 0xC1: return "push.l";
    case 0xC2: return "push.g";
    case 0xC3: return "push.b";
    case 0xD9: return "call";
    case 0xFF:
      switch (int16_t(word & 0xFFFF)) {
        case -7: return "setstatic";
        case -6: return "isstaticok";
        case -5: return "setowner";
        case -4: return "pushac";
        case -3: return "popaf";
        case -2: return "pushaf";
        case -1: return "chkindex";
        default: return "break";
      }
    default: return "unknown";
  }
}

int32_t Debug_DisassembleInstruction(const char* codeName, const uint8_t* bytecode, int32_t size, int32_t offset,
                                     tagIConsole* console) {
  // Returning size for a bad offset ends a caller's walk instead of leaving it at the same place.
  if (!bytecode || offset < 0 || offset >= size) return size;
  std::string line;
  Append(&line, "[%08x] %08x : ", uint32_t(reinterpret_cast<uintptr_t>(bytecode + offset)), uint32_t(offset));
  const bool whole = size - offset >= 4;
  const uint32_t word = whole ? Load<uint32_t>(bytecode + offset) : 0;
  const int32_t extra = whole ? VM_OperandSize(word) : 0;
  // The room left is compared by subtraction, so no sum can overflow. With size 10 and offset 4,
  // an 8-byte operand does not fit, and the 6 remaining bytes are printed raw.
  const bool complete = whole && size - offset - 4 >= extra;
  const int32_t bytes = complete ? 4 + extra : size - offset;
  for (int32_t i = 0; i < bytes; ++i) Append(&line, "%02x", bytecode[offset + i]);
  // The column count leaves out the 11 characters of the bracketed address. A plain 4-byte
  // instruction stands at 19 and gets 17 spaces; one with an 8-byte operand stands at 35 and gets
  // one.
  size_t column = size_t(11 + 2 * bytes);
  Pad(&line, &column, 36);
  if (!complete) {
    line += "(cut off by the end of the code)\n";
    if (console) console->Output("%s", line.c_str());
    return size;
  }
  const char* name = Debug_OpcodeName(word);
  line += name;
  column += std::strlen(name);
  const uint32_t op = word >> 24;
  const uint32_t t1 = (word >> 16) & 0xF, t2 = (word >> 20) & 0xF;
  // Opcodes with bit 0x80 show one type and those without it show two, as in conv.i.v. Bit 0x20,
  // set in the branches and the break family, suppresses suffixes.
  if ((op & 0x80) && !(op & 0x20)) {
    line += kSuffix[t1];
    column += 2;
  } else if (!(op & 0x80) && !(op & 0x20)) {
    line += kSuffix[t1];
    line += kSuffix[t2];
    column += 4;
  }
  Pad(&line, &column, 46);
  if (op != 0x84 && !(word & 0x40000000u) && (op & 0x20)) {
    // Branches: the target offset (low 23 bits, signed, in words).
    const int32_t delta = int32_t(word << 9) >> 9;
    // Word 0xB67FFFFE carries the distance -2, so at offset 0x20 it prints 0x00000018.
    Append(&line, "0x%08x", uint32_t(int64_t(offset) + 4 * int64_t(delta)));
  } else {
    Operand(&line, codeName, word, bytecode + offset + 4);
  }
  line += '\n';
  // The line is passed as an argument, not as the format, because string constants in it may
  // contain percent signs.
  if (console) console->Output("%s", line.c_str());
  return offset + 4 + extra;
}

void Debug_DisassembleCode(const CCode* code, tagIConsole* console) {
  if (!code || !code->m_pVM || !code->m_pVM->m_pBuffer) return;
  const VMBuffer* vm = code->m_pVM;
  for (int32_t at = 0; at < vm->m_size;)
    at = Debug_DisassembleInstruction(code->m_name, vm->m_pBuffer, vm->m_size, at, console);
}
