// The internal built-ins: their registration, and the small ones that the
// other Parts' tests do not reach.
#include <cstring>

#include "Files/Code/Array.h"
#include "Files/Code/Code.h"
#include "JSFixture.h"
#include "Platform/Console.h"
#include "support/CaptureConsole.h"

namespace {

// Runs the internal built-ins by their registered names and checks both the kind and the payload
// of what comes back. Most tests go through CallRow, passing self and other where the routine
// depends on them. The delete test finds the row and calls its routine itself, because it has to
// watch its own argument change. The statics test first prepares shared state, the code of script
// 0 and the current VM frame, since the routine reads its parent and child from there.
class JSInternalsTest : public JSTest {};

// Position matters as well as content: entry i here is compared with registered row i, so a
// built-in added in the middle of the registration has to be added at the same place in this
// table.
TEST_F(JSInternalsTest, RegisteredInOrderWithTheirCounts) {
  const std::pair<const char*, int32_t> rows[] = {
      {"$PRINT", 1},           {"$FAIL", 1},           {"$ERROR", 1},        {"ERROR", 1},
      {"testFailed", 1},       {"@@typeof@@", 1},      {"@@new@@", 1},       {"@@delete@@", 1},
      {"@@try_hook@@", 2},     {"@@try_unhook@@", 0},  {"exception_unhandled_handler", 1},
      {"@@throw@@", 1},        {"@@finish_catch@@", 0}, {"@@finish_finally@@", 0}, {"@@script_ref@@", 0},
      {"@@instanceof@@", 2},   {"@@This@@", 0},        {"@@Null@@", 0},      {"@@NullObject@@", 0},
      {"@@Other@@", 0},        {"@@Global@@", 0},      {"@@GetInstance@@", 1}, {"@@GlobalScope@@", 0},
      {"@@NewTSLArray@@", 0},  {"@@NewArray@@", 0},    {"@@NewObject@@", 0}, {"@@NewTSLObject@@", 0},
      {"@@NewProperty@@", 0},  {"@@CopyStatic@@", 1},  {"@@ForInIterator@@", 0},
      {"@@ForInIteratorGetNext@@", 0}, {"@@ForInIteratorDelete@@", 0},
  };
  // Fatal on a mismatch, because the loop below indexes rows by the registered count and would
  // read past the table if that count were larger.
  ASSERT_EQ(Function_GetCount(), int32_t(std::size(rows)));
  for (int32_t i = 0; i < Function_GetCount(); ++i) {
    EXPECT_STREQ(Function_GetRow(i)->name, rows[i].first);
    EXPECT_EQ(Function_GetRow(i)->argCount, rows[i].second) << rows[i].first;
  }
  // The failing test-harness rows share one routine.
  EXPECT_EQ(Function_GetRow(1)->routine, Function_GetRow(4)->routine);
}

TEST_F(JSInternalsTest, TypeOf) {
  RValue function = Fn(nullptr);
  // The three numeric kinds share one name, and unset reads like undefined. For the object kind
  // the payload decides: a function object gives "function", while a null pointer still gives
  // "object". A kind with no script name falls through to "[[unknown]]".
  const std::pair<RValue, const char*> cases[] = {
      {Real(1), "number"},         {I32(1), "number"},        {I64(1), "number"},
      {S("s"), "string"},          {Undef(), "undefined"},    {Unset(), "undefined"},
      {function, "function"},      {ObjectValue(NewObject()), "object"}, {ObjectValue(nullptr), "object"},
      {OfKind(VALUE_NULL), "object"}, {Bool(false), "boolean"}, {OfKind(VALUE_PTR), "[[unknown]]"},
  };
  for (const auto& [value, name] : cases) EXPECT_EQ(Text(CallRow("@@typeof@@", {value})), name);
}

TEST_F(JSInternalsTest, SelfOtherNullAndGlobal) {
  QBObjectBase* self = NewObject();
  QBObjectBase* other = NewObject();
  // The routines take instances, so plain objects are cast. Only the identity of the pointer is
  // compared here.
  auto* s = reinterpret_cast<CInstance*>(self);
  auto* o = reinterpret_cast<CInstance*>(other);
  RValue r = CallRow("@@This@@", {}, s, o);
  EXPECT_EQ(r.Kind(), uint32_t(VALUE_OBJECT));
  EXPECT_EQ(r.pObj, self);
  EXPECT_EQ(CallRow("@@Other@@", {}, s, o).pObj, other);
  EXPECT_EQ(CallRow("@@Global@@", {}).pObj, g_GlobalObject);
  EXPECT_EQ(CallRow("@@GlobalScope@@", {}).pObj, g_GlobalObject);
  EXPECT_EQ(CallRow("@@Null@@", {}).Kind(), uint32_t(VALUE_NULL));
  RValue none = CallRow("@@NullObject@@", {});
  // Unlike @@Null@@, this result has the object kind with a null pointer inside, so code that
  // checks only the kind must still test pObj.
  EXPECT_EQ(none.Kind(), uint32_t(VALUE_OBJECT));
  EXPECT_EQ(none.pObj, nullptr);
  EXPECT_EQ(CallRow("@@GetInstance@@", {Real(-5)}).pObj, g_GlobalObject);
}

TEST_F(JSInternalsTest, NewObjectNewPropertyAndNewTSLArray) {
  // Arguments are read as name and value pairs from the left: a=1, b="two", a=3, and then "odd",
  // which has no partner and so becomes undefined.
  RValue o = CallRow("@@NewObject@@", {S("a"), Real(1), S("b"), S("two"), S("a"), Real(3), S("odd")});
  ASSERT_EQ(o.Kind(), uint32_t(VALUE_OBJECT));
  EXPECT_EQ(Get(o.pObj, "a").val, 3.0);  // the second value of a repeated name
  EXPECT_EQ(Text(Get(o.pObj, "b")), "two");
  EXPECT_EQ(Get(o.pObj, "odd").Kind(), uint32_t(VALUE_UNDEFINED));
  RValue flags;
  JS_GetOwnProperty(o.pObj, &flags, "b");
  EXPECT_EQ(flags.flags, PROPERTY_ASSIGNED);

  RValue setter = Fn(nullptr), getter = Fn(nullptr);
  RValue accessor = CallRow("@@NewProperty@@", {setter, getter});
  ASSERT_TRUE(JS_IsAccessorValue(&accessor));
  // The setter is passed first but ends up in slot 1, with the getter in slot 0.
  EXPECT_EQ(JS_FindInternalSlot(accessor.pObj, 0)->pObj, getter.pObj);
  // The slot keeps the function's pointer but carries the accessor kind instead of the object
  // kind.
  EXPECT_EQ(JS_FindInternalSlot(accessor.pObj, 0)->Kind(), uint32_t(VALUE_ACCESSOR));
  EXPECT_EQ(JS_FindInternalSlot(accessor.pObj, 1)->pObj, setter.pObj);

  RValue array = CallRow("@@NewTSLArray@@", {Real(1), S("x")});
  ASSERT_EQ(array.Kind(), uint32_t(VALUE_ARRAY));
  EXPECT_EQ(array.pArray->m_length, 2);
  EXPECT_EQ(array.pArray->m_refCount, 1);
  EXPECT_EQ(Text(array.pArray->m_items[1]), "x");
}

TEST_F(JSInternalsTest, DeleteReleasesItsArgumentInPlace) {
  RValue text = Str("gone");
  RValue copy = text;
  RefString_AddRef(copy.pRefString);  // held here too, so the release can be seen
  RValue result;
  RValue_SetUndefined(&result);
  int32_t id = -1;
  ASSERT_TRUE(Code_Function_Find("@@delete@@", &id));
  // The routine gets the address of text itself, so its change to undefined can be seen in the
  // caller's variable.
  Function_GetRow(id)->routine(&result, nullptr, nullptr, 1, &text);
  EXPECT_EQ(text.Kind(), uint32_t(VALUE_UNDEFINED));
  // The count went from 1 to 2 with the extra reference, and the routine's release brings it back
  // to 1. Only copy still owes a release, because text no longer holds the string.
  EXPECT_EQ(copy.pRefString->m_refCount, 1);
  RValue_Free(&copy);
}

TEST_F(JSInternalsTest, PrintAndFail) {
  CaptureConsole capture(&g_ReleaseConsole);
  // The percent sign shows that the message is printed as data and not used as a format string.
  // The "%s" in the failure messages below does the same for the error path.
  CallRow("$PRINT", {S("100% plain")});
  EXPECT_EQ(capture.text, "100% plain");
  for (const char* name : {"$FAIL", "$ERROR", "ERROR", "testFailed"})
    EXPECT_EQ(REPORTED_ERROR(CallRow(name, {S("failed %s")})), "failed %s") << name;
}

TEST_F(JSInternalsTest, CopyStaticCopiesTheParentsStaticsOnce) {
  CCode parentCode(0, false), childCode(1, false);
  parentCode.m_static = NewObject();
  childCode.m_static = NewObject();
  Define(parentCode.m_static, "count", Real(3), PROPERTY_ASSIGNED);
  Script_Get(0)->m_code = &parentCode;
  TestFrame f;
  // The child's code comes from the current frame, whereas the parent is named by the argument:
  // 100000 leads to the code set on script 0.
  f.frame.code = &childCode;
  g_VMCurrentFrame = &f.frame;

  QBObjectBase* self = NewObject();
  CallRow("@@CopyStatic@@", {Real(100000)}, reinterpret_cast<CInstance*>(self));
  EXPECT_EQ(self->m_prototype, childCode.m_static);
  EXPECT_EQ(Get(childCode.m_static, "count").val, 3.0);

  // Once the statics are marked as set up, a second run changes nothing.
  RValue marker = Real(1);
  JS_StoreSlot(childCode.m_static, childCode.m_static->FindOrAllocSlot(-1), &marker, 0);
  QBObjectBase* second = NewObject();
  CallRow("@@CopyStatic@@", {Real(100000)}, reinterpret_cast<CInstance*>(second));
  // The marked case leaves before the prototype is linked as well, so an instance handed in on a
  // later run keeps the null prototype it had.
  EXPECT_EQ(second->m_prototype, nullptr);
  // parentCode lives on this test's stack, so script 0 must not keep its address after the test
  // returns.
  Script_Get(0)->m_code = nullptr;
}

}  // namespace
