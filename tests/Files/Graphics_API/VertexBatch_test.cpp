/*
 * Drives vertices through the batch and checks what comes out: draw and bind counters, the bytes
 * in the ring buffer, and pixels read back from the target. GR_AllocVerts hands out space in a
 * staging array that the caller fills; a reservation that cannot join the open draw, a full array,
 * GR_FlushBatch or GR_EndFrame turns what is queued into a draw from the ring. A reservation has
 * to be filled before the next one is made, since that call may draw it or replace the array. The
 * tests share global batch, state and lighting records, which is why several of them put settings
 * back at the end.
 */
#include <cstring>
#include <vector>

#include "Files/Graphics_API/GR_VertexBatch.h"
#include "Files/Graphics_API/VertexFormat.h"
#include "Files/Graphics_API/GR_Lights.h"
#include "tests/Files/Graphics_API/BatchDevice.h"

namespace {

using batchtest::BatchDevice;

// The bytes of the last draw, read from the ring buffer's CPU copy.
std::vector<uint8_t> LastDrawBytes(uint32_t bytes) {
  // The used mark is the end of the newest data, so the last draw is the stretch just before it.
  // The caller must pass the exact size of that draw; too large a value would pull in older bytes.
  // With no buffer, or fewer bytes than asked for, the result is empty, so callers check its size
  // before reading.
  GR_DynVB* vb = g_GRBatch.ringCurrent;
  std::vector<uint8_t> out;
  if (!vb || vb->used < bytes) return out;
  // Mapped without discarding, because the contents already written are what is wanted.
  auto* p = static_cast<uint8_t*>(g_GR.context->Map(vb->buffer, GPUMap::WriteNoOverwrite));
  out.assign(p + vb->used - bytes, p + vb->used);
  return out;
}

class VertexBatch : public BatchDevice {};

TEST_F(VertexBatch, MergesSameTextureKindAndFormat) {
  BATCH_DEVICE_OR_SKIP();
  // Two separate textures, because a change of texture is what ends the merged draw below.
  GR_D3DTexture* a = MakeTexture(1, 1, {0xFFFFFFFFu});
  GR_D3DTexture* b = MakeTexture(1, 1, {0xFF0000FFu});
  auto* q1 = static_cast<GR_Vertex24*>(GR_AllocVerts(PR_TRIANGLELIST, a, 24, 6));
  Quad24(q1, 0, 0, 8, 8, 0xFFFFFFFFu);
  auto* q2 = static_cast<GR_Vertex24*>(GR_AllocVerts(PR_TRIANGLELIST, a, 24, 6));
  EXPECT_EQ(q2, q1 + 6);  // the same draw, straight after the first quad
  Quad24(q2, 8, 0, 16, 8, 0xFFFFFFFFu);
  EXPECT_EQ(g_GRBatch.count, 12);
  EXPECT_EQ(g_GRDrawCalls, 0);

  auto* q3 = static_cast<GR_Vertex24*>(GR_AllocVerts(PR_TRIANGLELIST, b, 24, 6));
  Quad24(q3, 16, 0, 24, 8, 0xFFFFFFFFu);
  EXPECT_EQ(g_GRDrawCalls, 1);  // the texture change drew the first two quads
  // Twelve list vertices were queued but only eight sent, since the two repeated corners of each
  // quad are left out.
  EXPECT_EQ(g_GRBatch.ringCurrent->used, 8u * 24u);  // quads go as four vertices each
  GR_FlushBatch();
  EXPECT_EQ(g_GRDrawCalls, 2);
  // The third quad adds its four vertices behind the first eight in the same buffer.
  EXPECT_EQ(g_GRBatch.ringCurrent->used, 12u * 24u);
  EXPECT_EQ(g_GRTextureBinds, 2);  // a, then b
  EXPECT_EQ(GR_GetStageTexture(0), b);
}

TEST_F(VertexBatch, SplitsOnKindFormatStateAndStrips) {
  BATCH_DEVICE_OR_SKIP();
  // For the built-in formats the format number is also the vertex size in bytes, which lets the
  // loop below compute the size to clear as n times format.
  struct Step {
    int kind, format, n;
    bool stateChange;
  };
  // draws is the total after the closing flush. Lists and points can be joined end to end, but
  // joining two strips or fans would create triangles or lines between them, so those stay
  // separate even when everything else matches.
  struct Case {
    const char* name;
    std::vector<Step> steps;
    int draws;
  } cases[] = {
      {"same list twice", {{PR_TRIANGLELIST, 16, 3, false}, {PR_TRIANGLELIST, 16, 3, false}}, 1},
      {"lines then triangles", {{PR_LINELIST, 16, 2, false}, {PR_TRIANGLELIST, 16, 3, false}}, 2},
      {"format change", {{PR_TRIANGLELIST, 16, 3, false}, {PR_TRIANGLELIST, 36, 3, false}}, 2},
      {"state change", {{PR_TRIANGLELIST, 16, 3, false}, {PR_TRIANGLELIST, 16, 3, true}}, 2},
      {"two strips", {{PR_TRIANGLESTRIP, 16, 4, false}, {PR_TRIANGLESTRIP, 16, 4, false}}, 2},
      {"two line strips", {{PR_LINESTRIP, 16, 3, false}, {PR_LINESTRIP, 16, 3, false}}, 2},
      {"two fans", {{PR_TRIANGLEFAN, 16, 4, false}, {PR_TRIANGLEFAN, 16, 4, false}}, 2},
      {"points", {{PR_POINTLIST, 16, 1, false}, {PR_POINTLIST, 16, 1, false}, {PR_POINTLIST, 16, 1, false}}, 1},
  };
  uint32_t blend = 1;
  for (const Case& c : cases) {
    // Reset for each case, so a count covers only that case's steps.
    g_GRDrawCalls = 0;
    for (const Step& s : c.steps) {
      if (s.stateChange) {
        // Flipped rather than set to a fixed value, so the request differs from the one this test
        // last made. It comes before the reservation, which must then draw the earlier vertices
        // under the old state.
        blend ^= 1;
        GPUState_SetRenderState(GPURS_ALPHABLENDENABLE, blend);
      }
      void* p = GR_AllocVerts(s.kind, nullptr, s.format, s.n);
      ASSERT_NE(p, nullptr);
      std::memset(p, 0, static_cast<size_t>(s.n) * static_cast<size_t>(s.format));
    }
    GR_FlushBatch();
    EXPECT_EQ(g_GRDrawCalls, c.draws) << c.name;
    // Applies only to a case whose final step changed the state: by now the device must have the
    // new value and nothing may be pending.
    if (c.steps.back().stateChange) {
      // The change was applied between the two draws.
      EXPECT_EQ(g_GPUState.appliedRender[GPURS_ALPHABLENDENABLE], blend) << c.name;
      EXPECT_FALSE(GPUState_IsDirty()) << c.name;
    }
  }
}

TEST_F(VertexBatch, EmptyFlushDrawsNothingButAppliesState) {
  BATCH_DEVICE_OR_SKIP();
  GPUState_SetRenderState(GPURS_CULLMODE, 2);
  ASSERT_TRUE(GPUState_IsDirty());
  // Nothing is queued, yet the flush still has to pass on pending state; other code can use an
  // empty flush to bring the device up to date.
  GR_FlushBatch();
  EXPECT_EQ(g_GRDrawCalls, 0);
  EXPECT_FALSE(GPUState_IsDirty());
  EXPECT_EQ(g_GPUState.appliedRender[GPURS_CULLMODE], 2u);
}

TEST_F(VertexBatch, FanBecomesTriangleList) {
  BATCH_DEVICE_OR_SKIP();
  auto* v = static_cast<GR_Vertex16*>(GR_AllocVerts(PR_TRIANGLEFAN, nullptr, 16, 5));
  // Each x holds the vertex's own index, so the order that reaches the device can be read back
  // from the positions.
  for (int i = 0; i < 5; ++i) v[i] = GR_Vertex16{static_cast<float>(i), 0, 0, 0xFF000000u};
  GR_FlushBatch();
  EXPECT_EQ(g_GRDrawCalls, 1);
  // A fan of 5 vertices has 5 - 2 = 3 triangles, hence 9 list vertices, each triangle starting
  // from vertex 0.
  std::vector<uint8_t> bytes = LastDrawBytes(9 * 16);
  ASSERT_EQ(bytes.size(), 9u * 16u);
  const int expected[9] = {0, 1, 2, 0, 2, 3, 0, 3, 4};
  for (int i = 0; i < 9; ++i) {
    GR_Vertex16 out;
    // Copied out because the byte vector is not a GR_Vertex16 array.
    std::memcpy(&out, bytes.data() + i * 16, 16);
    EXPECT_EQ(out.x, static_cast<float>(expected[i])) << "vertex " << i;
  }
}

TEST_F(VertexBatch, TooFewVerticesDrawNothing) {
  BATCH_DEVICE_OR_SKIP();
  struct Case {
    int kind, n;
  } cases[] = {{PR_TRIANGLEFAN, 2}, {PR_TRIANGLEFAN, 0}, {PR_TRIANGLESTRIP, 2}, {PR_LINESTRIP, 1},
               {PR_TRIANGLELIST, 0}};
  for (const Case& c : cases) {
    g_GRDrawCalls = 0;
    // Even a reservation of 0 vertices returns a pointer, so null means refusal and not emptiness.
    ASSERT_NE(GR_AllocVerts(c.kind, nullptr, 16, c.n), nullptr);
    GR_FlushBatch();
    EXPECT_EQ(g_GRDrawCalls, 0) << c.kind << " with " << c.n;
    EXPECT_EQ(g_GRBatch.count, 0);
    // A kind of -1 means that no draw is open. It must be reset even when too few vertices were
    // queued, or the next reservation could try to join the dropped ones.
    EXPECT_EQ(g_GRBatch.kind, -1);
  }
}

TEST_F(VertexBatch, OversizedOrNegativeReservationsAreRefused) {
  BATCH_DEVICE_OR_SKIP();
  EXPECT_EQ(GR_AllocVerts(PR_TRIANGLELIST, nullptr, 16, -1), nullptr);
  // 0x7FFFFFFF vertices of 36 bytes do not fit a 32-bit byte count, so the request must be refused
  // before any size is trusted to such arithmetic.
  EXPECT_EQ(GR_AllocVerts(PR_TRIANGLEFAN, nullptr, 36, 0x7FFFFFFF), nullptr);
  // Two refusals but a single console line: only one of them is reported.
  EXPECT_EQ(console.lines.size(), 1u);
  EXPECT_EQ(g_GRBatch.count, 0);
  GR_FlushBatch();
  EXPECT_EQ(g_GRDrawCalls, 0);
  // The batch works on afterwards.
  EXPECT_NE(GR_AllocVerts(PR_TRIANGLELIST, nullptr, 16, 3), nullptr);
}

TEST_F(VertexBatch, ReturnVertsShortensTheDraw) {
  BATCH_DEVICE_OR_SKIP();
  ASSERT_NE(GR_AllocVerts(PR_TRIANGLELIST, nullptr, 16, 6), nullptr);
  // The first reservation starts at the beginning of the staging array, so clearing 6 x 16 bytes
  // there fills it.
  std::memset(g_GRBatch.staging, 0, 6 * 16);
  GR_ReturnVerts(3);
  EXPECT_EQ(g_GRBatch.count, 3);
  // Only 3 vertices are left, so giving back 10 stops at 0 instead of going negative.
  GR_ReturnVerts(10);
  EXPECT_EQ(g_GRBatch.count, 0);
}

TEST_F(VertexBatch, StagingGrowsToTheWholeBatch) {
  BATCH_DEVICE_OR_SKIP();
  // Size of the second reservation and the staging size expected after it. The array grows for the
  // whole batch, 10,000 + 1,000 vertices in the first case, although only the second reservation
  // ends up in it; the next batch of that size then fits without a flush.
  struct Case {
    int second;
    uint32_t staging;
  } cases[] = {
      {1000, 524288},    // 11,000 x 24 bytes, rounded up to a power of two
      {12000, 1048576},  // 22,000 x 24 bytes: batches merge past one reservation's size
      // One past what a batch merges: only the new reservation must fit.
      {GR_MAX_MERGED_VERTS - 9999, 1u << 25},
  };
  for (const Case& c : cases) {
    // Frees the arrays, so every case grows from the same starting point and not from the size the
    // last one reached.
    GR_VertexBatch_Shutdown();
    g_GRDrawCalls = 0;
    uint8_t* first = static_cast<uint8_t*>(GR_AllocVerts(PR_TRIANGLELIST, nullptr, 24, 10000));
    ASSERT_NE(first, nullptr);
    std::memset(first, 0, 10000 * 24);
    // 10,000 x 24 is 240,000 bytes, and the next power of two is 262,144. That holds 10,922 whole
    // vertices of 24 bytes, too few for the second reservation in any of the cases.
    EXPECT_EQ(g_GRBatch.stagingBytes, 262144u);
    EXPECT_EQ(g_GRBatch.stagingVerts, 10922);
    uint8_t* second = static_cast<uint8_t*>(GR_AllocVerts(PR_TRIANGLELIST, nullptr, 24, c.second));
    // The first 10,000 vertices are drawn and not copied to the larger array, so the pointer to
    // them must not be used after this.
    EXPECT_EQ(g_GRDrawCalls, 1);
    EXPECT_EQ(g_GRBatch.stagingBytes, c.staging);
    EXPECT_EQ(second, g_GRBatch.staging);  // the new reservation starts the array
    EXPECT_EQ(g_GRBatch.count, c.second);
    ASSERT_NE(second, nullptr);
    std::memset(second, 0, static_cast<size_t>(c.second) * 24);
    GR_FlushBatch();
  }
}

TEST_F(VertexBatch, RingGrowsWithinAFrameAndIsReusedNextFrame) {
  BATCH_DEVICE_OR_SKIP();
  const int n = 4000;  // 96,000 bytes: two of them overflow one 147,456-byte buffer
  // Strips do not merge and are not reduced the way quad lists are, so each call puts exactly
  // 96,000 bytes into the ring.
  auto Draw = [&] {
    void* p = GR_AllocVerts(PR_TRIANGLESTRIP, nullptr, 24, n);
    std::memset(p, 0, static_cast<size_t>(n) * 24);
    GR_FlushBatch();
  };
  Draw();
  ASSERT_EQ(g_GRBatch.ringCount, 1);
  GR_DynVB* first = g_GRBatch.ringHead;
  EXPECT_EQ(first->size, GR_DYNVB_RING_SIZE);
  EXPECT_EQ(first->lastUsedFrame, 1u);
  Draw();
  ASSERT_EQ(g_GRBatch.ringCount, 2);
  // 96,000 + 96,000 exceeds 147,456, so the second draw goes to a new buffer linked behind the
  // first.
  EXPECT_EQ(g_GRBatch.ringCurrent, first->next);

  // Advances the frame number, which is what allows a buffer last used in an earlier frame to be
  // restarted.
  GR_EndFrameStats();
  EXPECT_EQ(g_GRBatch.frame, 2u);
  Draw();
  EXPECT_EQ(g_GRBatch.ringCount, 2);
  EXPECT_EQ(g_GRBatch.ringCurrent, first);  // restarted from its beginning
  // Equal to one draw and not two: the used mark went back to 0 before the write.
  EXPECT_EQ(first->used, static_cast<uint32_t>(n) * 24u);
  EXPECT_EQ(first->lastUsedFrame, 2u);
  // A buffer used in this frame is never restarted: the next overflow makes a third.
  Draw();
  Draw();
  // In this frame the first draw took the first buffer and the second restarted the other one. The
  // third fits in neither, and both now belong to the current frame.
  EXPECT_EQ(g_GRBatch.ringCount, 3);
}

TEST_F(VertexBatch, EndOfSceneFlushesAndStartsTheNextFrame) {
  BATCH_DEVICE_OR_SKIP();
  ASSERT_TRUE(GR_BeginScene());
  std::memset(GR_AllocVerts(PR_TRIANGLELIST, nullptr, 16, 3), 0, 48);
  // Taken before the frame ends, so the check below does not depend on how many frames start-up
  // used.
  const uint64_t frame = g_GRBatch.frame;
  ASSERT_TRUE(GR_EndFrame(false));
  // Nobody called GR_FlushBatch; ending the frame drew the queued triangle, and its count can
  // still be read afterwards.
  EXPECT_EQ(g_GRDrawCalls, 1);
  EXPECT_EQ(g_GRBatch.frame, frame + 1);
  EXPECT_EQ(g_GRBatch.kind, -1);
}

// Whole frames of sprites, each reserved on its own as the sprite drawing
// does: the device's own counts are the frame's, every frame, and sprites of
// one texture merge into one draw (quads beyond 16-bit indices included)
// until a texture or a state changes.
TEST_F(VertexBatch, EachFrameCountsItsOwnDrawsOfMergedSprites) {
  BATCH_DEVICE_OR_SKIP();
  GR_D3DTexture* textures[2] = {MakeTexture(4, 4, std::vector<uint32_t>(16, 0xFFFFFFFFu)),
                                MakeTexture(4, 4, std::vector<uint32_t>(16, 0xFF0000FFu))};
  // The counts follow from the runs: 1,000 sprites in runs of 100 make 10 draws with 10 binds,
  // while a blend change at sprite 500 splits the draw in two but keeps the texture, so one bind
  // is enough.
  struct Case {
    const char* name;
    int sprites;
    int run;          // sprites per texture run (0: one texture)
    int blendChange;  // a blend mode change before this sprite (0: none)
    int draws;
    int binds;
  } cases[] = {
      {"1,000 of one texture", 1000, 0, 0, 1, 1},
      {"10,000 of one texture", 10000, 0, 0, 1, 1},
      {"100,000 of one texture: 400,000 vertices, 32-bit indices", 100000, 0, 0, 1, 1},
      {"runs of 100 of two textures", 1000, 100, 0, 10, 10},
      {"a blend change halfway", 1000, 0, 500, 2, 1},
  };
  for (const Case& c : cases) {
    for (int frame = 0; frame < 5; ++frame) {
      ASSERT_TRUE(GR_BeginScene());
      // Set back at the start of each frame, so the switch to mode 1 halfway is a real change
      // every time.
      GR_SetBlendMode(0);
      for (int i = 0; i < c.sprites; ++i) {
        // The first test matters because 0 stands for no change; without it, sprite 0 would match.
        if (c.blendChange && i == c.blendChange) GR_SetBlendMode(1);
        auto* v = static_cast<GR_Vertex24*>(
            GR_AllocVerts(PR_TRIANGLELIST, textures[c.run ? (i / c.run) & 1 : 0], 24, 6));
        ASSERT_NE(v, nullptr);
        // Positions wrap on a 60 x 60 grid, and with 4-pixel quads the largest coordinate is 63,
        // whatever the number of sprites.
        const float x = static_cast<float>(i % 60), y = static_cast<float>(i / 60 % 60);
        Quad24(v, x, y, x + 4, y + 4, 0xFFFFFFFFu);
      }
      ASSERT_TRUE(GR_EndFrame(false));
      // The first frames of a case grow the batch's staging array, each to
      // what the batch it flushed for being full needed.
      if (frame < 3) continue;
      EXPECT_EQ(g_GRDrawCalls, c.draws) << c.name << ", frame " << frame;
      EXPECT_EQ(g_GRTextureBinds, c.binds) << c.name << ", frame " << frame;
    }
  }
  GR_SetBlendMode(0);
}

TEST_F(VertexBatch, MixedStridesStartOnAStrideMultiple) {
  BATCH_DEVICE_OR_SKIP();
  std::memset(GR_AllocVerts(PR_TRIANGLELIST, nullptr, 16, 3), 0, 48);
  GR_FlushBatch();
  std::memset(GR_AllocVerts(PR_TRIANGLELIST, nullptr, 36, 3), 0, 108);
  GR_FlushBatch();
  // 48 bytes rounded up to 72, the first multiple of 36, then 108 more.
  EXPECT_EQ(g_GRBatch.ringCurrent->used, 72u + 108u);
}

TEST_F(VertexBatch, UserFormatsAndLayoutCache) {
  BATCH_DEVICE_OR_SKIP();
  VertexFormat f;
  // Offsets build up in the order of these calls: 8 bytes of position, 4 of colour, then 8 for
  // each texture coordinate. That puts the last element at 20 and the stride at 28.
  VertexFormat_AddElement(&f, VET_FLOAT2, VU_POSITION, 1);
  VertexFormat_AddElement(&f, VET_COLOUR, VU_COLOUR, 2);
  VertexFormat_AddElement(&f, VET_FLOAT2, VU_TEXCOORD, 4);
  VertexFormat_AddElement(&f, VET_FLOAT2, VU_TEXCOORD, 8);
  EXPECT_EQ(f.stride, 28);
  EXPECT_EQ(f.elements[3].offset, 20);
  // Both texture coordinates share one usage bit, whereas the bit mask joins the last arguments of
  // the calls: 1 + 2 + 4 + 8 = 15.
  EXPECT_EQ(f.usageMask, (1 << 1) | (1 << 2) | (1 << 4));
  EXPECT_EQ(f.bitMask, 15);
  VertexFormat_BuildLayout(&f);
  EXPECT_EQ(f.inputs[3].semanticIndex, 1u);  // second texture coordinate
  EXPECT_EQ(f.inputs[1].format, GPUFormat::R8G8B8A8_UNorm);
  const int id = VertexFormat_Register(&f);
  // The registry hands back the caller's own object, so f has to stay alive while it is
  // registered.
  EXPECT_EQ(VertexFormat_Get(id), &f);
  EXPECT_EQ(GR_FormatStride(id), 28);

  const GR_ShaderInput inputs[3] = {{VU_POSITION, 0}, {VU_COLOUR, 0}, {VU_TEXCOORD, 0}};
  const char blob[] = "vs";
  // The cache is keyed by the vertex format: the same inputs and blob give a second entry for
  // format 24.
  GR_InputLayoutCache cache;
  GPUInputLayout* l1 = GR_CreateInputLayout(id, &cache, inputs, 3, blob, sizeof blob);
  EXPECT_NE(l1, nullptr);
  GPUInputLayout* l24 = GR_CreateInputLayout(24, &cache, inputs, 3, blob, sizeof blob);
  EXPECT_NE(l24, nullptr);
  EXPECT_EQ(GR_CreateInputLayout(id, &cache, inputs, 3, blob, sizeof blob), l1);
  EXPECT_EQ(cache.count, 2);
  // The repeated request was answered from entry 0 without adding one, and last now points at the
  // entry that was hit.
  EXPECT_EQ(cache.last, 0);
  // An unknown format has no elements: a null layout, cached so it is not tried again.
  EXPECT_EQ(GR_CreateInputLayout(VERTEX_FORMAT_USER_BIT | 999, &cache, inputs, 3, blob, sizeof blob), nullptr);
  EXPECT_EQ(cache.count, 3);
  EXPECT_EQ(GR_CreateInputLayout(VERTEX_FORMAT_USER_BIT | 999, &cache, inputs, 3, blob, sizeof blob), nullptr);
  EXPECT_EQ(cache.count, 3);
  // Without a cache, or without shader bytes, there is no layout even for a format that is known.
  EXPECT_EQ(GR_CreateInputLayout(id, nullptr, inputs, 3, blob, sizeof blob), nullptr);
  EXPECT_EQ(GR_CreateInputLayout(id, &cache, inputs, 3, nullptr, 0), nullptr);
  GR_InputLayoutCache_Release(&cache);

  // An unknown user id is reported and counts as stride 1.
  console.lines.clear();
  // 4321 is 0x10e1, which appears in the message below the user bit.
  EXPECT_EQ(GR_FormatStride(VERTEX_FORMAT_USER_BIT | 4321), 1);
  ASSERT_EQ(console.lines.size(), 1u);
  EXPECT_EQ(console.lines[0], "Invalid vertex format: 0x10010e1\n");

  // Unregistered before its elements are freed, so the registry never refers to a format whose
  // elements are gone.
  VertexFormat_Unregister(id);
  EXPECT_EQ(VertexFormat_Get(id), nullptr);
  VertexFormat_FreeElements(&f);
}

TEST_F(VertexBatch, UserFormatDrawsWithTheMatchingPair) {
  BATCH_DEVICE_OR_SKIP();
  // Position (two floats) and colour: drawn by the colour pair through a cached layout.
  VertexFormat f;
  // 12 bytes of position and 4 of colour match the layout of GR_Vertex16, which is what makes the
  // cast below valid.
  VertexFormat_AddElement(&f, VET_FLOAT3, VU_POSITION, 1);
  VertexFormat_AddElement(&f, VET_COLOUR, VU_COLOUR, 2);
  VertexFormat_BuildLayout(&f);
  const int id = VertexFormat_Register(&f);
  // Blending is off so that the colours written can be read back unchanged.
  GPUState_SetRenderState(GPURS_ALPHABLENDENABLE, 0);
  GR_Clear(0xFF000000u, 1.0f, 0, 7);
  // Two strips cannot merge, so the same format is drawn twice, the second time at x = 32. Pixel
  // 24 lies in the gap between them and keeps the clear colour.
  for (int pass = 0; pass < 2; ++pass) {
    auto* v = static_cast<GR_Vertex16*>(GR_AllocVerts(PR_TRIANGLESTRIP, nullptr, id, 4));
    const float x0 = pass * 32.0f, x1 = x0 + 16;
    v[0] = {x0, 0, 0, 0xFF00FF00u};
    v[1] = {x1, 0, 0, 0xFF00FF00u};
    v[2] = {x0, 16, 0, 0xFF00FF00u};
    v[3] = {x1, 16, 0, 0xFF00FF00u};
  }
  GR_FlushBatch();
  EXPECT_EQ(g_GRDrawCalls, 2);
  EXPECT_EQ(Pixel(8, 8), 0xFF00FF00u);
  EXPECT_EQ(Pixel(40, 8), 0xFF00FF00u);
  EXPECT_EQ(Pixel(24, 8), 0xFF000000u);
  EXPECT_TRUE(console.lines.empty()) << console.lines[0];
  VertexFormat_Unregister(id);
  VertexFormat_FreeElements(&f);
}

TEST_F(VertexBatch, TexturedAlphaBlendedQuadReadsBack) {
  BATCH_DEVICE_OR_SKIP();
  // 2 x 2 texture, top row red and green, bottom row blue and white.
  GR_D3DTexture* t = MakeTexture(2, 2, {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu});
  GR_Clear(0xFF000000u, 1.0f, 0, 7);
  GPUState_SetRenderState(GPURS_ALPHABLENDENABLE, 1);
  GR_SetBlendModeExt(5, 6);  // source alpha, inverse source alpha
  auto* v = static_cast<GR_Vertex24*>(GR_AllocVerts(PR_TRIANGLELIST, t, 24, 6));
  // The 16 x 16 quad puts the border between texels at 16. Probes at 15 and 16 must read
  // neighbouring texels at full strength, so any smoothing between them would fail.
  Quad24(v, 8, 8, 24, 24, 0x80FFFFFFu);  // white at alpha 128
  GR_FlushBatch();
  EXPECT_EQ(g_GRDrawCalls, 1);
  // 128/255 of the texel over black; alpha: 128/255 + 255 x (1 - 128/255).
  struct Probe {
    int x, y;
    uint32_t rgb;  // full channels of the texel
  } probes[] = {{8, 8, 0x0000FF}, {23, 8, 0x00FF00}, {8, 23, 0xFF0000}, {23, 23, 0xFFFFFF}, {15, 15, 0x0000FF},
                {16, 16, 0xFFFFFF}};
  for (const Probe& p : probes) {
    const uint32_t px = Pixel(p.x, p.y);
    for (int ch = 0; ch < 3; ++ch) {
      // Over black, a full channel becomes 255 x 128 / 255 = 128 and an empty one stays 0. The
      // tolerance of 1 covers the rounding of the blend.
      const int want = ((p.rgb >> (ch * 8)) & 0xFF) ? 128 : 0;
      EXPECT_NEAR(static_cast<int>((px >> (ch * 8)) & 0xFF), want, 1) << p.x << "," << p.y << " channel " << ch;
    }
  }
  // Outside the quad the clear colour stays.
  EXPECT_EQ(Pixel(7, 8), 0xFF000000u);
  // The right and bottom edges are exclusive: a quad that ends at 24 last covers pixel 23.
  EXPECT_EQ(Pixel(24, 24), 0xFF000000u);
}

// A list made of quads reaches the device as four vertices a quad and draws
// the same pixels; a list with any six vertices that are not a quad, or with
// a user vertex layout, goes as written.
TEST_F(VertexBatch, QuadListsGoAsFourVerticesAQuadAndDrawTheSame) {
  BATCH_DEVICE_OR_SKIP();
  GR_D3DTexture* white = MakeTexture(1, 1, {0xFFFFFFFFu});
  GR_Clear(0xFF000000u, 1.0f, 0, 7);
  GPUState_SetRenderState(GPURS_ALPHABLENDENABLE, 0);
  auto* v = static_cast<GR_Vertex24*>(GR_AllocVerts(PR_TRIANGLELIST, white, 24, 12));
  Quad24(v, 0, 0, 16, 16, 0xFF0000FFu);
  Quad24(v + 6, 32, 0, 48, 16, 0xFF00FF00u);
  // Copied before the flush, because the staging memory belongs to the batch again afterwards.
  std::vector<GR_Vertex24> written(v, v + 12);
  GR_FlushBatch();
  EXPECT_EQ(g_GRDrawCalls, 1);
  std::vector<uint8_t> sent = LastDrawBytes(8 * 24);
  ASSERT_EQ(sent.size(), 8u * 24u);
  // Of each six vertices, numbers 3 and 5 are the repeated corners and are left out; the second
  // quad follows the same pattern from 6.
  const int kept[8] = {0, 1, 2, 4, 6, 7, 8, 10};
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(std::memcmp(sent.data() + i * 24, &written[static_cast<size_t>(kept[i])], 24), 0) << i;
  struct Probe {
    int x, y;
    uint32_t want;
  } quadProbes[] = {{0, 0, 0xFF0000FFu},  {15, 0, 0xFF0000FFu}, {0, 15, 0xFF0000FFu}, {15, 15, 0xFF0000FFu},
                    {8, 8, 0xFF0000FFu},  {16, 8, 0xFF000000u}, {32, 0, 0xFF00FF00u}, {47, 15, 0xFF00FF00u},
                    {40, 8, 0xFF00FF00u}, {48, 8, 0xFF000000u}, {8, 16, 0xFF000000u}};
  for (const Probe& p : quadProbes) EXPECT_EQ(Pixel(p.x, p.y), p.want) << p.x << "," << p.y;

  // The second six vertices are two triangles that do not share an edge.
  GR_Clear(0xFF000000u, 1.0f, 0, 7);
  v = static_cast<GR_Vertex24*>(GR_AllocVerts(PR_TRIANGLELIST, white, 24, 12));
  Quad24(v, 0, 0, 16, 16, 0xFF0000FFu);
  const uint32_t c = 0xFFFF0000u;
  // GR_Vertex24 holds texture coordinates and colour first and the position last, unlike
  // GR_Vertex16, which starts with the position.
  v[6] = {0, 0, c, 32, 0, 0};
  v[7] = {0, 0, c, 48, 0, 0};
  v[8] = {0, 0, c, 32, 16, 0};
  v[9] = {0, 0, c, 48, 0, 0};
  v[10] = {0, 0, c, 48, 16, 0};
  // x is 33 where the first triangle has 32. This one difference means the six vertices are not a
  // quad, and dropping a vertex would change the shape.
  v[11] = {0, 0, c, 33, 16, 0};
  written.assign(v, v + 12);
  GR_FlushBatch();
  sent = LastDrawBytes(12 * 24);
  // All twelve vertices arrive, including the six of the first, proper quad: one mismatch sends
  // the whole list as written.
  ASSERT_EQ(sent.size(), 12u * 24u);
  EXPECT_EQ(std::memcmp(sent.data(), written.data(), sent.size()), 0);
  EXPECT_EQ(Pixel(8, 8), 0xFF0000FFu);
  EXPECT_EQ(Pixel(33, 1), c);
  EXPECT_EQ(Pixel(46, 14), c);
}

TEST_F(VertexBatch, ClearBothPathsAndNoFlags) {
  BATCH_DEVICE_OR_SKIP();
  // Half alpha on purpose: reading back exactly this value shows that a clear stores the colour
  // and does not blend it.
  const uint32_t red128 = 0x800000FFu;
  GR_Clear(0xFF00FF00u, 1.0f, 0, 7);
  EXPECT_EQ(Pixel(0, 0), 0xFF00FF00u);
  GR_Clear(red128, 1.0f, 0, 0);  // flags 0: nothing
  EXPECT_EQ(Pixel(0, 0), 0xFF00FF00u);
  GR_Clear(red128, 1.0f, 0, 1);  // direct
  EXPECT_EQ(Pixel(0, 0), red128);
  EXPECT_EQ(Pixel(63, 63), red128);

  // Drawn: only the viewport rectangle, with the matrices put back afterwards.
  GR_Clear(0xFF00FF00u, 1.0f, 0, 7);
  Matrix before;
  GR_GetMatrix(GR_MATRIX_WORLD_VIEW_PROJECTION, &before);
  // With a viewport smaller than the target, clearing directly would wipe everything, so the clear
  // has to be drawn as geometry.
  GR_SetViewPort(16, 16, 16, 16);
  GR_Clear(red128, 1.0f, 0, 1);
  EXPECT_EQ(Pixel(16, 16), red128);
  EXPECT_EQ(Pixel(31, 31), red128);
  // Pixels 15 and 32 lie just outside the 16-pixel rectangle that starts at 16, so the clear must
  // not spill by even one.
  EXPECT_EQ(Pixel(15, 16), 0xFF00FF00u);
  EXPECT_EQ(Pixel(32, 31), 0xFF00FF00u);
  Matrix after;
  GR_GetMatrix(GR_MATRIX_WORLD_VIEW_PROJECTION, &after);
  // Compared exactly, since the matrices should be put back and not computed anew.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(before.m[i], after.m[i]);
  EXPECT_EQ(g_GRBackend.alphaBlendEnable, g_GRBackendSaved.alphaBlendEnable);
}

TEST_F(VertexBatch, AlphaTestDiscardsAtOrBelowTheReference) {
  BATCH_DEVICE_OR_SKIP();
  GR_Clear(0xFF000000u, 1.0f, 0, 7);
  // Blending is off, so a pixel that passes keeps its own alpha and can be compared exactly.
  GPUState_SetRenderState(GPURS_ALPHABLENDENABLE, 0);
  GR_SetAlphaTest(true);
  GR_SetAlphaTestRef(128);
  struct Strip {
    // The two strips differ by one step of alpha: 0x80 equals the reference of 128 and is
    // discarded, 0x81 is 129 and passes.
    float x;
    uint32_t colour;
  } strips[] = {{0, 0x800000FFu}, {16, 0x810000FFu}};
  for (const Strip& st : strips) {
    auto* v = static_cast<GR_Vertex16*>(GR_AllocVerts(PR_TRIANGLESTRIP, nullptr, 16, 4));
    v[0] = {st.x, 0, 0, st.colour};
    v[1] = {st.x + 16, 0, 0, st.colour};
    v[2] = {st.x, 16, 0, st.colour};
    v[3] = {st.x + 16, 16, 0, st.colour};
  }
  GR_FlushBatch();
  EXPECT_EQ(Pixel(8, 8), 0xFF000000u);  // alpha 128: discarded
  EXPECT_EQ(Pixel(24, 8), 0x810000FFu);
  GR_SetAlphaTest(false);
  // The batch is empty here; the flush only passes the disabled alpha test on to the device.
  GR_FlushBatch();
}

TEST_F(VertexBatch, PointListsDrawOnePixelPerVertexAsLineListsDraw) {
  BATCH_DEVICE_OR_SKIP();
  GPUState_SetRenderState(GPURS_ALPHABLENDENABLE, 0);
  GR_Clear(0xFF000000u, 1.0f, 0, 7);
  const uint32_t green = 0xFF00FF00u;
  auto* p = static_cast<GR_Vertex16*>(GR_AllocVerts(PR_POINTLIST, nullptr, 16, 3));
  // The halves place vertices on pixel centres, so rounding cannot move a point to a neighbouring
  // pixel.
  p[0] = {10.5f, 10.5f, 0, green};
  p[1] = {40.5f, 12.5f, 0, green};
  p[2] = {20.5f, 50.5f, 0, green};
  GR_FlushBatch();
  auto* l = static_cast<GR_Vertex16*>(GR_AllocVerts(PR_LINELIST, nullptr, 16, 2));
  // From 4.5 to 12.5 the line lights pixels 4 to 11, leaving out its end point: eight pixels.
  l[0] = {4.5f, 30.5f, 0, green};
  l[1] = {12.5f, 30.5f, 0, green};
  GR_FlushBatch();
  EXPECT_EQ(g_GRDrawCalls, 2);
  // Counts the whole target, so a stray or doubled pixel fails the test even when the four probes
  // are right.
  int lit = 0;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) lit += Pixel(x, y) == green;
  EXPECT_EQ(Pixel(10, 10), green);
  EXPECT_EQ(Pixel(40, 12), green);
  EXPECT_EQ(Pixel(20, 50), green);
  EXPECT_EQ(Pixel(8, 30), green);
  EXPECT_EQ(lit, 3 + 8);  // one pixel per point, eight for the line
}

