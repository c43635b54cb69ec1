// The SPRT and BGND writers: their byte layout, a load of the written file
// that gives every sprite and background back in both header modes, the
// malformed records the readers refuse, and the seeds of their fuzz target.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "Files/Background/Background_Class.h"
#include "Files/Background/Background_Main.h"
#include "Files/Graphics/Textures.h"
#include "Files/Graphics_API/GR_Textures.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "support/SeedCorpus.h"
#include "tests/Files/Runner/DataFile_Support.h"
#include "tools/datafile/BackgroundChunk.h"
#include "tools/datafile/SpriteChunk.h"
#include "tools/datafile/TextureChunks.h"

using namespace datafile;
using namespace datafile_test;

namespace {

// Writes sprites and backgrounds with their texture page entries into a data file and checks the
// bytes, the loaded objects and the errors for spoiled records. AddSample builds one file for both
// header modes, and LoadSample sets the global layer mode to match the header before it loads,
// because the readers take different words in each mode. The fixture clears sprites and
// backgrounds ahead of the texture tables their frames refer to. Malformed cases either change a
// record before the file is built or overwrite a word afterwards. The last test builds seed files
// with a mode byte in front.
std::string TextAt(const std::vector<uint8_t>& b, uint32_t at) { return reinterpret_cast<const char*>(&b[at]); }

// Three page entries of one 4 x 4 page.
void AddEntries(DataFileWriter& w) {
  // The three entries tile the page: two 2 x 2 squares on top and a 4 x 2 strip below. The two
  // values before the last are the full size, 2 x 2, 4 x 4 and 4 x 2, which is what a background
  // later reports as its width and height. The last value is the page, 0.
  auto& entries = w.AddChunk(std::make_unique<TexturePageEntriesWriter>());
  entries.Add({0, 0, 2, 2, 0, 0, 2, 2, 2, 2, 0});
  entries.Add({2, 0, 2, 2, 1, 1, 2, 2, 4, 4, 0});
  entries.Add({0, 2, 4, 2, 0, 0, 4, 2, 4, 2, 0});
  std::vector<uint8_t> px(4 * 4 * 4, 0xFF);
  w.AddChunk(std::make_unique<TexturePagesWriter>()).Add({0, 0, RawImageBlock(4, 4, 0, px)});
}

// A bitmap sprite without masks or an extended block. The frames are indices into the page
// entries, with -1 for a frame that has no image; the writer turns them into file offsets.
SpriteRecord Plain(const char* name, std::vector<int> frames) {
  SpriteRecord s;
  s.name = name;
  s.width = 10;
  s.height = 8;
  s.bboxLeft = 1, s.bboxRight = 8, s.bboxBottom = 6, s.bboxTop = 2;
  s.transparent = 1, s.smooth = 1, s.preload = 0;
  s.bboxMode = 2;
  s.collisionKind = 1;
  s.xOrigin = 3, s.yOrigin = 4;
  s.frames = std::move(frames);
  return s;
}

// The sample file of both modes: sprites of every kind and record form, one
// empty slot, backgrounds with and without a tileset block.
void AddSample(DataFileWriter& w, bool layers) {
  HeaderInfo h;
  h.major = layers ? 2 : 1;
  w.Header(h);
  auto& sprites = w.AddChunk(std::make_unique<SpriteChunkWriter>());
  SpriteRecord a = Plain("spr_a", {0, 1, -1});
  // One mask for each of the three frames. A row of 10 pixels packs into 2 bytes, so a mask of 8
  // rows takes 16.
  a.masks.assign(3, SpriteRecord::PackMask(10, 8, std::vector<uint8_t>(80, 1)));
  sprites.Add(a);
  sprites.AddEmpty();
  SpriteRecord b = Plain("spr_b", {2});
  // An extended block changes the record's form: the frame count word holds -1 as a marker, and
  // the block follows it.
  b.extended = SpriteExtendedBlock{};
  b.extended->playbackSpeed = 12.5f;
  b.extended->playbackSpeedType = 1;
  b.collisionKind = 2;
  b.masks.push_back(SpriteRecord::PackMask(10, 8, std::vector<uint8_t>(80, 0)));
  sprites.Add(b);
  SpriteRecord c = Plain("spr_c", {1, 0});
  // Writes 0 as the frame count and puts the real count in the next word, the third form the layer
  // mode reader has to know.
  c.countAfterRecord = true;
  sprites.Add(c);
  SpriteRecord skeleton = Plain("spr_skeleton", {});
  skeleton.extended = SpriteExtendedBlock{};
  skeleton.extended->kind = 2;
  skeleton.skeleton.json = "{}";
  skeleton.skeleton.atlas = "atlas";
  skeleton.skeleton.textures.push_back({2, 2, {1, 2, 3}});
  sprites.Add(skeleton);
  SpriteRecord vector = Plain("spr_vector", {2, 2});
  vector.extended = SpriteExtendedBlock{};
  vector.extended->kind = 1;
  vector.vectorBlock = {12, 0, 0, 0};
  sprites.Add(vector);

  auto& backgrounds = w.AddChunk(std::make_unique<BackgroundChunkWriter>());
  BackgroundRecord tiles;
  tiles.name = "bg_tiles";
  tiles.transparent = 1;
  tiles.entry = 2;
  tiles.tileWidth = 2, tiles.tileHeight = 1, tiles.borderX = 1, tiles.borderY = 0, tiles.tileColumns = 2;
  tiles.framesPerTile = 2, tiles.tileCount = 3;
  // Needs more than 32 bits, so that a reader or writer that loses the high word is caught: the
  // low word is 2 and the high word 1.
  tiles.frameTime = 0x100000002;
  // Two frames for each of three tiles, stored tile by tile: tile 0 has images 0 and 1, tile 1 has
  // 1 and 0, tile 2 has 2 and 3.
  tiles.tiles = {0, 1, 1, 0, 2, 3};
  backgrounds.Add(tiles);
  backgrounds.AddEmpty();
  BackgroundRecord old;
  old.name = "bg_old";
  // This block version is below the one the reader accepts, so the tile count of 5 must not turn
  // up in the loaded background.
  old.tilesetVersion = 1;
  old.tileCount = 5;
  old.entry = 0;
  backgrounds.Add(old);
  // The entries come after the chunks that point to them, so sprites and backgrounds name them by
  // index and the file offsets are filled in when the file is built.
  AddEntries(w);
}

class SpriteChunkLoad : public GameDataTest {
 protected:
  void TearDown() override {
    Sprite_Clear();
    Background_Clear();
    GameDataTest::TearDown();
    Texture_ResetChunks();
    GR_Texture_FreeAll();
  }
  bool LoadSample(bool layers) {
    DataFileWriter w;
    AddSample(w, layers);
    // Must agree with the header's major version, which AddSample sets to 2 for layers and 1
    // otherwise.
    g_LayerMode = layers;
    return Load(w.Build());
  }
};

}  // namespace

