// Layers built from the ROOM entry's layer records (written with the data-file
// writer), the room's sequence layer, bad layer data, and the run-time side
// of elements at room start and end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Code/Code.h"
#include "Files/Graphics/Graphics_Support.h"
#include "Files/Room/Room.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_Main.h"
#include "Files/TimeLine/Sequence_Main.h"
#include "support/CaptureConsole.h"
#include "support/InstanceFixture.h"
#include "support/RoomTestFile.h"

using datafile::RoomDef;
using datafile::RoomLayerDef;

namespace {

// Fixture that writes a data file with one room, loads it and hands out the loaded room. That room
// is a template: tests of room start assign it to m_room, the running room.
class LayerBuildTest : public InstanceFixture {
 protected:
  void SetUp() override {
    InstanceFixture::SetUp();
    g_LayerMode = true;
    // Run-time layer ids continue after the largest data id seen so far. Without a reset, an
    // earlier test's ids would shift the 13 expected below.
    Layers_ResetIds();
    g_SequenceManager.Clear();
    g_CameraManager.Clear();
    Room_Init();
    AddObject(0, "obj");
    Link();
  }
  // Rooms, sequences, cameras and the layer mode flag are global and outlive the fixture, so they
  // are put back by hand.
  void TearDown() override {
    Room_Clear();
    Code_Free();
    InstanceFixture::TearDown();
    g_RunRoom = nullptr;
    g_SequenceManager.Clear();
    g_CameraManager.Clear();
    g_LayerMode = false;
  }
  // Adds n empty sequences. After the Clear in SetUp they have the indices 0 to n - 1, which the
  // room data refers to.
  static void MakeSequences(int32_t n) {
    for (int32_t i = 0; i < n; ++i) g_SequenceManager.AddSequence();
  }
  CRoom* Load(const RoomDef& r) {
    file.Build({r}, 17, true);
    // EXPECT and not ASSERT, since gtest's ASSERT macros return without a value and cannot be used
    // in a function that returns one. After a failed load the caller still gets whatever
    // Room_Data(0) holds.
    EXPECT_TRUE(file.Load()) << Room_LoadError();
    return Room_Data(0);
  }
  // The file offset of layer record i of room 0.
  uint32_t LayerRecord(uint32_t i) const {
    // The word at byte 88 of the room entry is the file offset of the layer list.
    const uint32_t list = file.U32(file.EntryOffset(0) + 88);
    // The list starts with a count of 4 bytes, followed by one offset of 4 bytes per record. The
    // offset of record 2 is thus at list + 12.
    return file.U32(list + 4 + 4 * i);
  }
  // Collects the kinds from head to tail, so a test can check content and order in one comparison.
  static std::vector<uint32_t> Kinds(const CLayer* layer) {
    std::vector<uint32_t> kinds;
    for (CLayerElementBase* e = layer->m_elementsHead; e; e = e->m_next) kinds.push_back(e->m_kind);
    return kinds;
  }
  // Elements of other kinds are skipped before the cast, which would be wrong for them.
  static std::vector<int32_t> InstanceIds(const CLayer* layer) {
    std::vector<int32_t> ids;
    for (CLayerElementBase* e = layer->m_elementsHead; e; e = e->m_next)
      if (e->m_kind == LAYER_ELEMENT_INSTANCE) ids.push_back(static_cast<CLayerInstanceElement*>(e)->m_instanceId);
    return ids;
  }
  RoomTestFile file;
};

// A null name leaves the record's default name in place, which the layer of unknown kind uses.
RoomLayerDef Layer(const char* name, int32_t id, int32_t kind, int32_t depth) {
  RoomLayerDef l;
  if (name) l.name = name;
  l.id = id;
  l.kind = kind;
  l.depth = depth;
  return l;
}

// The record serves sprites and sequences alike. For a sequence, index is the sequence's index,
// imageSpeed its speed scale and imageIndex its head position.
datafile::RoomLayerSpriteDef Sprite(const char* name, int32_t index) {
  datafile::RoomLayerSpriteDef s;
  s.name = name;
  s.index = index;
  return s;
}

// The room shared by these tests, with one layer of each kind 1 to 4 and one of the unknown kind
// 9. The bad data test picks records by their place in r.layers, so reordering them means changing
// its table.
RoomDef LayeredRoom() {
  RoomDef r;
  r.name = "rm_layers";
  // Format 2 has layers but no sequence layer; the format test changes this number.
  r.format = 2;
  RoomLayerDef bg = Layer("Background", 5, 1, 1000);
  bg.x = 1.5f;
  bg.hspeed = -2;
  bg.visible = false;
  bg.background.sprite = 4;
  bg.background.tiledX = true;
  bg.background.stretch = true;
  // The top byte is the alpha, the rest the blend: 0x80112233 gives alpha 128 / 255 and blend
  // 0x112233.
  bg.background.colour = 0x80112233u;
  bg.background.imageIndex = 2;
  bg.background.imageSpeed = 0.5f;
  bg.background.speedType = 1;
  RoomLayerDef inst = Layer("Instances", 6, 2, 0);
  // These ids must match the instance records at the end of this function, or there is nothing to
  // bind at room start.
  inst.instances = {100005, 100006, 100007};
  RoomLayerDef assets = Layer("Assets", 9, 3, 100);
  datafile::RoomLayerTileDef t1, t2;
  t1.x = 16;
  t1.sprite = 3;
  t1.srcLeft = 32;
  // Alpha is 0x7F, so 127 / 255, and the blend is 0x00FF00.
  t1.colour = 0x7F00FF00u;
  t2.x = 32;
  assets.tiles = {t1, t2};
  datafile::RoomLayerSpriteDef s1 = Sprite("tree", 7);
  s1.x = -4;
  s1.y = 12;
  s1.xscale = 2;
  s1.colour = 0xFF0000FFu;
  s1.imageSpeed = 0.25f;
  s1.speedType = 1;
  s1.imageIndex = 3;
  s1.rotation = 45;
  assets.sprites = {s1, Sprite("bush", 8)};
  datafile::RoomLayerSpriteDef q1 = Sprite("intro", 0);
  q1.imageSpeed = 2;  // speed scale
  q1.imageIndex = 10;  // head position
  assets.sequences = {q1, Sprite("outro", 1)};
  RoomLayerDef map = Layer("Tiles", 12, 4, 200);
  map.tileSet = 2;
  map.width = 3;
  map.height = 2;
  // 3 x 2 cells, so six values, stored row by row.
  map.cells = {1, 2, 3, 4, 5, 6};
  // No name and an unknown kind, with an id below the 12 of the layer before it.
  RoomLayerDef odd = Layer(nullptr, 10, 9, 300);
  r.layers = {bg, inst, assets, map, odd};
  datafile::RoomInstanceDef a, b, c;
  a.id = 100005;
  b.id = 100006;
  c.id = 100007;
  r.instances = {a, b, c};
  return r;
}

// Each record is compared with the layer and elements made from it. The loader puts elements in
// reverse order, so the expected lists run backwards compared with LayeredRoom().
TEST_F(LayerBuildTest, LayerRecordsBecomeLayersAndElements) {
  CRoom* room = Load(LayeredRoom());
  ASSERT_NE(room, nullptr);
  // The layer of unknown kind counts too; it is kept, without elements.
  EXPECT_EQ(room->m_layers.count, 5);

  CLayer* bg = Layer_FindByName(room, "background");
  ASSERT_NE(bg, nullptr);
  EXPECT_EQ(bg->m_id, 5);
  EXPECT_EQ(bg->m_xOffset, 1.5f);
  EXPECT_EQ(bg->m_hSpeed, -2.0f);
  EXPECT_FALSE(bg->m_visible);
  EXPECT_FALSE(bg->m_dynamic);
  ASSERT_EQ(Kinds(bg), std::vector<uint32_t>{LAYER_ELEMENT_BACKGROUND});
  auto* be = static_cast<CLayerBackgroundElement*>(bg->m_elementsHead);
  EXPECT_STREQ(be->m_name, "Background");
  ASSERT_NE(be->m_background, nullptr);
  EXPECT_EQ(be->m_background->spriteIndex, 4);
  EXPECT_TRUE(be->m_background->tiledX);
  EXPECT_FALSE(be->m_background->tiledY);
  EXPECT_TRUE(be->m_background->stretch);
  EXPECT_EQ(be->m_background->blend, 0x112233u);
  EXPECT_FLOAT_EQ(be->m_background->alpha, 128.0f / 255.0f);
  EXPECT_EQ(be->m_background->imageSpeed, 0.5f);
  EXPECT_EQ(be->m_background->speedType, 1);
  // The layer record sets no scale, so 1 is the value the loader or the background record starts
  // with.
  EXPECT_EQ(be->m_background->xscale, 1.0f);
  EXPECT_FALSE(be->m_built);  // templates never build their run-time side

  // An instances layer listing 5, 6, 7 holds 7, 6, 5.
  EXPECT_EQ(InstanceIds(Layer_FindById(room, 6)), (std::vector<int32_t>{100007, 100006, 100005}));
  // The layer of an instance can be asked for by instance id on the template, before room start
  // has bound anything.
  EXPECT_EQ(Layer_GetInstanceLayerId(room, 100006), 6);

  // Assets: sequences, then sprites, then tiles, each in reverse order.
  CLayer* assets = Layer_FindById(room, 9);
  EXPECT_EQ(Kinds(assets), (std::vector<uint32_t>{8, 8, 4, 4, 7, 7}));
  // "outro" was listed last and so stands first; "intro" is the one after it.
  auto* q = static_cast<CLayerSequenceElement*>(assets->m_elementsHead->m_next);
  EXPECT_STREQ(q->m_name, "intro");
  EXPECT_EQ(q->m_speedScale, 2.0f);
  EXPECT_EQ(q->m_headPosition, 10.0f);
  // A template has no sequence instance yet; room start makes it.
  EXPECT_EQ(q->m_instanceId, -1);
  auto* s = static_cast<CLayerSpriteElement*>(Layer_FindElementByName(assets, "TREE"));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->m_spriteIndex, 7);
  EXPECT_EQ(s->m_x, -4.0f);
  EXPECT_EQ(s->m_y, 12.0f);
  EXPECT_EQ(s->m_xscale, 2.0f);
  EXPECT_EQ(s->m_blend, 0x0000FFu);
  EXPECT_EQ(s->m_alpha, 1.0f);
  EXPECT_EQ(s->m_imageIndex, 3.0f);
  // The sprite's own sequence head is taken from the same imageIndex of 3.
  EXPECT_EQ(s->m_sequenceHeadPosition, 3.0f);
  EXPECT_EQ(s->m_angle, 45.0f);
  // The tail is the tile listed first, t1, because the order is reversed and tiles come last.
  auto* t = static_cast<CLayerTileElement*>(assets->m_elementsTail);
  EXPECT_EQ(t->m_x, 16.0f);
  EXPECT_EQ(t->m_spriteIndex, 3);
  EXPECT_EQ(t->m_srcLeft, 32);
  EXPECT_EQ(t->m_blend, 0x00FF00u);
  EXPECT_FLOAT_EQ(t->m_alpha, 127.0f / 255.0f);
  EXPECT_TRUE(t->m_visible);

