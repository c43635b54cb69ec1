// The debugger's view of textures and surfaces: the pixels request (18) over
// the texture slots and surface ids, and the surfaces block of the paused state.
#include <cstring>
#include <vector>

#include "Files/Debug/Debug_NetworkInterface.h"
#include "Files/Debug/Debug_Packet.h"
#include "Files/Graphics/Textures.h"
#include "Files/Graphics_API/GR_Display.h"
#include "Files/Graphics_API/GR_Surface.h"
#include "Files/Graphics_API/GR_TexturedQuads.h"
#include "Files/Run/Run_Main.h"
#include "Platform/EngineSettings.h"
#include "tests/Files/Graphics_API/BatchDevice.h"

namespace {

constexpr uint32_t kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u;

std::vector<uint8_t> Request(uint32_t command, const std::vector<int32_t>& words) {
  std::vector<uint8_t> packet;
  DebugWriter w(&packet);
  w.U32(DEBUG_TAG);
  w.U32(44);
  w.U32(0);
  w.U32(command);
  for (int32_t v : words) w.S32(v);
  w.Patch(8, uint32_t(packet.size()));
  std::vector<uint8_t> reply;
  ProcessDebugPacket(packet.data(), int32_t(packet.size()), &reply);
  return reply;
}

class DebugPixels : public batchtest::BatchDevice {
 protected:
  void SetUp() override {
    BatchDevice::SetUp();
    if (started) GR_SetViewArea(0, 0, kSize, kSize, 0);
  }
  void TearDown() override {
    Surface_FreeAll();
    g_DebuggerPaused = 0;
    BatchDevice::TearDown();
  }
  // A w x h surface: red, with a green square at (1, 1)-(3, 3).
  int32_t PatternSurface(int w, int h) {
    const int32_t id = Surface_Create(w, h, -1);
    EXPECT_GE(id, 0);
    EXPECT_TRUE(Surface_SetTarget(0, id));
    GR_Clear(kRed, 1.0f, 0, 1);
    GR_EmitQuad(nullptr, 1, 1, 3, 1, 3, 3, 1, 3, 0, 0, 1, 1, kGreen, kGreen, kGreen, kGreen);
    EXPECT_TRUE(Surface_ResetTarget());
    return id;  // the quad is still in the batch: the request flushes it
  }
};

class DebugPixelsOnNull : public DebugPixels {
 protected:
  bool UseNullDevice() const override { return true; }
};

TEST_F(DebugPixels, SurfacesAndTexturesAreSentWithTheirPixels) {
  BATCH_DEVICE_OR_SKIP();
  const int32_t id = PatternSurface(5, 4);
  const int32_t slot = Surface_GetTexture(id);
  // Item 1: the surface; 2: its texture slot; 3: a missing surface; 4: a slot past the table.
  const std::vector<uint8_t> reply = Request(18, {4, id, 0, slot, 1, id + 1000, 0, 1 << 30, 1});
  DebugReader r(reply.data(), int32_t(reply.size()));
  r.Skip(8);
  EXPECT_EQ(r.U32(), 18u);
  ASSERT_EQ(r.U32(), 4u);
  for (const int32_t surface : {id, -1}) {
    EXPECT_EQ(r.S32(), slot);
    EXPECT_EQ(r.S32(), surface);
    EXPECT_EQ(r.U32(), 5u);
    EXPECT_EQ(r.U32(), 4u);
    ASSERT_EQ(r.U32(), 5u * 4u * 4u);
    const uint8_t* pixels = r.Bytes(5 * 4 * 4);
    ASSERT_NE(pixels, nullptr);
    auto at = [&](int x, int y) {
      uint32_t p;
      std::memcpy(&p, pixels + (y * 5 + x) * 4, 4);
      return p;
    };
    EXPECT_EQ(at(0, 0), kRed);
    EXPECT_EQ(at(1, 1), kGreen);
    EXPECT_EQ(at(2, 2), kGreen);
    EXPECT_EQ(at(3, 3), kRed);
    EXPECT_EQ(at(4, 0), kRed);
  }
  EXPECT_EQ(r.S32(), -1);
  EXPECT_EQ(r.S32(), -1);
  EXPECT_EQ(r.Left(), 0);
  EXPECT_FALSE(r.Short());
}

TEST_F(DebugPixelsOnNull, WithoutReadBackEveryItemIsMissingAndShortRequestsStop) {
  BATCH_DEVICE_OR_SKIP();
  const int32_t id = Surface_Create(4, 4, -1);
  ASSERT_GE(id, 0);
  // The null device reads nothing back; the third item's words are not there.
  std::vector<uint8_t> reply = Request(18, {3, id, 0, Surface_GetTexture(id), 1, 7});
  DebugReader r(reply.data(), int32_t(reply.size()));
  r.Skip(12);
  EXPECT_EQ(r.U32(), 2u);
  EXPECT_EQ(r.S32(), -1);
  EXPECT_EQ(r.S32(), -1);
  EXPECT_EQ(r.Left(), 0);
}

TEST_F(DebugPixelsOnNull, ThePausedStateListsTheSurfaces) {
  BATCH_DEVICE_OR_SKIP();
  const int32_t a = Surface_Create(4, 4, -1), b = Surface_Create(8, 2, -1);
  Surface_SetApplicationSurface(a);
  g_DebuggerPaused = 1;
  // The surfaces block is the last but one: before the error text ("" here).
  auto tail = [](const std::vector<uint8_t>& reply, size_t words) {
    return std::vector<uint8_t>(reply.end() - 4 * long(words) - 5, reply.end() - 5);
  };
  const std::vector<uint8_t> with = Request(11, {4});
  const std::vector<uint8_t> block = tail(with, 5);
  DebugReader r(block.data(), int32_t(block.size()));
  EXPECT_EQ(r.S32(), GR_Texture_Count());
  EXPECT_EQ(r.S32(), a);
  EXPECT_EQ(r.U32(), 2u);
  EXPECT_EQ(r.U32(), uint32_t(a));
  EXPECT_EQ(r.U32(), uint32_t(b));
  // Without the flag the block is a single 0.
  const std::vector<uint8_t> without = Request(11, {0});
  EXPECT_EQ(without.size(), with.size() - 16);
  const std::vector<uint8_t> empty = tail(without, 1);
  EXPECT_EQ(empty, std::vector<uint8_t>(4, 0));
}

}  // namespace
