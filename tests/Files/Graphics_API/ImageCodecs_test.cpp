// The image codecs: PNG of every colour type and depth, halving by the global
// texture scale, JPEG and GIF from memory, broken inputs, and PNG writing into
// the save area. Fixtures are encoded here with the same libraries.
#include <gtest/gtest.h>

#include <cstdio>
// (jpeglib.h needs <cstdio> first)
#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>

#include <cstring>
#include <string>
#include <vector>

#include "Files/Graphics_API/ImageCodecs.h"
#include "Files/IO/FileAccess.h"
#include "Platform/MemoryManager.h"
#include "support/CaptureConsole.h"
#include "support/FileSizeLimit.h"
#include "support/SeedCorpus.h"
#include "support/TempFolder.h"

namespace {

// ---------------------------------------------------------------------------
// PNG fixtures of any colour type: `rows` holds the packed bytes of each row.
struct PngFixture {
  // The order of the fields matters, since the tests fill this struct by position. The length of
  // rows must be a multiple of height, because EncodePng works out the row stride by dividing the
  // two. 16-bit samples are stored high byte first, as PNG expects.
  int width, height, colourType, bitDepth;
  std::vector<uint8_t> rows;
  std::vector<png_color> palette;
  std::vector<uint8_t> paletteAlpha;  // tRNS of a palette image
  // -1 means no key. 0 is a real key value (black), so EncodePng tests for >= 0 rather than for
  // non-zero.
  int greyKey = -1;                   // tRNS of a grey image
};

// libpng calls this repeatedly with small pieces of the stream, so it has to append and not
// overwrite. The io pointer is the vector that EncodePng registers with png_set_write_fn.
void AppendBytes(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}

// Builds a complete PNG in memory. The header, palette and transparency have to be set before
// png_write_info, which writes the chunks that come ahead of the image data. An empty result means
// libpng reported an error.
std::vector<uint8_t> EncodePng(const PngFixture& s) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports a fatal error by a longjmp back to this point, where setjmp then returns
  // non-zero. ADD_FAILURE is used because the ASSERT macros need a function returning void.
  if (setjmp(png_jmpbuf(png))) {
    ADD_FAILURE() << "libpng failed to write the fixture";
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, AppendBytes, nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(s.width), static_cast<png_uint_32>(s.height), s.bitDepth,
               s.colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!s.palette.empty()) png_set_PLTE(png, info, s.palette.data(), static_cast<int>(s.palette.size()));
  // The alpha list may be shorter than the palette: entries without an alpha count as opaque. The
  // palette seed below has three colours but two alphas.
  if (!s.paletteAlpha.empty())
    png_set_tRNS(png, info, s.paletteAlpha.data(), static_cast<int>(s.paletteAlpha.size()), nullptr);
  if (s.greyKey >= 0) {
    png_color_16 key{};
    key.gray = static_cast<png_uint_16>(s.greyKey);
    png_set_tRNS(png, info, nullptr, 0, &key);
  }
  png_write_info(png, info);
  // The stride comes from the data, not from the colour type: six bytes over one row for two RGB
  // pixels, one byte for two 1-bit pixels. libpng reads a full row from the pointer whatever the
  // vector holds, so a fixture with too few bytes would be read past its end.
  const size_t stride = s.rows.size() / static_cast<size_t>(s.height);
  for (int y = 0; y < s.height; ++y) png_write_row(png, s.rows.data() + stride * static_cast<size_t>(y));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// Copies the pixels out before ReadPNG_Cleanup, because the buffer belongs to the decoder state
// and must not be used afterwards. A failed decode gives an empty vector. The size is read after
// decoding, so a scaled image is copied with its reduced width and height.
std::vector<uint8_t> Decode(const std::vector<uint8_t>& png, int* w, int* h, bool scale = false) {
  uint8_t* px = ReadPNG_Decode(png.data(), png.size(), w, h, scale);
  std::vector<uint8_t> out;
  if (px) out.assign(px, px + static_cast<size_t>(*w) * static_cast<size_t>(*h) * 4);
  ReadPNG_Cleanup();
  return out;
}

// Builds the value byte by byte with red lowest, so the result does not depend on the machine's
// byte order: 10, 20, 30, 255 becomes 0xFF1E140A. The vector must not be empty, so check the
// decode first.
uint32_t Px(const std::vector<uint8_t>& rgba, int w, int x, int y) {
  const uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// ---------------------------------------------------------------------------
std::vector<uint8_t> EncodeJpeg(int w, int h, int components, const std::vector<uint8_t>& pixels) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  // The error manager has to be in place before jpeg_create_compress, which may already report
  // through it. The standard handler ends the process on a fatal error, so the fixtures passed in
  // must be valid.
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  // A null buffer with size 0 makes libjpeg allocate and grow the output itself. Pointer and size
  // are final only after jpeg_finish_compress, which is why the copy is made after that call.
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = static_cast<JDIMENSION>(w);
  c.image_height = static_cast<JDIMENSION>(h);
  c.input_components = components;
  // Must be set before jpeg_set_defaults, which picks the JPEG's own colour space and its
  // component settings from the input colour space.
  c.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&c);
  // Quality 100 keeps the quantisation loss small, so the tests can compare decoded colours within
  // 2 or 3 steps.
  jpeg_set_quality(&c, 100, TRUE);
  jpeg_start_compress(&c, TRUE);
  // jpeg_write_scanlines advances next_scanline itself, so the loop has no counter of its own.
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(&pixels[c.next_scanline * static_cast<size_t>(w) * components]);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  std::vector<uint8_t> out(mem, mem + size);
  jpeg_destroy_compress(&c);
  // jpeg_destroy_compress does not release the memory destination's buffer. It came from malloc,
  // hence free and not MEM_FREE.
  free(mem);
  return out;
}

