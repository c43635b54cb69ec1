// The TXTR, TPAG, TGIN and EMBI writers: their byte layout, and a load of the
// written file that gives every page, entry, group and embedded image back.
#include <gtest/gtest.h>

#include <cstring>

#include "Files/Graphics/Textures.h"
#include "Files/Graphics_API/GR_Textures.h"
#include "Files/Graphics_API/ImageCodecs.h"
#include "support/SeedCorpus.h"
#include "tests/Files/Runner/DataFile_Support.h"
#include "tools/datafile/TextureChunks.h"

using namespace datafile;
using namespace datafile_test;

namespace {

// The bytes at and at + 1 form one little-endian value: 0x0A 0x00 gives 10. The shift binds
// tighter than the or, and both positions must lie inside the buffer, as nothing checks them.
uint16_t U16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }
// Copies up to the first zero byte, so the comparisons that use it also depend on the writer
// ending its text with one.
std::string TextAt(const std::vector<uint8_t>& b, uint32_t at) { return reinterpret_cast<const char*>(&b[at]); }

// Four bytes a pixel, so 4 x 2 hands RawImageBlock 32 bytes; its third argument, 0, goes with that
// pixel size.
std::vector<uint8_t> RedRaw(uint32_t w, uint32_t h) {
  std::vector<uint8_t> px;
  for (uint32_t i = 0; i < w * h; ++i) px.insert(px.end(), {0xFF, 0x00, 0x00, 0xFF});
  return RawImageBlock(w, h, 0, px);
}

std::vector<uint8_t> BluePng(int w, int h) {
  std::vector<uint8_t> px;
  for (int i = 0; i < w * h; ++i) px.insert(px.end(), {0x00, 0x00, 0xFF, 0xFF});
  std::vector<uint8_t> png;
  PNG_EncodeToMemory(px.data(), w, h, &png);
  return png;
}

// The chunks refer to each other by index, so changing one list means checking the others:
// "pt_shape_disk" names entry 1, whose last field names page 1, the blue PNG. The group lists its
// pages as 1, 0 so that a load which ignored the order, or used list positions as page numbers,
// would be noticed.
void AddSample(DataFileWriter& w, uint32_t major) {
  HeaderInfo h;
  h.major = major;
  w.Header(h);
  auto& entries = w.AddChunk(std::make_unique<TexturePageEntriesWriter>());
  // Ten different values in a row, so that two swapped fields cannot pass the layout check; the
  // eleventh is the page number.
  entries.Add({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0});
  entries.Add({0, 0, 8, 8, 0, 0, 8, 8, 8, 8, 1});
  auto& groups = w.AddChunk(std::make_unique<TextureGroupsWriter>());
  groups.groups.push_back({"Default", {1, 0}, {4, 5}, {}, {2}, {7, 8, 9}});
  auto& embedded = w.AddChunk(std::make_unique<EmbeddedImagesWriter>());
  embedded.images.push_back({"pt_shape_disk", 1});
  // An index of -1 stands for no entry: it is written as offset 0 and loads as a null pointer.
  embedded.images.push_back({"nothing", -1});
  auto& pages = w.AddChunk(std::make_unique<TexturePagesWriter>());
  pages.Add({1, 3, RedRaw(4, 2)});
  pages.Add({0, 0, BluePng(8, 8)});
  pages.Add({1, 0, {}});
}

}  // namespace

