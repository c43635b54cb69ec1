// CBitmap32: the engine's 32-bit image, its generators and edit operations.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Files/Graphics/Bitmap.h"
#include "Platform/MemoryManager.h"

namespace {

// Holds images as one packed block of 32-bit words, top row first, which each CBitmap32 owns and
// frees. The static creators return a new object in every case; input they reject leaves it
// invalid rather than null, so callers test IsValid. Foreign bitmaps come in row by row through
// ScanLine, and ToTBitmap goes back the same way. Background removal works in a fixed order:
// matching pixels get alpha 0, they then borrow a visible neighbour's colour, and edge smoothing,
// if wanted, runs last because it looks for alpha 0.
uint8_t Byte(uint32_t v, int i) { return static_cast<uint8_t>(v >> (8 * i)); }
uint8_t Alpha(uint32_t p) { return Byte(p, 3); }
uint32_t WithAlpha(uint32_t p, uint32_t a) { return (p & 0x00FFFFFFu) | (a << 24); }

// Per channel: round(c1 (1 - t) + c2 t) of the low three bytes.
uint32_t Colour_MixRounded(uint32_t c1, uint32_t c2, double t) {
  // The top byte of the result stays 0, so alpha has to be set by whoever stores the pixel.
  uint32_t out = 0;
  for (int i = 0; i < 3; ++i) {
    const double v = static_cast<double>(Byte(c1, i)) * (1.0 - t) + static_cast<double>(Byte(c2, i)) * t;
    // Halves round up: channels 10 and 21 at t = 0.5 give 15.5, plus 0.5, floored to 16. The clamp
    // keeps a t outside 0..1 from spilling into the neighbouring channel.
    long r = std::lround(std::floor(v + 0.5));
    r = std::clamp(r, 0L, 255L);
    out |= static_cast<uint32_t>(r) << (8 * i);
  }
  return out;
}

// Returns the weight of the second colour: 0 on the starting edge and below 1 everywhere, since x
// / w ends at (w - 1) / w. The caller passes w and h of at least 1, so no divisor is 0. Kind 3 is
// drawn by CreateGradient itself; an unknown kind gives 0, a plain area of the first colour.
double GradientParameter(int kind, int x, int y, int w, int h) {
  switch (kind) {
    case 0: return static_cast<double>(x) / w;
    case 1: return static_cast<double>(y) / h;
    case 2: {
      // Distance to the nearest of the four edges, scaled by half the shorter side. In an 8 x 4
      // image pixel (3, 1) has min(3, 4, 1, 2) = 1, and 1 / 2 gives t = 0.5.
      const int d = std::min({x, w - 1 - x, y, h - 1 - y});
      return d / (std::min(w, h) / 2.0);
    }
    case 4: return std::min(x, w - 1 - x) / (w / 2.0);
    case 5: return std::min(y, h - 1 - y) / (h / 2.0);
    default: return 0.0;
  }
}

}  // namespace

CBitmap32::CBitmap32(int width, int height, uint32_t colour) {
  // Sizes below 1 are raised to 1 here, whereas the static creators that copy pixels reject them.
  Allocate(std::max(width, 1), std::max(height, 1));
  const uint32_t pixel = WithAlpha(colour, 255);
  std::fill(m_pixels, m_pixels + static_cast<size_t>(m_width) * static_cast<size_t>(m_height), pixel);
}

CBitmap32::~CBitmap32() { Free(); }

// Drops the old block first, so pointers taken earlier from GetPixels are dead after this call.
// Callers check that both sizes are positive.
void CBitmap32::Allocate(int width, int height) {
  Free();
  m_width = width;
  m_height = height;
  m_size = width * height * 4;
  m_pixels = static_cast<uint32_t*>(MEM_ALLOC_CLEAR(static_cast<size_t>(width) * static_cast<size_t>(height) * 4));
  m_valid = true;
}

// Returns the object to its default state. The null pointer makes a repeated call, such as Free
// followed by Allocate, harmless to the block.
void CBitmap32::Free() {
  if (m_pixels) MEM_FREE(m_pixels);
  m_pixels = nullptr;
  m_valid = false;
  m_width = m_height = m_size = 0;
}

