// A game that reaches the engine's property objects (an animation curve, its
// channel and points) through the struct built-ins: a value set by name goes
// through the property's setter and reaches the channel, a value read by name
// comes through its getter, and the names are the properties' own.
#include "tools/bytecodegames/GameBuilder.h"

namespace bytecodegames {

namespace {

std::string Call(const std::string& name, const std::vector<std::string>& args) {
  std::string code;
  for (auto it = args.rbegin(); it != args.rend(); ++it) code += *it;
  return code + " call $" + name + " " + std::to_string(args.size()) + "\n";
}
std::string Var(const std::string& name) { return " push.v self:%" + name + "\n"; }
std::string Num(int v) { return Int(v); }

Game CurveProperties() {
  GameBuilder g("curveproperties", false);
  auto set = [&g](const std::string& object, const char* name, const std::string& value) {
    return Call("variable_struct_set", {Var(object), Text(name), value}) + Discard(g);
  };
  auto get = [](const std::string& object, const char* name) {
    return Call("variable_struct_get", {Var(object), Text(name)});
  };
  const std::string names = Call("variable_struct_get_names", {Var("p0")}) + " pop.v.v self:%names\n";
  const int create = g.Code(
      "tsl_Object_obj_main_Create_0",
      Call("animcurve_create", {}) + " pop.v.v self:%curve\n" + Call("animcurve_channel_new", {}) +
          " pop.v.v self:%ch\n" + Call("animcurve_point_new", {}) + " pop.v.v self:%p0\n" +
          Call("animcurve_point_new", {}) + " pop.v.v self:%p1\n" +
          // Both points at value 5: the channel evaluates to 5 anywhere between them.
          set("p0", "posx", Num(0)) + set("p0", "value", Num(5)) + set("p1", "posx", Num(1)) +
          set("p1", "value", Num(5)) + set("ch", "points", Call("@@NewTSLArray@@", {Var("p0"), Var("p1")})) +
          set("ch", "name", Text("rise")) + set("curve", "channels", Call("@@NewTSLArray@@", {Var("ch")})) +
          Print(g, Call("animcurve_channel_evaluate", {Var("ch"), Call("real", {Text("0.5")})})) +
          Print(g, get("p0", "value")) + Print(g, get("p1", "posx")) + Print(g, get("ch", "name")) +
          Print(g, Call("animcurve_channel_evaluate",
                        {Call("animcurve_get_channel", {Var("curve"), Text("rise")}), Num(1)})) +
          // The names of a point's members: its two properties.
          names + Print(g, Call("array_length", {Var("names")})) +
          Print(g, Call("array_get", {Var("names"), Num(0)})) + Print(g, Call("array_get", {Var("names"), Num(1)})) +
          End(g));
  AddCreate(g.Object("obj_main"), create);
  OneInstanceRoom(g, 0);
  g.Expect({"5", "5", "1", "rise", "5", "2", "posx", "value"});
  return g.Build();
}

}  // namespace

std::vector<Game> EnginePropertyGames() {
  std::vector<Game> games;
  games.push_back(CurveProperties());
  return games;
}

}  // namespace bytecodegames
