// The program's built-in images, drawn by this code the first time the blob is
// asked for: a plain image, the fourteen particle shapes (64 x 64, white with
// the shape in alpha), the debug font's glyph sheet, a soft particle texture
// and the splash picture.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Files/Graphics/Textures.h"
#include "Files/Graphics_API/GR_Textures.h"
#include "Files/Graphics_API/ImageCodecs.h"

namespace {

// Draws a fixed set of images in memory and packs them into one blob: a count, a directory of size
// and offset pairs, then the image data back to back. BuiltinImages_Blob builds it once and
// returns it, but the lookups work only on the blob handed to BuiltinImages_Init, so that call
// must come first. Until then BuiltinImage_Texture gives null and BuiltinImage_Contains gives
// false. The blob is referenced and not copied, so it must outlive its use here.
const uint8_t* s_blob = nullptr;
size_t s_blobImagesEnd = 0;  // the blob's start plus the sum of its image sizes

constexpr int kShape = 64;
constexpr double kPi = 3.14159265358979323846;

// A small deterministic hash noise in 0..1.
double Hash(int x, int y, int seed) {
  // Unsigned arithmetic wraps by definition, so negative coordinates and large products are fine,
  // and equal inputs give the same picture on every run.
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
               static_cast<uint32_t>(seed) * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  // The low 16 bits divided by 65535 include both ends, 0 and 1.
  return (h & 0xFFFF) / 65535.0;
}

// Smooth value noise over a grid of `cell` pixels.
double Noise(double x, double y, double cell, int seed) {
  const double gx = x / cell, gy = y / cell;
  // floor, unlike a plain cast, also rounds negative coordinates downwards, which keeps the
  // fractions below in 0..1.
  const int x0 = static_cast<int>(std::floor(gx)), y0 = static_cast<int>(std::floor(gy));
  double fx = gx - x0, fy = gy - y0;
  // Eases the fraction so that the slope is 0 at the grid lines and no creases show there: 0.25
  // becomes 0.0625 * 2.5 = 0.15625.
  fx = fx * fx * (3 - 2 * fx);
  fy = fy * fy * (3 - 2 * fy);
  const double a = Hash(x0, y0, seed), b = Hash(x0 + 1, y0, seed), c = Hash(x0, y0 + 1, seed),
               d = Hash(x0 + 1, y0 + 1, seed);
  // Blends the four corner values across and then down. The weights sum to 1, so the result stays
  // in 0..1.
  return (a * (1 - fx) + b * fx) * (1 - fy) + (c * (1 - fx) + d * fx) * fy;
}

double Clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

// Inside test of a five-pointed star centred in the image.
bool InStar(double x, double y) {
  const double cx = 31.5, cy = 32.5, outer = 30.0, inner = 12.0;
  double px[10], py[10];
  // Even corners are tips and odd ones notches, 36 degrees apart. The start at -90 degrees puts
  // the first tip at (31.5, 2.5), which is the top because y grows downwards.
  for (int i = 0; i < 10; ++i) {
    const double r = (i & 1) ? inner : outer;
    const double a = -kPi / 2 + i * kPi / 5;
    px[i] = cx + r * std::cos(a);
    py[i] = cy + r * std::sin(a);
  }
  bool in = false;
  // Counts the edges crossed by a ray to the right; an odd number means inside. The edge runs from
  // the previous corner j to i, and the first condition makes their heights differ, so the
  // division never meets 0.
  for (int i = 0, j = 9; i < 10; j = i++)
    if (((py[i] > y) != (py[j] > y)) && (x < (px[j] - px[i]) * (y - py[i]) / (py[j] - py[i]) + px[i])) in = !in;
  return in;
}

// The alpha of particle shape `shape` (0 pixel .. 13 snow) at a pixel.
double ShapeAlpha(int shape, int x, int y) {
  // The centre lies between pixels 31 and 32, which makes the shapes measured from it symmetric in
  // the 64-pixel image.
  const double dx = x - 31.5, dy = y - 31.5, d = std::sqrt(dx * dx + dy * dy);
  const double angle = std::atan2(dy, dx);
  switch (shape) {
    case 0: {  // pixel
      // Centred on pixel 32, not on 31.5, because the mark is 5 pixels wide. Alpha is 1 in the
      // middle, 0.4 in the first ring and 0.2 in the second.
      const int ax = std::abs(x - 32), ay = std::abs(y - 32);
      if (ax > 2 || ay > 2) return 0;
      if (ax == 0 && ay == 0) return 1;
      return 0.6 - 0.2 * std::max(ax, ay);
    }
    // Full up to a radius of 28.5 and gone at 29.5, a soft edge one pixel wide.
    case 1: return Clamp01(29.0 - d + 0.5);  // disk
    case 2: {  // square
      // Columns and rows 3 and 60 get 0.5, those between them 1 and those beyond 0, so the border
      // is half transparent.
      const double ex = std::min(x - 3 + 0.5, 60 - x + 0.5), ey = std::min(y - 3 + 0.5, 60 - y + 0.5);
      return Clamp01(std::min(ex, ey));
    }
    case 3: {  // line
      if (x < 4 || x > 59 || y < 27 || y > 37) return 0;
      // The ends fade over ten columns: x = 4 gives 0.1 and x = 13 reaches 1, mirrored at the
      // right.
      const double ends = Clamp01(std::min(x - 4 + 1, 59 - x + 1) / 10.0);
      const double edge = (y == 27 || y == 37) ? 0.5 : 1.0;
      return ends * edge;
    }
    case 4: {  // star, 4 x 4 samples per pixel
      int hits = 0;
      for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx) hits += InStar(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4);
      // The share of samples inside gives smooth edges: 8 of 16 hits give 0.5, scaled to an alpha
      // of 111. The last factor caps the shape at 222.
      return hits / 16.0 * (222.0 / 255.0);
    }
    // A thin line that is strongest at radius 26.5 and fades to 0 at 25 and 28.
    case 5: return Clamp01(1.0 - std::fabs(d - 26.5) / 1.5) * (206.0 / 255.0);  // circle
    case 6: {  // ring
      // Inside, alpha climbs evenly from 0 at radius 12 to its peak at 28, so radius 20 has half
      // of it. This branch cuts it off between 28.5 and 29.5.
      if (d > 28.5) return Clamp01(29.5 - d) * (239.0 / 255.0);
      return Clamp01((d - 12.0) / 16.0) * (239.0 / 255.0);
    }
    case 7: return Clamp01(1.0 - d / 30.0) * (239.0 / 255.0);  // sphere
    // The exponential makes the glow drop quickly, and the linear factor brings it to exactly 0 at
    // radius 32. At radius 10 that is about 0.37 * 0.69 = 0.25.
    case 8: return d < 4 ? 1.0 : Clamp01(std::exp(-(d - 4) / 6.0) * (1.0 - d / 32.0));  // flare
    case 9: {  // spark
      if (d < 3) return 1.0;  // the opaque core, softened below
      const int rays = 12;
      // Maps the angle from -pi..pi to 0..12, one unit per 30-degree sector. The remainder below
      // keeps the upper end, 12, on ray 0.
      const double slot = (angle + kPi) / (2 * kPi) * rays;
      const int ray = static_cast<int>(slot) % rays;
      // Distance from the middle of the sector. The width factor reaches 0 at 1/6 of a sector, so
      // each ray spans 5 degrees to either side.
      const double along = std::fabs(slot - std::floor(slot) - 0.5);
      // The length, 10 to 30 pixels, depends only on the ray number, so all pixels of one ray
      // agree on it.
      const double length = 10 + 20 * Hash(ray, 0, 9);
      const double width = Clamp01(1.0 - along * 6.0);
      return std::max(Clamp01(width * (1.0 - d / length)), Clamp01(4.5 - d));
    }
    case 10: {  // explosion
      // Noise is sampled along a circle instead of by the angle itself, so the ragged outline, at
      // radius 24 to 30, closes without a seam where the angle jumps from pi to -pi.
      const double edge = 24 + 6 * Noise(std::cos(angle) * 8 + 8, std::sin(angle) * 8 + 8, 3, 10);
      const double body = 0.55 + 0.45 * Noise(x, y, 5, 11);
      return Clamp01((edge - d) / 3.0) * body;
    }
    case 11: {  // cloud
      // Coarse and fine noise are mixed with weights that sum to 1, keeping the patch value in
      // 0..1.
      const double patch = Noise(x, y, 9, 12) * 0.7 + Noise(x, y, 4, 13) * 0.3;
      return Clamp01(1.0 - d / 31.0) * patch * (92.0 / 255.0);
    }
    case 12: {  // smoke
      const double t = Clamp01(1.0 - d / 28.0);
      return t * t * (3 - 2 * t) * (206.0 / 255.0);
    }
    case 13: {  // snow: a round centre with four broad, rounded lobes toward the sides
      // The centre is full up to radius 10.5 and ends at 12.5.
      double a = Clamp01((12.5 - d) / 2.0);
      const double ax = std::fabs(dx), ay = std::fabs(dy);
      for (int axis = 0; axis < 2; ++axis) {
        const double along = axis ? ay : ax, across = axis ? ax : ay;
        // Each lobe is an ellipse centred 17 pixels out, 12 long and 8 wide in half-axes, so it
        // covers 5 to 29 along its axis. The absolute distances serve both sides at once. Times 5,
        // alpha is full up to 0.8 of the ellipse's radius and 0 at its rim.
        const double ex = (along - 17.0) / 12.0, ey = across / 8.0;
        a = std::max(a, Clamp01((1.0 - std::sqrt(ex * ex + ey * ey)) * 5.0));
      }
      return a;
    }
  }
  return 0;
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  // Low byte first, whatever the byte order of the machine.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

std::vector<uint8_t> Raw(int w, int h, const std::vector<uint8_t>& rgba) {
  std::vector<uint8_t> out;
  // A 16-byte header of four words comes before the pixels, so a 64 x 64 image takes 16 + 16384 =
  // 16400 bytes. The pixel array must already hold w * h * 4 bytes; nothing here checks it.
  PutU32(out, GR_RAW_MAGIC);
  PutU32(out, static_cast<uint32_t>(w));
  PutU32(out, static_cast<uint32_t>(h));
  PutU32(out, 0);
  out.insert(out.end(), rgba.begin(), rgba.end());
  return out;
}

std::vector<uint8_t> ShapeImage(int shape) {
  // Everything starts as 0xFF and only alpha is overwritten, so fully transparent pixels stay
  // white too. Clamping before the rounding keeps the value within a byte.
  std::vector<uint8_t> rgba(static_cast<size_t>(kShape) * kShape * 4, 0xFF);
  for (int y = 0; y < kShape; ++y)
    for (int x = 0; x < kShape; ++x)
      rgba[(static_cast<size_t>(y) * kShape + x) * 4 + 3] =
          static_cast<uint8_t>(std::lround(Clamp01(ShapeAlpha(shape, x, y)) * 255.0));
  return rgba;
}

// 5 x 7 glyphs of the characters 32..126, one row per value, bit 4 the left column.
const uint8_t kGlyphs[95][7] = {
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, {0x04, 0x04, 0x04, 0x04, 0x04, 0x00, 0x04},
    {0x0A, 0x0A, 0x0A, 0x00, 0x00, 0x00, 0x00}, {0x0A, 0x0A, 0x1F, 0x0A, 0x1F, 0x0A, 0x0A},
    {0x04, 0x0F, 0x14, 0x0E, 0x05, 0x1E, 0x04}, {0x18, 0x19, 0x02, 0x04, 0x08, 0x13, 0x03},
    {0x0C, 0x12, 0x14, 0x08, 0x15, 0x12, 0x0D}, {0x0C, 0x04, 0x08, 0x00, 0x00, 0x00, 0x00},
    {0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02}, {0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08},
    {0x00, 0x04, 0x15, 0x0E, 0x15, 0x04, 0x00}, {0x00, 0x04, 0x04, 0x1F, 0x04, 0x04, 0x00},
    {0x00, 0x00, 0x00, 0x00, 0x0C, 0x04, 0x08}, {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}, {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x00},
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}, {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}, {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}, {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}, {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}, {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},
    {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}, {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x04, 0x08},
    {0x02, 0x04, 0x08, 0x10, 0x08, 0x04, 0x02}, {0x00, 0x00, 0x1F, 0x00, 0x1F, 0x00, 0x00},
    {0x08, 0x04, 0x02, 0x01, 0x02, 0x04, 0x08}, {0x0E, 0x11, 0x01, 0x02, 0x04, 0x00, 0x04},
    {0x0E, 0x11, 0x01, 0x0D, 0x15, 0x15, 0x0E}, {0x0E, 0x11, 0x11, 0x11, 0x1F, 0x11, 0x11},
    {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}, {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E},
    {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C}, {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F},
    {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}, {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F},
    {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}, {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E},
    {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}, {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11},
    {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}, {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11},
    {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}, {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E},
    {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}, {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D},
    {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}, {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E},
    {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}, {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E},
    {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}, {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A},
    {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}, {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04},
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}, {0x0E, 0x08, 0x08, 0x08, 0x08, 0x08, 0x0E},
    {0x00, 0x10, 0x08, 0x04, 0x02, 0x01, 0x00}, {0x0E, 0x02, 0x02, 0x02, 0x02, 0x02, 0x0E},
    {0x04, 0x0A, 0x11, 0x00, 0x00, 0x00, 0x00}, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F},
    {0x08, 0x04, 0x02, 0x00, 0x00, 0x00, 0x00}, {0x00, 0x00, 0x0E, 0x01, 0x0F, 0x11, 0x0F},
    {0x10, 0x10, 0x16, 0x19, 0x11, 0x11, 0x1E}, {0x00, 0x00, 0x0E, 0x10, 0x10, 0x11, 0x0E},
    {0x01, 0x01, 0x0D, 0x13, 0x11, 0x11, 0x0F}, {0x00, 0x00, 0x0E, 0x11, 0x1F, 0x10, 0x0E},
    {0x06, 0x09, 0x08, 0x1C, 0x08, 0x08, 0x08}, {0x00, 0x0F, 0x11, 0x11, 0x0F, 0x01, 0x0E},
    {0x10, 0x10, 0x16, 0x19, 0x11, 0x11, 0x11}, {0x04, 0x00, 0x0C, 0x04, 0x04, 0x04, 0x0E},
    {0x02, 0x00, 0x06, 0x02, 0x02, 0x12, 0x0C}, {0x10, 0x10, 0x12, 0x14, 0x18, 0x14, 0x12},
    {0x0C, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}, {0x00, 0x00, 0x1A, 0x15, 0x15, 0x11, 0x11},
    {0x00, 0x00, 0x16, 0x19, 0x11, 0x11, 0x11}, {0x00, 0x00, 0x0E, 0x11, 0x11, 0x11, 0x0E},
    {0x00, 0x00, 0x1E, 0x11, 0x1E, 0x10, 0x10}, {0x00, 0x00, 0x0D, 0x13, 0x0F, 0x01, 0x01},
    {0x00, 0x00, 0x16, 0x19, 0x10, 0x10, 0x10}, {0x00, 0x00, 0x0E, 0x10, 0x0E, 0x01, 0x1E},
    {0x08, 0x08, 0x1C, 0x08, 0x08, 0x09, 0x06}, {0x00, 0x00, 0x11, 0x11, 0x11, 0x13, 0x0D},
    {0x00, 0x00, 0x11, 0x11, 0x11, 0x0A, 0x04}, {0x00, 0x00, 0x11, 0x11, 0x15, 0x15, 0x0A},
    {0x00, 0x00, 0x11, 0x0A, 0x04, 0x0A, 0x11}, {0x00, 0x00, 0x11, 0x11, 0x0F, 0x01, 0x0E},
    {0x00, 0x00, 0x1F, 0x02, 0x04, 0x08, 0x1F}, {0x02, 0x04, 0x04, 0x08, 0x04, 0x04, 0x02},
    {0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}, {0x08, 0x04, 0x04, 0x02, 0x04, 0x04, 0x08},
    {0x00, 0x00, 0x08, 0x15, 0x02, 0x00, 0x00},
};

