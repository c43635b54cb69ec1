// A golden run: a fixture game of bouncing balls, run a fixed number of frames
// from a seed, must end in the stored state and draw the stored last frame.
// A change that moves any of them (the random walk, motion, the event order,
// instance creation, the vertex batch, the device) shows here. When such a
// change is meant, run this test with TESSARO_PRINT_GOLDEN=1 and store the
// values it prints.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Files/Graphics_API/GR_D3D.h"
#include "Files/Graphics_API/GR_Matrices.h"
#include "Files/Graphics_API/GR_VertexBatch.h"
#include "Files/Instance/Instance.h"
#include "Files/Instance/Instance_Command.h"
#include "Files/Room/Room.h"
#include "Files/Run/Run_Main.h"
#include "Files/Runner/Entry.h"
#include "Platform/MemoryManager.h"
#include "Platform/Random.h"
#include "support/DeviceSkip.h"
#include "tests/Files/Run/RunLoopGame.h"

namespace {

constexpr int kFrames = 120;
constexpr int kBalls = 12;
constexpr int kRoomW = 640, kRoomH = 480;
constexpr int kBallSize = 8;
constexpr int32_t kSeed = 20240917;

// The stored values of the run from kSeed.
constexpr uint64_t kGoldenState = 0xfea07bc57d5ecb32ull;
constexpr uint64_t kGoldenFrame = 0x8163d3d2602c7625ull;

int32_t s_seed = 0;

uint64_t Fnv(uint64_t h, const void* data, size_t n) {
  const auto* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001B3ull;
  return h;
}
template <typename T>
uint64_t Fnv(uint64_t h, T value) {
  return Fnv(h, &value, sizeof value);
}

bool IsBall(const CInstance* i) { return i->m_objectIndex == 1 && i->IsLive(); }

// The controller seeds the generator and throws the balls.
void ControllerCreate(CInstance*, CInstance*) {
  Random_SetSeed(s_seed);
  for (int i = 0; i < kBalls; ++i) {
    const float x = static_cast<float>(kBallSize + Random_Int(kRoomW - 2 * kBallSize));
    const float y = static_cast<float>(kBallSize + Random_Int(kRoomH - 2 * kBallSize));
    CInstance* ball = Command_InstanceCreate(1, x, y);
    ball->SetHSpeed(static_cast<float>(Random_Real(8.0) - 4.0));
    ball->SetVSpeed(static_cast<float>(Random_Real(8.0) - 4.0));
  }
}


// A ball bounces off the room's edges and now and then turns at random.
void BallStep(CInstance* self, CInstance*) {
  if ((self->m_x < 0 && self->m_hspeed < 0) || (self->m_x > kRoomW - kBallSize && self->m_hspeed > 0))
    self->SetHSpeed(-self->m_hspeed);
  if ((self->m_y < 0 && self->m_vspeed < 0) || (self->m_y > kRoomH - kBallSize && self->m_vspeed > 0))
    self->SetVSpeed(-self->m_vspeed);
  if (Random_Int(40) == 0) self->SetDirection(static_cast<float>(Random_Real(360.0)));
}

// The controller's draw event draws every ball as a square of its own colour,
// at whole pixels so that the picture is exact on any rasteriser.
void ControllerDraw(CInstance*, CInstance*) {
  for (CInstance* i = g_RunRoom->m_Active.first; i; i = i->m_pNext) {
    if (!IsBall(i)) continue;
    const float x0 = static_cast<float>(static_cast<int>(i->m_x)), y0 = static_cast<float>(static_cast<int>(i->m_y));
    const float x1 = x0 + kBallSize, y1 = y0 + kBallSize;
    const uint32_t colour = 0xFF000000u | ((static_cast<uint32_t>(i->m_id) * 0x9E3779B1u) & 0x00FFFFFFu);
    auto* v = static_cast<GR_Vertex16*>(GR_AllocVerts(PR_TRIANGLELIST, nullptr, 16, 6));
    ASSERT_NE(v, nullptr);
    v[0] = {x0, y0, 0, colour};
    v[1] = {x1, y0, 0, colour};
    v[2] = {x1, y1, 0, colour};
    v[3] = {x0, y0, 0, colour};
    v[4] = {x1, y1, 0, colour};
    v[5] = {x0, y1, 0, colour};
  }
}

class GoldenRun : public RunLoopGame {
 protected:
  void SetUp() override {
    RunLoopGame::SetUp();
    // The batch draws through the device the start-up makes.
    GR_Matrices_Init();
  }
  void TearDown() override {
    RunLoopGame::TearDown();
    GR_Matrices_Init();
  }

