// Posing beyond plain bone keys: IK and transform constraints, bone inherit
// modes, deform keys and linked meshes, two-colour keys, point attachments
// and clipping by concave polygons; and the reader's answers to bad counts
// and names in those parts of the skeleton JSON.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Files/Animation/SkeletonRuntime.h"
#include "tests/Files/Animation/SkeletonFixture.h"

using namespace skeletontest;

namespace {

// One skeleton read from JSON text, which a test can pose as often as it likes. The members stand
// in order of need: the reader is handed the address of `atlas` and the skeleton is built over
// `data`, so destruction in reverse order takes the skeleton first and the atlas last. When either
// read fails, `data` and `skeleton` stay null, so a test has to check `data` before it calls a
// method.
struct Posed {
  sk::Atlas atlas;
  std::unique_ptr<sk::SkeletonData> data;
  std::unique_ptr<sk::Skeleton> skeleton;
  std::string error;

  explicit Posed(const std::string& json) {
    const std::string text = Atlas();
    if (!atlas.Read(text.data(), text.size(), "", nullptr, &error)) return;
    data = sk::ReadSkeletonJson(json.data(), json.size(), &atlas, &error);
    if (data) skeleton = std::make_unique<sk::Skeleton>(data.get());
  }
  // The setup pose with `animation` applied at `time`, world transforms made.
  void At(const char* animation, float time) {
    // Starting from the setup pose makes each call independent of the ones before it, so a test
    // may ask for time 1 first and for time 0.5 after it. Without this, constraint mixes, deforms
    // and colours left by the last animation would leak into the next pose.
    skeleton->SetToSetupPose();
    // A null name leaves the plain setup pose. Any other name has to exist in the data, since the
    // result of the lookup is dereferenced unchecked.
    if (animation)
      sk::Animation_Apply(*data->FindAnimation(animation), *skeleton, -1.0f, time, false, nullptr, 1.0f);
    skeleton->UpdateWorldTransform();
  }
  // The index goes straight into the vector, so the name must be one of the skeleton's bones. The
  // reference stays good across later calls of At, which repose the same bones, and tests read a
  // bone again after each pose through it.
  const sk::Bone& Bone(const char* name) const { return skeleton->bones[static_cast<size_t>(data->FindBone(name))]; }
  // The end of a bone: its origin plus its length along its x axis.
  void End(const char* name, float* x, float* y) const {
    // (a, c) is the bone's x axis in the world with its scale included, so a stretched bone gets a
    // longer reach. An arm of length 10 at the origin with the axis (0, 2) ends at (0, 20).
    const sk::Bone& b = Bone(name);
    *x = b.worldX + b.a * b.data->length;
    *y = b.worldY + b.c * b.data->length;
  }
  // World positions as a flat list of x, y pairs, so index 2 is the x of the second vertex. The
  // cast is unchecked: the attachment must be a kind that has vertices. The named attachment need
  // not be the one the slot shows, which lets a test compare several meshes under one pose.
  std::vector<float> World(const char* slot, const char* attachment) const {
    const int s = data->FindSlot(slot);
    auto* v = static_cast<const sk::VertexAttachment*>(skeleton->GetAttachment(s, attachment));
    std::vector<float> out(static_cast<size_t>(v->worldVerticesLength));
    v->ComputeWorldVertices(*skeleton, skeleton->slots[static_cast<size_t>(s)], out.data());
    return out;
  }
};

class SkeletonPose : public ::testing::Test {
 protected:
  // The y direction is a global that one of these tests turns over, so it is put back before and
  // after each test and cannot reach the next one, even when an assertion ends a test early.
  void SetUp() override { sk::g_YDown = false; }
  void TearDown() override { sk::g_YDown = false; }
};

}  // namespace

