// CBitmap32's generators and edits, TBitmap's blocks and BMP reading, and the
// BitmapLoader path that decoded pixels take into frames.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Files/Graphics/Bitmap.h"

namespace {

uint32_t RGBA(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  return uint32_t{r} | uint32_t{g} << 8 | uint32_t{b} << 16 | uint32_t{a} << 24;
}

// A bitmap of w x h whose pixel (x, y) is given by f.
template <typename F>
std::unique_ptr<CBitmap32> Make(int w, int h, F f) {
  std::vector<uint32_t> px(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px[static_cast<size_t>(y) * w + x] = f(x, y);
  return std::unique_ptr<CBitmap32>(CBitmap32::CreateFromPixels(reinterpret_cast<const uint8_t*>(px.data()), w, h));
}

uint32_t At(const CBitmap32& b, int x, int y) { return b.GetPixels()[static_cast<size_t>(y) * b.GetWidth() + x]; }

}  // namespace

TEST(Bitmap32, OneColourAndItsSizes) {
  CBitmap32 tiny(0, -5, 0x123456);
  EXPECT_TRUE(tiny.IsValid());
  EXPECT_EQ(tiny.GetWidth(), 1);
  EXPECT_EQ(tiny.GetHeight(), 1);
  EXPECT_EQ(tiny.GetSize(), 4);
  // The script colour's red (low byte) is the first byte, as in textures.
  EXPECT_EQ(At(tiny, 0, 0), 0xFF123456u);
}

TEST(Bitmap32, ResizeTakesTheNearestPixel) {
  auto b = Make(4, 4, [](int x, int y) { return RGBA(static_cast<uint8_t>(x), static_cast<uint8_t>(y), 0, 255); });
  b->Resize(2, 2);
  ASSERT_EQ(b->GetWidth(), 2);
  EXPECT_EQ(At(*b, 0, 0), RGBA(0, 0, 0, 255));
  EXPECT_EQ(At(*b, 1, 0), RGBA(2, 0, 0, 255));
  EXPECT_EQ(At(*b, 0, 1), RGBA(0, 2, 0, 255));
  EXPECT_EQ(At(*b, 1, 1), RGBA(2, 2, 0, 255));
  b->Resize(3, 1);
  EXPECT_EQ(At(*b, 2, 0), RGBA(2, 0, 0, 255));  // 2 x 2 / 3 = 1: the second column
  b->Resize(0, 5);                              // refused
  EXPECT_EQ(b->GetWidth(), 3);
}

TEST(Bitmap32, OpaqueBounds) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> visible;
    BitmapRect want;
  } cases[] = {
      {"nothing visible", {}, {7, 7, 0, 0}},
      {"one pixel", {{3, 5}}, {3, 5, 3, 5}},
      {"two corners", {{1, 6}, {6, 2}}, {1, 2, 6, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto b = Make(8, 8, [&](int x, int y) {
      for (auto [vx, vy] : c.visible)
        if (vx == x && vy == y) return RGBA(9, 9, 9, 1);
      return RGBA(255, 255, 255, 0);
    });
    std::unique_ptr<BitmapRect> r(b->GetOpaqueBounds());
    EXPECT_EQ(r->left, c.want.left);
    EXPECT_EQ(r->top, c.want.top);
    EXPECT_EQ(r->right, c.want.right);
    EXPECT_EQ(r->bottom, c.want.bottom);
  }
  CBitmap32 empty;
  std::unique_ptr<BitmapRect> r(empty.GetOpaqueBounds());
  EXPECT_EQ(r->left + r->top + r->right + r->bottom, 0);
}

TEST(Bitmap32, RemoveBackgroundBleedsAndSmooths) {
  const uint32_t magenta = RGBA(255, 0, 255, 255), green = RGBA(0, 200, 0, 255);
  // A green 2 x 2 block in a magenta 4 x 4 image whose bottom-left is magenta.
  auto b = Make(4, 4, [&](int x, int y) { return (x == 1 || x == 2) && (y == 1 || y == 2) ? green : magenta; });
  b->RemoveBackground();
  EXPECT_EQ(At(*b, 0, 0), RGBA(255, 0, 255, 0));  // no visible neighbour: keeps its colour
  EXPECT_EQ(At(*b, 0, 1), RGBA(0, 200, 0, 0));    // takes its visible right neighbour's colour
  EXPECT_EQ(At(*b, 1, 1), green);
  // Each transparent pixel takes 32 of alpha from every visible pixel around
  // it: (1, 1) has five transparent neighbours, (2, 2) five as well.
  b->SmoothEdges();
  EXPECT_EQ(At(*b, 1, 1) >> 24, 255u - 5 * 32);
  EXPECT_EQ(At(*b, 2, 2) >> 24, 255u - 5 * 32);
  EXPECT_EQ(At(*b, 1, 1) & 0xFFFFFFu, green & 0xFFFFFFu);
}

TEST(Bitmap32, GradientsShowTheScriptColours) {
  std::unique_ptr<CBitmap32> h(CBitmap32::CreateGradient(4, 2, 0x0000FF, 0xFF0000, 0));
  ASSERT_TRUE(h->IsValid());
  EXPECT_EQ(At(*h, 0, 0), RGBA(255, 0, 0, 255));  // red at the left
  EXPECT_EQ(At(*h, 2, 1), RGBA(128, 0, 128, 255));  // t = 1/2: 127.5 rounds up
  std::unique_ptr<CBitmap32> v(CBitmap32::CreateGradient(1, 4, 0x000000, 0x00FF00, 1));
  EXPECT_EQ(At(*v, 0, 3), RGBA(0, 191, 0, 255));  // t = 3/4
  std::unique_ptr<CBitmap32> e(CBitmap32::CreateGradient(9, 9, 0xFFFFFF, 0x000000, 3));
  EXPECT_EQ(At(*e, 0, 0), RGBA(255, 255, 255, 255));  // outside every ellipse: colour 1
  EXPECT_LT(At(*e, 4, 4) & 0xFF, 255u);               // the middle moves toward colour 2
  for (int kind : {2, 4, 5}) {
    std::unique_ptr<CBitmap32> g(CBitmap32::CreateGradient(0, 0, 0x00FF00, 0xFF0000, kind));
    EXPECT_EQ(g->GetWidth(), 1);
    EXPECT_EQ(At(*g, 0, 0), RGBA(0, 255, 0, 255));  // t = 0 at the edge
  }
}

TEST(Bitmap32, RegionCopyAndAlpha) {
  auto b = Make(4, 3, [](int x, int y) { return RGBA(static_cast<uint8_t>(10 * x), static_cast<uint8_t>(10 * y), 30, 200); });
  std::unique_ptr<CBitmap32> r(CBitmap32::CreateFromRegion(b.get(), 1, 1, 3, 2));
  ASSERT_TRUE(r->IsValid());
  EXPECT_EQ(At(*r, 2, 1), At(*b, 3, 2));
  std::unique_ptr<CBitmap32> out(CBitmap32::CreateFromRegion(b.get(), 2, 0, 3, 1));
  EXPECT_FALSE(out->IsValid());
  std::unique_ptr<CBitmap32> copy(CBitmap32::Copy(b.get()));
  EXPECT_EQ(At(*copy, 3, 2), At(*b, 3, 2));

  auto grey = Make(2, 2, [](int x, int) { return x ? RGBA(90, 90, 90, 255) : RGBA(255, 255, 255, 255); });
  b->SetAlphaFromBitmap(grey.get());
  EXPECT_EQ(At(*b, 0, 0) >> 24, 200u);  // min(200, 255)
  EXPECT_EQ(At(*b, 1, 1) >> 24, 90u);   // min(200, 90)
  EXPECT_EQ(At(*b, 3, 2) >> 24, 200u);  // outside the other bitmap: kept
}

TEST(Bitmap32, DecodedPixelsThroughTheLoaderKeepAlpha) {
  const uint32_t px[6] = {RGBA(1, 2, 3, 4), RGBA(5, 6, 7, 8), RGBA(9, 10, 11, 12),
                          RGBA(13, 14, 15, 16), RGBA(17, 18, 19, 20), RGBA(21, 22, 23, 0)};
  std::unique_ptr<BitmapLoader> loader(BitmapLoader_New(reinterpret_cast<const uint8_t*>(px), 3, 2));
  EXPECT_EQ(loader->GetFrameCount(), 1);
  EXPECT_EQ(loader->CreateBitmap(1), nullptr);
  std::unique_ptr<IBitmap> frame(loader->CreateBitmap(0));
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->GetPixelFormat(), BPF_32BIT);
  std::unique_ptr<CBitmap32> kept(CBitmap32::CreateFromImage(frame.get(), false, false, true));
  EXPECT_EQ(At(*kept, 2, 1), px[5]);
  std::unique_ptr<CBitmap32> opaque(CBitmap32::CreateFromImage(frame.get(), false, false, false));
  EXPECT_EQ(At(*opaque, 2, 1), px[5] | 0xFF000000u);

  // And back: a TBitmap of the same pixels; a TBitmap copy of it.
  std::unique_ptr<IBitmap> back(kept->ToTBitmap());
  TBitmap copy;
  copy.Assign(back.get());
  uint8_t* row = nullptr;
  int pitch = 0;
  copy.ScanLine(1, &row, &pitch);
  EXPECT_EQ(pitch, 12);
  EXPECT_EQ(row[0], 13);
  EXPECT_EQ(row[8], 21);
  copy.ScanLine(2, &row, &pitch);
  EXPECT_EQ(row, nullptr);  // past the last row
  CBitmap32 invalid;
  EXPECT_EQ(invalid.ToTBitmap(), nullptr);
}

