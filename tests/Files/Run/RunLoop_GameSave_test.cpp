// A saved game of a compiled fixture game, loaded by the run loop's frame
// step: the variables of every scope come back as they were saved, with the
// ids compiled code uses (the registry's, 100000 and up, in the slot maps).
#include <gtest/gtest.h>

#include <string>

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Array.h"
#include "Files/Code/GC.h"
#include "Files/Code/QBObject.h"
#include "Files/Code/RefString.h"
#include "Files/Code/VariableNames.h"
#include "Files/Instance/Instance.h"
#include "Files/Javascript/Javascript_Object.h"
#include "Files/Run/Run_GameSave.h"
#include "tests/Files/Run/RunLoopGame.h"

namespace {

using RunLoopGameSave = RunLoopGame;

RValue* Own(QBObjectBase* o, const char* name) { return o->GetSlot(Code_Variable_FindAlloc(name)); }
double Real(QBObjectBase* o, const char* name) {
  const RValue* v = o->FindSlot(Code_Variable_FindAlloc(name));
  return v && v->Kind() == VALUE_REAL ? v->val : -999;
}
void SetObject(RValue* slot, QBObjectBase* holder, QBObjectBase* o) {
  RValue value;
  value.v64 = 0;
  value.pObj = o;
  value.flags = 0;
  value.kind = VALUE_OBJECT;
  JS_StoreSlot(holder, slot, &value, PROPERTY_ASSIGNED);
}

TEST_F(RunLoopGameSave, EveryScopeComesBackAsSaved) {
  rungame::Game game;
  game.objects.push_back(FixtureObject("A", {"step"}));
  datafile::RoomDef room;
  room.name = "room0";
  room.speed = 1000;
  datafile::RoomInstanceDef d;
  d.objectIndex = 0;
  d.id = 100001;
  room.instances.push_back(d);
  game.rooms.push_back(room);
  Start(game);
  CInstance* a = Instance_Find(100001);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(g_GlobalObject, nullptr);

  // hp = 10; list = [1, "two"]; s = { k: 3, inner: { z: 4 } } held by the
  // instance and by the global gs; the struct also holds itself; global g = 5.
  RValue_SetReal(Own(a, "hp"), 10);
  RValue* list = Own(a, "list");
  RValue one = RValue_MakeReal(1);
  RValue_SetIndexed(list, &one, 0);
  RValue two;
  RValue_Init(&two);
  RValue_SetString(&two, "two");
  RValue_SetIndexed(Own(a, "list"), &two, 1);
  RValue_Free(&two);
  QBObjectBase* s = JS_NewPlainObjectRaw();
  SetObject(Own(a, "s"), a, s);
  RValue_SetReal(Own(s, "k"), 3);
  QBObjectBase* inner = JS_NewPlainObjectRaw();
  SetObject(Own(s, "inner"), s, inner);
  RValue_SetReal(Own(inner, "z"), 4);
  SetObject(Own(s, "me"), s, s);
  SetObject(Own(g_GlobalObject, "gs"), g_GlobalObject, s);
  RValue_SetReal(Own(g_GlobalObject, "g"), 5);

  const int32_t index = Buffer_Create(1024, BUFFER_GROW, 1);
  ASSERT_TRUE(Game_SaveToBuffer(index));
  RValue_SetReal(Own(a, "hp"), 0);
  RValue_SetReal(Own(s, "k"), 0);
  RValue_SetReal(Own(inner, "z"), 0);
  RValue_SetReal(Own(g_GlobalObject, "g"), 0);
  ASSERT_TRUE(Game_QueueLoad(index));
  Frames(1);

  CInstance* loaded = Instance_Find(100001);
  ASSERT_NE(loaded, nullptr);
  EXPECT_NE(loaded, a);  // the load made the instance anew
  EXPECT_EQ(Real(loaded, "hp"), 10);
  const RValue* l = loaded->FindSlot(Code_Variable_FindAlloc("list"));
  ASSERT_TRUE(l && l->Kind() == VALUE_ARRAY && l->pArray->m_length == 2);
  EXPECT_EQ(l->pArray->m_items[0].val, 1);
  EXPECT_STREQ(RValue_GetString(&l->pArray->m_items[1]), "two");
  EXPECT_EQ(Real(g_GlobalObject, "g"), 5);
  const RValue* ls = loaded->FindSlot(Code_Variable_FindAlloc("s"));
  const RValue* gs = g_GlobalObject->FindSlot(Code_Variable_FindAlloc("gs"));
  ASSERT_TRUE(ls && ls->Kind() == VALUE_OBJECT && ls->pObj);
  ASSERT_TRUE(gs && gs->Kind() == VALUE_OBJECT);
  EXPECT_NE(ls->pObj, s);
  EXPECT_EQ(gs->pObj, ls->pObj);  // still one struct
  EXPECT_EQ(Real(ls->pObj, "k"), 3);
  const RValue* me = ls->pObj->FindSlot(Code_Variable_FindAlloc("me"));
  ASSERT_TRUE(me && me->Kind() == VALUE_OBJECT);
  EXPECT_EQ(me->pObj, ls->pObj);
  const RValue* in = ls->pObj->FindSlot(Code_Variable_FindAlloc("inner"));
  ASSERT_TRUE(in && in->Kind() == VALUE_OBJECT && in->pObj);
  EXPECT_EQ(Real(in->pObj, "z"), 4);
  // What the load made survives a full collection: it is reachable.
  GC_CollectAll();
  EXPECT_EQ(Real(Instance_Find(100001)->FindSlot(Code_Variable_FindAlloc("s"))->pObj, "k"), 3);
  Buffer_Free(index);
}

}  // namespace
