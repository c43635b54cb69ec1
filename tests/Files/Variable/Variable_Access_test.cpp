/*
 * Reads and writes variables through the target-based calls, the object-based calls and the
 * interpreter's wrappers, and checks which instances each target reaches. User variables live in
 * slots of the instance or struct, while built-in ids on an instance go through accessors to its
 * fields. Tests often set or inspect the slots directly, so that a read is checked without relying
 * on a write and the other way round. Failing calls run inside ReportOf, which suppresses errors
 * and returns the report's text for comparison.
 */
#include <gtest/gtest.h>

#include "Files/Code/GC.h"
#include "Files/Code/QBObject.h"
#include "Files/Instance/Instance_Deferred.h"
#include "Files/Javascript/Javascript_Convert.h"
#include "Files/Javascript/Javascript_Object.h"
#include "tests/Files/Variable/VariableTestUtil.h"

namespace {

constexpr int32_t kScore = 100003;  // a user variable id

// Objects: 0 "parent", 1 "child" of parent, 2 "other".
class VariableAccess : public VariableFixture {
 protected:
  void SetUp() override {
    VariableFixture::SetUp();
    AddObject(0, "parent");
    AddObject(1, "child", 0);
    AddObject(2, "other");
    Link();
  }
  // Fills the slot directly, creating it if needed, without going through the variable routines
  // under test.
  static void SetSlot(CInstance* inst, int32_t id, double d) { RValue_SetReal(inst->GetSlot(id), d); }
  // Gives -999, a value that no test stores, when the slot is missing or does not hold a real.
  // FindSlot creates nothing, so looking does not change the instance.
  static double Slot(CInstance* inst, int32_t id) {
    RValue* v = inst->FindSlot(id);
    return v && v->Kind() == VALUE_REAL ? v->val : -999;
  }
};

TEST_F(VariableAccess, AllInstancesReadsTheLastInRoomOrder) {
  CInstance* a = m_room->CreateInstance(0, 0, 0);
  // The instances belong to three different objects, so the result depends on the order in the
  // room and not on the object.
  CInstance* b = m_room->CreateInstance(0, 0, 2);
  CInstance* c = m_room->CreateInstance(0, 0, 1);
  SetSlot(a, kScore, 1);
  SetSlot(b, kScore, 2);
  SetSlot(c, kScore, 3);
  RValue r;
  RValue_Init(&r);
  ASSERT_TRUE(Variable_GetValue(VARIABLE_TARGET_ALL, kScore, VARIABLE_NO_INDEX, &r, false, false));
  EXPECT_EQ(r.val, 3.0);
  // A deleted last instance is skipped.
  c->m_instFlags |= INSTANCE_FLAG_DELETED;
  ASSERT_TRUE(Variable_GetValue(VARIABLE_TARGET_ALL, kScore, VARIABLE_NO_INDEX, &r, false, false));
  EXPECT_EQ(r.val, 2.0);
}

TEST_F(VariableAccess, ObjectIndexWriteReachesChildrenButNotDeactivated) {
  CInstance* p = m_room->CreateInstance(0, 0, 0);
  CInstance* c1 = m_room->CreateInstance(0, 0, 1);
  CInstance* c2 = m_room->CreateInstance(0, 0, 1);
  CInstance* o = m_room->CreateInstance(0, 0, 2);
  // c2 would be reached as a child of object 0. Deactivation alone keeps it out, while o is left
  // out because its object is unrelated.
  c2->SetDeactivated(true);
  RValue v = RValue_MakeReal(7);
  EXPECT_TRUE(Variable_SetValue(0, kScore, VARIABLE_NO_INDEX, &v));
  EXPECT_EQ(Slot(p, kScore), 7);
  EXPECT_EQ(Slot(c1, kScore), 7);
  EXPECT_EQ(Slot(c2, kScore), -999);
  EXPECT_EQ(Slot(o, kScore), -999);
  // An instance changed into the object this frame is written too, once.
  Instance_RecordObjectChange(o);
  // Assigning the field by hand puts o in no other instance list; the recorded change is what the
  // write by object index can go by.
  o->m_objectIndex = 0;
  v = RValue_MakeReal(8);
  EXPECT_TRUE(Variable_SetValue(0, kScore, VARIABLE_NO_INDEX, &v));
  EXPECT_EQ(Slot(o, kScore), 8);
  // Reading by object index takes the first live instance.
  SetSlot(p, kScore, 41);
  RValue r;
  RValue_Init(&r);
  ASSERT_TRUE(Variable_GetValue(0, kScore, VARIABLE_NO_INDEX, &r, false, false));
  EXPECT_EQ(r.val, 41.0);
  // By instance id; a missing id is written as nothing and still succeeds.
  ASSERT_TRUE(Variable_GetValue(c1->m_id, kScore, VARIABLE_NO_INDEX, &r, false, false));
  // The 8 comes from the second write to the whole object. The 41 was put into p's slot alone, so
  // the two reads cannot be mixed up.
  EXPECT_EQ(r.val, 8.0);
  EXPECT_TRUE(Variable_SetValue(999999, kScore, VARIABLE_NO_INDEX, &v));
}

TEST_F(VariableAccess, OtherTargetsGiveFalse) {
  // An instance exists, so the failures come from the targets and not from an empty room.
  m_room->CreateInstance(0, 0, 0);
  RValue v = RValue_MakeReal(1);
  RValue r;
  RValue_Init(&r);
  // The list leaves out -3, which is VARIABLE_TARGET_ALL and does succeed when there are
  // instances.
  for (int32_t target : {-1, -2, -4, -5, -7, -100}) {
    EXPECT_FALSE(Variable_SetValue(target, kScore, VARIABLE_NO_INDEX, &v)) << target;
    EXPECT_FALSE(Variable_GetValue(target, kScore, VARIABLE_NO_INDEX, &r, false, false)) << target;
  }
}

TEST_F(VariableAccess, FailedReadsReportWhatWentWrong) {
  CInstance* p = m_room->CreateInstance(0, 0, 0);
  RValue r;
  RValue_Init(&r);
  // Two different failures: object 2 has no instance at all, whereas object 0 has one that was
  // never given the variable. The second report prints the id and then VARIABLE_NO_INDEX as a
  // number.
  EXPECT_EQ(ReportOf([&] { Variable_GetValue(2, kScore, VARIABLE_NO_INDEX, &r, false, false); }),
            "Unable to find any instance for object index '2' name 'other'");
  EXPECT_EQ(ReportOf([&] { Variable_GetValue(0, kScore, VARIABLE_NO_INDEX, &r, false, false); }),
            "Variable Get 0 (100003, -2147483648)");
  // An element past the end of an array.
  RValue element = RValue_MakeReal(5);
  // Writing element 1 turns the variable into an array of two elements, 0 and 1, which is why the
  // report for element 4 names a range of 2.
  ASSERT_TRUE(Variable_SetValue(0, kScore, 1, &element));
  EXPECT_EQ(ReportOf([&] { Variable_GetValue(p->m_id, kScore, 4, &r, false, false); }),
            "Variable Index [4] out of range [2] - " + std::to_string(p->m_id) + ".100003(100003,4)");
  EXPECT_EQ(ReportOf([&] { Instance_FindForObject(2); }),
            "Unable to find any instance for object index '2' name 'other'");
  // No object 50 was added, so there is no name to print, unlike object 2 above.
  EXPECT_EQ(ReportOf([&] { Instance_FindForObject(50); }),
            "Unable to find any instance for object index '50' name '(null)'");
  EXPECT_EQ(Instance_FindForObject(0), p);
}

TEST_F(VariableAccess, StructsReadThroughTheirPrototypeAndKeepBuiltInNamesAsMembers) {
  QBObjectBase* proto = QBObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
  QBObjectBase* st = QBObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
  st->m_prototype = proto;
  // The value is stored on the prototype alone, so the 12 read through st can only have come from
  // there.
  RValue_SetReal(proto->GetSlot(kScore), 12);
  RValue r;
  RValue_Init(&r);
  ASSERT_TRUE(Variable_GetValueOfObject(st, kScore, VARIABLE_NO_INDEX, &r, false, false));
  EXPECT_EQ(r.val, 12.0);
  // x on a struct is a member: nothing to read before it is written, and the
  // write stores a slot instead of moving any instance.
  EXPECT_FALSE(Variable_GetValueOfObject(st, Id("x"), VARIABLE_NO_INDEX, &r, false, false));
  RValue v = RValue_MakeReal(33);
  EXPECT_TRUE(Variable_SetValueOfObject(st, Id("x"), VARIABLE_NO_INDEX, &v));
  ASSERT_TRUE(Variable_GetValueOfObject(st, Id("x"), VARIABLE_NO_INDEX, &r, false, false));
  EXPECT_EQ(r.val, 33.0);
  // A global built-in on a struct still calls its accessor.
  EXPECT_EQ(GetReal(st, "argument_count"), 0.0);
  // With make array, a missing variable becomes an array.
  ASSERT_TRUE(Variable_GetValueOfObject(st, 100009, VARIABLE_NO_INDEX, &r, true, false));
  // The array has to be stored in the struct's own slot and not just handed back in the result.
  EXPECT_EQ(st->FindSlot(100009)->Kind(), VALUE_ARRAY);
  RValue_Free(&r);
  // Both objects were allocated by hand and are freed by hand, the struct before the prototype it
  // points to.
  GC_FreeObject(st, false);
  GC_FreeObject(proto, false);
}

TEST_F(VariableAccess, BuiltInsOnInstancesGoThroughTheirAccessors) {
  CInstance* p = m_room->CreateInstance(3, 4, 0);
  EXPECT_EQ(GetReal(p, "x"), 3.0);
  EXPECT_TRUE(SetReal(p, "x", 10));
  // The field itself is checked, since a write that merely stored a slot named x would leave m_x
  // at 3.
  EXPECT_EQ(p->m_x, 10.0f);
  // A read-only variable refuses the write.
  EXPECT_EQ(ReportOf([&] { EXPECT_FALSE(SetReal(p, "id", 5)); }), "unable to set built in variable id\n");
  // By target: a built-in id reaches the setter of every instance of the object.
  CInstance* c = m_room->CreateInstance(0, 0, 1);
  // The target is object 0, so both its own instance p and the instance c of its child are moved.
  RValue v = RValue_MakeReal(-20);
  EXPECT_TRUE(Variable_SetValue(0, Id("y"), VARIABLE_NO_INDEX, &v));
  EXPECT_EQ(p->m_y, -20.0f);
  EXPECT_EQ(c->m_y, -20.0f);
}

TEST_F(VariableAccess, InterpreterTargetsReportMissingInstances) {
  RValue v = RValue_MakeReal(1);
  // The report adds a name just for targets in the range of object indices: 7 gets one, even if
  // null, while -3 and the instance id 123456 do not.
  EXPECT_EQ(ReportOf([&] { VM_SetOnTarget(VARIABLE_TARGET_ALL, kScore, VARIABLE_NO_INDEX, &v); }),
            "Unable to find any instance for object index '-3'");
  EXPECT_EQ(ReportOf([&] { VM_SetOnTarget(123456, kScore, VARIABLE_NO_INDEX, &v); }),
            "Unable to find any instance for object index '123456'");
  EXPECT_EQ(ReportOf([&] { VM_SetOnTarget(7, kScore, VARIABLE_NO_INDEX, &v); }),
            "Unable to find any instance for object index '7' name '(null)'");
  CInstance* c = m_room->CreateInstance(0, 0, 1);
  // The one instance is a child, so both the write and the read have to go from object 0 to its
  // children.
  EXPECT_TRUE(VM_SetOnTarget(0, kScore, VARIABLE_NO_INDEX, &v));
  RValue r;
  RValue_Init(&r);
  EXPECT_TRUE(VM_GetOnTarget(0, kScore, VARIABLE_NO_INDEX, &r, false, false));
  EXPECT_FALSE(g_VMNoInstance);
  EXPECT_EQ(r.val, 1.0);
  // g_VMNoInstance tells the caller why the read gave false: there was no instance, as opposed to
  // an instance without the variable.
  EXPECT_FALSE(VM_GetOnTarget(2, kScore, VARIABLE_NO_INDEX, &r, false, false));
  EXPECT_TRUE(g_VMNoInstance);
  (void)c;
}

TEST_F(VariableAccess, GetVarRefCreatesTheSlot) {
  CInstance* p = m_room->CreateInstance(0, 0, 0);
  EXPECT_EQ(p->FindSlot(kScore), nullptr);
  RValue* ref = p->GetVarRef(kScore);
  ASSERT_NE(ref, nullptr);
  // The reference is the stored slot itself and not a copy, and a second call returns the same
  // address instead of making another slot.
  EXPECT_EQ(p->FindSlot(kScore), ref);
  EXPECT_EQ(p->GetVarRef(kScore), ref);
}

TEST_F(VariableAccess, OwnerNamesForMessages) {
  CInstance* p = m_room->CreateInstance(0, 0, 1);
  EXPECT_STREQ(VM_GetOwnerName(p, nullptr, -1), "child");
  // Object 0 is the parent, but the name is that of the instance found for it, hence "child".
  EXPECT_STREQ(VM_GetOwnerName(p, nullptr, 0), "child");
  // Cleared first, so the check below shows that this call set it.
  g_VMNoInstance = false;
  EXPECT_STREQ(VM_GetOwnerName(p, nullptr, 2), "<unknown_object>");
  EXPECT_TRUE(g_VMNoInstance);
  QBObjectBase* st = QBObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
  // The struct is no CInstance, so the callee may use nothing beyond the QBObjectBase part before
  // it knows the object's kind.
  auto* asSelf = reinterpret_cast<CInstance*>(st);
  const struct {
    const char* className;
    const char* shown;
  } cases[] = {{"tsl_Script_player", "player"}, {"___struct___12", "struct"}, {"Vector", "Vector"}};
  // A script prefix is cut off, a generated struct name is reduced to "struct" without its number,
  // and other class names are shown unchanged.
  for (const auto& c : cases) {
    st->m_class = c.className;
    EXPECT_STREQ(VM_GetOwnerName(asSelf, nullptr, -1), c.shown);
  }
  // The names are string literals that the object does not own, so the pointer is taken away
  // before the object is freed.
  st->m_class = nullptr;
  GC_FreeObject(st, false);
}

// The script library reads an instance's number through the world's routines.
TEST_F(VariableAccess, AnInstanceConvertsToItsId) {
  CInstance* a = m_room->CreateInstance(0, 0, 0);
  CInstance* b = m_room->CreateInstance(0, 0, 2);
  for (CInstance* inst : {a, b}) {
    RValue in;
    // The whole 64-bit payload is cleared before the pointer goes in, which leaves no stray upper
    // bytes where pointers are narrower. The other order would wipe the pointer.
    in.v64 = 0;
    in.pObj = inst;
    in.flags = 0;
    in.kind = VALUE_OBJECT;
    // Preset to -1, so a conversion that reports success without writing a result would fail the
    // comparison.
    RValue out = RValue_MakeReal(-1);
    EXPECT_EQ(F_JS_ToNumber(&out, &in, false), JS_RESULT_DONE);
    EXPECT_EQ(out.val, inst->m_id);
  }
  // Different ids rule out a conversion that gives one fixed number for all instances.
  EXPECT_NE(a->m_id, b->m_id);
}

}  // namespace
