// GIF writing: the file record, frames through the colour cube and the
// quantiser, and the written bytes read back with giflib.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Function/Function_GIF.h"
#include "Files/Function/NeuQuant.h"
#include "Files/Code/RefString.h"
#include "Files/Function/Function_Families.h"
#include "Files/Graphics_API/GR_Display.h"
#include "Files/Graphics_API/GR_Surface.h"
#include "Files/Graphics_API/GR_TexturedQuads.h"
#include "Files/IO/FileAccess.h"
#include "Platform/Console.h"
#include "support/CaptureConsole.h"
#include "support/FileSizeLimit.h"
#include "Platform/EngineSettings.h"
#include "support/BuiltinCall.h"
#include "support/TempFolder.h"
#include "tests/Files/Graphics_API/BatchDevice.h"

namespace {

// The whole file as read back from a buffer handed over by gif_save_buffer.
std::vector<uint8_t> TakeBuffer(int32_t index) {
  // Takes the buffer over: the used bytes are copied out and the buffer is freed, so the index is
  // dead afterwards. An index without a buffer gives an empty vector, which Decoded then fails to
  // open.
  IBuffer* b = Buffer_Get(index);
  if (!b) return {};
  std::vector<uint8_t> bytes(b->m_pData, b->m_pData + b->m_UsedSize);
  Buffer_Free(index);
  return bytes;
}

// The read position over bytes owned by someone else. giflib carries its address as UserData, so
// it has to stay in place while the file is being read.
struct Reader {
  const std::vector<uint8_t>* bytes;
  size_t at = 0;
};

// The read callback for giflib. Near the end it hands over fewer bytes than asked and at the end
// 0, which giflib takes as a failed read. The minimum keeps the position at or below the size, so
// the unsigned subtraction can't wrap.
int ReadFromVector(GifFileType* file, GifByteType* out, int count) {
  auto* r = static_cast<Reader*>(file->UserData);
  const size_t n = std::min<size_t>(static_cast<size_t>(count), r->bytes->size() - r->at);
  std::memcpy(out, r->bytes->data() + r->at, n);
  r->at += n;
  return static_cast<int>(n);
}

// A decoded file; null when giflib cannot read it.
struct Decoded {
  GifFileType* file = nullptr;
  Reader reader;
  // Reads the file completely during construction. That is why a temporary vector may be passed,
  // as in Decoded d(TakeBuffer(...)): the reader's pointer dangles afterwards, but nothing reads
  // through it again. The object must not be copied, since two copies would close the same file.
  explicit Decoded(const std::vector<uint8_t>& bytes) : reader{&bytes} {
    int error = 0;
    file = DGifOpen(&reader, ReadFromVector, &error);
    if (file && DGifSlurp(file) != GIF_OK) {
      // After a failed decode the file is closed and the pointer cleared, so the tests have one
      // null check to make and the destructor doesn't close it a second time.
      DGifCloseFile(file, &error);
      file = nullptr;
    }
  }
  ~Decoded() {
    if (file) DGifCloseFile(file, nullptr);
  }
};

// w x h pixels, four bytes each, from a function of (x, y) giving 0xBBGGRR.
std::vector<uint8_t> Pixels(int32_t w, int32_t h, uint32_t (*colour)(int32_t, int32_t)) {
  std::vector<uint8_t> p(static_cast<size_t>(w * h * 4));
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      // The low byte is red and comes first in memory: 0x20A0E0 is written as E0, A0, 20, followed
      // by an alpha of 255.
      const uint32_t c = colour(x, y);
      uint8_t* q = &p[static_cast<size_t>((y * w + x) * 4)];
      q[0] = c & 0xFF;
      q[1] = (c >> 8) & 0xFF;
      q[2] = (c >> 16) & 0xFF;
      q[3] = 255;
    }
  return p;
}

RValue Text(const char* text) {
  RValue v;
  RValue_Init(&v);
  RValue_SetString(&v, text);
  return v;
}

// Splits the image at 16 in both directions. The index adds 1 for the right half and 2 for the
// lower one, so (20, 3) gives entry 1, green, and (3, 20) gives entry 2, blue.
uint32_t Quadrants(int32_t x, int32_t y) {
  static const uint32_t kColours[4] = {0x0000FF, 0x00FF00, 0xFF0000, 0x20A0E0};
  return kColours[(x < 16 ? 0 : 1) + (y < 16 ? 0 : 2)];
}

