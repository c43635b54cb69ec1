// The room at run time: instance ids, building from a template's records,
// removal of deleted instances, the active and inactive lists, legacy tiles,
// background scrolling and the animated-element steps.
#include "Files/Collision/CollisionTree.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <vector>

#include "Files/Code/Code.h"
#include "Files/Instance/Instance_Command.h"
#include "Files/Instance/Instance_Deferred.h"
#include "Files/Room/Room.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Main.h"
#include "Files/Runner/GameData_Owners.h"
#include "support/InstanceFixture.h"
#include "support/RoomTestFile.h"

using datafile::RoomDef;

namespace {

// Ids from the front of the list to the back, so that a comparison checks the order as well as the
// members.
std::vector<int32_t> Ids(const RoomInstanceList& list) {
  std::vector<int32_t> ids;
  for (CInstance* i = list.first; i; i = i->m_pNext) ids.push_back(i->m_id);
  return ids;
}

class RoomRuntimeTest : public InstanceFixture {
 protected:
  void SetUp() override {
    InstanceFixture::SetUp();
    g_LayerMode = false;
    Room_Init();
  }
  void TearDown() override {
    // The carried list is freed first, while the objects and rooms of the test still exist. The
    // room table goes before the code entries its rooms point at.
    g_CarriedPersistentInstances.Free();
    InstanceFixture::TearDown();
    Room_Clear();
    Code_Free();
  }
  // Loads one room into slot 0 as a template. Its records are read but no instance is made until a
  // room is assigned from it.
  CRoom* LoadTemplate(const RoomDef& r) {
    file.Build({r}, 17);
    EXPECT_TRUE(file.Load()) << Room_LoadError();
    return Room_Data(0);
  }
  RoomTestFile file;
};

TEST_F(RoomRuntimeTest, NewInstancesTakeIdsAfterTheHeadersLastId) {
  AddObject(0, "obj_a")->m_depth = 5;
  AddObject(1, "obj_b")->m_depth = -5;
  Room_SetLastInstanceId(100005);
  CInstance* a = m_room->CreateInstance(1, 2, 0);
  CInstance* b = m_room->CreateInstance(3, 4, 1);
  // The depth passed in wins over the object's own: object 1 has depth -5, but this instance goes
  // in at 5, behind the first one.
  CInstance* c = m_room->CreateInstanceDepth(5, 6, 5.0f, 1);
  EXPECT_EQ(a->m_id, 100006);
  EXPECT_EQ(b->m_id, 100007);
  EXPECT_EQ(c->m_id, 100008);
  EXPECT_EQ(g_LastInstanceId, 100008);
  EXPECT_EQ(Instance_Find(100007), b);
  // Ascending depth, an equal depth after those already there.
  EXPECT_EQ(Ids(m_room->m_Active), (std::vector<int32_t>{100007, 100006, 100008}));
  EXPECT_EQ(m_room->m_Active.count, 3);
}

TEST_F(RoomRuntimeTest, CreateOnLayerTakesTheLayersDepthAndRefusesNoLayer) {
  AddObject(0, "obj");
  Room_SetLastInstanceId(100000);
  // A refused creation must not use up an id, so the counter stays at 100000.
  EXPECT_EQ(m_room->CreateInstanceLayer(0, 0, nullptr, 0), nullptr);
  EXPECT_EQ(g_LastInstanceId, 100000);
  CLayer* layer = m_room->AddLayer(7, 300, "Instances");
  CInstance* inst = m_room->CreateInstanceLayer(0, 0, layer, 0);
  ASSERT_NE(inst, nullptr);
  EXPECT_EQ(inst->m_depth, 300.0f);
  EXPECT_EQ(inst->m_layerId, 7);
}

TEST_F(RoomRuntimeTest, AnObjectInheritsCollisionParticipationFromAnAncestor) {
  // The flag is set on the grandparent alone. The child has to find it two levels up, through a
  // parent that does not carry it, and the loner has no ancestor to get it from.
  AddObject(0, "grand")->m_flags = OBJECT_FLAG_COLLISIONS;
  AddObject(1, "parent", 0);
  CObject* child = AddObject(2, "child", 1);
  CObject* loner = AddObject(3, "loner");
  Link();
  m_room->CreateInstance(0, 0, 2);
  m_room->CreateInstance(0, 0, 3);
  EXPECT_TRUE(child->m_flags & OBJECT_FLAG_KEEP_IN_TREE);
  EXPECT_FALSE(loner->m_flags & OBJECT_FLAG_KEEP_IN_TREE);
}

// Four instance records, of which two should be built: the second names no object and the third
// has an id that the test puts in the carried list. The first tests positions and code, the last
// tests colour, scale and angle.
RoomDef TemplateWithRecords() {
  RoomDef r;
  r.name = "rm_template";
  r.width = 900;
  r.creationCode = 3;
  datafile::RoomInstanceDef a, skipped, carried, tinted;
  a.x = 10;
  a.y = 20;
  a.objectIndex = 0;
  a.id = 100001;
  a.creationCode = 4;
  a.preCreateCode = 5;
  a.imageIndex = 2;
  a.imageSpeed = 0.25f;
  skipped.objectIndex = -1;
  skipped.id = 100002;
  carried.objectIndex = 0;
  carried.id = 100003;
  tinted.objectIndex = 0;
  tinted.id = 100004;
  // The top byte is the alpha and the lower three are the blend, so this gives alpha 127/255 and
  // blend 0x00FF00. The tile colour below splits the same way, into 128/255 and 0x102030.
  tinted.colour = 0x7F00FF00u;
  tinted.xscale = 2.0f;
  tinted.angle = 90.0f;
  r.instances = {a, skipped, carried, tinted};
  datafile::RoomTileDef t;
  t.x = 5;
  t.y = 6;
  t.depth = 1000;
  t.id = 10000001;
  t.colour = 0x80102030u;
  r.tiles = {t};
  return r;
}

TEST_F(RoomRuntimeTest, AssignBuildsInstancesAndTilesFromTheTemplatesRecords) {
  AddObject(0, "obj");
  CRoom* tmpl = LoadTemplate(TemplateWithRecords());
  ASSERT_NE(tmpl, nullptr);
  Room_SetLastInstanceId(100010);
  // Has the id of the third record. An instance carried over from another room stands in for its
  // record, so Assign must not make a second one with that id.
  CInstance outsider(0, 0, 100003, 0, false);
  g_CarriedPersistentInstances.Add(&outsider);

  // The last argument chooses between building from the records, as here, and copying what is live
  // in the source room.
  m_room->Assign(tmpl, false, true);
  EXPECT_EQ(m_room->m_width, 900);
  EXPECT_EQ(m_room->m_creationCode, tmpl->m_creationCode);
  // Only the instances really made are listed: 100002 has no object and 100003 is already carried.
  EXPECT_EQ(m_room->m_createdIds, (std::vector<int32_t>{100001, 100004}));
  EXPECT_EQ(Ids(m_room->m_Active), (std::vector<int32_t>{100001, 100004}));
  EXPECT_EQ(g_LastInstanceId, 100010);  // record ids do not move the counter

  CInstance* a = Instance_Find(100001);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->m_x, 10.0f);
  EXPECT_EQ(a->m_y, 20.0f);
  EXPECT_EQ(a->m_imageIndex, 2.0f);
  EXPECT_EQ(a->m_imageSpeed, 0.25f);
  ASSERT_NE(a->m_creationCode, nullptr);
  EXPECT_EQ(a->m_creationCode->m_index, 4);
  ASSERT_NE(a->m_preCreateCode, nullptr);
  EXPECT_EQ(a->m_preCreateCode->m_index, 5);
  // Nothing changes this instance's scale, angle or colour, so it is marked for plain drawing. The
  // tinted one below must not have the mark, or its changes would be lost when drawn.
  EXPECT_TRUE(a->m_instFlags & INSTANCE_FLAG_PLAIN_DRAW);

