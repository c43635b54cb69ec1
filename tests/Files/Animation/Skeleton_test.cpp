// Skeleton sprites: loading from a record's block, pages and frame counts,
// instance posing by image index, slots and bounds, the built-ins' defaults
// and a headless drawing of a small skeleton at three times.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "Files/Animation/SkeletonAnimation_Class.h"
#include "Files/Animation/SkeletonInstance.h"
#include "Files/Animation/SkeletonSprite.h"
#include "Files/Code/Error.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Graphics/DrawState.h"
#include "Files/Graphics/Textures.h"
#include "Files/Graphics_API/GPUState.h"
#include "Files/Instance/Instance.h"
#include "Files/Run/Run_Main.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Support/Support_DsList.h"
#include "Files/Support/Support_DsMap.h"
#include "Files/Support/Support_DsPools.h"
#include "Platform/Console.h"
#include "tests/Files/Animation/SkeletonFixture.h"
#include "tests/Files/Function/BuiltinTestUtil.h"
#include "tests/Files/Graphics_API/BatchDevice.h"
#include "tests/Files/Graphics_API/DrawCapture.h"
#include "support/CaptureConsole.h"
#include "support/SeedCorpus.h"
#include "support/TempFolder.h"
#include "Files/IO/FileAccess.h"
#include "support/BuiltinCall.h"

using namespace skeletontest;

namespace {

// A skeleton sprite added to the sprite table, loaded from a version 2 block.
int32_t AddSkeletonSprite(const std::string& json, const std::string& atlas, const std::vector<Texture>& textures,
                          bool* loaded = nullptr) {
  // The sprite stays in the table even when loading fails, and the index returned is good either
  // way, which is what lets a test look at a sprite with bad data. The outcome goes to `loaded` if
  // given. Nothing here deletes the skeleton, so each fixture empties the sprite table when it
  // ends.
  const int32_t index = Sprite_AddEmpty();
  CSprite* s = Sprite_Data(index);
  s->m_kind = SPRITE_KIND_SKELETON;
  s->m_frameCount = SPRITE_SKELETON_FRAMES;
  s->m_skeleton = new CSkeletonSprite();
  // The three sizes passed are the only description of the block that the loader gets, so they
  // must be those of the strings and textures the block was built from. The bytes themselves go
  // away on return; the loaded sprite has to live without them.
  const std::vector<uint8_t> body = BlockV2Body(json, atlas, textures);
  const bool ok = s->m_skeleton->LoadFromData(body.data(), static_cast<int32_t>(json.size()),
                                              static_cast<int32_t>(atlas.size()),
                                              static_cast<int32_t>(textures.size()));
  if (loaded) *loaded = ok;
  return index;
}

class SkeletonTest : public BuiltinTest {
 protected:
  // Empties the function table and puts the skeleton built-ins in it, so a call by name in these
  // tests finds them, and starts with no sprites, which the previous test may have left.
  void SetUp() override {
    Function_Free();
    Graphics_RegisterSkeletonFunctions();
    Sprite_Clear();
  }
  void TearDown() override {
    // States go first, then the sprites they were posed from, then the textures the sprites draw
    // with. In another order a sprite would be freed while instances still hold states over it.
    for (CInstance* i : instances) {
      Instance_FreeSkeleton(i);
      delete i;
    }
    instances.clear();
    BuiltinTest::TearDown();
    Sprite_Clear();
    GR_Texture_FreeAll();
  }

  // The skeleton most tests share: one atlas page of 8 by 4 texels. A failed load is reported with
  // the loader's message, but the index is returned all the same.
  int32_t Fixture() {
    bool ok = false;
    const int32_t s = AddSkeletonSprite(Json(), Atlas(), {{8, 4, PagePng()}}, &ok);
    EXPECT_TRUE(ok) << SkeletonAnimation_LastError();
    return s;
  }

  // Ids run upwards from 100001, one for each instance made in the test. The fixture owns the
  // instance and deletes it in TearDown, so tests only borrow the pointer. A sprite of -1 gives an
  // instance without a skeleton.
  CInstance* Instance(int32_t sprite) {
    auto* i = new CInstance(0, 0, 100001 + static_cast<int32_t>(instances.size()), 0, false);
    i->SetSpriteIndex(sprite);
    instances.push_back(i);
    return i;
  }

  // Copies the texts out, so the result survives clearing the list. A list that does not exist
  // gives an empty result, not a crash, and the comparison then shows what is missing.
  std::vector<std::string> ListStrings(int32_t list) {
    std::vector<std::string> out;
    CDS_List* l = DS_List(list);
    for (int32_t i = 0; l && i < l->Size(); ++i) out.emplace_back(RValue_GetString(l->GetItem(i)));
    return out;
  }

  CaptureConsole release{&g_ReleaseConsole}, debug{&g_DebugConsole};
  std::vector<CInstance*> instances;
};

}  // namespace

// ---------------------------------------------------------------------------
// Loading.

TEST_F(SkeletonTest, BadDataIsNotLoadedAndTheErrorIsKept) {
  // The counter belongs to the whole process, so the test measures from where it stands and
  // expects one more for each bad sprite.
  const int32_t before = SkeletonAnimation_ErrorCount();
  // Each row spoils one thing and names a piece of the message expected. The mesh has three
  // vertices, so index 3 is the first one out of range. The bounding box announces 3 vertices but
  // has 5 numbers, not the 6 of a plain list, so it is read as weighted: the first vertex takes
  // all five and nothing is left for the second.
  struct Case {
    const char* what;
    std::string json, atlas;
    const char* error;
  } cases[] = {
      {"not JSON", "{\"bones\": [", Atlas(), "Invalid skeleton JSON"},
      {"no bones", "{}", Atlas(), "skeleton has no bones"},
      {"empty atlas", Json(), "", "atlas holds no page"},
      {"missing region", Json(), "\npage.png\nsize: 8,4\n", "Region not found in atlas: body"},
      {"unknown parent", R"({"bones": [{"name": "a", "parent": "b"}]})", Atlas(), "Parent bone not found: b"},
      {"mesh index past its vertices",
       R"({"bones": [{"name": "r"}], "slots": [{"name": "s", "bone": "r"}], "skins": {"default": {"s": {"m":
          {"type": "mesh", "path": "tri", "uvs": [0, 0, 1, 0, 1, 1], "vertices": [0, 0, 1, 0, 1, 1],
           "triangles": [0, 1, 3]}}}}})",
       Atlas(), "triangle index out of range"},
      {"weighted vertex past its end",
       R"({"bones": [{"name": "r"}], "slots": [{"name": "s", "bone": "r"}], "skins": {"default": {"s": {"b":
          {"type": "boundingbox", "vertexCount": 3, "vertices": [1, 0, 5, 5, 1]}}}}})",
       Atlas(), "vertex list of b is too short"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bool ok = true;
    const int32_t s = AddSkeletonSprite(c.json, c.atlas, {{8, 4, PagePng()}}, &ok);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(Sprite_Data(s)->m_skeleton->IsLoaded());
    EXPECT_NE(std::string(SkeletonAnimation_LastError()).find(c.error), std::string::npos)
        << SkeletonAnimation_LastError();
    ++n;
    EXPECT_EQ(SkeletonAnimation_ErrorCount(), before + n);
    // The built-ins answer their defaults for an instance of such a sprite.
    CInstance* self = Instance(s);
    EXPECT_EQ(Text(CallBuiltinNamed("skeleton_animation_get", {}, self, self)), "");
    EXPECT_EQ(Num(CallBuiltinNamed("skeleton_animation_set", {S("move")}, self, self)), 0);
    EXPECT_EQ(Num(CallBuiltinNamed("skeleton_get_num_bounds", {}, self, self)), 0);
    // Asking the built-ins did not leave a half-made state on the instance; it stays without one
    // for as long as its sprite has no data.
    EXPECT_EQ(self->m_skeleton, nullptr);
  }
  // A game started again in the same process counts from nothing.
  SkeletonAnimation_ClearErrors();
  EXPECT_EQ(SkeletonAnimation_ErrorCount(), 0);
  EXPECT_STREQ(SkeletonAnimation_LastError(), "");
}

