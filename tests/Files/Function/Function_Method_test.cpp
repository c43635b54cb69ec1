/*
 * Checks method values, collector controls and access to variables by name against a small loaded
 * game. Function numbers come in two ranges: a row index of the built-in table, or 100000 plus a
 * script index, so 100000 is the first script and 100001 is bar. MethodTest builds the engine
 * state these calls need, in a fixed order, and VariableTest adds the new code format on top.
 * Method objects of one script share its static object, and method objects share a prototype,
 * which must be made afresh once the collector has freed it.
 */
#include <cstring>
#include <string>
#include <vector>

#include "BuiltinTestUtil.h"
#include "Files/Code/Code.h"
#include "Files/Code/GC.h"
#include "Files/Code/QBObject.h"
#include "Files/Code/VariableNames.h"
#include "Platform/GameData.h"
#include "Files/Script/Script.h"
#include "Platform/EngineSettings.h"
#include "support/CompiledGameFixture.h"

namespace {

// The math family over a small compiled game with scripts, and a collector
// with its global object, as the loader leaves them.
class MethodTest : public BuiltinTest {
 protected:
  // The order matters. The data file version is raised before BuiltinTest::SetUp because
  // registration depends on it, and the scripts must be loaded before they are prepared. The
  // collector thread is stopped before its objects are freed, and the global object is made last,
  // since the freeing would take it too.
  void SetUp() override {
    fixture::ResetEngine();
    fixture::Attach();
    m_savedMajor = g_DataFileMajorVersion;
    g_DataFileMajorVersion = 2;  // the collector rows are registered
    BuiltinTest::SetUp();
    // The top bit set on bar's code reference is what later marks its methods with
    // QBOBJECT_FLAG_SCRIPT_METHOD; the first script is loaded without it for contrast.
    ASSERT_TRUE(fixture::LoadScripts({{true, "tsl_Script_foo", fixture::kScriptFoo},
                                      {true, "bar", 0x80000000u | fixture::kScriptBar}}));
    ASSERT_TRUE(Script_Prepare());
    GC_StopThread();
    GC_FreeAllObjects();
    GC_CreateGlobalObject(0);
  }
  // The game pass ends and the thread stops before the objects are freed and the engine is reset.
  // The saved version goes back last so that other tests see the value they started with.
  void TearDown() override {
    BuiltinTest::TearDown();
    GC_EndGamePass();
    GC_StopThread();
    GC_FreeAllObjects();
    fixture::ResetEngine();
    g_DataFileMajorVersion = m_savedMajor;
  }
  // EXPECT_EQ does not stop the test, so a value of the wrong kind gives null here. Callers that
  // go on to use the pointer should assert on it first.
  static CScriptRef* Ref(const RValue& v) {
    EXPECT_EQ(v.Kind(), static_cast<uint32_t>(VALUE_OBJECT));
    return v.Kind() == VALUE_OBJECT ? static_cast<CScriptRef*>(v.pObj) : nullptr;
  }
  // Returns the position in the function table, which is also the number that method takes for a
  // built-in. The first match wins, and -1 means the name is not registered.
  static int32_t RowIndex(const char* name) {
    for (int32_t i = 0; i < Function_GetCount(); ++i)
      if (std::strcmp(Function_GetRow(i)->name, name) == 0) return i;
    return -1;
  }
  int m_savedMajor = 0;
};

TEST_F(MethodTest, MethodOfAScriptId) {
  // An undefined first argument leaves the method unbound, which is why method_get_self gives
  // undefined below.
  RValue m = CallBuiltinNamed("method", {Undef(), Real(100001)});
  CScriptRef* ref = Ref(m);
  ASSERT_NE(ref, nullptr);
  EXPECT_STREQ(ref->m_class, "method");
  EXPECT_STREQ(ref->m_name, "bar");
  // 100001 minus the script base of 100000 is index 1.
  EXPECT_EQ(ref->m_callScript, Script_Get(1));
  EXPECT_NE(ref->m_flags & QBOBJECT_FLAG_SCRIPT_METHOD, 0u);  // the code reference's top bit
  ASSERT_NE(ref->m_prototype, nullptr);
  EXPECT_STREQ(ref->m_prototype->m_class, "[[Method]]");
  EXPECT_NE(ref->m_prototype->FindValue("toString"), nullptr);
  ASSERT_NE(ref->m_staticObject, nullptr);

  EXPECT_EQ(Num(CallBuiltinNamed("is_method", {m})), 1.0);
  EXPECT_EQ(Text(CallBuiltinNamed("typeof", {m})), "method");
  EXPECT_EQ(Text(CallBuiltinNamed("instanceof", {m})), "function");
  // The index lookup reverses the creation and gives back the number that was passed in.
  EXPECT_EQ(Num(CallBuiltinNamed("method_get_index", {m})), 100001.0);
  EXPECT_EQ(CallBuiltinNamed("method_get_self", {m}).Kind(), static_cast<uint32_t>(VALUE_UNDEFINED));

  // A second method of the same script shares its static object and the prototype.
  RValue again = CallBuiltinNamed("method", {Undef(), Real(100001)});
  EXPECT_EQ(Ref(again)->m_staticObject, ref->m_staticObject);
  EXPECT_EQ(Ref(again)->m_prototype, ref->m_prototype);
  // The static object hangs on the script, not on the method object, so it is shared by the
  // methods made from that script, and a different script has its own.
  EXPECT_EQ(Script_Get(1)->m_static, ref->m_staticObject);
  RValue foo = CallBuiltinNamed("method", {Undef(), Real(100000)});
  EXPECT_EQ(Ref(foo)->m_flags & QBOBJECT_FLAG_SCRIPT_METHOD, 0u);
  EXPECT_NE(Ref(foo)->m_staticObject, ref->m_staticObject);
}

TEST_F(MethodTest, MethodOfABuiltInRow) {
  // The row is looked up by name so that the test does not depend on where the other families
  // place it.
  const int32_t randomize = RowIndex("randomize");
  RValue m = CallBuiltinNamed("method", {Undef(), Real(randomize)});
  CScriptRef* ref = Ref(m);
  ASSERT_NE(ref, nullptr);
  // The method keeps the routine and not the row number. Asking for its index has to search the
  // table by routine, so the answer can differ from the number passed in.
  EXPECT_EQ(ref->m_callBuiltin, Function_GetRow(randomize)->routine);
  // Two rows share the routine: the last one answers.
  EXPECT_EQ(Num(CallBuiltinNamed("method_get_index", {m})), RowIndex("randomise"));
}

TEST_F(MethodTest, FunctionArgumentsThatNameNothing) {
  EXPECT_EQ(CallBuiltinNamed("method", {Undef(), Real(-1)}).Kind(), static_cast<uint32_t>(VALUE_UNDEFINED));
  // The low bits name bar, but a bit above the low 24 is set, so the number is refused instead of
  // being masked down to 100001.
  EXPECT_EQ(CallBuiltinNamed("method", {Undef(), Real(0x1000000 | 100001)}).Kind(), static_cast<uint32_t>(VALUE_UNDEFINED));
  // Two scripts are loaded, so 100009 is past the last one. The next number, 99999, is below the
  // script base and past the last built-in row.
  EXPECT_EQ(CallBuiltinNamed("method", {Undef(), Real(100009)}).Kind(), static_cast<uint32_t>(VALUE_UNDEFINED));
  EXPECT_EQ(CallBuiltinNamed("method", {Undef(), Real(99999)}).Kind(), static_cast<uint32_t>(VALUE_UNDEFINED));
  // An object is accepted as a function just when it is a script reference; a plain struct gives
  // undefined here and in method_get_self.
  QBObjectBase* plain = QBObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
  EXPECT_EQ(CallBuiltinNamed("method", {Undef(), ObjectValue(plain)}).Kind(), static_cast<uint32_t>(VALUE_UNDEFINED));
  EXPECT_EQ(CallBuiltinNamed("method_get_index", {Real(3)}).Kind(), static_cast<uint32_t>(VALUE_UNDEFINED));
  EXPECT_EQ(CallBuiltinNamed("method_get_self", {ObjectValue(plain)}).Kind(), static_cast<uint32_t>(VALUE_UNDEFINED));
}

TEST_F(MethodTest, RebindingAFunctionValue) {
  RValue m = CallBuiltinNamed("method", {Undef(), Real(100000)});
  QBObjectBase* st = QBObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
  // Passing an existing method instead of a number keeps its script and binds the result to the
  // struct, whose own pointer comes back as self.
  RValue bound = CallBuiltinNamed("method", {ObjectValue(st), m});
  EXPECT_EQ(Ref(bound)->m_callScript, Script_Get(0));
  RValue self = CallBuiltinNamed("method_get_self", {bound});
  ASSERT_EQ(self.Kind(), static_cast<uint32_t>(VALUE_OBJECT));
  EXPECT_EQ(self.pObj, st);
  EXPECT_EQ(Num(CallBuiltinNamed("method_get_index", {bound})), 100000.0);
}

// Instances bound by id: the instance tests.
TEST_F(MethodTest, InstanceTargetsThatNameNoInstance) {
  // An id in the instance range that finds nothing is an error, while the negative target -16
  // passes without one.
  EXPECT_EQ(REPORTED_ERROR(CallBuiltinNamed("method", {Real(100005), Real(100000)})), "Unable to find instance for id 100005");
  EXPECT_EQ(REPORTED_ERROR(CallBuiltinNamed("method", {Real(-16), Real(100000)})), "<no error>");
}

TEST_F(MethodTest, ThePrototypeIsMadeAgainAfterAGamePass) {
  RValue first = CallBuiltinNamed("method", {Undef(), Real(100000)});
  QBObjectBase* prototype = Ref(first)->m_prototype;
  // The pass ends as the shutdown ends it (its scripts go first), and the
  // next pass loads its scripts again.
  Script_Free();
  GC_EndGamePass();
  // The prototype of the first pass is freed here, so a pointer kept across passes would dangle.
  GC_FreeAllObjects();
  ASSERT_TRUE(fixture::LoadScripts({{true, "tsl_Script_foo", fixture::kScriptFoo},
                                    {true, "bar", 0x80000000u | fixture::kScriptBar}}));
  ASSERT_TRUE(Script_Prepare());
  GC_CreateGlobalObject(0);
  RValue second = CallBuiltinNamed("method", {Undef(), Real(100000)});
  ASSERT_NE(Ref(second), nullptr);
  // Comparing addresses would prove nothing, because freed memory can be handed out again.
  // Liveness and the class name are checked instead.
  EXPECT_TRUE(GC_IsLive(Ref(second)->m_prototype));
  EXPECT_STREQ(Ref(second)->m_prototype->m_class, "[[Method]]");
  (void)prototype;
}

TEST_F(MethodTest, TheGlobalObjectIsAnInstanceOfGlobal) {
  // The global object counts as a struct, yet has its own name in instanceof.
  EXPECT_EQ(Text(CallBuiltinNamed("instanceof", {ObjectValue(g_GlobalObject)})), "global");
  EXPECT_EQ(Num(CallBuiltinNamed("is_struct", {ObjectValue(g_GlobalObject)})), 1.0);
}

TEST_F(MethodTest, CollectorStatistics) {
  // The automatic collection setting is global, so it is saved before gc_enable is tried both ways
  // and restored before the explicit collection.
  const bool saved = g_GCAutoCollect;
  CallBuiltinNamed("gc_enable", {Bool(false)});
  EXPECT_EQ(Num(CallBuiltinNamed("gc_is_enabled")), 0.0);
  CallBuiltinNamed("gc_enable", {Bool(true)});
  EXPECT_EQ(Num(CallBuiltinNamed("gc_is_enabled")), 1.0);
  g_GCAutoCollect = saved;
  CallBuiltinNamed("gc_collect");

  RValue stats = CallBuiltinNamed("gc_get_stats");
  ASSERT_EQ(stats.Kind(), static_cast<uint32_t>(VALUE_OBJECT));
  QBObjectBase* s = stats.pObj;
  for (const char* name : {"objects_touched", "objects_collected", "traversal_time", "collection_time", "gc_frame",
                           "generation_collected"})
    EXPECT_NE(s->FindValue(name), nullptr) << name;
  // Asserted before use, as FindValue gives null for a missing member and the next line
  // dereferences it.
  ASSERT_NE(s->FindValue("num_generations"), nullptr);
  EXPECT_EQ(s->FindValue("num_generations")->val, 4.0);
  RValue* counts = s->FindValue("num_objects_in_generation");
  ASSERT_NE(counts, nullptr);
  ASSERT_EQ(counts->Kind(), static_cast<uint32_t>(VALUE_ARRAY));
  // One entry for each generation, matching the 4 in num_generations.
  ASSERT_EQ(counts->pArray->m_length, 4);
  EXPECT_GE(counts->pArray->m_items[3].val, 1.0);  // the global object lives in generation 3
  // The statistics struct must hold the sole reference; an extra count would keep the array alive
  // after the struct is gone.
  EXPECT_EQ(counts->pArray->m_refCount, 1);
}

// ---------------------------------------------------------------------------
// Variables by name on structs and the global object

class VariableTest : public MethodTest {
 protected:
  // The base set-up runs first, so the scripts are already loaded when the new code format is
  // switched on. TearDown undoes this in reverse, restoring the flag before the engine is reset.
  void SetUp() override {
    MethodTest::SetUp();
    m_savedFormat = g_NewCodeFormat;
    g_NewCodeFormat = true;
  }
  void TearDown() override {
    g_NewCodeFormat = m_savedFormat;
    MethodTest::TearDown();
  }
  bool m_savedFormat = false;
};

TEST_F(VariableTest, StructMembersByName) {
  QBObjectBase* st = QBObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
  RValue s = ObjectValue(st);
  EXPECT_EQ(Num(CallBuiltinNamed("variable_struct_names_count", {s})), 0.0);
  CallBuiltinNamed("variable_struct_set", {s, S("alpha"), Real(1)});
  CallBuiltinNamed("variable_struct_set", {s, S("beta"), S("two")});
  CallBuiltinNamed("variable_instance_set", {s, S("gamma"), Real(3)});  // the same routine
  EXPECT_EQ(Num(CallBuiltinNamed("variable_struct_get", {s, S("alpha")})), 1.0);
  EXPECT_EQ(Text(CallBuiltinNamed("variable_struct_get", {s, S("beta")})), "two");
  // A missing member reads as undefined and raises no error, so variable_struct_exists is the way
  // to tell it from a member that holds undefined.
  EXPECT_EQ(CallBuiltinNamed("variable_struct_get", {s, S("missing")}).Kind(), static_cast<uint32_t>(VALUE_UNDEFINED));
  RValue yes = CallBuiltinNamed("variable_struct_exists", {s, S("gamma")});
  EXPECT_EQ(yes.Kind(), static_cast<uint32_t>(VALUE_BOOL));
  EXPECT_EQ(yes.val, 1.0);
  EXPECT_EQ(Num(CallBuiltinNamed("variable_struct_exists", {s, S("delta")})), 0.0);
  EXPECT_EQ(Num(CallBuiltinNamed("variable_struct_names_count", {s})), 3.0);

  // Names come in the order of the member map.
  RValue names = CallBuiltinNamed("variable_struct_get_names", {s});
  ASSERT_EQ(names.Kind(), static_cast<uint32_t>(VALUE_ARRAY));
  ASSERT_EQ(names.pArray->m_length, 3);
  std::vector<std::string> expected;
  // Capacity counts the slots of the map, not its members, so empty slots are skipped. The
  // expected order is read from the map because it need not be alpha, beta, gamma.
  for (int i = 0; i < st->m_yyvarsMap->Capacity(); ++i)
    if (st->m_yyvarsMap->At(i).InUse())
      expected.push_back(Code_Variable_Name(nullptr, VARIABLE_KIND_SELF, st->m_yyvarsMap->At(i).key));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(TextOf(names.pArray->m_items[i]), expected[size_t(i)]);

  // A member of the prototype is read and seen, but writes go to the struct itself.
  QBObjectBase* proto = QBObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
  proto->AddReal("inherited", 9, 0);
  st->m_prototype = proto;
  EXPECT_EQ(Num(CallBuiltinNamed("variable_struct_get", {s, S("inherited")})), 9.0);
  EXPECT_EQ(Num(CallBuiltinNamed("variable_struct_exists", {s, S("inherited")})), 1.0);
  // The write creates a member on the struct that hides the inherited one: the prototype keeps 9
  // and the struct now reads 10.
  CallBuiltinNamed("variable_struct_set", {s, S("inherited"), Real(10)});
  EXPECT_EQ(proto->FindValue("inherited")->val, 9.0);
  EXPECT_EQ(Num(CallBuiltinNamed("variable_struct_get", {s, S("inherited")})), 10.0);
  // The link was set by hand and is taken off again before the collector tears the objects down.
  st->m_prototype = nullptr;
}

TEST_F(VariableTest, GlobalMembers) {
  // Reading a global that was not set gives undefined and does not create it, as the exists check
  // after it shows.
  EXPECT_EQ(CallBuiltinNamed("variable_global_get", {S("nope_never_set")}).Kind(), static_cast<uint32_t>(VALUE_UNDEFINED));
  EXPECT_EQ(Num(CallBuiltinNamed("variable_global_exists", {S("nope_never_set")})), 0.0);
  CallBuiltinNamed("variable_global_set", {S("g_total"), Real(42)});
  EXPECT_EQ(Num(CallBuiltinNamed("variable_global_get", {S("g_total")})), 42.0);
  EXPECT_EQ(Num(CallBuiltinNamed("variable_global_exists", {S("g_total")})), 1.0);
  // The global object as a target (-5) reads the same members.
  EXPECT_EQ(Num(CallBuiltinNamed("variable_instance_get", {Real(-5), S("g_total")})), 42.0);
  // The same equivalence is checked the other way round: written through target -5, read back as a
  // global.
  CallBuiltinNamed("variable_instance_set", {Real(-5), S("g_other"), Real(7)});
  EXPECT_EQ(Num(CallBuiltinNamed("variable_global_get", {S("g_other")})), 7.0);
}

// Instance targets with instances: the instance tests.
TEST_F(VariableTest, InstanceTargetsThatNameNoInstance) {
  EXPECT_EQ(CallBuiltinNamed("variable_instance_get", {Real(100001), S("x")}).Kind(), static_cast<uint32_t>(VALUE_UNDEFINED));
  // A count of -1 tells a missing instance from one with no variables, which would count 0.
  EXPECT_EQ(Num(CallBuiltinNamed("variable_instance_names_count", {Real(100001)})), -1.0);
  RValue names = CallBuiltinNamed("variable_instance_get_names", {Real(-1)});
  ASSERT_EQ(names.Kind(), static_cast<uint32_t>(VALUE_ARRAY));
  // With no instance to list, the caller still gets an array of length 0, so a script can loop
  // over it without a type check.
  EXPECT_EQ(names.pArray->m_length, 0);
  RValue_Clear(&names);
}

}  // namespace