  CInstance* t = Instance_Find(100004);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->m_imageBlend, 0x00FF00u);
  EXPECT_FLOAT_EQ(t->m_imageAlpha, 127.0f / 255.0f);
  EXPECT_EQ(t->m_imageXScale, 2.0f);
  EXPECT_EQ(t->m_imageAngle, 90.0f);
  EXPECT_FALSE(t->m_instFlags & INSTANCE_FLAG_PLAIN_DRAW);

  ASSERT_EQ(m_room->TileCount(), 1);
  const RoomTile& tile = m_room->m_tiles[0];
  EXPECT_EQ(tile.x, 5.0f);
  EXPECT_EQ(tile.depth, 1000.0f);
  EXPECT_EQ(tile.id, 10000001);
  EXPECT_EQ(tile.blend, 0x102030);
  EXPECT_FLOAT_EQ(tile.alpha, 128.0f / 255.0f);
  EXPECT_TRUE(tile.visible);
  // The outsider lives on the stack, so the list has to forget it before TearDown calls Free on
  // that list.
  g_CarriedPersistentInstances.Clear();
}

TEST_F(RoomRuntimeTest, AssignWithoutBuildingCopiesTheTilesAndLiveInstances) {
  AddObject(0, "obj");
  CRoom source;
  RoomTile tile;
  tile.depth = 4;
  source.AddTile(tile);
  // The run room is saved around the work on the source room and put back before that room goes
  // out of scope, so TearDown sees the fixture's own room.
  CRoom* saved = g_RunRoom;
  CInstance* live = source.CreateInstance(1, 1, 0);
  const int32_t id = live->m_id;
  m_room->Assign(&source, false, false);
  EXPECT_EQ(m_room->TileCount(), 1);
  ASSERT_EQ(m_room->m_Active.count, 1);
  // The live instance is cloned: a new object under the same id. The original stays in the source
  // room, which still owns it.
  EXPECT_NE(m_room->m_Active.first, live);
  EXPECT_EQ(m_room->m_Active.first->m_id, id);
  g_RunRoom = saved;
}