TEST_F(SkeletonTest, PagesTakeTheRecordsTexturesInOrderAndReuseTheLast) {
  bool ok = false;
  const std::vector<uint8_t> png = PagePng();
  // Three pages but only two images: the pages take them in order, and those past the end share
  // the last. The images have different sizes so that the page sizes tell which one was taken.
  const int32_t s = AddSkeletonSprite(Json(), Atlas(3), {{8, 4, png}, {16, 2, png}}, &ok);
  ASSERT_TRUE(ok) << SkeletonAnimation_LastError();
  CSkeletonSprite* k = Sprite_Data(s)->m_skeleton;
  ASSERT_EQ(k->GetAtlasPageCount(), 3);
  EXPECT_EQ(k->m_atlas->pages[0].width, 8);
  EXPECT_EQ(k->m_atlas->pages[1].width, 16);
  EXPECT_EQ(k->m_atlas->pages[2].width, 16);  // the second image again
  EXPECT_EQ(k->m_atlas->pages[2].height, 2);
  // A page number outside the range, above or below, answers with the first page.
  EXPECT_EQ(k->GetAtlasPageTexture(99), k->GetAtlasPageTexture(0));
  EXPECT_EQ(k->GetAtlasPageTexture(-1), k->GetAtlasPageTexture(0));
  EXPECT_EQ(k->m_atlas->regions[1].u, 0.5f);  // laid out over the page's final size
  EXPECT_EQ(k->GetAnimationFrames("slow"), 45);  // 1.5 s at 30 frames a second
  EXPECT_EQ(k->GetAnimationFrames("move"), 30);
  EXPECT_FLOAT_EQ(k->GetAnimationDuration("slow"), 1.5f);
  // An unknown animation has no frames, and the name is reported on the release console.
  EXPECT_EQ(k->GetAnimationFrames("none"), 0);
  EXPECT_NE(release.text.find("WARNING: Could not find animation \"none\"\n"), std::string::npos);
  CSkeletonSprite empty;
  // A sprite that was never loaded has no first page to fall back on, so it answers -1.
  EXPECT_EQ(empty.GetAtlasPageTexture(0), -1);
  EXPECT_EQ(empty.GetAtlasPageCount(), 0);
}

TEST_F(SkeletonTest, ListsFollowTheDataOrder) {
  const int32_t s = Fixture();
  // One list serves all four calls and is emptied between them, so each comparison sees the names
  // of one call only. The order is that of the JSON, which scripts can rely on when they use
  // positions.
  const int32_t list = DsList_Create();
  CallBuiltinNamed("skeleton_animation_list", {R(s), R(list)});
  EXPECT_EQ(ListStrings(list), (std::vector<std::string>{"move", "slow"}));
  DsList_Clear(list);
  CallBuiltinNamed("skeleton_bone_list", {R(s), R(list)});
  EXPECT_EQ(ListStrings(list), (std::vector<std::string>{"root", "arm"}));
  DsList_Clear(list);
  CallBuiltinNamed("skeleton_slot_list", {R(s), R(list)});
  EXPECT_EQ(ListStrings(list), (std::vector<std::string>{"body", "arm", "hit", "hit2"}));
  DsList_Clear(list);
  CallBuiltinNamed("skeleton_skin_list", {R(s), R(list)});
  EXPECT_EQ(ListStrings(list), (std::vector<std::string>{"default", "alt"}));
  // The missing sprite is meant to raise an error. Suppression lets the test read the flag and go
  // on; both globals are put back afterwards, or later tests would run with errors silenced or
  // already raised.
  g_ErrorSuppress = true;
  g_ErrorRaised = false;
  CallBuiltinNamed("skeleton_animation_list", {R(99), R(list)});
  EXPECT_TRUE(g_ErrorRaised);
  g_ErrorSuppress = false;
  g_ErrorRaised = false;
  DsList_Destroy(list);
}

// ---------------------------------------------------------------------------
// Instances.

TEST_F(SkeletonTest, PosingByImageIndexSteppsTheAnimation) {
  const int32_t s = Fixture();
  CSkeletonInstance st(Sprite_Data(s)->m_skeleton);
  ASSERT_NE(st.skeleton, nullptr);
  EXPECT_STREQ(st.GetAnimationName(0), "move");  // the first animation
  EXPECT_STREQ(st.GetSkin(), "default");
  // The track time is read raw. It grows past the animation's length and is not wrapped, so a
  // difference between two readings shows the real step, also across a loop.
  auto time = [&] { return st.state->GetCurrent(0)->trackTime; };
  // The first update gives the starting index, and the next one moves by the difference: one frame
  // at 30 a second is 1/30 s.
  st.Update(0, 0, 0, 1, 1, 0, nullptr, nullptr);
  st.Update(1, 0, 0, 1, 1, 0, nullptr, nullptr);
  EXPECT_NEAR(time(), 1.0f / 30, 1e-6);
  EXPECT_EQ(st.direction, 1);
  // Forward from 29 to 0 plays on into the next loop.
  st.SetAnimationFrame(0, 29);
  st.Update(29, 0, 0, 1, 1, 0, nullptr, nullptr);
  // Going from 29 to the wrapped 0 counts as one frame forward and not as 29 back, because the
  // shorter way round the loop is taken.
  const float at29 = time();
  st.Update(30, 0, 0, 1, 1, 0, nullptr, nullptr);  // 30 wraps to 0
  EXPECT_NEAR(time() - at29, 1.0f / 30, 1e-5);
  // 5 to 25 of 30 is not below half the length: no direction, the whole step.
  st.SetAnimationFrame(0, 5);
  st.direction = 0;
  st.Update(5, 0, 0, 1, 1, 0, nullptr, nullptr);
  const float at5 = time();
  st.Update(25, 0, 0, 1, 1, 0, nullptr, nullptr);
  EXPECT_EQ(st.direction, 0);
  EXPECT_NEAR(time() - at5, 20.0f / 30, 1e-5);
  // Backwards plays backwards.
  st.Update(24, 0, 0, 1, 1, 0, nullptr, nullptr);
  // One frame back from 25 leaves 20 - 1 = 19 frames since the reading at frame 5, so the track
  // time really decreases.
  EXPECT_EQ(st.direction, -1);
  EXPECT_NEAR(time() - at5, 19.0f / 30, 1e-5);
  // The same pose twice applies once; setting the frame forces it.
  const float before = time();
  st.Update(24, 0, 0, 1, 1, 0, nullptr, nullptr);
  // Exact equality is meant: a second update with the same values does not touch the time at all.
  EXPECT_EQ(time(), before);
  EXPECT_NEAR(st.GetAnimationFrame(0), PositiveFmod(before * 30, 30), 1e-3);
}