// The debug font's sheet: 16 x 8 cells of 16 x 16 pixels, character 32 + i in
// cell i; each glyph doubled to 10 x 14 pixels, white in alpha.
std::vector<uint8_t> GlyphSheet() {
  const int w = 256, h = 128;
  std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4, 0);
  // Empty pixels are white with alpha 0, so blended sampling at a glyph's edge does not darken it.
  for (size_t i = 0; i < rgba.size(); i += 4) rgba[i] = rgba[i + 1] = rgba[i + 2] = 0xFF;
  for (int c = 0; c < 95; ++c) {
    // A margin of 3 pixels left and right and 1 above and below centres the 10 x 14 glyph in its
    // cell. Character 65 has c = 33, column 1 of row 2, and starts at (19, 33). The cells after
    // the 95th stay transparent.
    const int cx = (c % 16) * 16 + 3, cy = (c / 16) * 16 + 1;
    for (int row = 0; row < 7; ++row)
      for (int col = 0; col < 5; ++col) {
        if (!(kGlyphs[c][row] & (0x10 >> col))) continue;
        for (int sy = 0; sy < 2; ++sy)
          for (int sx = 0; sx < 2; ++sx)
            rgba[(static_cast<size_t>(cy + 2 * row + sy) * w + static_cast<size_t>(cx + 2 * col + sx)) * 4 + 3] = 0xFF;
      }
  }
  return rgba;
}

