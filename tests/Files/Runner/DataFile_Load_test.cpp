// The container, the header and the chunk dispatch, read back from files the
// writer builds.
#include <cstring>

#include "Files/Code/GC.h"
#include "Files/Javascript/Javascript_Object.h"
#include "Files/Room/Room_Main.h"
#include "Files/Runner/GameHeader.h"
#include "tools/datafile/ObjectChunk.h"
#include "tools/datafile/RoomChunk.h"
#include "tests/Files/Runner/DataFile_Support.h"

using namespace datafile;
using namespace datafile_test;

namespace {

// Fills a header with a different, recognisable value in each field, so that a field read from the
// wrong offset shows up as a wrong value. The major version is left at the HeaderInfo default. The
// writer is returned, but the tests mostly ignore it and go on adding chunks to the same object
// before they call Build.
DataFileWriter& Basic(DataFileWriter& w, uint8_t version = 17, const char* tag = "GEN8") {
  HeaderInfo h;
  h.tag = tag;
  h.bytecodeVersion = version;
  h.projectName = "Clicker";
  h.displayName = "The Line";
  h.configName = "Release";
  h.gameId = 4242;
  h.windowWidth = 1280;
  h.windowHeight = 720;
  h.optionFlags = OPTION_FULLSCREEN | OPTION_SCRIPT_OBJECT_LIBRARY;
  // Bits 57 and 2 are set, one in each 32-bit half, so a reader that drops or swaps a half cannot
  // produce the expected value.
  h.optionFlags2 = 0x0200000000000004LL;
  h.steamAppId = 480;
  // The ids are out of order on purpose: a list that came back sorted, or as plain positions,
  // would fail the checks.
  h.roomOrder = {3, 1, 2};
  h.gameSpeed = 30.0f;
  w.Header(h);
  return w;
}

}  // namespace

TEST_F(GameDataTest, HeaderFieldsReadBackForEveryVersion) {
  struct Case {
    uint8_t v;
    // Each flag says whether the field is expected to be read at that version. Going down the
    // table, the window size starts at 8, the display name at 10, the second flags at 12, the
    // Steam id at 13 and the game speed at 14.
    bool hasWindow, hasDisplay, hasFlags2, hasSteam, hasSpeed;
  };
  const Case cases[] = {
      {7, false, false, false, false, false}, {8, true, false, false, false, false},
      {9, true, false, false, false, false},  {10, true, true, false, false, false},
      {11, true, true, false, false, false},  {12, true, true, true, false, false},
      {13, true, true, true, true, false},    {14, true, true, true, true, true},
      {15, true, true, true, true, true},     {17, true, true, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.v));
    // The fixture's SetUp and TearDown are called by hand so that each version starts from fresh
    // globals. GoogleTest also runs them around the whole test body, so both must stand being run
    // repeatedly.
    SetUp();
    DataFileWriter w;
    Basic(w, c.v);
    ASSERT_TRUE(Load(w.Build()));
    EXPECT_TRUE(prepassOk);
    EXPECT_EQ(g_BytecodeVersion, c.v);
    EXPECT_EQ(g_NewCodeFormat, c.v >= 15);
    EXPECT_EQ(g_LayerMode, c.v >= 8);  // a version 7 room order overlays the major version
    EXPECT_EQ(g_GameId, 4242u);
    EXPECT_STREQ(g_ConfigName, "Release");
    EXPECT_EQ(g_InitialWindowWidth, c.hasWindow ? 1280u : 0u);
    EXPECT_EQ(g_ScriptObjectLibrary, c.hasWindow);
    if (c.hasDisplay) EXPECT_STREQ(g_GameDisplayName, "The Line");
    else EXPECT_EQ(g_GameDisplayName, nullptr);
    // An absent second flags field reads as -1, not as 0 like the window width and the Steam id.
    EXPECT_EQ(g_GameOptionFlags2, c.hasFlags2 ? 0x0200000000000004LL : -1);
    EXPECT_EQ(g_SteamAppId, c.hasSteam ? 480u : 0u);
    // The list comes back as raw bytes with four to an entry, so entry n starts at list[4 * n].
    // The ids are all below 256, which makes the low byte of each little-endian entry enough to
    // compare.
    const uint8_t* list = nullptr;
    uint32_t count = 0;
    ASSERT_TRUE(GameHeader_RoomOrder(g_GameData.header, g_GameData.headerLength, &list, &count));
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(list[0], 3);
    EXPECT_EQ(list[4], 1);
    EXPECT_EQ(list[8], 2);
    float fps = 0;
    if (c.hasSpeed) {
      ASSERT_TRUE(GameHeader_GameSpeed(g_GameData.header, g_GameData.headerLength, &fps));
      EXPECT_EQ(fps, 30.0f);
    }
    if (c.v >= 8) EXPECT_STREQ(g_GameProjectName, "Clicker");
    else EXPECT_EQ(g_GameProjectName, nullptr);
    TearDown();
  }
}

