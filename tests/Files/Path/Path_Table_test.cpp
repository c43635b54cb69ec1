// The path table: run-time slots and their names, deletion that keeps indices,
// assignment (and its error), and the PATH chunk read from a written file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Files/Code/Error.h"
#include "Files/Path/Path_Main.h"
#include "Platform/GameData.h"
#include "tools/datafile/DataFileWriter.h"
#include "tools/datafile/PathChunk.h"
#include "support/ChunkFileHolder.h"

using namespace datafile;

namespace {

// The members are public because the spoiling functions of the damaged-file test reach them
// through a PathTable reference. ChunkFileHolder supplies the file bytes and the reads and writes
// at an offset, while the fixture resets the path table and the game data around each test.
class PathTable : public ::testing::Test, public ChunkFileHolder {
 public:
  void SetUp() override {
    Path_Init();
    g_GameData = GameDataState{};
  }
  void TearDown() override {
    Path_Free();
    g_GameData = GameDataState{};
    g_ErrorSuppress = false;
    g_ErrorRaised = false;
  }

  // Builds the file and runs the PATH handler over its chunk.
  bool LoadFile(const std::vector<uint8_t>& bytes) {
    Install(bytes);
    return LoadChunk("PATH", Path_Load);
  }
  // This is the offset of the chunk's body. The slot count stands there, followed by one four-byte
  // record offset per slot, and the chunk's size is in the four bytes before it.
  size_t ChunkStart() const { return ChunkBody("PATH"); }
};

// The values after the name are kind, closed and precision, then the points as x, y and speed. The
// empty slot in the middle shows that a gap keeps its index, and it puts the record offset of
// pth_curve at body + 12.
std::vector<uint8_t> ThreeSlotFile() {
  DataFileWriter w;
  auto& paths = w.AddChunk(std::make_unique<PathChunkWriter>());
  paths.Add({"pth_loop", 0, 1, 4, {{0, 0, 100}, {100, 0, 100}, {100, 100, 100}}});
  paths.AddEmpty();
  paths.Add({"pth_curve", 1, 0, 12, {{0, 0, 100}, {100, 0, 50}, {100, 100, 0}}});
  return w.Build();
}

}  // namespace

TEST_F(PathTable, AddedPathsAreNamedByIndex) {
  EXPECT_EQ(Path_Count(), 0);
  for (int i = 0; i < 25; ++i) {
    ASSERT_EQ(Path_Add(), i);
    EXPECT_EQ(Path_Name(i), "__newpath" + std::to_string(i));
  }
  CPath* p = Path_Data(3);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(p->GetClosed());
  EXPECT_EQ(p->GetKind(), 0);
  EXPECT_EQ(p->GetPrecision(), 4);
  EXPECT_EQ(p->GetLength(), 0.0f);
  EXPECT_EQ(Path_Find("__newpath7"), 7);
  // The search is case-sensitive and matches whole names, so a prefix shared by all the paths
  // finds nothing.
  EXPECT_EQ(Path_Find("__NEWPATH7"), -1);
  EXPECT_EQ(Path_Find("__newpath"), -1);
}

TEST_F(PathTable, DeletedSlotStaysEmpty) {
  for (int i = 0; i < 4; ++i) Path_Add();
  Path_Data(3)->AddPoint(1, 1, 100);
  EXPECT_TRUE(Path_Delete(2));
  EXPECT_FALSE(Path_Delete(2));
  EXPECT_FALSE(Path_Exists(2));
  EXPECT_EQ(Path_Data(2), nullptr);
  EXPECT_STREQ(Path_Name(2), "<undefined>");
  EXPECT_EQ(Path_Find("__newpath2"), -1);
  EXPECT_EQ(Path_Data(3)->GetNumber(), 1);  // later paths keep their index
  // Path_Count includes emptied slots and Path_CountUsed does not. New paths are numbered from the
  // former, so after deleting one of four the next index is 4, not 2.
  EXPECT_EQ(Path_Count(), 4);
  EXPECT_EQ(Path_CountUsed(), 3);
  EXPECT_EQ(Path_Add(), 4);
  EXPECT_EQ(Path_Count(), 5);

  // With five slots, 5 is the first index past the end; the others lie below the range and far
  // above it.
  for (int bad : {-1, 5, 1000}) {
    EXPECT_FALSE(Path_Exists(bad));
    EXPECT_EQ(Path_Data(bad), nullptr);
    EXPECT_STREQ(Path_Name(bad), "<undefined>");
    EXPECT_FALSE(Path_Delete(bad));
    EXPECT_EQ(Path_Duplicate(bad), -1);
  }
}

