// Where instances are kept: the id table and the record slabs.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "Files/Instance/Instance.h"
#include "Files/Instance/InstanceIdTable.h"
#include "Files/Instance/InstanceRecords.h"

namespace {

// The table never reads an instance: any distinct address stands for one.
CInstance* Fake(uintptr_t n) { return reinterpret_cast<CInstance*>(n * 16); }

std::multiset<uintptr_t> Entries(const InstanceIdTable& table) {
  std::multiset<uintptr_t> all;
  table.ForEach([&](CInstance* i) { all.insert(reinterpret_cast<uintptr_t>(i) / 16); });
  return all;
}

// An id held more than once answers its oldest entry still there; taking out
// any one entry leaves the others in the order they came.
TEST(InstanceIdTable, AnIdHeldMoreThanOnceAnswersItsOldestEntry) {
  struct Step {
    bool insert;
    uintptr_t instance;
    bool removed;      // for a removal: whether the entry was there
    uintptr_t answer;  // Find(7) afterwards (0: none)
  };
  const Step steps[] = {
      {true, 1, false, 1},  {true, 2, false, 1},  {true, 3, false, 1},  {true, 2, false, 1},
      {false, 2, true, 1},  // the first entry of 2 (a later one) goes
      {false, 1, true, 3},  // the oldest goes: the next oldest answers
      {false, 9, false, 3},  // never held
      {false, 3, true, 2},  {false, 2, true, 0},  {false, 2, false, 0},
  };
  InstanceIdTable table;
  int64_t held = 0;
  for (const Step& s : steps) {
    if (s.insert) {
      table.Insert(7, Fake(s.instance));
      held++;
    } else {
      EXPECT_EQ(table.Remove(7, Fake(s.instance)), s.removed) << s.instance;
      held -= s.removed;
    }
    EXPECT_EQ(table.Find(7), s.answer ? Fake(s.answer) : nullptr) << s.instance;
    EXPECT_EQ(table.Count(), held);
    EXPECT_EQ(int64_t(Entries(table).size()), held);
  }
}

// Many ids in the shapes rooms leave behind (a run made one after another,
// every other one gone, every 1,024th kept, ids far apart, ids a file gave
// below 0): every id held is found with its instance and no other is, as the
// table grows and gives pages back.
TEST(InstanceIdTable, EveryIdHeldIsFoundAsTheTableGrowsAndGivesPagesBack) {
  struct Shape {
    const char* name;
    int32_t first, count, stride;
    int keepEvery;  // after all are in, only every keepEvery-th stays
  };
  const Shape shapes[] = {
      {"a run", 100000, 200000, 1, 1},
      {"every other gone", 100000, 100000, 1, 2},
      {"every 1,024th kept", 100000, 300000, 1, 1024},
      {"far apart", 100000, 5000, 65536, 3},
      {"either side of 0", -1000, 2000, 1, 3},
  };
  for (const Shape& sh : shapes) {
    InstanceIdTable table;
    std::map<int32_t, CInstance*> model;
    for (int32_t i = 0; i < sh.count; i++) {
      const int32_t id = sh.first + i * sh.stride;
      table.Insert(id, Fake(uintptr_t(i) + 1));
      model[id] = Fake(uintptr_t(i) + 1);
    }
    for (int32_t i = 0; i < sh.count; i++) {
      if (i % sh.keepEvery == 0) continue;
      const int32_t id = sh.first + i * sh.stride;
      ASSERT_TRUE(table.Remove(id, model[id])) << sh.name << " " << id;
      model.erase(id);
    }
    ASSERT_EQ(table.Count(), int64_t(model.size())) << sh.name;
    for (int32_t i = 0; i < sh.count; i++) {
      const int32_t id = sh.first + i * sh.stride;
      auto it = model.find(id);
      ASSERT_EQ(table.Find(id), it == model.end() ? nullptr : it->second) << sh.name << " " << id;
    }
    EXPECT_EQ(table.Find(sh.first - 1), nullptr) << sh.name;
    // Emptied one entry at a time from a cursor, as at shutdown.
    uint32_t cursor = 0;
    size_t taken = 0;
    std::map<CInstance*, int32_t> idOf;
    for (const auto& [id, inst] : model) idOf[inst] = id;
    int32_t id = 0;
    while (CInstance* inst = table.FirstFrom(&cursor, &id)) {
      auto it = idOf.find(inst);
      ASSERT_NE(it, idOf.end()) << sh.name;
      ASSERT_EQ(it->second, id) << sh.name;
      ASSERT_TRUE(table.Remove(id, inst));
      idOf.erase(it);
      taken++;
    }
    EXPECT_TRUE(idOf.empty()) << sh.name;
    EXPECT_EQ(taken, model.size()) << sh.name;
    EXPECT_EQ(table.Count(), 0) << sh.name;
  }
}

// Records are whole cache lines; the ones made one after another lie one
// after another; a freed record is handed out again before the slabs grow.
TEST(InstanceRecords, RecordsLieInCreationOrderAndAreMadeAgainFromTheFreed) {
  constexpr size_t kSize = sizeof(CInstance);
  constexpr int kCount = 5000;
  const int64_t inUse = InstanceRecords_InUse();
  std::vector<char*> records;
  for (int i = 0; i < kCount; i++) records.push_back(static_cast<char*>(InstanceRecords_Take(kSize)));
  EXPECT_EQ(InstanceRecords_InUse(), inUse + kCount);
  int following = 0;
  for (int i = 0; i < kCount; i++) {
    EXPECT_EQ(reinterpret_cast<uintptr_t>(records[i]) % 64, 0u) << i;
    if (i > 0 && records[i] - records[i - 1] > 0 && size_t(records[i] - records[i - 1]) < 2 * kSize) following++;
  }
  // Each slab of records starts somewhere else: all but a few follow on.
  EXPECT_GT(following, kCount - 20);
  for (int i = 0; i < kCount; i++) records[i][kSize - 1] = char(i);  // every byte is the caller's

  for (char* r : records) InstanceRecords_Give(r);
  EXPECT_EQ(InstanceRecords_InUse(), inUse);
  const int64_t capacity = InstanceRecords_Capacity();
  const std::set<char*> freed(records.begin(), records.end());
  std::vector<char*> again;
  for (int i = 0; i < kCount; i++) again.push_back(static_cast<char*>(InstanceRecords_Take(kSize)));
  EXPECT_EQ(InstanceRecords_Capacity(), capacity);
  // Given back in the order they were made, they come back in that order.
  int reused = 0, inOrder = 0;
  for (int i = 0; i < kCount; i++) {
    reused += freed.count(again[i]) > 0;
    if (i > 0 && again[i] > again[i - 1]) inOrder++;
  }
  EXPECT_GT(reused, kCount / 2);
  EXPECT_GT(inOrder, kCount - 20);
  for (char* r : again) InstanceRecords_Give(r);
}

}  // namespace
