// The drawing of layer elements on a device that records every draw it
// receives (vertices, world matrix, texture, stencil): the walk of a layer's elements, tilemaps
// written straight into the batch (the cells a view shows, the corners of a
// mirrored and turned tile, batches larger than one reservation), and the
// colour fill of a background element without a sprite.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "Files/Background/Background_Class.h"
#include "Files/Background/Background_Main.h"
#include "Files/Graphics/DrawState.h"
#include "Files/Graphics_API/GPUState.h"
#include "Files/Graphics_API/GR_D3D.h"
#include "Files/Graphics_API/GR_Matrices.h"
#include "Files/Graphics_API/GR_Shader.h"
#include "Files/Graphics_API/GR_ShaderProgram.h"
#include "Files/Graphics_API/GR_VertexBatch.h"
#include "Files/Room/Room.h"
#include "Files/Room/Room_Draw.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Object/Object_EventLists.h"
#include "Files/Code/RValue.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/TimeLine/Sequence_Main.h"
#include "Files/Graphics_API/GR_Display.h"
#include "Files/Variable/Variable_Globals.h"
#include "Linux/Window/NullWindow.h"
#include "Linux/Window/PlatformWindow.h"
#include "support/InstanceFixture.h"
#include "support/RecordingGPU.h"

namespace {

struct Drawn {
  int kind = 0, format = 0;
  std::vector<uint8_t> bytes;
  Matrix world{};
  const void* texture = nullptr;  // the shader resource view bound
  uint32_t stencilRef = 0, stencilFunc = 0, stencilPass = 0;
  int Count() const { return static_cast<int>(bytes.size()) / format; }
  const GR_Vertex24& V24(int i) const { return reinterpret_cast<const GR_Vertex24*>(bytes.data())[i]; }
  const GR_Vertex16& V16(int i) const { return reinterpret_cast<const GR_Vertex16*>(bytes.data())[i]; }
};

class RoomLayerDraw : public InstanceFixture {
 protected:
  static constexpr int kSize = 64;

  void SetUp() override {
    InstanceFixture::SetUp();
    Layers_ResetIds();
    g_LayerMode = true;
    AddObject(0, "obj");
    Link();
    m_recording = std::make_unique<RecordingGPUScope>();
    m_window = std::make_unique<NullWindowScope>();
    ASSERT_TRUE(PlatformWindow_Create("null", -1, -1, kSize, kSize, PLATFORM_WINDOW_OPENGL));
    m_started = GR_D3D_Init(PlatformWindow_Handle(), kSize, kSize, 0);
    ASSERT_TRUE(m_started);
    Draw_InitState();
    GR_SetViewArea(0, 0, kSize, kSize, 0);
    GR_InvalidateCullRect();
    Sprite_Clear();
    Background_Clear();
    m_recording->maker.draws.clear();
  }

  void TearDown() override {
    Sprite_Clear();
    Background_Clear();
    GR_VertexBatch_Shutdown();
    if (m_started) GR_Shutdown();
    g_GR = GR_DeviceState{};
    Shader_FreeAll();
    ShaderProgram_FreeAll();
    g_GRBatch = GR_BatchState{};
    GR_Matrices_Init();
    m_window.reset();
    m_recording.reset();
    InstanceFixture::TearDown();
    g_LayerMode = false;
  }

  // A white 4 x 4 sprite.
  static int32_t Sprite4() {
    const int32_t index = Sprite_AddEmpty();
    std::vector<uint32_t> pixels(16, 0xFFFFFFFFu);
    SpriteLoadOptions o;
    o.frameCount = 1;
    EXPECT_TRUE(Sprite_Data(index)->LoadFromPixels(reinterpret_cast<const uint8_t*>(pixels.data()), 4, 4, o));
    return index;
  }

  // A tile set of 4 x 4 tiles of 16 pixels (64 x 64, no borders), one frame
  // per tile, tile t showing image t.
  int32_t TileSet() {
    const int32_t index = Background_AddEmpty();
    CBackground* ts = Background_Data(index);
    ts->CreateColour(64, 64, 0xFFFFFF, true);
    ts->m_tileWidth = ts->m_tileHeight = 16;
    ts->m_tileColumns = 4;
    ts->m_framesPerTile = 1;
    ts->m_tileCount = 16;
    for (uint32_t i = 0; i < 16; ++i) m_table[i] = i;
    ts->m_tileTable = reinterpret_cast<const uint8_t*>(m_table);
    return index;
  }