CBitmap32* CBitmap32::CreateGradient(int width, int height, uint32_t colour1, uint32_t colour2, int kind) {
  const int w = std::max(width, 1), h = std::max(height, 1);
  // The picture is drawn into a 24-bit TBitmap (bytes in the colour's own
  // order: red first) and converted, so it shows the script's colours.
  TBitmap tb;
  tb.SetPixelFormat(BPF_24BIT);
  tb.SetWidth(w);
  tb.SetHeight(h);
  uint8_t* row = nullptr;
  int pitch = 0;
  // All pixels are reached from this one address, which relies on rows lying pitch bytes apart in
  // increasing order. The pitch is used instead of w * 3 because a row may end in padding.
  tb.ScanLine(0, &row, &pitch);
  auto put = [&](int x, int y, uint32_t c) {
    uint8_t* p = row + static_cast<size_t>(y) * static_cast<size_t>(pitch) + static_cast<size_t>(x) * 3;
    p[0] = Byte(c, 0);
    p[1] = Byte(c, 1);
    p[2] = Byte(c, 2);
  };
  if (kind == 3) {
    // The first colour fills everything, so the corners outside the largest ellipse keep it.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) put(x, y, colour1);
    const double half = std::min(w, h) / 2.0;
    // Ellipses are painted from the outside in, each overwriting the middle of the one before, so
    // the order matters. A 10 x 6 image has half = 3 and radii (5, 3), (4, 2), (3, 1) with t = 0,
    // 1/3, 2/3. Stopping below half keeps both radii above 0 for the division.
    for (int k = 0; k < half; ++k) {
      const uint32_t c = Colour_MixRounded(colour1, colour2, k / half);
      const double rx = (w - 2.0 * k) / 2.0, ry = (h - 2.0 * k) / 2.0;
      for (int y = k; y < h - k; ++y)
        for (int x = k; x < w - k; ++x) {
          const double dx = x - w / 2.0, dy = y - h / 2.0;
          if ((dx * dx) / (rx * rx) + (dy * dy) / (ry * ry) <= 1.0) put(x, y, c);
        }
    }
  } else {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) put(x, y, Colour_MixRounded(colour1, colour2, GradientParameter(kind, x, y, w, h)));
  }
  auto* bitmap = new CBitmap32;
  bitmap->ConvertFromBitmap(&tb, false, false);
  return bitmap;
}

void CBitmap32::ConvertFromBitmap(IBitmap* bitmap, bool removeBackground, bool smooth) {
  // Emptying first means that each early return below leaves an invalid bitmap, not the old
  // picture.
  Free();
  if (!bitmap) return;
  const int format = bitmap->GetPixelFormat();
  const int w = bitmap->GetWidth(), h = bitmap->GetHeight();
  if ((format != BPF_24BIT && format != BPF_32BIT) || w <= 0 || h <= 0) return;
  const int bytes = format == BPF_24BIT ? 3 : 4;
  Allocate(w, h);
  for (int y = 0; y < h; ++y) {
    uint8_t* row = nullptr;
    int pitch = 0;
    bitmap->ScanLine(y, &row, &pitch);
    if (!row) continue;
    auto* out = reinterpret_cast<uint8_t*>(m_pixels + static_cast<size_t>(y) * static_cast<size_t>(w));
    for (int x = 0; x < w; ++x) {
      out[4 * x] = row[bytes * x];
      out[4 * x + 1] = row[bytes * x + 1];
      out[4 * x + 2] = row[bytes * x + 2];
      // A 32-bit source loses its own alpha here; CreateFromBitmapAlpha is the route that keeps
      // it.
      out[4 * x + 3] = 255;
    }
  }
  if (removeBackground) {
    RemoveBackground();
    // Smoothing depends on the transparent pixels made by the removal, so asking for smooth
    // without removeBackground has no effect.
    if (smooth) SmoothEdges();
  }
}

CBitmap32* CBitmap32::CreateFromBitmap(IBitmap* bitmap, bool removeBackground, bool smooth) {
  auto* result = new CBitmap32;
  if (!bitmap) return result;
  const int format = bitmap->GetPixelFormat();
  if (format == BPF_24BIT || format == BPF_32BIT) {
    result->ConvertFromBitmap(bitmap, removeBackground, smooth);
  } else {
    TBitmap copy;
    // If the copy still reports a format other than 24 or 32 bits, ConvertFromBitmap leaves the
    // result invalid.
    copy.Assign(bitmap);
    result->ConvertFromBitmap(&copy, removeBackground, smooth);
  }
  return result;
}

CBitmap32* CBitmap32::CreateFromBitmapAlpha(IBitmap* bitmap, bool removeBackground, bool smooth) {
  auto* result = new CBitmap32;
  if (!bitmap || bitmap->GetPixelFormat() != BPF_32BIT || bitmap->GetWidth() <= 0 || bitmap->GetHeight() <= 0)
    return result;
  const int w = bitmap->GetWidth(), h = bitmap->GetHeight();
  result->Allocate(w, h);
  for (int y = 0; y < h; ++y) {
    uint8_t* row = nullptr;
    int pitch = 0;
    bitmap->ScanLine(y, &row, &pitch);
    // Only w * 4 bytes are taken from each row, so padding counted in the pitch is not copied.
    if (row) std::memcpy(result->m_pixels + static_cast<size_t>(y) * static_cast<size_t>(w), row, static_cast<size_t>(w) * 4);
  }
  if (removeBackground) {
    result->RemoveBackground();
    if (smooth) result->SmoothEdges();
  }
  return result;
}

