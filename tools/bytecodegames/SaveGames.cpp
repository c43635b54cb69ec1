// A game that saves itself, changes every variable it has and loads the save
// back: the lines it prints after the load are the values it saved.
#include "tools/bytecodegames/GameBuilder.h"

namespace bytecodegames {

namespace {

// struct.member of the struct the preceding code left on the stack.
std::string Member(const std::string& name) { return " push.i -9\n push.v stk:%" + name + "\n"; }
// struct.member = value: `value` then `structure` each leave one value.
std::string SetMember(const std::string& structure, const std::string& name, const std::string& value) {
  return value + structure + " push.i -9\n pop.v.v stk:%" + name + "\n";
}
// A new struct of (name, value) pairs: { name0: value0, ... }.
std::string NewStruct(const std::vector<std::pair<std::string, std::string>>& members) {
  std::string code;
  for (auto it = members.rbegin(); it != members.rend(); ++it) code += it->second + Text(it->first);
  return code + " call $@@NewObject@@ " + std::to_string(members.size() * 2) + "\n";
}
std::string SetElement(const std::string& variable, int index, const std::string& value) {
  return value + " push.i " + std::to_string(index) + "\n pop.v.v " + variable + "[]\n";
}
std::string Element(const std::string& variable, int index) {
  return " push.i " + std::to_string(index) + "\n push.v " + variable + "[]\n";
}

// Globals, instance variables of two objects, arrays in both scopes, and
// structs (nested, and one struct held by an instance and a global at once)
// are saved with game_save, all changed, and brought back by game_load, which
// the next frame step performs before the step event prints them.
Game SaveLoad() {
  GameBuilder g("saveload", false);
  // obj_other: m = 42
  const int otherCreate = g.Code("tsl_Object_obj_other_Create_0", Int(42) + " pop.v.v self:%m\n");
  const std::string self_s = " push.v self:%s\n";
  const int mainCreate = g.Code(
      "tsl_Object_obj_main_Create_0",
      // global.g_n = 7; global.g_arr = [1, "two"]; n = 5; arr = [10, 20]
      Int(7) + " pop.v.v global:%g_n\n" + SetElement("global:%g_arr", 0, Int(1)) +
          SetElement("global:%g_arr", 1, Text("two")) + Int(5) + " pop.v.v self:%n\n" +
          SetElement("self:%arr", 0, Int(10)) + SetElement("self:%arr", 1, Int(20)) +
          // s = { a: 1, b: "bee", inner: { c: 3 } }; global.g_s = s
          NewStruct({{"a", Int(1)}, {"b", Text("bee")}, {"inner", NewStruct({{"c", Int(3)}})}}) +
          " pop.v.v self:%s\n" + self_s + " pop.v.v global:%g_s\n" +
          // game_save("slot.sav")
          Text("slot.sav") + " call $game_save 1\n" + Discard(g) +
          // Everything changes after the save.
          Int(0) + " pop.v.v global:%g_n\n" + SetElement("global:%g_arr", 1, Text("changed")) + Int(0) +
          " pop.v.v self:%n\n" + SetElement("self:%arr", 0, Int(0)) + SetMember(self_s, "a", Int(0)) +
          SetMember(self_s + Member("inner"), "c", Int(0)) + Int(0) + " pop.v.v 1:%m\n" +
          NewStruct({{"a", Int(-1)}}) + " pop.v.v global:%g_s\n" +
          // game_load("slot.sav")
          Text("slot.sav") + " call $game_load 1\n" + Discard(g));
  // The step event prints what the load gave back, then shows that the
  // struct held by s and global.g_s is still one struct.
  const int mainStep = g.Code(
      "tsl_Object_obj_main_Step_0",
      Print(g, " push.v global:%g_n\n") + Print(g, Element("global:%g_arr", 0)) +
          Print(g, Element("global:%g_arr", 1)) + Print(g, " push.v self:%n\n") + Print(g, Element("self:%arr", 0)) +
          Print(g, Element("self:%arr", 1)) + Print(g, self_s + Member("a")) + Print(g, self_s + Member("b")) +
          Print(g, self_s + Member("inner") + Member("c")) + Print(g, " push.v 1:%m\n") +
          SetMember(" push.v global:%g_s\n", "a", Int(9)) + Print(g, self_s + Member("a")) + End(g));
  datafile::ObjectDef& main = g.Object("obj_main");
  AddCreate(main, mainCreate);
  main.events.push_back({3, 0, mainStep});
  AddCreate(g.Object("obj_other"), otherCreate);
  // obj_other's instance comes first, so that its variable is set when obj_main saves.
  OneInstanceRoom(g, 1, 16, 100001);
  OneInstanceRoom(g, 0, 32, 100002);
  g.Expect({"7", "1", "two", "5", "10", "20", "1", "bee", "3", "42", "9"});
  return g.Build();
}

}  // namespace

std::vector<Game> SaveLoadGames() {
  std::vector<Game> games;
  games.push_back(SaveLoad());
  return games;
}

}  // namespace bytecodegames
