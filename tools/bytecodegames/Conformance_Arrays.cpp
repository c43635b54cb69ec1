// Games in the shapes a compiler writes, arrays: every array reference form
// of a variable (the whole value, an element, a reference to an element for a
// nested write, the same growing the array), the extended array instructions,
// an element of a value on the stack, 1-D and 2-D arrays, and copy-on-write
// through a second reference.
#include "tools/bytecodegames/GameBuilder.h"

namespace bytecodegames {

namespace {

Game Arrays() {
  GameBuilder g("conf_arrays", false);
  // for (i = 0; i < 5; i++) a[i] = i * i
  const std::string fill =
      " pushi.e 0\n pop.v.i local:%i\n"
      "fill:\n push.v local:%i\n pushi.e 5\n set.v.i 1\n bf filled\n"
      " push.v local:%i\n push.v local:%i\n mul.v.v\n push.v local:%i\n conv.v.i\n chkindex\n pop.v.v local:%a[]\n"
      " push.v local:%i\n pushi.e 1\n add.v.i\n pop.v.v local:%i\n b fill\n"
      "filled:\n";
  const int create = g.Code(
      "tsl_Object_obj_main_Create_0",
      fill + Print(g, " pushi.e 3\n push.v local:%a[]\n") + Print(g, " push.v local:%a\n call $array_length 1\n") +
          // an element of a value on the stack, keyed by another value
          Print(g, " pushi.e 2\n conv.i.v\n push.v local:%a\n pushv.v index\n") +
          // b[1][2] = 7 through the growing reference; b[1][0] = 5 through the plain one
          " pushi.e 7\n conv.i.v\n pushi.e 1\n push.v self:%b[+]\n pushi.e 2\n popaf\n"
          " pushi.e 5\n conv.i.v\n pushi.e 1\n push.v self:%b[&]\n pushi.e 0\n popaf\n" +
          Print(g, " pushi.e 1\n push.v self:%b[]\n pushi.e 2\n pushaf\n") +
          Print(g, " pushi.e 1\n push.v self:%b[]\n pushi.e 0\n pushaf\n") +
          Print(g, " push.v self:%b\n call $array_length 1\n") +
          Print(g, " pushi.e 1\n push.v self:%b[]\n call $array_length 1\n") +
          // b[1][4][0] = 8: a third level made by pushac
          " pushi.e 8\n conv.i.v\n pushi.e 1\n push.v self:%b[&]\n pushi.e 4\n pushac\n pushi.e 0\n popaf\n" +
          Print(g, " pushi.e 1\n push.v self:%b[]\n pushi.e 4\n pushaf\n pushi.e 0\n pushaf\n") +
          Print(g, " pushi.e 1\n push.v self:%b[]\n call $array_length 1\n") +
          // the growing form on a global: g_grid[3][1] = 2
          " pushi.e 2\n conv.i.v\n pushi.e 3\n push.v global:%g_grid[+]\n pushi.e 1\n popaf\n" +
          Print(g, " push.v global:%g_grid\n call $array_length 1\n") +
          Print(g, " pushi.e 3\n push.v global:%g_grid[]\n pushi.e 1\n pushaf\n") +
          // copy-on-write under another array owner: c = a; c[0] = 99 leaves a as it was
          " push.i 4242\n setowner\n push.v local:%a\n pop.v.v local:%c\n pushi.e 99\n conv.i.v\n pushi.e 0\n"
          " pop.v.v local:%c[]\n" +
          Print(g, " pushi.e 0\n push.v local:%a[]\n") + Print(g, " pushi.e 0\n push.v local:%c[]\n") +
          // a 2-D array copied whole: a change to a row of the copy leaves the original
          " push.v self:%b\n pop.v.v local:%d\n pushi.e 6\n conv.i.v\n pushi.e 1\n push.v local:%d[+]\n pushi.e 2\n"
          " popaf\n" +
          Print(g, " pushi.e 1\n push.v self:%b[]\n pushi.e 2\n pushaf\n") +
          Print(g, " pushi.e 1\n push.v local:%d[]\n pushi.e 2\n pushaf\n") +
          // two instance variables holding one array, for obj_other
          " push.v local:%a\n pop.v.v self:%arr\n push.v local:%a\n pop.v.v self:%keep\n");
  // obj_other, created next: obj_main.keep[1] = 42 copies the array that obj_main.arr still holds
  const int otherCreate = g.Code(
      "tsl_Object_obj_other_Create_0",
      " pushi.e 42\n conv.i.v\n pushi.e 0\n pushi.e 1\n pop.v.v stk:%keep[]\n" +
          Print(g, " pushi.e 0\n pushi.e 1\n push.v stk:%arr[]\n") +
          Print(g, " pushi.e 0\n pushi.e 1\n push.v stk:%keep[]\n") + End(g));
  AddCreate(g.Object("obj_main"), create);
  AddCreate(g.Object("obj_other"), otherCreate);
  OneInstanceRoom(g, 0, 32, 100001);
  OneInstanceRoom(g, 1, 64, 100002);
  g.Expect({"9", "5", "4", "7", "5", "2", "3", "8", "5", "4", "2", "0", "99", "7", "6", "1", "42"});
  return g.Build();
}

std::vector<Game> Games() {
  std::vector<Game> games;
  games.push_back(Arrays());
  return games;
}

const Registration kRegistered(&Games);

}  // namespace

}  // namespace bytecodegames