CBitmap32* CBitmap32::CreateFromImage(IBitmap* bitmap, bool removeBackground, bool smooth, bool keepAlpha) {
  return keepAlpha ? CreateFromBitmapAlpha(bitmap, removeBackground, smooth)
                   : CreateFromBitmap(bitmap, removeBackground, smooth);
}

CBitmap32* CBitmap32::Copy(const CBitmap32* other) {
  auto* result = new CBitmap32;
  if (other) result->Assign(other);
  return result;
}

void CBitmap32::Assign(const CBitmap32* other) {
  // Without this test, Free would release the very pixels that are about to be copied.
  if (other == this) return;
  Free();
  if (!other || !other->m_valid || !other->m_pixels) return;
  Allocate(other->m_width, other->m_height);
  std::memcpy(m_pixels, other->m_pixels, static_cast<size_t>(m_width) * static_cast<size_t>(m_height) * 4);
}

CBitmap32* CBitmap32::CreateFromRegion(const CBitmap32* other, int x, int y, int width, int height) {
  auto* result = new CBitmap32;
  // A region that sticks out is refused, not clipped: in a 10-pixel-wide source x = 8 with width 3
  // ends at 11 and fails. The sums use 64 bits so that a large x plus width cannot wrap and pass.
  if (!other || !other->m_valid || x < 0 || y < 0 || width <= 0 || height <= 0 ||
      static_cast<int64_t>(x) + width > other->m_width || static_cast<int64_t>(y) + height > other->m_height)
    return result;
  result->Allocate(width, height);
  for (int row = 0; row < height; ++row)
    std::memcpy(result->m_pixels + static_cast<size_t>(row) * static_cast<size_t>(width),
                other->m_pixels + static_cast<size_t>(y + row) * static_cast<size_t>(other->m_width) + static_cast<size_t>(x),
                static_cast<size_t>(width) * 4);
  return result;
}

CBitmap32* CBitmap32::CreateFromPixels(const uint8_t* pixels, int width, int height) {
  auto* result = new CBitmap32;
  if (!pixels || width <= 0 || height <= 0) return result;
  result->Allocate(width, height);
  // The source must hold width * height * 4 bytes with no padding between rows; it is only read.
  std::memcpy(result->m_pixels, pixels, static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  return result;
}

IBitmap* CBitmap32::ToTBitmap() const {
  if (!m_valid) return nullptr;
  TBitmap* tb = TBitmap_New();
  // Format and size are set before the first ScanLine, because the pixel block is made on that
  // call.
  tb->SetPixelFormat(BPF_32BIT);
  tb->SetWidth(m_width);
  tb->SetHeight(m_height);
  for (int y = 0; y < m_height; ++y) {
    uint8_t* row = nullptr;
    int pitch = 0;
    tb->ScanLine(y, &row, &pitch);
    std::memcpy(row, m_pixels + static_cast<size_t>(y) * static_cast<size_t>(m_width), static_cast<size_t>(m_width) * 4);
  }
  return tb;
}

BitmapRect* CBitmap32::GetOpaqueBounds() const {
  auto* r = new BitmapRect{0, 0, 0, 0};
  if (!m_valid || m_width <= 0 || m_height <= 0) return r;
  *r = BitmapRect{m_width - 1, m_height - 1, 0, 0};
  // Starting with the edges reversed lets min and max close in on the visible pixels: a single one
  // at (3, 2) in a 10 x 10 image gives {3, 2, 3, 2}. In a 1 x 1 bitmap the result is all zero
  // whether or not the pixel shows.
  for (int y = 0; y < m_height; ++y)
    for (int x = 0; x < m_width; ++x)
      if (Alpha(m_pixels[static_cast<size_t>(y) * static_cast<size_t>(m_width) + static_cast<size_t>(x)]) != 0) {
        r->left = std::min(r->left, x);
        r->top = std::min(r->top, y);
        r->right = std::max(r->right, x);
        r->bottom = std::max(r->bottom, y);
      }
  return r;
}

void CBitmap32::SetAlphaFromBitmap(const CBitmap32* other) {
  if (!m_valid || !other || !other->m_valid) return;
  const int w = std::min(m_width, other->m_width), h = std::min(m_height, other->m_height);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t& p = m_pixels[static_cast<size_t>(y) * static_cast<size_t>(m_width) + static_cast<size_t>(x)];
      const uint32_t o = other->m_pixels[static_cast<size_t>(y) * static_cast<size_t>(other->m_width) + static_cast<size_t>(x)];
      // Alpha can only fall: a mask pixel (90, 120, 150) gives 120, which lowers an alpha of 200
      // to 120 but leaves 100 alone.
      const uint32_t grey = (uint32_t{Byte(o, 0)} + Byte(o, 1) + Byte(o, 2)) / 3;
      p = WithAlpha(p, std::min<uint32_t>(Alpha(p), grey));
    }
}