TEST(SpriteWriters, RecordLayout) {
  DataFileWriter w;
  AddSample(w, true);
  const auto b = w.Build();
  const size_t sprt = ChunkData(b, "SPRT");
  ASSERT_EQ(ReadU32(b, sprt), 6u);
  EXPECT_EQ(ReadU32(b, sprt + 8), 0u);  // the empty slot
  const uint32_t a = ReadU32(b, sprt + 4);
  EXPECT_EQ(TextAt(b, ReadU32(b, a)), "spr_a");
  EXPECT_EQ(ReadU32(b, a + 4), 10u);
  EXPECT_EQ(ReadU32(b, a + 16), 8u);  // bbox right before bottom and top
  // Fourteen words come before the frame count, 14 x 4 = 56. The frame offsets start at 60, so
  // with three frames the mask count is at 72 and the mask bits at 76.
  EXPECT_EQ(ReadU32(b, a + 56), 3u);
  EXPECT_EQ(ReadU32(b, a + 60), ReadU32(b, ChunkData(b, "TPAG") + 4));  // frame 0: entry 0
  EXPECT_EQ(ReadU32(b, a + 68), 0u);                                     // frame 2: none
  EXPECT_EQ(ReadU32(b, a + 72), 3u);                                     // mask count
  EXPECT_EQ(b[a + 76], 0xFF);                                            // a solid row of 10: FF C0
  EXPECT_EQ(b[a + 77], 0xC0);

  const uint32_t sb = ReadU32(b, sprt + 12);
  EXPECT_EQ(static_cast<int32_t>(ReadU32(b, sb + 56)), -1);
  // The block takes the words from 60 to 72: version, kind, speed and speed type. The frame count
  // that the marker displaced comes after them, at 76.
  EXPECT_EQ(ReadU32(b, sb + 60), 1u);  // block version
  EXPECT_EQ(ReadU32(b, sb + 64), 0u);  // kind
  float speed;
  std::memcpy(&speed, &b[sb + 68], 4);
  EXPECT_EQ(speed, 12.5f);
  EXPECT_EQ(ReadU32(b, sb + 76), 1u);  // the frame count word after the block

  const size_t bgnd = ChunkData(b, "BGND");
  const uint32_t t = ReadU32(b, bgnd + 4);
  EXPECT_EQ(TextAt(b, ReadU32(b, t)), "bg_tiles");
  EXPECT_EQ(ReadU32(b, t + 20), 2u);
  EXPECT_EQ(ReadU32(b, t + 48), 3u);
  EXPECT_EQ(ReadU32(b, t + 56), 2u);  // frame time, low word first
  EXPECT_EQ(ReadU32(b, t + 60), 1u);
  // The tile words start at 64, and 16 bytes on is word 4, the first frame of tile 2.
  EXPECT_EQ(ReadU32(b, t + 64 + 16), 2u);
}