class GifTest : public ::testing::Test {
 protected:
  // The GIF and buffer tables are global. Emptying both lets each test expect its first Gif_Open
  // to return slot 0 and its buffer scan to find just its own buffers.
  void TearDown() override {
    Gif_FreeAll();
    Buffer_FreeAll();
  }
  // Runs the full path for one frame: open, add, save to a buffer, copy the bytes out. Saving
  // closes the GIF, so repeated calls don't use up slots. Quality 0 maps through the fixed colour
  // cube and a higher one goes through the quantiser.
  static std::vector<uint8_t> Write(int32_t quality) {
    const int32_t gif = Gif_Open(32, 32, -1);
    const std::vector<uint8_t> pixels = Pixels(32, 32, Quadrants);
    EXPECT_EQ(Gif_AddFrame(gif, pixels.data(), 32, 32, 5, 0, 0, quality), 0);
    return TakeBuffer(Gif_SaveBuffer(gif));
  }
};

TEST_F(GifTest, OpenSetsTheCubeAndTheBackgroundIndex) {
  const int32_t gif = Gif_Open(100, 50, 0x0000FF);  // red
  ASSERT_EQ(gif, 0);
  EXPECT_EQ(Gif_Open(10, 10, 0xFF8000), 1);  // a second one takes the next slot
  const std::vector<uint8_t> pixels = Pixels(1, 1, [](int32_t, int32_t) { return 0u; });
  ASSERT_EQ(Gif_AddFrame(gif, pixels.data(), 1, 1, 0, 0, 0, 0), 0);
  const std::vector<uint8_t> bytes = TakeBuffer(Gif_SaveBuffer(gif));
  ASSERT_GE(bytes.size(), 6u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "GIF89a");
  Decoded d(bytes);
  ASSERT_NE(d.file, nullptr);
  EXPECT_EQ(d.file->SWidth, 100);
  EXPECT_EQ(d.file->SHeight, 50);
  // A cube index is red level * 32 + green level * 4 + blue level, with eight levels of red and
  // green and four of blue. Full red is level 7, so 7 * 32 = 224.
  EXPECT_EQ(d.file->SBackGroundColor, 224);
  ASSERT_NE(d.file->SColorMap, nullptr);
  ASSERT_EQ(d.file->SColorMap->ColorCount, 256);
  const GifColorType* c = d.file->SColorMap->Colors;
  // Palette entries sit near the middle of their level. Red and green steps are 32 wide, giving 15
  // for level 0 and 7 * 32 + 15 = 239 for level 7; blue steps are 64 wide, giving 31 and 3 * 64 +
  // 31 = 223. Green level 2 below is 2 * 32 + 15 = 79.
  EXPECT_EQ(c[0].Red, 15);
  EXPECT_EQ(c[0].Blue, 31);
  EXPECT_EQ(c[255].Red, 239);
  EXPECT_EQ(c[255].Green, 239);
  EXPECT_EQ(c[255].Blue, 223);
  EXPECT_EQ(c[1 * 32 + 2 * 4 + 3].Green, 79);
  // The freed slot is the lowest free one again; a closed index saves nothing.
  EXPECT_EQ(Gif_Open(10, 10, -1), 0);
  EXPECT_EQ(Gif_SaveBuffer(5), -1);
  // An index that isn't open gives -1 even with null pixels and a zero size.
  EXPECT_EQ(Gif_AddFrame(7, nullptr, 0, 0, 0, 0, 0, 0), -1);
  EXPECT_EQ(Gif_Open(0, 10, -1), -1);
  // GIF stores its dimensions in 16 bits, so 70000 can't be written; the limit of the format is
  // 65535.
  EXPECT_EQ(Gif_Open(70000, 10, -1), -1);
}