TEST_F(PathTable, DuplicateCopiesIntoANewSlot) {
  Path_Add();
  CPath* src = Path_Data(0);
  src->SetKind(1);
  src->SetClosed(false);
  src->AddPoint(0, 0, 100);
  src->AddPoint(50, 0, 100);
  ASSERT_EQ(Path_Duplicate(0), 1);
  EXPECT_STREQ(Path_Name(1), "__newpath1");
  CPath* copy = Path_Data(1);
  EXPECT_EQ(copy->GetKind(), 1);
  EXPECT_FALSE(copy->GetClosed());
  EXPECT_EQ(copy->GetLength(), 50.0f);
  // The pointer is fetched again because Path_Duplicate has added a slot since; the test does not
  // count on the old one staying valid.
  src = Path_Data(0);
  src->AddPoint(50, 50, 100);
  EXPECT_EQ(copy->GetNumber(), 2);  // independent copy
  Path_Delete(0);
  EXPECT_EQ(Path_Duplicate(0), -1);
  // The refused duplicate used up no slot: 0 and 1 were handed out before, so this is 2.
  EXPECT_EQ(Path_Add(), 2);
}

TEST_F(PathTable, Assign) {
  Path_Add();
  Path_Add();
  Path_Add();
  Path_Data(0)->AddPoint(5, 5, 100);
  Path_Data(0)->AddPoint(15, 5, 100);

  EXPECT_TRUE(Path_Assign(1, 0));
  EXPECT_EQ(Path_Data(1)->GetNumber(), 2);
  EXPECT_STREQ(Path_Name(1), "__newpath1");  // the name is not copied

  try {
    Path_Assign(0, 0);
    ADD_FAILURE() << "assigning a path to itself must raise the run-time error";
  } catch (const QBTSLException&) {
    EXPECT_STREQ(Error_LastReportText(), "ERROR: Can not assign a path to itself!");
  }
  // Under suppression the self-assignment returns false and sets g_ErrorRaised. The flag is
  // cleared afterwards so that the refusals below can be shown to leave it alone.
  g_ErrorSuppress = true;
  EXPECT_FALSE(Path_Assign(1, 1));
  EXPECT_TRUE(g_ErrorRaised);
  g_ErrorRaised = false;

  // Quiet refusals.
  Path_Delete(2);
  // Slot 2 lies inside the table but is empty, while 7 and -1 lie outside it; either way the
  // assignment is refused without a report.
  EXPECT_FALSE(Path_Assign(0, 2));
  EXPECT_FALSE(Path_Assign(0, 7));
  EXPECT_FALSE(Path_Assign(7, 0));
  EXPECT_FALSE(Path_Assign(-1, 0));
  EXPECT_FALSE(g_ErrorRaised);

  // An emptied target slot gets a path again, without a name.
  EXPECT_TRUE(Path_Assign(2, 0));
  ASSERT_TRUE(Path_Exists(2));
  EXPECT_EQ(Path_Data(2)->GetLength(), 20.0f);  // closed: there and back
  EXPECT_STREQ(Path_Name(2), "");
  // Slot 2 now holds a path whose name is empty, yet searching for an empty name must not find it.
  EXPECT_EQ(Path_Find(""), -1);
}

