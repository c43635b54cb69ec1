// The remembered-set container on its own: membership, removal that keeps the
// displaced members reachable (also across the end of the entry array),
// growth and shrinking. Members are only compared, never read, so the tests
// use made-up addresses chosen for the entries their hashes pick.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "Files/Code/GCRememberedSet.h"

namespace {

// An address whose hash lands on `home` in a set of 16 entries; `n` tells
// apart addresses of the same home.
QBObjectBase* HomedAt(int home, int n) {
  for (uintptr_t line = 1;; line++) {
    const uintptr_t address = (line + static_cast<uintptr_t>(n) * 16) << 6;
    if (((Hash_Pointer(reinterpret_cast<void*>(address)) & 0x7FFFFFFFu) & 15u) == static_cast<uint32_t>(home))
      return reinterpret_cast<QBObjectBase*>(address);
  }
}

std::set<QBObjectBase*> Members(const GCRememberedSet& set) {
  std::set<QBObjectBase*> out;
  int index = 0;
  while (QBObjectBase* o = set.GetNext(index)) EXPECT_TRUE(out.insert(o).second) << "listed twice";
  return out;
}

void ExpectHolds(const GCRememberedSet& set, const std::set<QBObjectBase*>& model,
                 const std::vector<QBObjectBase*>& pool) {
  EXPECT_EQ(set.Count(), static_cast<int>(model.size()));
  EXPECT_EQ(Members(set), model);
  for (QBObjectBase* o : pool) EXPECT_EQ(set.FindIndex(o) >= 0, model.count(o) == 1);
}

TEST(GCRememberedSetTest, RemovalKeepsDisplacedMembersReachable) {
  struct Row {
    const char* what;
    std::vector<int> homes;  // inserted in this order (the n-th of a home is told apart)
    std::vector<int> removed;  // indices into homes, removed in this order
  } rows[] = {
      {"a run of one home, first removed", {3, 3, 3}, {0}},
      {"a run of one home, middle removed", {3, 3, 3}, {1}},
      {"a run across the end of the entries", {15, 15, 15, 0}, {0, 1}},
      {"a displaced member of the next home", {14, 14, 15, 15}, {0, 2}},
      {"everything removed again", {7, 8, 7, 8, 15, 15}, {4, 0, 1, 2, 3, 5}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    GCRememberedSet set(16);
    std::vector<QBObjectBase*> pool;
    std::vector<int> seen(16, 0);
    for (int home : row.homes) pool.push_back(HomedAt(home, seen[home]++));
    std::set<QBObjectBase*> model;
    for (QBObjectBase* o : pool) {
      set.Insert(o);
      model.insert(o);
    }
    set.Insert(pool[0]);  // a member inserted again stays once
    ExpectHolds(set, model, pool);
    for (int k : row.removed) {
      EXPECT_TRUE(set.Remove(pool[k]));
      EXPECT_FALSE(set.Remove(pool[k]));
      model.erase(pool[k]);
      ExpectHolds(set, model, pool);
    }
  }
}

// A long mixed run against a model, through growth, shrinking and clearing.
TEST(GCRememberedSetTest, MixedInsertsAndRemovalsMatchAModel) {
  GCRememberedSet set(16);
  std::vector<QBObjectBase*> pool;
  for (int n = 0; n < 40; n++)
    for (int home = 0; home < 16; home += 3) pool.push_back(HomedAt(home, n));
  std::set<QBObjectBase*> model;
  uint32_t seed = 7;
  for (int step = 0; step < 4000; step++) {
    seed = seed * 1103515245u + 12345u;
    QBObjectBase* o = pool[(seed >> 8) % pool.size()];
    if ((seed >> 4) % 3 == 0) {
      EXPECT_EQ(set.Remove(o), model.erase(o) == 1);
    } else {
      set.Insert(o);
      model.insert(o);
    }
    if (step % 500 == 499) {
      ExpectHolds(set, model, pool);
      const int before = set.Capacity();
      set.Shrink(16);
      EXPECT_LE(set.Capacity(), before);
      EXPECT_GE(set.Capacity(), static_cast<int>(model.size() * 1.6666666));
      ExpectHolds(set, model, pool);
    }
  }
  EXPECT_GT(set.Capacity(), 16);  // it grew on the way
  EXPECT_LE(set.Count(), static_cast<int>(set.Capacity() * 0.6f) + 1);
  set.Clear();
  model.clear();
  ExpectHolds(set, model, pool);
}

}  // namespace
