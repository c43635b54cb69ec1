#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Object/Event.h"
#include "Files/Object/Object.h"
#include "support/InstanceFixture.h"

namespace {

struct EventDesc {
  int32_t type, subtype, codeId;
};
struct ObjDesc {
  std::string name;
  int32_t sprite = -1;
  bool visible = true, solid = false, persistent = false;
  int32_t depth = 0, parent = -1, mask = -1;
  bool physics = false;
  float density = 0.5f, friction = 0.3f;
  std::vector<std::pair<float, float>> points;
  std::vector<EventDesc> events;
  bool present = true;
};

// Writes an "OBJT" chunk at file offset 8 (file offsets everywhere), then the strings.
class ObjtBytes {
 public:
  std::vector<uint8_t> b;
  uint32_t chunkAt = 8, chunkLength = 0;

  void U32(uint32_t v) { b.insert(b.end(), reinterpret_cast<uint8_t*>(&v), reinterpret_cast<uint8_t*>(&v) + 4); }
  void F32(float v) { U32(std::bit_cast<uint32_t>(v)); }
  uint32_t Here() const { return static_cast<uint32_t>(b.size()); }
  void Patch(uint32_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); }

  void Build(const std::vector<ObjDesc>& objects, int version) {
    b.assign(8, 0);
    U32(static_cast<uint32_t>(objects.size()));
    const uint32_t table = Here();
    for (size_t i = 0; i < objects.size(); i++) U32(0);
    std::vector<std::pair<uint32_t, std::string>> names;
    for (size_t i = 0; i < objects.size(); i++) {
      const ObjDesc& o = objects[i];
      if (!o.present) continue;
      Patch(table + 4 * static_cast<uint32_t>(i), Here());
      names.push_back({Here(), o.name});
      U32(0);
      U32(static_cast<uint32_t>(o.sprite));
      U32(o.visible);
      U32(o.solid);
      U32(static_cast<uint32_t>(o.depth));
      U32(o.persistent);
      U32(static_cast<uint32_t>(o.parent));
      U32(static_cast<uint32_t>(o.mask));
      if (version >= 6) {
        U32(o.physics);
        U32(0);  // sensor
        U32(1);  // shape
        F32(o.density);
        F32(0.1f);  // restitution
        U32(0);     // group
        F32(0.1f);
        F32(0.1f);
        U32(static_cast<uint32_t>(o.points.size()));
        if (version >= 9) {
          F32(o.friction);
          U32(1);
          U32(0);
        }
        for (auto [x, y] : o.points) {
          F32(x);
          F32(y);
        }
      }
      int32_t types = 0;
      for (const EventDesc& e : o.events) types = std::max(types, e.type + 1);
      U32(static_cast<uint32_t>(types));
      const uint32_t typeTable = Here();
      for (int32_t t = 0; t < types; t++) U32(0);
      for (int32_t t = 0; t < types; t++) {
        Patch(typeTable + 4 * static_cast<uint32_t>(t), Here());
        std::vector<EventDesc> of;
        for (const EventDesc& e : o.events)
          if (e.type == t) of.push_back(e);
        U32(static_cast<uint32_t>(of.size()));
        const uint32_t list = Here();
        for (size_t k = 0; k < of.size(); k++) U32(0);
        for (size_t k = 0; k < of.size(); k++) {
          Patch(list + 4 * static_cast<uint32_t>(k), Here());
          U32(static_cast<uint32_t>(of[k].subtype));
          U32(1);
          U32(Here() + 4);
          for (int w = 0; w < 8; w++) U32(0);
          U32(static_cast<uint32_t>(of[k].codeId));
        }
      }
    }
    for (auto& [at, text] : names) {
      Patch(at, Here());
      U32(static_cast<uint32_t>(text.size()));
      b.insert(b.end(), text.begin(), text.end());
      b.push_back(0);
    }
    chunkLength = Here() - chunkAt;
  }

  bool Load(int version, uint64_t fileSize = ~0ull) {
    if (fileSize == ~0ull) fileSize = b.size();
    return Object_Load(b.data() + chunkAt, chunkLength, b.data(), fileSize, version);
  }
};

std::vector<ObjDesc> Sample() {
  ObjDesc parent;
  parent.name = "obj_parent";
  parent.sprite = 4;
  parent.solid = true;
  parent.depth = -10;
  parent.mask = 2;
  parent.physics = true;
  parent.points = {{1, 2}, {3, 4}};
  parent.events = {{0, 0, 11}, {4, 2, 12}, {7, 10, 13}};
  ObjDesc gap;
  gap.present = false;
  ObjDesc child;
  child.name = "obj_child";
  child.visible = false;
  child.persistent = true;
  child.parent = 0;
  child.events = {{3, 0, 21}};
  return {parent, gap, child};
}

class ObjectChunkTest : public InstanceFixture {};