TEST(TextureWriters, Layout) {
  for (uint32_t major : {1u, 2u}) {
    SCOPED_TRACE(major);
    DataFileWriter w;
    AddSample(w, major);
    const auto b = w.Build();

    const size_t txtr = ChunkData(b, "TXTR");
    ASSERT_NE(txtr, 0u);
    ASSERT_EQ(ReadU32(b, txtr), 3u);
    const uint32_t page0 = ReadU32(b, txtr + 4);
    EXPECT_EQ(ReadU32(b, page0), 1u);
    // The image offset is the last word of a page record. Major 1 has two words, which puts it at
    // byte 4; major 2 has the value 3 in between, which moves it to byte 8.
    const size_t words = major > 1 ? 3 : 2;
    if (major > 1) {
      EXPECT_EQ(ReadU32(b, page0 + 4), 3u);
    }
    const uint32_t image0 = ReadU32(b, page0 + 4 * (words - 1));
    EXPECT_EQ(std::memcmp(&b[image0], "RAW ", 4), 0);
    EXPECT_EQ(ReadU32(b, image0 + 4), 4u);
    // The page offsets follow the count, so page 2's is at 4 + 4 * 2 = 12.
    EXPECT_EQ(ReadU32(b, ReadU32(b, txtr + 12) + 4 * (words - 1)), 0u);  // a page without an image

    const size_t tpag = ChunkData(b, "TPAG");
    ASSERT_EQ(ReadU32(b, tpag), 2u);
    const uint32_t e0 = ReadU32(b, tpag + 4);
    for (int k = 0; k < 10; ++k) EXPECT_EQ(U16(b, e0 + 2 * k), k + 1);
    // The page number follows the ten 16-bit fields, at byte 2 * 10 = 20.
    EXPECT_EQ(U16(b, e0 + 20), 0);

    const size_t tgin = ChunkData(b, "TGIN");
    // A word of 1 comes before the count here and in EMBI, unlike TXTR and TPAG, so the offsets
    // start at byte 8.
    EXPECT_EQ(ReadU32(b, tgin), 1u);
    ASSERT_EQ(ReadU32(b, tgin + 4), 1u);
    const uint32_t g = ReadU32(b, tgin + 8);
    EXPECT_EQ(TextAt(b, ReadU32(b, g)), "Default");  // the text's first byte
    // The group record is the name's offset and then five list offsets, the tilesets last, at 4 *
    // 5 = 20. Each list starts with its count, so the third tileset is at byte 12.
    const uint32_t tilesets = ReadU32(b, g + 20);
    ASSERT_EQ(ReadU32(b, tilesets), 3u);
    EXPECT_EQ(ReadU32(b, tilesets + 12), 9u);

    const size_t embi = ChunkData(b, "EMBI");
    EXPECT_EQ(ReadU32(b, embi), 1u);
    ASSERT_EQ(ReadU32(b, embi + 4), 2u);
    EXPECT_EQ(TextAt(b, ReadU32(b, embi + 8)), "pt_shape_disk");
    EXPECT_EQ(ReadU32(b, embi + 12), ReadU32(b, tpag + 8));  // the second entry
    // An image takes two words, name and entry, so the second image's entry is at 8 + 8 + 4 = 20.
    EXPECT_EQ(ReadU32(b, embi + 20), 0u);
  }
}

class TextureWriterLoad : public GameDataTest {
 protected:
  // Textures are looked up through global functions, so what a load created is freed here, after
  // the base class has finished, rather than left for the next test.
  void TearDown() override {
    GameDataTest::TearDown();
    GR_Texture_FreeAll();
  }
};

TEST_F(TextureWriterLoad, RoundTrip) {
  DataFileWriter w;
  // Major 2, because only its page records carry the 3 that maxMipLevel is compared with below.
  AddSample(w, 2);
  ASSERT_TRUE(Load(w.Build())) << release.text;

  ASSERT_EQ(Texture_PageCount(), 3);
  const int slot0 = Texture_PageSlot(0), slot1 = Texture_PageSlot(1);
  EXPECT_EQ(Texture_PageSlot(2), -1);  // no image: no texture
  GR_D3DTexture* t0 = GR_Texture_Get(slot0);
  ASSERT_NE(t0, nullptr);
  EXPECT_EQ(t0->width, 4);
  EXPECT_EQ(t0->maxMipLevel, 3);
  EXPECT_TRUE(t0->flags & GR_TEXF_WANTMIPS);
  GR_D3DTexture* t1 = GR_Texture_Get(slot1);
  ASSERT_NE(t1, nullptr);
  EXPECT_EQ(t1->width, 8);  // read from the PNG's header
  EXPECT_TRUE(t1->flags & GR_TEXF_NOSCALE);  // flags bit 0 clear: never reduced

  const EmbeddedImage* disk = EmbeddedImage_Find("pt_shape_disk", false);
  ASSERT_NE(disk, nullptr);
  ASSERT_NE(disk->entry, nullptr);
  EXPECT_EQ(disk->entry->w, 8);
  EXPECT_EQ(disk->entry->tp, slot1);  // the page number became the slot
  // The image is still found by its name; only its entry is null.
  EXPECT_EQ(EmbeddedImage_Find("nothing", false)->entry, nullptr);

  const TextureGroup* g = TextureGroup_FindByName("Default");
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(g->textureCount, 2);
  // The group was written with pages 1, 0: the list keeps that order and holds texture slots in
  // place of page numbers.
  EXPECT_EQ(g->textures[0], slot1);
  EXPECT_EQ(g->textures[1], slot0);
  EXPECT_EQ(g->spriteCount, 2);
  EXPECT_EQ(TextureGroup_ListAt(g->sprites, 1), 5);
  EXPECT_EQ(g->fontCount, 1);
  EXPECT_EQ(TextureGroup_ListAt(g->tilesets, 2), 9);
}