TEST_F(GifTest, CubeFramesTakeOffsetsBackgroundAndTheirOwnBlocks) {
  const int32_t gif = Gif_Open(8, 4, 0x00FF00);  // background green: index 7 * 4 = 28
  // A 6 x 3 surface: column x holds red x * 50.
  const std::vector<uint8_t> surface = Pixels(6, 3, [](int32_t x, int32_t) { return uint32_t(x * 50); });
  ASSERT_EQ(Gif_AddFrame(gif, surface.data(), 6, 3, 12, 0, 0, 0), 0);
  ASSERT_EQ(Gif_AddFrame(gif, surface.data(), 6, 3, 300, 2, 1, 0), 0);
  const std::vector<uint8_t> bytes = TakeBuffer(Gif_SaveBuffer(gif));
  Decoded d(bytes);
  ASSERT_NE(d.file, nullptr);
  ASSERT_EQ(d.file->ImageCount, 2);
  const int delays[2] = {12, 300};
  for (int i = 0; i < 2; ++i) {
    const SavedImage& frame = d.file->SavedImages[i];
    // A frame always spans the canvas from its left edge, here 8 wide, although the surface has 6
    // columns. The offset picks where reading starts in the surface and doesn't move the frame on
    // the canvas.
    EXPECT_EQ(frame.ImageDesc.Left, 0);
    EXPECT_EQ(frame.ImageDesc.Width, 8);
    ASSERT_NE(frame.ImageDesc.ColorMap, nullptr);
    // NETSCAPE2.0, its loop sub-block, then the graphics control block.
    ASSERT_EQ(frame.ExtensionBlockCount, 3);
    EXPECT_EQ(frame.ExtensionBlocks[0].Function, APPLICATION_EXT_FUNC_CODE);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(frame.ExtensionBlocks[0].Bytes), 11), "NETSCAPE2.0");
    EXPECT_EQ(frame.ExtensionBlocks[1].ByteCount, 3);
    EXPECT_EQ(frame.ExtensionBlocks[1].Bytes[0], 1);
    EXPECT_EQ(frame.ExtensionBlocks[2].Function, GRAPHICS_EXT_FUNC_CODE);
    GraphicsControlBlock gcb;
    ASSERT_EQ(DGifExtensionToGCB(frame.ExtensionBlocks[2].ByteCount, frame.ExtensionBlocks[2].Bytes, &gcb), GIF_OK);
    EXPECT_EQ(gcb.DelayTime, delays[i]);
    // giflib reports no transparent colour when the flag bit is clear. The raw index byte is still
    // there and holds 0xFF, which the next check reads directly.
    EXPECT_EQ(gcb.TransparentColor, NO_TRANSPARENT_COLOR);
    EXPECT_EQ(frame.ExtensionBlocks[2].Bytes[3], 0xFF);
  }
  const GifByteType* first = d.file->SavedImages[0].RasterBits;
  const GifByteType* second = d.file->SavedImages[1].RasterBits;
  // Red x * 50 gives level x * 50 * 8 / 256: 0, 1, 3, 4, 6, 7.
  const int levels[6] = {0, 1, 3, 4, 6, 7};
  for (int x = 0; x < 8; ++x) {
    EXPECT_EQ(first[x], x < 6 ? levels[x] * 32 : 28) << x;
    EXPECT_EQ(first[3 * 8 + x], 28) << x;  // below the surface
    // With the offset (2, 1), canvas column 0 shows surface column 2: red 100, level 3, index 96.
    // From canvas column 4 on the source column would be 6 or more, past the surface, so the
    // background index 28 is used.
    EXPECT_EQ(second[x], x < 4 ? levels[x + 2] * 32 : 28) << x;
    EXPECT_EQ(second[2 * 8 + x], 28) << x;  // offset row 3 is outside
  }
}

TEST_F(GifTest, OutputIsDeterministic) {
  const std::vector<uint8_t> cube = Write(0);
  // Two runs in one process must give the same bytes, which would fail if output depended on
  // uninitialised memory or on state left over from the previous GIF.
  EXPECT_EQ(cube, Write(0));
  for (int32_t quality : {1, 2, 3, 9}) {
    const std::vector<uint8_t> quantised = Write(quality);
    EXPECT_EQ(quantised, Write(quality)) << quality;
    Decoded d(quantised);
    ASSERT_NE(d.file, nullptr);
    ASSERT_EQ(d.file->ImageCount, 1);
    const SavedImage& frame = d.file->SavedImages[0];
    // Four flat colours survive the quantiser within a few levels.
    for (int32_t y = 0; y < 32; y += 5)
      for (int32_t x = 0; x < 32; x += 5) {
        const uint32_t want = Quadrants(x, y);
        // A raster byte is an index into the frame's own palette, so the colour takes two lookups.
        // Palette order may change with the quality; the test therefore compares colours and not
        // indices.
        const GifColorType& got = frame.ImageDesc.ColorMap->Colors[frame.RasterBits[y * 32 + x]];
        EXPECT_NEAR(got.Red, want & 0xFF, 4) << quality << " " << x << "," << y;
        EXPECT_NEAR(got.Green, (want >> 8) & 0xFF, 4);
        EXPECT_NEAR(got.Blue, (want >> 16) & 0xFF, 4);
      }
  }
}