  auto* map = static_cast<CLayerTilemapElement*>(Layer_FindById(room, 12)->m_elementsHead);
  EXPECT_EQ(map->m_tileSet, 2);
  EXPECT_EQ(map->m_width, 3);
  EXPECT_EQ(map->m_height, 2);
  EXPECT_EQ(map->m_mask, 0x7FFFFFFFu);
  ASSERT_NE(map->m_cells, nullptr);
  // Cell 4 is the second cell of the second row: 1 * 3 + 1.
  EXPECT_EQ(map->m_cells[4], 5u);
  EXPECT_EQ(Layer_FindById(room, 10)->m_elementCount, 0);  // an unknown kind

  // Run-time layers continue after the largest data id.
  EXPECT_EQ(Layer_Create(room, 0, nullptr)->m_id, 13);
}

// The same room is loaded under three format numbers: 1 gives no layers, 2 gives the five layers,
// 3 adds a layer for the room's own sequences.
TEST_F(LayerBuildTest, RoomFormatDecidesLayersAndTheSequenceLayer) {
  MakeSequences(2);
  RoomDef r = LayeredRoom();
  // Two sequences exist, so 0 and 1 are valid and 5 is not.
  r.sequences = {0, 5, 1};
  r.format = 1;
  EXPECT_EQ(Load(r)->m_layers.count, 0);
  // The loaded rooms are cleared before the file is built again, so the next load starts empty.
  Room_Clear();
  r.format = 2;
  CRoom* two = Load(r);
  EXPECT_EQ(two->m_layers.count, 5);
  // The sequences are listed in this file too, but format 2 does not turn them into a layer.
  EXPECT_EQ(Layer_FindByName(two, "Sequence"), nullptr);
  Room_Clear();
  r.format = 3;
  CRoom* three = Load(r);
  CLayer* seq = Layer_FindByName(three, "Sequence");
  ASSERT_NE(seq, nullptr);
  EXPECT_EQ(seq->m_depth, 0);
  EXPECT_EQ(seq->m_elementCount, 2);  // index 5 names no sequence
  // The added layer takes an id above those in the data and counts as a data layer, so run-time
  // ids start after it.
  EXPECT_EQ(Layers_GetHighestDataLayerId(), seq->m_id);
}

