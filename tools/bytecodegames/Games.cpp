#include "tools/bytecodegames/Games.h"

#include "tools/bytecodegames/GameBuilder.h"

namespace bytecodegames {

namespace {

// ---------------------------------------------------------------------------
// The games

// Loops and branches over variables of every scope: global, instance (own and
// built-in), local, and an instance variable read through another instance.
Game Loops() {
  GameBuilder g("loops", false);
  // global.total = 0; count = 0; for (i = 0; i < 5; i++) { total += i * i; count += 2 }
  // print(total, count, x, y + 1, "done")
  const int create = g.Code("tsl_Object_obj_main_Create_0",
                            Int(0) + " pop.v.v global:%g_total\n" + Int(0) + " pop.v.v self:%count\n" + Int(0) +
                                " pop.v.v local:%l0\n"
                                "loop:\n push.v local:%l0\n" +
                                Int(5) +
                                " set.v.v 1\n bf done\n"
                                " push.v global:%g_total\n push.v local:%l0\n push.v local:%l0\n mul.v.v\n add.v.v\n"
                                " pop.v.v global:%g_total\n"
                                " push.v self:%count\n" +
                                Int(2) + " add.v.v\n pop.v.v self:%count\n push.v local:%l0\n" + Int(1) +
                                " add.v.v\n pop.v.v local:%l0\n b loop\n"
                                "done:\n" +
                                Print(g, " push.v global:%g_total\n") + Print(g, " push.v self:%count\n") +
                                Print(g, " push.v self:%x\n") + Print(g, " push.v self:%y\n" + Int(1) + " add.v.v\n") +
                                // A do-until loop counting down from 3, printing as it goes.
                                Int(3) + " pop.v.v local:%l1\n" + "down:\n" + Print(g, " push.v local:%l1\n") +
                                " push.v local:%l1\n" + Int(1) + " sub.v.v\n pop.v.v local:%l1\n push.v local:%l1\n" +
                                Int(0) + " set.v.v 3\n bf down\n" + Print(g, Text("done")) + End(g));
  AddCreate(g.Object("obj_main"), create);
  OneInstanceRoom(g, 0, 48);
  g.Expect({"30", "10", "48", "17", "3", "2", "1", "done"});
  return g.Build();
}

// Scripts called from an event and from scripts: arguments, return values,
// recursion, and a script that changes its caller's instance.
Game Scripts() {
  GameBuilder g("scripts", false);
  // hb_add(a, b) = a + b
  const int32_t add = g.Script("hb_add", " push.v arg:0\n push.v arg:1\n add.v.v\n ret.v\n", 2);
  // hb_fib(n) = n < 2 ? n : hb_fib(n - 1) + hb_fib(n - 2)
  g.Script("hb_fib",
           " push.v arg:0\n" + Int(2) +
               " set.v.v 1\n bf recurse\n push.v arg:0\n ret.v\n"
               "recurse:\n push.v arg:0\n" +
               Int(1) + " sub.v.v\n call $hb_fib 1\n push.v arg:0\n" + Int(2) +
               " sub.v.v\n call $hb_fib 1\n add.v.v\n ret.v\n",
           1);
  // hb_twice(n) = hb_add(n, n), through the script's id
  const int32_t twice = g.Script("hb_twice", " push.v arg:0\n push.v arg:0\n call " + std::to_string(add) +
                                                 " 2\n ret.v\n", 1);
  // hb_bump(): hits += 1 on the calling instance; no return value
  g.Script("hb_bump", " push.v self:%hits\n" + Int(1) + " add.v.v\n pop.v.v self:%hits\n", 0);
  // hb_join(a, b, c) = a + "-" + b + "-" + c on texts
  g.Script("hb_join",
           " push.v arg:0\n" + Text("-") + " add.v.v\n push.v arg:1\n add.v.v\n" + Text("-") +
               " add.v.v\n push.v arg:2\n add.v.v\n ret.v\n",
           3);
  const int create = g.Code(
      "tsl_Object_obj_main_Create_0",
      Int(0) + " pop.v.v self:%hits\n" + Print(g, Int(3) + Int(2) + " call $hb_add 2\n") +
          Print(g, Int(15) + " call $hb_fib 1\n") + Print(g, Int(21) + " call " + std::to_string(twice) + " 1\n") +
          " call $hb_bump 0\n" + Discard(g) + " call $hb_bump 0\n" + Discard(g) +
          Print(g, " push.v self:%hits\n") +
          // Arguments are pushed last first: hb_join("a", "b", "c").
          Print(g, Text("c") + Text("b") + Text("a") + " call $hb_join 3\n") +
          // The arguments are the caller's values: a local passed in is unchanged.
          Int(7) + " pop.v.v local:%l0\n push.v local:%l0\n" + Int(1) + " call $hb_add 2\n" + Discard(g) +
          Print(g, " push.v local:%l0\n") + End(g));
  AddCreate(g.Object("obj_main"), create);
  OneInstanceRoom(g, 0);
  g.Expect({"5", "610", "42", "2", "a-b-c", "7"});
  return g.Build();
}

// with (obj_counter) over three instances, reading their variables, the
// caller's through other, and changing each; then a with over one instance id.
Game With() {
  GameBuilder g("with", false);
  // obj_counter: v = x / 10
  const int counterCreate =
      g.Code("tsl_Object_obj_counter_Create_0", " push.v self:%x\n" + Int(10) + " div.v.v\n pop.v.v self:%v\n");
  // obj_main: base = 100; with (obj_counter) { global.seen += v + other.base; v = v * 2; global.sum += v }
  // print(global.seen, global.sum)
  const int mainCreate = g.Code(
      "tsl_Object_obj_main_Create_0",
      Int(100) + " pop.v.v self:%base\n" + Int(0) + " pop.v.v global:%g_sum\n" + Int(0) +
          " pop.v.v global:%g_seen\n" +
          " push.i 1\n pushenv end\n"
          "body:\n" +
          " push.v global:%g_seen\n push.v self:%v\n push.v other:%base\n add.v.v\n add.v.v\n"
          " pop.v.v global:%g_seen\n push.v self:%v\n" + Int(2) +
          " mul.v.v\n pop.v.v self:%v\n push.v global:%g_sum\n push.v self:%v\n add.v.v\n"
          " pop.v.v global:%g_sum\n"
          "end:\n popenv body\n" +
          Print(g, " push.v global:%g_seen\n") + Print(g, " push.v global:%g_sum\n") +
          // with (100002) { print(v) }: one instance by its id
          " push.i 100002\n pushenv end2\nbody2:\n" + Print(g, " push.v self:%v\n") + "end2:\n popenv body2\n" +
          End(g));
  AddCreate(g.Object("obj_main"), mainCreate);
  AddCreate(g.Object("obj_counter"), counterCreate);
  OneInstanceRoom(g, 1, 10, 100001);
  OneInstanceRoom(g, 1, 20, 100002);
  OneInstanceRoom(g, 1, 30, 100003);
  OneInstanceRoom(g, 0, 0, 100004);
  g.Expect({"306", "12", "4"});
  return g.Build();
}

// Thousands of instances made by instance_create_depth, then with-blocks over
// their object: the first visits them from the last made to the first, also
// those destroyed by the body, and not the one the body makes; the next sees
// the destroyed ones gone and the new one; with over an id finds its instance
// (and nothing for a destroyed one).
Game ManyInstances() {
  GameBuilder g("manyinstances", false);
  const std::string make = " call $instance_create_depth 4\n" + Discard(g);
  // obj_counter: v = x
  const int counterCreate = g.Code("tsl_Object_obj_counter_Create_0", " push.v self:%x\n pop.v.v self:%v\n");
  auto add = [](const std::string& var, const std::string& value) {
    return " push.v " + var + "\n" + value + " add.v.v\n pop.v.v " + var + "\n";
  };
  const int mainCreate = g.Code(
      "tsl_Object_obj_main_Create_0",
      // for (i = 0; i < 3000; i++) instance_create_depth(i, 0, 0, obj_counter)
      Int(0) + " pop.v.v local:%l0\nloop:\n push.v local:%l0\n" + Int(3000) + " set.v.v 1\n bf made\n" + Int(1) +
          Int(0) + Int(0) + " push.v local:%l0\n" + make + add("local:%l0", Int(1)) + " b loop\nmade:\n" + Int(-1) +
          " pop.v.v global:%g_first\n" + Int(0) + " pop.v.v global:%g_count\n" +
          // with (obj_counter) { if (first == -1) first = v; last = v; count += 1;
          //   if (v mod 3 == 0) instance_destroy(); if (count == 1) instance_create_depth(5000, 0, 0, obj_counter) }
          " push.i 1\n pushenv e1\nb1:\n push.v global:%g_first\n" + Int(-1) +
          " set.v.v 3\n bf s1\n push.v self:%v\n pop.v.v global:%g_first\ns1:\n push.v self:%v\n"
          " pop.v.v global:%g_last\n" +
          add("global:%g_count", Int(1)) + " push.v self:%v\n" + Int(3) + " mod.v.v\n" + Int(0) +
          " set.v.v 3\n bf s2\n call $instance_destroy 0\n" + Discard(g) + "s2:\n push.v global:%g_count\n" +
          Int(1) + " set.v.v 3\n bf s3\n" + Int(1) + Int(0) + Int(0) + Int(5000) + make +
          "s3:\ne1:\n popenv b1\n" + Print(g, " push.v global:%g_first\n") + Print(g, " push.v global:%g_last\n") +
          Print(g, " push.v global:%g_count\n") + Int(0) + " pop.v.v global:%g_count\n" + Int(0) +
          " pop.v.v global:%g_sum\n" +
          // with (obj_counter) { count += 1; sum += v }
          " push.i 1\n pushenv e2\nb2:\n" + add("global:%g_count", Int(1)) +
          add("global:%g_sum", " push.v self:%v\n") + "e2:\n popenv b2\n" +
          Print(g, " push.v global:%g_count\n") + Print(g, " push.v global:%g_sum\n") +
          // with (100104) { print(v) } (destroyed: v = 3); with (100106) { print(v) }
          " push.i 100104\n pushenv e3\nb3:\n" + Print(g, " push.v self:%v\n") + "e3:\n popenv b3\n" +
          " push.i 100106\n pushenv e4\nb4:\n" + Print(g, " push.v self:%v\n") + "e4:\n popenv b4\n" + End(g));
  AddCreate(g.Object("obj_main"), mainCreate);
  AddCreate(g.Object("obj_counter"), counterCreate);
  OneInstanceRoom(g, 0, 0, 100001);
  g.Expect({"2999", "0", "3000", "2001", "3005000", "5"});
  return g.Build();
}

// try/catch around script calls: a value thrown two scripts deep, an engine
// error inside a script, and a try whose body completes.
Game TryCatchGame() {
  GameBuilder g("trycatch", false, kScriptObjectLibrary);
  // hb_throw(n): throw n * 2
  g.Script("hb_throw", " push.v arg:0\n" + Int(2) + " mul.v.v\n call $@@throw@@ 1\n popz.v\n", 1);
  // hb_deeper(n): hb_throw(n + 1); return -1
  g.Script("hb_deeper", " push.v arg:0\n" + Int(1) + " add.v.v\n call $hb_throw 1\n popz.v\n" + Int(-1) + " ret.v\n",
           1);
  // hb_divide(): an engine error (an integer division by zero)
  g.Script("hb_divide", " push.i 1\n push.i 0\n div.i.i\n conv.i.v\n ret.v\n", 0);
  auto tryCall = [&g](const std::string& body, const std::string& label) { return TryCatch(g, body, label); };

  const int create = g.Code("tsl_Object_obj_main_Create_0",
                            tryCall(Int(20) + " call $hb_deeper 1\n popz.v\n" + Print(g, Text("not reached")), "c1") +
                                tryCall(" call $hb_divide 0\n popz.v\n" + Print(g, Text("not reached")), "c2") +
                                tryCall(Print(g, Text("body ran")), "c3") + Print(g, Text("after")) + End(g));
  AddCreate(g.Object("obj_main"), create);
  OneInstanceRoom(g, 0);
  g.Expect({"caught42", "caught", "body ran", "after"});
  return g.Build();
}

// The older code format (bytecode version 14): a loop, a recursive script
// with an argument and a return value, and instance variables.
Game OldFormat() {
  GameBuilder g("oldformat", true);
  // hb_sum(n) = n <= 0 ? 0 : n + hb_sum(n - 1)
  g.Script("hb_sum",
           " push.v arg:0\n" + Int(0) + " set.v.v 2\n bf more\n" + Int(0) +
               " ret.v\n"
               "more:\n push.v arg:0\n push.v arg:0\n" +
               Int(1) + " sub.v.v\n call $hb_sum 1\n add.v.v\n ret.v\n",
           1);
  // n = 1; repeat 4 { n = n * 3 } print(n, hb_sum(10), hb_sum(n))
  const int create = g.Code("tsl_Object_obj_main_Create_0",
                            Int(1) + " pop.v.v self:%n\n" + Int(4) + " pop.v.v self:%count\n" +
                                "loop:\n push.v self:%count\n" + Int(0) +
                                " set.v.v 6\n bf done\n push.v self:%n\n" + Int(3) +
                                " mul.v.v\n pop.v.v self:%n\n push.v self:%count\n" + Int(1) +
                                " sub.v.v\n pop.v.v self:%count\n b loop\n"
                                "done:\n" +
                                Print(g, " push.v self:%n\n") + Print(g, Int(10) + " call $hb_sum 1\n") +
                                Print(g, " push.v self:%n\n call $hb_sum 1\n") + End(g));
  AddCreate(g.Object("obj_main"), create);
  OneInstanceRoom(g, 0);
  g.Expect({"81", "55", "3321"});
  return g.Build();
}

// A game whose create event shows a message box, then ends the game.
Game Modal() {
  GameBuilder g("modal", false);
  const int create = g.Code("tsl_Object_obj_main_Create_0", Print(g, Text("box")) + Text("A modal message") +
                                                                " call $show_message 1\n popz.v\n" +
                                                                Print(g, Text("closed")) + End(g));
  AddCreate(g.Object("obj_main"), create);
  OneInstanceRoom(g, 0);
  g.Expect({"box", "closed"});
  return g.Build();
}

// A game whose step never returns once it has said so.
Game Stuck() {
  GameBuilder g("stuck", false);
  const int create = g.Code("tsl_Object_obj_main_Create_0", Print(g, Text("started")));
  const int step = g.Code("tsl_Object_obj_main_Step_0", Print(g, Text("stepping")) + "forever:\n b forever\n");
  datafile::ObjectDef& o = g.Object("obj_main");
  AddCreate(o, create);
  o.events.push_back({3, 0, step});
  OneInstanceRoom(g, 0);
  g.Expect({"started", "stepping"});
  return g.Build();
}

// A game that runs on, saying so at its first step.
Game Running() {
  GameBuilder g("running", false);
  const int create = g.Code("tsl_Object_obj_main_Create_0", Int(0) + " pop.v.v global:%g_said\n");
  const int step = g.Code("tsl_Object_obj_main_Step_0", " push.v global:%g_said\n" + Int(0) +
                                                            " set.v.v 3\n bf said\n" + Int(1) +
                                                            " pop.v.v global:%g_said\n" +
                                                            Print(g, Text("stepping")) + "said:\n");
  datafile::ObjectDef& o = g.Object("obj_main");
  AddCreate(o, create);
  o.events.push_back({3, 0, step});
  OneInstanceRoom(g, 0);
  g.Expect({"stepping"});
  return g.Build();
}

// A game that saves itself and ends.
Game Save() {
  GameBuilder g("save", false);
  const int create = g.Code("tsl_Object_obj_main_Create_0", Text("game.sav") + " call $game_save 1\n popz.v\n" +
                                                                Print(g, Text("saved")) + End(g));
  AddCreate(g.Object("obj_main"), create);
  OneInstanceRoom(g, 0);
  g.Expect({"saved"});
  return g.Build();
}

}  // namespace

std::vector<Game> FaultGames() {
  std::vector<Game> games;
  games.push_back(Modal());
  games.push_back(Running());
  games.push_back(Stuck());
  games.push_back(Save());
  return games;
}

std::vector<Game> AllGames() {
  std::vector<Game> games;
  games.push_back(Loops());
  games.push_back(Scripts());
  games.push_back(With());
  games.push_back(ManyInstances());
  games.push_back(TryCatchGame());
  games.push_back(OldFormat());
  for (auto* registered : Registered())
    for (Game& game : registered()) games.push_back(std::move(game));
  return games;
}

std::vector<BrokenFile> BrokenFiles() {
  std::vector<BrokenFile> files;
  const std::vector<uint8_t> good = Scripts().bytes;
  files.push_back({"empty", {}});
  files.push_back({"truncated", std::vector<uint8_t>(good.begin(), good.begin() + long(good.size() / 2))});
  files.push_back({"header_only", std::vector<uint8_t>(good.begin(), good.begin() + 8)});
  files.push_back({"not_a_form", std::vector<uint8_t>(64, 0x41)});
  // A container whose first chunk claims more bytes than the file holds.
  std::vector<uint8_t> overlong = good;
  overlong[12] = overlong[13] = overlong[14] = 0xFF;
  files.push_back({"chunk_past_end", overlong});
  // An unknown chunk tag, found by the full pass (after the window exists).
  datafile::DataFileWriter w;
  w.Header(datafile::HeaderInfo{});
  w.AddRawChunk("ZZZZ", {1, 2, 3, 4});
  files.push_back({"late_unknown_chunk", w.Build()});
  for (BrokenFile& file : BrokenReferenceFiles()) files.push_back(std::move(file));
  return files;
}

}  // namespace bytecodegames