TEST_F(SpriteChunkLoad, RoundTripInLayerMode) {
  ASSERT_TRUE(LoadSample(true)) << loader.text;
  ASSERT_EQ(Sprite_Count(), 6);
  EXPECT_FALSE(Sprite_Exists(1));
  EXPECT_STREQ(Sprite_GetName(1), "<undefined>");
  EXPECT_EQ(Sprite_FindByName("spr_b"), 2);
  // Sprite names are matched with regard to case.
  EXPECT_EQ(Sprite_FindByName("SPR_B"), -1);

  const CSprite* a = Sprite_Data(0);
  ASSERT_NE(a, nullptr);
  EXPECT_STREQ(a->m_name, "spr_a");
  // The right side follows the SPRT offset to the record and on to its name in the file image. The
  // sprite must hold its own copy of the text, not a pointer into that image.
  EXPECT_NE(a->m_name, reinterpret_cast<const char*>(file.data()) + ReadU32(file, ReadU32(file, ChunkData(file, "SPRT") + 4)));
  EXPECT_EQ(a->m_index, 0);
  EXPECT_EQ(a->m_kind, SPRITE_KIND_BITMAP);
  EXPECT_EQ(a->m_frameCount, 3);
  EXPECT_EQ(a->m_width, 10);
  EXPECT_EQ(a->m_bboxLeft, 1);
  EXPECT_EQ(a->m_bboxRight, 8);
  EXPECT_EQ(a->m_bboxBottom, 6);
  EXPECT_EQ(a->m_bboxTop, 2);
  // The last two flags come from the collision kind: 1 gives precise, and 2, as in spr_b, gives a
  // rotated rectangle.
  EXPECT_TRUE(a->m_transparent && a->m_smooth && !a->m_preload && a->m_precise && !a->m_rotatedRectangle);
  EXPECT_EQ(a->m_bboxMode, 2);
  EXPECT_EQ(a->m_xOrigin, 3);
  // The farthest corner from (3, 4) is (10, 0) and (10, 8): sqrt(65) = 8.06, rounded up.
  EXPECT_EQ(a->m_boundingRadius, 9);
  ASSERT_EQ(a->m_frameList.size(), 3u);
  const TPageEntry* e1 = a->m_frameList[1];
  ASSERT_NE(e1, nullptr);
  EXPECT_EQ(e1->fullWidth, 4);
  EXPECT_EQ(e1->tp, Texture_PageSlot(0));  // rewritten to the page's slot
  // The -1 frame is written as offset 0 and stays in the list as a null entry, so code that walks
  // the frames has to test for it.
  EXPECT_EQ(a->m_frameList[2], nullptr);
  EXPECT_EQ(a->m_rawMaskCount, 3);
  EXPECT_TRUE(a->m_separateMasks);
  ASSERT_NE(a->m_rawMasks, nullptr);
  EXPECT_EQ(a->m_rawMasks[0], 0xFF);
  // The sprite only borrows the list from the loaded data, so clearing the sprite must not free
  // it.
  EXPECT_FALSE(a->m_ownsFrameList);

  const CSprite* b = Sprite_Data(2);
  EXPECT_EQ(b->m_frameCount, 1);  // read from the word after the extended block
  EXPECT_EQ(b->m_playbackSpeed, 12.5f);
  EXPECT_EQ(b->m_playbackSpeedType, 1);
  EXPECT_TRUE(b->m_rotatedRectangle && !b->m_precise);
  EXPECT_EQ(b->m_rawMaskCount, 1);
  EXPECT_TRUE(b->m_separateMasks);  // one mask, one frame

  const CSprite* c = Sprite_Data(3);
  EXPECT_EQ(c->m_frameCount, 2);  // a count of 0 in the record: the word after it
  EXPECT_EQ(c->m_rawMaskCount, 0);
  EXPECT_EQ(c->m_rawMasks, nullptr);
  EXPECT_FALSE(c->m_separateMasks);

  const CSprite* skeleton = Sprite_Data(4);
  EXPECT_EQ(skeleton->m_kind, SPRITE_KIND_SKELETON);
  // The record lists no frames; a skeleton sprite gets a fixed frame count instead.
  EXPECT_EQ(skeleton->m_frameCount, SPRITE_SKELETON_FRAMES);
  // The sample's texts do not make a usable skeleton. That is reported in the debug output, but
  // the sprite stays and the load goes on.
  EXPECT_NE(debug.text.find("Spine Error Detected: spr_skeleton - "), std::string::npos) << debug.text;
  EXPECT_NE(debug.text.find(std::string(77, '!') + "\n" + std::string(77, '!') + "\n"), std::string::npos);

  const CSprite* vector = Sprite_Data(5);
  EXPECT_EQ(vector->m_kind, SPRITE_KIND_VECTOR);
  EXPECT_EQ(vector->m_frameList.size(), 2u);  // vector version 8 carries a frame list
  EXPECT_TRUE(vector->m_vectorLoading);

  ASSERT_EQ(Background_Count(), 3);
  EXPECT_FALSE(Background_Exists(1));
  const CBackground* t = Background_Data(0);
  EXPECT_EQ(t->GetWidth(), 4);  // the entry's full size
  EXPECT_EQ(t->GetHeight(), 2);
  EXPECT_TRUE(t->GetTransparent() && !t->GetSmooth() && t->GetPreload());
  EXPECT_EQ(t->m_tileWidth, 2);
  EXPECT_EQ(t->m_borderX, 1);
  EXPECT_EQ(t->m_tileColumns, 2);
  EXPECT_EQ(t->m_tileCount, 3);
  EXPECT_EQ(t->m_frameTime, 0x100000002);
  // Frame 1 of tile 2 is word 1 + 2 x 2 = 5, which holds 3. In the same way frame 0 of tile 1 is
  // word 2, which holds 1. Tile 3 is past the count of three and gives -1.
  EXPECT_EQ(t->GetTileImage(2, 1), 3);  // word f + frames per tile x t
  EXPECT_EQ(t->GetTileImage(1, 0), 1);
  EXPECT_EQ(t->GetTileImage(3, 0), -1);
  // The texture handle is the address of the page entry itself, turned into an integer.
  EXPECT_EQ(t->GetTexture(), reinterpret_cast<intptr_t>(t->m_entry));
  const CBackground* old = Background_Data(2);
  EXPECT_EQ(old->m_tileCount, 0);  // a block version below 2 is not read
  // The image word lies before the tileset block, so the size is still known when the block is
  // passed over; entry 0 is 2 wide.
  EXPECT_EQ(old->GetWidth(), 2);
  EXPECT_STREQ(Background_GetName(2), "bg_old");
}

