// The draw state: alpha and colour words, circle precision and its unit
// circle, the quad colours with corner ids, and the game-end reset. None of
// these needs a device.
#include <gtest/gtest.h>

#include <cmath>

#include "Files/Graphics/DrawState.h"

namespace {

// Checks the global draw state by calling its setters and reading the results back through the
// getters, the colour words or g_DrawState itself. The state is shared by the whole process, so
// each test starts from a fresh Draw_InitState and circle table, and the teardown resets it again
// so that no setting leaks into later tests.
class DrawStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Draw_InitState();
    Draw_InitCirclePrecision();
  }
  void TearDown() override { Draw_InitState(); }
};

}  // namespace

TEST_F(DrawStateTest, AlphaIsTruncatedAndKeptInTheColourWord) {
  struct Case {
    float alpha;
    // The product with 255 is cut, not rounded: 0.5 gives 127.5 and stores 127, 0.999 gives 254.7
    // and stores 254. Values outside 0..1 clamp, and NAN stores 0.
    int32_t stored;
  } cases[] = {{1.5f, 255}, {-1.0f, 0}, {0.5f, 127}, {1.0f, 255}, {0.0f, 0}, {NAN, 0}, {0.999f, 254}};
  for (const Case& c : cases) {
    Draw_SetAlpha(c.alpha);
    EXPECT_EQ(g_DrawState.alpha, c.stored) << c.alpha;
    EXPECT_EQ(Draw_GetColour() >> 24, static_cast<uint32_t>(c.stored)) << c.alpha;
  }
  Draw_SetAlpha(0.5f);
  Draw_SetColour(0x7F123456);  // the script colour's top byte never reaches the word
  EXPECT_EQ(Draw_GetColour(), 0x7F123456u);
  // The argument's top byte is zero here, yet the word reads 0x7F: the alpha comes from the
  // Draw_SetAlpha(0.5f) above.
  Draw_SetColour(0xFF00FF);
  EXPECT_EQ(Draw_GetColour(), 0x7FFF00FFu);
  EXPECT_EQ(Draw_GetColour() & 0xFFFFFF, 0xFF00FFu);
  EXPECT_FLOAT_EQ(Draw_GetAlpha(), 127.0f / 255.0f);
}

TEST_F(DrawStateTest, ColourHelpers) {
  // 300 is 0x12C. The fast form lets the extra bit spill into green, while Colour_MakeRGB keeps
  // the low byte, 0x2C or 44.
  EXPECT_EQ(Colour_MakeRGBFast(300, 0, 0), 300);
  EXPECT_EQ(Colour_MakeRGB(300, 0, 0), 44);
  EXPECT_EQ(Colour_MakeRGB(1, 2, 3), 0x030201);
  EXPECT_EQ(Colour_WithAlpha(0xAB123456u, 0.5f), 0x7F123456u);
  EXPECT_EQ(Colour_WithAlpha(0x123456u, 2.0f), 0xFF123456u);
  EXPECT_EQ(Colour_WithAlpha(0x123456u, -0.5f), 0x00123456u);
}

TEST_F(DrawStateTest, AlignmentsAcceptOnlyTheirThreeValues) {
  for (int a : {0, 1, 2, 3, -1}) {
    Draw_SetHalign(a);
    Draw_SetValign(a);
    // 3 and -1 follow valid values in the loop, so an unknown value must reset the alignment to 0,
    // not leave the previous one.
    const int expected = a == 1 || a == 2 ? a : 0;
    EXPECT_EQ(Draw_GetHalign(), expected);
    EXPECT_EQ(Draw_GetValign(), expected);
  }
}

TEST_F(DrawStateTest, CirclePrecisionIsAMultipleOfFourFromFourToSixtyFour) {
  struct Case {
    int32_t asked, kept;
  } cases[] = {{3, 4}, {30, 28}, {100, 64}, {63, 60}, {24, 24}, {7, 4}, {-5, 4}};
  for (const Case& c : cases) {
    Draw_SetCirclePrecision(c.asked);
    EXPECT_EQ(Draw_GetCirclePrecision(), c.kept) << c.asked;
    // Index n repeats point 0, so n + 1 entries are in use. As n is a multiple of four, n / 4 is
    // exactly the quarter point: index 7 for 28.
    const int n = c.kept;
    // The table closes the circle and passes through the quarter points.
    EXPECT_FLOAT_EQ(g_DrawState.circleX[0], 1.0f);
    EXPECT_FLOAT_EQ(g_DrawState.circleY[0], 0.0f);
    EXPECT_NEAR(g_DrawState.circleX[n], 1.0f, 1e-6f);
    EXPECT_NEAR(g_DrawState.circleY[n], 0.0f, 1e-6f);
    EXPECT_NEAR(g_DrawState.circleX[n / 4], 0.0f, 1e-6f);
    EXPECT_NEAR(g_DrawState.circleY[n / 4], 1.0f, 1e-6f);
  }
}

