// Bytecode programs in the assembler's text, shared by the interpreter's
// tests and its benchmark.
#pragma once

namespace datafile {

// fib(n) = n < 2 ? n : fib(n - 1) + fib(n - 2), meant as script 0 (id 100000):
// a compare and branch on an argument, an argument returned as it is,
// argument-minus-constant arithmetic and calls of itself.
inline constexpr const char* kFib = R"(
    push.v arg:0
    push.i 2
    conv.i.v
    set.v.v 1
    bf recurse
    push.v arg:0
    ret.v
  recurse:
    push.v arg:0
    push.i 1
    conv.i.v
    sub.v.v
    call 100000 1
    push.v arg:0
    push.i 2
    conv.i.v
    sub.v.v
    call 100000 1
    add.v.v
    ret.v
)";

}  // namespace datafile