  // Every 24-byte vertex drawn, in order.
  std::vector<GR_Vertex24> Vertices24() {
    std::vector<GR_Vertex24> all;
    for (const Drawn& d : DrawnSoFar())
      if (d.format == 24)
        for (int i = 0; i < d.Count(); ++i) all.push_back(d.V24(i));
    return all;
  }

  // What the device drew so far (the batch's pending vertices not included).
  std::vector<Drawn>& DrawnSoFar() {
    for (const RecordedDraw& r : m_recording->maker.draws) {
      Drawn d;
      r.World(d.world.m);
      d.texture = r.view;
      d.stencilRef = r.stencilRef;
      d.stencilFunc = static_cast<uint32_t>(r.depthStencil.frontFace.stencilFunc);
      d.stencilPass = static_cast<uint32_t>(r.depthStencil.frontFace.stencilPassOp);
      d.kind = static_cast<int>(r.topology);
      d.format = static_cast<int>(r.stride);
      d.bytes = r.vertices;
      m_drawn.push_back(std::move(d));
    }
    m_recording->maker.draws.clear();
    return m_drawn;
  }

  std::unique_ptr<RecordingGPUScope> m_recording;
  std::vector<Drawn> m_drawn;
  std::unique_ptr<NullWindowScope> m_window;
  bool m_started = false;
  uint32_t m_table[16] = {};
};

TEST_F(RoomLayerDraw, TheWalkDrawsInstancesAndSpritesAndEndsAtADeactivatedInstance) {
  const int32_t sprite = Sprite4();
  CLayer* layer = m_room->AddLayer(7, 100, "layer");
  ASSERT_NE(layer, nullptr);
  std::vector<CLayerElementBase*> order;
  auto instance = [&](float x, bool deactivated) {
    CInstance* i = m_room->CreateInstance(x, 0, 0);
    i->SetSpriteIndex(sprite);
    i->m_instFlags |= INSTANCE_FLAG_VISIBLE;
    Layer_RemoveInstance(m_room, i);
    Layer_AddInstanceToLayer(m_room, layer, i);
    if (deactivated) i->m_instFlags |= INSTANCE_FLAG_DEACTIVATED;
    for (CLayerElementBase* e = layer->m_elementsHead; e; e = e->m_next)
      if (e->m_kind == LAYER_ELEMENT_INSTANCE && static_cast<CLayerInstanceElement*>(e)->m_instance == i)
        order.push_back(e);
  };
  auto spriteElement = [&](float x) {
    auto* s = static_cast<CLayerSpriteElement*>(Layer_NewElement(LAYER_ELEMENT_SPRITE));
    s->m_spriteIndex = sprite;
    s->m_x = x;
    Layer_AddElement(m_room, layer, s, false);
    order.push_back(s);
  };
  instance(0, false);
  instance(8, false);
  instance(16, false);
  spriteElement(24);
  instance(32, true);
  spriteElement(40);
  ASSERT_EQ(order.size(), 6u);
  // The list in that order (deactivated instances sit at the end of a layer's
  // elements; what follows one is never drawn).
  for (CLayerElementBase* e : order) Layer_UnlinkElement(layer, e);
  for (CLayerElementBase* e : order) Layer_InsertElement(m_room, layer, e, true);
  ASSERT_EQ(layer->m_elementsHead, order[0]);

  Layers_Draw({0, 0, kSize, kSize});
  const std::vector<GR_Vertex24> v = Vertices24();
  ASSERT_EQ(v.size() % 6, 0u);
  std::vector<float> lefts;
  for (size_t q = 0; q < v.size(); q += 6) {
    float left = v[q].x;
    for (size_t k = 1; k < 6; ++k) left = std::min(left, v[q + k].x);
    lefts.push_back(left);
  }
  EXPECT_EQ(lefts, (std::vector<float>{0, 8, 16, 24}));
}

TEST_F(RoomLayerDraw, ATilemapWritesOnlyTheCellsTheViewShows) {
  const int32_t set = TileSet();
  TilesetTexCoords tc;
  ASSERT_TRUE(Tileset_GetTexCoords(Background_Data(set), &tc));
  ASSERT_TRUE(tc.simple);
  CLayer layer;
  CLayerTilemapElement map;
  map.m_tileSet = set;
  map.m_width = map.m_height = 100;
  std::vector<uint32_t> cells(100 * 100, 1);
  cells[0] = 16;                   // at the tile count: nothing
  cells[1] = 0x7FFFF;              // far beyond it: nothing
  cells[2] = 0;                    // empty
  cells[3] = 1u | (1u << 28) | (1u << 30);  // mirrored, then turned
  map.m_cells = cells.data();

  Tilemap_Draw({0, 0, 320, 240}, &layer, &map, 0, 0, 0);
  GR_FlushBatch();
  const std::vector<GR_Vertex24> v = Vertices24();
  // Columns 0..20 and rows 0..15, less the three empty cells.
  ASSERT_EQ(v.size(), static_cast<size_t>(21 * 16 - 3) * 6);
  float right = 0, bottom = 0;
  for (const GR_Vertex24& p : v) right = std::max(right, p.x), bottom = std::max(bottom, p.y);
  EXPECT_EQ(right, 21.0f * 16);
  EXPECT_EQ(bottom, 16.0f * 16);
  // The first quad is cell 3: tile 1 (u 0.25..0.5, v 0..0.25) mirrored and
  // turned a quarter turn clockwise.
  EXPECT_EQ(v[0].x, 48.0f);
  EXPECT_EQ(v[0].y, 0.0f);
  EXPECT_FLOAT_EQ(v[0].u, 0.5f);   // top-left: the bottom-left of the mirrored tile
  EXPECT_FLOAT_EQ(v[0].v, 0.25f);
  EXPECT_EQ(v[1].x, 64.0f);
  EXPECT_FLOAT_EQ(v[1].u, 0.5f);   // top-right: its top-left
  EXPECT_FLOAT_EQ(v[1].v, 0.0f);
  EXPECT_EQ(v[2].y, 16.0f);
  EXPECT_FLOAT_EQ(v[2].u, 0.25f);  // bottom-right: its top-right
  EXPECT_FLOAT_EQ(v[2].v, 0.0f);
  EXPECT_EQ(v[4].x, 48.0f);
  EXPECT_FLOAT_EQ(v[4].u, 0.25f);  // bottom-left: its bottom-right
  EXPECT_FLOAT_EQ(v[4].v, 0.25f);
  // The second quad is cell 4, unturned.
  EXPECT_FLOAT_EQ(v[6].u, 0.25f);
  EXPECT_FLOAT_EQ(v[6].v, 0.0f);
  map.m_cells = nullptr;
}

TEST_F(RoomLayerDraw, ATilemapLargerThanOneReservationLosesNoCell) {
  const int32_t set = TileSet();
  CLayer layer;
  layer.m_xOffset = -8;
  CLayerTilemapElement map;
  map.m_tileSet = set;
  map.m_width = map.m_height = 100;
  std::vector<uint32_t> cells(100 * 100, 0);
  size_t shown = 0;
  for (size_t i = 0; i < cells.size(); ++i)
    if ((i / 100 + i % 100) % 3 != 0) cells[i] = 1 + static_cast<uint32_t>(i % 15), ++shown;
  map.m_cells = cells.data();
  Tilemap_Draw({0, 0, 1600, 1600}, &layer, &map, 0, 0, 0);
  GR_FlushBatch();
  const std::vector<GR_Vertex24> v = Vertices24();
  EXPECT_GT(shown * 6, static_cast<size_t>(GR_GetMaxBatchVerts()));
  ASSERT_EQ(v.size(), shown * 6);
  // Every quad lies on its own cell, moved by the layer's offset.
  for (size_t q = 0; q < v.size(); q += 6) {
    EXPECT_EQ(static_cast<int>(v[q + 1].x - v[q].x), 16);
    EXPECT_EQ(static_cast<int>(v[q].x + 8) % 16, 0);
  }
  map.m_cells = nullptr;
}

TEST_F(RoomLayerDraw, ABackgroundWithoutASpriteFillsTheTargetWithItsColour) {
  CLayer* layer = m_room->AddLayer(3, 0, "back");
  auto* e = static_cast<CLayerBackgroundElement*>(Layer_NewElement(LAYER_ELEMENT_BACKGROUND));
  e->m_background = new LayerBackground();
  e->m_background->spriteIndex = 12345;
  e->m_background->blend = 0x336699;
  e->m_background->alpha = 0.5f;
  Layer_AddElement(m_room, layer, e, false);
  Matrix view;
  GR_GetMatrix(GR_MATRIX_VIEW, &view);
  Layers_Draw({0, 0, kSize, kSize});
  ASSERT_EQ(DrawnSoFar().size(), 1u);
  const Drawn& d = DrawnSoFar()[0];
  EXPECT_EQ(d.kind, PR_TRIANGLESTRIP);
  ASSERT_EQ(d.format, 16);
  ASSERT_EQ(d.Count(), 4);
  const float corners[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(d.V16(i).x, corners[i][0]);
    EXPECT_EQ(d.V16(i).y, corners[i][1]);
    EXPECT_EQ(d.V16(i).colour, Colour_WithAlpha(0x336699, 0.5f));
  }
  // The view is put back for what follows.
  Matrix after;
  GR_GetMatrix(GR_MATRIX_VIEW, &after);
  EXPECT_EQ(0, std::memcmp(&view, &after, sizeof view));
}

}  // namespace