// Covers what the header decides beyond plain fields: a major version of 1 turns the layer mode
// off, a missing configuration name gives "Default", and the inAWindow switch overrides the file's
// fullscreen option.
TEST_F(GameDataTest, HeaderSwitchesAndFlags) {
  DataFileWriter w;
  HeaderInfo h;
  h.major = 1;
  h.configName.reset();
  h.optionFlags = OPTION_FULLSCREEN | OPTION_NO_EXTERNAL_CALLS;
  h.debug = 1;
  w.Header(h);
  // Must be set before Load, because the fullscreen bit is taken out of the flags while the header
  // is being read.
  g_GameDataSwitches.inAWindow = true;
  ASSERT_TRUE(Load(w.Build()));
  EXPECT_FALSE(g_LayerMode);
  EXPECT_FALSE(g_ScriptObjectLibrary);
  EXPECT_TRUE(g_DebugMode);
  EXPECT_TRUE(g_ExternalCallsRestricted);
  EXPECT_STREQ(g_ConfigName, "Default");
  EXPECT_EQ(g_GameOptionFlags & OPTION_FULLSCREEN, 0u);
  // Matching both lines as one string also proves their order and that nothing is logged between
  // them.
  EXPECT_NE(loader.text.find("Get Header Information\nInitTSLFunctions\n"), std::string::npos);
}

// Runs the two passes separately to look at the state in between. The generation is 800 after the
// first pass whatever the tag is; only the full pass lowers it to 700 for the tags other than
// GEN8.
TEST_F(GameDataTest, HeaderGenerationFollowsTheTag) {
  for (const char* tag : {"GEN8", "GEN7", "GENL"}) {
    SCOPED_TRACE(tag);
    SetUp();
    DataFileWriter w;
    Basic(w, 17, tag);
    // The bytes are kept in the fixture's member because the loaded header points into them, so
    // they must outlive both passes.
    file = w.Build();
    ASSERT_TRUE(GameData_Prepass(file.data(), file.size()));
    EXPECT_EQ(g_HeaderGeneration, 800);
    ASSERT_TRUE(GameData_ProcessChunks(file.data(), file.size()));
    EXPECT_EQ(g_HeaderGeneration, std::string(tag) == "GEN8" ? 800 : 700);
    TearDown();
  }
}

TEST_F(GameDataTest, EveryChunkIsLoggedAndKnownOnesDispatch) {
  DataFileWriter w;
  Basic(w);
  w.Globals({4, 7});
  w.GameEnd({9});
  w.AddRawChunk("DAFL", {1, 2, 3, 4});
  ASSERT_TRUE(Load(w.Build()));
  EXPECT_NE(loader.text.find("initialise everything!\n"), std::string::npos);
  EXPECT_NE(loader.text.find("Process Chunk: GEN8   "), std::string::npos);
  // Twelve bytes are the count word plus two ids of four bytes each. The GEN8 and STRG lines are
  // matched without a length, since theirs depends on the header and the texts.
  EXPECT_NE(loader.text.find("Process Chunk: GLOB   12\n"), std::string::npos);
  EXPECT_NE(loader.text.find("Process Chunk: DAFL   4\n"), std::string::npos);
  EXPECT_NE(loader.text.find("Process Chunk: STRG   "), std::string::npos);
  ASSERT_EQ(g_GameData.globalInitCount, 2u);
  int32_t id = 0;
  EXPECT_TRUE(GameData_GlobalInitId(1, &id));
  EXPECT_EQ(id, 7);
  // Index 2 is one past the last of the two ids and must be refused.
  EXPECT_FALSE(GameData_GlobalInitId(2, &id));
  ASSERT_EQ(g_GameData.gameEndCount, 1u);
  EXPECT_TRUE(GameData_GameEndId(0, &id));
  EXPECT_EQ(id, 9);
}