TEST_F(SkeletonTest, AnimationsTracksMixesAndSlots) {
  const int32_t s = Fixture();
  CSkeletonInstance st(Sprite_Data(s)->m_skeleton);
  EXPECT_FALSE(st.SetAnimation("slow"));  // no mix: lastFrame reset
  // An unknown name is refused and the current animation goes on, which the next line shows.
  EXPECT_FALSE(st.SetAnimation("nothing"));
  EXPECT_STREQ(st.GetAnimationName(0), "slow");
  // A mix belongs to an ordered pair, from "slow" to "move". It has to be set before the change it
  // is for, since the change looks it up at that moment.
  st.SetMix("slow", "move", 0.5f);
  EXPECT_TRUE(st.SetAnimation("move"));  // mixed in
  EXPECT_FALSE(st.SetAnimationOnTrack("slow", 1));  // another track: false even when set
  EXPECT_STREQ(st.GetAnimationName(1), "slow");
  // A cleared track and one that was never used both answer with an empty name, not with null.
  st.ClearAnimation(1);
  EXPECT_STREQ(st.GetAnimationName(1), "");
  EXPECT_STREQ(st.GetAnimationName(7), "");
  // The low byte is red and the top byte is alpha, so opaque red is FF0000FF. As a wide integer
  // this is positive, and -1 remains free to mean that there is no such slot.
  EXPECT_EQ(st.GetSlotColour("hit"), 0xFF0000FFll);  // a red slot
  EXPECT_EQ(st.GetSlotColour("nope"), -1);
  EXPECT_EQ(st.GetSlotAlpha("nope"), 1.0f);
  st.SetSlotColour("body", 0x00FF00);
  st.SetSlotAlpha("body", 0.5f);
  // The top byte reads FF although the slot's alpha has just been set to one half: alpha is told
  // by its own getter and does not show in the colour.
  EXPECT_EQ(st.GetSlotColour("body"), 0xFF00FF00ll);
  EXPECT_EQ(st.GetSlotAlpha("body"), 0.5f);
  // Attachments: other skins are searched; unknown names change nothing.
  st.SetAttachment("body", "nothing", false);
  // An unknown attachment leaves the old one showing, while null clears the slot. The two must not
  // be confused, as a mistyped name would otherwise make a part vanish.
  EXPECT_STREQ(st.GetAttachment("body"), "body");
  st.SetAttachment("body", nullptr, false);
  EXPECT_STREQ(st.GetAttachment("body"), "");
  st.SetSkin("alt");
  EXPECT_STREQ(st.GetSkin(), "alt");
  st.SetAttachment("body", "body", false);
  // Both skins name this attachment "body", so only the pointer can tell that the current skin is
  // searched before the default one.
  EXPECT_EQ(st.skeleton->slots[0].attachment, st.skeletonData->FindSkin("alt")->Get(0, "body"));
  // The lookup goes by slot: "tri" is known for the arm, and "body" exists in the skeleton but not
  // for this slot, so it gives null.
  EXPECT_STREQ(st.FindAttachment("arm", "tri"), "tri");
  EXPECT_EQ(st.FindAttachment("arm", "body"), nullptr);
}

TEST_F(SkeletonTest, BoneMapsReadAndWrite) {
  const int32_t s = Fixture();
  CSkeletonInstance st(Sprite_Data(s)->m_skeleton);
  const int32_t map = DsMap_Create();
  ASSERT_TRUE(st.GetBoneData("arm", map));
  // Returns -999 for a missing key, a number no check here expects, so that an absent value cannot
  // pass for a real zero.
  auto real = [&](const char* key) {
    const DsMapEntry* e = DS_Map(map)->FindText(key);
    return e ? RValue_ToReal(&e->value) : -999.0;
  };
  EXPECT_EQ(real("length"), 10);
  EXPECT_EQ(std::string(RValue_GetString(&DS_Map(map)->FindText("parent")->value)), "root");
  DsMap_Clear(map);
  // The map holds x alone. Keys that are absent leave the bone's values as they were, which is why
  // the scale still reads 1 below.
  DsMap_AddDouble(map, "x", 5);
  ASSERT_TRUE(st.SetBoneState("arm", map));
  // Writing the state changes the bone's own values; the world position read next follows only
  // after the transforms have been made again.
  st.skeleton->UpdateWorldTransform();
  ASSERT_TRUE(st.GetBoneState("arm", map));
  EXPECT_EQ(real("x"), 5);
  EXPECT_EQ(real("worldX"), 5);
  EXPECT_EQ(real("yscale"), 1);
  // An unknown bone and an unknown map are both refused with false.
  EXPECT_FALSE(st.GetBoneState("nope", map));
  EXPECT_FALSE(st.GetBoneState("arm", 999));
  DsMap_Destroy(map);
}

TEST_F(SkeletonTest, ACopyShowsWhatTheOriginalShows) {
  const int32_t s = Fixture();
  CSkeletonInstance a(Sprite_Data(s)->m_skeleton);
  // Changes everything a copy could miss: a second track, the skin, a slot emptied on purpose, a
  // mix time, and at last a pose with position, scale and angle. The update comes last so that the
  // pose already contains the rest.
  a.SetAnimationOnTrack("slow", 1);
  a.SetSkin("alt");
  a.SetAttachment("hit2", nullptr, false);
  a.SetMix("move", "slow", 0.25f);
  a.Update(10, 20, 30, 2, 1, 45, nullptr, nullptr);
  // Made without a sprite and filled by Clone alone, so nothing below can come from a
  // constructor's defaults.
  CSkeletonInstance b(nullptr);
  b.Clone(&a);
  EXPECT_STREQ(b.GetAnimationName(0), "move");
  EXPECT_STREQ(b.GetAnimationName(1), "slow");
  EXPECT_STREQ(b.GetSkin(), "alt");
  EXPECT_STREQ(b.GetAttachment("hit2"), "");
  EXPECT_EQ(b.stateData->GetMix(b.skeletonData->FindAnimation("move"), b.skeletonData->FindAnimation("slow")), 0.25f);
  EXPECT_EQ(b.lastFrame, 10);
  // The copy has not been updated, so equal world positions show that the pose was copied with it
  // and need not be worked out first.
  for (size_t i = 0; i < a.skeleton->bones.size(); ++i) {
    EXPECT_FLOAT_EQ(b.skeleton->bones[i].worldX, a.skeleton->bones[i].worldX) << i;
    EXPECT_FLOAT_EQ(b.skeleton->bones[i].worldY, a.skeleton->bones[i].worldY) << i;
  }
}

// ---------------------------------------------------------------------------
// Bounds and hit tests.

