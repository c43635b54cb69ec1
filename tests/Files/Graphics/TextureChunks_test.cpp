// Loading the texture chunks from files the writer builds: page entries become
// slots, groups remap whatever the chunk order, embedded images are found by
// name, and malformed chunks are refused without reading outside the file.
#include <gtest/gtest.h>

#include "Files/Graphics/DrawState.h"
#include "Files/Graphics/Textures.h"
#include "Files/Graphics_API/GR_PrimitiveBuilder.h"
#include "Files/Graphics_API/GR_VertexBatch.h"
#include "Files/Graphics_API/GR_Textures.h"
#include "Files/Sprite/SpriteSkeleton.h"
#include "Files/Sprite/Sprite_Main.h"
#include "tests/Files/Animation/SkeletonFixture.h"
#include "tools/datafile/SpriteChunk.h"
#include "tests/Files/Runner/DataFile_Support.h"
#include "tools/datafile/TextureChunks.h"

using namespace datafile;
using namespace datafile_test;

namespace {

std::vector<uint8_t> Raw(uint32_t w, uint32_t h, uint8_t fill = 0x7F) {
  return RawImageBlock(w, h, 0, std::vector<uint8_t>(size_t{w} * h * 4, fill));
}

class TextureChunks : public GameDataTest {
 protected:
  void SetUp() override {
    GameDataTest::SetUp();
  }
  void TearDown() override {
    GameDataTest::TearDown();
    Sprite_Clear();
    GR_Texture_FreeAll();
  }

  // A file of the chunks, in the order named by `order` ("TXTR", "TPAG", "TGIN", "EMBI").
  std::vector<uint8_t> Build(const std::vector<std::string>& order, const TextureGroupRecord& group,
                             const std::vector<TPageEntryRecord>& entries, int pages = 2,
                             bool skeletonSprite = false) {
    DataFileWriter w;
    w.Header(HeaderInfo{});
    if (skeletonSprite) {
      // Sprite 7: a skeleton whose atlas has three pages.
      auto& sprites = w.AddChunk(std::make_unique<SpriteChunkWriter>());
      for (int i = 0; i < 7; ++i) sprites.AddEmpty();
      SpriteRecord s;
      s.name = "spr_skeleton";
      s.extended = SpriteExtendedBlock{};
      s.extended->kind = 2;
      s.skeleton.json = skeletontest::Json();
      s.skeleton.atlas = skeletontest::Atlas(3);
      s.skeleton.textures.push_back({8, 4, skeletontest::PagePng()});
      sprites.Add(s);
    }
    for (const std::string& tag : order) {
      if (tag == "TXTR") {
        auto& c = w.AddChunk(std::make_unique<TexturePagesWriter>());
        for (int i = 0; i < pages; ++i) c.Add({1, 0, Raw(4, 4)});
      } else if (tag == "TPAG") {
        auto& c = w.AddChunk(std::make_unique<TexturePageEntriesWriter>());
        for (const auto& e : entries) c.Add(e);
      } else if (tag == "TGIN") {
        w.AddChunk(std::make_unique<TextureGroupsWriter>()).groups.push_back(group);
      } else if (tag == "EMBI") {
        auto& c = w.AddChunk(std::make_unique<EmbeddedImagesWriter>());
        for (const char* name : {"pt_shape_pixel", "pt_shape_disk", "pt_shape_square"}) c.images.push_back({name, 0});
      }
    }
    return w.Build();
  }
};

}  // namespace

TEST_F(TextureChunks, GroupsAndEntriesBecomeSlotsWhateverTheChunkOrder) {
  // Occupy slots first so that page numbers and slots differ.
  const uint32_t px = 0xFFFFFFFFu;
  const int taken[3] = {GR_Texture_CreateFromPixels(1, 1, reinterpret_cast<const uint8_t*>(&px), 4),
                        GR_Texture_CreateFromPixels(1, 1, reinterpret_cast<const uint8_t*>(&px), 4),
                        GR_Texture_CreateFromPixels(1, 1, reinterpret_cast<const uint8_t*>(&px), 4)};
  ASSERT_EQ(taken[2], 2);
  const TextureGroupRecord group{"Atlas", {1, 0, 5}, {}, {7}, {}, {}};
  const std::vector<std::vector<std::string>> orders = {
      {"TPAG", "TGIN", "TXTR"}, {"TXTR", "TPAG", "TGIN"}, {"TGIN", "TXTR", "TPAG"}};
  for (const auto& order : orders) {
    SCOPED_TRACE(order[0] + " " + order[1] + " " + order[2]);
    Sprite_Clear();
    ASSERT_TRUE(Load(Build(order, group, {{0, 0, 4, 4, 0, 0, 4, 4, 4, 4, 1}}, 2, true))) << release.text << debug.text;
    ASSERT_EQ(Sprite_SkeletonAtlasPageCount(7), 3) << debug.text;
    const int s0 = Texture_PageSlot(0), s1 = Texture_PageSlot(1);
    EXPECT_GE(s0, 3);
    EXPECT_GE(s1, 3);
    const TextureGroup* g = TextureGroup_FindByName("Atlas");
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->textureCount, 6);  // three pages of the list and the skeleton's three atlas pages
    EXPECT_EQ(g->textures[0], s1);
    EXPECT_EQ(g->textures[1], s0);
    EXPECT_EQ(g->textures[2], 5);  // not a page number: kept
    for (int n = 0; n < 3; ++n)  // atlas slots untouched
      EXPECT_EQ(g->textures[3 + n], Sprite_SkeletonAtlasPageTexture(7, n)) << n;
    EXPECT_EQ(TextureGroup_FindByTexture(s0), g);
    const size_t tpag = ChunkData(file, "TPAG");
    EXPECT_EQ(static_cast<int16_t>(file[ReadU32(file, tpag + 4) + 20] | file[ReadU32(file, tpag + 4) + 21] << 8), s1);
  }
  EXPECT_EQ(TextureGroup_FindByName("atlas"), nullptr);  // case-sensitive
  EXPECT_EQ(TextureGroup_FindByName(nullptr), nullptr);
  for (int s : taken) GR_Texture_Free(s);
}

