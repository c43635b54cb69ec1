// Games in the shapes a compiler writes for the interpreter's fused steps of
// mod, of a constant and the value beneath, of a variable and a constant
// stored into another local, of compares and their branches, of counted
// loops, of argument[k] and of script calls whose code has locals, with the
// operands that leave the steps for the words (an int64, a string, an
// array); and code whose record declares fewer locals than it names, so that
// the locals past the declared ones live in the locals object's map.
#include "tools/bytecodegames/GameBuilder.h"

namespace bytecodegames {

namespace {

// mod of a real variable and a constant of each type, of two values, in a
// loop, and of an int64 and a numeric string (the handler's rules).
Game ModSteps() {
  GameBuilder g("conf_mod_steps", false);
  const int create = g.Code(
      "tsl_Object_obj_main_Create_0",
      " push.d 7.5\n pop.v.d local:%r\n push.d -7.5\n pop.v.d local:%q\n" +
          Print(g, " push.v local:%r\n pushi.e 2\n mod.v.i\n") +
          Print(g, " push.v local:%r\n pushi.e -2\n mod.v.i\n") +
          Print(g, " push.v local:%q\n pushi.e 2\n mod.v.i\n") +
          Print(g, " push.v local:%q\n push.d 0.5\n mod.v.d\n") +
          Print(g, " push.v local:%r\n pushi.e 2\n conv.i.v\n mod.v.v\n") +
          Print(g, " push.v local:%r\n push.l 4\n mod.v.l\n") +
          Print(g, " push.v local:%r\n push.v local:%q\n mod.v.v\n") +
          Print(g, " push.v local:%q\n push.d 2.5\n conv.d.v\n push.v local:%r\n mod.v.v\n mod.v.v\n") +
          // a zero remainder keeps the dividend's sign (1 / -0 is -inf); a dividend past int32
          " push.d -6\n pop.v.d local:%z\n" +
          Print(g, " pushi.e 1\n conv.i.v\n push.v local:%z\n pushi.e 3\n mod.v.i\n div.v.v\n") +
          " push.d 5000000000\n pop.v.d local:%w\n" + Print(g, " push.v local:%w\n pushi.e 7\n mod.v.i\n") +
          // e = sum of k mod 7 for k < 20, through another local
          " pushi.e 0\n pop.v.i local:%e\n" +
          Loop("k", 20,
               " push.v local:%k\n pushi.e 7\n mod.v.i\n pop.v.v local:%m\n push.v local:%e\n push.v local:%m\n"
               " add.v.v\n pop.v.v local:%e\n",
               "sum") +
          Print(g, " push.v local:%e\n") +
          // an int64 and a numeric string take the handler's rules
          " push.l 9000000005\n pop.v.l self:%big\n" + Print(g, " push.v self:%big\n pushi.e 7\n mod.v.i\n") +
          Text("12") + " pop.v.v local:%t\n" + Print(g, " push.v local:%t\n pushi.e 5\n mod.v.i\n") +
          Print(g, " push.v self:%big\n push.v local:%r\n mod.v.v\n") + End(g));
  AddCreate(g.Object("obj_main"), create);
  OneInstanceRoom(g, 0);
  g.Expect({"1.50", "1.50", "-1.50", "0", "1.50", "3.50", "0", "0", "-inf", "2", "57", "3", "2", "5"});
  return g.Build();
}

// A constant and the value beneath it (a real, a numeric string, an int64),
// and a variable and a constant stored into another local (one holding a
// string, one that holds nothing yet, the same one for mod).
Game ConstantSteps() {
  GameBuilder g("conf_constant_steps", false);
  const int create = g.Code(
      "tsl_Object_obj_main_Create_0",
      " push.d 7.5\n pop.v.d local:%r\n push.l 9000000005\n pop.v.l self:%big\n" +
          Print(g, " push.v local:%r\n pushi.e 2\n mul.v.i\n push.d 0.5\n add.v.d\n") +
          Print(g, " push.v local:%r\n pushi.e 2\n mul.v.i\n pushi.e 4\n conv.i.v\n sub.v.v\n") +
          Print(g, " push.v local:%r\n pushi.e 1\n add.v.i\n push.l 3\n mul.v.l\n") +
          Print(g, " push.v local:%r\n pushi.e 3\n mul.v.i\n push.i 1000003\n mod.v.i\n") +
          Print(g, Text("12") + " pushi.e 1\n sub.v.i\n") + Print(g, " push.v self:%big\n pushi.e 1\n add.v.i\n") +
          // into other locals
          Text("txt") + " pop.v.v local:%u\n push.v local:%r\n pushi.e 3\n add.v.i\n pop.v.v local:%u\n" +
          Print(g, " push.v local:%u\n") + " push.v local:%r\n pushi.e 2\n mul.v.i\n pop.v.v local:%w\n" +
          Print(g, " push.v local:%w\n") + " push.v local:%w\n pushi.e 4\n mod.v.i\n pop.v.v local:%w\n" +
          Print(g, " push.v local:%w\n") + " push.v self:%big\n pushi.e 1\n sub.v.i\n pop.v.v local:%w\n" +
          Print(g, " push.v local:%w\n") + " pushi.e 6\n pop.v.i self:%n\n push.v self:%n\n pushi.e 1\n sub.v.i\n"
          " pop.v.v local:%w\n" + Print(g, " push.v local:%w\n") + End(g));
  AddCreate(g.Object("obj_main"), create);
  OneInstanceRoom(g, 0);
  g.Expect({"15.50", "11", "25.50", "22.50", "11", "9000000006", "10.50", "15", "3", "9000000004", "5"});
  return g.Build();
}

// argument[k] at a real index (a fraction truncated), a string argument, an
// array argument and an int64 index (read by the word); scripts with locals
// called in a loop, their arguments summed through argument[k], and
// calling themselves.
Game ArgumentElements() {
  GameBuilder g("conf_argument_elements", false);
  const std::string element = " conv.v.i\n chkindex\n push.v builtin:%argument[]\n";
  g.Script("hb_sum4",
           " pushi.e 0\n pop.v.i local:%t\n" +
               Loop("k", 4, " push.v local:%t\n push.v local:%k\n" + element + " add.v.v\n pop.v.v local:%t\n", "a") +
               " push.v local:%t\n ret.v\n",
           4);
  g.Script("hb_pick",
           " push.d 1.75\n pop.v.d local:%f\n" + Print(g, " push.v local:%f\n" + element) +
               Print(g, " push.v local:%f\n pushi.e 1\n add.v.i\n" + element) +
               " push.l 2\n pop.v.l local:%w\n" + Print(g, " push.v local:%w\n" + element + " call $array_length 1\n") +
               Print(g, " pushi.e 0\n conv.i.v\n" + element) + " pushi.e 0\n conv.i.v\n ret.v\n",
           3);
  // hb_depth(n) = 10 n + hb_depth(n - 1): each call's locals its own across the one it makes
  g.Script("hb_depth",
           " push.v builtin:%argument0\n pushi.e 10\n mul.v.i\n pop.v.v local:%t\n"
           " push.v builtin:%argument0\n pushi.e 0\n set.v.i 6\n bf base\n"
           " push.v builtin:%argument0\n pushi.e 1\n sub.v.i\n call $hb_depth 1\n pop.v.v local:%s\n b join\n"
           "base:\n pushi.e 0\n pop.v.i local:%s\n"
           "join:\n push.v local:%t\n push.v local:%s\n add.v.v\n ret.v\n",
           1);
  const int create = g.Code(
      "tsl_Object_obj_main_Create_0",
      Print(g, Int(4) + " call $hb_depth 1\n") + " pushi.e 0\n pop.v.i local:%s\n" +
          Loop("i", 5,
               " pushi.e 3\n conv.i.v\n pushi.e 2\n conv.i.v\n push.v local:%i\n push.v local:%i\n"
               " call $hb_sum4 4\n push.v local:%s\n add.v.v\n pop.v.v local:%s\n",
               "l") +
          Print(g, " push.v local:%s\n") +
          // hb_pick(7, "text", [5, 6])
          " pushi.e 6\n conv.i.v\n pushi.e 1\n pop.v.v local:%arr[]\n pushi.e 5\n conv.i.v\n pushi.e 0\n"
          " pop.v.v local:%arr[]\n push.v local:%arr\n" +
          Text("text") + Int(7) + " call $hb_pick 3\n popz.v\n" + End(g));
  AddCreate(g.Object("obj_main"), create);
  OneInstanceRoom(g, 0);
  g.Expect({"100", "45", "text", "[ 5,6 ]", "2", "7"});
  return g.Build();
}

// A create event whose record declares one local and a script that declares
// none, each naming more: counted, stored into, added to, compared, an array
// filled and summed, a text appended, mod taken, all past the declared ones.
Game FewDeclaredLocals() {
  GameBuilder g("conf_few_declared_locals", false);
  g.Script("hb_count",
           " pushi.e 0\n pop.v.i local:%t\n push.v builtin:%argument0\n pop.v.v local:%n\n"
           " pushi.e 0\n pop.v.i local:%k\n"
           "c_top:\n push.v local:%k\n push.v local:%n\n set.v.v 1\n bf c_done\n"
           " push.v local:%t\n push.v local:%k\n add.v.v\n pop.v.v local:%t\n"
           " push.v local:%k\n pushi.e 1\n add.v.i\n pop.v.v local:%k\n b c_top\nc_done:\n push.v local:%t\n ret.v\n",
           1, 0);
  const int create = g.Code(
      "tsl_Object_obj_main_Create_0",
      " pushi.e 0\n pop.v.i local:%s\n pushi.e 0\n pop.v.i local:%e\n" + Text("") + " pop.v.v local:%txt\n" +
          Loop("i", 10,
               " push.v local:%i\n pushi.e 2\n mul.v.i\n push.v local:%i\n conv.v.i\n chkindex\n pop.v.v local:%a[]\n"
               " push.v local:%s\n push.v local:%i\n conv.v.i\n chkindex\n push.v local:%a[]\n add.v.v\n"
               " pop.v.v local:%s\n push.v local:%i\n pushi.e 3\n mod.v.i\n pop.v.v local:%m\n"
               " push.v local:%e\n push.v local:%m\n add.v.v\n pop.v.v local:%e\n"
               " push.v local:%txt\n push.s \"x\"\n add.v.s\n pop.v.v local:%txt\n",
               "l") +
          Print(g, " push.v local:%s\n") + Print(g, " push.v local:%e\n") +
          Print(g, " push.v local:%txt\n call $string_length 1\n") + Print(g, " pushi.e 9\n push.v local:%a[]\n") +
          " pushi.e 0\n pop.v.i local:%c\n" +
          Loop("j", 6, " push.v local:%j\n call $hb_count 1\n push.v local:%c\n add.v.v\n pop.v.v local:%c\n", "j") +
          Print(g, " push.v local:%c\n") + End(g),
      1);
  AddCreate(g.Object("obj_main"), create);
  OneInstanceRoom(g, 0);
  g.Expect({"90", "9", "10", "18", "20"});
  return g.Build();
}

// Throws out of scripts with locals, two calls deep, caught by the caller in
// a loop: each call's locals go with the unwinding.
Game ThrowsThroughLocals() {
  GameBuilder g("conf_throw_through_locals", false, kScriptObjectLibrary);
  g.Script("hb_local_throw",
           " push.v builtin:%argument0\n pushi.e 2\n mul.v.i\n pop.v.v local:%t\n push.v local:%t\n"
           " call $@@throw@@ 1\n ret.v\n",
           1);
  // hb_local_pass(n) = hb_local_throw(n + 1) + n, which never returns
  g.Script("hb_local_pass",
           " push.v builtin:%argument0\n pop.v.v local:%u\n push.v local:%u\n pushi.e 1\n add.v.i\n"
           " call $hb_local_throw 1\n push.v local:%u\n add.v.v\n ret.v\n",
           1);
  const int create = g.Code(
      "tsl_Object_obj_main_Create_0",
      Loop("i", 3, TryCatch(g, " push.v local:%i\n call $hb_local_pass 1\n popz.v\n", "c"), "l") + End(g));
  AddCreate(g.Object("obj_main"), create);
  OneInstanceRoom(g, 0);
  g.Expect({"caught2", "caught4", "caught6"});
  return g.Build();
}

// Each compare kind (1 to 6: <, <=, ==, !=, >=, >) with the branch on its
// result, of two variables (locals; a variable of self and a local) and of
// two values computed before it, on pairs that tell the kinds apart: apart,
// equal, within the epsilon and just past it, infinities, NaN. Each line is
// one shape's six results as bits, kind 1 first; the three shapes agree.
Game CompareKinds() {
  GameBuilder g("conf_compare_kinds", false);
  const std::pair<const char*, const char*> pairs[] = {
      {"1", "2"},        {"2", "1"},    {"1", "1"},     {"1", "1.000001"}, {"1", "1.00002"}, {"-0", "0"},
      {"inf", "inf"},    {"-inf", "inf"}, {"inf", "-inf"}, {"nan", "1"},      {"nan", "nan"},
  };
  const std::string shapes[] = {
      " push.v local:%a\n push.v local:%b\n",
      " push.v self:%s\n push.v local:%b\n",
      " push.v local:%a\n pushi.e 0\n add.v.i\n push.v local:%b\n pushi.e 0\n add.v.i\n",
  };
  std::string body;
  int label = 0;
  for (const auto& [left, right] : pairs) {
    body += std::string(" push.d ") + left + "\n pop.v.d local:%a\n push.d " + right + "\n pop.v.d local:%b\n push.d " +
            left + "\n pop.v.d self:%s\n";
    for (const std::string& shape : shapes) {
      body += " pushi.e 0\n pop.v.i local:%m\n";
      for (int kind = 1; kind <= 6; ++kind) {
        const std::string skip = "k" + std::to_string(label++);
        body += " push.v local:%m\n pushi.e 2\n mul.v.i\n pop.v.v local:%m\n" + shape + " set.v.v " +
                std::to_string(kind) + "\n";
        // (bt and bf both: the odd kinds skip on false, the even ones jump on true)
        if (kind % 2) body += " bf " + skip + "\n";
        else body += " bt " + skip + "_yes\n b " + skip + "\n" + skip + "_yes:\n";
        body += " push.v local:%m\n pushi.e 1\n add.v.i\n pop.v.v local:%m\n" + skip + ":\n";
      }
      body += Print(g, " push.v local:%m\n");
    }
  }
  const int create = g.Code("tsl_Object_obj_main_Create_0", body + End(g));
  AddCreate(g.Object("obj_main"), create);
  OneInstanceRoom(g, 0);
  // < <= == != >= > as bits: 52 below, 7 above, 26 equal (within the
  // epsilon too, and two equal infinities), 0 for NaN (!= too).
  std::vector<std::string> expected;
  for (const char* bits : {"52", "7", "26", "26", "52", "26", "26", "52", "7", "0", "0"})
    expected.insert(expected.end(), 3, bits);
  g.Expect(expected);
  return g.Build();
}

// Counted loops (a local's step, the jump back and the test of the local):
// up past the count of branches at which one runs by its handler, down, by 2
// to a test of !=, by a real against the epsilon, of an int64 (by the
// words), the step of one local and the test of another; a break out of the
// body.
Game CountedLoops() {
  GameBuilder g("conf_counted_loops", false);
  // init; top: if (!(var test)) goto done; body; var = var stepBy; goto top; done:
  const auto loop = [](const std::string& var, const std::string& init, const std::string& test,
                       const std::string& stepBy, const std::string& body, const std::string& tag) {
    return init + tag + "_top:\n push.v local:%" + var + "\n" + test + " bf " +
           tag + "_done\n" + body + " push.v local:%" + var + "\n" + stepBy + " pop.v.v local:%" + var + "\n b " +
           tag + "_top\n" + tag + "_done:\n";
  };
  const std::string count = " push.v local:%c\n pushi.e 1\n add.v.i\n pop.v.v local:%c\n";
  const std::string zero = " pushi.e 0\n pop.v.i local:%c\n";
  const int create = g.Code(
      "tsl_Object_obj_main_Create_0",
      // for (i = 0; i < 5000; i += 1) s += i
      " pushi.e 0\n pop.v.i local:%s\n" +
          loop("i", " pushi.e 0\n pop.v.i local:%i\n", " pushi.e 5000\n set.v.i 1\n", " pushi.e 1\n add.v.i\n",
               " push.v local:%s\n push.v local:%i\n add.v.v\n pop.v.v local:%s\n", "up") +
          Print(g, " push.v local:%s\n") + Print(g, " push.v local:%i\n") +
          // for (j = 10; j >= 0; j -= 1) s += j; then (j > -3) on
          " pushi.e 0\n pop.v.i local:%s\n" +
          loop("j", " pushi.e 10\n pop.v.i local:%j\n", " pushi.e 0\n set.v.i 5\n", " pushi.e 1\n sub.v.i\n",
               " push.v local:%s\n push.v local:%j\n add.v.v\n pop.v.v local:%s\n", "down") +
          Print(g, " push.v local:%s\n") + zero +
          loop("j", "", " pushi.e -3\n set.v.i 6\n", " pushi.e 1\n sub.v.i\n", count, "down2") +
          Print(g, " push.v local:%c\n") +
          // for (k = 0; k != 10; k += 2), k <= 20 by 5 (kind 2)
          zero + loop("k", " pushi.e 0\n pop.v.i local:%k\n", " pushi.e 10\n set.v.i 4\n", " pushi.e 2\n add.v.i\n",
                      count, "ne") +
          Print(g, " push.v local:%c\n") + zero +
          loop("k", " pushi.e 0\n pop.v.i local:%k\n", " pushi.e 20\n set.v.i 2\n", " pushi.e 5\n add.v.i\n",
               count, "le") +
          Print(g, " push.v local:%c\n") +
          // for (x = 0; x <= 1; x += 0.1): eleven, the last within the epsilon of 1
          zero + loop("x", " pushi.e 0\n pop.v.i local:%x\n", " pushi.e 1\n set.v.i 2\n", " push.d 0.1\n add.v.d\n",
                      count, "re") +
          Print(g, " push.v local:%c\n") +
          // an int64 counter: the words count it, the same way
          zero + loop("w", " push.l 0\n pop.v.l local:%w\n", " pushi.e 3\n set.v.i 2\n", " pushi.e 1\n add.v.i\n",
                      count, "wi") +
          Print(g, " push.v local:%c\n") + Print(g, " push.v local:%w\n") +
          // the step of one local and the test of another
          zero + " pushi.e 0\n pop.v.i local:%n\n pushi.e 0\n pop.v.i local:%m\no_top:\n push.v local:%n\n pushi.e 4\n"
          " set.v.i 1\n bf o_done\n" + count +
          " push.v local:%n\n pushi.e 1\n add.v.i\n pop.v.v local:%n\n push.v local:%m\n pushi.e 1\n add.v.i\n"
          " pop.v.v local:%m\n b o_top\no_done:\n" +
          Print(g, " push.v local:%c\n") +
          // a break out of the body at 7
          zero + loop("b", " pushi.e 0\n pop.v.i local:%b\n", " pushi.e 100\n set.v.i 1\n", " pushi.e 1\n add.v.i\n",
                      count + " push.v local:%b\n pushi.e 7\n set.v.i 3\n bt br_done\n", "br") +
          Print(g, " push.v local:%c\n") + End(g));
  AddCreate(g.Object("obj_main"), create);
  OneInstanceRoom(g, 0);
  g.Expect({"12497500", "5000", "55", "2", "5", "5", "11", "4", "4", "4", "8"});
  return g.Build();
}

std::vector<Game> Games() {
  std::vector<Game> games;
  games.push_back(CountedLoops());
  games.push_back(CompareKinds());
  games.push_back(ModSteps());
  games.push_back(ConstantSteps());
  games.push_back(ArgumentElements());
  games.push_back(FewDeclaredLocals());
  games.push_back(ThrowsThroughLocals());
  return games;
}

const Registration kRegistered(&Games);

}  // namespace

}  // namespace bytecodegames