TEST_F(VertexBatch, DrawingReachesTheWholeTargetAfterTheWindowGrows) {
  BATCH_DEVICE_OR_SKIP();
  constexpr int kGrown = 96;
  // The resize waits in the pending size until the countdown runs out; with 1 left, the single
  // call below applies it.
  g_GR.pendingWidth = g_GR.pendingHeight = kGrown;
  g_GR.windowChangeCountdown = 1;
  GR_D3D_RunWindowCountdown();
  ASSERT_EQ(g_GR.frameTarget->Desc().width, static_cast<uint32_t>(kGrown));
  GPUState_SetRenderState(GPURS_ALPHABLENDENABLE, 0);
  GR_Clear(0xFF000000u, 1.0f, 0, 7);
  auto* v = static_cast<GR_Vertex16*>(GR_AllocVerts(PR_TRIANGLESTRIP, nullptr, 16, 4));
  const uint32_t green = 0xFF00FF00u;
  v[0] = {0, 0, 0, green};
  v[1] = {kGrown, 0, 0, green};
  v[2] = {0, kGrown, 0, green};
  v[3] = {kGrown, kGrown, 0, green};
  GR_FlushBatch();
  EXPECT_EQ(Pixel(0, 0), green);
  // Would stay black if the viewport or projection still had the start-up size.
  EXPECT_EQ(Pixel(kSize + 10, 5), green);  // beyond the first window size
  EXPECT_EQ(Pixel(kGrown - 1, kGrown - 1), green);
}