TEST_F(GameDataTest, UnknownChunkFailsTheLoadButTheWalkGoesOn) {
  DataFileWriter w;
  Basic(w);
  w.AddRawChunk("ZZZZ", {0, 0, 0, 0});
  w.GameEnd({9});
  EXPECT_FALSE(Load(w.Build()));
  // The message prints the tag as a number too, with its first character in the lowest byte: four
  // times 0x5A gives 0x5A5A5A5A, or 1515870810.
  const uint32_t tag = 'Z' | 'Z' << 8 | 'Z' << 16 | uint32_t('Z') << 24;
  EXPECT_NE(release.text.find("unknown Chunk ZZZZ:" + std::to_string(int(tag)) + "\n"), std::string::npos);
  EXPECT_EQ(g_GameData.gameEndCount, 1u);  // read after the unknown chunk
}

TEST_F(GameDataTest, StartUpReportsAFailedLoad) {
  DataFileWriter w;
  Basic(w);
  w.AddRawChunk("ZZZZ", {0, 0, 0, 0});
  file = w.Build();
  // The first pass accepts the file in spite of the unknown chunk, and it has to run first: the
  // start-up load takes no arguments and works on the block handed over here.
  ASSERT_TRUE(GameData_Prepass(file.data(), file.size()));
  EXPECT_FALSE(GameData_LoadForStartUp());
  EXPECT_NE(release.text.find("unknown Chunk ZZZZ:"), std::string::npos);
  EXPECT_NE(release.text.find("Failed to load the game\n"), std::string::npos);
}

TEST_F(GameDataTest, EmptyChunksAreSkippedWithoutTheirHandler) {
  DataFileWriter w;
  Basic(w);
  w.PlaceStrings();
  w.AddRawChunk("ZZZZ", {});  // an unknown tag, but empty: no handler, no failure
  w.AddRawChunk("GLOB", {});  // its handler would refuse an empty list
  ASSERT_TRUE(Load(w.Build()));
  EXPECT_NE(loader.text.find("Process Chunk: GLOB   0\n"), std::string::npos);
  EXPECT_EQ(release.text.find("unknown Chunk"), std::string::npos);
}

// A container whose length does not match its block counts as nothing to read, not as an error:
// Load still returns true, but no chunk is walked and no header is set.
TEST_F(GameDataTest, ContainerLengthMismatchReadsNothing) {
  DataFileWriter w;
  Basic(w);
  std::vector<uint8_t> bytes = w.Build();
  bytes.push_back(0);  // one byte more than L + 8
  EXPECT_TRUE(Load(bytes));
  EXPECT_EQ(g_GameData.header, nullptr);
  EXPECT_EQ(loader.text.find("Process Chunk"), std::string::npos);
  EXPECT_EQ(loader.text.find("Get Header Information"), std::string::npos);
}

TEST_F(GameDataTest, NoDataFailsTheFullPass) {
  EXPECT_FALSE(GameData_ProcessChunks(nullptr, 0));
}

TEST_F(GameDataTest, LoadGameDataRunsTheFullPassOverTheFirstPassBlock) {
  DataFileWriter w;
  Basic(w);
  w.GameEnd({1, 2});
  file = w.Build();
  ASSERT_TRUE(GameData_Prepass(file.data(), file.size()));
  EXPECT_EQ(g_GameData.gameEndCount, 0u);  // not read by the first pass
  EXPECT_TRUE(LoadGameData());
  EXPECT_NE(loader.text.find("LoadGameData()\n"), std::string::npos);
  EXPECT_EQ(g_GameData.gameEndCount, 2u);
}