TEST_F(SkeletonTest, BoundsAndPointsOnTheirEdges) {
  const int32_t s = Fixture();
  CSkeletonInstance st(Sprite_Data(s)->m_skeleton);
  // The box is given in world pixels around the origin (100, 50). The square reaches 8 to each
  // side, which gives 92, 42 and 58, and the arm's triangle sets the right edge at 100 + 16 = 116.
  int32_t box[4] = {};
  ASSERT_TRUE(st.GetBoundingBox(box, 0, 100, 50, 1, 1, 0));
  EXPECT_EQ(box[0], 92);
  EXPECT_EQ(box[1], 42);
  EXPECT_EQ(box[2], 116);  // the arm's triangle reaches 16 right
  EXPECT_EQ(box[3], 58);
  // Points just inside and exactly on the edges. Edges count as outside on all four sides of the
  // square, so 107.9 is in and 108 is out. (112, 49) lies within the bounding box but beside the
  // triangle: the polygons decide, not the box.
  struct Probe {
    float x, y;
    bool inside;
  } probes[] = {{100, 50, true}, {92, 50, false}, {108, 50, false}, {100, 42, false}, {100, 58, false},
                {107.9f, 57.9f, true}, {91.9f, 50, false}, {114, 52, true}, {112, 49, false}, {116, 50, false}};
  for (const Probe& p : probes)
    EXPECT_EQ(st.CollisionPoint(0, 100, 50, 1, 1, 0, p.x, p.y), p.inside) << p.x << "," << p.y;
  EXPECT_TRUE(st.CollisionLine(0, 100, 50, 1, 1, 0, 0, 50, 200, 50));
  EXPECT_FALSE(st.CollisionLine(0, 100, 50, 1, 1, 0, 0, 0, 200, 0));
  // A rectangle around everything collides through its diagonal; one inside a
  // polygon that touches no outline does not.
  EXPECT_TRUE(st.CollisionRectangle(0, 100, 50, 1, 1, 0, 80, 30, 120, 70));
  // From 98 to 102 the rectangle lies wholly within the square, and its diagonal never crosses an
  // outline.
  EXPECT_FALSE(st.CollisionRectangle(0, 100, 50, 1, 1, 0, 98, 48, 102, 52));
  // This ellipse lies inside the square too, and yet it collides, so the rectangle's answer cannot
  // be carried over to ellipses.
  EXPECT_TRUE(st.CollisionEllipse(0, 100, 50, 1, 1, 0, 95, 45, 105, 55));
  EXPECT_FALSE(st.CollisionEllipse(0, 100, 50, 1, 1, 0, 0, 0, 10, 10));
  CSkeletonInstance other(Sprite_Data(s)->m_skeleton);
  // Moved 10 to the right the two squares overlap; at 300 the figures are far apart.
  EXPECT_TRUE(st.CollisionInstance(0, 100, 50, 1, 1, 0, &other, 0, 110, 50, 1, 1, 0));
  EXPECT_FALSE(st.CollisionInstance(0, 100, 50, 1, 1, 0, &other, 0, 300, 50, 1, 1, 0));
  EXPECT_EQ(st.GetBoundsCount(), 2);
  std::string name;
  int32_t count = 0;
  std::vector<float> points;
  ASSERT_TRUE(st.GetBoundsPolygon(1, &name, &count, &points));
  // Bounds are counted over the slots that show a bounding box, and the name given is the
  // attachment's, not that of the slot "hit2".
  EXPECT_EQ(name, "box2");
  EXPECT_EQ(count, 3);
  // A number past the last polygon is refused with false.
  EXPECT_FALSE(st.GetBoundsPolygon(5, &name, &count, &points));
  // Without bounding boxes there is no box.
  st.SetAttachment("hit", nullptr, false);
  st.SetAttachment("hit2", nullptr, false);
  EXPECT_FALSE(st.GetBoundingBox(box, 0, 100, 50, 1, 1, 0));
  EXPECT_FALSE(st.CollisionPoint(0, 100, 50, 1, 1, 0, 100, 50));
}

TEST_F(SkeletonTest, SlotsAtAPointTopmostFirst) {
  const int32_t s = Fixture();
  // The sprite itself is asked, with null for the names, so no instance is needed. The slots lie
  // in the data as body, arm, hit, hit2 and are drawn in that order; the answer runs backwards,
  // topmost first. The list is not cleared between the calls, yet each time it holds the new names
  // alone.
  CSkeletonSprite* k = Sprite_Data(s)->m_skeleton;
  const int32_t list = DsList_Create();
  // The centre: the region and the box of the root.
  EXPECT_EQ(k->FindSlotsAtPoint(nullptr, nullptr, nullptr, 0, 10, 10, 1, 1, 0, 10, 10, list), 2);
  EXPECT_EQ(ListStrings(list), (std::vector<std::string>{"hit", "body"}));
  // The arm's mesh and its triangle box, drawn later than the body.
  EXPECT_EQ(k->FindSlotsAtPoint(nullptr, nullptr, nullptr, 0, 10, 10, 1, 1, 0, 23, 12, list), 2);
  EXPECT_EQ(ListStrings(list), (std::vector<std::string>{"hit2", "arm"}));
  // The mesh alone.
  EXPECT_EQ(k->FindSlotsAtPoint(nullptr, nullptr, nullptr, 0, 10, 10, 1, 1, 0, 20, 8, list), 1);
  EXPECT_EQ(ListStrings(list), (std::vector<std::string>{"arm"}));
  // Edges are outside: the region's left edge, the line where the region
  // meets the mesh, the mesh's right edge.
  for (float x : {2.0f, 18.0f, 26.0f})
    EXPECT_EQ(k->FindSlotsAtPoint(nullptr, nullptr, nullptr, 0, 10, 10, 1, 1, 0, x, 9, list), 0) << x;
  // The centre has two slots, but without a list to put them in the answer is 0.
  EXPECT_EQ(k->FindSlotsAtPoint(nullptr, nullptr, nullptr, 0, 10, 10, 1, 1, 0, 10, 10, -1), 0);
  DsList_Destroy(list);
}

// ---------------------------------------------------------------------------
// Built-ins.

TEST_F(SkeletonTest, BuiltinsWithoutAStateAnswerTheirDefaults) {
  // An instance without a sprite has no state, and a script may still call everything on it. The
  // kind of default matters to scripts: empty text for names, 0 for actions and counts, -1 for a
  // frame or a colour, as 0 would be a valid answer there.
  CInstance* plain = Instance(-1);
  EXPECT_EQ(Text(CallBuiltinNamed("skeleton_animation_get", {}, plain, plain)), "");
  EXPECT_EQ(Text(CallBuiltinNamed("skeleton_animation_get_ext", {R(1)}, plain, plain)), "");
  EXPECT_EQ(Num(CallBuiltinNamed("skeleton_animation_set", {S("move")}, plain, plain)), 0);
  EXPECT_EQ(Num(CallBuiltinNamed("skeleton_animation_get_frame", {R(0)}, plain, plain)), -1);
  EXPECT_EQ(Num(CallBuiltinNamed("skeleton_slot_colour_get", {S("body")}, plain, plain)), -1);
  EXPECT_EQ(Num(CallBuiltinNamed("skeleton_get_num_bounds", {}, plain, plain)), 0);
  EXPECT_EQ(Reals(CallBuiltinNamed("skeleton_get_minmax", {}, plain, plain)), (std::vector<double>{0, 0, 0, 0}));
  RValue bounds = CallBuiltinNamed("skeleton_get_bounds", {R(0)}, plain, plain);
  ASSERT_EQ(bounds.Kind(), static_cast<uint32_t>(VALUE_ARRAY));
  // Even without bounds the answer is an array of two, so a script can read the count and the name
  // before it checks anything.
  EXPECT_EQ(bounds.pArray->m_length, 2);
  RValue_Clear(&bounds);
  EXPECT_EQ(CallBuiltinNamed("skeleton_find_slot", {R(0), R(0), R(0)}, plain, plain).Kind(), static_cast<uint32_t>(VALUE_UNDEFINED));
  EXPECT_EQ(Num(CallBuiltinNamed("draw_skeleton_instance", {R(123456), S(""), S(""), R(0), R(0), R(0), R(1), R(1), R(0),
                                                 R(0xFFFFFF), R(1)})),
            -1);
  EXPECT_EQ(release.text, "skeleton_draw_instance: could not find specified instance 123456\n");
  // Emptied so that the next comparison sees one message only. A negative id is treated like any
  // other id that matches no instance.
  release.text.clear();
  EXPECT_EQ(Num(CallBuiltinNamed("draw_skeleton_instance", {R(-5), S(""), S(""), R(0), R(0), R(0), R(1), R(1), R(0),
                                                 R(0xFFFFFF), R(1)})),
            -1);
  EXPECT_EQ(release.text, "skeleton_draw_instance: could not find specified instance -5\n");
  // A sprite that is not a skeleton draws nothing and says nothing.
  EXPECT_EQ(Num(CallBuiltinNamed("draw_skeleton", {R(42), S(""), S(""), R(0), R(0), R(0), R(1), R(1), R(0), R(0), R(1)})), -1);
}