// Both bones are 10 long and the target lies at (10, 10), so 10² + 10² = 200 = the squared
// distance and the elbow makes a right angle. That leaves two solutions, elbow at (10, 0) or at
// (0, 10), and the bend side picks one. With y down the whole figure is mirrored to negative y.
TEST_F(SkeletonPose, TwoBoneIkReachesItsTargetOnTheBendSide) {
  struct Case {
    const char* name;
    bool yDown, bendPositive;
    float elbowX, elbowY, tipX, tipY;
  } cases[] = {
      {"bend positive", false, true, 10, 0, 10, 10},
      {"bend negative", false, false, 0, 10, 10, 10},
      {"y down", true, true, 10, 0, 10, -10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string json = PoseJson();
    // The 19 characters replaced include the closing brace, so the match is an object whose last
    // key is the target, and the new text has to close that object again. If the fixture no longer
    // held this text, `find` would return npos and `replace` would throw.
    if (!c.bendPositive) json.replace(json.find("\"target\": \"target\"}"), 19, "\"target\": \"target\", \"bendPositive\": false}");
    Posed p(json);
    ASSERT_NE(p.data, nullptr) << p.error;
    // Set after loading and before posing, so the reader has seen y up in each case and only the
    // world transform works with the flipped direction.
    sk::g_YDown = c.yDown;
    p.At(nullptr, 0);
    // The origin of the lower bone is the elbow. Checking it as well as the tip matters, because
    // both bend sides reach the same tip.
    const sk::Bone& lower = p.Bone("lower");
    EXPECT_NEAR(lower.worldX, c.elbowX, 1e-3);
    EXPECT_NEAR(lower.worldY, c.elbowY, 1e-3);
    float x, y;
    p.End("lower", &x, &y);
    EXPECT_NEAR(x, c.tipX, 1e-3);
    EXPECT_NEAR(y, c.tipY, 1e-3);
  }
}

TEST_F(SkeletonPose, IkKeysMixTheChainOutAndTheBendSwitchesAtItsKey) {
  Posed p(PoseJson());
  ASSERT_NE(p.data, nullptr) << p.error;
  float x, y;
  p.At("bend", 1);  // mix 0: the setup pose, a straight arm
  p.End("lower", &x, &y);
  EXPECT_NEAR(x, 20, 1e-3);
  EXPECT_NEAR(y, 0, 1e-3);
  // A bend direction has no half-way value, so it is stepped while the mix is interpolated: it is
  // still 1 at time 0.5 and is -1 at time 1.
  EXPECT_EQ(p.skeleton->ikConstraints[0].bendDirection, -1);
  p.At("bend", 0.5f);  // half-way: the upper bone turned half of its -45 degrees
  EXPECT_EQ(p.skeleton->ikConstraints[0].bendDirection, 1);
  // The full solution has the upper bone along x and the lower one at 90 degrees to it, while the
  // setup arm is straight. Half the mix therefore leaves the upper bone at 0 and turns the lower
  // one by 90 / 2 = 45.
  EXPECT_NEAR(p.Bone("upper").appliedRotation, 0.0f, 1e-3);
  EXPECT_NEAR(p.Bone("lower").appliedRotation, 45.0f, 1e-3);
}

TEST_F(SkeletonPose, OneBoneIkAimsStretchesAndSoftensShort) {
  // Two independent constraints share one skeleton. "aim" turns a single bone of length 10 towards
  // a goal 20 away; "soft" bends a chain with a total reach of 20 towards a target exactly 20
  // away. The word STRETCH is a placeholder, and the text is valid JSON only once it has been
  // replaced.
  const std::string base = R"({"bones": [{"name": "root"}, {"name": "arm", "parent": "root", "length": 10},
    {"name": "goal", "parent": "root", "x": 0, "y": 20}, {"name": "a", "parent": "root", "length": 10},
    {"name": "b", "parent": "a", "x": 10, "length": 10}, {"name": "far", "parent": "root", "x": 20}],
    "ik": [{"name": "aim", "bones": ["arm"], "target": "goal" STRETCH},
           {"name": "soft", "bones": ["a", "b"], "target": "far", "softness": 4}]})";
  for (const bool stretch : {false, true}) {
    std::string json = base;
    json.replace(json.find("STRETCH"), 7, stretch ? ", \"stretch\": true" : "");
    Posed p(json);
    ASSERT_NE(p.data, nullptr) << p.error;
    p.At(nullptr, 0);
    float x, y;
    p.End("arm", &x, &y);
    EXPECT_NEAR(x, 0, 1e-3);
    // Aiming alone leaves the bone its length, so it ends at (0, 10), half-way to the goal.
    // Stretching doubles its x axis and the end lands on (0, 20).
    EXPECT_NEAR(y, stretch ? 20 : 10, 1e-3);
    // Softness: a target at full reach is not quite reached.
    p.End("b", &x, &y);
    // The upper limit shows that the chain stops short of 20, and the lower one, 20 less the
    // softness of 4, that it does not fall back further than the soft zone.
    EXPECT_LT(x, 19.9f);
    EXPECT_GT(x, 16.0f);
    EXPECT_NEAR(y, 0, 1e-3);
  }
}

