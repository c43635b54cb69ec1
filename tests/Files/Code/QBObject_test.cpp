// Script objects: slots, defines, prototypes, free lists, the object
// container, engine property objects and function texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Files/Code/Array.h"
#include "Files/Code/Error.h"
#include "Files/Code/GCInternal.h"
#include "Files/Code/GC_Fixture.h"
#include "Files/Code/RefString.h"

namespace {

using QBObjectTest = GCFixture;

// Puts a marker in place of a null result, because building a std::string from a null pointer is
// undefined; a wrong kind then shows up as a failed comparison.
std::string Text(const RValue* v) {
  const char* s = RValue_GetString(v);
  return s ? s : "<not a string>";
}

// Defines one member per Add method and reads each back by name. The last argument of each call
// must come back as the flags of the cell.
TEST_F(QBObjectTest, DefinesStoreKindsAndAttributes) {
  QBObjectBase* o = NewStruct();
  Store(global, "o", o);
  o->AddString("s", "hello", 5);
  o->AddInt("i", 42, 1);
  o->AddReal("r", 2.5, 0);
  o->AddBool("b", true, 0);
  int dummy = 0;
  o->AddPointer("p", &dummy, 0);
  QBObjectBase* child = NewStruct();
  o->AddObject("c", child, 0);
  RValue v;
  RValue_SetReal(&v, 7.0);
  o->AddRValue("v", &v, 4);

  // AddInt has no integer kind of its own in the object: row "i" expects VALUE_REAL, and its 42 is
  // read from val below.
  struct Row {
    const char* name;
    uint32_t kind;
    uint32_t flags;
  } rows[] = {{"s", VALUE_STRING, 5}, {"i", VALUE_REAL, 1}, {"r", VALUE_REAL, 0}, {"b", VALUE_BOOL, 0},
              {"p", VALUE_PTR, 0},    {"c", VALUE_OBJECT, 0}, {"v", VALUE_REAL, 4}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RValue* cell = o->FindValue(row.name);
    // Stops the test here, since the next lines read through the cell.
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->Kind(), row.kind);
    EXPECT_EQ(cell->flags, row.flags);
  }
  EXPECT_EQ(Text(o->FindValue("s")), "hello");
  EXPECT_EQ(o->FindValue("i")->val, 42.0);
  EXPECT_EQ(o->FindValue("c")->pObj, child);
  EXPECT_TRUE(o->HasValue("s"));
  EXPECT_FALSE(o->HasValue("never_defined_anywhere"));
  EXPECT_EQ(o->FindValue("never_defined_anywhere"), nullptr);

  // Redefining releases the old value: a string shared with another holder loses one reference.
  RValue shared;
  RValue_Init(&shared);
  RValue_SetString(&shared, "shared");
  o->AddRValue("s", &shared, 0);
  // One reference belongs to shared and one to the slot "s". Overwriting the slot with a real
  // drops the second, which brings the count back to 1.
  EXPECT_EQ(shared.pRefString->m_refCount, 2);
  o->AddReal("s", 1.0, 0);
  EXPECT_EQ(shared.pRefString->m_refCount, 1);
  RValue_Free(&shared);
}

TEST_F(QBObjectTest, DefineOnNonExtensibleObjectChangesNothing) {
  QBObjectBase* o = NewStruct();
  Store(global, "o", o);
  o->AddReal("x", 1.0, 0);
  // Cleared only after "x" exists, so the test covers both overwriting an old member and adding
  // new ones.
  o->m_flags &= ~QBOBJECT_FLAG_EXTENSIBLE;
  QBObjectBase* other = NewStruct();
  o->AddReal("x", 2.0, 0);
  o->AddString("y", "no", 0);
  o->AddObject("z", other, 0);
  o->AddProperty("w", nullptr, nullptr, 0);
  EXPECT_EQ(o->FindValue("x")->val, 1.0);
  EXPECT_EQ(o->m_yyvarsMap->Count(), 1);
  // A refused AddObject must not leave a trace in the collector either: other is not stored, so it
  // is not in the remembered set.
  EXPECT_FALSE(GCGeneration_IsRemembered(0, other));
}

