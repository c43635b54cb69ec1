// Games in the shapes a compiler writes, arrays: every array reference form
// of a variable (the whole value, an element, a reference to an element for a
// nested write, the same growing the array), the extended array instructions,
// an element of a value on the stack, 1-D and 2-D arrays, copy-on-write
// through a second reference, and elements stored into locals.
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

// An element of a local array read at an index in a variable and stored
// into a local, alone or with the value beneath added, subtracted or
// multiplied, or compared with a local for a branch: over reals in loops, at
// a fraction of an index, into the index itself, at an index in a variable
// of self, of an int64 and of a string (the words' rules), into a local that
// holds a string, past an end that a store grew, and of arrays whose owners
// decide whether a later write copies.
Game ElementsIntoLocals() {
  GameBuilder g("conf_elements_into_locals", false);
  const auto at = [](const std::string& index, const std::string& array) {
    return " push.v " + index + "\n conv.v.i\n chkindex\n push.v local:%" + array + "[]\n";
  };
  // a[i] = i + 0.5 for i < 6
  const std::string fill = Loop(
      "i", 6, " push.v local:%i\n push.d 0.5\n add.v.d\n push.v local:%i\n conv.v.i\n chkindex\n pop.v.v local:%a[]\n",
      "fill");
  const int create = g.Code(
      "tsl_Object_obj_main_Create_0",
      fill + " pushi.e 0\n pop.v.i local:%s\n pushi.e 100\n pop.v.i local:%d\n pushi.e 1\n pop.v.i local:%p\n" +
          Loop("i", 6,
               " push.v local:%s\n" + at("local:%i", "a") + " add.v.v\n pop.v.v local:%s\n push.v local:%d\n" +
                   at("local:%i", "a") + " sub.v.v\n pop.v.v local:%d\n",
               "sum") +
          Loop("i", 4, " push.v local:%p\n" + at("local:%i", "a") + " mul.v.v\n pop.v.v local:%p\n", "prod") +
          Print(g, " push.v local:%s\n") + Print(g, " push.v local:%d\n") + Print(g, " push.v local:%p\n") +
          // x = a[2.75]; k = a[k] twice (2.5, then a[2] again); x = a[self.j]
          " push.d 2.75\n pop.v.d local:%k\n" + at("local:%k", "a") + " pop.v.v local:%x\n" +
          Print(g, " push.v local:%x\n") + at("local:%k", "a") + " pop.v.v local:%k\n" + at("local:%k", "a") +
          " pop.v.v local:%k\n" + Print(g, " push.v local:%k\n") + " pushi.e 4\n pop.v.i self:%j\n" +
          at("self:%j", "a") + " pop.v.v local:%x\n" + Print(g, " push.v local:%x\n") +
          // c = the count of a[i] > 2 (4), then of a[i] == 1.5 (1)
          " pushi.e 0\n pop.v.i local:%c\n pushi.e 2\n pop.v.i local:%t\n" +
          Loop("i", 6,
               at("local:%i", "a") + " push.v local:%t\n set.v.v 6\n bf above_no\n push.v local:%c\n pushi.e 1\n"
               " add.v.i\n pop.v.v local:%c\nabove_no:\n",
               "above") +
          Print(g, " push.v local:%c\n") + " pushi.e 0\n pop.v.i local:%c\n push.d 1.5\n pop.v.d local:%t\n" +
          Loop("i", 6,
               at("local:%i", "a") + " push.v local:%t\n set.v.v 3\n bf equal_no\n push.v local:%c\n pushi.e 1\n"
               " add.v.i\n pop.v.v local:%c\nequal_no:\n",
               "equal") +
          Print(g, " push.v local:%c\n") +
          // a[1] = an int64, a[2] = "ab": t = 0.5 + a[1]; u = "x" + a[2]; u = a[0]
          " push.l 7000000000\n conv.l.v\n pushi.e 1\n pop.v.v local:%a[]\n" + Text("ab") +
          " pushi.e 2\n pop.v.v local:%a[]\n pushi.e 1\n pop.v.i local:%m\n push.d 0.5\n pop.v.d local:%t\n"
          " push.v local:%t\n" + at("local:%m", "a") + " add.v.v\n pop.v.v local:%t\n" + Print(g, " push.v local:%t\n") +
          " pushi.e 2\n pop.v.i local:%m\n" + Text("x") + at("local:%m", "a") + " add.v.v\n pop.v.v local:%u\n" +
          Print(g, " push.v local:%u\n") + " pushi.e 0\n pop.v.i local:%m\n" + at("local:%m", "a") +
          " pop.v.v local:%u\n" + Print(g, " push.v local:%u\n") +
          // a[9] = 2 grows the array: s = a[8] + a[9]
          " pushi.e 2\n conv.i.v\n pushi.e 9\n pop.v.v local:%a[]\n pushi.e 8\n pop.v.i local:%m\n" +
          at("local:%m", "a") + " pop.v.v local:%s\n pushi.e 9\n pop.v.i local:%m\n push.v local:%s\n" +
          at("local:%m", "a") + " add.v.v\n pop.v.v local:%s\n" + Print(g, " push.v local:%s\n") +
          // Under owner 4242, e = array_create(3) and a read of an element; then
          // under owner 5151, f = e and f[0] = 7: the write copies, and e[0]
          // stays 0.
          " push.i 4242\n setowner\n pushi.e 3\n conv.i.v\n call $array_create 1\n pop.v.v local:%e\n pushi.e 0\n"
          " pop.v.i local:%m\n" + at("local:%m", "e") + " pop.v.v local:%x\n push.i 5151\n setowner\n"
          " push.v local:%e\n pop.v.v local:%f\n pushi.e 7\n conv.i.v\n pushi.e 0\n pop.v.v local:%f[]\n" +
          Print(g, " pushi.e 0\n push.v local:%e[]\n") + Print(g, " pushi.e 0\n push.v local:%f[]\n") +
          // c = a under owner 5151, x = c[0] and c[0] = 99: a keeps its element
          " push.v local:%a\n pop.v.v local:%c\n" + at("local:%m", "c") +
          " pop.v.v local:%x\n pushi.e 99\n conv.i.v\n pushi.e 0\n pop.v.v local:%c[]\n" +
          Print(g, " pushi.e 0\n push.v local:%a[]\n") + Print(g, " pushi.e 0\n push.v local:%c[]\n") +
          Print(g, " push.v local:%x\n") + End(g));
  AddCreate(g.Object("obj_main"), create);
  OneInstanceRoom(g, 0);
  g.Expect({"18", "82", "6.56", "2.50", "2.50", "4.50", "4", "1", "7000000000.50", "xab", "0.50", "2", "0", "7", "0.50", "99",
            "0.50"});
  return g.Build();
}