TEST_F(RoomRuntimeTest, DeletedInstancesAreRemovedFromBothLists) {
  AddObject(0, "obj");
  std::vector<CInstance*> made;
  for (int i = 0; i < 5; i++) made.push_back(m_room->CreateInstance(0, 0, 0));
  // One instance is moved to the inactive list first, so that the removal has to search both
  // lists.
  made[3]->SetDeactivated(true);
  m_room->UpdateActiveLists();
  ASSERT_EQ(m_room->m_Deactive.count, 1);
  const int32_t gone1 = made[1]->m_id, gone3 = made[3]->m_id;
  made[1]->m_instFlags |= INSTANCE_FLAG_DELETED;
  made[3]->m_instFlags |= INSTANCE_FLAG_DELETED;
  // The flags are set by hand here, so the count of pending deletions has to be set to match. The
  // removal brings it back to 0.
  g_DeletedCount = 2;
  m_room->RemoveDeletedInstances();
  EXPECT_EQ(g_DeletedCount, 0);
  EXPECT_EQ(m_room->m_Active.count, 3);
  EXPECT_EQ(m_room->m_Deactive.count, 0);
  EXPECT_EQ(Instance_Find(gone1), nullptr);
  EXPECT_EQ(Instance_Find(gone3), nullptr);
  // Five were made; one left the object's list when it was deactivated and another when it was
  // deleted, which leaves 3.
  EXPECT_EQ(Object_Get(0)->m_instances.count, 3);
}

TEST_F(RoomRuntimeTest, ManyDeletionsInOnePhaseRebuildTheCollisionTree) {
  AddObject(0, "obj");
  // The two sizes sit on either side of the limit: 250 deletions leave the tree as it is and 251
  // cause exactly one rebuild.
  for (int32_t batch : {250, 251}) {
    SCOPED_TRACE(batch);
    for (int i = 0; i < batch; i++) m_room->CreateInstance(0, 0, 0)->m_instFlags |= INSTANCE_FLAG_DELETED;
    g_DeletedCount = batch;
    // The rebuild count is compared with its value before the call, because it runs on across
    // batches and tests.
    const int32_t before = CollisionTree_RebuildCount();
    m_room->RemoveDeletedInstances();
    EXPECT_EQ(m_room->m_Active.count, 0);
    EXPECT_EQ(CollisionTree_RebuildCount() - before, batch >= 251 ? 1 : 0);
  }
}