// Malformed files: every one fails the load with a message and reads nothing
// outside the block.
TEST_F(GameDataTest, MalformedFilesFailWithAMessage) {
  struct Case {
    const char* what;
    // Patches a finished file in place. ChunkData gives the start of a chunk's body, so the
    // chunk's length word sits four bytes before it. The id count 0x40000000 is chosen for its
    // size: times four bytes it is 2^32, which wraps to 0 in 32 bits, so a length check on a
    // 32-bit product would let it through.
    void (*corrupt)(std::vector<uint8_t>&);
  };
  const Case cases[] = {
      {"chunk runs past the end",
       [](std::vector<uint8_t>& b) { WriteU32(b, ChunkData(b, "GMEN") - 4, 0x7FFFFFF0); }},
      {"stray bytes after the last chunk",
       [](std::vector<uint8_t>& b) {
         // Three bytes cannot hold the eight of a chunk's tag and length.
         b.insert(b.end(), {1, 2, 3});
         // The container length is raised to match. Otherwise the load would stop at the length
         // mismatch, which is no failure, and never reach the stray bytes.
         WriteU32(b, 4, static_cast<uint32_t>(b.size() - 8));
       }},
      {"project name outside the file",
       [](std::vector<uint8_t>& b) { WriteU32(b, ChunkData(b, "GEN8") + 40, 0xFFFFFFF0u); }},
      {"display name without its terminator",
       [](std::vector<uint8_t>& b) {
         b.back() = 'x';  // the file's last text runs to its end without a NUL
         // Points the display name at the last three bytes of the file, where no NUL follows any
         // more.
         WriteU32(b, ChunkData(b, "GEN8") + 100, static_cast<uint32_t>(b.size() - 3));
       }},
      {"room order count too large",
       [](std::vector<uint8_t>& b) { WriteU32(b, ChunkData(b, "GEN8") + 128, 1000); }},
      {"id list count too large",
       [](std::vector<uint8_t>& b) { WriteU32(b, ChunkData(b, "GMEN"), 0x40000000); }},
      {"string count too large",
       [](std::vector<uint8_t>& b) { WriteU32(b, ChunkData(b, "STRG"), 0x40000000); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    DataFileWriter w;
    Basic(w);
    // Gives the file the GMEN chunk that two of the cases patch.
    w.GameEnd({1});
    std::vector<uint8_t> bytes = w.Build();
    c.corrupt(bytes);
    EXPECT_FALSE(Load(bytes));
    EXPECT_NE(release.text.find("Error loading game data: "), std::string::npos) << release.text;
    TearDown();
  }
}

TEST_F(GameDataTest, HeaderShorterThanItsVersionNeedsFails) {
  for (uint8_t v : {uint8_t(8), uint8_t(14), uint8_t(17)}) {
    SCOPED_TRACE(int(v));
    SetUp();
    std::vector<uint8_t> header(100, 0);  // enough for version 8 only, no room order
    // The version is the header's second byte.
    header[1] = v;
    DataFileWriter w;
    w.AddRawChunk("GEN8", header);
    EXPECT_FALSE(Load(w.Build()));
    EXPECT_NE(release.text.find("Error loading game data: the game header"), std::string::npos) << release.text;
    TearDown();
  }
}

TEST_F(GameDataTest, TheResourceObjectNamesEveryAssetAndTheLaterKindWins) {
  for (const bool library : {true, false}) {
    SCOPED_TRACE(library);
    SetUp();
    DataFileWriter w;
    Basic(w);
    // The case without the library relies on this second header replacing the options Basic set.
    if (!library) {
      HeaderInfo h;
      h.optionFlags = OPTION_FULLSCREEN;
      w.Header(h);
    }
    auto& objects = w.AddChunk(std::make_unique<ObjectChunkWriter>());
    ObjectDef player;
    player.name = "player";
    ObjectDef shared;
    shared.name = "x";
    objects.objects = {player, shared};
    auto& rooms = w.AddChunk(std::make_unique<RoomChunkWriter>());
    RoomDef first;
    first.name = "intro";
    RoomDef second;
    second.name = "x";
    // The empty slot moves the room "x" to index 2 while the object "x" has index 1. Without it
    // both would be 1 and the test could not tell which one won.
    rooms.rooms = {first, std::nullopt, second};
    ASSERT_TRUE(Load(w.Build()));
    ASSERT_NE(g_GlobalObject, nullptr);
    RValue resource;
    RValue_Init(&resource);
    JS_GetPropertyValue(g_GlobalObject, &resource, "resource");
    RValue tq;
    RValue_Init(&tq);
    JS_GetPropertyValue(g_GlobalObject, &tq, "tq");
    if (!library) {
      EXPECT_EQ(resource.Kind(), uint32_t(VALUE_UNSET));
      EXPECT_EQ(tq.Kind(), uint32_t(VALUE_UNSET));
      // The continue below skips the clean-up at the end of the loop, so it is repeated here.
      Room_Clear();
      TearDown();
      continue;
    }
    // An assertion that stops the test, because the lookups below go through resource.pObj.
    ASSERT_EQ(resource.Kind(), uint32_t(VALUE_OBJECT));
    EXPECT_EQ(tq.Kind(), uint32_t(VALUE_OBJECT));
    auto index = [&](const char* name) {
      RValue v;
      RValue_Init(&v);
      JS_GetPropertyValue(resource.pObj, &v, name);
      // Index 0 is a valid answer, so anything that is not a number is turned into -100 to keep
      // the two apart.
      return v.Kind() == VALUE_REAL ? v.val : -100.0;
    };
    EXPECT_EQ(index("player"), 0.0);
    EXPECT_EQ(index("intro"), 0.0);
    EXPECT_EQ(index("x"), 2.0);  // the room's index, defined after the object's
    EXPECT_EQ(index("missing"), -100.0);
    RValue stored;
    RValue_Init(&stored);
    JS_GetOwnProperty(g_GlobalObject, &stored, "resource");
    EXPECT_EQ(stored.flags, 1u);
    Room_Clear();
    TearDown();
  }
}

// A chunk of one to three bytes at the very end of the file: its handler must
// check the length before it reads the count (the file is held in a block of
// exactly its size, so a read past it is seen by the sanitizers).
TEST_F(GameDataTest, ChunksTooShortForTheirCountAtTheEndOfTheFile) {
  const char* const tags[] = {"GLOB", "GMEN", "TPAG", "TXTR", "TGIN", "EMBI", "SCPT", "PATH",
                              "TMLN", "OBJT", "ROOM", "CODE", "FUNC", "STRG", "VARI"};
  for (const char* tag : tags) {
    for (uint8_t length = 1; length <= 3; ++length) {
      SCOPED_TRACE(std::string(tag) + " of " + std::to_string(length) + " bytes");
      SetUp();
      DataFileWriter w;
      Basic(w);
      w.PlaceStrings();
      w.AddRawChunk(tag, std::vector<uint8_t>(length, 0xFF));
      const std::vector<uint8_t> built = w.Build();
      // Makes sure the short chunk really is the last one: its tag starts eight header bytes plus
      // its own length before the end, so 11 bytes back for a length of 3.
      ASSERT_EQ(std::string(reinterpret_cast<const char*>(&built[built.size() - 8 - length]), 4), tag);
      // The result is left unchecked, since for most tags the test only asks that nothing is read
      // past the block. Only the two id lists are held to an error message and an empty count
      // below.
      Load(std::vector<uint8_t>(built.begin(), built.end()));
      if (std::string(tag) == "GLOB" || std::string(tag) == "GMEN") {
        EXPECT_NE(release.text.find("Error loading game data: the "), std::string::npos) << release.text;
        EXPECT_EQ(g_GameData.globalInitCount + g_GameData.gameEndCount, 0u);
      }
      TearDown();
    }
  }
}

// The header's names point into the file block: once the shutdown frees the
// block they are forgotten, so a next pass whose file has no header (the
// restart loop runs several games in one process) reads no freed text.
TEST_F(GameDataTest, TheHeadersNamesAreForgottenWithTheBlock) {
  DataFileWriter w;
  Basic(w);
  ASSERT_TRUE(Load(w.Build()));
  ASSERT_STREQ(g_GameDisplayName, "The Line");
  ASSERT_STREQ(g_ConfigName, "Release");
  GameData_Free();
  // Overwrites the bytes in place, so a name pointer that had been kept would now show 0xEE
  // instead of the old text.
  file.assign(file.size(), 0xEE);  // the old block's bytes are gone
  EXPECT_EQ(g_GameDisplayName, nullptr);
  EXPECT_EQ(g_GameProjectName, nullptr);
  EXPECT_STREQ(g_ConfigName, "Default");

  // A container of one empty chunk and no header.
  std::vector<uint8_t> headerless = {'F', 'O', 'R', 'M', 8, 0, 0, 0, 'D', 'A', 'F', 'L', 0, 0, 0, 0};
  // The length word of 8 covers just the empty chunk's tag and length, which matches the 16 bytes
  // in total. The container is therefore walked, and the names stay unset because no header is
  // found.
  EXPECT_TRUE(Load(headerless));
  EXPECT_EQ(g_GameDisplayName, nullptr);
}