TEST_F(VertexBatch, DeviceLossDropsTheRingAndDrawingGoesOn) {
  BATCH_DEVICE_OR_SKIP();
  std::memset(GR_AllocVerts(PR_TRIANGLELIST, nullptr, 16, 3), 0, 48);
  GR_FlushBatch();
  ASSERT_EQ(g_GRBatch.ringCount, 1);
  GR_DynVB_ReleaseAll();
  // The count and the head must both be cleared, or the next draw would write to a released
  // buffer.
  EXPECT_EQ(g_GRBatch.ringCount, 0);
  EXPECT_EQ(g_GRBatch.ringHead, nullptr);
  // The built-in shaders are created again before anything is drawn.
  GR_CreateBuiltinShaders();
  GR_Clear(0xFF000000u, 1.0f, 0, 7);
  GPUState_SetRenderState(GPURS_ALPHABLENDENABLE, 0);
  auto* v = static_cast<GR_Vertex16*>(GR_AllocVerts(PR_TRIANGLEFAN, nullptr, 16, 4));
  v[0] = {0, 0, 0, 0xFFFF0000u};
  v[1] = {16, 0, 0, 0xFFFF0000u};
  v[2] = {16, 16, 0, 0xFFFF0000u};
  v[3] = {0, 16, 0, 0xFFFF0000u};
  GR_FlushBatch();
  EXPECT_EQ(g_GRBatch.ringCount, 1);
  // These two pixels lie on either side of the diagonal from (0, 0) to (16, 16), so both triangles
  // of the fan are checked.
  EXPECT_EQ(Pixel(4, 12), 0xFFFF0000u);
  EXPECT_EQ(Pixel(12, 4), 0xFFFF0000u);
}

