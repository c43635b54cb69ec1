// Particle systems on room layers: where a new system goes, depth and layer
// changes, clearing, and what a room change does to persistent and
// non-persistent systems.
#include <gtest/gtest.h>

#include <memory>

#include "Files/Particle/Particle_Main.h"
#include "Files/Room/Room.h"
#include "Files/Room/Room_Layers.h"
#include "Platform/EngineSettings.h"

namespace {

class ParticleLayers : public ::testing::Test {
 protected:
  void SetUp() override {
    Particle_Init();
    Layers_ResetIds();
    g_LayerMode = true;
    first = std::make_unique<CRoom>();
    first->AddLayer(10, 100, "Effects");
    first->AddLayer(11, -100, "Front");
    g_RunRoom = first.get();
  }
  void TearDown() override {
    Particle_Init();
    g_RunRoom = nullptr;
    second.reset();
    first.reset();
    g_LayerMode = false;
    Layers_ResetIds();
  }

  static CLayer* LayerOf(int32_t ps) { return Layer_FindById(g_RunRoom, ParticleSystem_GetLayer(ps)); }
  // The element a system's layer holds for it.
  static const CLayerParticleElement* ElementOf(int32_t ps) {
    CLayer* layer = nullptr;
    auto* e = Layer_FindElement(g_RunRoom, ParticleSystem_Get(ps)->elementId, &layer);
    return e && e->m_kind == LAYER_ELEMENT_PARTICLE ? static_cast<const CLayerParticleElement*>(e) : nullptr;
  }

  // Ends the current room and starts `next` as the particle systems see it.
  void ChangeRoom(std::unique_ptr<CRoom> next) {
    ParticleSystem_RoomEnd();
    second = std::move(next);
    g_RunRoom = second.get();
    ParticleSystem_RoomStart();
  }

  std::unique_ptr<CRoom> first, second;
};

TEST_F(ParticleLayers, NewSystemsGoToALayerAtDepthZeroOrToTheNamedLayer) {
  const int32_t plain = ParticleSystem_Create(-1, true);
  CLayer* layer = LayerOf(plain);
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->m_depth, 0);
  EXPECT_TRUE(layer->m_dynamic);
  ASSERT_NE(ElementOf(plain), nullptr);
  EXPECT_EQ(ElementOf(plain)->m_systemId, plain);

  const int32_t named = ParticleSystem_Create(10, false);
  EXPECT_EQ(ParticleSystem_GetLayer(named), 10);
  EXPECT_FLOAT_EQ(ParticleSystem_Get(named)->depth, 100.0f);
  EXPECT_TRUE(ParticleSystem_Get(named)->destroyAtRoomEnd);

  // No such layer: no system.
  EXPECT_EQ(ParticleSystem_Create(999, true), -1);
  EXPECT_EQ(ParticleSystem_Count(), 2);
}

TEST_F(ParticleLayers, DepthAndLayerChangesMoveTheElement) {
  const int32_t ps = ParticleSystem_Create(-1, true);
  const int32_t firstLayer = ParticleSystem_GetLayer(ps);
  ParticleSystem_SetDepth(ps, 250);
  EXPECT_EQ(ParticleSystem_GetLayer(ps), firstLayer);  // applied by the deferred step
  ParticleSystem_ProcessDepthChanges();
  ASSERT_NE(LayerOf(ps), nullptr);
  EXPECT_EQ(LayerOf(ps)->m_depth, 250);
  // The emptied run-time layer went with the element.
  EXPECT_EQ(Layer_FindById(g_RunRoom, firstLayer), nullptr);

  ParticleSystem_SetLayer(ps, 11);
  EXPECT_EQ(ParticleSystem_GetLayer(ps), 11);
  EXPECT_FLOAT_EQ(ParticleSystem_Get(ps)->depth, -100.0f);
  // An unknown layer: a layer at the system's depth.
  ParticleSystem_SetLayer(ps, 4242);
  ASSERT_NE(LayerOf(ps), nullptr);
  EXPECT_EQ(LayerOf(ps)->m_depth, -100);
  EXPECT_NE(ParticleSystem_GetLayer(ps), 11);

  // Clearing takes it off every layer and makes it persistent.
  ParticleSystem_Get(ps)->destroyAtRoomEnd = true;
  ParticleSystem_Clear(ps);
  EXPECT_EQ(ParticleSystem_GetLayer(ps), -1);
  EXPECT_FALSE(ParticleSystem_Get(ps)->destroyAtRoomEnd);
  ParticleSystem_Destroy(ps);
  EXPECT_FALSE(ParticleSystem_Exists(ps));
}

TEST_F(ParticleLayers, ARoomChangeKeepsPersistentSystemsOnTheirLayersAndEndsTheOthers) {
  const int32_t temporary = ParticleSystem_Create(11, false);
  const int32_t onData = ParticleSystem_Create(10, true);
  const int32_t atDepth = ParticleSystem_Create(-1, true);
  ParticleSystem_SetDepth(atDepth, 40);
  ParticleSystem_ProcessDepthChanges();
  const int32_t movedLayer = ParticleSystem_Create(-1, true);
  ParticleSystem_SetDepth(movedLayer, 60);
  ParticleSystem_ProcessDepthChanges();

  auto next = std::make_unique<CRoom>();
  next->AddLayer(20, 300, "EFFECTS");  // the name matches whatever its case
  ChangeRoom(std::move(next));

  EXPECT_FALSE(ParticleSystem_Exists(temporary));
  EXPECT_EQ(ParticleSystem_GetLayer(onData), 20);
  ASSERT_NE(LayerOf(atDepth), nullptr);
  EXPECT_EQ(LayerOf(atDepth)->m_depth, 40);
  EXPECT_EQ(LayerOf(movedLayer)->m_depth, 60);
  EXPECT_EQ(ElementOf(onData)->m_systemId, onData);

  // A room without the named layer gets one of that name at the system's depth.
  ChangeRoom(std::make_unique<CRoom>());
  CLayer* made = LayerOf(onData);
  ASSERT_NE(made, nullptr);
  ASSERT_NE(made->m_name, nullptr);
  EXPECT_STREQ(made->m_name, "EFFECTS");
  EXPECT_EQ(made->m_depth, 100);
  EXPECT_EQ(ParticleSystem_Count(), 3);
}

TEST_F(ParticleLayers, LegacyRoomsLeaveSystemsAlone) {
  g_LayerMode = false;
  const int32_t ps = ParticleSystem_Create(-1, false);
  EXPECT_EQ(ParticleSystem_GetLayer(ps), -1);
  ParticleSystem_RoomEnd();
  ParticleSystem_RoomStart();
  EXPECT_TRUE(ParticleSystem_Exists(ps));
  EXPECT_EQ(first->m_layers.count, 2);
}

}  // namespace