TEST_F(PathTable, LoadsThePathChunk) {
  Path_Add();  // a load replaces whatever the table held
  ASSERT_TRUE(LoadFile(ThreeSlotFile()));
  // The count is 3 and not 4, so the path added before the load is gone. The empty slot is counted
  // here but not in Path_CountUsed.
  EXPECT_EQ(Path_Count(), 3);
  EXPECT_EQ(Path_CountUsed(), 2);
  EXPECT_FALSE(Path_Exists(1));
  EXPECT_STREQ(Path_Name(0), "pth_loop");
  EXPECT_STREQ(Path_Name(2), "pth_curve");
  EXPECT_EQ(Path_Find("pth_curve"), 2);

  const CPath* loop = Path_Data(0);
  EXPECT_EQ(loop->GetNumber(), 3);
  // Three points give four computed ones, because the closed path returns to its start.
  EXPECT_EQ(loop->GetComputedCount(), 4);
  EXPECT_NEAR(loop->GetLength(), 341.42f, 0.005f);

  const CPath* curve = Path_Data(2);
  EXPECT_EQ(curve->GetKind(), 1);
  EXPECT_FALSE(curve->GetClosed());
  // The script row would limit this value to 8; the loader keeps what the file holds.
  EXPECT_EQ(curve->GetPrecision(), 12);  // taken as it stands
  EXPECT_EQ(curve->GetPoint(1)->speed, 50.0f);

  // A run-time path goes after the loaded slots.
  EXPECT_EQ(Path_Add(), 3);
  EXPECT_STREQ(Path_Name(3), "__newpath3");
}

TEST_F(PathTable, NamelessRecord) {
  DataFileWriter w;
  auto& paths = w.AddChunk(std::make_unique<PathChunkWriter>());
  PathRecord r;
  // The name is left unset. The path must still load, with an empty name that cannot be searched
  // for.
  r.points = {{1, 2, 100}};
  paths.Add(r);
  ASSERT_TRUE(LoadFile(w.Build()));
  EXPECT_TRUE(Path_Exists(0));
  EXPECT_STREQ(Path_Name(0), "");
  EXPECT_EQ(Path_Find(""), -1);
}

TEST_F(PathTable, RefusesCountsAndOffsetsOutsideTheFile) {
  struct Case {
    const char* what;
    void (*spoil)(PathTable& t, size_t chunk);
  };
  // Each case damages one field of a good file. A slot count of size / 4 needs 4 + count * 4
  // bytes, just more than the body has, and 0x40000000 * 4 wraps to 0 in 32 bits, so a check that
  // multiplies first would pass it. An offset four bytes before the end leaves no room for a whole
  // record. The name offset is a record's first field and the point count is at record + 16.
  const Case kCases[] = {
      {"slot count past the chunk", [](PathTable& t, size_t c) { t.Put(c, t.Get(c - 4) / 4); }},
      {"huge slot count", [](PathTable& t, size_t c) { t.Put(c, 0x40000000u); }},
      {"record offset past the file", [](PathTable& t, size_t c) { t.Put(c + 4, uint32_t(t.file.size()) + 8); }},
      {"record offset at the last bytes", [](PathTable& t, size_t c) { t.Put(c + 4, uint32_t(t.file.size()) - 4); }},
      {"name offset past the file", [](PathTable& t, size_t c) { t.Put(t.Get(c + 4), 0xFFFFFFF0u); }},
      {"point count past the file", [](PathTable& t, size_t c) { t.Put(t.Get(c + 12) + 16, 1000000); }},
      {"point count that overflows", [](PathTable& t, size_t c) { t.Put(t.Get(c + 12) + 16, 0xFFFFFFFFu); }},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.what);
    // The file is built anew for each case, so damage does not add up and the offsets read while
    // spoiling are good ones.
    file = ThreeSlotFile();
    k.spoil(*this, ChunkStart());
    const std::vector<uint8_t> spoilt = file;
    // The failure flag is cleared before the load, so finding it set proves that this case raised
    // it.
    g_GameData = GameDataState{};
    EXPECT_FALSE(LoadFile(spoilt));
    EXPECT_TRUE(g_GameData.failed);
    Path_Free();
  }
  // A chunk too short for its count.
  uint8_t shortChunk[2] = {1, 0};
  g_GameData = GameDataState{};
  // The slot count takes four bytes, so a two-byte chunk must be refused on its size before the
  // count is read.
  EXPECT_FALSE(Path_Load(shortChunk, 2, shortChunk));
}