// One word of a good file is overwritten per case. The load must fail and name the layer and the
// problem, not read outside the file.
TEST_F(LayerBuildTest, BadLayerDataFailsTheLoadWithAMessage) {
  // The large counts test the arithmetic as well: 0x40000000 ids of 4 bytes are 2^32 bytes, which
  // is 0 in 32 bits and would pass a careless size check. The height 0x80000000 reads as the
  // negative number -2147483648.
  struct Case {
    const char* what;
    uint32_t layer;   // record index (0xFFFFFFFF: the list itself)
    uint32_t offset;  // word inside the record
    uint32_t value;
    const char* message;
  } cases[] = {
      {"instance count", 1, 36, 0x40000000u, "the instance ids of layer 6 run past the file"},
      {"tilemap width", 3, 40, 100000u, "the cells of tilemap layer 12 run past the file"},
      {"tilemap height", 3, 44, 0x80000000u, "tilemap layer 12 has a size of 3 x -2147483648"},
      {"layer list count", 0xFFFFFFFFu, 0, 0x7FFFFFFFu, "the layer list's count 2147483647 runs past the file"},
      {"asset list", 2, 40, 0xFFFFFFF0u, "the layer sprite list lies outside the file"},
      {"layer name", 0, 0, 0xFFFFFFF0u, "the name of layer record 0 lies outside the file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Built afresh for each case, so that a patch does not carry over into the next.
    file.Build({LayeredRoom()}, 17, true);
    // The value 0xFFFFFFFF selects the layer list itself, whose first word is the count, instead
    // of one of its records.
    const uint32_t at = c.layer == 0xFFFFFFFFu ? file.U32(file.EntryOffset(0) + 88) : LayerRecord(c.layer);
    file.Patch(at + c.offset, c.value);
    EXPECT_FALSE(file.Load());
    EXPECT_STREQ(Room_LoadError(), c.message);
    Room_Clear();
  }
}

// Follows a room through start, end and a second start. Start ties elements to their instances and
// makes sequence instances; end undoes this but keeps the elements.
TEST_F(LayerBuildTest, RoomStartBindsAndRoomEndUnbinds) {
  MakeSequences(2);
  CRoom* tmpl = Load(LayeredRoom());
  CRoom* room = m_room;
  // The running room gets copies of the template's layers and instances, so the changes below must
  // not reach tmpl.
  room->Assign(tmpl, false, true);
  ASSERT_EQ(room->m_Active.count, 3);
  Layers_RoomStart(room);
  CLayer* instances = Layer_FindById(room, 6);
  ASSERT_NE(instances, nullptr);
  for (CInstance* inst = room->m_Active.first; inst; inst = inst->m_pNext) {
    EXPECT_EQ(inst->m_layerId, 6);
    // The flag and the layer id on the instance are set together here and cleared together at room
    // end.
    EXPECT_TRUE(inst->m_instFlags & INSTANCE_FLAG_ON_LAYER);
  }
  // Still three: room start binds the elements from the data and does not add new ones for the
  // same instances.
  EXPECT_EQ(instances->m_elementCount, 3);
  for (CLayerElementBase* e = instances->m_elementsHead; e; e = e->m_next) {
    EXPECT_TRUE(e->m_built);
    EXPECT_NE(static_cast<CLayerInstanceElement*>(e)->m_instance, nullptr);
  }
  // Copies keep the template's element ids and the sprite's head starts at its image index.
  CLayer* assets = Layer_FindById(room, 9);
  auto* tree = static_cast<CLayerSpriteElement*>(Layer_FindElementByName(assets, "tree"));
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree->m_sequenceHeadPosition, 3.0f);
  // The template still has an element with the id of the copy, so an id from the data fits both
  // rooms.
  EXPECT_NE(Layer_FindElement(tmpl, tree->m_id, nullptr), nullptr);
  EXPECT_TRUE(tree->m_built);
  // Sequence elements got sequence instances.
  EXPECT_EQ(g_SequenceManager.InstanceCount(), 2);
  EXPECT_EQ(room->m_sequenceElements.size(), 2u);
  auto* intro = static_cast<CLayerSequenceElement*>(Layer_FindElementByName(assets, "intro"));
  CSequenceInstance* si = g_SequenceManager.GetInstance(intro->m_instanceId);
  ASSERT_NE(si, nullptr);
  // Position and speed come from the element, which had them from the record: 10 and 2.
  EXPECT_EQ(si->headPosition, 10.0f);
  EXPECT_EQ(si->speedScale, 2.0f);
  EXPECT_EQ(si->sequenceIndex, intro->m_sequenceIndex);
  // The template is untouched.
  EXPECT_EQ(static_cast<CLayerInstanceElement*>(Layer_FindById(tmpl, 6)->m_elementsHead)->m_instance, nullptr);

  Layer_CleanUpElements(room);
  EXPECT_EQ(g_SequenceManager.InstanceCount(), 0);
  EXPECT_TRUE(room->m_sequenceElements.empty());
  for (CInstance* inst = room->m_Active.first; inst; inst = inst->m_pNext) {
    EXPECT_FALSE(inst->m_instFlags & INSTANCE_FLAG_ON_LAYER);
    EXPECT_EQ(inst->m_layerId, -1);
  }
  EXPECT_EQ(instances->m_elementCount, 3);  // kept, unbound
  // Entering again binds them again and makes new sequence instances.
  Layers_RoomStart(room);
  // Two again, not four, since the clean-up removed the first pair.
  EXPECT_EQ(g_SequenceManager.InstanceCount(), 2);
  EXPECT_EQ(room->m_Active.first->m_layerId, 6);
  EXPECT_EQ(instances->m_elementCount, 3);
}