// A room's lists after many rounds of changes, some touching a few
// instances (applied to those alone) and some touching many (a walk of the
// lists), against a plain model of the walk: the lists and the object's list
// keep the same order either way. Depths repeat, so equal depths keep their
// order of arrival, and crowding one depth relabels places many times.
TEST_F(RoomRuntimeTest, ChangesToFewOrManyInstancesKeepTheListsInOrder) {
  CObject* obj = AddObject(0, "obj");
  // The expected state in plain vectors. Active entries are kept by ascending depth; the inactive
  // list and the object's list are in order of arrival. The object's list holds active instances
  // only.
  struct Model {
    std::vector<std::pair<int32_t, float>> active;  // id, depth
    std::vector<int32_t> inactive, object;
    std::vector<int32_t> Active() const {
      std::vector<int32_t> ids;
      for (const auto& e : active) ids.push_back(e.first);
      return ids;
    }
    // Walks back from the end past entries that are strictly deeper, so an equal depth lands after
    // those already there. Putting 10 into 0, 10, 20 passes the 20, stops at the 10 and inserts at
    // index 2.
    void Insert(int32_t id, float depth) {
      size_t at = active.size();
      while (at > 0 && depth < active[at - 1].second) at--;
      active.insert(active.begin() + static_cast<std::ptrdiff_t>(at), {id, depth});
    }
    static void Erase(std::vector<int32_t>* v, int32_t id) { v->erase(std::find(v->begin(), v->end(), id)); }
  } model;
  // Also serves as the set of ids still alive: an id is erased from it on deletion.
  std::map<int32_t, float> depthOf;
  std::map<int32_t, bool> off;  // deactivated
  // A fixed seed and a generator of its own make every run take the same steps, so a failing round
  // can be repeated. The low 8 bits are shifted out because they repeat after short cycles in this
  // kind of generator.
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t range) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % range;
  };
  auto make = [&](float depth) {
    CInstance* inst = m_room->CreateInstanceDepth(0, 0, depth, 0);
    model.Insert(inst->m_id, depth);
    model.object.push_back(inst->m_id);
    depthOf[inst->m_id] = depth;
    off[inst->m_id] = false;
  };
  // Four depths (0, 10, 20, 30) over 600 instances give long runs of equal depth.
  for (int i = 0; i < 600; i++) make(static_cast<float>(next(4) * 10));
  for (int round = 0; round < 120; round++) {
    SCOPED_TRACE(round);
    // Every fifth round makes 60 changes and the others 1 to 8, so that both ways of applying them
    // are used.
    const uint32_t changes = round % 5 == 4 ? 60 : 1 + next(8);  // many, or a few
    // Taken before this round's new instances are made, so those are neither switched nor deleted
    // in the round that creates them. The deletions below draw from the same list.
    std::vector<int32_t> ids;
    for (const auto& e : depthOf) ids.push_back(e.first);
    for (uint32_t c = 0; c < changes; c++) {
      const int32_t id = ids[next(static_cast<uint32_t>(ids.size()))];
      if (off[id]) Instance_ActivateTarget(nullptr, nullptr, id);
      else Instance_DeactivateObject(nullptr, nullptr, id);
      // Read back from the instance, since one id can be drawn twice in a round and end up as it
      // began. The model then moves only those whose final state differs from the list they are
      // in.
      off[id] = (Instance_Find(id)->m_instFlags & INSTANCE_FLAG_DEACTIVATED) != 0;
    }
    // Crowd one depth between two others: each lands in the same gap.
    for (int i = 0; i < 40; i++) make(10.0f);
    // Applies the activations and deactivations together. The model must follow the same order
    // from here on: returning instances first, then the ones that leave.
    Instance_ProcessDeferred();
    std::vector<int32_t> back;
    // Reactivated instances go back in the order of the inactive list, each behind its equals in
    // depth and at the end of the object's list. The index advances only when nothing is erased,
    // as erasing moves the next id into its place.
    for (size_t i = 0; i < model.inactive.size();) {
      const int32_t id = model.inactive[i];
      if (off[id]) {
        i++;
        continue;
      }
      model.inactive.erase(model.inactive.begin() + static_cast<std::ptrdiff_t>(i));
      model.Insert(id, depthOf[id]);
      model.object.push_back(id);
    }
    // Loops over a copy because the body erases from model.active. Instances that have just
    // returned are not marked off, so this pass leaves them alone.
    for (const auto& e : std::vector<std::pair<int32_t, float>>(model.active)) {
      if (!off[e.first]) continue;
      model.active.erase(std::find(model.active.begin(), model.active.end(), e));
      model.inactive.push_back(e.first);
      Model::Erase(&model.object, e.first);
    }
    // Deletions, active and inactive alike.
    const uint32_t deletions = round % 7 == 6 ? 40 : next(4);
    for (uint32_t d = 0; d < deletions; d++) {
      const int32_t id = ids[next(static_cast<uint32_t>(ids.size()))];
      // The same id can be drawn twice, and the first draw has already deleted it.
      if (!depthOf.count(id)) continue;
      depthOf.erase(id);
      if (off[id]) {
        // Destroyed by its id while deactivated: it leaves the inactive list.
        Command_InstanceDestroy(Instance_Find(id));
        // A deactivated instance left the object's list when it was switched off, so there is
        // nothing to erase from there.
        Model::Erase(&model.inactive, id);
        continue;
      }
      Instance_DestroyTargets(nullptr, nullptr, id, false);
      model.active.erase(std::find_if(model.active.begin(), model.active.end(),
                                      [id](const auto& e) { return e.first == id; }));
      Model::Erase(&model.object, id);
    }
    // One sweep after all of the round's deletions. The comparisons below need it, because the
    // model has already dropped those ids.
    m_room->RemoveDeletedInstances();
    ASSERT_EQ(Ids(m_room->m_Active), model.Active());
    ASSERT_EQ(Ids(m_room->m_Deactive), model.inactive);
    std::vector<int32_t> listed;
    for (ObjectInstanceNode* n = obj->m_instances.head; n; n = n->next) listed.push_back(n->instance->m_id);
    ASSERT_EQ(listed, model.object);
    // Places must rise strictly along both lists, even between equal depths, or two neighbours
    // could not be told apart by place.
    for (const RoomInstanceList* list : {&m_room->m_Active, &m_room->m_Deactive})
      for (CInstance* i = list->first; i && i->m_pNext; i = i->m_pNext) ASSERT_LT(i->m_listPlace, i->m_pNext->m_listPlace);
  }
}

