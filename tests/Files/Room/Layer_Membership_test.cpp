// Instances on layers: placement by layer id or by depth on dynamic layers,
// depth changes (moving, merging, leaving a layer), activity changes,
// creation on a named layer, the integrity messages, and layers destroying
// their instances.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Instance/Instance_Command.h"
#include "Files/Instance/Instance_Deferred.h"
#include "Files/Room/Room.h"
#include "Files/Room/Room_Layers.h"
#include "support/CaptureConsole.h"
#include "support/InstanceFixture.h"

namespace {

// Runs instances through creation, depth changes, activation changes and layer removal in a real
// room, then reads the results from the layer lists themselves. The fixture switches layer mode on
// and registers object 0, which the tests instantiate through the helpers or the room. Instance
// and layer are tied both ways: the instance holds a layer id and a flag, the layer holds an
// element with the instance's id. The checks compare both sides. Depth and activation changes only
// reach the lists once the deferred processing or the list update has run, so tests trigger that
// step before looking.
class LayerMembershipTest : public InstanceFixture {
 protected:
  void SetUp() override {
    InstanceFixture::SetUp();
    Layers_ResetIds();
    g_LayerMode = true;
    AddObject(0, "obj");
    Link();
  }
  // Layer mode is a global, so it is cleared for whatever test runs next, but only after the base
  // teardown has run with the mode still on.
  void TearDown() override {
    InstanceFixture::TearDown();
    g_LayerMode = false;
  }
  CInstance* At(float depth) { return m_room->CreateInstanceDepth(0, 0, depth, 0); }
  // Goes by the id stored on the instance, so the result is null once that id names no layer in
  // the room.
  CLayer* LayerOf(CInstance* inst) { return Layer_FindById(m_room, inst->m_layerId); }
  std::vector<int32_t> Depths() const {
    std::vector<int32_t> d;
    for (CLayer* l = m_room->m_layers.head; l; l = l->m_next) d.push_back(l->m_depth);
    return d;
  }
  // Head to tail order, which the tests rely on. Elements of other kinds are skipped, since the
  // cast is valid only for instance elements.
  static std::vector<int32_t> InstanceIds(const CLayer* layer) {
    std::vector<int32_t> ids;
    for (CLayerElementBase* e = layer->m_elementsHead; e; e = e->m_next)
      if (e->m_kind == LAYER_ELEMENT_INSTANCE) ids.push_back(static_cast<CLayerInstanceElement*>(e)->m_instanceId);
    return ids;
  }
  // Setting the depth field does not move the instance by itself; the change is recorded and then
  // applied by the deferred pass.
  void ChangeDepth(CInstance* inst, float depth) {
    inst->m_depth = depth;
    Instance_RecordDepthChange(inst);
    Instance_ProcessDeferred();
  }
};

TEST_F(LayerMembershipTest, DepthPlacementUsesDynamicLayersOnly) {
  CLayer* data = m_room->AddLayer(3, 100, "Data");
  // 100.9 truncates to 100, the very depth of the data layer, and still a separate dynamic layer
  // is made.
  CInstance* a = At(100.9f);
  ASSERT_NE(LayerOf(a), nullptr);
  EXPECT_NE(LayerOf(a), data);
  EXPECT_TRUE(LayerOf(a)->m_dynamic);
  EXPECT_EQ(LayerOf(a)->m_depth, 100);
  EXPECT_EQ(a->m_depth, 100.0f);  // the layer's depth
  EXPECT_TRUE(a->m_instFlags & INSTANCE_FLAG_ON_LAYER);
  CInstance* b = At(100);
  EXPECT_EQ(LayerOf(b), LayerOf(a));
  // Kept as a plain id because the layer must be looked up after its instances are gone. It
  // survives losing a while b is on it, and goes with b, leaving just the data layer.
  const int32_t shared = a->m_layerId;
  EXPECT_EQ(Layer_GetInstanceLayerId(m_room, b->m_id), shared);
  m_room->DeleteInstance(a);
  EXPECT_NE(Layer_FindById(m_room, shared), nullptr);
  m_room->DeleteInstance(b);
  EXPECT_EQ(Layer_FindById(m_room, shared), nullptr);
  EXPECT_EQ(m_room->m_layers.count, 1);
}

TEST_F(LayerMembershipTest, SmallDepthChangesMoveALoneInstancesLayerOrMergeIt) {
  m_room->AddLayer(3, 100, "Data");
  CInstance* inst = At(100);
  CLayer* own = LayerOf(inst);
  // A step of 10 by the only instance on a dynamic layer shifts the layer itself, so the layer
  // pointer stays the same.
  ChangeDepth(inst, 110);
  EXPECT_EQ(LayerOf(inst), own);
  EXPECT_EQ(own->m_depth, 110);
  // Back to 100: before the data layer of depth 100, without merging.
  ChangeDepth(inst, 100);
  EXPECT_EQ(m_room->m_layers.head, own);
  EXPECT_EQ(Depths(), (std::vector<int32_t>{100, 100}));

  CInstance* other = At(110);
  CLayer* target = LayerOf(other);
  ChangeDepth(inst, 110);
  EXPECT_EQ(Layer_FindById(m_room, own->m_id == target->m_id ? -99 : own->m_id), nullptr);
  EXPECT_EQ(LayerOf(inst), target);
  // The merged instance joins at the tail, unlike a newly created one, which goes to the head.
  EXPECT_EQ(InstanceIds(target), (std::vector<int32_t>{other->m_id, inst->m_id}));
  EXPECT_EQ(Depths(), (std::vector<int32_t>{100, 110}));
}

TEST_F(LayerMembershipTest, LargeOrSharedDepthChangesPutTheInstanceOnAnotherLayer) {
  CInstance* inst = At(100);
  const int32_t first = inst->m_layerId;
  // The instance is alone here too, but a step of 30 is too far to shift the layer, so it gets
  // another one.
  ChangeDepth(inst, 130);
  EXPECT_EQ(Layer_FindById(m_room, first), nullptr);  // the emptied dynamic layer went
  EXPECT_EQ(LayerOf(inst)->m_depth, 130);
  EXPECT_TRUE(LayerOf(inst)->m_dynamic);

  // Sharing a layer: even a small change leaves it.
  CInstance* mate = At(130);
  const int32_t sharedId = inst->m_layerId;
  // Only 1 away, yet shifting the layer would drag mate along from 130.
  ChangeDepth(inst, 131);
  EXPECT_NE(inst->m_layerId, sharedId);
  EXPECT_EQ(LayerOf(inst)->m_depth, 131);
  EXPECT_EQ(LayerOf(mate)->m_depth, 130);

  // A data layer never moves with its instance.
  CLayer* data = m_room->AddLayer(2, 50, "Data");
  CInstance* placed = m_room->CreateInstanceLayer(0, 0, data, 0);
  // A step of 5 by a lone instance would shift a dynamic layer; here the instance leaves for one
  // at 55 and the data layer stays at 50.
  ChangeDepth(placed, 55);
  EXPECT_EQ(data->m_depth, 50);
  EXPECT_EQ(LayerOf(placed)->m_depth, 55);
  // An unchanged truncated depth changes nothing.
  const int32_t kept = placed->m_layerId;
  ChangeDepth(placed, 55.7f);
  EXPECT_EQ(placed->m_layerId, kept);
}

TEST_F(LayerMembershipTest, DeactivationMovesTheElementToTheTailAndActivationToTheHead) {
  CLayer* layer = m_room->AddLayer(4, 0, "Instances");
  CInstance* a = m_room->CreateInstanceLayer(0, 0, layer, 0);
  CInstance* b = m_room->CreateInstanceLayer(0, 0, layer, 0);
  CInstance* c = m_room->CreateInstanceLayer(0, 0, layer, 0);
  // Creation inserts at the head, so the newest instance comes first.
  EXPECT_EQ(InstanceIds(layer), (std::vector<int32_t>{c->m_id, b->m_id, a->m_id}));
  c->m_instFlags |= INSTANCE_FLAG_DEACTIVATED;
  m_room->UpdateActiveLists();
  EXPECT_EQ(InstanceIds(layer), (std::vector<int32_t>{b->m_id, a->m_id, c->m_id}));
  // A new element goes after the active instances, before the deactivated one.
  Layer_AddElement(m_room, layer, Layer_NewElement(LAYER_ELEMENT_SPRITE), false);
  // The full list is now b, a, sprite, c; InstanceIds would not show the sprite.
  EXPECT_EQ(layer->m_elementsHead->m_next->m_next->m_kind, LAYER_ELEMENT_SPRITE);
  EXPECT_EQ(static_cast<CLayerInstanceElement*>(layer->m_elementsTail)->m_instance, c);
  c->m_instFlags &= ~INSTANCE_FLAG_DEACTIVATED;
  m_room->UpdateActiveLists();
  EXPECT_EQ(InstanceIds(layer), (std::vector<int32_t>{c->m_id, b->m_id, a->m_id}));

  // Gathering walks from the tail, moving each deactivated one to the tail.
  a->m_instFlags |= INSTANCE_FLAG_DEACTIVATED;
  c->m_instFlags |= INSTANCE_FLAG_DEACTIVATED;
  // Starting from c, b, a, sprite: a moves to the tail, then c, giving b, sprite, a, c. Walking
  // from the tail is what keeps a ahead of c.
  Layer_GatherInactiveInstances(layer);
  EXPECT_EQ(InstanceIds(layer), (std::vector<int32_t>{b->m_id, a->m_id, c->m_id}));
  EXPECT_EQ(layer->m_elementsTail->m_kind, LAYER_ELEMENT_INSTANCE);
}

TEST_F(LayerMembershipTest, CreateOnNamedLayers) {
  CLayer* instances = m_room->AddLayer(1, 0, "Instances");
  CLayer* stickers = m_room->AddLayer(2, -100, "Stickers");
  CInstance* a = Command_InstanceCreateLayerByName(0, 10, 20, "Instances", nullptr);
  // Layer names match without regard to case: "stickers" finds "Stickers".
  CInstance* b = Command_InstanceCreateLayerByName(0, 30, 40, "stickers", nullptr);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(LayerOf(a), instances);
  EXPECT_EQ(LayerOf(b), stickers);
  EXPECT_EQ(b->m_depth, -100.0f);
  EXPECT_EQ(InstanceIds(stickers), (std::vector<int32_t>{b->m_id}));
  EXPECT_EQ(Layer_GetInstanceLayerForVariable(b), 2);
  // A dynamic layer reads as no layer through the variable.
  CInstance* dyn = At(7);
  EXPECT_EQ(Layer_GetInstanceLayerForVariable(dyn), -1);
  // Assigning a layer id moves the instance off its dynamic layer onto the data layer.
  Layer_SetInstanceLayerFromVariable(dyn, 1);
  EXPECT_EQ(LayerOf(dyn), instances);
}

TEST_F(LayerMembershipTest, IntegrityMessagesLeaveStateAlone) {
  CaptureConsole capture(&g_ReleaseConsole);
  CLayer* one = m_room->AddLayer(1, 0, "one");
  CLayer* two = m_room->AddLayer(2, 0, "two");
  CInstance* inst = m_room->CreateInstanceLayer(0, 0, one, 0);
  // Already on a layer: nothing, and no message.
  Layer_AddInstanceToLayer(m_room, two, inst);
  EXPECT_EQ(capture.text, "");
  EXPECT_EQ(InstanceIds(two), std::vector<int32_t>{});
  // The instance is on layer one, so removal from two only reports and leaves its membership
  // intact.
  Layer_RemoveInstanceFromLayer(m_room, two, inst);
  EXPECT_EQ(capture.text, "Layer system integrity compromised, instance " + std::to_string(inst->m_id) +
                              " not on layer 2\n");
  EXPECT_EQ(LayerOf(inst), one);
  capture.text.clear();
  // A bound element recorded for an instance without the flag.
  inst->m_instFlags &= ~INSTANCE_FLAG_ON_LAYER;
  Layer_AddInstanceToLayer(m_room, two, inst);
  EXPECT_EQ(capture.text, "Attempting to add instance " + std::to_string(inst->m_id) + " multiple times to a layer\n");
  // The element on layer one is still bound to the instance, so the flag is put back to agree with
  // it before teardown.
  inst->m_instFlags |= INSTANCE_FLAG_ON_LAYER;
}

TEST_F(LayerMembershipTest, DestroyingALayerDestroysItsInstances) {
  On(0, 1, 0, "destroy");
  // Linked again because the object gained an event after SetUp had linked it.
  Link();
  CLayer* layer = m_room->AddLayer(1, 0, "doomed");
  CInstance* inst = m_room->CreateInstanceLayer(0, 0, layer, 0);
  Layer_Destroy(m_room, 1);
  EXPECT_EQ(Log(), "destroy");
  // Destroying the layer only marks the instance deleted and detaches it; it stays readable until
  // RemoveDeletedInstances takes it off the active list.
  EXPECT_TRUE(inst->m_instFlags & INSTANCE_FLAG_DELETED);
  EXPECT_FALSE(inst->m_instFlags & INSTANCE_FLAG_ON_LAYER);
  EXPECT_EQ(inst->m_layerId, -1);
  m_room->RemoveDeletedInstances();
  EXPECT_EQ(m_room->m_Active.count, 0);
}

TEST_F(LayerMembershipTest, RemovingByIdTouchesNoInstance) {
  CLayer* dyn = Layer_CreateDynamic(m_room, 5);
  auto* e = static_cast<CLayerInstanceElement*>(Layer_NewElement(LAYER_ELEMENT_INSTANCE));
  // No instance with this id is created, so the lookup and removal below must work from the id
  // recorded in the element.
  e->m_instanceId = 123456;
  e->m_id = Layer_NextElementId();
  Layer_InsertElement(m_room, dyn, e, false);
  EXPECT_EQ(Layer_GetInstanceLayerId(m_room, 123456), dyn->m_id);
  // Copied first, because removing the last element also removes the layer.
  const int32_t id = dyn->m_id;
  Layer_RemoveInstanceById(m_room, dyn, 123456);
  EXPECT_EQ(Layer_GetInstanceLayerId(m_room, 123456), -1);
  EXPECT_EQ(Layer_FindById(m_room, id), nullptr);  // the emptied dynamic layer went
}

}  // namespace
