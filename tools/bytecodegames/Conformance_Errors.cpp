// Games in the shapes a compiler writes that end on a run-time error: the
// texts a player meets for a variable never set, an array used as a number,
// an object without instances and a variable of an instance that is not there.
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
  // Variables of what a local names (the stack target -9) and of a constant
  // target: an id of no instance, noone, a destroyed instance (self, by its
  // id), a variable the instance never set, and a store by an id of no instance.
  const std::string member = " pushi.e -9\n push.v stk:%n\n popz.v\n";
  const std::string noInstance = "Unable to find any instance for object index '-9' name '<undefined>'";
  games.push_back(EndsOn("conf_error_member_no_instance", " push.i 100099\n pop.v.i local:%o\n push.v local:%o\n" + member,
                         noInstance));
  games.push_back(EndsOn("conf_error_member_noone", " pushi.e -4\n pop.v.i local:%o\n push.v local:%o\n" + member,
                         noInstance));
  games.push_back(EndsOn("conf_error_member_destroyed",
                         " push.v self:%id\n pop.v.v local:%o\n call $instance_destroy 0\n popz.v\n push.v local:%o\n" +
                             member,
                         noInstance));
  games.push_back(EndsOn("conf_error_member_unset",
                         " push.v self:%id\n pop.v.v local:%o\n push.v local:%o\n pushi.e -9\n push.v stk:%nosuch\n"
                         " popz.v\n",
                         "Variable <unknown_object>.nosuch(100001, -2147483648) not set before reading it."));
  games.push_back(EndsOn("conf_error_target_store", Int(2) + " push.i 100099\n pop.v.v stk:%n\n",
                         "Unable to find any instance for object index '100099'"));
  return games;
}

const Registration kRegistered(&Games);

}  // namespace

}  // namespace bytecodegames