TEST(TBitmap, ReadsBmpFiles) {
  // A 3 x 2 24-bit BMP, bottom row first, rows padded to 12 bytes.
  std::vector<uint8_t> bmp = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0,
                              1, 0, 24, 0};
  bmp.resize(54);
  const uint8_t bottom[12] = {0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0};  // blue-green-red bytes: red, green, blue
  const uint8_t top[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0};
  bmp.insert(bmp.end(), bottom, bottom + 12);
  bmp.insert(bmp.end(), top, top + 12);
  TBitmap t;
  ASSERT_TRUE(t.LoadFromStream(bmp.data(), bmp.size()));
  EXPECT_EQ(t.GetWidth(), 3);
  EXPECT_EQ(t.GetPixelFormat(), BPF_24BIT);
  std::unique_ptr<CBitmap32> b(CBitmap32::CreateFromBitmap(&t, false, false));
  EXPECT_EQ(At(*b, 0, 1), RGBA(255, 0, 0, 255));
  EXPECT_EQ(At(*b, 2, 1), RGBA(0, 0, 255, 255));
  EXPECT_EQ(At(*b, 0, 0), RGBA(3, 2, 1, 255));

  // An 8-bit BMP through its palette.
  std::vector<uint8_t> pal = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 62, 0, 0, 0, 40, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0,
                              1, 0, 8, 0, 0, 0, 0, 0};
  pal.resize(54);
  pal[46] = 2;  // two palette entries
  const uint8_t entries[8] = {10, 20, 30, 0, 40, 50, 60, 0};
  pal.insert(pal.end(), entries, entries + 8);
  pal.insert(pal.end(), {1, 0, 0, 0});
  TBitmap p;
  ASSERT_TRUE(p.LoadFromStream(pal.data(), pal.size()));
  EXPECT_EQ(p.GetPixelFormat(), BPF_32BIT);
  std::unique_ptr<CBitmap32> pb(CBitmap32::CreateFromBitmapAlpha(&p, false, false));
  EXPECT_EQ(At(*pb, 0, 0), RGBA(60, 50, 40, 255));
  EXPECT_EQ(At(*pb, 1, 0), RGBA(30, 20, 10, 255));

  // Refused: not "BM", pixels past the end, compressed, an index past the palette read.
  TBitmap r;
  EXPECT_FALSE(r.LoadFromStream(bmp.data() + 1, bmp.size() - 1));
  EXPECT_FALSE(r.LoadFromStream(bmp.data(), bmp.size() - 1));
  std::vector<uint8_t> rle = bmp;
  rle[30] = 1;
  EXPECT_FALSE(r.LoadFromStream(rle.data(), rle.size()));
  std::vector<uint8_t> bigPalette = pal;
  bigPalette[46] = 200;  // the palette would run into the pixels
  EXPECT_FALSE(r.LoadFromStream(bigPalette.data(), bigPalette.size()));
}

TEST(Bitmap32, OtherFormatsGiveAnInvalidBitmap) {
  TBitmap t;
  t.SetPixelFormat(BPF_16BIT);
  t.SetWidth(2);
  t.SetHeight(2);
  std::unique_ptr<CBitmap32> alpha(CBitmap32::CreateFromBitmapAlpha(&t, false, false));
  EXPECT_FALSE(alpha->IsValid());
  std::unique_ptr<CBitmap32> plain(CBitmap32::CreateFromBitmap(&t, false, false));
  EXPECT_FALSE(plain->IsValid());
}
