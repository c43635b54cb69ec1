#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Code/Array.h"
#include "Files/Code/CompiledCode.h"
#include "Files/Code/Error.h"
#include "Files/Code/GC.h"
#include "Files/Code/QBObject.h"
#include "Files/Code/RefString.h"
#include "Files/Instance/Instance_Deferred.h"
#include "Files/Script/Script.h"
#include "support/InstanceFixture.h"

namespace {

TEST(CompiledCode, SwitchTablesPickTheFirstEqualCase) {
  RValue text;
  RValue_InitString(&text, "go");
  CompiledSwitchTable table{{RValue_MakeReal(1), 0}, {text, 1}, {RValue_MakeReal(1), 2}, {RValue_MakeReal(3), 2}};
  // The table keeps its own hold on the text: the case still matches below after this value is
  // freed.
  RValue_Free(&text);
  // 1.000001 is within the epsilon of 1, and the first equal case wins, so the result is 0 and not
  // the 2 of the later duplicate.
  EXPECT_EQ(table.Select(RValue_MakeReal(1.000001)), 0);
  EXPECT_EQ(table.Select(RValue_MakeReal(3)), 2);
  // -1 means that no case matched.
  EXPECT_EQ(table.Select(RValue_MakeReal(2)), -1);
  RValue go;
  RValue_InitString(&go, "go");
  EXPECT_EQ(table.Select(go), 1);
  RValue_Free(&go);
}

TEST(CompiledCode, TextServices) {
  bool b = false;
  EXPECT_TRUE(String_ParseBool("TRUE", &b));
  EXPECT_TRUE(b);
  // The return value tells whether the text could be parsed, and the flag holds what it means: 0.4
  // is a valid number that counts as false.
  EXPECT_TRUE(String_ParseBool("0.4", &b));
  EXPECT_FALSE(b);
  EXPECT_FALSE(String_ParseBool("maybe", &b));
  int32_t i = 0;
  EXPECT_TRUE(String_ParseInt32("42abc", &i));
  EXPECT_EQ(i, 42);
  EXPECT_FALSE(String_ParseInt32("abc", &i));
  double d = 0;
  EXPECT_TRUE(String_ParseReal("2.5e1x", &d));
  EXPECT_EQ(d, 25.0);
  // Two nulls give null, while a single null counts as an empty text. Results that are not null
  // belong to the caller, who releases them with MEM_FREE.
  EXPECT_EQ(String_Concat(nullptr, nullptr), nullptr);
  char* s = String_Concat("ab", nullptr);
  EXPECT_STREQ(s, "ab");
  MEM_FREE(s);
  s = String_Concat("ab", "cd");
  EXPECT_STREQ(s, "abcd");
  MEM_FREE(s);
  EXPECT_EQ(StrNLen("abc", 2), 2u);
  EXPECT_EQ(StrNLen("abc", 10), 3u);
  EXPECT_STREQ(VM_GetCallstackText(), "");

  RefString* record = RefString_Make("kept", 4);
  RValue v;
  RValue_InitString(&v, "old");
  // The value gets a new record with the same text, so the caller still owns the one passed in and
  // must release it.
  RValue_SetStringFromRecord(&v, record);
  EXPECT_STREQ(RValue_GetString(&v), "kept");
  EXPECT_NE(v.pRefString, record);
  RValue_Free(&v);
  RefString_Release(record);
}

TEST(CompiledCode, CallingSomethingThatIsNoMethod) {
  RValue result;
  RValue_SetReal(&result, 5);
  RValue method = RValue_MakeReal(-1);
  {
    // Within this scope the error is recorded instead of interrupting the test, so the calls
    // return and result can be checked for its untouched 5.
    ErrorSuppressScope suppress;
    VM_CallMethod(nullptr, nullptr, &result, 0, &method, nullptr);
    EXPECT_STREQ(Error_LastReportText(), "attempting to call invalid function with script index -1");
    RValue undefined;
    RValue_SetUndefined(&undefined);
    VM_CallMethod(nullptr, nullptr, &result, 0, &undefined, nullptr);
    EXPECT_STREQ(Error_LastReportText(), "argument is not a method, unable to call");
  }
  EXPECT_EQ(result.val, 5.0);
}

CInstance* g_calledSelf = nullptr;
int32_t g_calledArgc = -1;
RValue& NativeMethod(CInstance* self, CInstance*, RValue& result, int argc, RValue** args) {
  g_calledSelf = self;
  g_calledArgc = argc;
  // Doubling here and adding 1 in the compiled function make it clear from the result which of the
  // two ran: 21 becomes 42 or 22.
  RValue_SetReal(&result, args[0]->val * 2);
  return result;
}
void CompiledScript(CInstance* self, CInstance*, RValue* result, int32_t argc, RValue** args) {
  g_calledSelf = self;
  g_calledArgc = argc;
  RValue_SetReal(result, args[0]->val + 1);
}

TEST(CompiledCode, MethodValuesUseTheirBoundSelf) {
  auto* ref = new CScriptRef();
  QBObjectBase* bound = QBObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
  RValue method;
  // Clearing all 64 bits first leaves no stray upper half where pointers are narrower.
  method.v64 = 0;
  method.pObj = ref;
  method.flags = 0;
  method.kind = VALUE_OBJECT;
  RValue arg = RValue_MakeReal(21);
  RValue* args[] = {&arg};
  RValue result;
  RValue_Init(&result);
  // This caller is only compared by address and must not be dereferenced.
  auto* caller = reinterpret_cast<CInstance*>(0x1000);

  ref->m_callNative = &NativeMethod;
  VM_CallMethod(caller, nullptr, &result, 1, &method, args);
  EXPECT_EQ(result.val, 42.0);
  // Without a bound self the method runs on the caller. Once one is set below, it takes the
  // caller's place.
  EXPECT_EQ(g_calledSelf, caller);
  ref->m_boundSelf.v64 = 0;
  ref->m_boundSelf.pObj = bound;
  ref->m_boundSelf.kind = VALUE_OBJECT;
  VM_CallMethod(caller, nullptr, &result, 1, &method, args);
  EXPECT_EQ(reinterpret_cast<QBObjectBase*>(g_calledSelf), bound);

  // A script's method value runs the script's compiled function.
  CompiledEventEntry entry{"tsl_Script_twice", &CompiledScript, nullptr};
  CScript script;
  script.m_compiled = &entry;
  // The native function is cleared so that the call goes to the script instead.
  ref->m_callNative = nullptr;
  ref->m_callScript = &script;
  VM_CallMethod(caller, nullptr, &result, 1, &method, args);
  EXPECT_EQ(result.val, 22.0);
  EXPECT_EQ(g_calledArgc, 1);
  // The bound self is reset before ref is freed, because bound is freed by its own call
  // afterwards.
  RValue_Init(&ref->m_boundSelf);
  GC_FreeObject(ref, false);
  GC_FreeObject(bound, false);
}

}  // namespace