// A soft round glow, 64 x 64.
std::vector<uint8_t> SoftParticle() {
  std::vector<uint8_t> rgba(static_cast<size_t>(kShape) * kShape * 4, 0xFF);
  for (int y = 0; y < kShape; ++y)
    for (int x = 0; x < kShape; ++x) {
      // Falls from the centre to 0 at radius 32; squaring it below softens the rim, so half way
      // out, at 16, alpha is 64 and not 128.
      const double dx = x - 31.5, dy = y - 31.5, t = Clamp01(1.0 - std::sqrt(dx * dx + dy * dy) / 32.0);
      rgba[(static_cast<size_t>(y) * kShape + x) * 4 + 3] = static_cast<uint8_t>(std::lround(t * t * 255.0));
    }
  return rgba;
}

// The splash picture, 256 x 128: a dark panel with a rising line.
std::vector<uint8_t> Splash() {
  const int w = 256, h = 128;
  std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
      // Runs from 24 at the top to just under 48 at the bottom, so even the largest offset, 20,
      // stays far below 255 and needs no clamp.
      const double shade = 24 + 24.0 * y / h;
      p[0] = static_cast<uint8_t>(shade);
      p[1] = static_cast<uint8_t>(shade + 8);
      p[2] = static_cast<uint8_t>(shade + 20);
      p[3] = 255;
      // Grid lines every 32 pixels.
      if (x % 32 == 0 || y % 32 == 0) p[0] = p[1] = p[2] = 60;
    }
  // The line: rising left to right with a little wobble, 3 pixels thick.
  for (int x = 8; x < w - 8; ++x) {
    // y grows downwards, so the falling value makes the line rise, from about 100 at the left to
    // about 24 at the right. The sine adds up to 6 pixels either way, and the noise up to 2,
    // changing every 8 columns.
    const double v = 100 - (x - 8) * 0.32 - 6 * std::sin(x * 0.15) - 4 * (Hash(x / 8, 0, 3) - 0.5);
    for (int t = -1; t <= 1; ++t) {
      const int y = static_cast<int>(std::lround(v)) + t;
      if (y < 0 || y >= h) continue;
      uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
      // Alpha is left at the 255 written by the panel loop, which therefore has to run first.
      p[0] = 40;
      p[1] = 220;
      p[2] = 90;
    }
  }
  return rgba;
}