// In layer mode a view takes its position, size, border and followed object from a camera, made
// when the room is loaded.
TEST_F(LayerBuildTest, ViewsOfALayerModeRoomGetCameras) {
  RoomDef r = LayeredRoom();
  datafile::RoomViewDef v;
  v.viewX = 10;
  v.viewY = 20;
  v.viewW = 320;
  v.viewH = 240;
  v.hborder = 8;
  v.followObject = 0;
  // Two equal views still get a camera each, as the different ids below show.
  r.views = {v, v};
  CRoom* tmpl = Load(r);
  const int32_t c0 = tmpl->m_views[0]->cameraId, c1 = tmpl->m_views[1]->cameraId;
  ASSERT_NE(c0, -1);
  EXPECT_NE(c0, c1);
  CCamera* cam = g_CameraManager.GetCamera(c0);
  ASSERT_NE(cam, nullptr);
  EXPECT_EQ(cam->GetViewX(), 10.0f);
  EXPECT_EQ(cam->GetViewWidth(), 320.0f);
  EXPECT_EQ(cam->m_hBorder, 8.0f);
  EXPECT_EQ(cam->m_target, 0);
  // Entering the room clones the cameras as room copies, swept at room end.
  m_room->Assign(tmpl, false, false);
  const int32_t copy = m_room->m_views[0]->cameraId;
  EXPECT_NE(copy, c0);
  ASSERT_NE(g_CameraManager.GetCamera(copy), nullptr);
  // The mark that tells RoomEnd which cameras to remove.
  EXPECT_TRUE(g_CameraManager.GetCamera(copy)->m_roomCopy);
  g_CameraManager.RoomStart();
  EXPECT_EQ(g_CameraManager.ViewCamera(1), g_CameraManager.GetCamera(copy));
  g_CameraManager.RoomEnd();
  EXPECT_EQ(g_CameraManager.GetCamera(copy), nullptr);
  // The template's camera stays, so that entering the room again has something to clone.
  EXPECT_NE(g_CameraManager.GetCamera(c0), nullptr);
}

}  // namespace
