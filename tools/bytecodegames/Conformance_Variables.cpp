// Games in the shapes a compiler writes, variables and operands: every scope
// through the variable chunk (locals, self, other, global, an instance of
// another object, built-in variables, the arguments), 16-bit immediates and
// typed operations beside variable ones.
#include "tools/bytecodegames/GameBuilder.h"

namespace bytecodegames {

namespace {

// A 16-bit immediate made a value, as a call argument or a print takes it.
std::string Imm(int v) { return " pushi.e " + std::to_string(v) + "\n conv.i.v\n"; }

// Every scope, read and written.
Game Scopes() {
  GameBuilder g("conf_scopes", false);
  // obj_other: n = 40 (its variable is the first instance variable: id 100000)
  const int otherCreate = g.Code("tsl_Object_obj_other_Create_0", " pushi.e 40\n pop.v.i self:%n\n");
  // hb_args(argument0 .. argument15): prints some, writes one, returns argument2 + argument3
  g.Script("hb_args",
           Print(g, " push.v builtin:%argument0\n") + Print(g, " push.v builtin:%argument15\n") +
               Print(g, " pushi.e 7\n push.v builtin:%argument[]\n") +
               Print(g, " push.v builtin:%argument_count\n") +
               " pushi.e 99\n pop.v.i builtin:%argument1\n" + Print(g, " push.v builtin:%argument1\n") +
               Print(g, " pushi.e 1\n push.v builtin:%argument[]\n") +
               " push.v builtin:%argument2\n push.v builtin:%argument3\n add.v.v\n ret.v\n",
           16);
  std::string sixteen;
  for (int i = 15; i >= 0; --i) sixteen += Imm(i + 1);
  const int mainCreate = g.Code(
      "tsl_Object_obj_main_Create_0",
      // A local whose id (100000) is also the instance variable n's: the two stay apart.
      " pushi.e 7\n pop.v.i local:%a\n pushi.e -1\n pop.v.i self:%n\n" + Print(g, " push.v local:%a\n") +
          Print(g, " push.v self:%n\n") + Print(g, " pushloc %a\n") +
          // global.g_score = 11; print(g_score + 1); print through push.g
          " pushi.e 11\n pop.v.i global:%g_score\n" +
          Print(g, " push.v global:%g_score\n pushi.e 1\n add.v.i\n") + Print(g, " pushglb %g_score\n") +
          // obj_other.n through its object index on the stack, read and written
          Print(g, " pushi.e 1\n push.v stk:%n\n") + " pushi.e 5\n pushi.e 1\n pop.v.i stk:%n\n" +
          Print(g, " pushi.e 1\n push.v stk:%n\n") +
          // the instance through an id held in a variable (the stack target -9)
          " push.i 100001\n pop.v.i self:%friend\n" +
          Print(g, " push.v self:%friend\n pushi.e -9\n push.v stk:%n\n") +
          " pushi.e 9\n push.v self:%friend\n pushi.e -9\n pop.v.i stk:%n\n" +
          // ... and through the instance id in the instruction
          Print(g, " push.v 100001:%n\n") +
          // other inside with (obj_other): the caller
          " pushi.e 3\n pop.v.i self:%k\n pushi.e 1\n pushenv end\nbody:\n" +
          Print(g, " push.v other:%k\n push.v self:%n\n add.v.v\n") + "end:\n popenv body\n" +
          // built-in variables of the instance and the global ones
          Print(g, " push.v self:%x\n") + Print(g, " push.v self:%id\n") + Print(g, " push.v self:%object_index\n") +
          " pushi.e 20\n pop.v.i self:%y\n" + Print(g, " push.v self:%y\n") + Print(g, " pushbltn %room\n") +
          // arguments: sixteen of them
          Print(g, sixteen + " call $hb_args 16\n") + End(g));
  AddCreate(g.Object("obj_main"), mainCreate);
  AddCreate(g.Object("obj_other"), otherCreate);
  OneInstanceRoom(g, 1, 10, 100001);
  OneInstanceRoom(g, 0, 64, 100002);
  g.Expect({"7", "-1", "7", "12", "11", "40", "5", "5", "9", "12", "64", "100002", "0", "20", "0",
            "1", "16", "8", "16", "99", "99", "7"});
  return g.Build();
}

// Typed operands beside variables: 16-bit immediates, int32 and int64
// arithmetic with their wrap, reals, bools, strings, and the conversions.
Game Operands() {
  GameBuilder g("conf_operands", false);
  const auto printInt = [&g](const std::string& ops) { return Print(g, ops + " conv.i.v\n"); };
  const auto printLong = [&g](const std::string& ops) { return Print(g, ops + " conv.l.v\n"); };
  const auto printReal = [&g](const std::string& ops) { return Print(g, ops + " conv.d.v\n"); };
  const int create = g.Code(
      "tsl_Object_obj_main_Create_0",
      printInt(" pushi.e 32767\n pushi.e 1\n add.i.i\n") + printInt(" pushi.e -32768\n") +
          printInt(" push.i 2147483647\n pushi.e 1\n add.i.i\n") +
          printLong(" push.i 2147483647\n conv.i.l\n pushi.e 1\n add.l.i\n") +
          printLong(" push.l 5000000000\n pushi.e 2\n div.l.i\n") + printReal(" push.d 2.5\n pushi.e 2\n mul.d.i\n") +
          printReal(" push.d 7\n pushi.e 2\n div.d.i\n") + printInt(" pushi.e 7\n pushi.e 2\n div.i.i\n") +
          printInt(" pushi.e -7\n pushi.e 2\n mod.i.i\n") + printInt(" pushi.e -8\n pushi.e 1\n shr.u.i.i\n") +
          printLong(" push.l 4294967297\n conv.l.i\n conv.i.l\n") +
          // a variable beside an immediate: the result is a variable
          " pushi.e 6\n pop.v.i local:%v\n" + Print(g, " push.v local:%v\n pushi.e 4\n mul.v.i\n") +
          Print(g, " push.d 0.5\n push.v local:%v\n add.d.v\n") +
          // a stored int64 stays one, a stored int32 becomes a real
          " push.l 9000000000\n pop.v.l self:%big\n" + Print(g, " push.v self:%big\n pushi.e 1\n add.v.i\n") +
          // bools: a typed comparison of a variable and an immediate, and bool constants
          " push.v local:%v\n pushi.e 5\n set.v.i 6\n bf small\n" + Print(g, Text("more than 5")) + "small:\n" +
          " push.b 1\n push.b 0\n and.b.b\n bt both\n" + Print(g, Text("not both")) + "both:\n" +
          // strings: typed concatenation, a number and a string, repetition, conversions
          Print(g, " push.s \"ab\"\n push.s \"cd\"\n add.s.s\n conv.s.v\n") +
          printInt(" pushi.e 1\n push.s \"12\"\n add.i.s\n") + Print(g, Imm(3) + Text("xy") + " mul.v.v\n") +
          Print(g, " push.d 0.1\n conv.d.s\n conv.s.v\n") + Print(g, " pushi.e 42\n conv.i.s\n conv.s.v\n") +
          Print(g, " push.s \"TRUE\"\n conv.s.b\n conv.b.i\n conv.i.v\n") + End(g));
  AddCreate(g.Object("obj_main"), create);
  OneInstanceRoom(g, 0);
  g.Expect({"32768", "-32768", "-2147483648", "2147483648", "2500000000", "5", "3.50", "3", "-1", "2147483644", "1",
            "24", "6.50", "9000000001", "more than 5", "not both", "abcd", "13", "xyxyxy", "0.1", "42", "1"});
  return g.Build();
}

// The argument built-ins read as variables with typed constants: scaled,
// counted down, compared and added, with a string and an argument left out
// (undefined) beside them.
Game ArgumentSteps() {
  GameBuilder g("conf_argument_steps", false);
  g.Script("hb_argk",
           Print(g, " push.v builtin:%argument0\n pushi.e 2\n mul.v.i\n") +
               Print(g, " push.v builtin:%argument0\n pushi.e 1\n sub.v.i\n") +
               " push.v builtin:%argument1\n pushi.e 3\n set.v.i 1\n bf ge\n" + Print(g, Text("lt")) +
               " b done\nge:\n" + Print(g, Text("ge")) + "done:\n" + Print(g, " push.v builtin:%argument2\n") +
               " push.v builtin:%argument0\n push.v builtin:%argument1\n add.v.v\n ret.v\n",
           3);
  const int create = g.Code(
      "tsl_Object_obj_main_Create_0",
      Print(g, " push.s \"x\"\n conv.s.v\n" + Imm(1) + Imm(3) + " call $hb_argk 3\n") +
          Print(g, Imm(3) + Imm(7) + Imm(4) + " call $hb_argk 3\n") +
          Print(g, Imm(1) + Imm(9) + " call $hb_argk 2\n") + End(g));
  AddCreate(g.Object("obj_main"), create);
  OneInstanceRoom(g, 0);
  g.Expect({"6", "2", "lt", "x", "4", "8", "3", "ge", "3", "11", "18", "8", "lt", "undefined", "10"});
  return g.Build();
}

// Globals read and written in a loop, by pushglb and by the global target:
// compared with a constant, added into another, counted and stored back; then
// a string stored over a counted one, a real over the string, and two globals
// compared.
Game GlobalSteps() {
  GameBuilder g("conf_global_steps", false);
  const int create = g.Code(
      "tsl_Object_obj_main_Create_0",
      " pushi.e 0\n pop.v.i global:%g_i\n pushi.e 0\n pop.v.i global:%g_s\n"
      "top:\n pushglb %g_i\n pushi.e 6\n set.v.i 1\n bf done\n"
      " pushglb %g_s\n push.v global:%g_i\n add.v.v\n pop.v.v global:%g_s\n"
      " pushglb %g_i\n pushi.e 1\n add.v.i\n pop.v.v global:%g_i\n b top\ndone:\n" +
          Print(g, " pushglb %g_s\n") + Print(g, " push.v global:%g_i\n") + " push.s \"txt\"\n conv.s.v\n" +
          " pop.v.v global:%g_i\n" + Print(g, " pushglb %g_i\n") + Imm(4) + " pop.v.v global:%g_i\n" +
          Print(g, " pushglb %g_i\n pushi.e 2\n mul.v.i\n") +
          " pushglb %g_i\n pushglb %g_s\n set.v.v 1\n bf notless\n" + Print(g, Text("less")) + "notless:\n" +
          End(g));
  AddCreate(g.Object("obj_main"), create);
  OneInstanceRoom(g, 0);
  g.Expect({"15", "6", "txt", "8", "less"});
  return g.Build();
}

// Variables of other instances and of a struct in the shapes a compiler
// writes: through an id held in a local, a global, self or an argument (the
// variable, the stack target -9, the push or pop), scaled, counted, compared,
// passed and returned in a loop; through a constant target (an instance id
// or an object index in the instruction, or pushed before a push or pop of
// the stack target); a store into an object index writes each instance; a
// string stored over a counted member and a real over the string; a
// deactivated instance read by its id.
Game MemberSteps() {
  GameBuilder g("conf_member_steps", false);
  const auto of = [](const std::string& holder, const std::string& op, const std::string& name) {
    return " push.v " + holder + "\n pushi.e -9\n " + op + " stk:%" + name + "\n";
  };
  const std::string o = "local:%o";
  // obj_body: px = 0, vx = 1
  const int bodyCreate =
      g.Code("tsl_Object_obj_body_Create_0", " pushi.e 0\n pop.v.i self:%px\n pushi.e 1\n pop.v.i self:%vx\n");
  g.Script("hb_px", of("arg:0", "push.v", "px") + " ret.v\n", 1);
  g.Script("hb_twice", " push.v arg:0\n pushi.e 2\n mul.v.i\n ret.v\n", 1);
  const int create = g.Code(
      "tsl_Object_obj_main_Create_0",
      // o = 100001; global.g_o = 100003; for (i = 0; i < 5; i++) { o.vx *= 2; o.px += o.vx; g_o.vx += 1 }
      " push.i 100001\n pop.v.i local:%o\n push.i 100003\n pop.v.i global:%g_o\n pushi.e 0\n pop.v.i local:%i\n"
      "top:\n push.v local:%i\n pushi.e 5\n set.v.i 1\n bf done\n" +
          of(o, "push.v", "vx") + " pushi.e 2\n mul.v.i\n" + of(o, "pop.v.v", "vx") + of(o, "push.v", "px") +
          of(o, "push.v", "vx") + " add.v.v\n" + of(o, "pop.v.v", "px") + of("global:%g_o", "push.v", "vx") +
          " pushi.e 1\n add.v.i\n" + of("global:%g_o", "pop.v.v", "vx") +
          " push.v local:%i\n pushi.e 1\n add.v.i\n pop.v.v local:%i\n b top\ndone:\n" +
          Print(g, of(o, "push.v", "px")) + Print(g, " push.v 100003:%vx\n") + Print(g, " pushi.e 1\n push.v stk:%vx\n") +
          Print(g, " push.i 100003\n push.v stk:%vx\n") +
          // compared with a constant, with the value beneath, passed and returned
          of(o, "push.v", "vx") + " pushi.e 20\n set.v.i 6\n bf small\n" + Print(g, Text("big")) + "small:\n" +
          " push.v local:%i\n" + of(o, "push.v", "vx") + " set.v.v 1\n bf more\n" + Print(g, Text("less")) +
          "more:\n" + Print(g, of(o, "push.v", "vx") + " pushi.e 1\n add.v.i\n call $hb_twice 1\n") +
          Print(g, " push.v local:%o\n call $hb_px 1\n") +
          // constant targets: counted in place, stored by id, stored into every instance of the object
          " push.v 100003:%px\n pushi.e 5\n add.v.i\n pop.v.v 100003:%px\n" + Print(g, " push.v 100003:%px\n") +
          Int(7) + " push.i 100003\n pop.v.v stk:%vx\n" + Print(g, of("global:%g_o", "push.v", "vx")) + Int(9) +
          " pushi.e 1\n pop.v.v stk:%px\n push.v 1:%px\n pushi.e 1\n add.v.i\n pop.v.v 1:%px\n" +
          Print(g, " push.v 100001:%px\n") + Print(g, " push.v 100003:%px\n") +
          // through self, a string over a counted member and a real over the string
          " push.i 100003\n pop.v.i self:%friend\n" + Print(g, of("self:%friend", "push.v", "px")) + Text("txt") +
          of(o, "pop.v.v", "px") + Print(g, of(o, "push.v", "px")) + Int(4) + of(o, "pop.v.v", "px") +
          Print(g, of(o, "push.v", "px") + " pushi.e 1\n add.v.i\n") +
          // a struct's member
          Int(1) + Text("a") + " call $@@NewObject@@ 2\n pop.v.v local:%s\n" + of("local:%s", "push.v", "a") +
          " pushi.e 3\n mul.v.i\n" + of("local:%s", "pop.v.v", "a") + Print(g, of("local:%s", "push.v", "a")) +
          // the second body deactivated: read by its id, and the object's first instance
          Int(100003) + " call $instance_deactivate_object 1\n" + Discard(g) +
          Print(g, of("global:%g_o", "push.v", "vx")) + Print(g, " pushi.e 1\n push.v stk:%vx\n") + End(g));
  AddCreate(g.Object("obj_main"), create);
  AddCreate(g.Object("obj_body"), bodyCreate);
  // the bodies first, so that they are made when the main instance's create event runs
  OneInstanceRoom(g, 1, 0, 100001);
  OneInstanceRoom(g, 1, 0, 100003);
  OneInstanceRoom(g, 0, 0, 100002);
  g.Expect({"62", "6", "32", "6", "big", "less", "66", "62", "5", "7", "10", "10", "10", "txt", "5", "3", "7", "32"});
  return g.Build();
}

std::vector<Game> Games() {
  std::vector<Game> games;
  games.push_back(Scopes());
  games.push_back(GlobalSteps());
  games.push_back(MemberSteps());
  games.push_back(Operands());
  games.push_back(ArgumentSteps());
  return games;
}

const Registration kRegistered(&Games);

}  // namespace

}  // namespace bytecodegames