// Each row names what the child's own axes should show after a parent that is turned and scaled,
// or mirrored. The determinant a·d - b·c gives the signed area of the axes: 2 · 2 = 4 for the
// scaled parent, and a negative value where a reflection is kept. For the mirrored parent, x axis
// (-1, 0) with y axis (0, 1) gives -1, while removing the reflection turns y to (0, -1) and gives
// 1, a pure half turn.
TEST_F(SkeletonPose, InheritModesTakeOnlyWhatTheyName) {
  // The parent turned 90 degrees and scaled by 2 (or mirrored along x).
  struct Case {
    const char* mode;
    bool mirrored;
    float rotation, scaleX, det;
  } cases[] = {
      {"normal", false, 90, 2, 4},
      {"onlyTranslation", false, 0, 1, 1},
      {"noRotationOrReflection", false, 0, 2, 4},
      {"noScale", false, 90, 1, 1},
      {"noScaleOrReflection", false, 90, 1, 1},
      {"noScale", true, 180, 1, -1},
      {"noScaleOrReflection", true, 180, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + (c.mirrored ? " mirrored" : ""));
    const std::string parent = c.mirrored ? R"("scaleX": -1)" : R"("rotation": 90, "scaleX": 2, "scaleY": 2)";
    Posed p(R"({"bones": [{"name": "root"}, {"name": "p", "parent": "root", )" + parent +
            R"(}, {"name": "c", "parent": "p", "x": 5, "transform": ")" + c.mode + R"("}]})");
    ASSERT_NE(p.data, nullptr) << p.error;
    p.At(nullptr, 0);
    const sk::Bone& b = p.Bone("c");
    // The remainder brings the difference into -180 to 180, so a rotation reported as -180 equals
    // the expected 180.
    EXPECT_NEAR(std::remainder(b.WorldRotationX() - c.rotation, 360.0f), 0, 1e-3);
    EXPECT_NEAR(b.WorldScaleX(), c.scaleX, 1e-4);
    EXPECT_NEAR(b.a * b.d - b.b * b.c, c.det, 1e-4);
    // The position always comes through the parent's whole transform.
    EXPECT_NEAR(b.worldX, c.mirrored ? -5 : 0, 1e-4);
    // The child sits at x = 5 in its parent. Turned by 90 degrees and scaled by 2 that becomes (0,
    // 10); mirrored it becomes (-5, 0). The mode has no say in this.
    EXPECT_NEAR(b.worldY, c.mirrored ? 0 : 10, 1e-4);
  }
}

TEST_F(SkeletonPose, TransformConstraintFollowsItsTargetByItsMixes) {
  Posed p(PoseJson());
  ASSERT_NE(p.data, nullptr) << p.error;
  p.At(nullptr, 0);
  // Taken once and read after each pose below, as At changes the bone in place.
  const sk::Bone& f = p.Bone("follower");
  EXPECT_NEAR(f.WorldRotationX(), 55, 1e-3);  // the target's 45 plus the offset
  // With no effect the bone stands at (-5, 0) and with full effect at (4, 6), as the later poses
  // show. Half of each gives x = (-5 + 4) / 2 = -0.5 and y = (0 + 6) / 2 = 3.
  EXPECT_NEAR(f.worldX, -0.5f, 1e-4);         // half-way to the target
  EXPECT_NEAR(f.worldY, 3, 1e-4);
  EXPECT_NEAR(f.WorldScaleX(), 1, 1e-4);
  p.At("bend", 0);  // keyed mixes of 1
  EXPECT_NEAR(f.worldX, 4, 1e-4);
  EXPECT_NEAR(f.worldY, 6, 1e-4);
  p.At("bend", 0.5f);
  // The mixes run from 1 to 0, so half-way the bone has half of the full 55 degrees.
  EXPECT_NEAR(f.WorldRotationX(), 27.5f, 1e-3);
  p.At("bend", 1);  // every mix keyed to 0
  EXPECT_NEAR(f.WorldRotationX(), 0, 1e-3);
  EXPECT_NEAR(f.worldX, -5, 1e-4);
}

