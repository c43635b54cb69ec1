// The tag manager: adding, removing, clearing and querying tags, the TAGS
// chunk written by the writer and read back, and the tag built-ins.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Files/Code/Array.h"
#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Code/RefString.h"
#include "Files/Code/ValueTestUtil.h"
#include "Platform/GameData.h"
#include "Files/Tags/AssetLookup.h"
#include "Files/Tags/TagManager.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "support/BuiltinCall.h"
#include "support/CaptureConsole.h"
#include "support/ChunkFileHolder.h"
#include "tools/datafile/DataFileWriter.h"
#include "tools/datafile/TagsChunk.h"

using namespace datafile;

namespace {

// Tags and game data are global state, so both are reset before and after each test, and the error
// flags after it, because some tests raise errors on purpose.
class TagTest : public ::testing::Test, public ChunkFileHolder {
 protected:
  void SetUp() override {
    g_GameData = GameDataState{};
    Tag_Reset();
  }
  void TearDown() override {
    Tag_Reset();
    g_GameData = GameDataState{};
    g_ErrorSuppress = false;
    g_ErrorRaised = false;
  }

  // The operations rewrite the array they are given: each call gets a copy.
  static bool Add(int32_t index, int32_t type, std::vector<const char*> tags) {
    return Tag_AddTags(index, type, tags.data(), int32_t(tags.size()));
  }
  static bool Remove(int32_t index, int32_t type, std::vector<const char*> tags) {
    return Tag_RemoveTags(index, type, tags.data(), int32_t(tags.size()));
  }
  static bool Has(int32_t index, int32_t type, std::vector<const char*> tags, bool all) {
    return Tag_AssetHasTags(index, type, tags.data(), int32_t(tags.size()), all);
  }
  static std::vector<std::string> TagsOf(int32_t index, int32_t type) {
    std::vector<std::string> out;
    // A missing list and an empty one both come out as an empty vector; tests that need the
    // difference ask Tag_GetTagsOfAsset.
    if (const TagList* list = Tag_GetTagsOfAsset(index, type))
      for (int32_t i = 0; i < list->Count; ++i) out.push_back(list->Tags[i]);
    return out;
  }
  static std::vector<int32_t> Ids(std::vector<const char*> tags, int32_t type) {
    int32_t n = 0;
    int32_t* ids = Tag_GetAssetIds(tags.data(), type, int32_t(tags.size()), &n);
    // The ids are copied out before the array is released, as it belongs to the caller. Sorting
    // makes the comparison independent of the order in which the ids arrive.
    std::vector<int32_t> out(ids, ids + n);
    MEM_FREE(ids);
    std::sort(out.begin(), out.end());
    return out;
  }

  bool Load(const TagsChunkWriter& tags) {
    DataFileWriter w;
    w.AddChunk(std::make_unique<TagsChunkWriter>(tags));
    Install(w.Build());
    return LoadChunk("TAGS", Tag_Load);
  }
};

using Tags = std::vector<std::string>;

}  // namespace

TEST_F(TagTest, AddingKeepsOneOfEachInInsertionOrder) {
  // The result tells whether at least one tag was added, so the repeated a does not matter here
  // but gives false when it stands alone.
  EXPECT_TRUE(Add(3, 1, {"a", "b", "a"}));
  EXPECT_EQ(TagsOf(3, 1), (Tags{"a", "b"}));
  EXPECT_FALSE(Add(3, 1, {"a"}));
  EXPECT_FALSE(Add(3, 1, {""}));  // empty names are never added
  EXPECT_EQ(TagsOf(3, 1), (Tags{"a", "b"}));
  EXPECT_FALSE(Add(-1, 1, {"c"}));
  // The same index of another type is another asset; interned texts are shared.
  EXPECT_TRUE(Add(3, 2, {"b"}));
  // This compares pointers, not text: both assets refer to the one stored copy of b.
  EXPECT_EQ(Tag_GetTagsOfAsset(3, 2)->Tags[0], Tag_GetTagsOfAsset(3, 1)->Tags[1]);
  EXPECT_EQ(Tag_GetTagsOfAsset(4, 1), nullptr);
}