// The chain is child, parent, grand. "near" sits one level up and is found there; "deep" sits two
// levels up and is not, so the child gets a cell of its own.
TEST_F(QBObjectTest, GetVarRefLooksOneLevelUpTheProtoypeChain) {
  QBObjectBase* grand = NewStruct();
  QBObjectBase* parent = NewStruct();
  QBObjectBase* child = NewStruct();
  Store(global, "child", child);
  parent->m_prototype = grand;
  child->m_prototype = parent;
  grand->AddReal("deep", 1.0, 0);
  parent->AddReal("near", 2.0, 0);
  int nearId = QBObject_FindSlotId("near");
  int deepId = QBObject_FindSlotId("deep");

  // The parent's own cell comes back, not a copy, so a write through this reference would change
  // the parent.
  EXPECT_EQ(child->GetVarRef(nearId), parent->FindSlotInMap(nearId));
  RValue* fresh = child->GetVarRef(deepId);
  EXPECT_NE(fresh, grand->FindSlotInMap(deepId));
  EXPECT_EQ(fresh, child->FindSlotInMap(deepId));
  // The new cell starts unset and does not take over the 1.0 of grand. Asking for a reference can
  // therefore add a slot to the child.
  EXPECT_EQ(fresh->Kind(), VALUE_UNSET);
}

// Takes the same record from the free list again and again with different slot counts: 4, then 2,
// then 9, then none. The array is kept for 2, replaced for 9 and given up at the end.
TEST_F(QBObjectTest, FixedSlotsFromTheFreeListGrowOnlyWhenTooSmall) {
  QBObjectBase* o = QBObjectBase_Alloc(4, VALUE_UNDEFINED, OBJECT_KIND_PLAIN, true);
  ASSERT_NE(o->m_yyvars, nullptr);
  EXPECT_EQ(o->m_capacity, 4);
  EXPECT_EQ(o->m_yyvars[3].Kind(), VALUE_UNDEFINED);
  RValue_SetString(&o->m_yyvars[0], "released when freed");
  // Remembered so that the checks below can tell a kept array from a new one.
  RValue* kept = o->m_yyvars;
  GC_FreeObject(o, true);
  EXPECT_EQ(o->m_yyvars, kept);

  QBObjectBase* again = QBObjectBase_Alloc(2, VALUE_REAL, OBJECT_KIND_PLAIN, true);
  // The following checks only mean something if the pooled record itself came back, so this one is
  // an ASSERT.
  ASSERT_EQ(again, o);
  EXPECT_EQ(again->m_yyvars, kept);
  // Capacity and count part ways here: the array still has room for 4, but only 2 slots are in
  // use, and those are filled anew with the requested kind.
  EXPECT_EQ(again->m_capacity, 4);
  EXPECT_EQ(again->m_numVars, 2);
  EXPECT_EQ(again->m_yyvars[1].Kind(), VALUE_REAL);
  GC_FreeObject(again, true);

  QBObjectBase* bigger = QBObjectBase_Alloc(9, VALUE_UNSET, OBJECT_KIND_PLAIN, true);
  ASSERT_EQ(bigger, o);
  // 9 slots do not fit the 4 that are there, so the array grows to exactly 9. Ids 0 to 8 now index
  // it directly.
  EXPECT_EQ(bigger->m_capacity, 9);
  EXPECT_EQ(bigger->m_numVars, 9);
  EXPECT_EQ(bigger->GetSlot(8), &bigger->m_yyvars[8]);
  EXPECT_EQ(bigger->m_yyvars[8].Kind(), VALUE_UNSET);
  // An id past the fixed array goes to the slot map instead of past the array's end.
  RValue* far = bigger->GetSlot(100);
  EXPECT_EQ(far, bigger->FindSlotInMap(100));
  GC_FreeObject(bigger, true);

  // Taken without fixed slots, the object gives its array up.
  QBObjectBase* plain = NewStruct();
  ASSERT_EQ(plain, o);
  EXPECT_EQ(plain->m_yyvars, nullptr);
}

