#include "tools/bytecodegames/GameBuilder.h"

namespace bytecodegames {

namespace {

// The older instruction encoding (bytecode versions up to 14): the opcodes the
// loader maps to the current ones.
uint32_t OldOpcode(uint32_t word) {
  const uint32_t opcode = (word >> 24) & 0x1F;
  if (opcode == 0x00 || opcode == 0x1F) return opcode;
  if (opcode >= 0x05 && opcode <= 0x14) return opcode - 4;
  if (opcode == 0x15) return 0x10 + ((word >> 8) & 0xFF);  // the comparison kind picks the opcode
  if (opcode >= 0x16 && opcode <= 0x1D) return opcode + 1;
  throw std::runtime_error("opcode " + std::to_string(opcode) + " has no older form");
}

}  // namespace

size_t OperandWords(uint32_t word) {
  if (!(word & 0x40000000u)) return 0;
  const uint32_t type = (word >> 16) & 0xF;
  if (type == 0 || type == 3) return 2;
  if (type <= 6) return 1;
  throw std::runtime_error("operand type " + std::to_string(type) + " has no older form");
}

void ToOldEncoding(std::vector<uint32_t>& words) {
  for (size_t i = 0; i < words.size();) {
    const uint32_t w = words[i];
    words[i] = (w & 0xE0FFFFFFu) | (OldOpcode(w) << 24);
    i += 1 + OperandWords(w);
  }
}

// ---------------------------------------------------------------------------
// Pieces of programs

std::string Discard(const GameBuilder& g) {
  // The older encoding has no plain pop; the value goes to a variable nobody reads.
  return g.OldFormat() ? " pop.v.v self:%discard\n" : " popz.v\n";
}

std::string Print(const GameBuilder& g, const std::string& value) {
  return std::string(" push.s \"") + kLineMarker + "\"\n conv.s.v\n" + value + " call $string 1\n add.v.v\n" +
         " call $show_debug_message 1\n" + Discard(g);
}

std::string Int(int v) { return " push.i " + std::to_string(v) + "\n conv.i.v\n"; }
std::string Text(const std::string& t) { return " push.s \"" + t + "\"\n conv.s.v\n"; }
std::string End(const GameBuilder& g) { return " call $game_end 0\n" + Discard(g); }

void OneInstanceRoom(GameBuilder& g, int object, int x, int id) {
  datafile::RoomInstanceDef d;
  d.objectIndex = object;
  d.id = id;
  d.x = x;
  d.y = 16;
  g.Room().instances.push_back(d);
}

void AddCreate(datafile::ObjectDef& o, int code) { o.events.push_back({0, 0, code}); }

}  // namespace bytecodegames