TEST_F(TextureChunks, EntryNamingAMissingPageKeepsItsNumber) {
  const std::vector<TPageEntryRecord> entries = {{0, 0, 4, 4, 0, 0, 4, 4, 4, 4, 2}, {0, 0, 4, 4, 0, 0, 4, 4, 4, 4, -1}};
  ASSERT_TRUE(Load(Build({"TPAG", "TXTR"}, {}, entries)));
  EXPECT_EQ(release.text, "what!!!!\nwhat!!!!\n");
  const size_t tpag = ChunkData(file, "TPAG");
  EXPECT_EQ(file[ReadU32(file, tpag + 4) + 20], 2);
  EXPECT_EQ(file[ReadU32(file, tpag + 8) + 20], 0xFF);
}

TEST_F(TextureChunks, EmbeddedImagesByNameOrSubstring) {
  ASSERT_TRUE(Load(Build({"TPAG", "EMBI", "TXTR"}, {}, {{0, 0, 4, 4, 0, 0, 4, 4, 4, 4, 0}})));
  ASSERT_EQ(EmbeddedImage_Count(), 3);
  const EmbeddedImage* disk = EmbeddedImage_Find("disk", true);
  ASSERT_NE(disk, nullptr);
  EXPECT_STREQ(disk->name, "pt_shape_disk");
  EXPECT_EQ(disk->entry->tp, Texture_PageSlot(0));
  EXPECT_EQ(EmbeddedImage_Find("disk", false), nullptr);
  EXPECT_EQ(EmbeddedImage_Find("pt_shape_", true), EmbeddedImage_Find("pt_shape_pixel", false));
  EXPECT_EQ(EmbeddedImage_Find(nullptr, true), nullptr);
}

TEST_F(TextureChunks, LaterVersionsAreIgnoredAndTheLoadGoesOn) {
  DataFileWriter w;
  w.Header(HeaderInfo{});
  auto& groups = w.AddChunk(std::make_unique<TextureGroupsWriter>());
  groups.version = 2;
  groups.groups.push_back({"Default", {0}, {}, {}, {}, {}});
  auto& embedded = w.AddChunk(std::make_unique<EmbeddedImagesWriter>());
  embedded.version = 2;
  embedded.images.push_back({"pt_shape_disk", -1});
  ASSERT_TRUE(Load(w.Build())) << release.text;
  EXPECT_EQ(TextureGroup_Count(), 0);
  EXPECT_EQ(EmbeddedImage_Count(), 0);
}