TEST_F(QBObjectTest, FreedPlainObjectsAreReusedWithSmallMapKept) {
  QBObjectBase* o = NewStruct();
  o->AddReal("a", 1.0, 0);
  QBSlotMap* map = o->m_yyvarsMap;
  GC_FreeObject(o, true);
  EXPECT_EQ(QBObjectBase_FreeList(OBJECT_KIND_PLAIN), o);
  // The record keeps its map through the pool but the map is emptied, so the next owner saves an
  // allocation and sees no old members.
  EXPECT_EQ(o->m_yyvarsMap, map);
  EXPECT_EQ(map->Count(), 0);
  QBObjectBase* again = NewStruct();
  EXPECT_EQ(again, o);
  // Taking the record from the pool registers it again: it has a valid slot, and its flags are
  // back to the starting value.
  EXPECT_GE(again->m_slot, 0);
  EXPECT_EQ(again->m_flags, QBOBJECT_FLAG_EXTENSIBLE);
  // The name "a" still has its id, but the reused object has no cell for it.
  EXPECT_EQ(again->FindSlotInMap(QBObject_FindSlotId("a")), nullptr);
}

// The first member lives in the record itself (its entry and its cell); the
// members after it move the map to entries of its own. Every cell keeps its
// address through the move, and the values their contents.
TEST_F(QBObjectTest, MembersOutgrowingTheRecordKeepTheirCells) {
  QBObjectBase* o = NewStruct();
  Store(global, "o", o);
  std::vector<RValue*> cells;
  std::vector<QBObjectBase*> children;
  for (int i = 0; i < 24; i++) {
    const std::string name = "m" + std::to_string(i);
    QBObjectBase* child = NewStruct();
    children.push_back(child);
    Store(o, name.c_str(), child);
    cells.push_back(o->FindValue(name.c_str()));
    // Checks all earlier members after each new one, so a move at any size is caught at the step
    // that caused it. For 24 members that makes 1 + 2 + ... + 24 = 300 lookups.
    for (int k = 0; k <= i; k++) {
      RValue* v = o->FindValue(("m" + std::to_string(k)).c_str());
      ASSERT_EQ(v, cells[k]) << "member " << k << " after " << i + 1 << " members";
      ASSERT_EQ(v->pObj, children[k]);
    }
  }
  EXPECT_EQ(o->m_yyvarsMap->Count(), 24);
  // The children live through collections of every generation.
  GC_Frame(0);
  GC_Frame(2);
  GC_Frame(3);
  for (QBObjectBase* child : children) EXPECT_TRUE(GC_IsLive(child));
  EXPECT_EQ(o->FindValue("m0")->pObj, children[0]);

  // Freed and taken again, the record starts with an empty map.
  global->AddReal("o", 0, 0);
  // Without the collector thread the next collection frees on this thread, so the records are
  // already on the free list when the loop below takes them.
  g_GCMultithreadRequested = false;
  GC_CollectAll();
  EXPECT_FALSE(GC_IsLive(o));
  for (QBObjectBase* child : children) EXPECT_FALSE(GC_IsLive(child));
  // The record and its children's are pooled; taken again, o starts empty.
  QBObjectBase* again = nullptr;
  // The pool holds o and its 24 children, 25 records in all. The order in which they come back is
  // left open, so the loop takes up to 25 until o turns up.
  for (int i = 0; i < 25 && again != o; i++) {
    again = NewStruct();
    Store(global, ("t" + std::to_string(i)).c_str(), again);
  }
  ASSERT_EQ(again, o);
  EXPECT_EQ(again->FindSlotInMap(QBObject_FindSlotId("m0")), nullptr);
  // Two members, so the reused record goes once more through the step from its built-in entry to a
  // map with entries of its own.
  again->AddReal("a", 1.0, 0);
  again->AddReal("b", 2.0, 0);
  EXPECT_EQ(again->FindValue("a")->val, 1.0);
  EXPECT_EQ(again->FindValue("b")->val, 2.0);
}