TEST_F(SkeletonTest, BuiltinsOnAnInstanceState) {
  const int32_t s = Fixture();
  CInstance* self = Instance(s);
  EXPECT_EQ(Text(CallBuiltinNamed("skeleton_animation_get", {}, self, self)), "move");
  EXPECT_EQ(Num(CallBuiltinNamed("skeleton_animation_set", {S("slow")}, self, self)), 1);
  EXPECT_EQ(Text(CallBuiltinNamed("skeleton_animation_get", {}, self, self)), "slow");
  EXPECT_EQ(Num(CallBuiltinNamed("skeleton_animation_set_ext", {S("move"), R(1)}, self, self)), 1);
  EXPECT_EQ(Text(CallBuiltinNamed("skeleton_animation_get_ext", {R(1)}, self, self)), "move");
  EXPECT_EQ(Num(CallBuiltinNamed("skeleton_animation_get_frames", {S("slow")}, self, self)), 45);
  EXPECT_EQ(Num(CallBuiltinNamed("skeleton_slot_colour_get", {S("hit")}, self, self)), static_cast<double>(0xFF0000FFu));
  EXPECT_EQ(Num(CallBuiltinNamed("skeleton_slot_colour_set", {S("body"), R(0x0000FF), R(0.25)}, self, self)), 1);
  EXPECT_EQ(Num(CallBuiltinNamed("skeleton_slot_alpha_get", {S("body")}, self, self)), 0.25);
  EXPECT_EQ(Text(CallBuiltinNamed("skeleton_skin_get", {}, self, self)), "default");
  EXPECT_EQ(Num(CallBuiltinNamed("skeleton_attachment_set", {S("body"), R(-1)}, self, self)), 1);  // no such sprite: cleared
  EXPECT_EQ(Text(CallBuiltinNamed("skeleton_attachment_get", {S("body")}, self, self)), "");
  // The calls above have given the instance its state, so it can be used directly here. It is
  // posed once, at the origin and unscaled, so that the bounds below come out in the skeleton's
  // own coordinates.
  self->m_skeleton->Update(0, 0, 0, 1, 1, 0, nullptr, nullptr);
  EXPECT_EQ(Num(CallBuiltinNamed("skeleton_get_num_bounds", {}, self, self)), 2);
  RValue none = CallBuiltinNamed("skeleton_get_bounds", {R(5)}, self, self);
  ASSERT_EQ(none.Kind(), static_cast<uint32_t>(VALUE_ARRAY));
  // A number out of range gives the same form as no bounds at all: count 0 and an empty name.
  ASSERT_EQ(none.pArray->m_length, 2);
  EXPECT_EQ(none.pArray->m_items[0].val, 0);
  EXPECT_STREQ(RValue_GetString(&none.pArray->m_items[1]), "");
  RValue_Clear(&none);
  RValue box = CallBuiltinNamed("skeleton_get_bounds", {R(0)}, self, self);
  // The vertex count and the name, then x and y for each of the four corners: 2 + 4 · 2 = 10.
  ASSERT_EQ(box.pArray->m_length, 10);
  EXPECT_EQ(box.pArray->m_items[0].val, 4);
  EXPECT_STREQ(RValue_GetString(&box.pArray->m_items[1]), "box");
  RValue_Clear(&box);
  EXPECT_EQ(Reals(CallBuiltinNamed("skeleton_get_minmax", {}, self, self)), (std::vector<double>{-8, -8, 16, 8}));
  const int32_t list = DsList_Create();
  EXPECT_EQ(Num(CallBuiltinNamed("skeleton_slot_data_instance", {R(list)}, self, self)), 1);
  CDS_List* l = DS_List(list);
  ASSERT_EQ(l->Size(), 4);
  const CDS_Map* first = DS_Map(static_cast<int32_t>(l->GetItem(0)->val));
  ASSERT_NE(first, nullptr);
  // The body was cleared earlier in the test, and a slot that shows nothing says so in words in
  // its map.
  EXPECT_STREQ(RValue_GetString(&first->FindText("attachment")->value), "(none)");
  // The list holds one map for each slot by number only. Each is destroyed here while the list can
  // still name it; after the list is gone the numbers would be lost.
  for (int32_t i = 0; i < l->Size(); ++i) DsMap_Destroy(static_cast<int32_t>(l->GetItem(i)->val));
  DsList_Destroy(list);
  // A changed sprite drops the state.
  self->SetSpriteIndex(-1);
  EXPECT_EQ(self->m_skeleton, nullptr);
}

// ---------------------------------------------------------------------------
// Drawing.

namespace {

class SkeletonBlend : public batchtest::DrawCapture {
 protected:
  // Sprites and textures are freed while the base still has its device; the base shuts down last.
  void TearDown() override {
    Sprite_Clear();
    GR_Texture_FreeAll();
    DrawCapture::TearDown();
  }
};

}  // namespace