TEST_F(SpriteChunkLoad, LegacyModeReadsNoLayerWords) {
  ASSERT_TRUE(LoadSample(false)) << loader.text;
  EXPECT_EQ(Sprite_Data(0)->m_frameCount, 3);
  // The extended block of kind 0 carries no frame count word in legacy mode:
  // the count stays 0 and the next word is the mask count.
  const CSprite* b = Sprite_Data(2);
  EXPECT_EQ(b->m_frameCount, 0);
  EXPECT_EQ(b->m_rawMaskCount, 1);
  // The file says 12.5, but legacy mode does not take the speed from the block, so the default of
  // 30 stays.
  EXPECT_EQ(b->m_playbackSpeed, 30.0f);
  EXPECT_EQ(Sprite_Data(3)->m_frameCount, 2);  // no count word in legacy mode
  // The tileset block is not read in legacy mode either, while the image before it is, hence a
  // width of 4 and no tiles.
  EXPECT_EQ(Background_Data(0)->m_tileCount, 0);
  EXPECT_EQ(Background_Data(0)->GetWidth(), 4);
}

TEST_F(SpriteChunkLoad, InitTexturesLeavesDataFileFramesOnTheirPages) {
  ASSERT_TRUE(LoadSample(true)) << loader.text;
  Sprite_InitTextures();
  Background_InitTextures();
  const CSprite* a = Sprite_Data(0);
  // The frames are on a loaded texture page already, so the init calls must neither make separate
  // textures nor take ownership of the page entries.
  EXPECT_TRUE(a->m_textures.empty());
  EXPECT_FALSE(a->m_ownsFrameList);
  EXPECT_EQ(Background_Data(0)->m_textureSlot, -1);
  EXPECT_FALSE(Background_Data(0)->m_ownsEntry);
}