// ---------------------------------------------------------------------------
// GIF fixtures: frames {left, top, width, height, raster}, a global map of
// `globalColours` entries and an optional local map per frame.
struct GifFrame {
  int left, top, width, height;
  // One colour index per byte, row by row, width * height entries in all.
  std::vector<uint8_t> raster;
  // -1 means no transparent index, and EncodeGif then writes no graphics control extension for the
  // frame.
  int transparent = -1;
  int localColours = 0;
};

// giflib takes the return value as the number of bytes written, and anything other than n counts
// as a write error.
int AppendGif(GifFileType* gif, const GifByteType* data, int n) {
  static_cast<std::vector<uint8_t>*>(gif->UserData)->insert(static_cast<std::vector<uint8_t>*>(gif->UserData)->end(),
                                                             data, data + n);
  return n;
}

// Colour i is (i * 10 + seed, i * 20, 200 - i), so colour 1 with seed 0 is 10, 20, 199. The seed
// shifts red alone, which lets a test tell a global map (seed 0) from a local one (seed 1). The
// count must be a power of two or giflib returns null. The caller frees the map.
ColorMapObject* Palette(int count, int seed) {
  ColorMapObject* map = GifMakeMapObject(count, nullptr);
  for (int i = 0; i < count; ++i)
    map->Colors[i] = {static_cast<GifByteType>(i * 10 + seed), static_cast<GifByteType>(i * 20), static_cast<GifByteType>(200 - i)};
  return map;
}

