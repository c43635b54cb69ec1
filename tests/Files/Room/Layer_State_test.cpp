// A layer's saved-game block written and read back: its fields and scripts,
// the four element kinds that are saved, the kinds that are not, and cut
// or oversized blocks.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Error.h"
#include "Files/Code/QBObject.h"
#include "Files/Instance/Instance.h"
#include "Files/Instance/Instance_Deferred.h"
#include "Files/Code/RefString.h"
#include "Files/Room/Room.h"
#include "Files/Room/Room_Layers.h"
#include "support/InstanceFixture.h"

namespace {

// A buffer of typed entries: each read must ask for the type that was written.
class TypedBuffer : public IBuffer {
 public:
  int Write(int32_t type, const RValue* value) override {
    RValue copy;
    RValue_Init(&copy);
    if (type == BUFFER_STRING) RValue_SetString(&copy, RValue_GetString(value));
    else copy = RValue_MakeReal(RValue_ToReal(value));
    entries.emplace_back(type, copy);
    return 0;
  }
  int Read(int32_t type, RValue* out) override {
    RValue_Free(out);
    RValue_SetReal(out, 0);
    if (pos >= entries.size()) return -2;
    auto& [t, v] = entries[pos++];
    EXPECT_EQ(t, type) << "entry " << pos - 1;
    if (type == BUFFER_STRING) RValue_SetString(out, RValue_GetString(&v));
    else *out = v;
    return 0;
  }
  int64_t BytesLeft() const override { return static_cast<int64_t>(entries.size() - pos) * 4; }
  ~TypedBuffer() override {
    for (auto& e : entries) RValue_Free(&e.second);
  }
  std::vector<std::pair<int32_t, RValue>> entries;
  size_t pos = 0;
};

class LayerStateTest : public InstanceFixture {
 protected:
  void SetUp() override {
    InstanceFixture::SetUp();
    g_LayerMode = true;
    Layers_ResetIds();
  }
  void TearDown() override {
    Layer_DestroyScriptInstance();
    InstanceFixture::TearDown();
    g_LayerMode = false;
  }
};

TEST_F(LayerStateTest, ALayerComesBackWithItsSavedElements) {
  CRoom saved;
  CLayer* layer = saved.AddLayer(17, -30, "Decor");
  layer->m_xOffset = 2.5f;
  layer->m_vSpeed = -1;
  layer->m_visible = false;
  layer->m_shader = 4;
  RValue script = RValue_MakeReal(6);
  Layer_SetBeginScript(layer, &script);
  auto* bg = static_cast<CLayerBackgroundElement*>(Layer_NewElement(LAYER_ELEMENT_BACKGROUND));
  bg->m_background = new LayerBackground();
  bg->m_background->spriteIndex = 9;
  bg->m_background->alpha = 0.5f;
  bg->m_background->blend = 0x123456;
  Layer_AddElement(&saved, layer, bg, false);
  auto* map = static_cast<CLayerTilemapElement*>(Layer_NewElement(LAYER_ELEMENT_TILEMAP));
  Tilemap_Resize(map, 2, 2);
  map->m_cells[3] = 0x80000007u;
  map->m_mask = 0xFF;
  Layer_AddElement(&saved, layer, map, false);
  for (int32_t i = 0; i < 2; i++) {
    auto* s = static_cast<CLayerSpriteElement*>(Layer_NewElement(LAYER_ELEMENT_SPRITE));
    s->m_spriteIndex = 20 + i;
    s->m_imageIndex = 5;  // not saved
    s->m_x = 100.0f + i;
    Layer_AddElement(&saved, layer, s, false);
  }
  auto* tile = static_cast<CLayerTileElement*>(Layer_NewElement(LAYER_ELEMENT_TILE));
  tile->m_reserved = 0.75f;
  tile->m_srcTop = 8;
  Layer_AddElement(&saved, layer, tile, false);
  Layer_AddElement(&saved, layer, Layer_NewElement(LAYER_ELEMENT_PARTICLE), false);  // not saved
  TypedBuffer buffer;
  Layer_SaveState(layer, &buffer);

  ASSERT_TRUE(Layers_LoadLayerState(m_room, &buffer));
  EXPECT_EQ(buffer.pos, buffer.entries.size());
  CLayer* back = Layer_FindById(m_room, 17);
  ASSERT_NE(back, nullptr);
  EXPECT_STREQ(back->m_name, "Decor");
  EXPECT_EQ(back->m_depth, -30);
  EXPECT_EQ(back->m_xOffset, 2.5f);
  EXPECT_EQ(back->m_vSpeed, -1.0f);
  EXPECT_FALSE(back->m_visible);
  EXPECT_EQ(back->m_shader, 4);
  EXPECT_EQ(RValue_ToInt32(&back->m_beginScript), 6);
  EXPECT_EQ(RValue_ToInt32(&back->m_endScript), -1);
  EXPECT_NE(g_LayerScriptInstance, nullptr);  // a runnable script makes the shared instance
  EXPECT_EQ(back->m_elementCount, 5);
  std::vector<uint32_t> kinds;
  for (CLayerElementBase* e = back->m_elementsHead; e; e = e->m_next) {
    kinds.push_back(e->m_kind);
    EXPECT_TRUE(e->m_built);  // the current room builds them
    EXPECT_EQ(Layer_FindElement(m_room, e->m_id, nullptr), e);
  }
  // Each is inserted at the head in turn: tiles, sprites, tilemaps, backgrounds.
  EXPECT_EQ(kinds, (std::vector<uint32_t>{7, 4, 4, 5, 1}));
  auto* rbg = static_cast<CLayerBackgroundElement*>(back->m_elementsTail);
  EXPECT_EQ(rbg->m_background->spriteIndex, 9);
  EXPECT_EQ(rbg->m_background->alpha, 0.5f);
  EXPECT_EQ(rbg->m_background->blend, 0x123456u);
  EXPECT_EQ(rbg->m_name, nullptr);
  auto* rmap = static_cast<CLayerTilemapElement*>(rbg->m_prev);
  EXPECT_EQ(rmap->m_width, 2);
  EXPECT_EQ(rmap->m_cells[3], 0x80000007u);
  EXPECT_EQ(rmap->m_mask, 0xFFu);
  auto* rs = static_cast<CLayerSpriteElement*>(back->m_elementsHead->m_next);
  EXPECT_EQ(rs->m_spriteIndex, 20);  // saved in list order (21, 20), each put at the head
  EXPECT_EQ(rs->m_x, 100.0f);
  EXPECT_EQ(rs->m_imageIndex, 0.0f);
  auto* rt = static_cast<CLayerTileElement*>(back->m_elementsHead);
  EXPECT_EQ(rt->m_reserved, 0.75f);
  EXPECT_EQ(rt->m_srcTop, 8);
}

TEST_F(LayerStateTest, AMethodScriptIsSavedAsNone) {
  CRoom saved;
  CLayer* layer = saved.AddLayer(3, 0, nullptr);
  auto* method = new CScriptRef();
  RValue value;
  RValue_SetUndefined(&value);
  value.pObj = method;
  value.kind = VALUE_OBJECT;
  Layer_SetEndScript(layer, &value);
  TypedBuffer buffer;
  Layer_SaveState(layer, &buffer);
  Layers_FreeAll(&saved);
  delete method;
  ASSERT_TRUE(Layers_LoadLayerState(m_room, &buffer));
  CLayer* back = Layer_FindById(m_room, 3);
  EXPECT_EQ(back->m_name, nullptr);
  EXPECT_FALSE(Layer_HasEndScript(back));
}

TEST_F(LayerStateTest, CutAndOversizedBlocksFailCleanly) {
  CRoom saved;
  CLayer* layer = saved.AddLayer(3, 0, "cut");
  for (int32_t i = 0; i < 3; i++)
    Layer_AddElement(&saved, layer, Layer_NewElement(LAYER_ELEMENT_TILE), false);
  TypedBuffer full;
  Layer_SaveState(layer, &full);
  // Cut in the middle of the second tile: the tile count no longer fits.
  TypedBuffer cut;
  for (size_t i = 0; i + 20 < full.entries.size(); i++) cut.Write(full.entries[i].first, &full.entries[i].second);
  EXPECT_FALSE(Layers_LoadLayerState(m_room, &cut));
  CLayer* partial = Layer_FindById(m_room, 3);
  ASSERT_NE(partial, nullptr);
  EXPECT_EQ(partial->m_elementCount, 0);
  // A count far past the data is refused before anything is made.
  TypedBuffer huge;
  for (size_t i = 0; i < 12; i++) huge.Write(full.entries[i].first, &full.entries[i].second);
  RValue n = RValue_MakeReal(0x7FFFFFFF);
  huge.Write(BUFFER_S32, &n);
  const int32_t before = Layers_PoolFreeCount(LAYER_ELEMENT_BACKGROUND);
  EXPECT_FALSE(Layers_LoadLayerState(m_room, &huge));
  EXPECT_EQ(Layers_PoolFreeCount(LAYER_ELEMENT_BACKGROUND), before);
  // A block cut inside the layer's own fields leaves no layer.
  TypedBuffer head;
  for (size_t i = 0; i < 5; i++) head.Write(full.entries[i].first, &full.entries[i].second);
  const int32_t count = m_room->m_layers.count;
  EXPECT_FALSE(Layers_LoadLayerState(m_room, &head));
  EXPECT_EQ(m_room->m_layers.count, count);
}

// A whole room's block: settings, views (their rectangles whole), tiles
// with their ids, layers and instances; a room with physics is refused and a
// cut block or an impossible count reads no further.
TEST_F(LayerStateTest, ARoomComesBackFromItsBlock) {
  AddObject(0, "thing");
  CRoom saved;
  saved.m_width = 800;
  saved.m_colour = 0x102030;
  saved.m_viewsEnabled = true;
  saved.m_views[2]->visible = true;
  saved.m_views[2]->viewX = 10.75f;
  saved.m_views[2]->viewY = -3.5f;
  saved.m_views[2]->cameraId = 4;
  saved.m_backgrounds[1]->index = 7;
  saved.m_backgrounds[1]->alpha = 0.25f;
  for (int i = 0; i < 3; ++i) {
    RoomTile t;
    t.depth = static_cast<float>(100 * i);
    saved.AddTile(t);
  }
  const int32_t lastTileId = g_LastTileId;
  const int32_t tileIds[3] = {saved.m_tiles[0].id, saved.m_tiles[1].id, saved.m_tiles[2].id};
  saved.AddLayer(3, 50, "Ground");
  CInstance* a = m_room->CreateInstance(5, 6, 0);
  TypedBuffer buffer;
  ASSERT_TRUE(m_room->SaveState(&buffer));  // the fixture room holds the instance
  const size_t roomEntries = buffer.entries.size();
  ASSERT_TRUE(saved.SaveState(&buffer));

  CRoom first;
  ASSERT_TRUE(first.LoadState(&buffer, false));
  EXPECT_EQ(first.m_Active.count, m_room->m_Active.count);
  ASSERT_NE(first.m_Active.first, nullptr);
  EXPECT_EQ(first.m_Active.first->m_id, a->m_id);
  EXPECT_EQ(first.m_Active.first->m_x, 5.0f);
  EXPECT_NE(Instance_Find(a->m_id), first.m_Active.first);  // not registered
  EXPECT_EQ(buffer.pos, roomEntries);

  CRoom back;
  ASSERT_TRUE(back.LoadState(&buffer, false));
  EXPECT_EQ(buffer.pos, buffer.entries.size());
  EXPECT_EQ(back.m_width, 800);
  EXPECT_EQ(back.m_colour, 0x102030);
  EXPECT_TRUE(back.m_viewsEnabled);
  EXPECT_EQ(back.m_views[2]->viewX, 10.0f);
  EXPECT_EQ(back.m_views[2]->viewY, -3.0f);
  EXPECT_EQ(back.m_views[2]->cameraId, 4);
  EXPECT_EQ(back.m_backgrounds[1]->index, 7);
  EXPECT_EQ(back.m_backgrounds[1]->alpha, 0.25f);
  ASSERT_EQ(back.TileCount(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(back.m_tiles[static_cast<size_t>(i)].id, tileIds[i]);
  EXPECT_EQ(g_LastTileId, lastTileId);
  ASSERT_NE(Layer_FindById(&back, 3), nullptr);
  EXPECT_EQ(Layer_FindById(&back, 3)->m_depth, 50);

  saved.m_physicsWorld = true;
  TypedBuffer refused;
  EXPECT_THROW(saved.SaveState(&refused), QBTSLException);
  EXPECT_TRUE(refused.entries.empty());
  saved.m_physicsWorld = false;

  // Cut after the tile count, and a tile count no buffer could hold.
  TypedBuffer whole;
  ASSERT_TRUE(saved.SaveState(&whole));
  const size_t tileCountAt = 8 + 8 * 13 + 1 + 8 * 17;
  ASSERT_EQ(whole.entries[tileCountAt].first, BUFFER_S32);
  for (const double count : {3.0, 1e9, -1.0}) {
    TypedBuffer cut;
    for (size_t i = 0; i <= tileCountAt + (count == 3.0 ? 20 : 0); ++i) {
      RValue copy = whole.entries[i].second;
      if (i == tileCountAt) copy = RValue_MakeReal(count);
      cut.Write(whole.entries[i].first, &copy);
    }
    CRoom partial;
    const int32_t before = g_LastTileId;
    EXPECT_FALSE(partial.LoadState(&cut, false)) << count;
    EXPECT_LE(partial.TileCount(), 1) << count;
    EXPECT_EQ(g_LastTileId, before);
  }
}

}  // namespace

// A deactivation still pending when the room was saved is on no record after
// the load: the next update of the lists applies it, even when other changes
// are on record (which alone would be applied instead of a walk).
TEST_F(LayerStateTest, AnActivationPendingAtTheSaveIsAppliedAfterTheLoad) {
  std::vector<CInstance*> made;
  for (int i = 0; i < 64; ++i) made.push_back(m_room->CreateInstance(float(i), 0, 0));
  made[5]->m_instFlags |= INSTANCE_FLAG_DEACTIVATED;  // on the active list until the update
  TypedBuffer buffer;
  ASSERT_TRUE(m_room->SaveState(&buffer));
  made[5]->m_instFlags &= ~INSTANCE_FLAG_DEACTIVATED;

  CRoom back;
  ASSERT_TRUE(back.LoadState(&buffer, false));
  ASSERT_EQ(back.m_Active.count, 64);
  CRoom* const running = g_RunRoom;
  g_RunRoom = &back;
  CInstance* first = back.m_Active.first;
  first->m_instFlags |= INSTANCE_FLAG_DEACTIVATED;
  Instance_RecordActivation(first);
  back.UpdateActiveLists();
  g_ActivationChanges.Clear();
  g_RunRoom = running;
  EXPECT_EQ(back.m_Active.count, 62);
  ASSERT_EQ(back.m_Deactive.count, 2);
  EXPECT_EQ(back.m_Deactive.first->m_id, made[0]->m_id);
  EXPECT_EQ(back.m_Deactive.first->m_pNext->m_id, made[5]->m_id);
}