std::vector<uint8_t> Png(int w, int h, const std::vector<uint8_t>& rgba) {
  std::vector<uint8_t> out;
  PNG_EncodeToMemory(rgba.data(), w, h, &out);
  return out;
}

std::vector<uint8_t> BuildBlob() {
  std::vector<std::vector<uint8_t>> images;
  // The order of these pushes fixes the index BuiltinImage_Texture takes: 0 plain, 1 to 14 the
  // shapes, 15 the glyph sheet, 16 the soft particle, 17 the splash. A new image put anywhere but
  // at the end shifts the ones after it.
  images.push_back(Raw(kShape, kShape, std::vector<uint8_t>(static_cast<size_t>(kShape) * kShape * 4, 0xFF)));
  for (int shape = 0; shape < 14; ++shape) images.push_back(Raw(kShape, kShape, ShapeImage(shape)));
  images.push_back(Raw(256, 128, GlyphSheet()));
  images.push_back(Png(kShape, kShape, SoftParticle()));
  images.push_back(Png(256, 128, Splash()));
  std::vector<uint8_t> blob;
  PutU32(blob, static_cast<uint32_t>(images.size()));
  // Offsets count from the start of the blob. With 18 images the directory ends at 4 + 144 = 148,
  // so image 0 lies at 148 and, being 16400 bytes long, puts image 1 at 16548.
  uint32_t at = 4 + 8 * static_cast<uint32_t>(images.size());
  for (const auto& image : images) {
    PutU32(blob, static_cast<uint32_t>(image.size()));
    PutU32(blob, at);
    at += static_cast<uint32_t>(image.size());
  }
  // Must append in directory order and without padding, since the offsets above are a running sum
  // of the sizes.
  for (const auto& image : images) blob.insert(blob.end(), image.begin(), image.end());
  return blob;
}

}  // namespace