// The seed corpus of the texture-chunk fuzz target: byte 0 is layer mode
// (bit 7), the rest a file the writer builds.
TEST(TextureWriters, SeedCorpus) {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
  // Builds the file at once, so a writer needs all its chunks before it is passed in. The mode
  // byte goes in front of the finished bytes and shifts them by one, which leaves the offsets
  // inside counted from the file's own start.
  auto add = [&](const std::string& name, bool layers, DataFileWriter& w) {
    std::vector<uint8_t> bytes = w.Build();
    bytes.insert(bytes.begin(), layers ? 0x80 : 0x00);
    seeds.emplace_back(name, std::move(bytes));
  };
  for (uint32_t major : {1u, 2u}) {
    DataFileWriter w;
    HeaderInfo h;
    h.major = major;
    w.Header(h);
    auto& entries = w.AddChunk(std::make_unique<TexturePageEntriesWriter>());
    entries.Add({0, 0, 2, 2, 0, 0, 2, 2, 2, 2, 0});
    entries.Add({2, 0, 2, 2, 1, 1, 2, 2, 4, 4, 1});
    entries.Add({0, 0, 1, 1, 0, 0, 1, 1, 1, 1, 9});  // a page that does not exist
    auto& groups = w.AddChunk(std::make_unique<TextureGroupsWriter>());
    groups.groups.push_back({"Default", {0, 1}, {0, 3}, {2}, {1}, {0}});
    // A group whose five lists all have a count of 0.
    groups.groups.push_back({"Empty", {}, {}, {}, {}, {}});
    auto& embedded = w.AddChunk(std::make_unique<EmbeddedImagesWriter>());
    embedded.images.push_back({"pt_shape_disk", 1});
    embedded.images.push_back({"pt_shape_star", -1});
    auto& pages = w.AddChunk(std::make_unique<TexturePagesWriter>());
    // Major 1 records have no word for the second value, so it is 0 there.
    pages.Add({1, major > 1 ? 2u : 0u, RedRaw(4, 2)});
    // Eight bytes for 2 x 2 pixels: format 1 takes two bytes a pixel, where RedRaw's format takes
    // four.
    pages.Add({0, 0, RawImageBlock(2, 2, 1, std::vector<uint8_t>(8, 0x1F))});
    pages.Add({1, 0, {}});
    add(major > 1 ? "textures_layers" : "textures_legacy", major > 1, w);
  }
  {
    DataFileWriter w;
    w.Header(HeaderInfo{});
    auto& groups = w.AddChunk(std::make_unique<TextureGroupsWriter>());
    groups.version = 2;
    // The group has no name at all, which differs from an empty one, and it lists page 5 in a file
    // that is given no page chunk.
    groups.groups.push_back({std::nullopt, {5}, {}, {}, {}, {}});
    auto& embedded = w.AddChunk(std::make_unique<EmbeddedImagesWriter>());
    embedded.version = 3;
    add("textures_later_versions", true, w);
  }
  CheckSeedCorpus("fuzz_texture_chunks", seeds);
}
