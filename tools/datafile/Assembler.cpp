/*
 * Turns assembly text into instruction words in two steps. Assemble reads the source line by line,
 * splits the mnemonic at its dots into operation and types, and appends one to three words per
 * instruction. A label may be used before it is defined, so a word that needs one is noted as a
 * fixup and patched after the last line. The helpers parse numbers, targets and variables and pack
 * the bit fields, reporting bad text through Fail with its source line.
 */
#include "tools/datafile/Assembler.h"

#include <cstring>
#include <map>
#include <sstream>
#include <utility>

namespace datafile {

namespace {

// A word waiting for its label; the source line is kept because a missing label is noticed only
// after all lines are read.
struct Fixup {
  size_t wordIndex;
  std::string label;
  int line;
  bool byteOffset = false;  // the word is the label's byte offset, not a branch offset
};

[[noreturn]] void Fail(int line, const std::string& what) {
  throw AssemblyError("line " + std::to_string(line) + ": " + what);
}

// The position in the table is the encoded type, so the order of the names matters: "v" gives 5.
// "e" lies outside the run, at 15.
int TypeNibble(const std::string& t, int line) {
  static const char* kNames[] = {"d", "f", "i", "l", "b", "v", "s", "ds", "~", "u"};
  for (int i = 0; i < 10; ++i)
    if (t == kNames[i]) return i;
  if (t == "e") return 15;
  Fail(line, "unknown type '" + t + "'");
}

// Empty pieces are kept, and even an empty string gives one piece, so parts[0] exists for callers.
std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : s) {
    if (c == sep) {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  out.push_back(cur);
  return out;
}

// Base 0 takes decimal, 0x hex and leading-zero octal ("010" is 8). The 64-bit result lets a raw
// word such as 0xFFFFFFFF through before callers narrow it.
int64_t Number(const std::string& s, int line) {
  try {
    size_t used = 0;
    long long v = std::stoll(s, &used, 0);
    // stoll stops at the first odd character, so "12ab" is caught here. AssemblyError is a
    // runtime_error, so the handler below does not catch it.
    if (used != s.size()) Fail(line, "bad number '" + s + "'");
    return v;
  } catch (const std::logic_error&) {
    Fail(line, "bad number '" + s + "'");
  }
}

int32_t Target(const std::string& s, int line) {
  static const std::map<std::string, int32_t> kNames = {
      {"self", -1},  {"other", -2}, {"all", -3},   {"noone", -4},  {"global", -5},  {"builtin", -6},
      {"local", -7}, {"localid", -8}, {"stack", -9}, {"index", -10}, {"chain", -11}, {"scope", -12},
      {"arg", -13},  {"none", -14}, {"argvar", -15}, {"static", -16}};
  auto it = kNames.find(s);
  if (it != kNames.end()) return it->second;
  return int32_t(Number(s, line));
}

// Whether a target names locals: their ids are a local's index + 100000.
bool LocalTarget(int32_t target) { return target == -7 || target == -8 || target == -11 || target == -12 || target == -16; }

// A local's id as a loaded file carries it: an index below 100000 is the
// local's position, written as index + 100000; 100000 and up is the id itself.
uint32_t LocalId(int64_t n) { return uint32_t(n < 100000 && n >= 0 ? n + 100000 : n); }

// A variable operand "target:id", "target:id[]", "target:id[&]" or
// "target:id[+]": gives the reference word and the 16-bit field.
void Variable(const std::string& text, int line, uint32_t* ref, uint16_t* field) {
  std::string s = text;
  // The array forms: an index on the stack ([]), a reference to the element
  // for a nested write ([&], bit 28), the same growing the array ([+], bits 31
  // and 28, which pops an index too).
  uint32_t form = 0x80000000u;
  static const std::pair<const char*, uint32_t> kForms[] = {{"[]", 0}, {"[&]", 0x10000000u}, {"[+]", 0x90000000u}};
  for (const auto& [suffix, bits] : kForms) {
    const size_t n = std::strlen(suffix);
    if (s.size() > n && s.compare(s.size() - n, n, suffix) == 0) {
      form = bits;
      s.resize(s.size() - n);
      break;
    }
  }
  auto parts = Split(s, ':');
  if (parts.size() != 2) Fail(line, "a variable is target:id, not '" + text + "'");
  int64_t id = Number(parts[1], line);
  // "stk" is tested first because Target would reject it as a bad number.
  if (parts[0] != "stk" && LocalTarget(Target(parts[0], line))) id = LocalId(id);
  // The id keeps bits 0-26, leaving the upper bits for flags. "local:2" becomes id 100002 and ends
  // as 0xA00186A2 with field 0xFFF9 (-7).
  uint32_t r = (uint32_t(id) & 0x07FFFFFFu) | form;
  uint16_t f = 0;
  if (parts[0] != "stk") {
    r |= 0x20000000u;
    int32_t target = Target(parts[0], line);
    // An instance id does not fit the 16-bit field, so its base is taken off and bit 30 records
    // that: 100001 is stored as 1.
    if (target >= 100000) {
      r |= 0x40000000u;
      target -= 100000;
    }
    f = uint16_t(target);
  }
  *ref = r;
  *field = f;
}

// Packs the opcode into bits 24-31, t2 into 20-23, t1 into 16-19 and the operand into 0-15. Opcode
// 0x45 with two v types and field -1 gives 0x4555FFFF.
uint32_t Word(uint32_t top, int t1, int t2, uint32_t low) {
  return (top << 24) | (uint32_t(t2 & 0xF) << 20) | (uint32_t(t1 & 0xF) << 16) | (low & 0xFFFF);
}

}  // namespace

std::vector<uint32_t> Assemble(const std::string& source) {
  std::vector<uint32_t> words;
  std::map<std::string, size_t> labels;  // label -> word index
  std::vector<Fixup> fixups;
  std::istringstream in(source);
  std::string rawLine;
  int line = 0;
  while (std::getline(in, rawLine)) {
    ++line;
    if (auto semi = rawLine.find(';'); semi != std::string::npos) rawLine.resize(semi);
    std::istringstream ls(rawLine);
    std::vector<std::string> tok;
    for (std::string t; ls >> t;) tok.push_back(t);
    if (tok.empty()) continue;
    // The label takes the index of the next word to be written, so one after the last instruction
    // points just past the end. A repeated name keeps its later position.
    if (tok[0].back() == ':' && tok.size() == 1) {
      labels[tok[0].substr(0, tok[0].size() - 1)] = words.size();
      continue;
    }
    // Splitting ".word" at its dot would leave an empty operation name.
    auto parts = tok[0] == ".word" ? std::vector<std::string>{".word"} : Split(tok[0], '.');
    const std::string& op = parts[0];
    // Must run before an operand is read, since it is what guarantees that tok[1] and tok[2]
    // exist.
    auto need = [&](size_t n) {
      if (tok.size() != n + 1) Fail(line, tok[0] + " takes " + std::to_string(n) + " operand(s)");
    };
    auto type = [&](size_t i) {
      if (parts.size() <= i) Fail(line, tok[0] + " needs a type suffix");
      return TypeNibble(parts[i], line);
    };
    // The index is taken before the word is pushed, so the fixup refers to the branch itself. Its
    // offset bits stay zero until the end.
    auto branch = [&](uint32_t top, uint32_t extra) {
      need(1);
      fixups.push_back({words.size(), tok[1], line});
      words.push_back((top << 24) | extra);
    };
    static const std::map<std::string, uint32_t> kBinary = {
        {"mul", 0x08}, {"div", 0x09}, {"rem", 0x0A}, {"mod", 0x0B}, {"add", 0x0C}, {"sub", 0x0D},
        {"and", 0x0E}, {"or", 0x0F},  {"xor", 0x10}, {"shl", 0x13}, {"shr", 0x14}};
    static const std::map<std::string, int32_t> kExtended = {{"chkindex", -1}, {"pushaf", -2},    {"popaf", -3},
                                                             {"pushac", -4},   {"setowner", -5},  {"isstaticok", -6},
                                                             {"setstatic", -7}, {"break", 0}};
    if (op == ".word") {
      need(1);
      words.push_back(uint32_t(Number(tok[1], line)));
    } else if (op == "push" || op == "pushv") {
      const int t = type(1);
      if (t == 5) {
        need(1);
        if (op == "pushv") {
          words.push_back(Word(0x80, 5, 0, uint16_t(Target(tok[1], line))));
        } else {
          uint32_t ref;
          uint16_t field;
          Variable(tok[1], line, &ref, &field);
          // The field travels in the instruction and the reference in the word after it; pop uses
          // the same pair.
          words.push_back(Word(0xC0, 5, 0, field));
          words.push_back(ref);
        }
      } else if (t == 15) {
        need(1);
        // The value sits inside the instruction and keeps only its low 16 bits: 70000 would be
        // stored as 4464.
        words.push_back(Word(0x80, 15, 0, uint16_t(Number(tok[1], line))));
      } else {
        need(1);
        words.push_back(Word(0xC0, t, 0, 0));
        if (t == 0) {
          double d = std::stod(tok[1]);
          uint64_t b;
          // The bit pattern is copied, not converted, and the low half goes first: 1.0 gives 0 and
          // then 0x3FF00000.
          std::memcpy(&b, &d, 8);
          words.push_back(uint32_t(b));
          words.push_back(uint32_t(b >> 32));
        } else if (t == 3) {
          const uint64_t v = uint64_t(Number(tok[1], line));
          words.push_back(uint32_t(v));
          words.push_back(uint32_t(v >> 32));
        } else if (t == 1) {
          float f = std::stof(tok[1]);
          uint32_t b;
          std::memcpy(&b, &f, 4);
          words.push_back(b);
        } else if (tok[1][0] == '@') {
          // The byte offset of a label (catch and finally positions).
          fixups.push_back({words.size(), tok[1].substr(1), line, true});
          words.push_back(0);
        } else {
          words.push_back(uint32_t(Number(tok[1], line)));
        }
      }
    } else if (op == "pushim" || tok[0] == "pushi.e") {
      need(1);
      words.push_back(Word(0x84, 15, 0, uint16_t(Number(tok[1], line))));
    } else if (op == "pushloc" || op == "pushglb") {
      need(1);
      const int64_t id = Number(tok[1], line);
      words.push_back(Word(op == "pushloc" ? 0xC1 : 0xC2, 5, 0, op == "pushloc" ? uint16_t(-7) : uint16_t(-5)));
      // Bits 31 and 29 match what Variable sets for a plain named target. Only a local's id is
      // raised, so pushloc 0 gives 0xA00186A0.
      words.push_back((op == "pushloc" ? LocalId(id) : uint32_t(id)) | 0xA0000000u);
    } else if (op == "pushbltn") {
      need(1);
      words.push_back(Word(0xC3, 5, 0, uint16_t(-6)));
      words.push_back(uint32_t(Number(tok[1], line)) | 0xA0000000u);
    } else if (op == "pop") {
      need(1);
      uint32_t ref;
      uint16_t field;
      Variable(tok[1], line, &ref, &field);
      words.push_back(Word(0x45, type(1), type(2), field));
      words.push_back(ref);
    } else if (op == "popv") {
      need(1);
      words.push_back(Word(0x05, type(1), type(2), uint16_t(Target(tok[1], line))));
    } else if (op == "poprot") {
      need(2);
      // The two counts share the 16-bit operand, n in the low byte and m in the high: "poprot.v 4
      // 8" gives 0x055F0804.
      const uint32_t n = uint8_t(int8_t(Number(tok[1], line))), m = uint8_t(int8_t(Number(tok[2], line)));
      words.push_back(Word(0x05, 15, type(1), n | (m << 8)));
    } else if (op == "popz") {
      need(0);
      words.push_back(Word(0x9E, type(1), 0, 0));
    } else if (op == "dup") {
      need(1);
      // Bit 15 is cleared because it marks the swap form written by dupswap.
      words.push_back(Word(0x86, type(1), 0, uint16_t(Number(tok[1], line)) & 0x7FFF));
    } else if (op == "dupswap") {
      need(2);
      // a fills bits 0-10 and b bits 11-14, so "dupswap.v 4 1" gives 0x86058804.
      const uint32_t a = uint32_t(Number(tok[1], line)) & 0x7FF, b = uint32_t(Number(tok[2], line)) & 0xF;
      words.push_back(Word(0x86, type(1), 0, 0x8000 | a | (b << 11)));
    } else if (op == "conv") {
      // The mode is optional: with two or more operands this check must fail, and with none the
      // mode is 0.
      if (tok.size() > 2) need(1);
      const uint32_t mode = tok.size() == 2 ? uint32_t(Number(tok[1], line)) & 0xF : 0;
      words.push_back(Word(0x07, type(1), type(2), mode << 8));
    } else if (kBinary.count(op)) {
      size_t at = 1;
      uint32_t low = 0;
      // "u" is also a type name, so the number of parts decides: shr.u.i shifts a u by an i, while
      // shr.u.i.i is the unsigned form.
      if (op == "shr" && parts.size() == 4 && parts[1] == "u") {
        low |= 0x8000;
        at = 2;
      }
      if (tok.size() > 2) need(1);
      if (tok.size() == 2) low |= (uint32_t(Number(tok[1], line)) & 0xF) << 8;
      // The types are swapped: the right operand's goes into the low nibble and the left one's
      // into the high. add.i.v gives 0x0C250000.
      words.push_back(Word(kBinary.at(op), type(at + 1), type(at), low));
    } else if (op == "neg" || op == "not") {
      if (tok.size() > 2) need(1);
      const uint32_t mode = tok.size() == 2 ? uint32_t(Number(tok[1], line)) & 0xF : 0;
      words.push_back(Word(op == "neg" ? 0x11 : 0x12, type(1), 0, mode << 8));
    } else if (op == "set") {
      need(1);
      // Same swapped types as the binary operations, with the comparison kind in bits 8-11:
      // "set.v.v 3" gives 0x15550300.
      words.push_back(Word(0x15, type(2), type(1), (uint32_t(Number(tok[1], line)) & 0xF) << 8));
    } else if (op == "b") {
      branch(0xB6, 0);
    } else if (op == "bt") {
      branch(0xB7, 0);
    } else if (op == "bf") {
      branch(0xB8, 0);
    } else if (op == "pushenv") {
      // The obj flag is bit 23, just above the 23-bit offset, so patching the offset leaves it
      // intact.
      branch(0xBA, parts.size() > 1 && parts[1] == "obj" ? 0x00800000u : 0);
    } else if (op == "popenv") {
      // The early-exit form carries 0xF0 in bits 16-23, with no offset.
      if (parts.size() > 1 && parts[1] == "exit") {
        need(0);
        words.push_back(0xBBF00000u);
      } else {
        branch(0xBB, 0);
      }
    } else if (op == "call") {
      need(2);
      // The source names the id first, but the argument count goes into the instruction and the id
      // into the next word.
      words.push_back(Word(0xD9, 2, 0, uint16_t(Number(tok[2], line))));
      words.push_back(uint32_t(Number(tok[1], line)));
    } else if (op == "callv") {
      need(1);
      words.push_back(Word(0x99, 5, 0, uint16_t(Number(tok[1], line))));
    } else if (op == "ret") {
      need(0);
      words.push_back(Word(0x9C, type(1), 0, 0));
    } else if (op == "exit") {
      need(0);
      words.push_back(Word(0x9D, 2, 0, 0));
    } else if (kExtended.count(op)) {
      need(0);
      // These share one opcode and differ in the low 16 bits: chkindex (-1) gives 0xFF0FFFFF.
      words.push_back(0xFF000000u | (0xF << 16) | uint16_t(kExtended.at(op)));
    } else {
      Fail(line, "unknown instruction '" + tok[0] + "'");
    }
  }
  for (const Fixup& f : fixups) {
    auto it = labels.find(f.label);
    if (it == labels.end()) Fail(f.line, "no label '" + f.label + "'");
    if (f.byteOffset) {
      // Counts four bytes per word from the start of the entry and replaces the whole placeholder.
      words[f.wordIndex] = uint32_t(4 * it->second);
      continue;
    }
    // The distance is in words from the branch itself. A b at word 5 to a label at word 2 has
    // delta -3, masked to 0x7FFFFD, and becomes 0xB67FFFFD; the mask keeps the sign bits out of
    // the opcode.
    const int64_t delta = int64_t(it->second) - int64_t(f.wordIndex - 0);
    words[f.wordIndex] |= uint32_t(delta) & 0x007FFFFFu;
  }
  return words;
}

}  // namespace datafile