const uint8_t* BuiltinImages_Blob() {
  // Built on the first call only. The vector is const and static, so the returned pointer stays
  // the same and valid until the program's static objects are destroyed.
  static const std::vector<uint8_t> blob = BuildBlob();
  return blob.data();
}

void BuiltinImages_Init(const uint8_t* blob) {
  s_blob = blob;
  s_blobImagesEnd = 0;
  if (!blob) return;
  const uint32_t count = Bytes_U32(blob);
  // Adds header, directory and image sizes: two images of 100 and 50 bytes give 4 + 16 + 150 =
  // 170. This equals the blob's length only while the images are packed back to back. The 64-bit
  // sum does not wrap when 32-bit sizes are added.
  uint64_t end = 4 + 8 * uint64_t{count};
  for (uint32_t i = 0; i < count; ++i) end += Bytes_U32(blob + 4 + 8 * static_cast<size_t>(i));
  s_blobImagesEnd = static_cast<size_t>(end);
}

GR_D3DTexture* BuiltinImage_Texture(int index) {
  // The negative test comes before the cast, which would otherwise turn -1 into a huge index. The
  // count is read from the blob itself.
  if (!s_blob || index < 0 || static_cast<uint32_t>(index) >= Bytes_U32(s_blob)) return nullptr;
  // Entry i has its size at 4 + 8i and its offset at 8 + 8i, so for image 2 they are at bytes 20
  // and 24.
  const uint32_t size = Bytes_U32(s_blob + 4 + 8 * static_cast<size_t>(index));
  const uint32_t offset = Bytes_U32(s_blob + 8 + 8 * static_cast<size_t>(index));
  return GR_D3DTexture_CreateFromImage(s_blob + offset, size, nullptr, true);
}

bool BuiltinImage_Contains(const void* pointer) {
  if (!s_blob || !pointer) return false;
  const auto* p = static_cast<const uint8_t*>(pointer);
  // The count and directory are part of the range; the address just past the last image is not.
  return p >= s_blob && p < s_blob + s_blobImagesEnd;
}