// Records deleted outright are made again for later objects.
TEST_F(QBObjectTest, DeletedRecordsAreMadeAgain) {
  // None of these objects is stored anywhere, so no reference to them remains when they are
  // deleted directly.
  std::vector<QBObjectBase*> made;
  for (int i = 0; i < 1000; i++) {
    QBObjectBase* o = NewStruct();
    o->AddString("s", "text", 0);
    made.push_back(o);
  }
  for (QBObjectBase* o : made) delete o;
  for (int i = 0; i < 1000; i++) {
    QBObjectBase* o = NewStruct();
    o->AddReal("x", i, 0);
    // Only the names k0 to k6 are used, so each store pushes out the object stored seven rounds
    // earlier. At the end 7 objects are reachable and 993 are garbage for the collection below.
    Store(global, ("k" + std::to_string(i % 7)).c_str(), o);
    EXPECT_EQ(o->FindValue("x")->val, i);
  }
  GC_CollectAll();
}

TEST_F(QBObjectTest, DeletingARegisteredObjectTakesItOutOfTheCollector) {
  QBObjectBase* o = NewStruct();
  Store(global, "o", o);
  // Read before the delete, because the record cannot be asked for its slot afterwards.
  int slot = o->m_slot;
  ASSERT_TRUE(GCGeneration_IsRemembered(0, o));
  // Overwrites the only reference first; otherwise the global object would still point at the
  // deleted record when the collection below walks its members.
  global->AddReal("o", 0, 0);
  delete o;
  EXPECT_EQ(GC_TableEntry(slot), nullptr);
  EXPECT_FALSE(GCGeneration_IsRemembered(0, o));
  // Runs a full collection to show that the table and the remembered set no longer lead to the
  // deleted object.
  GC_CollectAll();
}

TEST_F(QBObjectTest, CloneSlotsCopiesValuesWithReferences) {
  QBObjectBase* from = NewStruct();
  QBObjectBase* to = NewStruct();
  Store(global, "from", from);
  Store(global, "to", to);
  from->AddString("s", "text", 0);
  QBObjectBase* child = NewStruct();
  from->AddObject("c", child, 0);
  // Copies the cells but not what they refer to: the string record is shared and counted twice,
  // and the child is the same object in both.
  to->CloneSlots(from);
  RValue* s = to->FindValue("s");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->pRefString, from->FindValue("s")->pRefString);
  EXPECT_EQ(s->pRefString->m_refCount, 2);
  // The cells themselves must differ, or a write to one object would show in the other.
  EXPECT_NE(s, from->FindValue("s"));
  EXPECT_EQ(to->FindValue("c")->pObj, child);
}

// The container is the only thing that refers to the 40 objects. They survive while they are in
// it, loose does not, and after removal they are collected as well.
TEST_F(QBObjectTest, ContainerKeepsObjectsAliveAndShrinks) {
  QBObjectBase* kept[40];
  for (auto& o : kept) {
    o = NewStruct();
    GCObjectContainer_Add(o);
  }
  QBObjectBase* loose = NewStruct();
  GC_CollectAll();
  for (auto* o : kept) EXPECT_TRUE(GC_IsLive(o));
  EXPECT_FALSE(GC_IsLive(loose));
  int grown = g_ObjectContainer->m_objects->Capacity();
  // Of the sizes 8, 16, 32 and 64, the last is the first that holds 40 entries.
  EXPECT_GE(grown, 64);
  for (auto* o : kept) GCObjectContainer_Remove(o);
  EXPECT_EQ(g_ObjectContainer->m_objects->Count(), 0);
  // Removing the entries also gives the room back, down to 8 and not to 0.
  EXPECT_EQ(g_ObjectContainer->m_objects->Capacity(), 8);
  GC_CollectAll();
  for (auto* o : kept) EXPECT_FALSE(GC_IsLive(o));
}

// Engine property objects -----------------------------------------------------