TEST_F(RoomRuntimeTest, ActivationMovesInstancesBetweenTheLists) {
  CObject* obj = AddObject(0, "obj");
  CInstance* a = m_room->CreateInstanceDepth(0, 0, 10, 0);
  CInstance* b = m_room->CreateInstanceDepth(0, 0, 20, 0);
  CInstance* c = m_room->CreateInstanceDepth(0, 0, 30, 0);
  // The first and last are switched off and the middle one stays, so the active list has to be
  // relinked at both ends.
  a->SetDeactivated(true);
  c->SetDeactivated(true);
  m_room->UpdateActiveLists();
  EXPECT_EQ(Ids(m_room->m_Active), (std::vector<int32_t>{b->m_id}));
  EXPECT_EQ(Ids(m_room->m_Deactive), (std::vector<int32_t>{a->m_id, c->m_id}));
  EXPECT_TRUE(a->m_instFlags & INSTANCE_FLAG_IN_INACTIVE_LIST);
  // The object counts its active instances only.
  EXPECT_EQ(obj->m_instances.count, 1);

  // Deactivated and reactivated in one phase: it never leaves the active list.
  b->SetDeactivated(true);
  b->SetDeactivated(false);
  a->SetDeactivated(false);
  m_room->UpdateActiveLists();
  EXPECT_EQ(Ids(m_room->m_Active), (std::vector<int32_t>{a->m_id, b->m_id}));
  EXPECT_FALSE(a->m_instFlags & INSTANCE_FLAG_IN_INACTIVE_LIST);
  EXPECT_EQ(obj->m_instances.count, 2);

  // Instances leave the list they are in, active or inactive.
  CInstance* d = m_room->CreateInstanceDepth(0, 0, 40, 0);
  d->SetDeactivated(true);
  m_room->UpdateActiveLists();
  ASSERT_EQ(Ids(m_room->m_Deactive), (std::vector<int32_t>{c->m_id, d->m_id}));
  m_room->RemoveInstance(d);
  EXPECT_EQ(Ids(m_room->m_Deactive), (std::vector<int32_t>{c->m_id}));
  EXPECT_EQ(Ids(m_room->m_Active), (std::vector<int32_t>{a->m_id, b->m_id}));
  // RemoveInstance takes the instance out of its list but does not free it, so the test does that
  // itself. DeleteInstance on the next line does both.
  Room_FreeInstance(d);
  m_room->DeleteInstance(c);
  EXPECT_EQ(m_room->m_Deactive.count, 0);
  EXPECT_EQ(m_room->m_Active.count, 2);
}

TEST_F(RoomRuntimeTest, DetachKeepsTheInstanceForTheNextRoom) {
  AddObject(0, "obj");
  CInstance* p = m_room->CreateInstance(0, 0, 0);
  m_room->DetachInstance(p);
  EXPECT_EQ(m_room->m_Active.count, 0);
  // A detached instance is in no room but stays linked to its object and can still be found by id.
  EXPECT_EQ(p->m_pObject, Object_Get(0));
  CRoom next;
  // Despite the name, CopyInstance takes over the same instance and makes no clone, as the pointer
  // comparison shows.
  next.CopyInstance(p);
  EXPECT_EQ(next.m_Active.first, p);
  EXPECT_EQ(Instance_Find(p->m_id), p);
}

TEST_F(RoomRuntimeTest, DestroyingARoomLeavesTheCarriedInstancesAlive) {
  AddObject(0, "obj");
  auto* room = new CRoom();
  CInstance* carried = room->CreateInstance(0, 0, 0);
  room->CreateInstance(0, 0, 0);
  // Being in the carried list is what saves this instance when the room is deleted. The other one
  // goes with the room, which leaves the object with a count of 1.
  g_CarriedPersistentInstances.Add(carried);
  delete room;
  EXPECT_EQ(Instance_Find(carried->m_id), carried);
  EXPECT_EQ(Object_Get(0)->m_instances.count, 1);
  // Depth -100 puts this one at the front, so the carried instance has a neighbour whose link can
  // be checked.
  CInstance* front = m_room->CreateInstanceDepth(0, 0, -100, 0);
  m_room->CopyInstance(carried);
  EXPECT_EQ(front->m_pNext, carried);
  // A room destroyed after the instance joined the next one leaves it there.
  auto* other = new CRoom();
  other->CreateInstance(0, 0, 0);
  delete other;
  // If deleting the other room unlinked the carried instance again, this link, the end of the list
  // or the count would be wrong.
  EXPECT_EQ(front->m_pNext, carried);
  EXPECT_EQ(m_room->m_Active.last, carried);
  EXPECT_EQ(m_room->m_Active.count, 2);
  // The instance now belongs to m_room, so it is taken off the carried list before TearDown frees
  // what is on that list.
  g_CarriedPersistentInstances.Clear();
}