namespace {

// The draw events of layer mode: one instance with the event is drawn alone
// on its layer (the shortcut) and only when it can be; otherwise every layer
// is walked from the deepest.
TEST_F(RoomLayerDraw, DrawEventsVisitOnlyInstancesThatCanBeDrawn) {
  AddObject(1, "other");
  Link();
  On(0, EVENT_DRAW, 64, "gui0");
  On(1, EVENT_DRAW, 64, "gui1");
  Object_RebuildEventLists();
  CLayer* near = m_room->AddLayer(5, -10, "near");
  CLayer* far = m_room->AddLayer(6, 10, "far");
  CInstance* a = m_room->CreateInstance(0, 0, 0);
  a->m_instFlags |= INSTANCE_FLAG_VISIBLE;
  Layer_RemoveInstance(m_room, a);
  Layer_AddInstanceToLayer(m_room, near, a);

  Room_DrawFrame();
  EXPECT_EQ(Log(), "gui0");
  ClearLog();
  near->m_visible = false;
  Room_DrawFrame();
  EXPECT_EQ(Log(), "");
  near->m_visible = true;
  a->m_instFlags &= ~INSTANCE_FLAG_VISIBLE;
  Room_DrawFrame();
  EXPECT_EQ(Log(), "");
  a->m_instFlags |= INSTANCE_FLAG_VISIBLE;

  // Two objects with the event: the whole walk, the far layer first.
  CInstance* b = m_room->CreateInstance(0, 0, 1);
  b->m_instFlags |= INSTANCE_FLAG_VISIBLE;
  Layer_RemoveInstance(m_room, b);
  Layer_AddInstanceToLayer(m_room, far, b);
  ClearLog();
  Room_DrawFrame();
  EXPECT_EQ(Log(), "gui1 gui0");
}

// A layer script value makes the drawing run it on the layer script
// instance, which is made on first use; -1 and no value run nothing.
TEST_F(RoomLayerDraw, LayerScriptsRunOnTheLayerScriptInstance) {
  Layer_DestroyScriptInstance();
  CLayer* layer = m_room->AddLayer(5, 0, "scripted");
  RValue none = RValue_MakeReal(-1);
  Layer_SetBeginScript(layer, &none);
  Layers_Draw({0, 0, kSize, kSize});
  EXPECT_EQ(g_LayerScriptInstance, nullptr);
  RValue script = RValue_MakeReal(3);
  Layer_SetEndScript(layer, &script);
  Layers_Draw({0, 0, kSize, kSize});
  ASSERT_NE(g_LayerScriptInstance, nullptr);
  EXPECT_TRUE(g_LayerScriptInstance->m_instFlags & INSTANCE_FLAG_ON_LAYER);
  Layer_DestroyScriptInstance();
}

}  // namespace