TEST_F(GifTest, SmallQuantisedFramesAreRefused) {
  const int32_t gif = Gif_Open(20, 20, -1);
  const std::vector<uint8_t> pixels = Pixels(20, 20, Quadrants);
  // The 400 pixels are too few for the quantiser, while the 1024 of a 32 x 32 frame are accepted
  // elsewhere in these tests.
  EXPECT_THROW(Gif_AddFrame(gif, pixels.data(), 20, 20, 5, 0, 0, 2), QBTSLException);
  // Comparing find with 0 asks for the message to begin with this text and leaves the rest of it
  // open.
  EXPECT_EQ(Error_LastReport().message.find("Gif too small"), 0u);
  EXPECT_EQ(Gif_AddFrame(gif, pixels.data(), 20, 20, 5, 0, 0, 0), 0);  // the cube has no minimum
  Decoded d(TakeBuffer(Gif_SaveBuffer(gif)));
  ASSERT_NE(d.file, nullptr);
  // One image, from the cube frame: the refused frame left nothing behind, and the record could
  // still be used after the exception.
  EXPECT_EQ(d.file->ImageCount, 1);
  EXPECT_THROW(NeuQuant(31), QBTSLException);
  EXPECT_EQ(Error_LastReport().message.find("Sample must be 1..30"), 0u);
}

