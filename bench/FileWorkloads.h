// The interpreter's workloads as whole data files, written the way a compiler
// writes them (tools/bytecodegames/GameBuilder.h): every variable linked
// through the variable chunk (locals, instance and global variables carry
// index + 100000; each code record declares the locals its code names),
// 16-bit immediates with typed operations, arguments read
// through the argument built-ins and built-ins called through the function
// chunk. Each file's one instance runs its workload in its create event,
// prints the answer as one line and ends the game. Timed by
// bench/bench_file_workloads.cpp beside the twins of
// bench/peer_file_workloads.lua, which print the same answers.
//
//   loop       while i < n: s = s + i * 2; i = i + 1
//   fib        the recursive fib(n) as a script calling itself (argument0)
//   arrays     a[i] = i for 1,000 elements, then n passes summing a[i]
//   strings    n times: s = "", then 16 appends of "ab"; total of the lengths
//   switch     a five-state machine stepped n times through a switch
//   sort       n insertion sorts of a 300-element array filled in reverse
//   with       n passes of with (obj_unit) v = v + 1 over 1,000 instances
//   floats     float math on instance variables (a damped velocity)
//   hash       string hashing through string_char_at and ord
//   dsmap      n string keys set in a ds_map, then each looked up
//   args       a script of six arguments read through argument0..5
//   strswitch  a switch on strings in a loop, with break and continue
//   globals    a loop over global variables
//   flood      a grid flood fill in arrays, through an explicit stack
//   fields     float math on instance variables of self and of another
//              instance reached by its id
//   calls      a script of six arguments read through argument0..5 and argument[k]
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/bytecodegames/GameBuilder.h"