TEST_F(TagTest, RemovingMovesTheLastTagIntoThePlace) {
  Add(0, 0, {"a", "b", "c"});
  EXPECT_TRUE(Remove(0, 0, {"a"}));
  // The last tag fills the gap: a, b, c without a becomes c, b, with no shifting. Insertion order
  // therefore holds only until a removal.
  EXPECT_EQ(TagsOf(0, 0), (Tags{"c", "b"}));
  EXPECT_FALSE(Remove(0, 0, {"a", "unknown"}));
  // One removed tag is enough for true; the unknown zzz is passed over and c is still removed
  // after it.
  EXPECT_TRUE(Remove(0, 0, {"b", "zzz", "c"}));
  EXPECT_EQ(TagsOf(0, 0), Tags{});
  EXPECT_FALSE(Remove(9, 0, {"a"}));   // no list
  EXPECT_FALSE(Remove(-2, 0, {"a"}));
}

TEST_F(TagTest, ClearingKeepsAnEmptyList) {
  // False means that the asset has no list. Once it has one, clearing gives true even when the
  // list is already empty.
  EXPECT_FALSE(Tag_ClearTags(1, 1));
  Add(1, 1, {"x", "y"});
  EXPECT_TRUE(Tag_ClearTags(1, 1));
  ASSERT_NE(Tag_GetTagsOfAsset(1, 1), nullptr);
  EXPECT_EQ(Tag_GetTagsOfAsset(1, 1)->Count, 0);
  EXPECT_TRUE(Tag_ClearTags(1, 1));
  EXPECT_FALSE(Tag_ClearTags(-1, 1));
  EXPECT_TRUE(Add(1, 1, {"y"}));
  EXPECT_EQ(TagsOf(1, 1), Tags{"y"});
}

TEST_F(TagTest, QueriesWithAllOrAny) {
  Add(2, 1, {"red", "big"});
  // This makes blue a known name through another asset. That is why asset 2 fails the query for
  // blue, while a name that was never added is dropped from the query.
  Add(5, 1, {"blue"});
  struct Case {
    std::vector<const char*> tags;
    bool all, any;
  } cases[] = {
      {{"red"}, true, true},
      {{"red", "big"}, true, true},
      {{"red", "blue"}, false, true},
      {{"blue"}, false, false},
      {{"unknown"}, true, false},        // no known tag: all holds, any does not
      {{"unknown", "red"}, true, true},  // unknown names are ignored
      {{}, true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Has(2, 1, c.tags, true), c.all);
    EXPECT_EQ(Has(2, 1, c.tags, false), c.any);
  }
  EXPECT_FALSE(Has(7, 1, {"unknown"}, true));  // an asset without a list
  EXPECT_FALSE(Has(7, 1, {"unknown"}, false));
}

TEST_F(TagTest, AssetIdsByTypeOrEveryType) {
  Add(2, 1, {"t"});
  Add(4, 1, {"t", "u"});
  Add(4, 3, {"u"});
  // Index 0x123456 needs 21 bits and has to come back whole, neither cut nor mixed with the type.
  Add(0x123456, 8, {"t"});
  EXPECT_EQ(Ids({"t"}, -1), (std::vector<int32_t>{2, 4, 0x123456}));
  EXPECT_EQ(Ids({"t"}, 1), (std::vector<int32_t>{2, 4}));
  EXPECT_EQ(Ids({"u", "t"}, 3), (std::vector<int32_t>{4}));
  // Index 4 comes twice because it is two assets, of types 1 and 3. The one of type 1 has both
  // tags and is still listed once.
  EXPECT_EQ(Ids({"u", "t"}, -1), (std::vector<int32_t>{2, 4, 4, 0x123456}));  // one per asset
  int32_t n = 7;
  const char* unknown[] = {"nope"};
  EXPECT_EQ(Tag_GetAssetIds(unknown, -1, 1, &n), nullptr);
  EXPECT_EQ(n, 0);
}

TEST_F(TagTest, ManyTaggedAssetsGrowTheResult) {
  for (int32_t i = 0; i < 600; ++i) Add(i, 0, {"many"});
  EXPECT_EQ(Ids({"many"}, 0).size(), 600u);
}