// Writes in the order the format needs: screen descriptor, then for each frame its optional
// extension, its image descriptor and its rows. giflib copies the maps it is given, so the ones
// made here are freed here.
std::vector<uint8_t> EncodeGif(int screenW, int screenH, int globalColours, const std::vector<GifFrame>& frames) {
  std::vector<uint8_t> out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, AppendGif, &error);
  // Selects GIF89a, the version that defines the graphics control extension. It has to come before
  // EGifPutScreenDesc, which writes the signature.
  EGifSetGifVersion(gif, true);
  ColorMapObject* global = globalColours ? Palette(globalColours, 0) : nullptr;
  EGifPutScreenDesc(gif, screenW, screenH, 8, 0, global);
  for (const GifFrame& f : frames) {
    if (f.transparent >= 0) {
      // The extension applies to the image that follows it, so it is written before that image's
      // descriptor. The zeroed block leaves delay and disposal at 0.
      GraphicsControlBlock gcb{};
      gcb.TransparentColor = f.transparent;
      GifByteType ext[4];
      const size_t n = EGifGCBToExtension(&gcb, ext);
      EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(n), ext);
    }
    ColorMapObject* local = f.localColours ? Palette(f.localColours, 1) : nullptr;
    // giflib forgets (and leaks) the previous image's map copy when the next
    // image has none: free it here.
    if (gif->Image.ColorMap) {
      GifFreeMapObject(gif->Image.ColorMap);
      // Cleared so that giflib does not free the same map again when the next image brings its
      // own.
      gif->Image.ColorMap = nullptr;
    }
    // giflib cuts indices down to the bit depth of the map in force. An 8-entry local map gives 3
    // bits, so indices 5 and 7 survive; under the 2-entry global map alone they would both become
    // 1.
    EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, false, local);
    for (int y = 0; y < f.height; ++y)
      EGifPutLine(gif, const_cast<GifPixelType*>(&f.raster[static_cast<size_t>(y) * f.width]), f.width);
    if (local) GifFreeMapObject(local);
  }
  // Closing writes the trailer byte, so the output is complete only after this call.
  EGifCloseFile(gif, &error);
  if (global) GifFreeMapObject(global);
  return out;
}

// Frees a decoder's result with MEM_FREE even when an ASSERT leaves the test early. Null is
// allowed, because results are wrapped before they are checked. One pointer belongs to one Owned.
struct Owned {
  uint8_t* p;
  ~Owned() {
    if (p) MEM_FREE(p);
  }
};

}  // namespace

// ---------------------------------------------------------------------------
TEST(ReadPNG, EveryColourTypeBecomesRGBA) {
  // Every case is one row of two pixels. 16-bit samples keep their high byte, so 0xAB 0x01 gives
  // 0xAB. The 1-bit row 0x40 is binary 01000000: first pixel black, second white. A pixel matching
  // the grey key gets alpha 0 but keeps its colour. Palette rows hold 1, 0, so the first pixel
  // shows the second entry.
  struct Case {
    const char* name;
    PngFixture fixture;
    uint32_t first, last;  // pixels (0, 0) and (w-1, 0) as 0xAABBGGRR
  } cases[] = {
      {"RGB 8", {2, 1, PNG_COLOR_TYPE_RGB, 8, {10, 20, 30, 40, 50, 60}, {}, {}, -1}, 0xFF1E140Au, 0xFF3C3228u},
      {"RGBA 8", {2, 1, PNG_COLOR_TYPE_RGBA, 8, {1, 2, 3, 4, 5, 6, 7, 0}, {}, {}, -1}, 0x04030201u, 0x00070605u},
      {"RGBA 16", {2, 1, PNG_COLOR_TYPE_RGBA, 16, {0xAB, 1, 0xCD, 2, 0xEF, 3, 0x80, 4, 0, 0, 0xFF, 0xFF, 0x12, 0, 0, 0}, {}, {}, -1},
       0x80EFCDABu, 0x0012FF00u},
      {"grey 8", {2, 1, PNG_COLOR_TYPE_GRAY, 8, {0x40, 0xC0}, {}, {}, -1}, 0xFF404040u, 0xFFC0C0C0u},
      {"grey 1", {2, 1, PNG_COLOR_TYPE_GRAY, 1, {0x40}, {}, {}, -1}, 0xFF000000u, 0xFFFFFFFFu},
      {"grey with key", {2, 1, PNG_COLOR_TYPE_GRAY, 8, {0x40, 0xC0}, {}, {}, 0xC0}, 0xFF404040u, 0x00C0C0C0u},
      {"grey alpha", {2, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {0x10, 0x20, 0x30, 0x40}, {}, {}, -1}, 0x20101010u, 0x40303030u},
      {"palette", {2, 1, PNG_COLOR_TYPE_PALETTE, 8, {1, 0}, {{1, 2, 3}, {4, 5, 6}}, {}, -1}, 0xFF060504u, 0xFF030201u},
      {"palette with alpha", {2, 1, PNG_COLOR_TYPE_PALETTE, 8, {1, 0}, {{1, 2, 3}, {4, 5, 6}}, {0, 0x7F}, -1},
       0x7F060504u, 0x00030201u},
  };
  for (const Case& c : cases) {
    // Adds the case name to a failure message, since the loop reports the same line for all cases.
    SCOPED_TRACE(c.name);
    const auto png = EncodePng(c.fixture);
    int w = 0, h = 0;
    const auto rgba = Decode(png, &w, &h);
    // A failed decode must stop here, as Px would index into an empty vector.
    ASSERT_EQ(w, c.fixture.width);
    ASSERT_EQ(h, 1);
    EXPECT_EQ(Px(rgba, w, 0, 0), c.first);
    EXPECT_EQ(Px(rgba, w, w - 1, 0), c.last);
  }
}