namespace bench::files {

using bytecodegames::Game;
using bytecodegames::GameBuilder;

// A 32-bit constant as the compiler writes one too wide for an immediate.
inline std::string Const(int64_t n) { return std::to_string(n); }

// i = 0 ... while (i < limit) { body; i += 1 }, on the local `i`; `tag` keeps labels apart.
inline std::string Count(const std::string& i, const std::string& limit, const std::string& body,
                         const std::string& tag) {
  return " pushi.e 0\n pop.v.i local:%" + i + "\n" + tag + "_top:\n push.v local:%" + i + "\n" + limit +
         " set.v.i 1\n bf " + tag + "_done\n" + body + tag + "_next:\n push.v local:%" + i +
         "\n pushi.e 1\n add.v.i\n pop.v.v local:%" + i + "\n b " + tag + "_top\n" + tag + "_done:\n";
}
inline std::string Imm32(int64_t n) { return " push.i " + Const(n) + "\n"; }

// A game of one instance whose create event runs `create` and prints `answer`.
inline Game OneEvent(GameBuilder& g, const std::string& create, const std::string& answer) {
  const int code = g.Code("tsl_Object_obj_main_Create_0",
                          create + bytecodegames::Print(g, answer) + bytecodegames::End(g));
  bytecodegames::AddCreate(g.Object("obj_main"), code);
  bytecodegames::OneInstanceRoom(g, 0);
  return g.Build();
}

inline Game Loop(int64_t n) {
  GameBuilder g("fw_loop", false);
  return OneEvent(g,
                  " pushi.e 0\n pop.v.i local:%s\n" +
                      Count("i", Imm32(n),
                            " push.v local:%s\n push.v local:%i\n pushi.e 2\n mul.v.i\n add.v.v\n pop.v.v local:%s\n",
                            "l"),
                  " push.v local:%s\n");
}

inline Game Fib(int64_t n) {
  GameBuilder g("fw_fib", false);
  g.Script("fib",
           " push.v builtin:%argument0\n pushi.e 2\n set.v.i 1\n bf rec\n push.v builtin:%argument0\n ret.v\n"
           "rec:\n push.v builtin:%argument0\n pushi.e 1\n sub.v.i\n call $fib 1\n"
           " push.v builtin:%argument0\n pushi.e 2\n sub.v.i\n call $fib 1\n add.v.v\n ret.v\n",
           1);
  return OneEvent(g, "", " pushi.e " + Const(n) + "\n conv.i.v\n call $fib 1\n");
}

inline Game Arrays(int64_t n) {
  GameBuilder g("fw_arrays", false);
  return OneEvent(
      g,
      Count("i", " pushi.e 1000\n",
            " push.v local:%i\n push.v local:%i\n conv.v.i\n chkindex\n pop.v.v local:%a[]\n", "f") +
          " pushi.e 0\n pop.v.i local:%s\n" +
          Count("j", Imm32(n),
                Count("i", " pushi.e 1000\n",
                      " push.v local:%s\n push.v local:%i\n conv.v.i\n chkindex\n push.v local:%a[]\n add.v.v\n"
                      " pop.v.v local:%s\n",
                      "in"),
                "out"),
      " push.v local:%s\n");
}

inline Game Strings(int64_t n) {
  GameBuilder g("fw_strings", false);
  return OneEvent(g,
                  " pushi.e 0\n pop.v.i local:%t\n" +
                      Count("i", Imm32(n),
                            " push.s \"\"\n pop.v.s local:%s\n" +
                                Count("j", " pushi.e 16\n",
                                      " push.v local:%s\n push.s \"ab\"\n add.v.s\n pop.v.v local:%s\n", "in") +
                                " push.v local:%t\n push.v local:%s\n call $string_length 1\n add.v.v\n"
                                " pop.v.v local:%t\n",
                            "out"),
                  " push.v local:%t\n");
}

// switch (state) { case 0: s += 1; state = 1; break; ... case 4: state = 0; break; }
inline Game Switch(int64_t n) {
  GameBuilder g("fw_switch", false);
  const int add[] = {1, 2, 3, -1, 0};
  std::string cases = " push.v local:%state\n";
  for (int c = 0; c < 5; ++c) cases += " dup.v 0\n pushi.e " + std::to_string(c) + "\n set.v.i 3\n bt c" + std::to_string(c) + "\n";
  cases += " b sw_end\n";
  for (int c = 0; c < 5; ++c) {
    cases += "c" + std::to_string(c) + ":\n";
    if (add[c] != 0)
      cases += " push.v local:%s\n pushi.e " + std::to_string(add[c] < 0 ? 1 : add[c]) + "\n" +
               (add[c] < 0 ? " sub.v.i\n" : " add.v.i\n") + " pop.v.v local:%s\n";
    cases += " pushi.e " + std::to_string((c + 1) % 5) + "\n pop.v.i local:%state\n b sw_end\n";
  }
  cases += "sw_end:\n popz.v\n";
  return OneEvent(g, " pushi.e 0\n pop.v.i local:%state\n pushi.e 0\n pop.v.i local:%s\n" + Count("i", Imm32(n), cases, "l"),
                  " push.v local:%s\n");
}

// n passes: a[i] = 300 - i, insertion sort; answer a[0] * 1000 + a[299]
inline Game Sort(int64_t n) {
  GameBuilder g("fw_sort", false);
  const auto fill = [](const std::string& tag) {
    return Count(
        "i", " pushi.e 300\n",
        " pushi.e 300\n push.v local:%i\n sub.i.v\n push.v local:%i\n conv.v.i\n chkindex\n pop.v.v local:%a[]\n",
        tag);
  };
  const std::string sort =
      " pushi.e 1\n pop.v.i local:%i\n"
      "o_top:\n push.v local:%i\n pushi.e 300\n set.v.i 1\n bf o_done\n"
      " push.v local:%i\n conv.v.i\n chkindex\n push.v local:%a[]\n pop.v.v local:%key\n"
      " push.v local:%i\n pushi.e 1\n sub.v.i\n pop.v.v local:%j\n"
      "w_top:\n push.v local:%j\n pushi.e 0\n set.v.i 5\n bf place\n"
      " push.v local:%j\n conv.v.i\n chkindex\n push.v local:%a[]\n push.v local:%key\n set.v.v 6\n bf place\n"
      " push.v local:%j\n conv.v.i\n chkindex\n push.v local:%a[]\n"
      " push.v local:%j\n pushi.e 1\n add.v.i\n conv.v.i\n chkindex\n pop.v.v local:%a[]\n"
      " push.v local:%j\n pushi.e 1\n sub.v.i\n pop.v.v local:%j\n b w_top\n"
      "place:\n push.v local:%key\n push.v local:%j\n pushi.e 1\n add.v.i\n conv.v.i\n chkindex\n pop.v.v local:%a[]\n"
      " push.v local:%i\n pushi.e 1\n add.v.i\n pop.v.v local:%i\n b o_top\n"
      "o_done:\n";
  return OneEvent(g, fill("f0") + Count("r", Imm32(n), fill("f") + sort, "p"),
                  " pushi.e 0\n push.v local:%a[]\n pushi.e 1000\n mul.v.i\n pushi.e 299\n push.v local:%a[]\n"
                  " add.v.v\n");
}

// 1,000 instances of obj_unit (v = 0 in its create event); n passes of with (obj_unit) v += 1
inline Game With(int64_t n) {
  GameBuilder g("fw_with", false);
  const int unitCreate = g.Code("tsl_Object_obj_unit_Create_0", " pushi.e 0\n pop.v.i self:%v\n");
  const int mainCreate = g.Code(
      "tsl_Object_obj_main_Create_0",
      Count("r", Imm32(n),
            " pushi.e 1\n pushenv w_end\nw_body:\n push.v self:%v\n pushi.e 1\n add.v.i\n pop.v.v self:%v\n"
            "w_end:\n popenv w_body\n",
            "p") +
          " pushi.e 0\n pop.v.i self:%t_sum\n pushi.e 1\n pushenv t_end\nt_body:\n push.v other:%t_sum\n"
          " push.v self:%v\n add.v.v\n pop.v.v other:%t_sum\nt_end:\n popenv t_body\n" +
          bytecodegames::Print(g, " push.v self:%t_sum\n") + bytecodegames::End(g),
      8);
  datafile::ObjectDef& main = g.Object("obj_main");
  bytecodegames::AddCreate(main, mainCreate);
  bytecodegames::AddCreate(g.Object("obj_unit"), unitCreate);
  for (int i = 0; i < 1000; ++i) bytecodegames::OneInstanceRoom(g, 1, i % 100, 100002 + i);
  // the instance that runs the passes comes last, when every unit is made
  bytecodegames::OneInstanceRoom(g, 0, 0, 100001 + 1001);
  return g.Build();
}

// self.vx = self.vx * 0.999 + 0.5; self.px = self.px + self.vx * 0.016
inline Game Floats(int64_t n) {
  GameBuilder g("fw_floats", false);
  return OneEvent(g,
                  " pushi.e 0\n pop.v.i self:%px\n pushi.e 0\n pop.v.i self:%vx\n" +
                      Count("i", Imm32(n),
                            " push.v self:%vx\n push.d 0.999\n mul.v.d\n push.d 0.5\n add.v.d\n pop.v.v self:%vx\n"
                            " push.v self:%px\n push.v self:%vx\n push.d 0.016\n mul.v.d\n add.v.v\n"
                            " pop.v.v self:%px\n",
                            "l"),
                  " push.v self:%px\n call $floor 1\n");
}

// h = (h * 31 + ord(string_char_at(s, j))) mod 1000003 over the 64 characters, n times
inline Game Hash(int64_t n) {
  GameBuilder g("fw_hash", false);
  return OneEvent(
      g,
      " push.s \"the quick brown fox jumps over the lazy dog while 0123456789!?\"\n pop.v.s local:%s\n"
      " push.v local:%s\n call $string_length 1\n pop.v.v local:%len\n pushi.e 0\n pop.v.i local:%h\n" +
          Count("r", Imm32(n),
                " pushi.e 1\n pop.v.i local:%j\n"
                "c_top:\n push.v local:%j\n push.v local:%len\n set.v.v 2\n bf c_done\n"
                " push.v local:%h\n pushi.e 31\n mul.v.i\n push.v local:%j\n push.v local:%s\n"
                " call $string_char_at 2\n call $ord 1\n add.v.v\n push.i 1000003\n mod.v.i\n pop.v.v local:%h\n"
                " push.v local:%j\n pushi.e 1\n add.v.i\n pop.v.v local:%j\n b c_top\nc_done:\n",
                "l"),
      " push.v local:%h\n");
}

// m[string(i) + "k"] = i for i < n, then t = the sum of the n lookups
inline Game DsMap(int64_t n) {
  GameBuilder g("fw_dsmap", false);
  const std::string key = " push.v local:%i\n call $string 1\n push.s \"k\"\n conv.s.v\n add.v.v\n";
  return OneEvent(g,
                  " call $ds_map_create 0\n pop.v.v local:%m\n" +
                      Count("i", Imm32(n),
                            " push.v local:%i\n" + key + " push.v local:%m\n call $ds_map_set 3\n popz.v\n", "set") +
                      " pushi.e 0\n pop.v.i local:%t\n" +
                      Count("i", Imm32(n),
                            " push.v local:%t\n" + key +
                                " push.v local:%m\n call $ds_map_find_value 2\n add.v.v\n pop.v.v local:%t\n",
                            "get"),
                  " push.v local:%t\n");
}

// sum6(a, b, c, d, e, f) = a + b + c + d + e - f; s = sum6(s, i, 1, 2, 3, i) for i < n
inline Game Args(int64_t n) {
  GameBuilder g("fw_args", false);
  std::string body = " push.v builtin:%argument0\n";
  for (int a = 1; a < 5; ++a) body += " push.v builtin:%argument" + std::to_string(a) + "\n add.v.v\n";
  g.Script("sum6", body + " push.v builtin:%argument5\n sub.v.v\n ret.v\n", 6);
  return OneEvent(g,
                  " pushi.e 0\n pop.v.i local:%s\n" +
                      Count("i", Imm32(n),
                            " push.v local:%i\n pushi.e 3\n conv.i.v\n pushi.e 2\n conv.i.v\n pushi.e 1\n conv.i.v\n"
                            " push.v local:%i\n push.v local:%s\n call $sum6 6\n pop.v.v local:%s\n",
                            "l"),
                  " push.v local:%s\n");
}

// w = words[i mod 4]; switch (w) { case "apple": t += 1; break; case "pear": t += 2; continue;
// case "plum": t += 3; break; default: t -= 1; break; } t += 10
inline Game StringSwitch(int64_t n) {
  GameBuilder g("fw_strswitch", false);
  const char* words[] = {"apple", "pear", "plum", "fig"};
  std::string fill;
  for (int k = 0; k < 4; ++k)
    fill += std::string(" push.s \"") + words[k] + "\"\n conv.s.v\n pushi.e " + std::to_string(k) +
            "\n chkindex\n pop.v.v local:%words[]\n";
  const std::string body =
      " push.v local:%i\n pushi.e 4\n mod.v.i\n conv.v.i\n chkindex\n push.v local:%words[]\n"
      " dup.v 0\n push.s \"apple\"\n set.v.s 3\n bt k0\n dup.v 0\n push.s \"pear\"\n set.v.s 3\n bt k1\n"
      " dup.v 0\n push.s \"plum\"\n set.v.s 3\n bt k2\n b k3\n"
      "k0:\n push.v local:%t\n pushi.e 1\n add.v.i\n pop.v.v local:%t\n b k_end\n"
      "k1:\n push.v local:%t\n pushi.e 2\n add.v.i\n pop.v.v local:%t\n popz.v\n b l_next\n"
      "k2:\n push.v local:%t\n pushi.e 3\n add.v.i\n pop.v.v local:%t\n b k_end\n"
      "k3:\n push.v local:%t\n pushi.e 1\n sub.v.i\n pop.v.v local:%t\n b k_end\n"
      "k_end:\n popz.v\n push.v local:%t\n pushi.e 10\n add.v.i\n pop.v.v local:%t\n";
  return OneEvent(g, fill + " pushi.e 0\n pop.v.i local:%t\n" + Count("i", Imm32(n), body, "l"), " push.v local:%t\n");
}

// global.g_s += global.g_i mod 7 while global.g_i < n
inline Game Globals(int64_t n) {
  GameBuilder g("fw_globals", false);
  return OneEvent(g,
                  " pushi.e 0\n pop.v.i global:%g_i\n pushi.e 0\n pop.v.i global:%g_s\n"
                  "l_top:\n pushglb %g_i\n" +
                      Imm32(n) +
                      " set.v.i 1\n bf l_done\n pushglb %g_s\n pushglb %g_i\n pushi.e 7\n mod.v.i\n add.v.v\n"
                      " pop.v.v global:%g_s\n pushglb %g_i\n pushi.e 1\n add.v.i\n pop.v.v global:%g_i\n b l_top\n"
                      "l_done:\n",
                  " pushglb %g_s\n");
}

// A 100 x 100 grid in a local array (a wall where k mod 7 == 3), flood-filled
// from cell 0 through an explicit stack n times; answer the cells filled in all.
inline Game Flood(int64_t n) {
  GameBuilder g("fw_flood", false);
  const auto elementAt = [](const std::string& index, const std::string& array) {
    return " push.v local:%" + index + "\n conv.v.i\n chkindex\n push.v local:%" + array + "[]\n";
  };
  const auto store = [](const std::string& index, const std::string& array) {
    return " push.v local:%" + index + "\n conv.v.i\n chkindex\n pop.v.v local:%" + array + "[]\n";
  };
  const auto neighbour = [&](const std::string& tag, const std::string& test, const std::string& cell) {
    return test + " bf " + tag + "_skip\n" + cell + " pop.v.v local:%nb\n" + elementAt("nb", "seen") +
           " pushi.e 0\n set.v.i 3\n bf " + tag + "_skip\n pushi.e 1\n conv.i.v\n" + store("nb", "seen") +
           " push.v local:%nb\n" + store("sp", "st") + " push.v local:%sp\n pushi.e 1\n add.v.i\n pop.v.v local:%sp\n" +
           tag + "_skip:\n";
  };
  const std::string walls = Count("k", " push.i 10000\n",
                                  " push.v local:%k\n pushi.e 7\n mod.v.i\n pushi.e 3\n set.v.i 3\n bf w_open\n"
                                  " pushi.e 1\n conv.i.v\n" + store("k", "wall") + " b w_set\nw_open:\n pushi.e 0\n conv.i.v\n" +
                                      store("k", "wall") + "w_set:\n",
                                  "w");
  const std::string pass =
      Count("k", " push.i 10000\n", elementAt("k", "wall") + store("k", "seen"), "c") +
      " pushi.e 0\n conv.i.v\n pushi.e 0\n pop.v.v local:%st[]\n pushi.e 1\n pop.v.i local:%sp\n"
      " pushi.e 1\n conv.i.v\n pushi.e 0\n pop.v.v local:%seen[]\n pushi.e 0\n pop.v.i local:%count\n"
      "d_top:\n push.v local:%sp\n pushi.e 0\n set.v.i 6\n bf d_done\n"
      " push.v local:%sp\n pushi.e 1\n sub.v.i\n pop.v.v local:%sp\n" +
      elementAt("sp", "st") + " pop.v.v local:%k\n push.v local:%count\n pushi.e 1\n add.v.i\n pop.v.v local:%count\n" +
      " push.v local:%k\n pushi.e 100\n mod.v.i\n pop.v.v local:%x\n" +
      neighbour("left", " push.v local:%x\n pushi.e 0\n set.v.i 6\n", " push.v local:%k\n pushi.e 1\n sub.v.i\n") +
      neighbour("right", " push.v local:%x\n pushi.e 99\n set.v.i 1\n", " push.v local:%k\n pushi.e 1\n add.v.i\n") +
      neighbour("up", " push.v local:%k\n pushi.e 100\n set.v.i 5\n", " push.v local:%k\n pushi.e 100\n sub.v.i\n") +
      neighbour("down", " push.v local:%k\n push.i 9900\n set.v.i 1\n", " push.v local:%k\n pushi.e 100\n add.v.i\n") +
      " b d_top\nd_done:\n push.v local:%total\n push.v local:%count\n add.v.v\n pop.v.v local:%total\n";
  return OneEvent(g, walls + " pushi.e 0\n pop.v.i local:%total\n" + Count("r", Imm32(n), pass, "p"),
                  " push.v local:%total\n");
}

// obj_body (id 100001, made first): px = 0, vx = 1. In obj_main's create event,
// o = 100001, then n times:
//   self.vx = self.vx * 0.999 + o.vx * 0.5
//   o.px = o.px + self.vx * 0.016
//   o.vx = o.vx * 0.9999
// answer floor(o.px). `o.f` is the instance whose id `o` holds: the id, then
// the stack target -9, then the variable.
inline Game Fields(int64_t n) {
  GameBuilder g("fw_fields", false);
  const auto of = [](const std::string& op, const std::string& name) {
    return " push.v local:%o\n pushi.e -9\n " + op + " stk:%" + name + "\n";
  };
  const int bodyCreate =
      g.Code("tsl_Object_obj_body_Create_0", " pushi.e 0\n pop.v.i self:%px\n pushi.e 1\n pop.v.i self:%vx\n");
  const int mainCreate = g.Code(
      "tsl_Object_obj_main_Create_0",
      " push.i 100001\n pop.v.i local:%o\n pushi.e 0\n pop.v.i self:%vx\n" +
          Count("i", Imm32(n),
                " push.v self:%vx\n push.d 0.999\n mul.v.d\n" + of("push.v", "vx") + " push.d 0.5\n mul.v.d\n add.v.v\n"
                " pop.v.v self:%vx\n" +
                    of("push.v", "px") + " push.v self:%vx\n push.d 0.016\n mul.v.d\n add.v.v\n" + of("pop.v.v", "px") +
                    of("push.v", "vx") + " push.d 0.9999\n mul.v.d\n" + of("pop.v.v", "vx"),
                "l") +
          bytecodegames::Print(g, of("push.v", "px") + " call $floor 1\n") + bytecodegames::End(g));
  bytecodegames::AddCreate(g.Object("obj_main"), mainCreate);
  bytecodegames::AddCreate(g.Object("obj_body"), bodyCreate);
  // the body first, so that it is made when the main instance's create event runs
  bytecodegames::OneInstanceRoom(g, 1, 0, 100001);
  bytecodegames::OneInstanceRoom(g, 0, 0, 100002);
  return g.Build();
}

// mix6(a0, ..., a5): t = a0 - a1 + a2 - a3 + a4 - a5 through argument0..5,
// then t = t + argument[k] for k = 0 .. 5; s = s + mix6(i, 1, 2, 3, i, 5) for i < n
inline Game Calls(int64_t n) {
  GameBuilder g("fw_calls", false);
  std::string body = " push.v builtin:%argument0\n";
  for (int a = 1; a < 6; ++a)
    body += " push.v builtin:%argument" + std::to_string(a) + "\n" + (a % 2 ? " sub.v.v\n" : " add.v.v\n");
  body += " pop.v.v local:%t\n" +
          Count("k", " pushi.e 6\n",
                " push.v local:%t\n push.v local:%k\n conv.v.i\n chkindex\n push.v builtin:%argument[]\n add.v.v\n"
                " pop.v.v local:%t\n",
                "a") +
          " push.v local:%t\n ret.v\n";
  g.Script("mix6", body, 6);
  return OneEvent(g,
                  " pushi.e 0\n pop.v.i local:%s\n" +
                      Count("i", Imm32(n),
                            " pushi.e 5\n conv.i.v\n push.v local:%i\n pushi.e 3\n conv.i.v\n pushi.e 2\n conv.i.v\n"
                            " pushi.e 1\n conv.i.v\n push.v local:%i\n call $mix6 6\n push.v local:%s\n add.v.v\n"
                            " pop.v.v local:%s\n",
                            "l"),
                  " push.v local:%s\n");
}

// Sizes: each Lua twin runs for about a quarter of a second or more on this
// machine's class of processor, so that the start-up subtracted from our run
// (whose CPU time moves by tens of milliseconds from run to run) stays small
// beside the work itself.
struct FileWorkload {
  const char* name;
  int64_t n;                     // its size; the file of size 0 is the start-up it is measured against
  Game (*build)(int64_t n);
};

inline const std::vector<FileWorkload>& FileWorkloads() {
  static const std::vector<FileWorkload> all = {
      {"loop", 15000000, Loop},     {"fib", 33, Fib},              {"arrays", 25000, Arrays},
      {"strings", 300000, Strings}, {"switch", 15000000, Switch},  {"sort", 200, Sort},
      {"with", 12000, With},        {"floats", 5000000, Floats},   {"hash", 30000, Hash},
      {"dsmap", 100000, DsMap},     {"args", 4000000, Args},       {"strswitch", 7000000, StringSwitch},
      {"globals", 4000000, Globals}, {"flood", 240, Flood},        {"fields", 2000000, Fields},
      {"calls", 750000, Calls},
  };
  return all;
}

}  // namespace bench::files