  // Starts the game with the seed and runs its frames.
  void Run(int32_t seed) {
    s_seed = seed;
    rungame::Game game;
    game.objects.push_back(FixtureObject("controller", {"create", "draw"}, ControllerCreate));
    game.objects[0].events[1].codeId = rungame::Code("controller.draw", ControllerDraw);
    game.objects.push_back(FixtureObject("ball", {"step"}));
    game.objects[1].events[0].codeId = rungame::Code("ball.step", BallStep);
    datafile::RoomDef room;
    room.name = "room0";
    room.width = kRoomW;
    room.height = kRoomH;
    room.speed = 1000;  // no waiting between frames
    room.colour = 0x202020;  // the room clears its view with this
    datafile::RoomInstanceDef controller;
    controller.objectIndex = 0;
    controller.id = 100001;
    room.instances.push_back(controller);
    game.rooms.push_back(room);
    Start(game);
    ASSERT_EQ(g_Running, 1);
    ASSERT_EQ(Frames(kFrames), kFrames);
  }

  // Every instance's id, object and motion, in room order, then the
  // generator's next number and the step count.
  static uint64_t StateHash(int* balls) {
    uint64_t h = 0xCBF29CE484222325ull;
    *balls = 0;
    for (CInstance* i = g_RunRoom->m_Active.first; i; i = i->m_pNext) {
      if (!i->IsLive()) continue;
      if (IsBall(i)) ++*balls;
      h = Fnv(h, i->m_id);
      h = Fnv(h, i->m_objectIndex);
      for (float f : {i->m_x, i->m_y, i->m_hspeed, i->m_vspeed, i->m_speed, i->m_direction}) h = Fnv(h, f);
    }
    h = Fnv(h, Random_Next());
    return Fnv(h, g_StepCounter);
  }

  // The last frame as the frame target holds it; false when it cannot be read.
  static bool FrameHash(uint64_t* out) {
    int w = 0, h = 0;
    uint8_t* pixels = GR_ReadPixels(kRoomW, kRoomH, 0, 0, &w, &h);
    if (!pixels) return false;
    *out = Fnv(0xCBF29CE484222325ull, pixels, static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    // The picture is not empty: some ball pixels differ from the clear colour.
    int coloured = 0;
    for (int p = 0; p < w * h; ++p)
      if (std::memcmp(pixels + 4 * p, "\x20\x20\x20\xFF", 4) != 0) ++coloured;
    MEM_FREE(pixels);
    EXPECT_EQ(w, kRoomW);
    EXPECT_GT(coloured, 0);
    EXPECT_LE(coloured, kBalls * kBallSize * kBallSize);
    return true;
  }

  static bool Printing() { return std::getenv("TESSARO_PRINT_GOLDEN") != nullptr; }
};

TEST_F(GoldenRun, StateAndLastFrameFromTheSeedAreTheStoredOnes) {
  Run(kSeed);
  int balls = 0;
  const uint64_t state = StateHash(&balls);
  EXPECT_EQ(balls, kBalls);
  uint64_t frame = 0;
  const bool drawn = g_GR.device && !g_GR.device->IsNull() && FrameHash(&frame);
  if (Printing()) std::printf("golden state 0x%016llxull frame 0x%016llxull\n",
                              static_cast<unsigned long long>(state), static_cast<unsigned long long>(frame));
  EXPECT_EQ(state, kGoldenState) << std::hex << "state hash 0x" << state;
  if (!drawn) SKIP_WITHOUT_DEVICE() << "no OpenGL device here: the frame is not compared";
  EXPECT_EQ(frame, kGoldenFrame) << std::hex << "frame hash 0x" << frame;
}

TEST_F(GoldenRun, AnotherSeedEndsElsewhere) {
  Run(kSeed + 1);
  int balls = 0;
  EXPECT_NE(StateHash(&balls), kGoldenState);
  EXPECT_EQ(balls, kBalls);
}

}  // namespace