TEST_F(SkeletonPose, TransformConstraintModes) {
  // Target at (4, 6) turned 30 degrees and scaled 2 along x; the constrained
  // bone at (1, 0) turned 10; a rotation offset of 5.
  struct Case {
    // Absolute modes replace the bone's values: 30 + 5 = 35 degrees at (4, 6). Relative ones add
    // the target's to its own: 10 + 30 + 5 = 45 degrees at (1 + 4, 0 + 6). Local and world agree
    // here because both bones hang from an untransformed root.
    const char* flags;
    float rotation, x, y, scaleX;
  } cases[] = {
      {"", 35, 4, 6, 2},
      {R"(, "relative": true)", 45, 5, 6, 2},
      {R"(, "local": true)", 35, 4, 6, 2},
      {R"(, "local": true, "relative": true)", 45, 5, 6, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    Posed p(std::string(R"({"bones": [{"name": "root"}, {"name": "t", "parent": "root", "x": 4, "y": 6,
      "rotation": 30, "scaleX": 2}, {"name": "b", "parent": "root", "x": 1, "rotation": 10}],
      "transform": [{"name": "c", "bones": ["b"], "target": "t", "rotation": 5, "mixShearY": 0)") +
            c.flags + "}]}");
    ASSERT_NE(p.data, nullptr) << p.error;
    p.At(nullptr, 0);
    const sk::Bone& b = p.Bone("b");
    EXPECT_NEAR(b.WorldRotationX(), c.rotation, 1e-3);
    EXPECT_NEAR(b.worldX, c.x, 1e-4);
    EXPECT_NEAR(b.worldY, c.y, 1e-4);
    EXPECT_NEAR(b.WorldScaleX(), c.scaleX, 1e-4);
    EXPECT_NEAR(b.WorldScaleY(), 1, 1e-4);
  }
}

TEST_F(SkeletonPose, SingleAxisAndAlphaKeys) {
  Posed p(R"({"bones": [{"name": "root"}, {"name": "b", "parent": "root", "x": 1, "y": 2}],
    "slots": [{"name": "s", "bone": "b", "color": "ffffff80"}],
    "animations": {"a": {"bones": {"b": {"translatex": [{"time": 0, "value": 4}],
                                         "scaley": [{"time": 0, "value": 3}]}},
                         "slots": {"s": {"alpha": [{"time": 0, "value": 1}, {"time": 1, "value": 0}]}}}}})");
  ASSERT_NE(p.data, nullptr) << p.error;
  p.At("a", 0.5f);
  const sk::Bone& b = p.Bone("b");
  EXPECT_NEAR(b.x, 5, 1e-4);  // setup 1 plus 4; y left alone
  EXPECT_NEAR(b.y, 2, 1e-4);
  EXPECT_NEAR(b.scaleX, 1, 1e-4);
  EXPECT_NEAR(b.scaleY, 3, 1e-4);
  const sk::Colour& c = p.skeleton->slots[0].colour;
  // The key replaces the slot's alpha and does not multiply it: half-way from 1 to 0 is 0.5, where
  // a product with the setup's 80 hex would give about 0.25. The colour channels keep their setup
  // values.
  EXPECT_NEAR(c.a, 0.5f, 1e-4);
  EXPECT_NEAR(c.r, 1, 1e-4);
}

TEST_F(SkeletonPose, DeformKeysMoveVerticesAndLinkedMeshesFollowThem) {
  Posed p(PoseJson());
  ASSERT_NE(p.data, nullptr) << p.error;
  const int slot = p.data->FindSlot("sheet");
  auto* copy = static_cast<sk::MeshAttachment*>(p.skeleton->GetAttachment(slot, "copy"));
  ASSERT_NE(copy, nullptr);
  // The linked mesh ends up with a triangle list of its own to draw from, yet with a different
  // atlas region from its parent, so it is the same shape with another picture.
  EXPECT_EQ(copy->triangles.size(), 3u);
  EXPECT_NE(copy->region, static_cast<sk::MeshAttachment*>(p.skeleton->GetAttachment(slot, "sheet"))->region);
  p.At("bend", 0.5f);
  // The second vertex has x = 10 in the setup pose and 15 at the last key, so half-way it is at
  // 12.5.
  EXPECT_NEAR(p.World("sheet", "sheet")[2], 12.5f, 1e-4);
  EXPECT_NEAR(p.World("sheet", "copy")[2], 12.5f, 1e-4);  // follows its parent's keys
  EXPECT_NEAR(p.World("sheet", "still")[2], 10.0f, 1e-4);  // "deform": false
  // Shown instead of the mesh, the linked one is deformed by the mesh's keys.
  p.skeleton->SetToSetupPose();
  // The animation is applied by hand here because At would first go back to the setup pose, which
  // would put the slot's own attachment in place of the linked mesh.
  p.skeleton->slots[static_cast<size_t>(slot)].attachment = copy;
  sk::Animation_Apply(*p.data->FindAnimation("bend"), *p.skeleton, -1, 1, false, nullptr, 1);
  p.skeleton->UpdateWorldTransform();
  EXPECT_NEAR(p.World("sheet", "copy")[2], 15.0f, 1e-4);
  // The setup pose drops the deform.
  p.At(nullptr, 0);
  EXPECT_NEAR(p.World("sheet", "copy")[2], 10.0f, 1e-4);
}

