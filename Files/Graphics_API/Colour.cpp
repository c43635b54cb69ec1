/*
 * Converts colours between packed 24-bit integers, byte triples and hue/saturation/value floats,
 * and blends two packed colours. Packed input is split by ColourRGB_Set before the HSV maths, and
 * the way back goes through ColourHSV_ToRGBBytes and ColourRGB_ToInt. Colour_Merge skips the
 * triples and works on the packed channels directly. The functions keep no state between calls.
 */
#include "Files/Graphics_API/Colour.h"

#include <cmath>

namespace {

float Clamp255(float v) {
  if (v < 0.0f) return 0.0f;
  if (v > 255.0f) return 255.0f;
  return v;
}

// Rounds halves up for a channel on the scale 0..1: 0.5 gives 127.5 + 0.5 = 128. Results outside
// the byte range are pinned to 0 or 255.
uint8_t ChannelByte(float c) {
  float v = std::trunc(c * 255.0f + 0.5f);
  if (v > 254.0f) return 255;
  if (v < 0.0f) return 0;
  return static_cast<uint8_t>(v);
}

int MergeChannel(int a, int b, float amount) {
  float v = std::nearbyint(static_cast<float>(a) * (1.0f - amount) + static_cast<float>(b) * amount);
  // Far outside the int range (or not a number) the low bits mean nothing; keep 0.
  if (!(v > -2147483648.0f && v < 2147483648.0f)) return 0;
  // Wraps instead of clamping when amount lies outside 0..1: a = 200, b = 250, amount = 2 gives
  // 300, which is kept as 44.
  return static_cast<int>(static_cast<int64_t>(v) & 0xFF);
}

}  // namespace

ColourHSV Colour_GetHSV(int colour) {
  ColourRGB rgb;
  ColourRGB_Set(&rgb, colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
  return ColourRGB_ToHSV(rgb);
}

ColourHSV ColourRGB_ToHSV(const ColourRGB& rgb) {
  float r = rgb.r / 255.0f, g = rgb.g / 255.0f, b = rgb.b / 255.0f;
  float mx = r, mn = r;
  if (g > mx) mx = g;
  if (b > mx) mx = b;
  if (g < mn) mn = g;
  if (b < mn) mn = b;
  float delta = mx - mn;
  float value = mx;
  float saturation = mx != 0.0f ? delta / mx : 0.0f;
  float hue = 0.0f;
  // Zero saturation means delta is zero, so this test also keeps the hue divisions from dividing
  // by zero; greys get hue 0.
  if (saturation != 0.0f) {
    if (r == mx)
      hue = 60.0f * (g - b) / delta;
    else if (g == mx)
      hue = 60.0f * (b - r) / delta + 120.0f;
    else
      hue = 60.0f * (r - g) / delta + 240.0f;
    // Only the red branch can go negative: magenta gives -60, which becomes 300 degrees and is
    // stored as 212.5.
    if (hue < 0.0f) hue += 360.0f;
  }
  return ColourHSV{Clamp255(hue * 255.0f / 360.0f), Clamp255(saturation * 255.0f), Clamp255(value * 255.0f)};
}

ColourHSV Colour_MakeHSV(float h, float s, float v) { return ColourHSV{Clamp255(h), Clamp255(s), Clamp255(v)}; }

ColourRGB ColourHSV_ToRGBBytes(const ColourHSV& hsv) {
  float s = hsv.s / 255.0f, v = hsv.v / 255.0f;
  float r, g, b;
  if (s == 0.0f) {
    r = g = b = v;
  } else {
    float h = hsv.h * 360.0f / 255.0f;
    // Hue 255 is the same angle as hue 0, so it must land in sector 0 rather than 6. Hue 85 is 120
    // degrees: sector 2 with f = 0, which is pure green at full saturation.
    if (h == 360.0f) h = 0.0f;
    h = h / 60.0f;
    int i = static_cast<int>(h);
    float f = h - static_cast<float>(i);
    float p = v * (1.0f - s);
    float q = v * (1.0f - f * s);
    float t = v * (1.0f - (1.0f - f) * s);
    switch (i) {
      case 0: r = v, g = t, b = p; break;
      case 1: r = q, g = v, b = p; break;
      case 2: r = p, g = v, b = t; break;
      case 3: r = p, g = q, b = v; break;
      case 4: r = t, g = p, b = v; break;
      default: r = v, g = p, b = q; break;
    }
  }
  ColourRGB out;
  out.r = ChannelByte(r);
  out.g = ChannelByte(g);
  out.b = ChannelByte(b);
  return out;
}

int ColourHSV_ToRGB(const ColourHSV& hsv) { return ColourRGB_ToInt(ColourHSV_ToRGBBytes(hsv)); }

int Colour_Merge(int a, int b, float amount) {
  int r = MergeChannel(a & 0xFF, b & 0xFF, amount);
  int g = MergeChannel((a >> 8) & 0xFF, (b >> 8) & 0xFF, amount);
  int bl = MergeChannel((a >> 16) & 0xFF, (b >> 16) & 0xFF, amount);
  return r | (g << 8) | (bl << 16);
}

void ColourRGB_Set(ColourRGB* rgb, int red, int green, int blue) {
  rgb->r = static_cast<uint8_t>(red);
  rgb->g = static_cast<uint8_t>(green);
  rgb->b = static_cast<uint8_t>(blue);
}

int ColourRGB_ToInt(const ColourRGB& rgb) { return rgb.r + 256 * rgb.g + 65536 * rgb.b; }