// Values stored into elements of a local array at an index in a variable,
// alone or with a constant added or subtracted, and elements compared with
// constants: a fill, an insertion sort's shifts (a[j + 1] = a[j]) and counts
// of a[i] < 4, == 6.5 and != 9 over reals (strings among them by the words), at a fraction of an index, of a
// string (the words' store), at an index in a variable of self and of an int64,
// past the end (the store grows the array), and into an array another owner
// holds (the write copies).
Game ElementsStoredAtIndexes() {
  GameBuilder g("conf_elements_stored_at_indexes", false);
  const auto store = [](const std::string& index, const std::string& array) {
    return " push.v " + index + "\n conv.v.i\n chkindex\n pop.v.v local:%" + array + "[]\n";
  };
  const auto storeAt = [](const std::string& index, const std::string& op, int k, const std::string& array) {
    return " push.v " + index + "\n pushi.e " + std::to_string(k) + "\n " + op + ".v.i\n conv.v.i\n chkindex\n"
           " pop.v.v local:%" + array + "[]\n";
  };
  const auto at = [](const std::string& index, const std::string& array) {
    return " push.v " + index + "\n conv.v.i\n chkindex\n push.v local:%" + array + "[]\n";
  };
  // a[i] = 7 - i for i < 8, then the sort puts them in order
  const std::string fill = Loop("i", 8, " pushi.e 7\n push.v local:%i\n sub.i.v\n" + store("local:%i", "a"), "fill");
  const std::string sort =
      " pushi.e 1\n pop.v.i local:%i\n"
      "o_top:\n push.v local:%i\n pushi.e 8\n set.v.i 1\n bf o_done\n" +
      at("local:%i", "a") + " pop.v.v local:%key\n push.v local:%i\n pushi.e 1\n sub.v.i\n pop.v.v local:%j\n"
      "w_top:\n push.v local:%j\n pushi.e 0\n set.v.i 5\n bf place\n" +
      at("local:%j", "a") + " push.v local:%key\n set.v.v 6\n bf place\n" + at("local:%j", "a") +
      storeAt("local:%j", "add", 1, "a") + " push.v local:%j\n pushi.e 1\n sub.v.i\n pop.v.v local:%j\n b w_top\n"
      "place:\n push.v local:%key\n" + storeAt("local:%j", "add", 1, "a") +
      " push.v local:%i\n pushi.e 1\n add.v.i\n pop.v.v local:%i\n b o_top\n"
      "o_done:\n";
  const std::string joined = " push.v local:%a\n call $string 1\n";
  // The count of i < 8 for which a[i] passes the test with a constant.
  const auto count = [&](const std::string& tag, const std::string& test) {
    return " pushi.e 0\n pop.v.i local:%c\n" +
           Loop("i", 8,
                at("local:%i", "a") + test + " bf " + tag + "_no\n push.v local:%c\n pushi.e 1\n add.v.i\n"
                " pop.v.v local:%c\n" + tag + "_no:\n",
                tag) +
           Print(g, " push.v local:%c\n");
  };
  const int create = g.Code(
      "tsl_Object_obj_main_Create_0",
      fill + Print(g, joined) + sort + Print(g, joined) + count("lt", " pushi.e 4\n set.v.i 1\n") +
          // k = 1.5: a[k + 1] = 9 (a[2]), a[k - 1] = 8 (a[0]), a[k] = 6.5 (a[1])
          " push.d 1.5\n pop.v.d local:%k\n pushi.e 9\n conv.i.v\n" + storeAt("local:%k", "add", 1, "a") +
          " pushi.e 8\n conv.i.v\n" + storeAt("local:%k", "sub", 1, "a") + " push.d 6.5\n conv.d.v\n" +
          store("local:%k", "a") + Print(g, joined) + count("eq", " push.d 6.5\n conv.d.v\n set.v.v 3\n") +
          // a[m - 1] = "x" with m = 1, then a[m] = a[m - 1]: strings go by the words
          " pushi.e 1\n pop.v.i local:%m\n" + Text("x") + storeAt("local:%m", "sub", 1, "a") +
          " push.v local:%m\n pushi.e 1\n sub.v.i\n conv.v.i\n chkindex\n push.v local:%a[]\n" + store("local:%m", "a") +
          Print(g, joined) + count("ne", " pushi.e 9\n set.v.i 4\n") +
          // self.n = 3: a[self.n + 2] = 50 and a[self.n] = 4
          " pushi.e 3\n pop.v.i self:%n\n pushi.e 50\n conv.i.v\n" + storeAt("self:%n", "add", 2, "a") +
          " pushi.e 4\n conv.i.v\n" + store("self:%n", "a") + Print(g, joined) +
          // m an int64 (2): a[m] = 3; m = 8: a[m] = 1 and a[m + 1] = 2 grow the array
          " push.l 2\n conv.l.v\n pop.v.v local:%m\n pushi.e 3\n conv.i.v\n" + store("local:%m", "a") +
          " pushi.e 8\n pop.v.i local:%m\n pushi.e 1\n conv.i.v\n" + store("local:%m", "a") + " pushi.e 2\n conv.i.v\n" +
          storeAt("local:%m", "add", 1, "a") + Print(g, joined) +
          // Under owner 4242, e = array_create(3); under owner 5151, f = e and
          // f[m + 1] = 7 with m = 0: the write copies, and e[1] stays 0.
          " push.i 4242\n setowner\n pushi.e 3\n conv.i.v\n call $array_create 1\n pop.v.v local:%e\n"
          " push.i 5151\n setowner\n push.v local:%e\n pop.v.v local:%f\n pushi.e 0\n pop.v.i local:%m\n"
          " pushi.e 7\n conv.i.v\n" + storeAt("local:%m", "add", 1, "f") +
          Print(g, " push.v local:%e\n call $string 1\n") + Print(g, " push.v local:%f\n call $string 1\n") + End(g));
  AddCreate(g.Object("obj_main"), create);
  OneInstanceRoom(g, 0);
  g.Expect({"[ 7,6,5,4,3,2,1,0 ]", "[ 0,1,2,3,4,5,6,7 ]", "4", "[ 8,6.50,9,3,4,5,6,7 ]", "1",
            "[ \"x\",\"x\",9,3,4,5,6,7 ]", "7",
            "[ \"x\",\"x\",9,4,4,50,6,7 ]", "[ \"x\",\"x\",3,4,4,50,6,7,1,2 ]", "[ 0,0,0 ]", "[ 0,7,0 ]"});
  return g.Build();
}