// In the weighted list a vertex is a bone count followed by bone, x, y and weight for each bone,
// so these three vertices hold four weights. Deform numbers come in pairs, one pair for each
// weight and not for each vertex. Offset 2 skips the first weight; (3, 0) goes to the second
// vertex and (0, 2) to the third vertex's share on the root.
TEST_F(SkeletonPose, WeightedDeformOffsetsEachWeight) {
  Posed p(R"({"bones": [{"name": "root"}, {"name": "up", "parent": "root", "y": 10}],
    "slots": [{"name": "s", "bone": "root", "attachment": "m"}],
    "skins": {"default": {"s": {"m": {"type": "mesh", "path": "tri", "uvs": [0, 0, 1, 0, 0, 1],
      "vertices": [1, 0, 0, 0, 1, 1, 0, 4, 0, 1, 2, 0, 0, 0, 0.5, 1, 0, 0, 0.5], "triangles": [0, 1, 2]}}}},
    "animations": {"a": {"deform": {"default": {"s": {"m": [{"time": 0, "offset": 2, "vertices": [3, 0, 0, 2]}]}}}}}})");
  ASSERT_NE(p.data, nullptr) << p.error;
  p.At("a", 0);
  const std::vector<float> v = p.World("s", "m");
  ASSERT_EQ(v.size(), 6u);
  EXPECT_NEAR(v[0], 0, 1e-4);
  EXPECT_NEAR(v[2], 7, 1e-4);                  // (4 + 3) on the root
  EXPECT_NEAR(v[4], 0, 1e-4);                  // half on the root, half on "up"
  // The root's share is moved to y = 2 and counts half, the share on "up" stays at that bone's y =
  // 10 and counts half: 1 + 5 = 6.
  EXPECT_NEAR(v[5], 0.5f * 2 + 0.5f * 10, 1e-4);
}

TEST_F(SkeletonPose, TwoColourKeysTintTheDarkColour) {
  Posed p(PoseJson());
  ASSERT_NE(p.data, nullptr) << p.error;
  p.At("bend", 0.5f);
  const sk::Slot& s = p.skeleton->slots[static_cast<size_t>(p.data->FindSlot("sheet"))];
  ASSERT_TRUE(s.hasDark);
  EXPECT_NEAR(s.colour.r, 1, 1e-4);
  EXPECT_NEAR(s.colour.g, 0.5f, 1e-3);
  EXPECT_NEAR(s.dark.r, 0.5f, 1e-3);
  EXPECT_NEAR(s.dark.g, 0, 1e-4);
}

TEST_F(SkeletonPose, PointAttachmentsFollowTheirBone) {
  Posed p(PoseJson());
  ASSERT_NE(p.data, nullptr) << p.error;
  p.At(nullptr, 0);
  const int slot = p.data->FindSlot("tip");
  const sk::Attachment* a = p.skeleton->slots[static_cast<size_t>(slot)].attachment;
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->type, sk::AttachmentType::Point);
  float x, y;
  const auto* point = static_cast<const sk::PointAttachment*>(a);
  // Reads the bone's world transform, so the pose must have been made before.
  point->ComputeWorldPosition(p.Bone("lower"), &x, &y);
  EXPECT_NEAR(x, 10, 1e-3);  // the end of the arm, on the IK target
  EXPECT_NEAR(y, 10, 1e-3);
  // The lower bone points straight up at 90 degrees, and the point's own rotation adds the rest. A
  // half turn may come back as 180 or -180, hence the absolute value.
  EXPECT_NEAR(std::fabs(point->ComputeWorldRotation(p.Bone("lower"))), 180, 1e-3);
}