TEST_F(TagTest, ChunkRoundTrip) {
  TagsChunkWriter tags;
  tags.tags = {"enemy", "boss", "ui"};
  tags.assets = {{3, 1, {"enemy", "boss"}}, {0, 0, {"ui"}}, {7, 2, {"music"}}};
  ASSERT_TRUE(Load(tags));
  EXPECT_EQ(TagsOf(3, 1), (Tags{"enemy", "boss"}));
  EXPECT_EQ(TagsOf(0, 0), Tags{"ui"});
  EXPECT_EQ(TagsOf(7, 2), Tags{"music"});
  // Names from the chunk are known: they match by text, and adding them adds no copy.
  EXPECT_TRUE(Has(3, 1, {"boss"}, true));
  EXPECT_TRUE(Has(7, 2, {"music"}, false));  // a record's tag missing from the tag list is known too
  EXPECT_TRUE(Add(0, 0, {"enemy"}));
  // The added enemy goes behind ui, so it sits at 1, and it is the same pointer as in the loaded
  // record.
  EXPECT_EQ(Tag_GetTagsOfAsset(0, 0)->Tags[1], Tag_GetTagsOfAsset(3, 1)->Tags[0]);
  EXPECT_EQ(Ids({"enemy"}, -1), (std::vector<int32_t>{0, 3}));
}

TEST_F(TagTest, AWrongVersionLeavesEveryAssetUntagged) {
  Add(1, 1, {"old"});
  CaptureConsole debug(&g_DebugConsole);
  TagsChunkWriter tags;
  tags.version = 2;
  tags.tags = {"a"};
  tags.assets = {{1, 1, {"a"}}};
  // The load returns false without marking the game data as failed: an unknown version drops the
  // tags, earlier ones included, and adding works again afterwards.
  EXPECT_FALSE(Load(tags));
  EXPECT_FALSE(g_GameData.failed);
  EXPECT_EQ(debug.text, "unknown TAGS_VERSION:2 expected:1\n");
  EXPECT_EQ(Tag_GetTagsOfAsset(1, 1), nullptr);
  EXPECT_FALSE(Has(1, 1, {"old"}, false));
  EXPECT_TRUE(Add(1, 1, {"new"}));
  EXPECT_EQ(TagsOf(1, 1), Tags{"new"});
}

TEST_F(TagTest, RecordsOutsideTheFileFailTheLoad) {
  TagsChunkWriter tags;
  // One tag and two records fix the layout the offsets below rely on: version at 0, tag count at
  // 4, name offset at 8, asset count at 12, record offsets at 16 and 20. Another tag would shift
  // everything from 12 on.
  tags.tags = {"a"};
  tags.assets = {{1, 1, {"a"}}, {2, 1, {"a"}}};
  struct Case {
    const char* what;
    size_t at;  // from the chunk's body
    uint32_t value;
  } cases[] = {
      {"tag count past the chunk", 4, 1000},
      {"asset count past the chunk", 12, 1000},
      {"tag name outside the file", 8, 0xFFFFFF00u},
      {"asset record outside the file", 16, 0xFFFFFFF0u},
      {"record's tag count past the file", 0, 0},  // patched below
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A failed load sets a flag in the game data; left over from one case, it would satisfy the
    // check of the next.
    g_GameData = GameDataState{};
    DataFileWriter w;
    w.AddChunk(std::make_unique<TagsChunkWriter>(tags));
    Install(w.Build());
    const size_t body = ChunkBody("TAGS");
    // An offset of 0 marks the last case, whose place has to be looked up: the word at body + 20
    // gives the second record's position in the file, and its tag count is 4 bytes in.
    if (c.at) Put(body + c.at, c.value);
    else Put(Get(body + 20) + 4, 0x40000000u);  // the second record's k
    EXPECT_FALSE(LoadChunk("TAGS", Tag_Load));
    EXPECT_TRUE(g_GameData.failed);
    // In the last case the first record is intact, yet its tags are not kept either: a failed load
    // leaves no partly filled table.
    EXPECT_EQ(Tag_GetTagsOfAsset(1, 1), nullptr);
    EXPECT_EQ(Tag_GetTagsOfAsset(2, 1), nullptr);
  }
}