struct Probe {
  double stored = 0;
  // Index the last call received, which lets the tests see what was handed to the native code.
  int64_t lastIndex = 0;
  int setterCalls = 0;
};

// self is the context pointer that was given to Property_Create, passed as a CInstance, so it is
// cast back to the Probe. The getter receives the index as its one argument, an int64.
RValue& ProbeGet(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args) {
  Probe* p = reinterpret_cast<Probe*>(self);
  EXPECT_EQ(self, other);
  EXPECT_EQ(argc, 1);
  p->lastIndex = args[0]->v64;
  EXPECT_EQ(args[0]->Kind(), VALUE_INT64);
  RValue_SetReal(&result, p->stored);
  return result;
}

// args[0] is the new value and args[1] the index. argc counts the value alone, so a setter cannot
// learn from it that an index is there.
RValue& ProbeSet(CInstance* self, CInstance*, RValue& result, int argc, RValue** args) {
  Probe* p = reinterpret_cast<Probe*>(self);
  EXPECT_EQ(argc, 1);
  p->stored = RValue_ToReal(args[0]);
  p->lastIndex = args[1]->v64;
  p->setterCalls++;
  return result;
}

TEST_F(QBObjectTest, PropertyReadAndWriteRunNativeCode) {
  Probe probe;
  probe.stored = 3.5;
  QBObjectBase* property = Property_Create(&probe, ProbeGet, ProbeSet);
  ASSERT_NE(property, nullptr);
  EXPECT_EQ(property->m_kind, OBJECT_KIND_PROPERTY);
  EXPECT_STREQ(property->m_class, "Property");

  QBObjectBase* holder = NewStruct();
  Store(global, "holder", holder);
  // Stored as a plain object member; the reads and writes below go through this cell.
  holder->AddObject("member", property, 0);
  RValue* member = holder->FindValue("member");

  RValue out;
  RValue_Init(&out);
  Property_Get(&out, member, 7);
  EXPECT_EQ(out.Kind(), VALUE_REAL);
  EXPECT_EQ(out.val, 3.5);
  EXPECT_EQ(probe.lastIndex, 7);
  Property_Get(&out, member, ARRAY_NO_INDEX);
  // The missing index reaches the getter as INT32_MIN widened to 64 bits, so native code has to
  // expect that number.
  EXPECT_EQ(probe.lastIndex, static_cast<int64_t>(INT32_MIN));

  RValue in = RValue_MakeReal(9.0);
  Property_Set(member, &in, 2);
  EXPECT_EQ(probe.setterCalls, 1);
  EXPECT_EQ(probe.stored, 9.0);
  EXPECT_EQ(probe.lastIndex, 2);
  // The write went to the setter. Had it replaced the cell, the member would now be a real and the
  // property would be lost.
  EXPECT_EQ(member->Kind(), VALUE_OBJECT);
  EXPECT_EQ(member->pObj, property);

  // Plain values: a copy, and assignment to itself is a no-op.
  RValue plain;
  RValue_Init(&plain);
  RValue_SetString(&plain, "abc");
  // The string has a single reference, so releasing the target before reading the source would
  // destroy the text.
  Property_Set(&plain, &plain, ARRAY_NO_INDEX);
  EXPECT_EQ(Text(&plain), "abc");
  EXPECT_EQ(plain.pRefString->m_refCount, 1);
  Property_Get(&out, &plain, ARRAY_NO_INDEX);
  EXPECT_EQ(Text(&out), "abc");
  // Reading a plain value shares its string record: one reference for plain, one for out.
  EXPECT_EQ(plain.pRefString->m_refCount, 2);
  RValue_Free(&out);
  RValue_Free(&plain);

  // The property lives as long as its holder.
  GC_CollectAll();
  EXPECT_TRUE(GC_IsLive(property));
}

