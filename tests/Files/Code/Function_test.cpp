/*
 * Exercises the table of built-in functions and the call that runs them. Rows are added in order,
 * and that order is their index, so the tests can name a row by number when they look it up,
 * rebind it or pass it to Function_CallBuiltin. Recording routines copy what they were given into
 * s_seen, which SetUp renews for each test, and the checks follow once the call is over. A call
 * also marks its row as the running built-in, from which error texts take their name, and restores
 * the previous one on return or exception.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/CompiledGameFixture.h"
#include "Files/Code/CompiledGame.h"
#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Code/RefString.h"
#include "Files/Script/Script.h"

namespace {

// An argc of -1 can't come from a call, so it shows that no recording routine ran. The arguments
// are copied into a vector because the array a routine receives belongs to the call.
struct Seen {
  int32_t argc = -1;
  std::vector<RValue> args;
  std::string running;
  CInstance* self = nullptr;
  CInstance* other = nullptr;
};
Seen s_seen;

// The result is deliberately left unwritten, so a test can see what the call itself put there.
void Record(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
  s_seen.argc = argc;
  s_seen.args.assign(args, args + argc);
  s_seen.running = Function_RunningName();
  s_seen.self = self;
  s_seen.other = other;
}
// The tests compare this routine's address with those of Other and Record to see which one a row
// holds.
void WriteSeven(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  result->val = 7;
  result->kind = VALUE_REAL;
}
void Other(RValue*, CInstance*, CInstance*, int32_t, RValue*) {}

// Reports an argument type error the way argument readers do.
void TypeError(RValue*, CInstance*, CInstance*, int32_t, RValue*) {
  // The name is asked for at the moment of the error, so the text names whichever built-in is
  // running then.
  Error_Report("%s argument %d incorrect type (%s) expecting a Number (VORA)", Function_RunningName(), 1, "string");
}

RValue Real(double v) {
  RValue r{};
  r.val = v;
  r.kind = VALUE_REAL;
  return r;
}

class FunctionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fixture::ResetEngine();
    fixture::Attach();
    s_seen = Seen{};
  }
  void TearDown() override { fixture::ResetEngine(); }
};

TEST_F(FunctionTest, RowsKeepTheirIndicesAsTheTableGrows) {
  std::vector<std::string> names;
  for (int i = 0; i < 1234; ++i) names.push_back("fn_" + std::to_string(i));
  // The expression gives argument counts -1, 0 and 1 in turn, so rows with a variable count are
  // mixed with fixed ones.
  for (int i = 0; i < 300; ++i) Function_Add(names[i].c_str(), &Other, i % 3 - 1);
  for (int i = 300; i < 1234; ++i) Function_Add(names[i].c_str(), &Other, 2);

  ASSERT_EQ(Function_GetCount(), 1234);
  // The probes sit on both sides of 500 and 1000 and at both ends of the table, where a slip while
  // growing would show.
  for (int i : {0, 5, 499, 500, 501, 999, 1000, 1233}) {
    int32_t id = -2;
    EXPECT_TRUE(Code_Function_Find(names[i].c_str(), &id));
    EXPECT_EQ(id, i);
    const char* name = nullptr;
    BuiltinRoutine routine = nullptr;
    int32_t argc = -9;
    Function_GetInfo(i, &name, &routine, &argc);
    EXPECT_STREQ(name, names[i].c_str());
    EXPECT_EQ(routine, &Other);
    // The id field isn't the row's index: it stays -1 for rows added this way, while the lookup
    // returns the position.
    EXPECT_EQ(Function_GetRow(i)->id, -1);
  }
  // Growth moved the rows but kept their contents.
  const char* again = nullptr;
  // Outputs the caller doesn't want may be null.
  Function_GetInfo(5, &again, nullptr, nullptr);
  EXPECT_STREQ(again, "fn_5");

  // Outside the table the outputs are left alone.
  const char* name = "kept";
  BuiltinRoutine routine = &WriteSeven;
  int32_t argc = 42;
  // The last valid index is 1233, so 1234 is the first one past the end.
  for (int32_t bad : {-1, 1234, 100000}) {
    Function_GetInfo(bad, &name, &routine, &argc);
    EXPECT_STREQ(name, "kept");
    EXPECT_EQ(routine, &WriteSeven);
    EXPECT_EQ(argc, 42);
    EXPECT_EQ(Function_GetRow(bad), nullptr);
  }
}

TEST_F(FunctionTest, LongNamesAreCutToTheNameField) {
  std::string longName(100, 'x');
  Function_Add(longName.c_str(), &Other, 0);
  // The last byte of the field is kept for the terminator, so a name of 100 characters loses its
  // tail.
  EXPECT_EQ(std::strlen(Function_GetRow(0)->name), size_t(BUILTIN_NAME_SIZE - 1));
}

TEST_F(FunctionTest, FindGivesScriptsThenExtensionsThenBuiltins) {
  Function_Add("abs", &Other, 1);
  Function_Add("dup", &Other, 1);
  Function_Add("dup", &WriteSeven, 1);
  Function_Add("ext_fn", &Other, 1);
  ASSERT_TRUE(fixture::LoadScripts({{true, "first", 0}, {true, "abs", 1}}));
  // The finder returns the extension's own index, or -1 for a miss, which lets the search go on to
  // the built-ins.
  Function_SetExtensionFind([](const char* name) -> int32_t { return std::strcmp(name, "ext_fn") == 0 ? 7 : -1; });

  struct Case {
    const char* name;
    bool found;
    int32_t id;
  } cases[] = {
      {"abs", true, 100001},     // a script hides the built-in of its name
      {"first", true, 100000},
      {"ext_fn", true, 500007},  // extension before built-in
      {"dup", true, 1},          // the first row of a name wins
      {"Abs", false, -1},        // exact, case-sensitive
      {"", false, -1},
      {nullptr, false, -1},
      {"missing", false, -1},
  };
  for (const Case& c : cases) {
    // The starting value is no possible answer here, so a miss has to write -1 over it to pass.
    int32_t id = 12345;
    EXPECT_EQ(Code_Function_Find(c.name, &id), c.found) << (c.name ? c.name : "(null)");
    EXPECT_EQ(id, c.id) << (c.name ? c.name : "(null)");
  }
}

TEST_F(FunctionTest, ReplaceRebindsOnlyTheFirstRowOfTheName) {
  Function_Add("dup", &Other, 1);
  Function_Add("dup", &Other, 2);
  Function_Replace("dup", &WriteSeven);
  // A name that isn't in the table is ignored, and no row is added for it.
  Function_Replace("nobody", &WriteSeven);
  EXPECT_EQ(Function_GetRow(0)->routine, &WriteSeven);
  EXPECT_EQ(Function_GetRow(1)->routine, &Other);
  // Only the routine is exchanged; the name and the argument count stay as they were registered.
  EXPECT_EQ(Function_GetRow(0)->argCount, 1);
  EXPECT_STREQ(Function_GetRow(0)->name, "dup");
}

TEST_F(FunctionTest, ReleaseModeSwapsTheSwitchableRowsAndPutsThemBack) {
  Function_Add("ds_grid_get", &Record, 3);
  Function_Add("vertex_colour", &Record, 3);
  Function_Add("vertex_color", &Record, 3);
  // These calls add no rows. They register a second routine for a name already in the table, and
  // the switch below chooses between the two.
  Function_AddUnguarded("ds_grid_get", &WriteSeven);
  Function_AddUnguarded("vertex_colour", &WriteSeven);
  Function_AddUnguarded("vertex_color", &WriteSeven);

  SetReleaseMode(false);
  EXPECT_EQ(g_GuardedBuiltins, 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Function_GetRow(i)->routine, &WriteSeven);
  // Getting Record back shows that the guarded routine is remembered while the other one is in its
  // row.
  SetReleaseMode(true);
  EXPECT_EQ(g_GuardedBuiltins, 1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Function_GetRow(i)->routine, &Record);
}

TEST_F(FunctionTest, CallCopiesArgumentsAndSetsTheRunningRow) {
  // This row takes index 0, so the routine under test sits at 1 and a call that mixed up the index
  // would not reach it.
  Function_Add("first", &Other, 0);
  Function_Add("record", &Record, -1);
  RValue a = Real(1.5), b = Real(-2);
  RValue* args[] = {&a, &b};
  // The 99 must be gone afterwards: the call clears the result before the routine runs, and Record
  // doesn't write it.
  RValue result = Real(99);
  auto* self = reinterpret_cast<CInstance*>(0x1000);
  auto* other = reinterpret_cast<CInstance*>(0x2000);

  EXPECT_EQ(Function_CallBuiltin(self, other, &result, 2, 1, args), &result);
  EXPECT_EQ(s_seen.argc, 2);
  ASSERT_EQ(s_seen.args.size(), 2u);
  EXPECT_EQ(s_seen.args[0].val, 1.5);
  EXPECT_EQ(s_seen.args[1].val, -2);
  EXPECT_EQ(s_seen.running, "record");
  EXPECT_EQ(s_seen.self, self);
  EXPECT_EQ(s_seen.other, other);
  EXPECT_EQ(result.Kind(), uint32_t(VALUE_UNDEFINED));  // the old content was released
  EXPECT_EQ(g_RunningBuiltin, nullptr);

  // Zero arguments: argc 0, and the result stays undefined unless written.
  EXPECT_EQ(Function_CallBuiltin(self, other, &result, 0, 1, nullptr), &result);
  EXPECT_EQ(s_seen.argc, 0);
  EXPECT_EQ(result.Kind(), uint32_t(VALUE_UNDEFINED));

  // More arguments than the call keeps on its own stack.
  std::vector<RValue> many(40);
  std::vector<RValue*> pointers;
  for (int i = 0; i < 40; ++i) {
    many[i] = Real(i);
    pointers.push_back(&many[i]);
  }
  Function_CallBuiltin(self, other, &result, 40, 1, pointers.data());
  ASSERT_EQ(s_seen.args.size(), 40u);
  EXPECT_EQ(s_seen.args[39].val, 39);
}

// Reads its registered three arguments whatever the call passed.
void RecordThree(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
  s_seen.argc = argc;
  s_seen.args.assign(args, args + 3);
}

TEST_F(FunctionTest, MissingArgumentsReadAsUndefined) {
  Function_Add("three", &RecordThree, 3);
  RValue a = Real(4);
  RValue* args[] = {&a};
  RValue result = Real(0);
  // The row is registered with three arguments and the call passes one. The array is filled up to
  // the registered count, so reading three is allowed, yet argc still says 1.
  Function_CallBuiltin(nullptr, nullptr, &result, 1, 0, args);
  EXPECT_EQ(s_seen.argc, 1);
  EXPECT_EQ(s_seen.args[0].val, 4);
  EXPECT_EQ(s_seen.args[1].Kind(), uint32_t(VALUE_UNDEFINED));
  EXPECT_EQ(s_seen.args[2].Kind(), uint32_t(VALUE_UNDEFINED));
}

TEST_F(FunctionTest, UnresolvedIndexIsRefusedNotCalled) {
  Function_Add("record", &Record, 0);
  RValue result = Real(5);
  // Row 0 is the only one, so index 1 is just past the end; the others are negative and far
  // outside.
  for (int32_t bad : {-1, 1, 1 << 30}) {
    s_seen = Seen{};
    try {
      Function_CallBuiltin(nullptr, nullptr, &result, 0, bad, nullptr);
      ADD_FAILURE() << "no error for index " << bad;
    } catch (const QBTSLException&) {
    }
    EXPECT_EQ(s_seen.argc, -1);
    EXPECT_NE(std::string(Error_LastReportText()).find("outside the built-in table"), std::string::npos);
  }
  // Suppressed: nothing runs, the result is untouched and the error is raised.
  {
    ErrorSuppressScope tried;
    // Inside the scope the report returns instead of throwing, so the call has to come back by
    // itself, with its usual return value.
    EXPECT_EQ(Function_CallBuiltin(nullptr, nullptr, &result, 0, -1, nullptr), &result);
    EXPECT_TRUE(tried.Raised());
  }
  // The refusals come before the result is cleared, so the 5 has survived all four calls.
  EXPECT_EQ(result.val, 5);
  EXPECT_EQ(s_seen.argc, -1);
}

TEST_F(FunctionTest, ArgumentErrorNamesTheInnermostBuiltinAndTheOuterComesBack) {
  // outer -> script (compiled) -> inner, which reports a type error.
  Function_Add("outer", &Record, 0);
  Function_Add("inner", &TypeError, 1);
  ASSERT_TRUE(fixture::LoadScripts({{true, "tsl_Script_foo", fixture::kScriptFoo}}));
  ASSERT_TRUE(Script_Prepare());
  std::string namedAfter;
  fixture::g_Bodies[fixture::kScriptFoo] = [&](StackTraceFrame&, CInstance*, CInstance*, RValue*, int32_t,
                                               RValue**) {
    RValue r{};
    r.kind = VALUE_UNDEFINED;
    try {
      // Index 1 is "inner". The error is caught inside the script body, so the script and the
      // outer built-in go on normally.
      Function_CallBuiltin(nullptr, nullptr, &r, 0, 1, nullptr);
    } catch (const QBTSLException&) {
      namedAfter = Function_RunningName();
    }
  };
  // The routine is swapped in here because it must start script 0, and it reads the running name
  // after that script has returned.
  Function_Replace("outer", [](RValue* result, CInstance* self, CInstance* other, int32_t, RValue*) {
    Script_Perform(0, self, other, 0, result, nullptr);
    s_seen.running = Function_RunningName();
  });
  RValue result{};
  result.kind = VALUE_UNDEFINED;
  Function_CallBuiltin(nullptr, nullptr, &result, 0, 0, nullptr);
  EXPECT_STREQ(Error_LastReportText(), "inner argument 1 incorrect type (string) expecting a Number (VORA)");
  EXPECT_EQ(namedAfter, "outer");  // restored as the exception left the inner call
  EXPECT_EQ(s_seen.running, "outer");
  EXPECT_EQ(g_RunningBuiltin, nullptr);
}

TEST_F(FunctionTest, ArgumentReadersNameTheCalledBuiltin) {
  Function_Add("string_length", [](RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    // Arg_GetReal counts from 0 while the message counts from 1, so index 0 is reported as
    // "argument 1".
    RValue_SetReal(result, Arg_GetReal(args, 0));
  }, 1);
  RValue text;
  RValue_SetUndefined(&text);
  RValue_SetString(&text, "abc");
  RValue* args[] = {&text};
  RValue result;
  // The call releases the old content of the result, so it needs a valid kind beforehand; a plain
  // RValue declaration doesn't give it one here.
  RValue_SetUndefined(&result);
  EXPECT_THROW(Function_CallBuiltin(nullptr, nullptr, &result, 1, 0, args), QBTSLException);
  EXPECT_EQ(std::string(Error_LastReportText()).rfind("string_length argument 1 incorrect type", 0), 0u)
      << Error_LastReportText();
  EXPECT_EQ(g_RunningBuiltinName, nullptr);
  RValue_Clear(&text);
}

}  // namespace
