// Conversions between the engine's 24-bit colours (red in bits 0-7, green
// 8-15, blue 16-23; higher bits ignored) and hue/saturation/value triples on
// the scale 0..255 (hue 255 stands for 360 degrees), and the colour blend.
#pragma once

#include <cstdint>

// Three bytes in the order blue, green, red.
struct ColourRGB {
  uint8_t b, g, r;
};

struct ColourHSV {
  float h, s, v;
};

ColourHSV Colour_GetHSV(int colour);
ColourHSV ColourRGB_ToHSV(const ColourRGB& rgb);
// Each value clamped to 0..255.
ColourHSV Colour_MakeHSV(float h, float s, float v);
int ColourHSV_ToRGB(const ColourHSV& hsv);
ColourRGB ColourHSV_ToRGBBytes(const ColourHSV& hsv);
// Per channel: the nearest integer (halves to even) to a (1 - amount) + b amount,
// keeping its low 8 bits; amount is not clamped.
int Colour_Merge(int a, int b, float amount);
void ColourRGB_Set(ColourRGB* rgb, int red, int green, int blue);
int ColourRGB_ToInt(const ColourRGB& rgb);