TEST_F(QBObjectTest, PropertyErrors) {
  EXPECT_THROW(Property_Create(nullptr, ProbeGet, ProbeSet), QBTSLException);
  EXPECT_STREQ(Error_LastReportText(), "Unable to create property with NULL context");
  Probe probe;
  // A missing getter or setter is accepted at creation; the error comes only when the absent half
  // is used.
  QBObjectBase* readOnly = Property_Create(&probe, ProbeGet, nullptr);
  QBObjectBase* writeOnly = Property_Create(&probe, nullptr, ProbeSet);
  RValue r, w, out, in = RValue_MakeReal(1.0);
  r.pObj = readOnly;
  r.flags = 0;
  r.kind = VALUE_OBJECT;
  w.pObj = writeOnly;
  w.flags = 0;
  w.kind = VALUE_OBJECT;
  RValue_Init(&out);
  EXPECT_THROW(Property_Set(&r, &in, 0), QBTSLException);
  EXPECT_STREQ(Error_LastReportText(), "Unable to set property");
  EXPECT_THROW(Property_Get(&out, &w, 0), QBTSLException);
  EXPECT_STREQ(Error_LastReportText(), "Unable to get property");
}

TEST_F(QBObjectTest, AddPropertyStoresAPropertyObjectForTheOwner) {
  QBObjectBase* o = NewStruct();
  Store(global, "o", o);
  // The callbacks are only stored. Neither runs in this test, where the owner is a script object
  // and not a Probe.
  o->AddProperty("speed", ProbeGet, ProbeSet, 0);
  RValue* v = o->FindValue("speed");
  ASSERT_NE(v, nullptr);
  EXPECT_TRUE(Property_IsPropertyValue(v));
  // Only the slot of o refers to the property object, so its survival shows that the collector
  // reaches it through the owner.
  GC_CollectAll();
  EXPECT_TRUE(GC_IsLive(v->pObj));
}

TEST_F(QBObjectTest, FunctionTextAndMethodObject) {
  // Neither function object is stored anywhere or deleted by hand; both are left to the collection
  // at the end.
  CScriptRef* named = new CScriptRef();
  named->m_name = "foo";
  CScriptRef* anonymous = new CScriptRef();
  RValue out;
  RValue_Init(&out);
  CScriptRef_ToString(&out, reinterpret_cast<CInstance*>(named), nullptr, 0, nullptr);
  EXPECT_EQ(Text(&out), "function foo");
  CScriptRef_ToString(&out, reinterpret_cast<CInstance*>(anonymous), nullptr, 0, nullptr);
  // Without a name the text is the bare word, with no space after it.
  EXPECT_EQ(Text(&out), "function");
  RValue_Free(&out);

  QBObjectBase* method = QBObjectBase_CreateMethodObject();
  EXPECT_STREQ(method->m_class, "[[Method]]");
  RValue* toString = method->FindValue("toString");
  ASSERT_NE(toString, nullptr);
  EXPECT_EQ(toString->flags, 6u);
  EXPECT_EQ(toString->pObj->m_kind, OBJECT_KIND_SCRIPTREF);
  // Kept alive by the container; the unreferenced function values are not.
  GC_CollectAll();
  EXPECT_TRUE(GC_IsLive(method));
  EXPECT_TRUE(GC_IsLive(toString->pObj));
  EXPECT_FALSE(GC_IsLive(named));
}

// The two fields are written directly and not through an Add method, so the test has to call the
// write barrier itself after each one. Without it, a young collection might not learn that ref
// points at the new objects.
TEST_F(QBObjectTest, ScriptRefKeepsItsValuesAlive) {
  CScriptRef* ref = new CScriptRef();
  Store(global, "ref", ref);
  QBObjectBase* self = NewStruct();
  QBObjectBase* statics = NewStruct();
  ref->m_boundSelf.pObj = self;
  ref->m_boundSelf.kind = VALUE_OBJECT;
  GC_WriteBarrier(ref, self);
  ref->m_staticObject = statics;
  GC_WriteBarrier(ref, statics);
  GC_Frame(2);  // promote, then young collections find them only through the reference
  GC_Frame(0);
  EXPECT_TRUE(GC_IsLive(self));
  EXPECT_TRUE(GC_IsLive(statics));
}

}  // namespace
