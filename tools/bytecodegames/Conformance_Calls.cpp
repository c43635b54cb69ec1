// Games in the shapes a compiler writes, calls: built-ins with no argument,
// six and nine of them, in loops; one-character strings made in a loop, kept,
// joined, appended to and compared; a built-in that runs a script in the
// middle of a loop; built-ins called from a script entered in a loop; a
// built-in's error raised inside a script called in a loop; and scripts of
// arguments that read them through the argument built-ins into sums and
// products, called with reals, strings and an int64, and that return one as
// it is; calls whose arguments are all pushes of variables and constants; and
// calls without end through the argument built-ins.
#include "tools/bytecodegames/GameBuilder.h"

namespace bytecodegames {

namespace {

Game BuiltinCalls() {
  GameBuilder g("conf_builtin_calls", false);
  const int twice = g.Script("twice", " push.v builtin:%argument0\n pushi.e 2\n mul.v.i\n ret.v\n", 1);
  // max(argument0, 3) + ord(string_char_at("abcdef", argument0))
  g.Script("pick",
           " pushi.e 3\n conv.i.v\n push.v builtin:%argument0\n call $max 2\n push.v builtin:%argument0\n"
           " push.s \"abcdef\"\n conv.s.v\n call $string_char_at 2\n call $ord 1\n add.v.v\n ret.v\n",
           1);
  std::string six, nine;
  for (int k = 5; k >= 1; --k) six += Int(k);
  for (int k = 8; k >= 1; --k) nine += Int(k);
  const auto sum = [](const std::string& into, const std::string& value) {
    return " push.v local:%" + into + "\n" + value + " add.v.v\n pop.v.v local:%" + into + "\n";
  };
  const int create = g.Code(
      "tsl_Object_obj_main_Create_0",
      // t = the sum of max(i, 1, 2, 3, 4, 5) and u of max(i * 3, 8, ..., 1)
      " pushi.e 0\n pop.v.i local:%t\n pushi.e 0\n pop.v.i local:%u\n" +
          Loop("i", 8, sum("t", six + " push.v local:%i\n call $max 6\n"), "six") +
          Loop("i", 4, sum("u", nine + " push.v local:%i\n pushi.e 3\n mul.v.i\n call $max 9\n"), "nine") +
          Print(g, " push.v local:%t\n") + Print(g, " push.v local:%u\n") +
          // the lists made by a call of no argument, their ids summed
          " pushi.e 0\n pop.v.i local:%l\n" + Loop("i", 3, sum("l", " call $ds_list_create 0\n"), "none") +
          Print(g, " push.v local:%l\n") +
          // w joins the characters of "hello" one by one; the first is kept, then appended to
          " push.s \"hello\"\n pop.v.s local:%s\n push.s \"\"\n pop.v.s local:%w\n" +
          Loop("i", 5,
               " push.v local:%i\n pushi.e 1\n add.v.i\n push.v local:%s\n call $string_char_at 2\n"
               " pop.v.v local:%c\n push.v local:%i\n pushi.e 0\n set.v.i 3\n bf keep_done\n"
               " push.v local:%c\n pop.v.v local:%first\nkeep_done:\n" +
                   sum("w", " push.v local:%c\n"),
               "chars") +
          " push.v local:%first\n pop.v.v local:%kept\n push.v local:%first\n push.s \"!\"\n add.v.s\n"
          " pop.v.v local:%first\n" +
          Print(g, " push.v local:%w\n") + Print(g, " push.v local:%first\n") + Print(g, " push.v local:%kept\n") +
          " push.v local:%c\n push.s \"o\"\n conv.s.v\n set.v.v 3\n bf last_done\n" + Print(g, Text("o")) +
          "last_done:\n" +
          Print(g, " push.v local:%c\n push.v local:%kept\n add.v.v\n call $string_length 1\n") +
          // a multi-byte character and one past the end
          Print(g, " pushi.e 2\n conv.i.v\n push.s \"h\xC3\xA9!\"\n conv.s.v\n call $string_char_at 2\n") +
          Print(g, " pushi.e 9\n conv.i.v\n push.v local:%s\n call $string_char_at 2\n call $string_length 1\n") +
          // a script run by a built-in in a loop, and built-ins inside a script called in a loop
          " pushi.e 0\n pop.v.i local:%e\n" +
          Loop("i", 3,
               sum("e", " push.v local:%i\n push.i " + std::to_string(twice) + "\n conv.i.v\n call $script_execute 2\n"),
               "exec") +
          Print(g, " push.v local:%e\n") + " pushi.e 0\n pop.v.i local:%p\n" +
          Loop("i", 4, sum("p", " push.v local:%i\n call $pick 1\n"), "pick") + Print(g, " push.v local:%p\n") +
          End(g));
  AddCreate(g.Object("obj_main"), create);
  OneInstanceRoom(g, 0);
  g.Expect({"43", "33", "3", "hello", "h!", "h", "o", "2", "\xC3\xA9", "0", "6", "403"});
  return g.Build();
}

Game ArgumentArithmetic() {
  GameBuilder g("conf_argument_arithmetic", false);
  // argument0 * argument1 + argument2 - argument3 + argument4 * argument5
  g.Script("mix",
           " push.v builtin:%argument0\n push.v builtin:%argument1\n mul.v.v\n push.v builtin:%argument2\n add.v.v\n"
           " push.v builtin:%argument3\n sub.v.v\n push.v builtin:%argument4\n push.v builtin:%argument5\n mul.v.v\n"
           " add.v.v\n ret.v\n",
           6);
  // argument0 + argument1 + argument2, and a local of it less argument0
  g.Script("join3",
           " push.v builtin:%argument0\n push.v builtin:%argument1\n add.v.v\n push.v builtin:%argument2\n add.v.v\n"
           " pop.v.v local:%j\n push.v local:%j\n ret.v\n",
           3);
  // mix(a, b, c, d, e, f): the arguments pushed from the last
  const auto mix = [](const std::vector<std::string>& a) {
    std::string out;
    for (size_t k = a.size(); k-- > 0;) out += a[k];
    return out + " call $mix 6\n";
  };
  const std::string i = " push.v local:%i\n", s = " push.v local:%s\n";
  const int create = g.Code(
      "tsl_Object_obj_main_Create_0",
      // s = mix(s, 2, i, 1, i, 3) for i < 5
      " pushi.e 0\n pop.v.i local:%s\n" +
          Loop("i", 5, mix({s, Int(2), i, Int(1), i, Int(3)}) + " pop.v.v local:%s\n", "mx") +
          Print(g, s) +
          // strings joined through the arguments, then reals
          Print(g, Text("d") + Text("c") + Text("ab") + " call $join3 3\n") +
          Print(g, Int(3) + Int(2) + Int(1) + " call $join3 3\n") +
          // an int64 among the reals, and a local's value minus an argument's in the caller
          Print(g, mix({" push.l 5000000000\n conv.l.v\n", Int(2), Int(7), Int(1), Int(4), Int(3)})) +
          " pushi.e 10\n pop.v.i local:%x\n pushi.e 4\n pop.v.i local:%y\n" +
          Print(g, " push.v local:%x\n push.v local:%y\n sub.v.v\n push.v local:%y\n mul.v.v\n pushi.e 1\n conv.i.v\n"
                   " add.v.v\n") +
          End(g));
  AddCreate(g.Object("obj_main"), create);
  OneInstanceRoom(g, 0);
  g.Expect({"73", "abcd", "6", "10000000018", "25"});
  return g.Build();
}

// Scripts that return an argument built-in as it is: the one argument (left
// where it lies), the second of two, the base case of a recursion; with
// reals, a string, an int64 and an array, and with no argument passed at all.
Game ArgumentReturned() {
  GameBuilder g("conf_argument_returned", false);
  g.Script("same", " push.v builtin:%argument0\n ret.v\n", 1);
  g.Script("second", " push.v builtin:%argument1\n ret.v\n", 2);
  // fibr(n) = n below 2, else fibr(n - 1) + fibr(n - 2)
  g.Script("fibr",
           " push.v builtin:%argument0\n pushi.e 2\n set.v.i 1\n bf rec\n push.v builtin:%argument0\n ret.v\n"
           "rec:\n push.v builtin:%argument0\n pushi.e 1\n sub.v.i\n call $fibr 1\n"
           " push.v builtin:%argument0\n pushi.e 2\n sub.v.i\n call $fibr 1\n add.v.v\n ret.v\n",
           1);
  const auto sum = [](const std::string& into, const std::string& value) {
    return " push.v local:%" + into + "\n" + value + " add.v.v\n pop.v.v local:%" + into + "\n";
  };
  const int create = g.Code(
      "tsl_Object_obj_main_Create_0",
      " pushi.e 0\n pop.v.i local:%s\n pushi.e 0\n pop.v.i local:%t\n" +
          Loop("i", 5, sum("s", " push.v local:%i\n call $same 1\n"), "one") +
          Loop("i", 4, sum("t", " push.v local:%i\n pushi.e 99\n conv.i.v\n call $second 2\n"), "two") +
          Print(g, " push.v local:%s\n") + Print(g, " push.v local:%t\n") +
          Print(g, Text("cd") + Int(1) + " call $second 2\n" + Text("ab") + " call $same 1\n add.v.v\n") +
          Print(g, Int(15) + " call $fibr 1\n") +
          Print(g, " push.l 5000000000\n conv.l.v\n call $same 1\n") +
          // an array returned through the argument, then read
          " pushi.e 7\n conv.i.v\n pushi.e 0\n pop.v.v local:%a[]\n push.v local:%a\n call $same 1\n"
          " pop.v.v local:%b\n" +
          Print(g, " pushi.e 0\n chkindex\n push.v local:%b[]\n") +
          // called with no argument: argument0 is past the ones passed
          Print(g, " call $same 0\n") + End(g));
  AddCreate(g.Object("obj_main"), create);
  OneInstanceRoom(g, 0);
  g.Expect({"10", "6", "cdab", "610", "5000000000", "7", "undefined"});
  return g.Build();
}

// Calls whose arguments are all pushes of locals, constants, arguments and
// argument built-ins: their order, reals and strings passed, a script
// passing its own arguments on (through the argument built-ins and
// directly), argument_count, a built-in called the same way, an argument
// built-in that holds an array among the pushes, a script of more arguments
// than are passed, and a local never set pushed after another (the run ends
// on its error).
Game PushedArguments() {
  GameBuilder g("conf_pushed_arguments", false);
  // digits(a, b, c, d) = a * 1000 + b * 100 + c * 10 + d
  g.Script("digits",
           " push.v builtin:%argument0\n pushi.e 1000\n mul.v.i\n push.v builtin:%argument1\n pushi.e 100\n mul.v.i\n"
           " add.v.v\n push.v builtin:%argument2\n pushi.e 10\n mul.v.i\n add.v.v\n push.v builtin:%argument3\n"
           " add.v.v\n ret.v\n",
           4);
  // relay(a, b) = digits(b, a, 7, a) + argument_count, the first two read directly
  g.Script("relay",
           " push.v builtin:%argument0\n pushi.e 7\n conv.i.v\n push.v arg:0\n push.v arg:1\n call $digits 4\n"
           " push.v builtin:%argument_count\n add.v.v\n ret.v\n",
           2);
  // join(a, b) = a + b; measure(a, b) = array_length(a) * 10 + string_length(b); size(t, a) = measure(a, t)
  g.Script("join", " push.v builtin:%argument0\n push.v builtin:%argument1\n add.v.v\n ret.v\n", 2);
  g.Script("measure",
           " push.v builtin:%argument0\n call $array_length 1\n pushi.e 10\n mul.v.i\n push.v builtin:%argument1\n"
           " call $string_length 1\n add.v.v\n ret.v\n",
           2);
  g.Script("size", " push.v builtin:%argument0\n push.v builtin:%argument1\n call $measure 2\n ret.v\n", 2);
  // three(a, b, c) = c, called with two
  g.Script("three", " push.v builtin:%argument2\n ret.v\n", 3);
  const auto sum = [](const std::string& into, const std::string& value) {
    return " push.v local:%" + into + "\n" + value + " add.v.v\n pop.v.v local:%" + into + "\n";
  };
  const int create = g.Code(
      "tsl_Object_obj_main_Create_0",
      " pushi.e 0\n pop.v.i local:%s\n pushi.e 5\n pop.v.i local:%j\n push.s \"x\"\n conv.s.v\n pop.v.v local:%w\n"
      " pushi.e 2\n conv.i.v\n pushi.e 1\n pop.v.v local:%a[]\n" +
          // s += digits(i, 2, j, 3) for i < 3: 3759 in all
          Loop("i", 3,
               sum("s", " pushi.e 3\n conv.i.v\n push.v local:%j\n pushi.e 2\n conv.i.v\n push.v local:%i\n"
                        " call $digits 4\n"),
               "dg") +
          Print(g, " push.v local:%s\n") +
          // relay(4, 9): digits(9, 4, 7, 4) + 2
          Print(g, " pushi.e 9\n conv.i.v\n pushi.e 4\n conv.i.v\n call $relay 2\n") +
          // a string made longer through the arguments, three times
          Loop("i", 3, " push.v local:%w\n push.v local:%w\n call $join 2\n pop.v.v local:%w\n", "jn") +
          Print(g, " push.v local:%w\n") +
          // a built-in of pushed arguments, and an array passed on through an argument built-in
          Print(g, " push.v local:%j\n push.v local:%s\n call $max 2\n") +
          Print(g, " push.v local:%a\n push.v local:%w\n call $size 2\n") +
          Print(g, " pushi.e 8\n conv.i.v\n push.v local:%j\n call $three 2\n") +
          Print(g, " push.v local:%s\n push.v local:%never\n push.v local:%j\n call $digits 3\n") +
          Print(g, Text("not reached")) + End(g));
  AddCreate(g.Object("obj_main"), create);
  OneInstanceRoom(g, 0);
  g.Expect({"3759", "9476", "xxxxxxxx", "3759", "28", "undefined"});
  g.ExpectError("Variable <unknown_object>.<unknown variable>(100005, -2147483648) not set before reading it.");
  return g.Build();
}

std::vector<Game> Games() {
  std::vector<Game> games;
  games.push_back(BuiltinCalls());
  games.push_back(PushedArguments());
  games.push_back(ArgumentArithmetic());
  games.push_back(ArgumentReturned());
  // A built-in handed an array, inside a script called in a loop: its error
  // names the built-in, the script and the event.
  {
    GameBuilder g("conf_builtin_error_in_script", false);
    g.Script("first_char", " push.v builtin:%argument0\n call $ord 1\n ret.v\n", 1);
    const int create = g.Code(
        "tsl_Object_obj_main_Create_0",
        " pushi.e 1\n conv.i.v\n pushi.e 0\n pop.v.v local:%a[]\n pushi.e 0\n pop.v.i local:%t\n" +
            Loop("i", 3, " push.s \"x\"\n conv.s.v\n call $first_char 1\n popz.v\n", "ok") + Print(g, Text("before")) +
            " push.v local:%a\n call $first_char 1\n popz.v\n" + Print(g, Text("not reached")) + End(g));
    AddCreate(g.Object("obj_main"), create);
    OneInstanceRoom(g, 0);
    g.Expect({"before"});
    g.ExpectError("ord argument 1 incorrect type (array) expecting a String (QBGS)");
    games.push_back(g.Build());
  }
  // Calls without end, each of an argument built-in plus one and of it
  // pushed twice: the run ends on the stack's overflow.
  {
    GameBuilder g("conf_argument_call_overflow", false);
    g.Script("deeper",
             " push.v builtin:%argument0\n push.v builtin:%argument0\n call $deep 2\n ret.v\n", 1);
    g.Script("deep", " push.v builtin:%argument1\n pushi.e 1\n add.v.i\n call $deeper 1\n ret.v\n", 2);
    const int create = g.Code("tsl_Object_obj_main_Create_0", Print(g, Text("before")) + Int(0) +
                                                                  " call $deeper 1\n popz.v\n" +
                                                                  Print(g, Text("not reached")) + End(g));
    AddCreate(g.Object("obj_main"), create);
    OneInstanceRoom(g, 0);
    g.Expect({"before"});
    g.ExpectError("Stack overflow in tsl_Script_deeper");
    games.push_back(g.Build());
  }
  return games;
}

const Registration kRegistered(&Games);

}  // namespace

}  // namespace bytecodegames