TEST_F(VertexBatch, FrozenVertexBuffer) {
  BATCH_DEVICE_OR_SKIP();
  GR_Clear(0xFF000000u, 1.0f, 0, 7);
  GPUState_SetRenderState(GPURS_ALPHABLENDENABLE, 0);
  GR_DynVB vb;
  GR_DynVB_Reset(&vb);
  GR_DynVB_Create(&vb, 16, 4, 0);
  // 16 bytes x 4 vertices.
  EXPECT_EQ(vb.size, 64u);
  EXPECT_EQ(vb.stride, 16);
  const GR_Vertex16 quad[4] = {{32, 32, 0, 0xFF00FFFFu}, {48, 32, 0, 0xFF00FFFFu}, {32, 48, 0, 0xFF00FFFFu},
                               {48, 48, 0, 0xFF00FFFFu}};
  // Asks for 1,000 bytes from an array of 64; the copy has to stop at the buffer's size, or it
  // would read past the array.
  GR_DynVB_Update(&vb, quad, 1000);  // no more than the buffer holds
  // Left in the batch so that the next call has something to draw ahead of the buffer, which keeps
  // the drawing order.
  std::memset(GR_AllocVerts(PR_TRIANGLELIST, nullptr, 16, 3), 0, 48);
  GR_DrawVertexBuffer(PR_TRIANGLESTRIP, 4, 0, 16, nullptr, &vb);
  EXPECT_EQ(g_GRDrawCalls, 2);  // the batch was flushed first
  EXPECT_EQ(Pixel(40, 40), 0xFF00FFFFu);
  GR_DrawVertexBuffer(PR_TRIANGLESTRIP, 4, 0, 16, nullptr, nullptr);
  // A null buffer adds no draw.
  EXPECT_EQ(g_GRDrawCalls, 2);
  GR_DynVB_Release(&vb);
  EXPECT_EQ(vb.buffer, nullptr);
  // 6 sets bits 1 and 2. The mask 2 | 16 sets bits 1 and 4, so it lacks bit 2 and is turned down.
  EXPECT_TRUE(GR_FormatHasPositionColour(6));
  EXPECT_FALSE(GR_FormatHasPositionColour(2 | 16));
  EXPECT_FALSE(GR_PrimIsNotFan(PR_TRIANGLEFAN));
  EXPECT_TRUE(GR_PrimIsNotFan(PR_TRIANGLESTRIP));
}

