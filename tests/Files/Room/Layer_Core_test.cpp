// Layers and elements: depth order with its tie rule, run-time layer ids,
// look-ups by name, depth and id (with the element cache), the order of
// elements in a layer, depth changes with merging, removal and pools, and
// tilemap resizing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Room/Room.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Graphics/ScriptValuesProxy.h"
#include "support/InstanceFixture.h"

namespace {

// Fixture for tests that call the layer functions directly on m_room, with no data file and no
// script built-ins in between.
class LayerCoreTest : public InstanceFixture {
 protected:
  void SetUp() override {
    InstanceFixture::SetUp();
    // The tests expect exact ids such as 41, which holds only if no larger data id is left over
    // from an earlier test.
    Layers_ResetIds();
    g_LayerMode = true;
  }
  void TearDown() override {
    InstanceFixture::TearDown();
    g_LayerMode = false;
  }
  // Reads the ids from head to tail, which is the order of rising depth.
  std::vector<int32_t> LayerIds() const {
    std::vector<int32_t> ids;
    for (CLayer* l = m_room->m_layers.head; l; l = l->m_next) ids.push_back(l->m_id);
    return ids;
  }
  static std::vector<int32_t> ElementIds(const CLayer* layer) {
    std::vector<int32_t> ids;
    for (CLayerElementBase* e = layer->m_elementsHead; e; e = e->m_next) ids.push_back(e->m_id);
    return ids;
  }
  // Adds a plain sprite element and returns its id, for tests where the kind does not matter.
  int32_t AddSprite(CLayer* layer) {
    return Layer_AddElement(m_room, layer, Layer_NewElement(LAYER_ELEMENT_SPRITE), false);
  }
};

// Checks where a new layer is linked in and which id it gets.
TEST_F(LayerCoreTest, EqualDepthsKeepCreationOrderAndRuntimeIdsFollowTheLargestDataId) {
  m_room->AddLayer(40, 100, "Data");  // a layer with a data id
  m_room->AddLayer(7, 0, "Low");
  CLayer* a = Layer_Create(m_room, 50, "a");
  CLayer* b = Layer_Create(m_room, 50, "b");
  CLayer* c = Layer_Create(m_room, 50, nullptr);
  CLayer* top = Layer_Create(m_room, -10, nullptr);
  // The largest data id is 40, so the run-time ids are 41 to 44 in order of creation; the later
  // data id 7 does not lower them.
  EXPECT_EQ(a->m_id, 41);
  EXPECT_EQ(b->m_id, 42);
  EXPECT_EQ(top->m_id, 44);
  // Depths -10, 0, 50, 50, 50, 100. Among the three at 50 the oldest comes first.
  EXPECT_EQ(LayerIds(), (std::vector<int32_t>{top->m_id, 7, a->m_id, b->m_id, c->m_id, 40}));
  EXPECT_EQ(m_room->m_layers.count, 6);
  // A larger data id seen later moves the next run-time id past it.
  Layers_SetHighestDataLayerId(90);
  EXPECT_EQ(Layer_Create(m_room, 0, nullptr)->m_id, 91);
  // A smaller data id changes nothing: the count goes on from 91 to 92.
  Layers_SetHighestDataLayerId(10);
  EXPECT_EQ(Layer_Create(m_room, 0, nullptr)->m_id, 92);
}

// Three layers share depth 10: a named one, an unnamed one and a dynamic one. The look-ups have to
// pick the right one among them.
TEST_F(LayerCoreTest, LookUpsByNameDepthAndId) {
  CLayer* named = Layer_Create(m_room, 10, "Instances");
  Layer_Create(m_room, 10, nullptr);
  CLayer* dyn = Layer_CreateDynamic(m_room, 10);
  EXPECT_EQ(Layer_FindByName(m_room, "iNsTaNcEs"), named);
  // The whole name must match; a leading part of it is not enough.
  EXPECT_EQ(Layer_FindByName(m_room, "Instance"), nullptr);
  EXPECT_EQ(Layer_FindByName(m_room, nullptr), nullptr);
  EXPECT_EQ(Layer_FindByName(nullptr, "Instances"), nullptr);
  // With false the first layer at that depth is returned. With true the search passes over layers
  // that are not dynamic.
  EXPECT_EQ(Layer_FindAtDepth(m_room, 10, false), named);
  EXPECT_EQ(Layer_FindAtDepth(m_room, 10, true), dyn);
  EXPECT_EQ(Layer_FindAtDepth(m_room, 11, false), nullptr);
  EXPECT_EQ(Layer_FindById(m_room, dyn->m_id), dyn);
  EXPECT_EQ(Layer_FindById(m_room, 999), nullptr);
  // A null room gives null here and in the look-up by name, so callers may ask without a current
  // room.
  EXPECT_EQ(Layer_FindById(nullptr, dyn->m_id), nullptr);
  EXPECT_TRUE(dyn->m_dynamic);
  EXPECT_FALSE(named->m_dynamic);
}

TEST_F(LayerCoreTest, ElementIdsAreProgramWideAndARemovedIdIsNotFoundThroughTheCache) {
  CLayer* l1 = Layer_Create(m_room, 0, "one");
  CLayer* l2 = Layer_Create(m_room, 0, "two");
  const int32_t a = AddSprite(l1);
  const int32_t b = AddSprite(l2);
  // The two sprites are on different layers, yet their ids follow each other: one counter serves
  // all layers.
  EXPECT_EQ(b, a + 1);
  CLayer* owner = nullptr;
  CLayerElementBase* e = Layer_FindElement(m_room, b, &owner);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(owner, l2);
  // A look-up leaves its result in the cache. The removal below must clear it, or the next look-up
  // would return a freed record.
  EXPECT_EQ(m_room->m_layers.cache, e);
  EXPECT_EQ(Layer_FindElement(m_room, b, nullptr), e);  // from the cache
  Layer_RemoveElementById(m_room, b, false, false);
  EXPECT_EQ(Layer_FindElement(m_room, b, &owner), nullptr);
  // A failed look-up also sets the owner to null, so the l2 from before does not linger.
  EXPECT_EQ(owner, nullptr);
  EXPECT_EQ(Layer_FindElementInLayer(l2, b), nullptr);
  // Ids are never handed out again.
  EXPECT_EQ(AddSprite(l2), b + 1);
  // Without a layer nothing is added, and -1 is returned instead of an id.
  EXPECT_EQ(Layer_AddElement(m_room, nullptr, Layer_NewElement(LAYER_ELEMENT_TILE), false), -1);
}

// A layer's list begins with its instances, newest first, followed by the other elements, also
// newest first.
TEST_F(LayerCoreTest, ElementsGoAfterActiveInstancesAndInstancesGoToTheHead) {
  AddObject(0, "obj");
  CLayer* layer = Layer_Create(m_room, 0, "mixed");
  const int32_t s1 = AddSprite(layer);
  const int32_t s2 = AddSprite(layer);
  EXPECT_EQ(ElementIds(layer), (std::vector<int32_t>{s2, s1}));
  CInstance* i1 = m_room->CreateInstanceLayer(0, 0, layer, 0);
  CInstance* i2 = m_room->CreateInstanceLayer(0, 0, layer, 0);
  // This map leads from an instance's id to the element that holds it.
  const int32_t e1 = m_room->m_layers.instanceElementMap[i1->m_id]->m_id;
  const int32_t e2 = m_room->m_layers.instanceElementMap[i2->m_id]->m_id;
  const int32_t s3 = AddSprite(layer);
  // s3 was added last, but goes behind the two instances and in front of the older sprites.
  EXPECT_EQ(ElementIds(layer), (std::vector<int32_t>{e2, e1, s3, s2, s1}));
  // Named look-up skips unnamed elements.
  CLayerElementBase* named = Layer_FindElement(m_room, s1, nullptr);
  named->m_name = "Decor";
  EXPECT_EQ(Layer_FindElementByName(layer, "DECOR"), named);
  EXPECT_EQ(Layer_FindElementByName(layer, "other"), nullptr);
}

// A layer moved to a taken depth goes before the layers there if it comes from deeper, and after
// them if it comes from shallower. Dynamic layers may merge instead.
TEST_F(LayerCoreTest, DepthChangesMoveBeforeOrAfterEqualDepthsAndMergeDynamicLayers) {
  CLayer* a = Layer_Create(m_room, 10, "a");
  CLayer* b = Layer_Create(m_room, 20, "b");
  CLayer* c = Layer_Create(m_room, 20, "c");
  CLayer* d = Layer_Create(m_room, 30, "d");
  Layer_SetDepth(m_room, d, 20, true);  // shallower: before the layers of depth 20
  EXPECT_EQ(LayerIds(), (std::vector<int32_t>{a->m_id, d->m_id, b->m_id, c->m_id}));
  // Setting the depth it already has must not move the layer; the order checked after the next
  // call would show it.
  Layer_SetDepth(m_room, d, 20, true);  // unchanged
  // From 10 down to 20: a ends up behind d, b and c, which are at 20 already.
  Layer_SetDepth(m_room, a, 20, true);  // deeper: after them
  EXPECT_EQ(LayerIds(), (std::vector<int32_t>{d->m_id, b->m_id, c->m_id, a->m_id}));
  Layer_SetDepth(m_room, d, 50, true);  // to the tail
  EXPECT_EQ(LayerIds(), (std::vector<int32_t>{b->m_id, c->m_id, a->m_id, d->m_id}));
  Layer_SetDepth(m_room, d, -5, true);  // to the head
  EXPECT_EQ(m_room->m_layers.head, d);

  // Two dynamic layers merge when merging is allowed.
  CLayer* x = Layer_CreateDynamic(m_room, 100);
  CLayer* y = Layer_CreateDynamic(m_room, 110);
  const int32_t ex = AddSprite(x);
  const int32_t ey = AddSprite(y);
  // Saved because the record of x is given back when the layers merge.
  const int32_t xId = x->m_id;
  // With false, x stays a layer of its own at 110, behind y.
  Layer_SetDepth(m_room, x, 110, false);
  EXPECT_EQ(Layer_FindById(m_room, xId), x);  // no merge: after y
  EXPECT_EQ(m_room->m_layers.tail, x);
  // Back to 100 first, since setting 110 again would be no change and would not merge.
  Layer_SetDepth(m_room, x, 100, true);
  Layer_SetDepth(m_room, x, 110, true);
  EXPECT_EQ(Layer_FindById(m_room, xId), nullptr);
  // The elements of x are put behind those that y already had.
  EXPECT_EQ(ElementIds(y), (std::vector<int32_t>{ey, ex}));
  CLayer* owner = nullptr;
  Layer_FindElement(m_room, ex, &owner);
  // The look-up by id must name the new layer, not the one that is gone.
  EXPECT_EQ(owner, y);
}

TEST_F(LayerCoreTest, DestroyingALayerReturnsItsRecordsToThePools) {
  CLayer* layer = Layer_Create(m_room, 0, "gone");
  // Kind 0 stands for the pool of layer records. It is counted after the layer was taken, so
  // destroying the layer gives one more.
  const int32_t layersFree = Layers_PoolFreeCount(0);
  const int32_t tilesFree = Layers_PoolFreeCount(LAYER_ELEMENT_TILE);
  std::vector<int32_t> ids;
  for (int i = 0; i < 3; i++)
    ids.push_back(Layer_AddElement(m_room, layer, Layer_NewElement(LAYER_ELEMENT_TILE), false));
  EXPECT_EQ(Layers_PoolFreeCount(LAYER_ELEMENT_TILE), tilesFree - 3);
  const int32_t id = layer->m_id;
  Layer_Destroy(m_room, id);
  // Destroying an id that is gone must do nothing; a second return of the same record would spoil
  // the counts below.
  Layer_Destroy(m_room, id);  // already gone
  EXPECT_EQ(Layers_PoolFreeCount(LAYER_ELEMENT_TILE), tilesFree);
  EXPECT_EQ(Layers_PoolFreeCount(0), layersFree + 1);
  EXPECT_EQ(m_room->m_layers.count, 0);
  // The element ids must be forgotten as well, since their records are free for reuse.
  for (int32_t e : ids) EXPECT_EQ(Layer_FindElement(m_room, e, nullptr), nullptr);
}

// Elements come from pools, one per kind, so a record may have been used before and has to be
// reset when it is handed out.
TEST_F(LayerCoreTest, APoolGrowsWhenEmptyAndHandsOutResetRecords) {
  std::vector<CLayerElementBase*> taken;
  const int32_t free = Layers_PoolFreeCount(LAYER_ELEMENT_BACKGROUND);
  // The loop takes one more than there are free, so the last request finds the pool empty and
  // makes it grow.
  for (int32_t i = 0; i <= free; i++) taken.push_back(Layer_NewElement(LAYER_ELEMENT_BACKGROUND));
  // Growth adds several records at once: after the extra one is taken, some are still free.
  EXPECT_GT(Layers_PoolFreeCount(LAYER_ELEMENT_BACKGROUND), 0);
  auto* s = static_cast<CLayerSpriteElement*>(Layer_NewElement(LAYER_ELEMENT_SPRITE));
  // Two fields are changed so that a record handed out again without a reset would show them.
  s->m_imageSpeed = 9;
  s->m_id = 1234;
  Layer_FreeElement(s);
  auto* again = static_cast<CLayerSpriteElement*>(Layer_NewElement(LAYER_ELEMENT_SPRITE));
  EXPECT_EQ(again, s);  // from the head of the free list
  EXPECT_EQ(again->m_kind, LAYER_ELEMENT_SPRITE);
  EXPECT_EQ(again->m_id, -1);
  EXPECT_EQ(again->m_imageSpeed, 1.0f);
  EXPECT_EQ(again->m_blend, 0xFFFFFFFFu);
  Layer_FreeElement(again);
  for (CLayerElementBase* e : taken) Layer_FreeElement(e);
  // 9 is no element kind, although the pool count accepts 9 for the blocks of old tilemaps.
  EXPECT_EQ(Layer_NewElement(9), nullptr);
}

// Resizing keeps each cell at its column and row, fills new cells with 0 and raises sizes below 1
// to 1.
TEST_F(LayerCoreTest, TilemapResize) {
  auto* t = static_cast<CLayerTilemapElement*>(Layer_NewElement(LAYER_ELEMENT_TILEMAP));
  Tilemap_Resize(t, 3, 2);
  ASSERT_NE(t->m_cells, nullptr);
  for (uint32_t i = 0; i < 6; i++) t->m_cells[i] = i + 1;  // rows {1,2,3} {4,5,6}
  // The cases run on the same tilemap, each starting from the result before it. The cells 3 and 6
  // cut off by the first case thus come back as 0 when the second widens the map to 3 x 3.
  struct Case {
    int32_t w, h;
    int32_t expectW, expectH;
    std::vector<uint32_t> cells;
  } cases[] = {
      {2, 2, 2, 2, {1, 2, 4, 5}},           // shrinking keeps the top-left cells
      {3, 3, 3, 3, {1, 2, 0, 4, 5, 0, 0, 0, 0}},
      {0, 0, 1, 1, {1}},
      {-4, 1, 1, 1, {1}},                   // unchanged size
      {2, 1, 2, 1, {1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    Tilemap_Resize(t, c.w, c.h);
    EXPECT_EQ(t->m_width, c.expectW);
    EXPECT_EQ(t->m_height, c.expectH);
    // The cells are a plain array without a length, so the expected size decides how many are
    // read.
    EXPECT_EQ(std::vector<uint32_t>(t->m_cells, t->m_cells + c.expectW * c.expectH), c.cells);
  }
  Layer_FreeElement(t);
}

TEST_F(LayerCoreTest, MovingAnElementKeepsItsIdAndMaps) {
  CLayer* from = Layer_Create(m_room, 0, "from");
  CLayer* to = Layer_Create(m_room, 5, "to");
  const int32_t id = AddSprite(from);
  CLayerElementBase* e = Layer_FindElement(m_room, id, nullptr);
  // The element itself is relinked, not copied, so the same pointer is found under the same id
  // afterwards.
  Layer_MoveElement(m_room, e, to);
  EXPECT_EQ(from->m_elementCount, 0);
  EXPECT_EQ(ElementIds(to), (std::vector<int32_t>{id}));
  CLayer* owner = nullptr;
  EXPECT_EQ(Layer_FindElement(m_room, id, &owner), e);
  EXPECT_EQ(owner, to);
  Layer_SetName(to, "renamed");
  EXPECT_EQ(Layer_FindByName(m_room, "RENAMED"), to);
  // A null name removes the name, and the old one no longer finds the layer.
  Layer_SetName(to, nullptr);
  EXPECT_EQ(Layer_FindByName(m_room, "renamed"), nullptr);
}

// A layer's begin and end scripts may be given as a script index or as a function object. Both
// forms count as set, and both go along when the layers are copied.
TEST_F(LayerCoreTest, LayerScriptsAreRunnableForScriptIndicesAndFunctions) {
  CLayer* layer = Layer_Create(m_room, 0, "scripted");
  EXPECT_FALSE(Layer_HasBeginScript(layer));
  // Index 0 is a valid script, so it must not be taken for "no script".
  RValue index = RValue_MakeReal(0);
  Layer_SetBeginScript(layer, &index);
  EXPECT_TRUE(Layer_HasBeginScript(layer));
  // A script index needs no proxy; the function object set below makes one.
  EXPECT_EQ(layer->m_proxy, nullptr);
  auto* method = new CScriptRef();
  RValue value;
  // The value is made a valid undefined one before its pointer and kind are filled in by hand.
  RValue_SetUndefined(&value);
  value.pObj = method;
  value.kind = VALUE_OBJECT;
  Layer_SetEndScript(layer, &value);
  EXPECT_TRUE(Layer_HasEndScript(layer));
  ASSERT_NE(layer->m_proxy, nullptr);
  // A copy of the room's layers carries the scripts and makes the shared instance.
  CRoom copy;
  Layers_CopyFromRoom(&copy, m_room);
  CLayer* copied = Layer_FindById(&copy, layer->m_id);
  ASSERT_NE(copied, nullptr);
  EXPECT_TRUE(Layer_HasBeginScript(copied));
  // The copy refers to the same function object, not to a duplicate, so method has to outlive both
  // rooms.
  EXPECT_EQ(copied->m_endScript.pObj, method);
  EXPECT_NE(g_LayerScriptInstance, nullptr);
  Layer_CleanUpElements(&copy);
  // The shared instance goes away when the copied room is cleaned up.
  EXPECT_EQ(g_LayerScriptInstance, nullptr);
  Layers_FreeAll(&copy);
  Layer_Destroy(m_room, layer->m_id);
  // Deleted last, after the layers of both rooms that pointed to it are gone.
  delete method;
}

// Layer_AddElementAt picks the layer by depth. Without the create flag it takes an existing layer
// or fails; with it, it makes a dynamic layer if there is none at that depth.
TEST_F(LayerCoreTest, AddingAtADepthFindsOrMakesALayer) {
  CLayer* data = Layer_Create(m_room, 40, "data");
  // Looks at the next id without using it up, so the next add must return this same number.
  const int32_t next = Layers_PeekNextElementId();
  EXPECT_EQ(Layer_AddElementAt(m_room, 40, Layer_NewElement(LAYER_ELEMENT_SPRITE), false, false), next);
  EXPECT_EQ(data->m_elementCount, 1);
  CLayerElementBase* orphan = Layer_NewElement(LAYER_ELEMENT_SPRITE);
  EXPECT_EQ(Layer_AddElementAt(m_room, 41, orphan, false, false), -1);
  // After a failed add the element still belongs to the caller, who has to free it.
  Layer_FreeElement(orphan);
  // With create, only dynamic layers are taken: the data layer at 40 is passed over.
  const int32_t id = Layer_AddElementAt(m_room, 40, Layer_NewElement(LAYER_ELEMENT_PARTICLE), true, true);
  CLayer* owner = nullptr;
  CLayerElementBase* e = Layer_FindElement(m_room, id, &owner);
  ASSERT_NE(owner, nullptr);
  EXPECT_TRUE(owner->m_dynamic);
  EXPECT_EQ(owner->m_depth, 40);
  // The last argument of the call asked for the run-time side to be built at once.
  EXPECT_TRUE(e->m_built);
  // Removing its only element with the flag drops the dynamic layer.
  const int32_t layerId = owner->m_id;
  Layer_RemoveElementById(m_room, id, true, false);
  EXPECT_EQ(Layer_FindById(m_room, layerId), nullptr);
}

// Building turns the flat list of tile records into linked blocks of 32 tiles, which go back to a
// pool when the room is cleaned up.
TEST_F(LayerCoreTest, OldTilemapTilesAreCutIntoBlocksOf32) {
  CLayer* layer = Layer_Create(m_room, 0, "legacy");
  auto* e = static_cast<CLayerOldTilemapElement*>(Layer_NewElement(LAYER_ELEMENT_OLD_TILEMAP));
  // 33 is one more than a block holds, so the split gives one full block and a second with a
  // single tile.
  e->m_tileListCount = 33;
  e->m_tileList = new LegacyTileRecord[33];
  for (int32_t i = 0; i < 33; i++) {
    // x and depth follow the index, so a tile found in a block can be traced to its place in the
    // list.
    e->m_tileList[i].x = i;
    e->m_tileList[i].depth = -i;
    e->m_tileList[i].colour = 0x80FF0000u;
  }
  Layer_AddElement(m_room, layer, e, true);
  EXPECT_TRUE(e->m_built);
  EXPECT_EQ(e->m_tileCount, 33);
  ASSERT_EQ(e->m_blockCount, 2);
  EXPECT_EQ(e->m_blocksHead->used, 32);
  EXPECT_EQ(e->m_blocksTail->used, 1);
  // The 33rd record has index 32, hence x 32 and depth -32. Its colour 0x80FF0000 splits into
  // alpha 128 / 255 and blend 0xFF0000.
  const LayerRoomTile& last = e->m_blocksTail->tiles[0];
  EXPECT_EQ(last.x, 32.0f);
  EXPECT_EQ(last.depth, -32.0f);
  EXPECT_EQ(last.blend, 0xFF0000u);
  EXPECT_FLOAT_EQ(last.alpha, 128.0f / 255.0f);
  // A copy carries the list and the blocks and counts as built.
  CRoom copy;
  Layers_CopyFromRoom(&copy, m_room);
  auto* c = static_cast<CLayerOldTilemapElement*>(Layer_FindElement(&copy, e->m_id, nullptr));
  ASSERT_NE(c, nullptr);
  // Each element has a list of its own, so freeing the copy leaves the first room's list alone.
  EXPECT_NE(c->m_tileList, e->m_tileList);
  EXPECT_EQ(c->m_blockCount, 2);
  EXPECT_TRUE(c->m_built);
  // 9 selects the pool of blocks; the clean-up below returns the copy's two.
  const int32_t blocksFree = Layers_PoolFreeCount(9);
  Layer_CleanUpElements(&copy);
  EXPECT_EQ(Layers_PoolFreeCount(9), blocksFree + 2);
  // Cleaning up unbuilds the element but does not free it, so c can still be read until
  // Layers_FreeAll.
  EXPECT_FALSE(c->m_built);
  Layers_FreeAll(&copy);
}

// One update moves the layer by its speed and advances the images of its sprite and background
// elements.
TEST_F(LayerCoreTest, AnimatedElementsAdvanceOncePerFrame) {
  CLayer* layer = Layer_Create(m_room, 0, "moving");
  layer->m_hSpeed = 1.5f;
  layer->m_vSpeed = -2;
  auto* s = static_cast<CLayerSpriteElement*>(Layer_NewElement(LAYER_ELEMENT_SPRITE));
  // 15 frames per second at a game speed of 30 is 15 / 30 = 0.5 image frames per update.
  s->m_imageSpeed = 15;
  s->m_speedType = 0;  // frames per second
  Layer_AddElement(m_room, layer, s, false);
  auto* bg = static_cast<CLayerBackgroundElement*>(Layer_NewElement(LAYER_ELEMENT_BACKGROUND));
  bg->m_background = new LayerBackground();
  // Counted per game frame, so the 2 is added in full, whatever the game speed.
  bg->m_background->imageSpeed = 2;
  bg->m_background->speedType = 1;  // frames per game frame
  Layer_AddElement(m_room, layer, bg, false);
  Layers_UpdateAnimatedElements(m_room, 30);
  EXPECT_EQ(layer->m_xOffset, 1.5f);
  EXPECT_EQ(layer->m_yOffset, -2.0f);
  EXPECT_EQ(s->m_imageIndex, 0.5f);
  EXPECT_EQ(bg->m_background->imageIndex, 2.0f);
  // Behind a deactivated instance nothing more of the layer advances.
  AddObject(0, "obj");
  // The instance goes to the head of the list, in front of both animated elements.
  CInstance* inst = m_room->CreateInstanceLayer(0, 0, layer, 0);
  inst->m_instFlags |= INSTANCE_FLAG_DEACTIVATED;
  Layers_UpdateAnimatedElements(m_room, 30);
  // The layer's own offset still moves, from 1.5 to 3.0, while the sprite's image stays at 0.5.
  EXPECT_EQ(layer->m_xOffset, 3.0f);
  EXPECT_EQ(s->m_imageIndex, 0.5f);
}

}  // namespace