TEST_F(SkeletonPose, PathConstraintPlacesBonesAlongThePath) {
  // A straight path from (0, 0) up to (0, 30); two 10-long bones placed from
  // half-way up, one bone length apart, turned along the path.
  Posed p(PathJson());
  ASSERT_NE(p.data, nullptr) << p.error;
  // The first bone's height is its share of the 30-long path: 0.5 gives 15, and half-way through
  // "down" 0.25 gives 7.5. The rotation fades from 90 to 0 in the same animation while the bone
  // stays on the path, so turning and placing are mixed apart.
  struct Case {
    const char* animation;
    float time, y1, y2, rotation;
  } cases[] = {{nullptr, 0, 15, 25, 90}, {"down", 0.5f, 7.5f, 17.5f, 45}, {"down", 1, 0, 10, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    p.At(c.animation, c.time);
    const sk::Bone& b1 = p.Bone("b1");
    EXPECT_NEAR(b1.worldX, 0, 1e-3);
    EXPECT_NEAR(b1.worldY, c.y1, 1e-3);
    EXPECT_NEAR(b1.WorldRotationX(), c.rotation, 1e-3);
    // The second bone is compared only while the bones lie fully along the path, where it is
    // exactly one bone length of 10 above the first.
    if (c.rotation == 90) {
      EXPECT_NEAR(p.Bone("b2").worldX, 0, 1e-3);
      EXPECT_NEAR(p.Bone("b2").worldY, c.y2, 1e-3);
    }
  }
}

TEST(SkeletonClipperConcave, AConcavePolygonClipsAsItsTriangles) {
  sk::SkeletonData data;
  data.bones.push_back(sk::BoneData{});
  data.slots.push_back(sk::SlotData{});
  sk::Skeleton skeleton(&data);
  sk::g_YDown = false;
  // The clipping polygon is placed through the slot's bone, so the bone needs its world transform
  // before the clipper starts.
  skeleton.UpdateWorldTransform();
  sk::ClippingAttachment clip;
  clip.type = sk::AttachmentType::Clipping;
  clip.vertices = {0, 0, 20, 0, 20, 10, 10, 10, 10, 20, 0, 20};  // an L of area 300
  clip.worldVerticesLength = 12;
  sk::Clipper clipper;
  clipper.Start(skeleton, skeleton.slots[0], &clip);
  ASSERT_TRUE(clipper.IsClipping());
  // A square from -5 to 25 covers the whole L with a margin, so what remains after clipping should
  // be the L itself: 20 · 10 + 10 · 10 = 300. The count passed below is in triangles, not in
  // indices.
  const float vertices[8] = {-5, -5, 25, -5, 25, 25, -5, 25}, uvs[8] = {0, 0, 1, 0, 1, 1, 0, 1};
  const uint16_t triangles[6] = {0, 1, 2, 2, 3, 0};
  clipper.ClipTriangles(vertices, triangles, 2, uvs);
  float area = 0;
  const std::vector<float>& v = clipper.clippedVertices;
  const std::vector<uint16_t>& t = clipper.clippedTriangles;
  for (size_t i = 0; i + 2 < t.size(); i += 3) {
    const float* a = &v[t[i] * 2u];
    const float* b = &v[t[i + 1] * 2u];
    const float* c = &v[t[i + 2] * 2u];
    // Summing the size of each piece finds both faults of a bad split: a lost piece makes the sum
    // too small, and overlapping pieces make it too large.
    area += std::fabs((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])) / 2;
    for (const float* q : {a, b, c}) {  // nothing in the L's missing corner
      EXPECT_FALSE(q[0] > 10.001f && q[1] > 10.001f) << q[0] << "," << q[1];
    }
  }
  EXPECT_NEAR(area, 300, 1e-2);
}