TEST_F(SpriteChunkLoad, BackgroundNamesAreFoundExactlyAtTheLowestIndex) {
  DataFileWriter w;
  HeaderInfo h;
  h.major = 2;
  w.Header(h);
  auto& backgrounds = w.AddChunk(std::make_unique<BackgroundChunkWriter>());
  for (const char* name : {"Sky", "sky", "Sky"}) {
    BackgroundRecord b;
    b.name = name;
    backgrounds.Add(b);
  }
  g_LayerMode = true;
  ASSERT_TRUE(Load(w.Build())) << release.text;
  EXPECT_EQ(Background_FindByName("Sky"), 0);
  EXPECT_EQ(Background_FindByName("sky"), 1);
  EXPECT_EQ(Background_FindByName("SKY"), -1);
  EXPECT_TRUE(Background_Delete(0));
  // Deleting leaves a gap and does not move the others, so the second "Sky" is found at its old
  // index 2.
  EXPECT_EQ(Background_FindByName("Sky"), 2);
  EXPECT_EQ(Background_GetWidth(1), 0);  // no image entry
}

// Records that do not fit the file fail the load with a text naming them.
TEST_F(SpriteChunkLoad, MalformedRecordsFailTheLoad) {
  struct Case {
    const char* what;
    // Runs on the records before the file is built and may be null when the plain records will do.
    std::function<void(SpriteRecord&, BackgroundRecord&)> spoil;
    std::function<void(std::vector<uint8_t>&)> patch;  // on the built file
    const char* text;
  };
  // Overwrites one word of the first sprite's record. Word 14 is the frame count at byte 56 and
  // word 15 the first frame's offset; with a single frame, word 16 is the mask count. Words 21 and
  // 25 fall in the skeleton block of an extended record.
  auto spriteWord = [](std::vector<uint8_t>& b, size_t word, uint32_t v) {
    WriteU32(b, ReadU32(b, ChunkData(b, "SPRT") + 4) + 4 * word, v);
  };
  // The same for the first background: word 4 is the image offset at byte 16 and word 12 the tile
  // count at byte 48.
  auto backgroundWord = [](std::vector<uint8_t>& b, size_t word, uint32_t v) {
    WriteU32(b, ReadU32(b, ChunkData(b, "BGND") + 4) + 4 * word, v);
  };
  // The values aim at sums that could wrap. 0x40000000 frame offsets of 4 bytes are 2 to the 32nd,
  // 0 in 32 bits, and 0xFFFFFFF0 is only 16 short of that limit. The negative frame count is -7
  // because -1 would mean an extended block. A mask of 64 x 64 takes 8 x 64 = 512 bytes, so 1000
  // of them need 512000, far more than the file has.
  const std::vector<Case> cases = {
      {"frame count past the file", nullptr, [&](auto& b) { spriteWord(b, 14, 0x40000000); }, "sprite 0's 1073741824 frames do not fit the file"},
      {"negative frame count", nullptr, [&](auto& b) { spriteWord(b, 14, static_cast<uint32_t>(-7)); }, "sprite 0 has a negative frame count (-7)"},
      {"entry outside the file", nullptr, [&](auto& b) { spriteWord(b, 15, 0xFFFFFFF0u); }, "sprite 0's frame 0 lies outside the file"},
      {"masks past the file", [](SpriteRecord& s, BackgroundRecord&) { s.width = 64; s.height = 64; }, [&](auto& b) { spriteWord(b, 16, 1000); }, "sprite 0's 1000 masks do not fit the file"},
      {"negative mask count", nullptr, [&](auto& b) { spriteWord(b, 16, static_cast<uint32_t>(-1)); }, "sprite 0 has a negative mask count (-1)"},
      {"skeleton texts past the file",
       [](SpriteRecord& s, BackgroundRecord&) {
         s.extended = SpriteExtendedBlock{};
         // Kind 2 makes the reader take the skeleton block, where the patched word lies.
         s.extended->kind = 2;
         s.skeleton.json = "{}";
       },
       [&](auto& b) { spriteWord(b, 21, 0x7FFFFFFF); }, "sprite 0's skeleton block runs past the end of the file"},
      {"skeleton texture past the file",
       [](SpriteRecord& s, BackgroundRecord&) {
         s.extended = SpriteExtendedBlock{};
         s.extended->kind = 2;
         s.skeleton.textures.push_back({1, 1, {7}});
       },
       [&](auto& b) { spriteWord(b, 25, 0x10000000); }, "sprite 0's skeleton block runs past the end of the file"},
      {"tile table past the file", nullptr, [&](auto& b) { backgroundWord(b, 12, 0x01000000); }, "background 0's tile table does not fit the file"},
      {"negative tile count", nullptr, [&](auto& b) { backgroundWord(b, 12, static_cast<uint32_t>(-2)); }, "background 0's tile table does not fit the file"},
      {"background image outside the file", nullptr, [&](auto& b) { backgroundWord(b, 4, 0xFFFFFFF0u); }, "background 0's image lies outside the file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The fixture has already been set up once when the loop starts, so each case tears down first
    // and then sets up again.
    TearDown();
    SetUp();
    DataFileWriter w;
    HeaderInfo h;
    h.major = 2;
    w.Header(h);
    // Exactly one frame, since the word numbers of the mask cases depend on it.
    SpriteRecord s = Plain("s", {0});
    BackgroundRecord bg;
    bg.name = "b";
    bg.framesPerTile = 1;
    bg.tileCount = 1;
    bg.tiles = {0};
    if (c.spoil) c.spoil(s, bg);
    w.AddChunk(std::make_unique<SpriteChunkWriter>()).Add(s);
    w.AddChunk(std::make_unique<BackgroundChunkWriter>()).Add(bg);
    AddEntries(w);
    std::vector<uint8_t> bytes = w.Build();
    c.patch(bytes);
    g_LayerMode = true;
    EXPECT_FALSE(Load(bytes));
    // Looks for the text within the output, so the prefix before it does not matter here.
    EXPECT_NE(release.text.find(c.text), std::string::npos) << release.text;
  }
}

// The seed corpus of the SPRT/BGND fuzz target: byte 0 is layer mode (bit 7),
// the rest a file the writer builds.
TEST(SpriteWriters, SeedCorpus) {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
  for (bool layers : {false, true}) {
    DataFileWriter w;
    AddSample(w, layers);
    std::vector<uint8_t> bytes = w.Build();
    // The mode byte goes in after the build, because the offsets in the file count from the file's
    // own first byte. A reader of the seed has to strip this byte before it loads the rest.
    bytes.insert(bytes.begin(), layers ? 0x80 : 0x00);
    seeds.emplace_back(layers ? "sprites_layers" : "sprites_legacy", std::move(bytes));
  }
  {
    DataFileWriter w;
    HeaderInfo h;
    h.major = 2;
    w.Header(h);
    auto& sprites = w.AddChunk(std::make_unique<SpriteChunkWriter>());
    SpriteRecord v1 = Plain("skeleton_v1", {});
    v1.extended = SpriteExtendedBlock{};
    // Forms that the common sample lacks: a version 2 block with sequence data, and below it
    // skeleton version 1.
    v1.extended->version = 2;
    v1.extended->kind = 2;
    v1.extended->sequence = std::vector<uint8_t>{1, 2, 3, 4};
    v1.skeleton.version = 1;
    v1.skeleton.json = "{\"a\":1}";
    v1.skeleton.textures.push_back({4, 4, {0x89, 'P', 'N', 'G'}});
    sprites.Add(v1);
    SpriteRecord old = Plain("vector_v4", {});
    old.extended = SpriteExtendedBlock{};
    old.extended->kind = 1;
    // An older vector version, written with an empty frame list, beside the default version of the
    // common sample, which has two frames.
    old.vectorVersion = 4;
    sprites.Add(old);
    auto& backgrounds = w.AddChunk(std::make_unique<BackgroundChunkWriter>());
    BackgroundRecord big;
    big.name = "one_tile";
    big.framesPerTile = 1;
    big.tileCount = 1;
    big.tiles = {9};
    backgrounds.Add(big);
    AddEntries(w);
    std::vector<uint8_t> bytes = w.Build();
    // This seed is built with major version 2, so its mode byte has the layer bit set.
    bytes.insert(bytes.begin(), 0x80);
    seeds.emplace_back("sprites_skeleton_sequence", std::move(bytes));
  }
  CheckSeedCorpus("fuzz_sprite_background", seeds);
}
