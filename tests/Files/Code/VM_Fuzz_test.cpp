// The seed inputs of fuzz/fuzz_bytecode.cpp: assembled programs as raw words.
#include <cstring>

#include "support/SeedCorpus.h"
#include "tools/datafile/Assembler.h"

namespace {

std::vector<uint8_t> Bytes(const char* source) {
  const std::vector<uint32_t> words = datafile::Assemble(source);
  std::vector<uint8_t> out(words.size() * 4);
  if (!out.empty()) std::memcpy(out.data(), words.data(), out.size());
  return out;
}

TEST(BytecodeCorpus, SeedsAreAssembledPrograms) {
  CheckSeedCorpus("fuzz_bytecode",
                  {
                      {"arithmetic", Bytes("push.i 7\n push.d 2.5\n mul.i.d\n conv.d.v\n push.l 3\n conv.l.v\n"
                                           "add.v.v\n neg.v\n ret.v")},
                      {"locals_loop", Bytes("push.i 0\n conv.i.v\n pop.v.v local:1\n top:\n push.v local:1\n"
                                            "push.v arg:0\n set.v.v 1\n bf end\n push.v local:1\n push.i 1\n"
                                            "conv.i.v\n add.v.v\n pop.v.v local:1\n b top\n end:\n push.v local:1\n"
                                            "ret.v")},
                      {"stack_shapes", Bytes("push.i 1\n push.i 2\n push.i 3\n dupswap.i 1 2\n dup.i 2\n"
                                             "conv.i.v\n conv.i.v\n poprot.v 4 0\n popz.v\n popz.v\n popz.i\n"
                                             "popz.i\n popz.i\n popz.i")},
                      {"strings_and_compare", Bytes("push.d 0.1\n conv.d.s\n conv.s.v\n dup.v 0\n add.v.v\n"
                                                    "push.i 3\n conv.i.v\n set.v.v 3\n conv.b.v\n ret.v")},
                      // Once read past the code: operand-taking pushes without their operand.
                      {"push_local_without_operand", Bytes(".word 0x81050000\n .word 0x82050000\n .word 0x83050000")},
                      // Once repeated a string entry that held no string.
                      {"mul_of_a_string_outside_the_table", Bytes("push.s 0xDB00\n conv.s.v\n mul.i.v")},
                      {"mul_of_a_word_read_as_a_string", Bytes("push.i 3\n push.i 0\n mul.i.s\n conv.s.v\n ret.v")},
                      // Once overflowed the target: an instance id written in the field over a stack target
                      // at the top of the int32 range.
                      {"stack_target_at_the_int32_top", Bytes("push.i 1\n conv.i.v\n push.i 2147483647\n"
                                                              ".word 0x4555FFFE\n .word 0xC0000000\n")},
                      // Once took an element reference for an object.
                      {"element_reference_as_target", Bytes("push.i 2\n push.v local:0[+]\n push.v stack:100000\n"
                                                            "popz.v\n")},
                      {"calls_and_with", Bytes("push.i -1\n pushenv out\n push.i 1\n popz.i\n out:\n popenv out\n"
                                               "call 100000 0\n call 3 0\n exit")},
                  });
}

}  // namespace
