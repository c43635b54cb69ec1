// Games in the shapes a compiler writes that end on a run-time error: the
// texts a player meets for a variable never set, an array used as a number
// and an object without instances.
#include "tools/bytecodegames/GameBuilder.h"

namespace bytecodegames {

namespace {

// n is the first instance variable (100000), a the first local (an array).
const char* const kSetup = " pushi.e 1\n pop.v.i self:%n\n pushi.e 3\n conv.i.v\n pushi.e 0\n pop.v.v local:%a[]\n";

// A game that stops on `error` in `failing`, after the setup.
Game EndsOn(const std::string& name, const std::string& failing, const std::string& error) {
  return EndsOnError(name, kSetup, failing, error);
}

std::vector<Game> Games() {
  std::vector<Game> games;
  // An instance variable never set, named with self's object.
  games.push_back(EndsOn("conf_error_unset", " push.v self:%nosuch\n popz.v\n",
                         "Variable obj_main.nosuch(100001, -2147483648) not set before reading it."));
  // A global never set, read by pushglb.
  games.push_back(EndsOn("conf_error_unset_global", " pushglb %g_none\n popz.v\n",
                         "global variable name 'g_none' index (100001) not set before reading it."));
  // An array compared with a number.
  games.push_back(EndsOn("conf_error_array_less", " push.v local:%a\n pushi.e 1\n set.v.i 1\n popz.b\n",
                         "illegal array use"));
  // An array multiplied: on the left it counts as malformed.
  games.push_back(EndsOn("conf_error_array_mul", " push.v local:%a\n pushi.e 2\n mul.v.i\n popz.v\n",
                         "Variable is malformed"));
  // A variable of an object that has no instance.
  games.push_back(EndsOn("conf_error_no_instance", " pushi.e 1\n push.v stk:%zz\n popz.v\n",
                         "Unable to find any instance for object index '1' name 'obj_empty'"));
  // mod by 0: of a variable and a constant, of a value and a constant, and of two values.
  games.push_back(EndsOn("conf_error_mod_zero", " push.v self:%n\n pushi.e 0\n mod.v.i\n popz.v\n",
                         "DoMod :: Divide by zero"));
  games.push_back(EndsOn("conf_error_mod_value_zero", " push.v self:%n\n pushi.e 2\n mul.v.i\n push.d 0\n mod.v.d\n popz.v\n",
                         "DoMod :: Divide by zero"));
  games.push_back(EndsOn("conf_error_mod_values_zero",
                         " push.d 0.00000000001\n conv.d.v\n pop.v.v self:%z\n push.v self:%n\n push.v self:%z\n"
                         " mod.v.v\n popz.v\n",
                         "DoMod :: Divide by zero"));
  return games;
}

const Registration kRegistered(&Games);

}  // namespace

}  // namespace bytecodegames
