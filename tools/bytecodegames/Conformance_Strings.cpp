// Games in the shapes a compiler writes, strings: constants pushed, made
// values, stored into locals and appended to a local's string in loops;
// strings in arrays read by computed index and switched on (in the block
// that made them and in a script); built-in string calls in loops over ASCII
// and multi-byte texts; mod by constants of every sign; and the errors these
// shapes meet (a number with a string added, an element index below 0 or past
// the end, a mod by zero, a string's mod).
#include "tools/bytecodegames/GameBuilder.h"

namespace bytecodegames {

namespace {

// The cases of a switch on the string value on top (case tests of kind 3 on
// each constant), each case adding its number to local t; `tag` keeps labels apart.
std::string StringSwitch(const std::vector<std::string>& words, const std::string& tag) {
  std::string out;
  for (size_t k = 0; k < words.size(); ++k)
    out += " dup.v 0\n push.s \"" + words[k] + "\"\n set.v.s 3\n bt " + tag + std::to_string(k) + "\n";
  out += " b " + tag + "_default\n";
  for (size_t k = 0; k < words.size(); ++k)
    out += tag + std::to_string(k) + ":\n push.v local:%t\n pushi.e " + std::to_string(k + 1) +
           "\n add.v.i\n pop.v.v local:%t\n b " + tag + "_end\n";
  return out + tag + "_default:\n push.v local:%t\n pushi.e 100\n add.v.i\n pop.v.v local:%t\n" + tag +
         "_end:\n popz.v\n";
}

Game Strings() {
  GameBuilder g("conf_strings", false);
  // words[k] = the k-th word, made values from the block's constants
  const std::vector<std::string> words = {"apple", "pear", "plum", "fig"};
  std::string fill;
  for (size_t k = 0; k < words.size(); ++k)
    fill += " push.s \"" + words[k] + "\"\n conv.s.v\n pushi.e " + std::to_string(k) + "\n chkindex\n pop.v.v local:%w[]\n";
  // The same switch in a script, whose constants are records of its own block.
  g.Script("tally", " pushi.e 0\n pop.v.i local:%t\n push.v builtin:%argument0\n" + StringSwitch(words, "sc") +
                        " push.v local:%t\n ret.v\n", 1);
  // h = (h * 31 + ord(string_char_at(s, j))) mod 1000003 over the code points of s
  const auto hash = [&](const std::string& text, const std::string& tag) {
    return " push.s \"" + text + "\"\n pop.v.s local:%s\n pushi.e 0\n pop.v.i local:%h\n"
           " pushi.e 1\n pop.v.i local:%j\n" + tag + "_top:\n push.v local:%j\n push.v local:%s\n"
           " call $string_length 1\n set.v.v 2\n bf " + tag + "_done\n"
           " push.v local:%h\n pushi.e 31\n mul.v.i\n push.v local:%j\n push.v local:%s\n"
           " call $string_char_at 2\n call $ord 1\n add.v.v\n push.i 1000003\n mod.v.i\n pop.v.v local:%h\n"
           " push.v local:%j\n pushi.e 1\n add.v.i\n pop.v.v local:%j\n b " + tag + "_top\n" + tag + "_done:\n" +
           Print(g, " push.v local:%h\n");
  };
  const int create = g.Code(
      "tsl_Object_obj_main_Create_0",
      // s = ""; s += "ab" five times; s += "c" once: the local's string grows
      " push.s \"\"\n pop.v.s local:%s\n" + Loop("i", 5, " push.v local:%s\n push.s \"ab\"\n add.v.s\n pop.v.v local:%s\n", "ap") +
          " push.v local:%s\n push.s \"c\"\n add.v.s\n pop.v.v local:%s\n" + Print(g, " push.v local:%s\n") +
          Print(g, " push.v local:%s\n call $string_length 1\n") +
          // a copy taken before the appends keeps its text
          " push.v local:%s\n pop.v.v local:%kept\n push.v local:%s\n push.s \"!\"\n add.v.s\n pop.v.v local:%s\n" +
          Print(g, " push.v local:%kept\n") + Print(g, " push.v local:%s\n") +
          // a constant stored over a number, over a string and over an array
          " pushi.e 7\n pop.v.i local:%u\n push.s \"over a number\"\n pop.v.s local:%u\n" + Print(g, " push.v local:%u\n") +
          " push.s \"over a string\"\n pop.v.s local:%u\n" + Print(g, " push.v local:%u\n") +
          " pushi.e 1\n conv.i.v\n pushi.e 0\n chkindex\n pop.v.v local:%arr[]\n push.s \"over an array\"\n"
          " pop.v.s local:%arr\n" + Print(g, " push.v local:%arr\n") +
          // the same constant twice in the block, and a constant made a value and printed whole
          Print(g, Text("twice")) + Print(g, Text("twice")) +
          // the words switched on by computed index, with continue: t sums the cases met
          fill + " pushi.e 0\n pop.v.i local:%t\n" +
          Loop("i", 10,
               " push.v local:%i\n pushi.e 4\n mod.v.i\n conv.v.i\n chkindex\n push.v local:%w[]\n" +
                   StringSwitch({"apple", "pear", "plum"}, "ws"),
               "wl") +
          Print(g, " push.v local:%t\n") +
          // each word handed to the script's switch; a string made at run time too
          Print(g, " pushi.e 0\n push.v local:%w[]\n call $tally 1\n") +
          Print(g, " pushi.e 3\n push.v local:%w[]\n call $tally 1\n") +
          Print(g, " push.s \"pl\"\n conv.s.v\n push.s \"um\"\n conv.s.v\n add.v.v\n call $tally 1\n") +
          // a string popped from the stack after a case test in a loop
          Loop("i", 3, " pushi.e 1\n push.v local:%w[]\n popz.v\n", "pz") +
          // the hashes of an ASCII text and of one with two- and three-byte code points
          hash("the quick brown fox jumps over the lazy dog", "ha") + hash("h\xC3\xA9llo w\xC3\xB6rld \xE2\x82\xAC!", "hu") +
          Print(g, " push.s \"h\xC3\xA9llo \xE2\x82\xAC\"\n conv.s.v\n call $string_length 1\n") +
          // string_char_at before the start, at the end and past it
          Print(g, " pushi.e 0\n conv.i.v\n push.s \"abc\"\n conv.s.v\n call $string_char_at 2\n") +
          Print(g, " pushi.e 3\n conv.i.v\n push.s \"abc\"\n conv.s.v\n call $string_char_at 2\n") +
          Print(g, " pushi.e 4\n conv.i.v\n push.s \"abc\"\n conv.s.v\n call $string_char_at 2\n") +
          // mod by constants: both signs, a real divisor, a real dividend, a zero result of each sign
          Print(g, " pushi.e 7\n conv.i.v\n pushi.e 3\n mod.v.i\n") +
          Print(g, " pushi.e -7\n conv.i.v\n pushi.e 3\n mod.v.i\n") +
          Print(g, " pushi.e 7\n conv.i.v\n pushi.e -3\n mod.v.i\n") +
          Print(g, " push.d 7.5\n conv.d.v\n pushi.e 2\n mod.v.i\n") +
          Print(g, " pushi.e 7\n conv.i.v\n push.d 2.5\n mod.v.d\n") +
          Print(g, " pushi.e 7\n conv.i.v\n push.d 2.5\n conv.d.v\n mod.v.v\n") +
          // (1 / -0 tells the zero's sign)
          Print(g, " pushi.e 1\n conv.i.v\n pushi.e -6\n conv.i.v\n pushi.e 3\n mod.v.i\n div.v.v\n") +
          Print(g, " pushi.e 1\n conv.i.v\n pushi.e 6\n conv.i.v\n pushi.e -3\n mod.v.i\n div.v.v\n") +
          Print(g, " push.d 5000000000.5\n conv.d.v\n push.i 1000003\n mod.v.i\n") +
          Print(g, " push.d -5000000000\n conv.d.v\n pushi.e 7\n mod.v.i\n") +
          Print(g, " push.d -2147483648\n conv.d.v\n pushi.e 3\n mod.v.i\n") +
          Print(g, " push.i 2147483647\n conv.i.v\n pushi.e -1\n mod.v.i\n") +
          Print(g, " pushi.e -7\n conv.i.v\n pushi.e -3\n mod.v.i\n") +
          Print(g, " push.s \"9\"\n conv.s.v\n pushi.e 4\n mod.v.i\n") + End(g));
  AddCreate(g.Object("obj_main"), create);
  OneInstanceRoom(g, 0);
  g.Expect({"abababababc", "11", "abababababc", "abababababc!", "over a number", "over a string", "over an array",
            "twice", "twice", "215", "1", "4", "3", "579627", "411751", "7", "a", "c", "", "1", "-1", "1", "1.50",
            "2", "2", "-inf", "inf", "985003.50", "-2", "-2", "0", "-1", "1"});
  return g.Build();
}

std::vector<Game> Games() {
  std::vector<Game> games;
  games.push_back(Strings());
  // A string constant appended to a local that holds a number.
  games.push_back(EndsOnError("conf_strings_error_append", " pushi.e 3\n pop.v.i local:%s\n",
                              " push.v local:%s\n push.s \"ab\"\n add.v.s\n pop.v.v local:%s\n",
                              "unable to convert string \"ab\" to float"));
  // A mod by zero.
  games.push_back(EndsOnError("conf_strings_error_mod_zero", "", " pushi.e 5\n conv.i.v\n pushi.e 0\n mod.v.i\n popz.v\n",
                              "DoMod :: Divide by zero"));
  // An element read at an index computed below 0, and one past the end.
  const std::string element = " pushi.e 1\n conv.i.v\n pushi.e 0\n chkindex\n pop.v.v local:%a[]\n";
  games.push_back(EndsOnError("conf_strings_error_index_below", element,
                              " pushi.e 2\n conv.i.v\n pushi.e 3\n sub.v.i\n conv.v.i\n chkindex\n"
                              " push.v local:%a[]\n popz.v\n",
                              "Array index must be positive"));
  games.push_back(EndsOnError(
      "conf_strings_error_index_past", element,
      " pushi.e 2\n conv.i.v\n pushi.e 3\n add.v.i\n conv.v.i\n chkindex\n push.v local:%a[]\n popz.v\n",
      "Push :: Execution Error - Variable Index [5] out of range [1] - -7.<unknown variable>(100000,5)"));
  // The mod of a string that is no number.
  games.push_back(EndsOnError("conf_strings_error_mod_string", "",
                              " push.s \"x\"\n conv.s.v\n pushi.e 2\n mod.v.i\n popz.v\n",
                              "unable to convert string \"x\" to float"));
  return games;
}

const Registration kRegistered(&Games);

}  // namespace

}  // namespace bytecodegames
