// A bytecode assembler for fixtures: programs written as readable instruction
// lists, one instruction per line, become the words of a code entry.
//
// Syntax (";" starts a comment, "name:" alone on a line defines a label):
//   push.<t> value        constant (t = d f i l b s e; s takes a string-table index;
//                         push.i @label pushes the label's byte offset)
//   push.v var            variable
//   pushv.v target        variable through stack values (targets stack / index)
//   pushim n | pushi.e n  16-bit immediate int32 (type e, as a compiler writes it)
//   pushloc id | pushglb id | pushbltn index
//   pop.<t1>.<t2> var     t1 is the form type (i: value first, v: value last)
//   popv.<t1>.<t2> target (no variable reference)
//   poprot.<t> n m        rotate form: n and m counted in 4-byte units
//   popz.<t>   dup.<t> n   dupswap.<t> a b
//   conv.<from>.<to> [mode]
//   mul div rem mod add sub and or xor shl shr: op.<left>.<right> [mode];
//   shr.u.<left>.<right> is the unsigned form
//   neg.<t> [mode]   not.<t> [mode]   set.<left>.<right> kind
//   b/bt/bf label   pushenv label   pushenv.obj label   popenv label   popenv.exit
//   call id argc    callv argc    ret.<t>    exit
//   chkindex pushaf popaf pushac setowner isstaticok setstatic break
//   .word value           a raw word
// A variable is target:id, with "[]" after it when an array index is on the
// stack, "[&]" for a reference to the element at that index (a nested array
// write) and "[+]" for the same growing the array. The target is a number
// (100000 and up: an instance id) or one of self other all noone global builtin
// local localid stack index chain scope arg none argvar static; "stk" reads the
// target from the stack. Ids are written as a loaded file carries them: under
// the local targets (local localid chain scope static) and in pushloc an id
// below 100000 is the local's index and is written as index + 100000; every
// other id is written as given (an instance or global variable's id is its
// index + 100000, a built-in variable's its table index).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace datafile {

struct AssemblyError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Throws AssemblyError naming the line for anything it cannot read.
std::vector<uint32_t> Assemble(const std::string& source);

}  // namespace datafile