void CBitmap32::Resize(int width, int height) {
  if (!m_valid || width <= 0 || height <= 0 || (width == m_width && height == m_height)) return;
  auto* out = static_cast<uint32_t*>(MEM_ALLOC(static_cast<size_t>(width) * static_cast<size_t>(height) * 4));
  for (int y = 0; y < height; ++y) {
    // Rounding down keeps the source index below the old size. Going from 4 to 6 pixels reads 0,
    // 0, 1, 2, 2, 3. The 64-bit product avoids overflow.
    const int sy = static_cast<int>(static_cast<int64_t>(y) * m_height / height);
    for (int x = 0; x < width; ++x) {
      const int sx = static_cast<int>(static_cast<int64_t>(x) * m_width / width);
      out[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
          m_pixels[static_cast<size_t>(sy) * static_cast<size_t>(m_width) + static_cast<size_t>(sx)];
    }
  }
  // The old block is the source of the loop above, so it is released only now.
  MEM_FREE(m_pixels);
  m_pixels = out;
  m_width = width;
  m_height = height;
  m_size = width * height * 4;
}

void CBitmap32::RemoveBackground() {
  if (!m_valid) return;
  // The bottom-left pixel names the background colour. Its matches are cleared throughout the
  // image, including areas enclosed by the subject, and an image of one colour vanishes entirely.
  const uint32_t key = m_pixels[static_cast<size_t>(m_height - 1) * static_cast<size_t>(m_width)] & 0x00FFFFFFu;
  const size_t n = static_cast<size_t>(m_width) * static_cast<size_t>(m_height);
  for (size_t i = 0; i < n; ++i)
    if ((m_pixels[i] & 0x00FFFFFFu) == key) m_pixels[i] = WithAlpha(m_pixels[i], 0);
  BleedTransparentColours();
}

void CBitmap32::BleedTransparentColours() {
  if (!m_valid) return;
  const int w = m_width, h = m_height;
  auto at = [&](int x, int y) -> uint32_t& { return m_pixels[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)]; };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t& p = at(x, y);
      // Filled pixels keep alpha 0, so they never act as a source for later ones. The colour
      // therefore spreads by exactly one pixel, and working in place gives the same result as
      // working from a copy.
      if (Alpha(p) != 0) continue;
      const int nx[4] = {x - 1, x + 1, x, x}, ny[4] = {y, y, y - 1, y + 1};
      // Left, right, above, below: the first visible neighbour wins, and a pixel without one keeps
      // its colour. Blended sampling at the edge then picks up the subject's colour instead of the
      // background's.
      for (int i = 0; i < 4; ++i) {
        if (nx[i] < 0 || nx[i] >= w || ny[i] < 0 || ny[i] >= h) continue;
        const uint32_t n = at(nx[i], ny[i]);
        if (Alpha(n) != 0) {
          p = n & 0x00FFFFFFu;
          break;
        }
      }
    }
}

void CBitmap32::SmoothEdges() {
  if (!m_valid) return;
  const int w = m_width, h = m_height;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (Alpha(m_pixels[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)]) != 0) continue;
      // Each transparent pixel takes 32 from every neighbour in its 3 x 3 window, and the losses
      // add up: an opaque pixel on a straight edge touches three and ends at 255 - 96 = 159. Seven
      // steps bring 255 down to 31, where the test below stops, so an opaque pixel never reaches 0
      // and is not taken for background later in the scan.
      for (int yy = std::max(0, y - 1); yy <= std::min(h - 1, y + 1); ++yy)
        for (int xx = std::max(0, x - 1); xx <= std::min(w - 1, x + 1); ++xx) {
          uint32_t& q = m_pixels[static_cast<size_t>(yy) * static_cast<size_t>(w) + static_cast<size_t>(xx)];
          if (Alpha(q) >= 32) q = WithAlpha(q, Alpha(q) - 32u);
        }
    }
}