TEST_F(GifTest, QuantiserPaletteIsSortedByGreenAndMapsExactColours) {
  std::vector<uint32_t> pixels(1000);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = i % 2 ? 0x3060C0u : 0x102030u;
  NeuQuant q(1);
  q.Init(pixels.data(), static_cast<int32_t>(pixels.size()));
  // Init hands over the pixels and Process builds the palette from them, so Entry and Map are used
  // after both.
  q.Process();
  for (int32_t i = 1; i < NeuQuant::kNetSize; ++i) ASSERT_LE(q.Entry(i - 1)[1], q.Entry(i)[1]);
  for (uint32_t c : {0x3060C0u, 0x102030u}) {
    // Map takes the high byte of the word first, and an entry keeps the same order: for 0x3060C0
    // the channels 0, 1 and 2 are 0x30, 0x60 and 0xC0. With just two colours in equal share, the
    // match is expected to be exact.
    const int32_t at = q.Map((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
    ASSERT_GE(at, 0);
    EXPECT_EQ(q.Entry(at)[2], static_cast<int32_t>(c & 0xFF));
    EXPECT_EQ(q.Entry(at)[1], static_cast<int32_t>((c >> 8) & 0xFF));
    EXPECT_EQ(q.Entry(at)[0], static_cast<int32_t>((c >> 16) & 0xFF));
  }
}

TEST_F(GifTest, BuiltinsOpenSaveAndRefuseClosedIndices) {
  TempFolder program, save;
  File_SetFolders(program.Text(), save.Text(), program.Text());
  const int savedMajor = g_DataFileMajorVersion;
  // Set before the family is registered and put back at the end, together with the function table
  // and the folders, because all of these are globals that later tests would see.
  g_DataFileMajorVersion = 2;
  Function_Free();
  Function_Misc_Register();
  EXPECT_THROW(CallBuiltinWithReals("gif_open", nullptr, nullptr, {100}), QBTSLException);
  EXPECT_EQ(Error_LastReport().message.find("gif_open: must specify dimensions for gif"), 0u);
  const double gif = CallBuiltinWithReals("gif_open", nullptr, nullptr, {100, 50, 255}).val;
  // A surface that doesn't exist gives -1 and leaves the GIF open; the frame added next still goes
  // in.
  EXPECT_EQ(CallBuiltinWithReals("gif_add_surface", nullptr, nullptr, {gif, 12345, 5}).val, -1.0);
  const std::vector<uint8_t> pixels = Pixels(1, 1, [](int32_t, int32_t) { return 0u; });
  ASSERT_EQ(Gif_AddFrame(static_cast<int32_t>(gif), pixels.data(), 1, 1, 0, 0, 0, 0), 0);
  EXPECT_EQ(CallBuiltinReleasing("gif_save", {RValue_MakeReal(gif), Text("clip.gif")}).val, 0.0);
  const std::string file = save.ReadFile("clip.gif");
  EXPECT_EQ(file.substr(0, 6), "GIF89a");
  // Into a save area with no room: the old file stays and the console says so.
  const double second = CallBuiltinWithReals("gif_open", nullptr, nullptr, {64, 64, 255}).val;
  // The unsigned products wrap around, giving neighbouring pixels unrelated colours, so the frame
  // compresses badly.
  const std::vector<uint8_t> noise = Pixels(64, 64, [](int32_t x, int32_t y) { return uint32_t(x * 2654435761u ^ y * 40503u); });
  ASSERT_EQ(Gif_AddFrame(static_cast<int32_t>(second), noise.data(), 64, 64, 0, 0, 0, 0), 0);
  {
    CaptureConsole console(&g_ReleaseConsole);
    // The 256-entry colour table alone takes 768 bytes, so the write is bound to hit the 256-byte
    // limit. Limit and console capture both end with this block, before the old file is read
    // again.
    const FileSizeLimit full(256);
    // The result is 0 even though the write failed, so the failure has to be looked for in the
    // console text.
    EXPECT_EQ(CallBuiltinReleasing("gif_save", {RValue_MakeReal(second), Text("clip.gif")}).val, 0.0);
    EXPECT_NE(console.text.find("Error! could not write file '" + save.Text() + "clip.gif' (File too large)"),
              std::string::npos)
        << console.text;
  }
  EXPECT_EQ(save.ReadFile("clip.gif"), file);
  // The first save closed this GIF, so a second one is refused before a file is made.
  EXPECT_EQ(CallBuiltinReleasing("gif_save", {RValue_MakeReal(gif), Text("again.gif")}).val, -1.0);
  EXPECT_FALSE(save.Exists("again.gif"));
  EXPECT_EQ(CallBuiltinWithReals("gif_save_buffer", nullptr, nullptr, {gif}).val, -1.0);
  Function_Free();
  g_DataFileMajorVersion = savedMajor;
  File_SetFolders("", "", "");
}

TEST_F(GifTest, OpenRecordsWithFramesAreFreedOnShutdownAndALostBufferFailsTheWrite) {
  const std::vector<uint8_t> pixels = Pixels(32, 32, Quadrants);
  // Left open with frames of both kinds: Gif_FreeAll must release them all
  // (the sanitizer build checks for leaks).
  const int32_t kept = Gif_Open(32, 32, 0x00FF00);
  ASSERT_EQ(Gif_AddFrame(kept, pixels.data(), 32, 32, 5, 0, 0, 0), 0);
  ASSERT_EQ(Gif_AddFrame(kept, pixels.data(), 32, 32, 5, 0, 0, 2), 0);

  // The GIF's buffer deleted behind its back: the write fails, the GIF is
  // closed, and no buffer index is handed over.
  const int32_t gif = Gif_Open(32, 32, -1);
  ASSERT_EQ(Gif_AddFrame(gif, pixels.data(), 32, 32, 5, 0, 0, 3), 0);
  std::vector<int32_t> before;
  // Each open GIF holds one buffer, and the scan collects the indices in rising order. The GIF
  // opened first has the lower one, so before[1] belongs to the second.
  for (int32_t i = 0; i < 64; ++i)
    if (Buffer_Get(i)) before.push_back(i);
  ASSERT_EQ(before.size(), 2u);
  Buffer_Free(before[1]);  // the newer GIF's buffer
  EXPECT_EQ(Gif_SaveBuffer(gif), -1);
  EXPECT_EQ(Gif_SaveBuffer(gif), -1);  // closed
  EXPECT_EQ(Gif_Open(4, 4, -1), gif);  // its slot is free again
  ASSERT_NE(Buffer_Get(before[0]), nullptr);  // the other GIF's buffer is untouched
  Gif_FreeAll();
  // Gif_FreeAll releases the buffers of the GIFs still open along with their records, including
  // the GIF just opened in the reused slot.
  for (int32_t i = 0; i < 64; ++i) EXPECT_EQ(Buffer_Get(i), nullptr) << i;
  EXPECT_EQ(Gif_SaveBuffer(kept), -1);
}

// gif_add_surface over a surface drawn on OpenGL.
class GifSurfaceTest : public batchtest::BatchDevice {
 protected:
  // The base class goes first because it decides whether there is a device. The view area is set
  // just when one started; without a device the test skips itself.
  void SetUp() override {
    BatchDevice::SetUp();
    savedMajor = g_DataFileMajorVersion;
    g_DataFileMajorVersion = 2;
    Function_Free();
    Function_Misc_Register();
    if (started) GR_SetViewArea(0, 0, kSize, kSize, 0);
  }
  // Targets come off the stack before the surfaces are freed, and both happen before the base
  // class takes the device down.
  void TearDown() override {
    while (Surface_StackDepth() > 0) Surface_ResetTarget();
    Surface_FreeAll();
    Gif_FreeAll();
    Buffer_FreeAll();
    Function_Free();
    g_DataFileMajorVersion = savedMajor;
    BatchDevice::TearDown();
  }
  // A 64 x 32 surface, red with its left half green.
  static int32_t HalfGreen() {
    const int32_t id = Surface_Create(64, 32, -1);
    EXPECT_TRUE(Surface_SetTarget(0, id));
    GR_Clear(0xFF0000FFu, 1.0f, 0, 1);
    const uint32_t green = 0xFF00FF00u;
    GR_EmitQuad(nullptr, 0, 0, 32, 0, 32, 32, 0, 32, 0, 0, 1, 1, green, green, green, green);
    // The quad waits in the batch until it is flushed. Without this call before the target is
    // reset, it could end up on the next target and the surface would stay red.
    GR_FlushBatch();
    EXPECT_TRUE(Surface_ResetTarget());
    return id;
  }
  int savedMajor = 0;
};

TEST_F(GifSurfaceTest, FramesShowTheSurfaceFromTheOffset) {
  BATCH_DEVICE_OR_SKIP();
  const double surface = HalfGreen();
  // The canvas is two pixels wider than the surface, so there are columns the surface can't fill.
  const double gif = CallBuiltinReal("gif_open", {66, 32, 0xFF0000});  // background blue: index 3
  ASSERT_EQ(gif, 0.0);
  EXPECT_EQ(CallBuiltinReal("gif_add_surface", {gif, surface, 7}), 0.0);  // quality 2 by default
  EXPECT_EQ(CallBuiltinReal("gif_add_surface", {gif, surface, 9, 2, 1, 0}), 0.0);
  // The next index isn't open, so the call gives -1 and the saved file holds two images, not
  // three.
  EXPECT_EQ(CallBuiltinReal("gif_add_surface", {gif + 1, surface, 9}), -1.0);
  const double buffer = CallBuiltinReal("gif_save_buffer", {gif});
  ASSERT_GE(buffer, 0.0);
  Decoded d(TakeBuffer(static_cast<int32_t>(buffer)));
  ASSERT_NE(d.file, nullptr);
  ASSERT_EQ(d.file->ImageCount, 2);
  // The quantised frame: green, red, and black outside the surface.
  const SavedImage& first = d.file->SavedImages[0];
  // Packs the palette colour with red in the high byte, the reverse of the colour words used for
  // drawing. The expected values below follow this order, so red is 0xFF0000 here.
  auto colour = [&](int x, int y) {
    const GifColorType& c = first.ImageDesc.ColorMap->Colors[first.RasterBits[y * 66 + x]];
    return (c.Red << 16) | (c.Green << 8) | c.Blue;
  };
  for (int y = 0; y < 32; y += 3)
    for (int x = 0; x < 66; x += 3) {
      const int want = x < 32 ? 0x00FF00 : x < 64 ? 0xFF0000 : 0x000000;
      const int got = colour(x, y);
      EXPECT_NEAR((got >> 16) & 0xFF, (want >> 16) & 0xFF, 4) << x << "," << y;
      EXPECT_NEAR((got >> 8) & 0xFF, (want >> 8) & 0xFF, 4) << x << "," << y;
      EXPECT_NEAR(got & 0xFF, want & 0xFF, 4) << x << "," << y;
    }
  // The cube frame from (2, 1): green 28, red 224, then the background.
  const GifByteType* second = d.file->SavedImages[1].RasterBits;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 66; ++x) {
      // Canvas (x, y) reads surface (x + 2, y + 1). Green ends at surface column 32, so at x = 30;
      // the surface ends at column 64, so at x = 62; and canvas row 31 would need surface row 32.
      const int want = y >= 31 || x >= 62 ? 3 : x < 30 ? 28 : 224;
      ASSERT_EQ(second[y * 66 + x], want) << x << "," << y;
    }
}

}  // namespace