TEST_F(SkeletonBlend, SlotBlendModesAndTheSavedFactors) {
  ASSERT_TRUE(started);
  uint32_t src = 0, dst = 0;
  struct Row {
    int mode;
    bool premultiplied;
    // With premultiplied textures the source factor changes from 5 to 2 in modes 0 and 1, since
    // the colour already contains its alpha. An unknown mode gives the straight factors of mode 0
    // whatever the flag says.
    uint32_t src, dst;
  } rows[] = {{0, false, 5, 6}, {0, true, 2, 6}, {1, false, 5, 2}, {1, true, 2, 2},
              {2, false, 9, 6}, {3, false, 2, 4}, {7, true, 5, 6}};
  for (const Row& r : rows) {
    Skeleton_GetBlendFactors(r.mode, r.premultiplied, &src, &dst);
    EXPECT_EQ(src, r.src) << r.mode;
    EXPECT_EQ(dst, r.dst) << r.mode;
  }
  bool ok = false;
  const int32_t s = AddSkeletonSprite(Json(), Atlas(), {{8, 4, PagePng()}}, &ok);
  ASSERT_TRUE(ok) << SkeletonAnimation_LastError();
  // Four different values, none of them set for the skeleton's sake, so that a factor left
  // unrestored or put back in the wrong place is noticed after the draw.
  GPUState_SetRenderState(GPURS_SRCBLEND, 7);
  GPUState_SetRenderState(GPURS_DESTBLEND, 8);
  GPUState_SetRenderState(GPURS_SRCBLENDALPHA, 3);
  GPUState_SetRenderState(GPURS_DESTBLENDALPHA, 4);
  Sprite_Data(s)->m_skeleton->DrawTime("move", "", 0, 32, 32, 1, 1, 0, 0x0000FF, 0.5f);
  // The vertices are still waiting in the batch, and only the flush sends them out to be captured.
  GR_FlushBatch();
  EXPECT_EQ(GPUState_GetRenderState(GPURS_SRCBLEND), 7u);
  EXPECT_EQ(GPUState_GetRenderState(GPURS_DESTBLEND), 8u);
  EXPECT_EQ(GPUState_GetRenderState(GPURS_SRCBLENDALPHA), 3u);
  EXPECT_EQ(GPUState_GetRenderState(GPURS_DESTBLENDALPHA), 4u);
  // Two slots drawn (region, mesh): six vertices each, red tint, alpha halved.
  int vertices = 0;
  for (const auto& d : Drawn()) {
    // The tint 0000FF is red in the low byte. Half of 255 is 127.5, cut to 7F for the alpha.
    for (int i = 0; i < d.count; ++i) EXPECT_EQ(d.V24(i).colour, 0x7F0000FFu);
    vertices += d.count;
  }
  // The region is a quad made of two triangles and the mesh draws two as well, so 6 + 6. The
  // bounding boxes of the other two slots add nothing.
  EXPECT_EQ(vertices, 12);
}

namespace {

class SkeletonPixels : public batchtest::BatchDevice {
 protected:
  void TearDown() override {
    Sprite_Clear();
    GR_Texture_FreeAll();
    BatchDevice::TearDown();
  }
};

}  // namespace

TEST_F(SkeletonPixels, DrawnAtThreeTimes) {
  // Real pixels need a device that can draw, so without one the test is skipped and does not fail.
  BATCH_DEVICE_OR_SKIP();
  bool ok = false;
  const int32_t s = AddSkeletonSprite(Json(), Atlas(), {{8, 4, PagePng()}}, &ok);
  ASSERT_TRUE(ok) << SkeletonAnimation_LastError();
  // The low byte is red and the third is blue. The body covers the background completely, while
  // the arm adds to it: green goes to FF and the background's blue of 40 stays, which tells
  // additive blending apart from plain drawing.
  const uint32_t bg = 0xFF400000u, red = 0xFF0000FFu, greenOnBg = 0xFF40FF00u;
  struct Probe {
    int x, y;
    uint32_t expected;
  };
  struct Frame {
    float time;
    // The body fills 24 to 40 in both directions and must stay there in each frame. The arm starts
    // at 40 to 48 and moves 4 pixels right in each quarter second, so the probes lie just inside
    // and outside of 44 to 52 and then 48 to 56.
    std::vector<Probe> probes;
  } frames[] = {
      {0.0f, {{32, 32, red}, {25, 25, red}, {38, 38, red}, {23, 32, bg}, {32, 41, bg}, {44, 32, greenOnBg},
              {41, 29, greenOnBg}, {47, 35, greenOnBg}, {49, 32, bg}, {44, 27, bg}}},
      {0.25f, {{32, 32, red}, {42, 32, bg}, {46, 32, greenOnBg}, {51, 32, greenOnBg}, {53, 32, bg}}},
      {0.5f, {{32, 32, red}, {46, 32, bg}, {50, 32, greenOnBg}, {55, 34, greenOnBg}, {57, 32, bg}}},
  };
  for (const Frame& f : frames) {
    SCOPED_TRACE(f.time);
    // Each time starts from a fresh state and a cleared target, or the arm drawn for the last time
    // would still be there where background is expected.
    Draw_InitState();
    Draw_ClearAlpha(0x400000, 1.0f);
    Sprite_Data(s)->m_skeleton->DrawTime("move", "", f.time, 32, 32, 1, 1, 0, 0xFFFFFF, 1);
    GR_FlushBatch();
    for (const Probe& p : f.probes) EXPECT_EQ(Pixel(p.x, p.y), p.expected) << p.x << "," << p.y;
  }
  Draw_InitState();
}

TEST_F(SkeletonTest, InstancesCollideThroughTheirBoundingPolygons) {
  const int32_t s = Fixture();
  CInstance* a = Instance(s);
  a->m_x = 100;
  a->m_y = 50;
  // The box follows from position and pose, so it is worked out after the position is set. The
  // numbers are those the state itself gives for (100, 50).
  a->ComputeBoundingBox(false);
  EXPECT_EQ(a->m_bboxLeft, 92);
  EXPECT_EQ(a->m_bboxTop, 42);
  EXPECT_EQ(a->m_bboxRight, 116);
  EXPECT_EQ(a->m_bboxBottom, 58);
  EXPECT_TRUE(a->CollisionPoint(100, 50, true));
  EXPECT_FALSE(a->CollisionPoint(92, 50, true));  // on the edge
  EXPECT_TRUE(a->CollisionLine(0, 50, 200, 50, true));
  CInstance* b = Instance(s);
  b->m_x = 110;
  b->m_y = 50;
  EXPECT_TRUE(a->CollisionInstance(b, true, true));
  b->m_x = 300;
  b->ComputeBoundingBox(false);
  EXPECT_FALSE(a->CollisionInstance(b, true, true));
  // Without bounding boxes: a point box that never collides.
  a->m_skeleton->SetAttachment("hit", nullptr, false);
  a->m_skeleton->SetAttachment("hit2", nullptr, false);
  // A state applies the same pose only once, so a step of one pixel makes sure that the emptied
  // slots are taken into account. With no polygon left the box shrinks to the instance's own
  // position.
  a->m_x = 101;  // a new pose
  a->ComputeBoundingBox(false);
  EXPECT_EQ(a->m_bboxLeft, 101);
  EXPECT_EQ(a->m_bboxRight, 101);
  EXPECT_FALSE(a->CollisionPoint(101, 50, true));
}

namespace {
// These live outside the test so that a listener without captures can write to them. They outlast
// the test, which therefore sets the counter to zero before it counts.
int s_userEvents = 0;
std::string s_lastEventName;
}  // namespace