TEST_F(DrawStateTest, QuadColoursCarryCornerIdsInTheLowBitsOfRedAndBlue) {
  // Corner 0 none, 1 red, 2 blue, 3 both; whatever the colour's own low bits.
  for (uint32_t colour : {0xFFFFFFu, 0x000000u, 0x10001u, 0x123456u}) {
    for (float alpha : {1.0f, 0.5f}) {
      Draw_SetCornerIds(false);
      // The result is a pointer to storage the caller does not own, so these words are checked
      // before the next call can replace them.
      const uint32_t* plain = Draw_GetQuadColours(colour, alpha);
      const uint32_t word = Colour_WithAlpha(colour, alpha);
      for (int i = 0; i < 4; ++i) EXPECT_EQ(plain[i], word) << std::hex << colour;
      Draw_SetCornerIds(true);
      const uint32_t* ids = Draw_GetQuadColours(colour, alpha);
      for (int corner = 0; corner < 4; ++corner) {
        SCOPED_TRACE(testing::Message() << std::hex << colour << " alpha " << alpha << " corner " << corner);
        // Bit 0 holds the corner's low bit and bit 16 its high bit, so corner 2 clears the first
        // and sets the second. White needs bits cleared, black needs them set.
        EXPECT_EQ(ids[corner] & 1u, static_cast<uint32_t>(corner & 1));
        EXPECT_EQ((ids[corner] >> 16) & 1u, static_cast<uint32_t>(corner >> 1));
        EXPECT_EQ(ids[corner] & ~0x10001u, word & ~0x10001u);
      }
    }
  }
}

TEST_F(DrawStateTest, WhiteQuadColoursAreCachedPerAlpha) {
  const uint32_t* first = Draw_GetQuadColours(0xFFFFFF, 1.0f);
  EXPECT_EQ(first[0], 0xFFFFFFFFu);
  // Compares addresses, not colours: a near-equal alpha must return the same array.
  EXPECT_EQ(Draw_GetQuadColours(0xFFFFFF, 1.00005f), first);  // within the cache's tolerance
  EXPECT_EQ(Draw_GetQuadColours(0xFFFFFF, 0.5f)[3], 0x7FFFFFFFu);
  EXPECT_EQ(Draw_GetQuadColours(0x00FF00, 0.5f)[1], 0x7F00FF00u);
  EXPECT_EQ(Draw_GetQuadColours(0xFFFFFF, 0.5f)[2], 0x7FFFFFFFu);  // the white cache survived
}

TEST_F(DrawStateTest, GameEndResetKeepsPrecisionAndCornerIds) {
  Draw_SetDefaultColour(0x80FF0000u);
  // The word now carries alpha 0x80 while the alpha field still says 255; the reset below must
  // restore this same pair.
  EXPECT_EQ(Draw_GetColour(), 0x80FF0000u);  // whole word; the alpha stays
  EXPECT_EQ(g_DrawState.alpha, 255);
  Draw_SetColour(0x00FF00);
  Draw_SetAlpha(0.25f);
  Draw_SetHalign(2);
  Draw_SetValign(1);
  g_DrawState.font = 3;
  Draw_SetCirclePrecision(40);
  Draw_SetCornerIds(true);
  Draw_ResetState();
  EXPECT_EQ(Draw_GetColour(), 0x80FF0000u);
  EXPECT_EQ(g_DrawState.alpha, 255);
  EXPECT_EQ(Draw_GetFont(), -1);
  EXPECT_EQ(Draw_GetHalign(), 0);
  EXPECT_EQ(Draw_GetValign(), 0);
  EXPECT_EQ(Draw_GetCirclePrecision(), 40);
  EXPECT_TRUE(Draw_GetCornerIds());

  // Without a game default, the reset colour is opaque white.
  Draw_InitState();
  // Draw_InitState starts from opaque black and also drops the default set above, or the next
  // reset would bring back 0x80FF0000.
  EXPECT_EQ(Draw_GetColour(), 0xFF000000u);
  Draw_ResetState();
  EXPECT_EQ(Draw_GetColour(), 0xFFFFFFFFu);
}