// The built-ins, with the asset given by index and type (names need the
// asset lookup).
TEST_F(TagTest, AddAndClearBuiltins) {
  Function_Free();
  Tag_RegisterFunctions();
  auto str = [](const char* text) { return Str(text); };
  // The number inside the array is skipped, leaving a and b; a result of 1 means that something
  // was added.
  RValue r = CallBuiltinReleasing("asset_add_tags", {RValue_MakeReal(4), ArrayOf({Str("a"), RValue_MakeReal(2), Str("b")}), RValue_MakeReal(1)});
  EXPECT_EQ(r.Kind(), VALUE_REAL);
  EXPECT_EQ(r.val, 1.0);
  EXPECT_EQ(TagsOf(4, 1), (Tags{"a", "b"}));
  r = CallBuiltinReleasing("asset_add_tags", {RValue_MakeReal(4), str("a"), RValue_MakeReal(1)});
  EXPECT_EQ(r.val, 0.0);
  r = CallBuiltinReleasing("asset_clear_tags", {RValue_MakeReal(4), RValue_MakeReal(1)});
  EXPECT_EQ(r.val, 1.0);
  EXPECT_EQ(TagsOf(4, 1), Tags{});

  // A name the lookup does not know is an asset without tags.
  r = CallBuiltinReleasing("asset_add_tags", {str("spr_none"), str("a")});
  EXPECT_EQ(r.val, 0.0);

  // With errors suppressed a failing call still returns, so the flag, the text and the result can
  // be checked afterwards.
  g_ErrorSuppress = true;
  struct Case {
    const char* name;
    std::vector<RValue> args;
    const char* error;
  };
  std::vector<Case> cases;
  cases.push_back({"asset_add_tags", {RValue_MakeReal(4)}, "asset_add_tags() - wrong number of arguments"});
  // An index alone does not say which type of asset it belongs to, so the type is required; the
  // call with a name above managed with two arguments.
  cases.push_back({"asset_add_tags", {RValue_MakeReal(4), str("a")}, "asset_add_tags() - asset type argument is required"});
  cases.push_back({"asset_clear_tags", {}, "asset_clear_tags() - wrong number of arguments"});
  cases.push_back({"asset_clear_tags", {RValue_MakeReal(4)}, "asset_clear_tags() - asset type argument is required"});
  for (Case& c : cases) {
    g_ErrorRaised = false;
    RValue result = CallBuiltinReleasing(c.name, c.args);
    EXPECT_TRUE(g_ErrorRaised) << c.error;
    EXPECT_STREQ(Error_LastReportText(), c.error);
    EXPECT_EQ(result.Kind(), VALUE_UNDEFINED);
  }
  Function_Free();
}

TEST_F(TagTest, HasTagsWorkerReadsTheListArgument) {
  Add(6, 1, {"a", "b"});
  CaptureConsole release(&g_ReleaseConsole);
  RValue result;
  RValue args[3] = {RValue_MakeReal(6), RValue_MakeReal(1), RValue_MakeReal(1)};
  RValue_SetString(&args[1], "a");
  Asset_HasTagsWorker(&result, 3, args, true);
  EXPECT_EQ(result.val, 1.0);
  // The string is freed first, because the plain assignment that follows would overwrite its
  // reference without releasing it.
  RValue_Free(&args[1]);
  args[1] = RValue_MakeReal(5);  // neither a string nor an array
  RValue_SetUndefined(&result);
  Asset_HasTagsWorker(&result, 3, args, false);
  EXPECT_EQ(result.val, 0.0);
  EXPECT_EQ(release.text, "asset_has_tag: parameter 2 should be string or array of strings\n");
  args[1] = ArrayOf({});  // no element store
  Asset_HasTagsWorker(&result, 3, args, true);
  EXPECT_EQ(result.val, 0.0);
  EXPECT_NE(release.text.find("asset_has_tag: array parameter 2 invalid\n"), std::string::npos);
  FreeValues({&args[1]});
  // With the asset given by index, a missing type argument is not read.
  RValue_SetString(&args[1], "a");
  RValue_SetUndefined(&result);
  // args[2] still holds type 1, for which asset 6 does have the tag a. The count of 2 says it is
  // not there, so a result of 0 shows that it was not read.
  Asset_HasTagsWorker(&result, 2, args, true);
  EXPECT_EQ(result.val, 0.0);
  RValue_Free(&args[1]);
}