// Each case corrupts one word of a well-formed file; the load fails with a
// clear text and nothing is read outside the file.
TEST_F(TextureChunks, MalformedChunksFailTheLoad) {
  struct Case {
    const char* name;
    const char* tag;
    size_t word;       // word index inside the chunk's data
    uint32_t value;
    const char* text;  // part of the failure text
  } cases[] = {
      {"page count", "TXTR", 0, 0x40000000u, "fewer pages"},
      {"page record", "TXTR", 1, 0xFFFFFFF0u, "record"},
      {"entry count", "TPAG", 0, 1000, "fewer entries"},
      {"group count", "TGIN", 1, 1000, "fewer groups"},
      {"group record", "TGIN", 2, 0xFFFFFF00u, "record"},
      {"image count", "EMBI", 1, 1000, "fewer images"},
      {"image name", "EMBI", 2, 0xFFFFFF00u, "name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameDataTest::TearDown();
    GameDataTest::SetUp();
    auto bytes = Build({"TPAG", "TGIN", "EMBI", "TXTR"}, {"Default", {0}, {}, {}, {}, {}},
                       {{0, 0, 4, 4, 0, 0, 4, 4, 4, 4, 0}});
    WriteU32(bytes, ChunkData(bytes, c.tag) + 4 * c.word, c.value);
    EXPECT_FALSE(Load(bytes));
    EXPECT_NE(release.text.find(c.text), std::string::npos) << release.text;
  }
}

TEST_F(TextureChunks, APageImageIsBoundedByItsOwnBytes) {
  // Page 0 is a 'RAW ' block whose header claims 8 x 8 pixels but which holds
  // only 4 x 4; the next page's bytes follow it inside the chunk.
  DataFileWriter w;
  w.Header(HeaderInfo{});
  auto& pages = w.AddChunk(std::make_unique<TexturePagesWriter>());
  std::vector<uint8_t> liar = Raw(4, 4);
  liar[4] = 8;
  liar[8] = 8;
  pages.Add({1, 0, liar});
  pages.Add({1, 0, Raw(16, 16)});
  ASSERT_TRUE(Load(w.Build()));
  EXPECT_EQ(Texture_PageSlot(0), -1);
  EXPECT_NE(release.text.find("RAW image of 8 x 8"), std::string::npos) << release.text;
  EXPECT_NE(GR_Texture_Get(Texture_PageSlot(1)), nullptr);
}

TEST_F(TextureChunks, TextureHandlesNameOnlyTheLoadedEntries) {
  ASSERT_TRUE(Load(Build({"TPAG", "EMBI", "TXTR"}, {}, {{0, 0, 4, 4, 0, 0, 4, 4, 4, 4, 0}, {0, 0, 2, 2, 0, 0, 2, 2, 2, 2, 1}})));
  const size_t tpag = ChunkData(file, "TPAG");
  std::vector<TPageEntry*> entries;
  for (size_t i = 0; i < 2; ++i)
    entries.push_back(reinterpret_cast<TPageEntry*>(file.data() + ReadU32(file, tpag + 4 + 4 * i)));
  for (TPageEntry* e : entries) {
    EXPECT_EQ(TexturePage_EntryFromHandle(reinterpret_cast<intptr_t>(e)), e);
    EXPECT_EQ(TexturePage_EntryFromHandle(reinterpret_cast<intptr_t>(e) + 1), nullptr);  // inside an entry
  }
  const EmbeddedImage* disk = EmbeddedImage_Find("disk", true);
  ASSERT_NE(disk, nullptr);
  EXPECT_EQ(TexturePage_EntryFromHandle(reinterpret_cast<intptr_t>(disk->entry)), disk->entry);
  // Slot numbers, -1 and addresses of anything else name no entry (and are never read).
  int local = 0;
  for (intptr_t other : {intptr_t{-1}, intptr_t{0}, intptr_t{3}, reinterpret_cast<intptr_t>(&local),
                         reinterpret_cast<intptr_t>(file.data())})
    EXPECT_EQ(TexturePage_EntryFromHandle(other), nullptr) << other;
  // A new file forgets the old entries.
  Texture_ResetChunks();
  EXPECT_EQ(TexturePage_EntryFromHandle(reinterpret_cast<intptr_t>(entries[0])), nullptr);
}

TEST_F(TextureChunks, PrimitivesBegunWithAnEntryMapOntoItsRectangle) {
  // A 4 x 4 page; the entry's stored image is the 2 x 2 texels at (1, 2).
  ASSERT_TRUE(Load(Build({"TXTR", "TPAG"}, {}, {{1, 2, 2, 2, 0, 0, 2, 2, 2, 2, 0}}, 1)));
  const size_t tpag = ChunkData(file, "TPAG");
  const auto handle = reinterpret_cast<intptr_t>(file.data() + ReadU32(file, tpag + 4));
  // Without a device the batch only gathers: the vertices stay in its staging array.
  Draw_PrimitiveBegin(PR_LINELIST, handle);
  Draw_VertexTexture(0, 0, 0, 0);
  Draw_VertexTexture(1, 1, 1, 1);
  Draw_PrimitiveEnd();
  ASSERT_EQ(g_GRBatch.count, 2);
  EXPECT_EQ(g_GRBatch.texture, GR_Texture_Get(Texture_PageSlot(0)));
  const auto* v2 = reinterpret_cast<const GR_Vertex24*>(g_GRBatch.staging);
  EXPECT_EQ(v2[0].u, 0.25f);
  EXPECT_EQ(v2[0].v, 0.5f);
  EXPECT_EQ(v2[1].u, 0.75f);
  EXPECT_EQ(v2[1].v, 1.0f);

  GR_Prim_Begin(PR_LINELIST, handle);
  GR_Prim_VertexTexture(0, 0, 0, 0, 0);
  GR_Prim_VertexTexture(1, 1, 1, 1, 1);
  GR_Prim_End();
  ASSERT_EQ(g_GRBatch.count, 2);
  EXPECT_EQ(g_GRBatch.format, 36);
  const auto* v3 = reinterpret_cast<const GR_Vertex36*>(g_GRBatch.staging);
  EXPECT_EQ(v3[0].u, 0.25f);
  EXPECT_EQ(v3[1].u, 0.75f);
  EXPECT_EQ(v3[1].v, 1.0f);
  GR_VertexBatch_Shutdown();
  Draw_InitState();
}