TEST_F(VertexBatch, ThreeDLayoutUnlitAndLit) {
  BATCH_DEVICE_OR_SKIP();
  const float into[3] = {0, 0, 1};  // shining into the screen
  // The light travels along +z and the normals point along -z, so they meet head on and the light
  // counts in full: 0x80 is about 0.5.
  Light_DefineDirection(0, into, 0xFF808080u);
  Light_Enable(0, true);
  Light_DefineAmbient(0x404040u);
  // Raised by hand so that the new light values are passed on to the shader with the next draw.
  g_StateManager.flags |= SMF_LIGHTS;
  GR_D3DTexture* t = MakeTexture(1, 1, {0xFF4080FFu});
  GR_Clear(0xFF000000u, 1.0f, 0, 7);
  GPUState_SetRenderState(GPURS_ALPHABLENDENABLE, 0);
  // The first pass is unlit at x = 0, the second lit at x = 32, with otherwise equal vertices, so
  // lighting alone accounts for the difference.
  for (int lit = 0; lit < 2; ++lit) {
    GR_SetLighting(lit != 0);
    auto* v = static_cast<GR_Vertex36*>(GR_AllocVerts(PR_TRIANGLESTRIP, t, 36, 4));
    const float x = lit * 32.0f;
    const uint32_t c = 0xFFFFFFFFu;
    v[0] = {x, 0, 0, 0, 0, -1, c, 0, 0};  // normals face the viewer
    v[1] = {x + 16, 0, 0, 0, 0, -1, c, 1, 0};
    v[2] = {x, 16, 0, 0, 0, -1, c, 0, 1};
    v[3] = {x + 16, 16, 0, 0, 0, -1, c, 1, 1};
    GR_FlushBatch();
  }
  GR_SetLighting(false);
  EXPECT_EQ(Pixel(8, 8), 0xFF4080FFu);  // the texel times white
  // Lit: 0.5 from the light plus 0.25 ambient, times the texel.
  const uint32_t px = Pixel(40, 8);
  // Red first, as in the pixel's lowest byte. At 0.75 the expected values are about 191, 96 and
  // 48.
  const int texel[3] = {0xFF, 0x80, 0x40};
  for (int ch = 0; ch < 3; ++ch)
    EXPECT_NEAR(static_cast<int>((px >> (8 * ch)) & 0xFF), texel[ch] * 0.75, 1.5) << "channel " << ch;
  // The lights are global and would otherwise stay on for later tests.
  Light_Reset();
}

TEST_F(VertexBatch, NoDeviceNoDraw) {
  BATCH_DEVICE_OR_SKIP();
  // The batch lets go of its buffers while the device that made them still exists.
  GR_VertexBatch_Shutdown();
  GR_Shutdown();
  // Marks the device as gone for the fixture, since the test has already shut it down.
  started = false;
  g_GR = GR_DeviceState{};
  // Reservations still work on the CPU side; nothing is drawn.
  ASSERT_NE(GR_AllocVerts(PR_TRIANGLELIST, nullptr, 16, 3), nullptr);
  std::memset(g_GRBatch.staging, 0, 48);
  GR_FlushBatch();
  EXPECT_EQ(g_GRDrawCalls, 0);
  // The flush must not create a ring buffer without a device, and the clear below must simply
  // return.
  EXPECT_EQ(g_GRBatch.ringCount, 0);
  GR_Clear(0, 1.0f, 0, 7);
}

}  // namespace