TEST_F(RoomRuntimeTest, InstanceRecordsMadeAtRunTimeHaveNoCode) {
  AddObject(0, "obj");
  // The first code entry exists, so a record pointing at 0 would run it.
  Code_Add(42, false);
  CRoom* tmpl = Room_Data(Room_Add());
  Room_SetLastInstanceId(100020);
  // Returns the id given to the record, one past the counter. Positions are cut toward zero: 12.7
  // becomes 12 and -3.9 becomes -3.
  EXPECT_EQ(tmpl->AddInstanceData(12.7f, -3.9f, 0), 100021);
  ASSERT_EQ(tmpl->m_instanceRecords->size(), 1u);
  const RoomInstanceRecord& rec = (*tmpl->m_instanceRecords)[0];
  EXPECT_EQ(rec.x, 12);
  EXPECT_EQ(rec.y, -3);
  EXPECT_EQ(rec.colour, 0xFFFFFFFFu);

  m_room->Assign(tmpl, false, true);
  CInstance* inst = Instance_Find(100021);
  ASSERT_NE(inst, nullptr);
  // The new record has to say explicitly that it has no code; a record left with zeros would pick
  // up entry 0.
  EXPECT_EQ(inst->m_creationCode, nullptr);
  EXPECT_EQ(inst->m_preCreateCode, nullptr);
  EXPECT_EQ(inst->m_imageAlpha, 1.0f);
}

TEST_F(RoomRuntimeTest, ClearingInstanceDataClearsTheRecords) {
  AddObject(0, "obj");
  CRoom* tmpl = LoadTemplate(TemplateWithRecords());
  // A room built earlier keeps the list it was built from.
  CRoom earlier;
  earlier.Assign(tmpl, false, false);
  tmpl->ClearInstanceData();
  ASSERT_TRUE(tmpl->m_instanceRecords);
  EXPECT_TRUE(tmpl->m_instanceRecords->empty());
  // Both rooms shared one list of four records. Clearing gives the template a new empty list and
  // leaves the shared one unchanged; emptying it in place would take the records from the earlier
  // room too.
  EXPECT_EQ(earlier.m_instanceRecords->size(), 4u);
  m_room->Assign(tmpl, false, true);
  EXPECT_EQ(m_room->m_Active.count, 0);
  EXPECT_TRUE(m_room->m_createdIds.empty());
}

TEST_F(RoomRuntimeTest, TileRecordsMadeAtRunTime) {
  CRoom* tmpl = Room_Data(Room_Add());
  g_LastTileId = 10000000;
  // The id is one past the last tile id. The x of 50.5 is stored as 50, and of the colour the top
  // byte is alpha, which leaves a blend of 0xFF.
  EXPECT_EQ(tmpl->AddTileData(3, 1, 2, 16, 8, 50.5f, 60, 100, 2, 1, 0xFF0000FFu), 10000001);
  ASSERT_EQ(tmpl->m_tileRecords->size(), 1u);
  m_room->Assign(tmpl, false, true);
  ASSERT_EQ(m_room->TileCount(), 1);
  EXPECT_EQ(m_room->m_tiles[0].x, 50.0f);
  EXPECT_EQ(m_room->m_tiles[0].blend, 0xFF);
  tmpl->ClearTileData();
  EXPECT_TRUE(tmpl->m_tileRecords->empty());
}

RoomTile Tile(float x, float y, int32_t w, int32_t h, float depth) {
  RoomTile t;
  t.x = x;
  t.y = y;
  t.width = w;
  t.height = h;
  t.depth = depth;
  return t;
}

// The answer is an index into m_tiles, not a tile id; the ids here start after 500.
TEST_F(RoomRuntimeTest, FindTileAtAnswersTheNearestCentreOfThatDepth) {
  g_LastTileId = 500;
  m_room->AddTile(Tile(0, 0, 100, 100, 10));    // centre 50,50
  m_room->AddTile(Tile(20, 20, 20, 20, 10));    // centre 30,30
  m_room->AddTile(Tile(25, 25, 10, 10, 11));    // other depth
  m_room->AddTile(Tile(40, 40, -20, -20, 10));  // flipped: covers 20..40, centre 30,30
  EXPECT_EQ(m_room->FindTileAt(10, 29, 29), 1);  // tie with the flipped one: the earlier wins
  // The two small tiles end at 40, so the point lies in the large one alone.
  EXPECT_EQ(m_room->FindTileAt(10, 60, 60), 0);
  EXPECT_EQ(m_room->FindTileAt(10, 100, 50), -1);  // right edge excluded
  EXPECT_EQ(m_room->FindTileAt(10, 0, 0), 0);      // left and top included
  EXPECT_EQ(m_room->FindTileAt(11, 26, 26), 2);
  EXPECT_EQ(m_room->FindTileAt(12, 26, 26), -1);
}