TEST(ReadPNG, GlobalTextureScaleHalvesWhenAllowed) {
  PngFixture s{100, 60, PNG_COLOR_TYPE_RGBA, 8, {}, {}, {}, -1};
  // Red holds x and green holds y, so an averaged pixel shows which source pixels went into it.
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 100; ++x) s.rows.insert(s.rows.end(), {static_cast<uint8_t>(x), static_cast<uint8_t>(y), 0, 255});
  const auto png = EncodePng(s);
  // A global divisor: 100 x 60 becomes 25 x 15. It is set back to 1 below so that later decodes
  // keep their full size.
  g_TextureGlobalScale = 4;
  int w = 0, h = 0;
  auto rgba = Decode(png, &w, &h, true);
  EXPECT_EQ(w, 25);
  EXPECT_EQ(h, 15);
  // Pixel (1, 1) of the quarter is the average of x 4..7 and y 4..7 after two halvings.
  EXPECT_EQ(Px(rgba, w, 1, 1) & 0xFFFFu, 0x0505u);
  // The divisor is still 4 here, so this shows that the scale argument alone decides whether it
  // applies.
  Decode(png, &w, &h, false);
  EXPECT_EQ(w, 100);
  EXPECT_EQ(h, 60);
  g_TextureGlobalScale = 1;

  // The decoder state keeps its pixels until the cleanup.
  int w2 = 0, h2 = 0;
  uint8_t* first = ReadPNG_Decode(png.data(), png.size(), &w, &h, false);
  // With pixels still held, a call without data must return the same buffer and size. It also
  // means that a cleanup is needed before decoding a different image, as Decode does after each
  // call.
  uint8_t* again = ReadPNG_Decode(nullptr, 0, &w2, &h2, false);
  EXPECT_EQ(first, again);
  EXPECT_EQ(w2, 100);
  ReadPNG_Cleanup();

  ReadPNG_ReadSize(png.data(), png.size(), &w, &h);
  EXPECT_EQ(w, 100);
  EXPECT_EQ(h, 60);
}

