// Games in the shapes a compiler writes, control flow: switch on strings and
// reals (the switch value stays on the stack through the case bodies), with
// over objects, instances, other and nobody, left early, and try/catch with
// values on the stack at several depths and across script calls.
#include "tools/bytecodegames/GameBuilder.h"

namespace bytecodegames {

namespace {

// switch (<value>) over the cases (constant pushes, compared with "set ... 3"),
// each body printing its text; `tag` keeps the labels apart.
std::string Switch(const GameBuilder& g, const std::string& value,
                   const std::vector<std::pair<std::string, std::string>>& cases, const std::string& tag) {
  std::string out = value;
  for (size_t i = 0; i < cases.size(); ++i)
    out += " dup.v 0\n" + cases[i].first + " bt " + tag + "_case" + std::to_string(i) + "\n";
  out += " b " + tag + "_default\n";
  for (size_t i = 0; i < cases.size(); ++i)
    out += tag + "_case" + std::to_string(i) + ":\n" + Print(g, Text(cases[i].second)) + " b " + tag + "_end\n";
  out += tag + "_default:\n" + Print(g, Text("default")) + tag + "_end:\n popz.v\n";
  return out;
}

Game Switches() {
  GameBuilder g("conf_switch", false);
  const std::vector<std::pair<std::string, std::string>> texts = {
      {" push.s \"apple\"\n conv.s.v\n set.v.v 3\n", "apple"}, {" push.s \"pear\"\n set.v.s 3\n", "pear"}};
  // Typed string cases only, run as one chain of tests.
  const std::vector<std::pair<std::string, std::string>> words = {
      {" push.s \"apple\"\n set.v.s 3\n", "apple"}, {" push.s \"pear\"\n set.v.s 3\n", "pear"},
      {" push.s \"fig\"\n set.v.s 3\n", "fig"}};
  const std::vector<std::pair<std::string, std::string>> reals = {
      {" pushi.e 1\n set.v.i 3\n", "one"}, {" push.d 2.5\n set.v.d 3\n", "two and a half"},
      {" push.l 3\n set.v.l 3\n", "three"}};
  // Whole-number cases: a chain of tests of one kind that runs as a table.
  const std::vector<std::pair<std::string, std::string>> wholes = {
      {" pushi.e 6\n set.v.i 3\n", "six"},        {" pushi.e -1\n set.v.i 3\n", "minus one"},
      {" pushi.e 5\n set.v.i 3\n", "five"},       {" pushi.e 6\n set.v.i 3\n", "six again"},
      {" pushi.e 12\n set.v.i 3\n", "twelve"},    {" pushi.e 0\n set.v.i 3\n", "zero"}};
  std::vector<std::pair<std::string, std::string>> tens;
  for (int n = 0; n < 10; ++n) tens.push_back({" pushi.e " + std::to_string(n) + "\n set.v.i 3\n", "case " + std::to_string(n)});
  const auto Whole = [](int n) { return " pushi.e " + std::to_string(n) + "\n conv.i.v\n"; };
  const auto epsilon = [](const std::string& e) { return " push.d " + e + "\n conv.d.v\n call $math_set_epsilon 1\n popz.v\n"; };
  const int create = g.Code(
      "tsl_Object_obj_main_Create_0",
      Switch(g, Text("pear"), texts, "s1") + Switch(g, Text("apple"), texts, "s2") +
          Switch(g, Text("plum"), texts, "s3") + Switch(g, Text("fig"), words, "s4") +
          Switch(g, Text("figs"), words, "s5") + Switch(g, " push.d 2.5\n conv.d.v\n", reals, "r1") +
          // 5 / 2 computed at run time is 2.5 too
          " pushi.e 5\n pop.v.i local:%n\n" + Switch(g, " push.v local:%n\n pushi.e 2\n div.v.i\n", reals, "r2") +
          Switch(g, " push.l 3\n conv.l.v\n", reals, "r3") + Switch(g, Text("plum"), reals, "r4") +
          // a string shorter than a case, one of a case's size, one made at run time
          Switch(g, Text("fi"), words, "s6") + Switch(g, Text("peas"), words, "s7") +
          Switch(g, " push.s \"fi\"\n conv.s.v\n push.s \"g\"\n conv.s.v\n add.v.v\n", words, "s8") +
          // whole-number cases out of order, one twice: the first holds
          Switch(g, Whole(6), wholes, "i1") + Switch(g, Whole(-1), wholes, "i2") + Switch(g, Whole(12), wholes, "i3") +
          Switch(g, Whole(7), wholes, "i4") + Switch(g, Whole(100), wholes, "i5") +
          Switch(g, Whole(0) + Whole(-1) + " mul.v.v\n", wholes, "i6") +
          // a fraction, one within the epsilon, a string of a number's text, an int64
          Switch(g, " push.d 5.5\n conv.d.v\n", wholes, "i7") + Switch(g, " push.d 5.000001\n conv.d.v\n", wholes, "i8") +
          Switch(g, Text("6"), wholes, "i9") + Switch(g, " push.l 12\n conv.l.v\n", wholes, "i10") +
          // under a wide epsilon a fraction meets the first case near it, a whole number only its own
          epsilon("0.75") + Switch(g, " push.d 5.5\n conv.d.v\n", wholes, "e1") + Switch(g, Whole(7), wholes, "e2") +
          Switch(g, Whole(5), wholes, "e3") + epsilon("0.00001") +
          // variables switched on: a local, a variable of self, a global, a local holding a string
          " pushi.e 12\n pop.v.i local:%w\n" + Switch(g, " push.v local:%w\n", wholes, "v1") +
          " pushi.e 5\n pop.v.i self:%sw\n" + Switch(g, " push.v self:%sw\n", wholes, "v2") +
          " pushi.e -1\n pop.v.i global:%gsw\n" + Switch(g, " pushglb %gsw\n", wholes, "v3") +
          Text("x") + " pop.v.v local:%ws\n" + Switch(g, " push.v local:%ws\n", wholes, "v4") +
          // an array switched on: no case holds
          " pushi.e 6\n conv.i.v\n pushi.e 0\n chkindex\n pop.v.v local:%arr[]\n" +
          Switch(g, " push.v local:%arr\n", wholes, "a1") +
          // a chain too long to scan: ten whole-number cases, on a local
          " pushi.e 9\n pop.v.i local:%w\n" + Switch(g, " push.v local:%w\n", tens, "t1") +
          Switch(g, Whole(3), tens, "t2") + Switch(g, Whole(10), tens, "t3") + Switch(g, Text("x"), tens, "t4") +
          // texts past sixteen bytes, the value joined at run time: the first case differs in its last byte
          Switch(g, " push.s \"a long case text\"\n conv.s.v\n push.s \", past sixteen\"\n conv.s.v\n add.v.v\n",
                 {{" push.s \"a long case text, past sixteem\"\n set.v.s 3\n", "near"},
                  {" push.s \"a long case text, past sixteen\"\n set.v.s 3\n", "long"}},
                 "l1") +
          End(g));
  AddCreate(g.Object("obj_main"), create);
  OneInstanceRoom(g, 0);
  g.Expect({"pear", "apple", "default", "fig", "default", "two and a half", "two and a half", "three", "default",
            "default", "default", "fig", "six", "minus one", "twelve", "default", "default", "zero", "default",
            "five", "six", "twelve", "six", "default", "five", "twelve", "five", "minus one", "default", "default",
            "case 9", "case 3", "default", "default", "long"});
  return g.Build();
}

Game Withs() {
  GameBuilder g("conf_with", false);
  // obj_unit: v = x
  const int unitCreate = g.Code("tsl_Object_obj_unit_Create_0", " push.v self:%x\n pop.v.v self:%v\n");
  const int mainCreate = g.Code(
      "tsl_Object_obj_main_Create_0",
      " pushi.e 0\n pop.v.i self:%total\n pushi.e 7\n pop.v.i self:%mark\n"
      // with (obj_unit) total += v (other: the caller)
      " pushi.e 1\n pushenv w1_end\nw1:\n"
      " push.v other:%total\n push.v self:%v\n add.v.v\n pop.v.v other:%total\n"
      "w1_end:\n popenv w1\n" +
          Print(g, " push.v self:%total\n") +
          // with (obj_unit) { if (v == 20) break; count += 1 }: left early
          " pushi.e 0\n pop.v.i self:%count\n pushi.e 1\n pushenv w2_end\nw2:\n"
          " push.v self:%v\n pushi.e 20\n set.v.i 3\n bf w2_go\n popenv.exit\n b w2_after\n"
          "w2_go:\n push.v other:%count\n pushi.e 1\n add.v.i\n pop.v.v other:%count\n"
          "w2_end:\n popenv w2\nw2_after:\n" +
          Print(g, " push.v self:%count\n") +
          // with (100003) and with (other) inside it: self is the caller again
          " push.i 100003\n pushenv w3_end\nw3:\n" + Print(g, " push.v self:%v\n") +
          " pushi.e -2\n pushenv w4_end\nw4:\n" + Print(g, " push.v self:%mark\n") +
          "w4_end:\n popenv w4\nw3_end:\n popenv w3\n" +
          // with (noone) and with an object without instances: bodies never run
          " pushi.e -4\n pushenv w5_end\nw5:\n" + Print(g, Text("nobody ran")) + "w5_end:\n popenv w5\n" +
          " pushi.e 2\n pushenv w6_end\nw6:\n" + Print(g, Text("empty ran")) + "w6_end:\n popenv w6\n" +
          Print(g, Text("done")) + End(g));
  AddCreate(g.Object("obj_main"), mainCreate);
  AddCreate(g.Object("obj_unit"), unitCreate);
  g.Object("obj_empty");
  OneInstanceRoom(g, 1, 10, 100001);
  OneInstanceRoom(g, 1, 20, 100002);
  OneInstanceRoom(g, 1, 30, 100003);
  OneInstanceRoom(g, 0, 0, 100004);
  g.Expect({"60", "1", "30", "7", "done"});
  return g.Build();
}

// try/catch where the throw comes with values on the stack: inside an
// expression, inside a switch and a with body, in scripts called in the
// middle of an expression, and through two script calls.
Game Tries() {
  GameBuilder g("conf_try", false, kScriptObjectLibrary);
  // hb_throw(n): throw n * 2, in the middle of 1000 + ...
  g.Script("hb_throw", " pushi.e 1000\n conv.i.v\n push.v builtin:%argument0\n pushi.e 2\n mul.v.i\n"
                       " call $@@throw@@ 1\n add.v.v\n ret.v\n",
           1);
  // hb_middle(n) = 5 + 6 * hb_throw(n + 1)
  g.Script("hb_middle", " pushi.e 5\n conv.i.v\n pushi.e 6\n conv.i.v\n push.v builtin:%argument0\n pushi.e 1\n"
                        " add.v.i\n call $hb_throw 1\n mul.v.v\n add.v.v\n ret.v\n",
           1);
  // hb_safe(n) = try { 1 + 2 * hb_throw(n) } catch (e) { e + 1 }, returned from both
  g.Script("hb_safe",
           " push.i -1\n conv.i.v\n push.i @catch\n conv.i.v\n call $@@try_hook@@ 2\n popz.v\n"
           " pushi.e 1\n conv.i.v\n pushi.e 2\n conv.i.v\n push.v builtin:%argument0\n call $hb_throw 1\n mul.v.v\n"
           " add.v.v\n call $@@try_unhook@@ 0\n popz.v\n ret.v\n"
           "catch:\n pop.v.v local:%e\n call $@@finish_catch@@ 0\n popz.v\n push.v local:%e\n pushi.e 1\n add.v.i\n"
           " ret.v\n",
           1);
  // the value thrown by the body, with `depth` values pushed before it
  auto pushed = [](int depth) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += " pushi.e " + std::to_string(100 + i) + "\n conv.i.v\n";
    return s;
  };
  auto throwWith = [&](int depth, int value) {
    std::string s = pushed(depth) + " pushi.e " + std::to_string(value) + "\n conv.i.v\n call $@@throw@@ 1\n";
    for (int i = 0; i < depth; ++i) s += " add.v.v\n";
    return s + " popz.v\n";
  };
  const int create = g.Code(
      "tsl_Object_obj_main_Create_0",
      // A value of the enclosing code stays beneath the whole try statement.
      Text("kept") + TryCatch(g, throwWith(0, 1), "t0") + TryCatch(g, throwWith(1, 2), "t1") +
          TryCatch(g, throwWith(3, 3), "t3") + " pop.v.v local:%kept\n" + Print(g, " push.v local:%kept\n") +
          // inside a switch body (the switch value on the stack) and a with body (its record)
          Switch(g, Text("go"), {{" push.s \"go\"\n set.v.s 3\n", "in switch"}}, "sw") +
          Text("go") + " dup.v 0\n push.s \"go\"\n set.v.s 3\n bf sw2_end\n" + TryCatch(g, throwWith(2, 4), "t4") +
          "sw2_end:\n popz.v\n" +
          " pushi.e -1\n pushenv w_end\nw_body:\n" + TryCatch(g, throwWith(2, 5), "t5") + "w_end:\n popenv w_body\n" +
          // two script calls deep, from the middle of an expression
          TryCatch(g, pushed(2) + Int(9) + " call $hb_middle 1\n add.v.v\n add.v.v\n popz.v\n", "t6") +
          // a script that catches, called in the middle of an expression: 100 + hb_safe(4)
          Print(g, " pushi.e 100\n conv.i.v\n" + Int(4) + " call $hb_safe 1\n add.v.v\n") +
          // an engine error inside an expression, caught
          TryCatch(g, pushed(2) + " pushi.e 1\n pushi.e 0\n div.i.i\n conv.i.v\n add.v.v\n add.v.v\n popz.v\n", "t7") +
          Print(g, Text("after")) + End(g));
  AddCreate(g.Object("obj_main"), create);
  OneInstanceRoom(g, 0);
  g.Expect({"caught1", "caught2", "caught3", "kept", "in switch", "caught4", "caught5", "caught20", "109", "caught",
            "after"});
  return g.Build();
}

std::vector<Game> Games() {
  std::vector<Game> games;
  games.push_back(Switches());
  games.push_back(Withs());
  games.push_back(Tries());
  return games;
}

const Registration kRegistered(&Games);

}  // namespace

}  // namespace bytecodegames
