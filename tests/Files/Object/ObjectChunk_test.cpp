/*
 * Checks how Object_Load turns an "OBJT" chunk into registered objects and how it refuses damaged
 * data. ObjtFile builds a data file in memory with the project's own writer and finds the chunk in
 * it; the tests load those bytes as they are, or patch or cut them first, and then look at the
 * object registry. That registry is global, so a test calls ObjectRegistry_Init or Object_Reset
 * where a load must not meet earlier objects, and leaves the call out where replacing them is the
 * point. A refused load must leave no sample object registered.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Files/Object/Event.h"
#include "Files/Object/Object.h"
#include "Platform/GameData.h"
#include "Files/Runner/GameData_Owners.h"
#include "Platform/Console.h"
#include "support/CaptureConsole.h"
#include "support/InstanceFixture.h"
#include "tools/datafile/DataFileWriter.h"
#include "tools/datafile/ObjectChunk.h"

namespace {

using datafile::ObjectDef;

// A data file with a header of bytecode version `version` and the "OBJT" chunk.
struct ObjtFile {
  std::vector<uint8_t> b;
  // chunkAt is the file offset of the chunk's body, not of its tag, and chunkLength leaves out the
  // 8 bytes of tag and length.
  uint32_t chunkAt = 0, chunkLength = 0;

  // Finds the "OBJT" body by walking the chunks of the built file from offset 8. Each chunk is a
  // 4-byte tag, a 4-byte length and the body, so after a chunk at 8 with length 100 the next one
  // is at 8 + 8 + 100 = 116.
  void Build(const std::vector<std::optional<ObjectDef>>& objects, int version) {
    datafile::DataFileWriter w;
    datafile::HeaderInfo h;
    h.bytecodeVersion = static_cast<uint8_t>(version);
    w.Header(h);
    auto& objt = w.AddChunk(std::make_unique<datafile::ObjectChunkWriter>());
    objt.objects = objects;
    b = w.Build();
    for (size_t at = 8; at + 8 <= b.size();) {
      uint32_t len;
      std::memcpy(&len, &b[at + 4], 4);
      if (std::memcmp(&b[at], "OBJT", 4) == 0) {
        chunkAt = static_cast<uint32_t>(at + 8);
        chunkLength = len;
        return;
      }
      at += 8 + len;
    }
    ADD_FAILURE() << "no OBJT chunk";
  }
  void Patch(uint32_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); }
  uint32_t U32(uint32_t at) const {
    uint32_t v;
    std::memcpy(&v, &b[at], 4);
    return v;
  }
  bool Load(int version, uint64_t fileSize = ~0ull) {
    if (fileSize == ~0ull) fileSize = b.size();
    return Object_Load(b.data() + chunkAt, chunkLength, b.data(), fileSize, version);
  }
};

// Three slots with a gap: index 0 is the parent, index 1 holds no object and index 2 is a child of
// 0. An event is {type, subtype, code id}, with -1 for no code.
std::vector<std::optional<ObjectDef>> Sample() {
  ObjectDef parent;
  parent.name = "obj_parent";
  parent.sprite = 4;
  parent.solid = true;
  parent.depth = -10;
  parent.mask = 2;
  parent.usesPhysics = true;
  parent.friction = 0.3f;
  parent.points = {{1, 2}, {3, 4}};
  parent.events = {{0, 0, 11}, {4, 2, 12}, {7, 10, 13}, {8, 64, -1}};
  ObjectDef child;
  child.name = "obj_child";
  child.visible = false;
  child.persistent = true;
  child.parent = 0;
  child.events = {{3, 0, 21}};
  return {parent, std::nullopt, child};
}

class ObjectChunkTest : public InstanceFixture {};

TEST_F(ObjectChunkTest, ReadsRecordsAcrossVersions) {
  for (int version : {17, 8, 5}) {
    SCOPED_TRACE(version);
    ObjectRegistry_Init();
    ObjtFile file;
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
    // The mask limits the comparison to the low three bits; flags above them may differ.
    EXPECT_EQ(c->m_flags & 0x7, OBJECT_FLAG_PERSISTENT);
    EXPECT_EQ(p->m_depth, -10);
    EXPECT_EQ(p->m_maskIndex, 2);
    EXPECT_EQ(c->m_pParent, p);
    // The child defines no event (0, 0) itself: it gets the parent's, whose owner stays object 0.
    ASSERT_NE(c->GetEvent(0, 0), nullptr);
    EXPECT_EQ(c->GetEvent(0, 0)->m_codeId, 11);
    EXPECT_EQ(c->GetEvent(0, 0)->m_owner, 0);
    EXPECT_EQ(c->GetOwnEvent(3, 0)->m_codeId, 21);
    EXPECT_EQ(p->GetEvent(7, 10)->m_codeId, 13);
    EXPECT_EQ(p->GetEvent(4, 2)->m_codeId, 12);
    ASSERT_NE(p->GetEvent(8, 64), nullptr);  // an event without actions runs no code
    EXPECT_EQ(p->GetEvent(8, 64)->m_codeId, -1);
    if (version >= 6) {
      EXPECT_TRUE(p->m_usesPhysics);
      EXPECT_EQ(p->m_density, 0.5f);
      ASSERT_EQ(p->m_pointCount, 2);
      EXPECT_EQ(p->m_physicsPoints[1].x, 3.0f);
      // Version 8 has the physics fields but does not deliver the sample's friction of 0.3, so the
      // object has 0.2 there.
      EXPECT_EQ(p->m_friction, version >= 9 ? 0.3f : 0.2f);
      EXPECT_TRUE(p->m_awake);
    } else {
      EXPECT_FALSE(p->m_usesPhysics);
      EXPECT_EQ(p->m_pointCount, 0);
    }
    // The internal object follows the loaded ones.
    EXPECT_EQ(ObjectRegistry_InternalIndex(), 3);
    // The name ends in the object's own index. The empty slot 1 counts too, so three slots and
    // this object make a count of 4.
    EXPECT_STREQ(Object_Name(3), "__QBInternalObject__3");
    EXPECT_EQ(ObjectRegistry_Count(), 4);
  }
}

TEST_F(ObjectChunkTest, ChunkHandlerReadsTheLoadedFile) {
  ObjtFile file;
  file.Build(Sample(), 17);
  // Only EXPECT checks follow until the restore: a failing ASSERT would return early and leave
  // g_GameData pointing into the local file's freed bytes.
  const GameDataState saved = g_GameData;
  const int savedVersion = g_BytecodeVersion;
  // Object_LoadChunk has no parameters for the file size and the version, so it depends on these
  // globals for them.
  g_GameData.data = file.b.data();
  g_GameData.size = file.b.size();
  g_BytecodeVersion = 17;
  Object_Reset();
  EXPECT_TRUE(Object_LoadChunk(file.b.data() + file.chunkAt, file.chunkLength, file.b.data()));
  EXPECT_STREQ(Object_Name(2), "obj_child");
  EXPECT_EQ(Object_FindByName("__QBInternalObject__3"), 3);
  // A damaged record fails the load.
  Object_Reset();
  // The body starts with the object count; the word at +4 is the file offset of record 0, which
  // now lies far past the end.
  file.Patch(file.chunkAt + 4, 0xFFFFFF00u);
  {
    CaptureConsole quiet(&g_ReleaseConsole);
    EXPECT_FALSE(Object_LoadChunk(file.b.data() + file.chunkAt, file.chunkLength, file.b.data()));
  }
  EXPECT_FALSE(Object_Exists(0));
  g_GameData = saved;
  g_BytecodeVersion = savedVersion;
}

TEST_F(ObjectChunkTest, SpriteTopBitIsAMarker) {
  ObjectDef marked;
  marked.name = "m";
  // The top bit plus index 5: the load must strip the bit and report it through the global flag.
  marked.sprite = static_cast<int32_t>(0x80000005u);
  std::vector<std::optional<ObjectDef>> objects = {marked};
  ObjtFile file;
  file.Build(objects, 17);
  g_ObjectSpriteMarkerSeen = false;
  ASSERT_TRUE(file.Load(17));
  EXPECT_EQ(Object_Get(0)->m_spriteIndex, 5);
  EXPECT_TRUE(g_ObjectSpriteMarkerSeen);
}

TEST_F(ObjectChunkTest, TruncatedFilesAreRefusedCleanly) {
  ObjtFile file;
  file.Build(Sample(), 17);
  // The strings come after the chunk: every cut before the end leaves something out.
  for (uint64_t size = 0; size < file.b.size(); size++) {
    ObjectRegistry_Init();
    std::vector<uint8_t> copy(file.b.begin(), file.b.begin() + static_cast<std::ptrdiff_t>(size));
    copy.resize(file.b.size());  // the bytes past `size` exist but are out of bounds
    // The chunk length passed is still the full one, so only the smaller file size tells the
    // loader that data is missing.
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
  ObjtFile base;
  base.Build(Sample(), 17);
  // The table holds file offsets; subtracting chunkAt gives the chunk-relative positions that the
  // cases use.
  const uint32_t record0 = base.U32(base.chunkAt + 4);
  // A record starts with its name offset, has its point count at +64 and its points from +80. The
  // sample's two points take 8 bytes each, which puts the event type count at 80 + 16 = 96. The
  // huge object count stands for 4 * 0x40000000 bytes of offsets, a product that wraps to 0 in 32
  // bits.
  const Case cases[] = {
      {"huge count", 0, 0x40000000u},
      {"record offset past the file", 4, 0xFFFFFFF0u},
      {"name offset past the file", record0 - base.chunkAt, 0x7FFFFFFFu},
      {"point count past the file", record0 - base.chunkAt + 64, 0x10000000u},
      {"event type count past the file", record0 - base.chunkAt + 80 + 16, 0x20000000u},
  };
  for (const Case& c : cases) {
    ObjectRegistry_Init();
    ObjtFile file = base;
    file.Patch(file.chunkAt + c.at, c.value);
    EXPECT_FALSE(file.Load(17)) << c.what;
    EXPECT_NE(std::string(Object_LoadError()), "") << c.what;
    EXPECT_EQ(Object_Get(0), nullptr) << c.what;
  }
}

// A second "OBJT" chunk replaces the objects of the first; when its load fails
// part-way, none of its objects stays registered (the registry is freed once
// at shutdown, so a deleted object left in it would be freed twice).
TEST_F(ObjectChunkTest, ASecondChunkReplacesTheFirstAndAFailureLeavesNothing) {
  ObjtFile first;
  first.Build(Sample(), 17);
  ObjectDef other;
  other.name = "obj_other";
  ObjtFile second;
  second.Build({other}, 17);
  ObjectRegistry_Init();
  ASSERT_TRUE(first.Load(17));
  // There is no ObjectRegistry_Init before this load: it has to remove the first chunk's objects
  // itself, and the internal object moves from index 3 to 1.
  ASSERT_TRUE(second.Load(17));
  EXPECT_STREQ(Object_Name(0), "obj_other");
  EXPECT_FALSE(Object_Exists(2));
  EXPECT_EQ(ObjectRegistry_Count(), 2);
  EXPECT_EQ(Object_FindByName("__QBInternalObject__1"), 1);

  // The second chunk's object 0 loads, its object 2 has a name outside the file.
  ObjtFile broken;
  broken.Build(Sample(), 17);
  // Entry 2 of the offset table is at 4 + 2 * 4, and the record it leads to begins with the name
  // offset overwritten here.
  broken.Patch(broken.U32(broken.chunkAt + 4 + 8), 0x7FFFFFF0u);
  ObjectRegistry_Init();
  ASSERT_TRUE(first.Load(17));
  EXPECT_FALSE(broken.Load(17));
  EXPECT_EQ(Object_Get(0), nullptr);
  EXPECT_EQ(Object_Get(2), nullptr);
  ObjectRegistry_Free();
}

}  // namespace