TEST(ReadPNG, BrokenDataFailsWithItsMessages) {
  CaptureConsole release(&g_ReleaseConsole);
  PngFixture s{4, 4, PNG_COLOR_TYPE_RGB, 8, std::vector<uint8_t>(48, 7), {}, {}, -1};
  const auto png = EncodePng(s);
  int w = 0, h = 0;
  // The PNG signature is 8 bytes long, so 7 bytes cannot be recognised. Both sizes must then be
  // -1.
  EXPECT_EQ(ReadPNG_Decode(png.data(), 7, &w, &h, false), nullptr);
  EXPECT_EQ(w, -1);
  EXPECT_EQ(h, -1);
  EXPECT_EQ(ReadPNG_Decode(png.data(), png.size() / 2, &w, &h, false), nullptr);  // cut short
  auto corrupt = png;
  corrupt[png.size() / 2] ^= 0xFF;  // the image data's checksum no longer matches
  EXPECT_EQ(ReadPNG_Decode(corrupt.data(), corrupt.size(), &w, &h, false), nullptr);
  // The whole text is compared, so the order, number and exact wording of the messages all count:
  // one for the missing signature, then one for each of the two libpng errors.
  EXPECT_EQ(release.text, "Not a PNG\nReadPNG :: a PNG error occured\nReadPNG :: a PNG error occured\n");
  // Reading only the header fails quietly: its caller reports in its own words.
  release.text.clear();
  // 20 bytes hold the signature (8), the chunk length and type (4 + 4) and the width (4), but not
  // the height.
  ReadPNG_ReadSize(png.data(), 20, &w, &h);
  EXPECT_EQ(w, -1);
  ReadPNG_ReadSize(png.data(), 7, &w, &h);
  EXPECT_EQ(h, -1);
  EXPECT_EQ(release.text, "");
}

// ---------------------------------------------------------------------------
TEST(ReadJPEG, ColourAndGreyImages) {
  std::vector<uint8_t> rgb;
  // A single flat colour keeps the lossy coding from blurring neighbouring pixels into each other,
  // so a small tolerance is enough.
  for (int i = 0; i < 16 * 8; ++i) rgb.insert(rgb.end(), {200, 100, 50});
  auto jpeg = EncodeJpeg(16, 8, 3, rgb);
  int w = 0, h = 0;
  Owned a{ReadJPEG(jpeg.data(), jpeg.size(), &w, &h)};
  ASSERT_NE(a.p, nullptr);
  EXPECT_EQ(w, 16);
  EXPECT_EQ(h, 8);
  EXPECT_NEAR(a.p[0], 200, 3);
  EXPECT_NEAR(a.p[1], 100, 3);
  EXPECT_NEAR(a.p[2], 50, 3);
  EXPECT_EQ(a.p[3], 255);

  auto grey = EncodeJpeg(3, 2, 1, std::vector<uint8_t>(6, 90));
  Owned g{ReadJPEG(grey.data(), grey.size(), &w, &h)};
  ASSERT_NE(g.p, nullptr);
  EXPECT_EQ(w, 3);
  // Pixel 5 is the last of the 3 x 2 image. Red and blue must be exactly equal even though the
  // level itself may be slightly off, since both come from one grey sample.
  EXPECT_EQ(g.p[4 * 5], g.p[4 * 5 + 2]);
  EXPECT_NEAR(g.p[4 * 5], 90, 2);
  EXPECT_EQ(g.p[4 * 5 + 3], 255);
}