namespace {

// The cursor sprite is drawn last, at the mouse in window pixels, even where
// the room's view would cull it; a cursor sprite that does not exist draws
// nothing.
TEST_F(RoomLayerDraw, TheCursorSpriteIsDrawnLastAtTheMouse) {
  m_room->m_width = m_room->m_height = kSize;
  const int32_t sprite = Sprite4();
  const int32_t kept = g_CursorSprite;
  g_CursorSprite = sprite + 1;
  Room_DrawFrame();
  const size_t without = DrawnSoFar().size();  // the application surface's copy
  g_CursorSprite = sprite;
  DrawnSoFar().clear();
  Room_DrawFrame();
  ASSERT_EQ(DrawnSoFar().size(), without + 1);
  ASSERT_EQ(DrawnSoFar().back().format, 24);
  ASSERT_EQ(DrawnSoFar().back().Count(), 6);
  std::vector<GR_Vertex24> v;
  for (int i = 0; i < 6; ++i) v.push_back(DrawnSoFar().back().V24(i));
  float left = v[0].x, right = v[0].x;
  for (const GR_Vertex24& p : v) left = std::min(left, p.x), right = std::max(right, p.x);
  EXPECT_EQ(left, static_cast<float>(Window_GetMouseX()));
  EXPECT_EQ(right - left, 4.0f);
  g_CursorSprite = kept;
}

// A sequence element at (100, 50) whose graphic track shows a 4-frame sprite
// at one frame per sequence frame: 6 frames in, frame 2 is drawn, moved by
// the element's position.
TEST_F(RoomLayerDraw, ASequenceElementDrawsTheFrameItsTrackShowsWhereTheElementStands) {
  const int32_t index = Sprite_AddEmpty();
  std::vector<uint32_t> pixels(16 * 4);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0xFF000000u | uint32_t((i % 16) / 4 * 60);
  SpriteLoadOptions o;
  o.frameCount = 4;
  ASSERT_TRUE(Sprite_Data(index)->LoadFromPixels(reinterpret_cast<const uint8_t*>(pixels.data()), 16, 4, o));
  CSprite* sprite = Sprite_Data(index);
  ASSERT_EQ(sprite->m_frameCount, 4);
  sprite->m_playbackSpeed = 1;
  sprite->m_playbackSpeedType = 1;
  // What frame 2 looks like when drawn directly.
  sprite->DrawExt(2, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
  GR_FlushBatch();
  ASSERT_FALSE(DrawnSoFar().empty());
  const Drawn reference = DrawnSoFar().back();
  DrawnSoFar().clear();

  g_SequenceManager.Clear();
  CSequence* seq = g_SequenceManager.AddSequence();
  seq->length = 20;
  seq->playbackSpeed = 1;
  seq->playbackSpeedType = 1;
  auto* track = new CSequenceGraphicTrack();
  auto* key = new CGraphicTrackKey();
  key->channel = 0;
  key->spriteIndex = index;
  auto* map = new Keyframe<CGraphicTrackKey>::ChannelMap(1);
  map->Insert(0, key);
  track->keyframeStore->AddKeyframe(0, 20, false, false, map);
  seq->AddTrack(track);
  CLayer* layer = m_room->AddLayer(7, 100, "layer");
  CLayerSequenceElement* e = Layer_NewSequenceElement();
  e->m_sequenceIndex = seq->index;
  e->m_x = 100;
  e->m_y = 50;
  Layer_AddElement(m_room, layer, e, false);
  CSequenceInstance* inst = g_SequenceManager.AddInstance();
  inst->sequenceIndex = seq->index;
  e->m_instanceId = inst->id;
  inst->headPosition = inst->previousHeadPosition = 6;
  Sequence_EvaluateInstance(e, seq, inst);

  LayerElement_DrawSequence({0, 0, kSize, kSize}, layer, e);
  GR_FlushBatch();
  ASSERT_EQ(DrawnSoFar().size(), 1u);
  const Drawn& d = DrawnSoFar()[0];
  EXPECT_EQ(d.texture, reference.texture);
  ASSERT_EQ(d.Count(), reference.Count());
  for (int i = 0; i < d.Count(); ++i) {
    EXPECT_EQ(d.V24(i).u, reference.V24(i).u);
    EXPECT_EQ(d.V24(i).x, reference.V24(i).x);
  }
  EXPECT_EQ(d.world.m[12], 100.0f);
  EXPECT_EQ(d.world.m[13], 50.0f);
  // The world matrix is back where it was.
  Matrix after;
  GR_GetMatrix(GR_MATRIX_WORLD, &after);
  EXPECT_EQ(after.m[12], 0.0f);
  g_SequenceManager.Clear();
}

// A clip mask inside the subject of another: each draw of the inner subject
// runs with stencil reference 2 and the "equal" comparison, the outer subject
// while the outer mask marks with reference 1; the states are back after the element.
TEST_F(RoomLayerDraw, ANestedClipMaskTestsItsSubjectAgainstReferenceTwo) {
  const int32_t sprite = Sprite4();
  g_SequenceManager.Clear();
  CSequence* seq = g_SequenceManager.AddSequence();
  seq->length = 10;
  auto graphic = [&](float x) {
    auto* t = new CSequenceGraphicTrack();
    auto* key = new CGraphicTrackKey();
    key->channel = 0;
    key->spriteIndex = sprite;
    auto* map = new Keyframe<CGraphicTrackKey>::ChannelMap(1);
    map->Insert(0, key);
    t->keyframeStore->AddKeyframe(0, 10, false, false, map);
    auto* pos = new CSequenceRealTrack();
    pos->subType = 14;
    auto* v = new CRealTrackKey();
    v->channel = 0;
    v->value = x;
    auto* vm = new Keyframe<CRealTrackKey>::ChannelMap(1);
    vm->Insert(0, v);
    pos->keyframeStore->AddKeyframe(0, 10, false, false, vm);
    t->AddSubTrack(pos);
    return t;
  };
  // Clip masks: the subject is added first so that the mask is the newer sub-track.
  auto clip = [&](CSequenceBaseTrack* maskContent, CSequenceBaseTrack* subjectContent) {
    auto* c = new CSequenceClipMaskTrack();
    auto* subject = new CSequenceClipMask_SubjectTrack();
    auto* mask = new CSequenceClipMask_MaskTrack();
    subject->AddSubTrack(subjectContent);
    mask->AddSubTrack(maskContent);
    c->AddSubTrack(subject);
    c->AddSubTrack(mask);
    return c;
  };
  CSequenceBaseTrack* inner = clip(graphic(20), graphic(24));
  seq->AddTrack(clip(graphic(0), inner));
  CLayer* layer = m_room->AddLayer(7, 100, "layer");
  CLayerSequenceElement* e = Layer_NewSequenceElement();
  e->m_sequenceIndex = seq->index;
  Layer_AddElement(m_room, layer, e, false);
  CSequenceInstance* inst = g_SequenceManager.AddInstance();
  inst->sequenceIndex = seq->index;
  e->m_instanceId = inst->id;
  Sequence_EvaluateInstance(e, seq, inst);

  const uint32_t before = GPUState_GetRenderState(GPURS_STENCILENABLE);
  LayerElement_DrawSequence({0, 0, kSize, kSize}, layer, e);
  GR_FlushBatch();
  bool innerSubject = false, innerMask = false;
  for (const Drawn& d : DrawnSoFar()) {
    ASSERT_EQ(d.format, 24);
    const float x = d.world.m[12];
    if (x == 24.0f && d.stencilPass == 7) {
      innerSubject = true;
      EXPECT_EQ(d.stencilRef, 2u);
      EXPECT_EQ(d.stencilFunc, 3u);
    }
    if (x == 20.0f && d.stencilPass == 3) {
      innerMask = true;  // marks the stencil with reference 2 where the outer mask's 1 is
      EXPECT_EQ(d.stencilRef, 2u);
    }
    if (x == 0.0f && d.stencilPass == 3) {
      EXPECT_EQ(d.stencilRef, 1u);
    }
  }
  EXPECT_TRUE(innerSubject);
  EXPECT_TRUE(innerMask);
  EXPECT_EQ(GPUState_GetRenderState(GPURS_STENCILENABLE), before);
  g_SequenceManager.Clear();
}

}  // namespace