TEST(SkeletonPoseErrors, BadCountsAndNamesAreRefused) {
  const std::string bones = R"("bones": [{"name": "r"}, {"name": "a", "parent": "r"}, {"name": "b", "parent": "a"},
    {"name": "c", "parent": "r"}], "slots": [{"name": "s", "bone": "r"}])";
  const std::string mesh = R"("skins": {"default": {"s": {"m": {"type": "mesh", "path": "tri",
    "uvs": [0, 0, 1, 0, 0, 1], "vertices": [0, 0, 1, 0, 0, 1], "triangles": [0, 1, 2]}LINKED}}})";
  // Builds a whole skeleton around one variable part. `rest` is added as further top-level
  // members, and `linked` goes in beside the mesh "m" in the same slot, so it must begin with a
  // comma. Each bad case thus differs from a loadable skeleton by its own part alone.
  auto json = [&](const std::string& rest, const std::string& linked = "") {
    std::string m = mesh;
    m.replace(m.find("LINKED"), 6, linked);
    return "{" + bones + ", " + m + (rest.empty() ? "" : ", " + rest) + "}";
  };
  struct Case {
    const char* name;
    std::string json;
  } cases[] = {
      {"three IK bones", json(R"("ik": [{"name": "k", "bones": ["a", "b", "c"], "target": "c"}])")},
      {"no IK bones", json(R"("ik": [{"name": "k", "bones": [], "target": "c"}])")},
      {"second IK bone not a child", json(R"("ik": [{"name": "k", "bones": ["a", "c"], "target": "r"}])")},
      {"unknown IK bone", json(R"("ik": [{"name": "k", "bones": ["z"], "target": "r"}])")},
      {"unknown IK target", json(R"("ik": [{"name": "k", "bones": ["a"], "target": "z"}])")},
      {"unknown transform target", json(R"("transform": [{"name": "t", "bones": ["a"], "target": "z"}])")},
      {"unknown path target slot", json(R"("path": [{"name": "p", "bones": ["a"], "target": "r"}])")},
      {"path keys of an unknown constraint", json(R"("animations": {"x": {"path": {"z": {"mix": [{}]}}}})")},
      {"IK keys of an unknown constraint", json(R"("animations": {"x": {"ik": {"z": [{"time": 0}]}}})")},
      {"transform keys of an unknown constraint",
       json(R"("animations": {"x": {"transform": {"z": [{"time": 0}]}}})")},
      {"deform past the vertices",
       json(R"("animations": {"x": {"deform": {"default": {"s": {"m": [{"offset": 4, "vertices": [1, 2, 3]}]}}}}})")},
      {"deform at a negative offset",
       json(R"("animations": {"x": {"deform": {"default": {"s": {"m": [{"offset": -2, "vertices": [1]}]}}}}})")},
      {"deform of an unknown attachment",
       json(R"("animations": {"x": {"deform": {"default": {"s": {"q": [{"time": 0}]}}}}})")},
      {"deform of an unknown skin",
       json(R"("animations": {"x": {"deform": {"other": {"s": {"m": [{"time": 0}]}}}}})")},
      {"linked mesh without its parent", json("", R"(, "l": {"type": "linkedmesh", "path": "tri", "parent": "q"})")},
      {"linked meshes in a loop", json("", R"(, "l": {"type": "linkedmesh", "path": "tri", "parent": "k"},
                                            "k": {"type": "linkedmesh", "path": "tri", "parent": "l"})")},
      {"linked mesh of another skin", json("", R"(, "l": {"type": "linkedmesh", "path": "tri", "parent": "m",
                                                 "skin": "other"})")},
  };
  sk::Atlas atlas;
  std::string error;
  const std::string text = Atlas();
  ASSERT_TRUE(atlas.Read(text.data(), text.size(), "", nullptr, &error));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Emptied for each case, so a message found afterwards was written by this read and not by the
    // one before.
    error.clear();
    EXPECT_EQ(sk::ReadSkeletonJson(c.json.data(), c.json.size(), &atlas, &error), nullptr);
    EXPECT_FALSE(error.empty());
  }
  // The same frame with good values loads.
  const std::string good = json(R"("ik": [{"name": "k", "bones": ["a", "b"], "target": "c"}],
    "animations": {"x": {"deform": {"default": {"s": {"m": [{"offset": 3, "vertices": [1, 2, 3]}]}}}}})",
                                R"(, "l": {"type": "linkedmesh", "path": "tri", "parent": "m"})");
  // Offset 3 with three numbers ends at 6, exactly the count of floats in three vertices, so this
  // is the largest deform that fits; the refused case with offset 4 ends at 7. It also shows that
  // the cases above fail by their changed part and not by the shared frame.
  EXPECT_NE(sk::ReadSkeletonJson(good.data(), good.size(), &atlas, &error), nullptr) << error;
}