TEST_F(RoomRuntimeTest, TileLayerOperations) {
  g_LastTileId = 0;
  EXPECT_EQ(m_room->AddTile(Tile(0, 0, 10, 10, 5)), 0);
  EXPECT_EQ(m_room->AddTile(Tile(0, 0, 10, 10, 7)), 1);
  EXPECT_EQ(m_room->AddTile(Tile(50, 0, 10, 10, 5)), 2);
  EXPECT_EQ(m_room->m_tiles[2].id, 3);
  // FindTile takes an id and returns an index: id 2 sits at index 1. It also stores that index in
  // m_tileLookup.
  EXPECT_EQ(m_room->FindTile(2), 1);
  EXPECT_EQ(m_room->m_tileLookup, 1);
  EXPECT_EQ(m_room->FindTile(99), -1);

  // Tiles sort by descending depth, the opposite of the instance lists, and equal depths keep
  // their order.
  m_room->SortTiles();
  EXPECT_EQ(m_room->m_tiles[0].id, 2);  // depth 7 first, then the 5s in order
  EXPECT_EQ(m_room->m_tiles[1].id, 1);
  EXPECT_EQ(m_room->m_tiles[2].id, 3);

  // Moves both tiles of depth 5 by 1 and 2, so tile 3 now covers x from 51 to 61 and y from 2 to
  // 12.
  m_room->ShiftTileLayer(5, 1, 2);
  EXPECT_EQ(m_room->m_tiles[2].x, 51.0f);
  m_room->HideTileLayer(5);
  EXPECT_FALSE(m_room->m_tiles[1].visible);
  EXPECT_TRUE(m_room->m_tiles[0].visible);
  m_room->ShowTileLayer(5);
  EXPECT_TRUE(m_room->m_tiles[1].visible);
  // All three tiles are at depth 5 after this, so only the position can tell them apart in the
  // next call. The point 52, 3 lies in tile 3 and in neither of the others, which end at 11 or
  // before.
  m_room->SetTileLayerDepth(7, 5);
  m_room->DeleteTilesAt(5, 52, 3);
  EXPECT_EQ(m_room->TileCount(), 2);
  // An index past the end or below zero is ignored, so the -1 of a failed FindTile can be passed
  // on without harm.
  m_room->DeleteTile(5);
  m_room->DeleteTile(-1);
  EXPECT_EQ(m_room->TileCount(), 2);
  m_room->DeleteTileLayer(5);
  EXPECT_EQ(m_room->TileCount(), 0);
  // Emptying the last layer gives back the storage as well, not just the elements.
  EXPECT_EQ(m_room->m_tiles.capacity(), 0u);
}

TEST_F(RoomRuntimeTest, BackgroundsScrollVisibleOrNot) {
  // Background 0 is not made visible but has to move all the same: two steps of 2 and -1.5 give 4
  // and -3.
  m_room->m_backgrounds[0]->hspeed = 2;
  m_room->m_backgrounds[0]->vspeed = -1.5f;
  m_room->m_backgrounds[7]->visible = true;
  m_room->m_backgrounds[7]->hspeed = 3;
  m_room->ScrollBackgrounds();
  m_room->ScrollBackgrounds();
  EXPECT_EQ(m_room->m_backgrounds[0]->x, 4.0f);
  EXPECT_EQ(m_room->m_backgrounds[0]->y, -3.0f);
  EXPECT_EQ(m_room->m_backgrounds[7]->x, 6.0f);
}

TEST_F(RoomRuntimeTest, CleanUpEventsAtRoomDestructionAndGameEnd) {
  AddObject(0, "obj");
  On(0, 12, 0, "cleanup");
  Link();
  // Makes one room with a plain, a persistent and a deactivated instance, and returns what
  // deleting the room logs. The persistent one has its clean-up event before that, in a call of
  // its own, and must not get it again. The deactivated one logs nothing in either mode.
  auto run = [&](bool layerMode) {
    g_LayerMode = layerMode;
    auto* room = new CRoom();
    CInstance* plain = room->CreateInstance(0, 0, 0);
    CInstance* persistent = room->CreateInstance(0, 0, 0);
    persistent->m_instFlags |= INSTANCE_FLAG_PERSISTENT;
    room->CreateInstance(0, 0, 0)->m_instFlags |= INSTANCE_FLAG_DEACTIVATED;
    (void)plain;
    ClearLog();
    room->CleanUpPersistentInstances();
    EXPECT_EQ(Log(), "cleanup");
    ClearLog();
    delete room;
    // Deleting a room other than the fixture's must leave the fixture's as the run room.
    EXPECT_EQ(g_RunRoom, m_room);
    return Log();
  };
  EXPECT_EQ(run(true), "cleanup");  // only the plain one
  EXPECT_EQ(run(false), "");
  g_LayerMode = false;
}