TEST_F(ObjectChunkTest, ReadsRecordsAcrossVersions) {
  for (int version : {17, 8, 5}) {
    SCOPED_TRACE(version);
    ObjectRegistry_Init();
    ObjtBytes file;
    file.Build(Sample(), version);
    ASSERT_TRUE(file.Load(version)) << Object_LoadError();
    CObject* p = Object_Get(0);
    CObject* c = Object_Get(2);
    ASSERT_NE(p, nullptr);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(Object_Get(1), nullptr);
    EXPECT_STREQ(Object_Name(0), "obj_parent");
    EXPECT_EQ(p->m_spriteIndex, 4);
    EXPECT_EQ(p->m_flags, OBJECT_FLAG_SOLID | OBJECT_FLAG_VISIBLE | OBJECT_FLAG_COLLISIONS_ENABLED |
                              OBJECT_FLAG_COLLISIONS_INHERITED);
    EXPECT_EQ(c->m_flags & 0x7, OBJECT_FLAG_PERSISTENT);
    EXPECT_EQ(p->m_depth, -10);
    EXPECT_EQ(p->m_maskIndex, 2);
    EXPECT_EQ(c->m_pParent, p);
    ASSERT_NE(c->GetEvent(0, 0), nullptr);
    EXPECT_EQ(c->GetEvent(0, 0)->m_codeId, 11);
    EXPECT_EQ(c->GetEvent(0, 0)->m_owner, 0);
    EXPECT_EQ(c->GetOwnEvent(3, 0)->m_codeId, 21);
    EXPECT_EQ(p->GetEvent(7, 10)->m_codeId, 13);
    EXPECT_EQ(p->GetEvent(4, 2)->m_codeId, 12);
    if (version >= 6) {
      EXPECT_TRUE(p->m_usesPhysics);
      EXPECT_EQ(p->m_density, 0.5f);
      ASSERT_EQ(p->m_pointCount, 2);
      EXPECT_EQ(p->m_physicsPoints[1].x, 3.0f);
      EXPECT_EQ(p->m_friction, version >= 9 ? 0.3f : 0.2f);
      EXPECT_TRUE(p->m_awake);
    } else {
      EXPECT_FALSE(p->m_usesPhysics);
      EXPECT_EQ(p->m_pointCount, 0);
    }
    // The internal object follows the loaded ones.
    EXPECT_EQ(ObjectRegistry_InternalIndex(), 3);
    EXPECT_STREQ(Object_Name(3), "__QBInternalObject__3");
    EXPECT_EQ(ObjectRegistry_Count(), 4);
  }
}

TEST_F(ObjectChunkTest, SpriteTopBitIsAMarker) {
  std::vector<ObjDesc> objects(1);
  objects[0].name = "m";
  objects[0].sprite = static_cast<int32_t>(0x80000005u);
  ObjtBytes file;
  file.Build(objects, 17);
  g_ObjectSpriteMarkerSeen = false;
  ASSERT_TRUE(file.Load(17));
  EXPECT_EQ(Object_Get(0)->m_spriteIndex, 5);
  EXPECT_TRUE(g_ObjectSpriteMarkerSeen);
}

TEST_F(ObjectChunkTest, TruncatedFilesAreRefusedCleanly) {
  ObjtBytes file;
  file.Build(Sample(), 17);
  for (uint64_t size = 0; size < file.b.size(); size++) {
    ObjectRegistry_Init();
    std::vector<uint8_t> copy(file.b.begin(), file.b.begin() + static_cast<std::ptrdiff_t>(size));
    copy.resize(file.b.size());  // the bytes past `size` exist but are out of bounds
    EXPECT_FALSE(Object_Load(copy.data() + file.chunkAt, file.chunkLength, copy.data(), size, 17)) << size;
    EXPECT_EQ(Object_Get(0), nullptr) << size;
  }
}

TEST_F(ObjectChunkTest, BadCountsAndOffsetsAreRefused) {
  struct Case {
    const char* what;
    uint32_t at;  // chunk-relative unless noted
    uint32_t value;
  };
  ObjtBytes base;
  base.Build(Sample(), 17);
  const uint32_t record0 = [&] {
    uint32_t v;
    std::memcpy(&v, &base.b[base.chunkAt + 4], 4);
    return v;
  }();
  const Case cases[] = {
      {"huge count", 0, 0x40000000u},
      {"record offset past the file", 4, 0xFFFFFFF0u},
      {"name offset past the file", record0 - base.chunkAt, 0x7FFFFFFFu},
      {"point count past the file", record0 - base.chunkAt + 64, 0x10000000u},
      {"event type count past the file", record0 - base.chunkAt + 80 + 16, 0x20000000u},
  };
  for (const Case& c : cases) {
    ObjectRegistry_Init();
    ObjtBytes file = base;
    file.Patch(file.chunkAt + c.at, c.value);
    EXPECT_FALSE(file.Load(17)) << c.what;
    EXPECT_NE(std::string(Object_LoadError()), "") << c.what;
    EXPECT_EQ(Object_Get(0), nullptr) << c.what;
  }
}

}  // namespace