TEST_F(SkeletonTest, UserEventsFireOnceWhenTheirTimeIsPassed) {
  const int32_t s = Fixture();
  CInstance* self = Instance(s);
  CSkeletonInstance* st = Instance_GetSkeletonAnimation(self);
  ASSERT_NE(st, nullptr);
  // Kept so that the second half of the test can run through the engine's own listener again.
  const sk::AnimationState::Listener original = st->state->listener;
  st->state->listener = [](sk::AnimationState*, int type, sk::TrackEntry*, const sk::Event* e) {
    // The listener hears of other things too, such as a track starting or ending, and those must
    // not be counted.
    if (type != sk::EVENT_USER) return;
    ++s_userEvents;
    s_lastEventName = e && e->data ? e->data->name : "";
  };
  s_userEvents = 0;
  // The event lies at 0.5 s, which is frame 15. Frame 14 is at 0.467 s and still short of it.
  st->Update(0, 0, 0, 1, 1, 0, nullptr, nullptr);
  st->Update(14, 0, 0, 1, 1, 0, nullptr, nullptr);
  EXPECT_EQ(s_userEvents, 0);
  st->Update(15, 0, 0, 1, 1, 0, nullptr, nullptr);  // 0.5 s: the key's time
  EXPECT_EQ(s_userEvents, 1);
  EXPECT_EQ(s_lastEventName, "ping");
  st->Update(25, 0, 0, 1, 1, 0, nullptr, nullptr);
  st->Update(35, 0, 0, 1, 1, 0, nullptr, nullptr);  // into the next loop, short of 0.5 s
  EXPECT_EQ(s_userEvents, 1);
  // Index 50 is frame 20 of the next loop, so the step passes frame 45, which is the same key at
  // 1.5 s.
  st->Update(50, 0, 0, 1, 1, 0, nullptr, nullptr);
  EXPECT_EQ(s_userEvents, 2);
  st->Update(40, 0, 0, 1, 1, 0, nullptr, nullptr);  // backwards: none
  // Going from frame 20 back to frame 10 crosses the key again, but events belong to forward play
  // only.
  EXPECT_EQ(s_userEvents, 2);
  // Through the instance: the event's map lives only while its event runs.
  st->state->listener = original;
  const int32_t maps = DS_CountMaps();
  // The context names the instance that the event runs for and is taken back after the updates, as
  // it is a global. Index 46 is frame 16, so the key is passed once more, this time with the
  // instance given. An equal number of maps before and after shows that the event's map was
  // destroyed.
  g_SkeletonContextInstance = self;
  st->Update(41, 0, 0, 1, 1, 0, self, nullptr);
  st->Update(46, 0, 0, 1, 1, 0, self, nullptr);
  g_SkeletonContextInstance = nullptr;
  EXPECT_EQ(DS_CountMaps(), maps);
  EXPECT_EQ(g_EventDataMap, -1);
}

// ---------------------------------------------------------------------------
// The fuzz target's seeds: {JSON length, JSON, atlas text}.

TEST(SkeletonSeeds, CorpusHoldsTheFixtureSkeletons) {
  // The length in front tells where the JSON ends and the atlas text begins; the atlas takes all
  // the rest, so it needs no length of its own. The four bytes are copied as they lie in memory.
  auto seed = [](const std::string& json, const std::string& atlas) {
    std::vector<uint8_t> b(4);
    const uint32_t n = static_cast<uint32_t>(json.size());
    std::memcpy(b.data(), &n, 4);
    b.insert(b.end(), json.begin(), json.end());
    b.insert(b.end(), atlas.begin(), atlas.end());
    return b;
  };
  // Brings in parts the fixture lacks: a clipping slot, a mesh with a vertex shared by two bones,
  // a curved rotation and a change of draw order. The offset moves slot "c" behind "m", so from
  // 0.5 s on the clipping slot comes after the slot that is meant to end it.
  const std::string clipping = R"({"bones": [{"name": "r"}, {"name": "w", "parent": "r", "rotation": 30}],
    "slots": [{"name": "c", "bone": "r", "attachment": "c"}, {"name": "m", "bone": "w", "attachment": "m"}],
    "skins": {"default": {"c": {"c": {"type": "clipping", "end": "m", "vertexCount": 3,
                                      "vertices": [0, 0, 10, 0, 0, 10]}},
                          "m": {"m": {"type": "mesh", "path": "tri", "uvs": [0, 0, 1, 0, 1, 1],
                                      "vertices": [1, 0, 0, 0, 1, 2, 0, 10, 0, 0.5, 1, 10, 0, 0.5, 1, 1, 0, 10, 1],
                                      "triangles": [0, 1, 2]}}}},
    "animations": {"a": {"drawOrder": [{"time": 0.5, "offsets": [{"slot": "c", "offset": 1}]}],
                         "bones": {"w": {"rotate": [{"time": 0, "angle": 0, "curve": [0.25, 0, 0.75, 1]},
                                                    {"time": 1, "angle": 350}]}}}}})";
  {
    sk::Atlas atlas;
    std::string error;
    const std::string text = Atlas();
    ASSERT_TRUE(atlas.Read(text.data(), text.size(), "", nullptr, &error));
    // A seed the reader turned down would only exercise its error paths, so this one is first
    // shown to load. The cut JSON in the corpus is the deliberate opposite.
    EXPECT_NE(sk::ReadSkeletonJson(clipping.data(), clipping.size(), &atlas, &error), nullptr) << error;
  }
  CheckSeedCorpus("fuzz_skeleton", {{"fixture", seed(Json(), Atlas())},
                                    {"fixture_three_pages", seed(Json(), Atlas(3))},
                                    {"clipping_weighted_mesh", seed(clipping, Atlas())},
                                    {"cut_json", seed(Json().substr(0, 200), Atlas())},
                                    {"constraints_deform_linked", seed(PoseJson(), Atlas())},
                                    {"path_constraint", seed(PathJson(), Atlas())}});
}

TEST(SkeletonClipper, TrianglesAreCutToTheClippingPolygon) {
  sk::BoneData boneData;
  sk::SlotData slotData;
  sk::SkeletonData data;
  data.bones.push_back(boneData);
  data.slots.push_back(slotData);
  sk::Skeleton skeleton(&data);
  sk::g_YDown = false;
  skeleton.UpdateWorldTransform();
  sk::ClippingAttachment clip;
  clip.type = sk::AttachmentType::Clipping;
  // A right triangle with legs of 10 and an area of 50, lying in the corner of a triangle with
  // legs of 20. As it is wholly covered, the result has to be the clipping triangle itself.
  clip.vertices = {0, 0, 0, 10, 10, 0};  // clockwise: turned round first
  clip.worldVerticesLength = 6;
  clip.endSlot = 0;
  sk::Clipper clipper;
  clipper.Start(skeleton, skeleton.slots[0], &clip);
  ASSERT_TRUE(clipper.IsClipping());
  const float vertices[6] = {0, 0, 20, 0, 0, 20}, uvs[6] = {0, 0, 1, 0, 0, 1};
  const uint16_t triangles[3] = {0, 1, 2};
  clipper.ClipTriangles(vertices, triangles, 1, uvs);
  ASSERT_EQ(clipper.clippedTriangles.size(), 3u);
  float area = 0, maxU = 0;
  const std::vector<float>& v = clipper.clippedVertices;
  for (size_t i = 0, n = v.size() / 2; i < n; ++i) {
    const size_t k = (i + 1) % n;
    // The shoelace sum over the outline, the last point joined to the first by the remainder. It
    // works because the result is one polygon whose vertices are stored in order; the sign depends
    // on the winding, so the absolute value is taken and halved.
    area += v[i * 2] * v[k * 2 + 1] - v[k * 2] * v[i * 2 + 1];
    maxU = std::max(maxU, clipper.clippedUVs[i * 2]);
  }
  EXPECT_FLOAT_EQ(std::fabs(area) / 2, 50.0f);
  // The large triangle has u = 1 at x = 20, and the cut is at x = 10, so the largest u left is
  // 0.5.
  EXPECT_FLOAT_EQ(maxU, 0.5f);  // texture coordinates cut with the positions
  // Slot 0 is the clip's end slot, so finishing it turns the clipping off.
  clipper.EndSlot(skeleton.slots[0]);
  EXPECT_FALSE(clipper.IsClipping());
}