TEST(RoomAnimation, ImageStepsAndWraps) {
  // With type 0 the speed is divided by the frame rate, so 30 at 60 adds 0.5. With type 1 it is
  // added as it is. One frame count is then taken off or added when the result leaves the range:
  // 3.5 + 1 - 4 = 0.5 and 0.25 - 1 + 4 = 3.25.
  struct Case {
    float index, speed;
    int32_t type;
    double fps;
    int32_t frames;
    float expect;
  } cases[] = {
      {0, 30, 0, 60, 4, 0.5f},      // frames per second
      {4.0f, 30, 0, 60, 4, 0.5f},   // 4.5 of 4 frames wraps
      {1, 0.25f, 1, 60, 4, 1.25f},  // frames per game frame
      {3.5f, 1, 1, 60, 4, 0.5f},
      {0.25f, -1, 1, 60, 4, 3.25f},  // below 0 wraps up once
      {2, 30, 0, 0, 4, 2},           // a frame rate of 0 leaves the index
      {7, 1, 1, 60, 0, 8},           // no frames: no wrap
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.index << " " << c.speed << " " << c.type << " " << c.fps);
    EXPECT_FLOAT_EQ(Room_AdvanceImage(c.index, c.speed, c.type, c.fps, c.frames), c.expect);
  }
}

TEST(RoomAnimation, SequenceHeadsNeverDivideByZero) {
  EXPECT_FLOAT_EQ(Room_AdvanceSequenceHead(1, 30, 0, 60, 1, 1), 1.5f);
  // The last two arguments multiply the step: 1 + 2 * -1 * 0.5 = 0. With type 0, as above, the
  // speed is first divided by the frame rate, and a rate of 0 leaves the head where it is.
  EXPECT_FLOAT_EQ(Room_AdvanceSequenceHead(1, 2, 1, 60, -1, 0.5f), 0.0f);
  EXPECT_EQ(Room_AdvanceSequenceHead(1, 30, 0, 0, 1, 1), 1.0f);
}

TEST(RoomAnimation, TileFramesNeverDivideByZero) {
  // The second argument is the time of one tile frame in microseconds. 100000 makes 10 tile frames
  // a second, which is 10/60 of a frame for each game frame.
  EXPECT_FLOAT_EQ(Room_AdvanceTileFrame(0, 100000, 60, 4), 10.0f / 60.0f);
  // 1000000 / 60 is integer division and gives 16666, so the step is a little over 60 frames. The
  // wrap has to take a remainder, as subtracting 4 once would leave the frame far out of range.
  EXPECT_FLOAT_EQ(Room_AdvanceTileFrame(3.9f, 1000000 / 60, 1, 4), std::fmod(3.9 + 1000000.0 / 16666.0, 4.0));
  EXPECT_EQ(Room_AdvanceTileFrame(1.5f, 0, 60, 4), 1.5f);
  EXPECT_EQ(Room_AdvanceTileFrame(1.5f, 100000, 0, 4), 1.5f);
  EXPECT_EQ(Room_AdvanceTileFrame(1.5f, 100000, 60, 0), 1.5f);
}

}  // namespace

// Two instance records of one room with the same id: both instances are made,
// and whichever leaves first takes only its own entry out of the id table, so
// no freed instance is ever found by id.
TEST_F(RoomRuntimeTest, RecordsSharingAnIdLeaveNoFreedInstanceInTheIdTable) {
  AddObject(0, "obj");
  RoomDef r = NamedRoom("rm_twins");
  datafile::RoomInstanceDef a;
  a.id = 100007;
  a.x = 1;
  // The copy includes the id, so the two records differ only in x.
  datafile::RoomInstanceDef b = a;
  b.x = 2;
  r.instances = {a, b};
  CRoom* tmpl = LoadTemplate(r);
  ASSERT_NE(tmpl, nullptr);
  m_room->Assign(tmpl, false, true);
  ASSERT_EQ(Ids(m_room->m_Active), (std::vector<int32_t>{100007, 100007}));
  CInstance* first = m_room->m_Active.first;
  CInstance* second = first->m_pNext;
  // The first record's instance holds the entry; making the second does not replace it.
  EXPECT_EQ(Instance_Find(100007), first);

  // Removing by id alone would take out the entry of the first instance, which is still in the
  // room.
  m_room->DeleteInstance(second);  // the later one leaves first
  EXPECT_EQ(Instance_Find(100007), first);
  m_room->DeleteInstance(first);
  EXPECT_EQ(Instance_Find(100007), nullptr);
}