std::vector<Game> Games() {
  std::vector<Game> games;
  games.push_back(Arrays());
  games.push_back(ElementsIntoLocals());
  games.push_back(ElementsStoredAtIndexes());
  // An element stored into a local, at an index past the end; one added to
  // the value beneath, at an index below 0.
  const std::string element = " pushi.e 1\n conv.i.v\n pushi.e 0\n chkindex\n pop.v.v local:%a[]\n";
  games.push_back(EndsOnError("conf_arrays_error_into_local_past", element,
                              " pushi.e 5\n pop.v.i local:%k\n push.v local:%k\n conv.v.i\n chkindex\n"
                              " push.v local:%a[]\n pop.v.v local:%x\n",
                              "Push :: Execution Error - Variable Index [5] out of range [1] - -7.<unknown variable>(100000,5)"));
  games.push_back(EndsOnError("conf_arrays_error_add_into_local_below", element,
                              " pushi.e 0\n pop.v.i local:%s\n pushi.e -1\n pop.v.i local:%k\n push.v local:%s\n"
                              " push.v local:%k\n conv.v.i\n chkindex\n push.v local:%a[]\n add.v.v\n pop.v.v local:%s\n",
                              "Array index must be positive"));
  // A value stored at an index a variable less 1 makes: below 0, checked
  // and not; at a string.
  const std::string below =
      " pushi.e 0\n pop.v.i local:%k\n pushi.e 1\n conv.i.v\n push.v local:%k\n pushi.e 1\n sub.v.i\n conv.v.i\n";
  games.push_back(EndsOnError("conf_arrays_error_store_below_checked", element, below + " chkindex\n pop.v.v local:%a[]\n",
                              "Array index must be positive"));
  games.push_back(EndsOnError("conf_arrays_error_store_below", element, below + " pop.v.v local:%a[]\n",
                              "Pop :: Execution Error - Variable Index [-1] out of range [1] - -7.<unknown variable>(100000,-1)"));
  games.push_back(EndsOnError("conf_arrays_error_store_at_string", element,
                              Text("ab") + " pop.v.v local:%k\n pushi.e 1\n conv.i.v\n push.v local:%k\n conv.v.i\n"
                              " chkindex\n pop.v.v local:%a[]\n",
                              "unable to convert string \"ab\" to int64"));
  return games;
}

const Registration kRegistered(&Games);

}  // namespace

}  // namespace bytecodegames
