/*
 * Checks colour conversion to and from hue, saturation and value, blending of two colours, and the
 * packed three-byte form. An int colour holds red in its low byte, then green, then blue, so
 * 0x0000FF is red. Hue, saturation and value all run from 0 to 255, not in degrees or percent. The
 * tests share no state and can run in any order.
 */
#include "Files/Graphics_API/Colour.h"

#include <gtest/gtest.h>

namespace {

TEST(Colour, ToHSV) {
  struct Case {
    int colour;
    float h, s, v;
  } cases[] = {
      {0x0000FF, 0, 255, 255},             // red
      {0x00FF00, 85, 255, 255},            // green: 120 degrees
      {0xFF0000, 170, 255, 255},           // blue: 240 degrees
      {0x000000, 0, 0, 0},                 // black
      {0xFFFFFF, 0, 0, 255},               // white
      {0x808080, 0, 0, 128},               // grey
      {0xFF00FF, 212.5f, 255, 255},        // magenta: 300 degrees
      {0x7F007F, 212.5f, 255, 127},        // dark magenta
      {static_cast<int>(0xAB0000FF), 0, 255, 255},  // high bits ignored
  };
  for (const Case& c : cases) {
    ColourHSV hsv = Colour_GetHSV(c.colour);
    EXPECT_NEAR(hsv.h, c.h, 1e-3f) << std::hex << c.colour;
    EXPECT_NEAR(hsv.s, c.s, 1e-3f) << std::hex << c.colour;
    EXPECT_NEAR(hsv.v, c.v, 1e-3f) << std::hex << c.colour;
  }
}

// Too-large inputs clamp to 255, so 300, 300, 300 becomes hue 255, which wraps to red; a value of
// -1 clamps to 0 and gives black.
TEST(Colour, FromHSV) {
  struct Case {
    float h, s, v;
    int colour;
  } cases[] = {
      {0, 255, 255, 0x0000FF},   {255, 255, 255, 0x0000FF},  // hue 255 is hue 0
      {85, 255, 255, 0x00FF00},  {170, 255, 255, 0xFF0000},  {0, 0, 255, 0xFFFFFF},
      {0, 0, 128, 0x808080},     {42.5f, 255, 255, 0x00FFFF}, {0, 0, 0, 0},
      {300, 300, 300, 0x0000FF},  // clamped by make_color_hsv
      {-5, 255, -1, 0},
  };
  for (const Case& c : cases) {
    ColourHSV hsv = Colour_MakeHSV(c.h, c.s, c.v);
    EXPECT_EQ(ColourHSV_ToRGB(hsv), c.colour) << c.h << "," << c.s << "," << c.v;
  }
}

// Each channel may be off by one, since the way back rounds floats to bytes; comparing channels
// separately keeps a small error in one from looking large in the whole int.
TEST(Colour, RoundTripThroughHSV) {
  for (int colour : {0x123456, 0x0000FF, 0x10E0A0, 0xFEDCBA, 0x010203}) {
    int back = ColourHSV_ToRGB(Colour_GetHSV(colour));
    for (int shift : {0, 8, 16}) EXPECT_NEAR((back >> shift) & 0xFF, (colour >> shift) & 0xFF, 1) << std::hex << colour;
  }
}

TEST(Colour, Merge) {
  struct Case {
    int a, b;
    float amount;
    int result;
  } cases[] = {
      {0x102030, 0xF0E0D0, 0.0f, 0x102030},
      {0x102030, 0xF0E0D0, 1.0f, 0xF0E0D0},
      {0x000000, 0xFFFFFF, 0.5f, 0x808080},  // 127.5 rounds to even 128
      {0x000000, 0x030303, 0.5f, 0x020202},  // 1.5 rounds to even 2
      {0x000000, 0x050505, 0.5f, 0x020202},  // 2.5 rounds to even 2
      {0x000000, 0x0000FF, 2.0f, 0x0000FE},  // 510 keeps its low 8 bits
      {0x0000FF, 0x000000, 2.0f, 0x000001},  // -255 keeps its low 8 bits
      {static_cast<int>(0xFF000000), static_cast<int>(0xFF000000), 0.5f, 0},  // alpha ignored
  };
  for (const Case& c : cases) EXPECT_EQ(Colour_Merge(c.a, c.b, c.amount), c.result) << c.amount;
}

TEST(Colour, TripleBytes) {
  ColourRGB rgb;
  ColourRGB_Set(&rgb, 0x12, 0x34, 0x56);
  EXPECT_EQ(rgb.r, 0x12);
  EXPECT_EQ(rgb.b, 0x56);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(&rgb)[0], 0x56);  // blue first in memory
  EXPECT_EQ(ColourRGB_ToInt(rgb), 0x563412);
}

}  // namespace
