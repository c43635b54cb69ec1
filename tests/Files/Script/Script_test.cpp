/*
 * Checks the script table on small chunks made by the fixture: lookups by name, index and id,
 * running a compiled function with arguments, errors and damaged chunks. A script answers to its
 * index or to its index plus 100000, and the tests try both forms. Script_Prepare must follow
 * loading before a script is run or found by its function, since it fills in the compiled entry.
 * Fake script bodies go into fixture::g_Bodies and calls are recorded in fixture::g_Calls, while
 * g_ScriptArgContext carries the running script's arguments and has to be put back after each
 * call, even one that throws.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Script/Script.h"
#include "support/CompiledGameFixture.h"

namespace {

using fixture::ScriptEntry;

class ScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fixture::ResetEngine();
    fixture::Attach();
  }
  void TearDown() override { fixture::ResetEngine(); }
};

RValue Real(double v) {
  RValue r{};
  r.val = v;
  r.kind = VALUE_REAL;
  return r;
}

TEST_F(ScriptTest, EmptyChunkGivesAnEmptyTable) {
  ASSERT_TRUE(fixture::LoadScripts({}));
  EXPECT_EQ(Script_GetCount(), 0);
  // The set covers a plain index, an id and a negative number, none of which may reach into the
  // empty table.
  for (int32_t id : {0, 1, 100000, -1}) {
    EXPECT_STREQ(Script_GetName(id), "<undefined>");
    EXPECT_FALSE(Script_Exists(id));
  }
  EXPECT_EQ(Script_Get(0), nullptr);
  EXPECT_TRUE(Script_Prepare());
}

TEST_F(ScriptTest, LookupsByNameIdAndPrefix) {
  ASSERT_TRUE(fixture::LoadScripts({
      {true, "tsl_Script_foo", fixture::kScriptFoo},
      {false, nullptr, 0},  // a hole
      {true, "bar", fixture::kScriptBar},
      {true, "tsl_Script_foo", fixture::kScriptFoo},
      {true, nullptr, fixture::kScriptBar},  // no name
  }));
  // Holes and nameless entries count too, because an entry's position is its index.
  EXPECT_EQ(Script_GetCount(), 5);
  EXPECT_EQ(Script_Find("tsl_Script_foo"), 3);  // the last of two equal names
  EXPECT_EQ(Script_Find("foo"), -1);            // Script_Find is exact
  EXPECT_EQ(Script_Find("bar"), 2);
  EXPECT_EQ(Script_Find(nullptr), -1);
  // Unlike Script_Find, this one accepts the name without its prefix and returns an id: index 3
  // becomes 100003.
  EXPECT_EQ(Script_FindPrefixed("foo"), 100003);
  EXPECT_EQ(Script_FindPrefixed("bar"), 100002);
  EXPECT_EQ(Script_FindPrefixed("baz"), -1);

  // Entry 1 is a hole and entry 4 merely lacks a name: both read "<undefined>" but only 4 exists,
  // so a name can't tell whether a script is there. 5 and 100005 lie one past the end.
  struct Case {
    int32_t id;
    const char* name;
    bool exists;
  } cases[] = {
      {0, "foo", true},        {100000, "foo", true},        {1, "<undefined>", false},
      {2, "bar", true},        {100002, "bar", true},        {4, "<undefined>", true},
      {5, "<undefined>", false}, {-1, "<undefined>", false}, {100005, "<undefined>", false},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(Script_GetName(c.id), c.name) << c.id;
    EXPECT_EQ(Script_Exists(c.id), c.exists) << c.id;
  }
  EXPECT_STREQ(Script_GetFullName(0), "tsl_Script_foo");
  EXPECT_STREQ(Script_GetFullName(1), "<undefined>");
  EXPECT_STREQ(Script_GetFullName(99), "<undefined>");

  ASSERT_TRUE(Script_Prepare());
  EXPECT_EQ(Script_FindByFunction(fixture::g_Events[fixture::kScriptBar].function), Script_Get(2));
  EXPECT_EQ(Script_FindByFunction(fixture::g_Events[fixture::kRoomCreate].function), nullptr);
  // Entries 0 and 3 share this code; the lookup by code gives the first, while the lookup by name
  // above gives the last.
  EXPECT_EQ(Script_FindByCode(fixture::kScriptFoo), Script_Get(0));
  EXPECT_EQ(Script_FindByCode(fixture::kRoomCreate), nullptr);
  EXPECT_EQ(Script_FindByName("bar"), Script_Get(2));
  EXPECT_EQ(Script_FindByName("nothing"), nullptr);
  EXPECT_STREQ(Script_Get(0)->GetText(), "");
}

TEST_F(ScriptTest, PerformRunsTheCompiledFunctionByIndexOrId) {
  ASSERT_TRUE(fixture::LoadScripts({{true, "a", 0}, {false, nullptr, 0}, {true, "b", 0},
                                    {true, "tsl_Script_foo", fixture::kScriptFoo}}));
  ASSERT_TRUE(Script_Prepare());

  // Static so that the lambda can reach it without a capture; cleared because it keeps its
  // contents if the test is run again in the same process.
  static std::vector<ScriptArgContext> seenContext;
  seenContext.clear();
  fixture::g_Bodies[fixture::kScriptFoo] = [](StackTraceFrame&, CInstance*, CInstance*, RValue* result, int32_t argc,
                                              RValue** args) {
    seenContext.push_back(g_ScriptArgContext);
    double sum = 0;
    for (int32_t i = 0; i < argc; ++i) sum += args[i]->val;
    *result = Real(sum);
  };

  RValue values[] = {Real(1), Real(2), Real(4)};
  ScriptArgs args{3, values};
  RValue callerArgs[1] = {Real(0)};
  // The caller's context is deliberately not empty, so that restoring it can be told apart from
  // merely clearing it.
  g_ScriptArgContext = ScriptArgContext{callerArgs, 1};
  // A made-up address: it is only handed through and compared, and the body below ignores it.
  auto* self = reinterpret_cast<CInstance*>(0x40);

  for (int32_t id : {3, 100003}) {
    fixture::g_Calls.clear();
    RValue result{};
    result.kind = VALUE_UNDEFINED;
    EXPECT_TRUE(Script_Perform(id, self, nullptr, 3, &result, &args));
    ASSERT_EQ(fixture::g_Calls.size(), 1u) << id;
    EXPECT_EQ(fixture::g_Calls[0].code, fixture::kScriptFoo);
    EXPECT_EQ(fixture::g_Calls[0].self, self);
    EXPECT_EQ(fixture::g_Calls[0].args[1], &values[1]);  // pointers to the caller's values
    // The body's sum of the three arguments, 1 + 2 + 4.
    EXPECT_EQ(result.val, 7);
  }
  ASSERT_EQ(seenContext.size(), 2u);
  EXPECT_EQ(seenContext[0].args, values);
  EXPECT_EQ(seenContext[0].count, 3);
  EXPECT_EQ(g_ScriptArgContext.args, callerArgs);  // the caller's context is back
  EXPECT_EQ(g_ScriptArgContext.count, 1);

  // A hole or an id outside the table runs nothing.
  fixture::g_Calls.clear();
  RValue result{};
  result.kind = VALUE_UNDEFINED;
  // 1 and 100001 are the hole in both forms, 4 is one past the last entry, and 200000 would be
  // index 100000.
  for (int32_t id : {1, 100001, 4, -1, 200000})
    EXPECT_FALSE(Script_Perform(id, self, nullptr, 0, &result, nullptr)) << id;
  EXPECT_TRUE(fixture::g_Calls.empty());
  // The context still points at callerArgs, a local about to go out of scope.
  g_ScriptArgContext = ScriptArgContext{};
}

TEST_F(ScriptTest, ArgumentContextIsRestoredWhenAnErrorPasses) {
  ASSERT_TRUE(fixture::LoadScripts({{true, "tsl_Script_foo", fixture::kScriptFoo}}));
  ASSERT_TRUE(Script_Prepare());
  fixture::g_Bodies[fixture::kScriptFoo] = [](StackTraceFrame& frame, CInstance*, CInstance*, RValue*, int32_t,
                                              RValue**) {
    frame.Line(9);
    Error_Report("in the script");
  };
  RValue values[] = {Real(1)};
  ScriptArgs args{1, values};
  RValue result{};
  result.kind = VALUE_UNDEFINED;
  // The report leaves the body as an exception, so the context and the stack trace head checked
  // below must be put back during unwinding.
  EXPECT_THROW(Script_Perform(0, nullptr, nullptr, 1, &result, &args), QBTSLException);
  EXPECT_EQ(g_ScriptArgContext.args, nullptr);
  EXPECT_EQ(g_ScriptArgContext.count, 0);
  EXPECT_EQ(fixture::g_StackTraceHead, nullptr);
  EXPECT_EQ(Error_LastReport().stack.at(0), "tsl_Script_foo (line 9)");
}

TEST_F(ScriptTest, PrepareReportsAScriptWithoutCompiledCode) {
  ASSERT_TRUE(fixture::LoadScripts({{true, "tsl_Script_foo", fixture::kScriptFoo}, {true, "lost", 999}}));
  EXPECT_THROW(Script_Prepare(), QBTSLException);
  EXPECT_STREQ(Error_LastReportText(), "COMPILATION ERROR in Script: lost\n");
  // While this scope is alive the same error is noted instead of thrown, and Script_Prepare
  // returns false; it is declared after the throwing check so as not to swallow that one.
  ErrorSuppressScope tried;
  EXPECT_FALSE(Script_Prepare());
  EXPECT_TRUE(tried.Raised());
}

TEST_F(ScriptTest, CodeReferenceTopBitIsNotPartOfTheIndex) {
  ASSERT_TRUE(fixture::LoadScripts({{true, "bar", 0x80000000u | fixture::kScriptBar}}));
  ASSERT_TRUE(Script_Prepare());
  EXPECT_EQ(Script_Get(0)->m_compiled, &fixture::g_Events[fixture::kScriptBar]);
}

TEST_F(ScriptTest, FindsScriptsThroughTheFunctionLookup) {
  Function_Add("abs", [](RValue*, CInstance*, CInstance*, int32_t, RValue*) {}, 1);
  ASSERT_TRUE(fixture::LoadScripts({{true, "x", 0}, {true, "y", 0}, {true, "abs", fixture::kScriptBar}}));
  int32_t id = -1;
  EXPECT_TRUE(Code_Function_Find("abs", &id));
  // Both a built-in function and script 2 are called "abs"; the result is the script's id, 2 +
  // 100000, so the script wins.
  EXPECT_EQ(id, 100002);
}

TEST_F(ScriptTest, BadChunksAreRefused) {
  size_t offset = 0, size = 0;
  std::vector<uint8_t> good = fixture::BuildScriptData({{true, "one", 0}, {true, "two", 1}}, &offset, &size);
  // A good load first, so that the first refused chunk has a filled table to empty; the later
  // cases start from an empty one.
  ASSERT_TRUE(Script_LoadChunk(good.data(), good.size(), offset, size));
  ASSERT_EQ(Script_GetCount(), 2);

  auto put = [](std::vector<uint8_t>& d, size_t at, uint32_t v) {
    // Lowest byte first: 0x40000000 is stored as 00 00 00 40.
    for (int i = 0; i < 4; ++i) d[at + i] = uint8_t(v >> (8 * i));
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> data;
    size_t offset, size;
  };
  std::vector<Case> cases;
  // Three bytes can't hold even the 4-byte count.
  cases.push_back({"chunk shorter than its count", good, offset, 3});
  cases.push_back({"chunk past the data", good, offset, good.size()});
  {
    Case c{"count larger than the chunk", good, offset, size};
    // At 4 bytes an offset this count needs exactly 2^32 bytes, which wraps to 0 in 32-bit
    // arithmetic, so a size check done in 32 bits would let it through.
    put(c.data, offset, 0x40000000u);
    cases.push_back(c);
  }
  {
    Case c{"entry offset past the data", good, offset, size};
    // Overwrites the first entry's offset, just after the count, with a place that leaves 4 bytes:
    // too few for a name offset and a code reference.
    put(c.data, offset + 4, uint32_t(good.size() - 4));
    cases.push_back(c);
  }
  {
    Case c{"name offset past the data", good, offset, size};
    // Past the count (4 bytes) and the two entry offsets (8 bytes) lies the first entry, which
    // begins with its name offset.
    size_t entry = offset + 4 + 8;
    // So near the top of the 32-bit range that adding 16 already wraps to 0.
    put(c.data, entry, 0xFFFFFFF0u);
    cases.push_back(c);
  }
  {
    Case c{"name without its terminator", good, offset, size};
    c.data.back() = 'x';  // the last name runs to the end of the data
    cases.push_back(c);
  }
  for (Case& c : cases) {
    EXPECT_FALSE(Script_LoadChunk(c.data.data(), c.data.size(), c.offset, c.size)) << c.what;
    EXPECT_EQ(Script_GetCount(), 0) << c.what;
  }
  EXPECT_FALSE(Script_LoadChunk(nullptr, 0, 0, 0));
}

}  // namespace