TEST(ReadJPEG, BrokenDataGivesNullAndTheProgramGoesOn) {
  std::vector<uint8_t> rgb(32 * 32 * 3, 128);
  const auto jpeg = EncodeJpeg(32, 32, 3, rgb);
  int w = 0, h = 0;
  // Starts like a real JPEG, but the segment length after the marker reads 0x0102 = 258 while only
  // 8 bytes are left.
  const std::vector<uint8_t> garbage = {0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(ReadJPEG(garbage.data(), garbage.size(), &w, &h), nullptr);
  EXPECT_EQ(ReadJPEG(jpeg.data(), 100, &w, &h), nullptr);  // ends inside the header
  EXPECT_EQ(ReadJPEG(nullptr, 0, &w, &h), nullptr);
  // Ending inside the image data: no wait for more, a picture of what there was.
  Owned part{ReadJPEG(jpeg.data(), jpeg.size() - 200, &w, &h)};
  // Null is accepted too. The width is checked only when a picture comes back.
  if (part.p) {
    EXPECT_EQ(w, 32);
  }
}

// ---------------------------------------------------------------------------
TEST(ReadGIF, FirstImageWithItsTransparentIndex) {
  const auto gif = EncodeGif(3, 2, 4, {{0, 0, 3, 2, {0, 1, 2, 3, 2, 1}, 2}});
  int w = 0, h = 0;
  Owned p{ReadGIF(gif.data(), gif.size(), &w, &h)};
  ASSERT_NE(p.p, nullptr);
  EXPECT_EQ(w, 3);
  EXPECT_EQ(h, 2);
  const std::vector<uint8_t> rgba(p.p, p.p + 24);
  EXPECT_EQ(Px(rgba, 3, 1, 0), 0xFFC7140Au);  // colour 1 of the global map: 10, 20, 199
  EXPECT_EQ(Px(rgba, 3, 2, 0) >> 24, 0u);      // the transparent index
  // Index 3 of the global map: 30, 60, 197.
  EXPECT_EQ(Px(rgba, 3, 0, 1), 0xFFC53C1Eu);
}

TEST(ReadGIF, FramesSmallerThanTheScreenAndIndicesPastTheMap) {
  // A 6 x 5 screen with a 2-entry global map; the first frame is 3 x 2 at
  // (2, 2), written with an 8-entry local map so its raster holds indices the
  // global map does not have. The second frame covers the screen.
  GifFrame small{2, 2, 3, 2, {0, 1, 5, 7, 1, 0}, -1, 8};
  GifFrame whole{0, 0, 6, 5, std::vector<uint8_t>(30, 1), -1, 0};
  const auto gif = EncodeGif(6, 5, 2, {small, whole});
  EXPECT_EQ(ReadGIF_FrameCount(gif.data(), gif.size()), 2);
  int w = 0, h = 0;
  Owned p{ReadGIF(gif.data(), gif.size(), &w, &h)};
  ASSERT_NE(p.p, nullptr);
  ASSERT_EQ(w, 6);
  ASSERT_EQ(h, 5);
  const std::vector<uint8_t> rgba(p.p, p.p + 6 * 5 * 4);
  EXPECT_EQ(Px(rgba, 6, 0, 0), 0u);  // outside the frame: transparent
  EXPECT_EQ(Px(rgba, 6, 5, 4), 0u);
  // Red 0 shows that the global map was used: colour 0 of the local map, made with seed 1, would
  // have red 1.
  EXPECT_EQ(Px(rgba, 6, 2, 2), 0xFFC80000u);  // global colour 0
  EXPECT_EQ(Px(rgba, 6, 4, 2), 0xFFC7140Au);  // index 5 clamps to the global map's last colour
  EXPECT_EQ(Px(rgba, 6, 2, 3), 0xFFC7140Au);  // index 7 too

  Owned second{ReadGIF_Frame(gif.data(), gif.size(), 1, &w, &h)};
  ASSERT_NE(second.p, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(second.p, second.p + 4), (std::vector<uint8_t>{10, 20, 199, 255}));
  // Frame numbers start at 0, so with two frames 2 is the first one out of range.
  EXPECT_EQ(ReadGIF_Frame(gif.data(), gif.size(), 2, &w, &h), nullptr);
}

TEST(ReadGIF, BrokenDataGivesNull) {
  const auto gif = EncodeGif(4, 4, 2, {{0, 0, 4, 4, std::vector<uint8_t>(16, 1)}});
  int w = 0, h = 0;
  // Ten bytes end inside the screen descriptor, which follows the 6-byte signature and is 7 bytes
  // long.
  EXPECT_EQ(ReadGIF(gif.data(), 10, &w, &h), nullptr);
  EXPECT_EQ(ReadGIF(gif.data(), gif.size() - 8, &w, &h), nullptr);  // raster cut short
  auto huge = gif;
  // Bytes 6 to 9 hold the screen width and height as 16-bit values. At four bytes a pixel such a
  // screen would need about 17 GB, so the reader has to refuse it.
  huge[6] = huge[7] = huge[8] = huge[9] = 0xFF;  // a 65535 x 65535 screen
  EXPECT_EQ(ReadGIF(huge.data(), huge.size(), &w, &h), nullptr);
  const std::vector<uint8_t> text = {'G', 'I', 'F', '8', '9', 'a'};
  EXPECT_EQ(ReadGIF(text.data(), text.size(), &w, &h), nullptr);
  EXPECT_EQ(ReadGIF_FrameCount(text.data(), text.size()), 0);
}

// ---------------------------------------------------------------------------
TEST(WritePNG, CorrectColoursInTheSaveAreaOnly) {
  TempFolder root;
  // The folders are process-wide, so the old ones are kept as copies and put back at the end of
  // the test.
  const std::string program = File_ProgramFolder(), saved = File_SaveFolder(), wd = File_WorkingDirectory();
  const std::string save = root.Text() + "save/";
  // The save folder lies one level below the temporary root, so a path that climbs out with ".."
  // would land in the root, where the check further down looks for it.
  File_SetFolders(root.Text() + "program/", save, root.Text());
  const uint8_t pixels[8] = {255, 0, 0, 255, 0, 128, 255, 64};
  // The path is relative to the save folder. Nothing in the test creates shots/, so the writer has
  // to.
  ASSERT_TRUE(write_png_file("shots/a.png", pixels, 2, 1));
  size_t size = 0;
  char* data = File_ReadWholeUtf8((save + "shots/a.png").c_str(), &size);
  ASSERT_NE(data, nullptr);
  const std::vector<uint8_t> png(data, data + size);
  MEM_FREE(data);
  int w = 0, h = 0;
  const auto rgba = Decode(png, &w, &h);
  ASSERT_EQ(w, 2);
  // Red and blue differ in both pixels, so swapped channels would show up, and the 64 in the
  // second shows that alpha is stored as given.
  EXPECT_EQ(Px(rgba, 2, 0, 0), 0xFF0000FFu);
  EXPECT_EQ(Px(rgba, 2, 1, 0), 0x40FF8000u);

  // A save area with no room keeps the old picture.
  {
    // Noise hardly compresses: 64 * 64 * 4 = 16384 bytes cannot shrink below the 256-byte limit,
    // so the write has to fail.
    const std::vector<uint8_t> noise = [] {
      std::vector<uint8_t> v(64 * 64 * 4);
      for (size_t i = 0; i < v.size(); ++i) v[i] = uint8_t(i * 2654435761u >> 13);
      return v;
    }();
    // Held in its own block so that the limit ends before the file is read back and further writes
    // are tried.
    const FileSizeLimit full(256);
    EXPECT_FALSE(write_png_file("shots/a.png", noise.data(), 64, 64));
  }
  data = File_ReadWholeUtf8((save + "shots/a.png").c_str(), &size);
  ASSERT_NE(data, nullptr);
  // Compares the file byte for byte with the first picture, so a truncated or half-replaced file
  // would fail.
  EXPECT_EQ(std::vector<uint8_t>(data, data + size), png);
  MEM_FREE(data);

  EXPECT_FALSE(write_png_file("../escape.png", pixels, 2, 1));
  EXPECT_FALSE(File_ExistsUtf8((root.Text() + "escape.png").c_str()));
  EXPECT_FALSE(write_png_file("/tmp/absolute.png", pixels, 2, 1));
  // A width of 0 must be refused before anything is written.
  EXPECT_FALSE(write_png_file("b.png", pixels, 0, 1));
  File_SetFolders(program, saved, wd);
}

// ---------------------------------------------------------------------------
// The seed corpus of the image-decoder fuzz target: byte 0 picks the decoder
// (0 PNG, 1 JPEG, 2 GIF, 3 texture sources, 4 BMP), the rest is the image.
TEST(ImageCodecs, SeedCorpus) {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
  // Takes the bytes by value, so the selector goes into a copy and buffers such as raw can be
  // changed and added again.
  auto add = [&](const std::string& name, uint8_t selector, std::vector<uint8_t> bytes) {
    bytes.insert(bytes.begin(), selector);
    seeds.emplace_back(name, std::move(bytes));
  };
  std::vector<uint8_t> rgba;
  for (int i = 0; i < 4 * 4; ++i) rgba.insert(rgba.end(), {static_cast<uint8_t>(i * 16), 40, 200, static_cast<uint8_t>(255 - i)});
  add("png_rgba", 0x40, EncodePng({4, 4, PNG_COLOR_TYPE_RGBA, 8, rgba, {}, {}, -1}));
  add("png_palette_alpha", 0,
      EncodePng({3, 2, PNG_COLOR_TYPE_PALETTE, 8, {0, 1, 2, 2, 1, 0}, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, {0, 128}, -1}));
  add("png_grey_alpha_16", 0,
      EncodePng({2, 2, PNG_COLOR_TYPE_GRAY_ALPHA, 16, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, {}, {}, -1}));
  std::vector<uint8_t> rgb;
  for (int i = 0; i < 8 * 8; ++i) rgb.insert(rgb.end(), {static_cast<uint8_t>(i * 4), 128, static_cast<uint8_t>(255 - i * 4)});
  add("jpeg_rgb", 1, EncodeJpeg(8, 8, 3, rgb));
  add("jpeg_grey", 1, EncodeJpeg(5, 3, 1, std::vector<uint8_t>(15, 77)));
  add("gif_frames", 2,
      EncodeGif(6, 5, 2, {{2, 2, 3, 2, {0, 1, 5, 7, 1, 0}, 1, 8}, {0, 0, 6, 5, std::vector<uint8_t>(30, 1), -1, 0}}));
  // A 16-byte header followed by 2 x 2 pixels of four bytes, which makes the 16 bytes added by the
  // resize.
  std::vector<uint8_t> raw = {'R', 'A', 'W', ' ', 2, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0};
  raw.resize(16 + 16, 0x55);
  add("raw_rgba", 3, raw);
  // The same header with byte 12 changed. The pixels now take two bytes each, so 2 x 2 x 2 = 8
  // bytes remain after the header.
  raw[12] = 1;
  raw.resize(16 + 8);
  add("raw_565", 3, raw);
  add("source_png", 3, EncodePng({4, 4, PNG_COLOR_TYPE_RGBA, 8, rgba, {}, {}, -1}));
  std::vector<uint8_t> bmp = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0,
                              1, 0, 24, 0};
  // A BMP row is padded to a multiple of 4 bytes: three 24-bit pixels take 9 bytes, padded to 12,
  // and two rows make 24.
  bmp.resize(54 + 24, 0x33);
  add("bmp_24", 4, bmp);
  // The pixel offset 62 is the 54 bytes of headers plus two palette entries of 4 bytes. The height
  // bytes 0xFE 0xFF 0xFF 0xFF are -2, which in a BMP means two rows stored from the top down.
  std::vector<uint8_t> bmp8 = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 62, 0, 0, 0, 40, 0, 0, 0, 2, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF,
                               1, 0, 8, 0};
  bmp8.resize(54);
  // Byte 46 is the number of palette colours used, which must match the two entries appended next.
  // After them come two rows of 2 pixels, each padded to 4 bytes.
  bmp8[46] = 2;
  bmp8.insert(bmp8.end(), {10, 20, 30, 0, 40, 50, 60, 0, 1, 0, 0, 0, 0, 1, 0, 0});
  add("bmp_8_top_down", 0x44, bmp8);
  CheckSeedCorpus("fuzz_image_decoders", seeds);
}