TEST_F(SkeletonTest, FreeingTheSpriteDropsTheStatesOverIt) {
  const int32_t s = Fixture();
  CInstance* self = Instance(s);
  ASSERT_NE(Instance_GetSkeletonAnimation(self), nullptr);
  CSkeletonInstance copy(nullptr);
  // A copy is a second state over the same sprite that belongs to no instance, so freeing has to
  // reach it by some other way than through the instances.
  copy.Clone(self->m_skeleton);
  Sprite_Data(s)->m_skeleton->Free();
  // The states themselves survive, but their skeletons are gone: they were posed from the sprite's
  // data and would otherwise point into freed memory.
  EXPECT_EQ(self->m_skeleton->skeleton, nullptr);
  EXPECT_EQ(copy.skeleton, nullptr);
  copy.Update(3, 0, 0, 1, 1, 0, nullptr, nullptr);  // ignored
  EXPECT_EQ(Text(CallBuiltinNamed("skeleton_animation_get", {}, self, self)), "");  // not loaded: no new state
  // The built-in also took the dead state off the instance.
  EXPECT_EQ(self->m_skeleton, nullptr);
}

TEST_F(SkeletonBlend, AttachmentsMadeFromSpriteFramesDrawWithTheirTexture) {
  ASSERT_TRUE(started);
  bool ok = false;
  const int32_t s = AddSkeletonSprite(Json(), Atlas(), {{8, 4, PagePng()}}, &ok);
  ASSERT_TRUE(ok) << SkeletonAnimation_LastError();
  const int32_t b = Sprite_AddEmpty();
  std::vector<uint8_t> blue(8 * 8 * 4, 0);
  // Each pixel is four bytes, and the third and fourth are set: opaque blue.
  for (size_t i = 0; i < blue.size(); i += 4) blue[i + 2] = blue[i + 3] = 255;
  SpriteLoadOptions options;
  options.name = "patch";
  ASSERT_TRUE(Sprite_Data(b)->LoadFromPixels(blue.data(), 8, 8, options));
  ASSERT_FALSE(Sprite_Data(b)->m_frameList.empty());
  CSkeletonSprite* k = Sprite_Data(s)->m_skeleton;
  CSkeletonInstance st(k);
  k->CreateAttachmentFromSprite(&st, "patch", Sprite_Data(b), 0, 0, 0, 2, 2, 0, 0xFFFFFF, 1);
  ASSERT_EQ(st.attachments.size(), 1u);
  EXPECT_STREQ(st.FindAttachment("body", "patch"), "patch");  // known to every slot, shown by none yet
  st.SetAttachment("body", "patch", false);
  // With the arm emptied the body is the only slot left to draw, so a single draw call is expected
  // below.
  st.SetAttachment("arm", nullptr, false);
  EXPECT_STREQ(st.GetAttachment("body"), "patch");
  CSkeletonInstance copy(nullptr);
  copy.Clone(&st);
  // The attachment was made at run time and is not in the sprite's data, so a copy has to bring it
  // along and cannot look it up there.
  EXPECT_STREQ(copy.GetAttachment("body"), "patch");
  // Reading the captured draws also takes them away, so this call throws out what came before and
  // the next reading holds this render alone.
  Drawn();
  sk::g_YDown = true;
  copy.Update(0, 32, 32, 1, 1, 0, nullptr, nullptr);
  k->RenderSkeleton(copy.skeleton.get(), 0xFFFFFF, 1);
  const auto draws = Drawn();
  ASSERT_EQ(draws.size(), 1u);
  // The texture expected is the one of the second sprite's frame, not the skeleton's atlas page.
  const int slot = Sprite_Data(b)->m_frameList[0]->tp;
  EXPECT_EQ(draws[0].texture, GR_Texture_Get(slot));
  ASSERT_EQ(draws[0].count, 6);
  float minX = 1e9f, maxX = -1e9f;
  for (int i = 0; i < 6; ++i) minX = std::min(minX, draws[0].V24(i).x), maxX = std::max(maxX, draws[0].V24(i).x);
  EXPECT_FLOAT_EQ(maxX - minX, 16.0f);  // 8 texels at scale 2
  EXPECT_FLOAT_EQ((maxX + minX) / 2, 32.0f);
  // The sprite's texture outlives the states that borrowed it.
  st.Destroy();
  copy.Destroy();
  EXPECT_NE(GR_Texture_Get(slot), nullptr);
}

TEST_F(SkeletonBlend, LoadedFromAnAtlasAndJsonFilePair) {
  ASSERT_TRUE(started);
  TempFolder program, save;
  // The atlas and the JSON lie in the save folder and the page image in the program folder, so the
  // load succeeds only if each file is looked for in both places.
  File_SetFolders(program.Text(), save.Text(), program.Text());
  const std::vector<uint8_t> png = PagePng();
  save.WriteFile("skel/hero.atlas", Atlas());
  save.WriteFile("skel/hero.json", Json());
  program.WriteFile("skel/page.png", std::string(png.begin(), png.end()));  // the page from the program folder
  CSkeletonSprite k;
  // Only the JSON is named; the atlas is found by the same name with the other ending, and the
  // page by the name written in the atlas.
  ASSERT_TRUE(k.LoadFromFile("skel/hero.json"));
  EXPECT_TRUE(k.IsLoaded());
  ASSERT_EQ(k.GetAtlasPageCount(), 1);
  EXPECT_EQ(k.m_atlas->pages[0].width, 8);
  EXPECT_GT(k.GetAtlasPageTexture(0), 0);
  EXPECT_NE(console.lines.size(), 0u);
  std::string log;
  for (const std::string& l : console.lines) log += l;
  EXPECT_NE(log.find("First region name: body, x: 0, y: 0\n"), std::string::npos) << log;
  EXPECT_NE(log.find("First page name: page.png, size: 8, 4\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Default skin name: default\n"), std::string::npos) << log;
  // The number is read before freeing, since a sprite without data answers -1 for it.
  const int slot = k.GetAtlasPageTexture(0);
  k.Free();  // the sprite's own pages go with it
  EXPECT_EQ(GR_Texture_Get(slot), nullptr);
  // Missing files, a path without a folder, bad JSON.
  EXPECT_FALSE(k.LoadFromFile("skel/none.json"));
  EXPECT_FALSE(k.LoadFromFile("hero.json"));
  save.WriteFile("skel/bad.atlas", Atlas());
  save.WriteFile("skel/bad.json", "{");
  // The log is emptied first, so the last line belongs to this load. The search from position 0
  // that must give 0 tests how the line begins.
  console.lines.clear();
  EXPECT_FALSE(k.LoadFromFile("skel/bad.json"));
  ASSERT_FALSE(console.lines.empty());
  EXPECT_EQ(console.lines.back().rfind("Error: Invalid skeleton JSON", 0), 0u) << console.lines.back();
  // The folders are global and these two go away with the test, so the paths are reset before
  // that.
  File_SetFolders("", "", "");
}
