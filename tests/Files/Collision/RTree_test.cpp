// The collision tree: split shape and tie-breaks, removal with stale and
// current rectangles, underflow and root collapse, search order, line
// filter, node pool reuse, and a randomised check against a brute-force list.
#include "Files/Collision/RTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <vector>

namespace {

using Tree = CCollisionTree;
using Rect = Tree::Rect;
using Node = Tree::Node;

CInstance* Id(uintptr_t i) { return reinterpret_cast<CInstance*>((i + 1) * 16); }
uintptr_t Num(CInstance* p) { return reinterpret_cast<uintptr_t>(p) / 16 - 1; }

// The data of every leaf entry below node, in slot order.
void Leaves(const Node* node, std::vector<uintptr_t>& out) {
  for (int i = 0; i < node->count; i++) {
    if (node->level > 0)
      Leaves(node->branch[i].child, out);
    else
      out.push_back(Num(node->branch[i].data));
  }
}
std::vector<uintptr_t> Leaves(const Node* node) {
  std::vector<uintptr_t> v;
  Leaves(node, v);
  return v;
}

bool Collect(CInstance* data, void* context) {
  static_cast<std::vector<uintptr_t>*>(context)->push_back(Num(data));
  return true;
}

std::vector<uintptr_t> SearchAll(const Tree& t, const Rect& r) {
  std::vector<uintptr_t> v;
  int hits = t.Search(r, Collect, &v);
  EXPECT_EQ(hits, static_cast<int>(v.size()));
  return v;
}

// Structural checks: levels descend by one, every non-root node holds 2..6
// branches, every internal branch's rectangle holds its child's cover, and
// every child knows its parent and its slot there.
void CheckNode(const Node* node, bool isRoot) {
  ASSERT_GE(node->level, 0);
  ASSERT_LE(node->count, 6);
  if (!isRoot || node->level > 0) {
    ASSERT_GE(node->count, 2);
  }
  if (node->level == 0) return;
  for (int i = 0; i < node->count; i++) {
    const Node* child = node->branch[i].child;
    ASSERT_EQ(child->level, node->level - 1);
    ASSERT_EQ(child->parent, node);
    ASSERT_EQ(child->parentSlot, i);
    Rect cover = Tree::NodeCover(child);
    const Rect& r = node->branch[i].rect;
    ASSERT_TRUE(r.minX <= cover.minX && r.minY <= cover.minY && r.maxX >= cover.maxX && r.maxY >= cover.maxY)
        << "level " << node->level << " r " << r.minX << "," << r.minY << "," << r.maxX << "," << r.maxY << " cover "
        << cover.minX << "," << cover.minY << "," << cover.maxX << "," << cover.maxY;
    CheckNode(child, false);
  }
}

// Seven boxes along a row, 100 apart.
Rect RowBox(int i) { return Rect{i * 100, 0, i * 100 + 10, 10}; }

TEST(RTree, NewTreeIsOneEmptyLeaf) {
  Tree t;
  EXPECT_EQ(t.RootLevel(), 0);
  EXPECT_TRUE(t.Empty());
  EXPECT_EQ(t.Search(Rect{-1000, -1000, 1000, 1000}, Collect, nullptr), 0);
  EXPECT_TRUE(t.Remove(Rect{0, 0, 10, 10}, Id(1)));
}

// Seeds 0 and 6 (largest waste); then the strongest preference each round.
// In the fourth round boxes 3 and 4 tie; box 4 wins because its group is the
// smaller, which leaves {0,1,2,3} in the old node and {4,5,6} in the new one.
TEST(RTree, SeventhInsertSplitsRootWithQuadraticTieBreaks) {
  Tree t;
  for (int i = 0; i < 6; i++) t.Insert(RowBox(i), Id(i));
  EXPECT_EQ(t.RootLevel(), 0);
  EXPECT_EQ(t.Root()->count, 6);
  t.Insert(RowBox(6), Id(6));
  const Node* root = t.Root();
  ASSERT_EQ(root->level, 1);
  ASSERT_EQ(root->count, 2);
  EXPECT_EQ(Leaves(root->branch[0].child), (std::vector<uintptr_t>{0, 1, 2, 3}));
  EXPECT_EQ(Leaves(root->branch[1].child), (std::vector<uintptr_t>{4, 5, 6}));
  EXPECT_EQ(root->branch[0].rect, (Rect{0, 0, 310, 10}));
  EXPECT_EQ(root->branch[1].rect, (Rect{400, 0, 610, 10}));
  CheckNode(root, true);
}

// Insert picks the branch of least enlargement, then the smaller area.
TEST(RTree, InsertChoosesLeastEnlargementThenSmallerArea) {
  Tree t;
  for (int i = 0; i < 7; i++) t.Insert(RowBox(i), Id(i));
  // Grows [0,310] (area 3100) and [400,610] (area 2100) by 500 each: the
  // smaller branch takes it.
  t.Insert(Rect{350, 0, 360, 10}, Id(7));
  EXPECT_EQ(Leaves(t.Root()->branch[1].child), (std::vector<uintptr_t>{4, 5, 6, 7}));
  // Grows the left branch by 80, the right one ([350,610]) by 350.
  t.Insert(Rect{315, 0, 318, 10}, Id(8));
  EXPECT_EQ(Leaves(t.Root()->branch[0].child), (std::vector<uintptr_t>{0, 1, 2, 3, 8}));
  CheckNode(t.Root(), true);
}

TEST(RTree, SearchFollowsTreeOrderAndStopsOnFalse) {
  Tree t;
  for (int i = 0; i < 7; i++) t.Insert(RowBox(i), Id(i));
  ASSERT_FALSE(t.Remove(RowBox(1), Id(1)));  // the last slot moves into slot 1
  EXPECT_EQ(SearchAll(t, Rect{-5, -5, 1000, 5}), (std::vector<uintptr_t>{0, 3, 2, 4, 5, 6}));
  // Inclusive edges: touching at one pixel overlaps.
  EXPECT_EQ(SearchAll(t, Rect{210, 10, 300, 20}), (std::vector<uintptr_t>{3, 2}));
  EXPECT_TRUE(SearchAll(t, Rect{211, 11, 299, 20}).empty());

  struct Stop {
    int seen = 0;
  } stop;
  int hits = t.Search(
      Rect{-5, -5, 1000, 5},
      [](CInstance*, void* c) {
        auto* s = static_cast<Stop*>(c);
        return ++s->seen < 2;
      },
      &stop);
  EXPECT_EQ(stop.seen, 2);
  EXPECT_EQ(hits, 2);
}

TEST(RTree, RemoveWithStaleRectangleFindsNothingAndRootCoverFindsIt) {
  Tree t;
  for (int i = 0; i < 7; i++) t.Insert(RowBox(i), Id(i));
  // Entry 5 was stored at [500,0,510,10]; its "current" box is elsewhere.
  Rect moved{100000, 100000, 100010, 100010};
  EXPECT_TRUE(t.Remove(moved, Id(5)));
  EXPECT_EQ(Leaves(t.Root()).size(), 7u);
  EXPECT_FALSE(t.Remove(t.RootCover(), Id(5)));
  EXPECT_EQ(SearchAll(t, Rect{-5, -5, 1000, 5}), (std::vector<uintptr_t>{0, 1, 2, 3, 4, 6}));
  // Data is matched, not the rectangle: a rectangle reaching the leaf finds it.
  EXPECT_FALSE(t.Remove(Rect{0, 0, 1, 1}, Id(2)));
  EXPECT_TRUE(t.Remove(Rect{0, 0, 1, 1}, Id(2)));
  CheckNode(t.Root(), true);
}

// A leaf that drops below two entries is taken off and its entries go back
// in; a root left with one branch hands over to its child.
TEST(RTree, UnderflowReinsertsAndRootCollapses) {
  Tree t;
  for (int i = 0; i < 7; i++) t.Insert(RowBox(i), Id(i));
  ASSERT_FALSE(t.Remove(RowBox(4), Id(4)));
  EXPECT_EQ(t.RootLevel(), 1);
  EXPECT_EQ(Leaves(t.Root()->branch[1].child), (std::vector<uintptr_t>{6, 5}));
  EXPECT_EQ(t.Root()->branch[1].rect, (Rect{500, 0, 610, 10}));
  ASSERT_FALSE(t.Remove(RowBox(5), Id(5)));
  EXPECT_EQ(t.RootLevel(), 0);
  EXPECT_EQ(Leaves(t.Root()), (std::vector<uintptr_t>{0, 1, 2, 3, 6}));
  CheckNode(t.Root(), true);
}

TEST(RTree, LineFilter) {
  Tree t;
  t.Insert(Rect{10, 10, 20, 20}, Id(0));
  struct Case {
    int x1, y1, x2, y2;
    bool hit;
  };
  const Case cases[] = {
      {0, 0, 30, 30, true},    // diagonal through
      {30, 30, 0, 0, true},    // reversed
      {0, 30, 30, 0, true},    // crosses the corner (15,15)
      {0, 18, 18, 0, false},   // passes above-left of the corner
      {0, 20, 5, 30, false},   // ends left of the box
      {0, 0, 30, 5, false},    // stays above
      {12, 0, 12, 30, true},   // vertical through
      {20, 0, 20, 30, true},   // vertical on the right edge
      {21, 0, 21, 30, false},  // vertical right of it
      {0, 20, 40, 20, true},   // horizontal on the bottom edge
      {0, 21, 40, 21, false},  // horizontal below it
  };
  for (const Case& c : cases) {
    std::vector<uintptr_t> v;
    int hits = t.SearchLine(c.x1, c.y1, c.x2, c.y2, Collect, &v);
    EXPECT_EQ(hits, c.hit ? 1 : 0) << c.x1 << "," << c.y1 << " -> " << c.x2 << "," << c.y2;
  }

  Tree row;
  for (int i = 0; i < 7; i++) row.Insert(RowBox(i), Id(i));
  std::vector<uintptr_t> v;
  row.SearchLine(405, 5, 205, 5, Collect, &v);
  EXPECT_EQ(v, (std::vector<uintptr_t>{2, 3, 4}));
}

TEST(RTree, NodePoolReusesFreedNodes) {
  Tree t;
  EXPECT_EQ(t.BlockCount(), 1);
  // Enough entries for more than 1024 nodes.
  const int n = 4000;
  for (int i = 0; i < n; i++) t.Insert(Rect{i * 3, (i * 7) % 500, i * 3 + 2, (i * 7) % 500 + 2}, Id(i));
  int blocks = t.BlockCount();
  EXPECT_GE(blocks, 2);
  t.RemoveAll();
  EXPECT_TRUE(t.Empty());
  int freeNodes = t.FreeNodeCount();
  EXPECT_GT(freeNodes, 1024);
  for (int i = 0; i < n; i++) t.Insert(Rect{i * 3, (i * 7) % 500, i * 3 + 2, (i * 7) % 500 + 2}, Id(i));
  EXPECT_EQ(t.BlockCount(), blocks);
  for (int i = 0; i < n; i++) ASSERT_FALSE(t.Remove(t.RootCover(), Id(i)));
  EXPECT_TRUE(t.Empty());
  EXPECT_EQ(t.RootLevel(), 0);
}

// A tree past its small node blocks takes its nodes from large ones: every
// entry is still found where it is, moved and taken out.
TEST(RTree, LargeTreeTakesLargeNodeBlocks) {
  Tree t;
  const int n = 40000;  // more nodes than the small blocks hold
  auto box = [](int i, int shift) {
    const int x = (i % 200) * 40 + shift, y = (i / 200) * 40;
    return Rect{x, y, x + 30, y + 30};
  };
  std::vector<int32_t> handles;
  for (int i = 0; i < n; i++) handles.push_back(t.Insert(box(i, 0), Id(i)));
  EXPECT_GT(t.BlockCount(), Tree::SMALL_BLOCKS);
  CheckNode(t.Root(), true);
  // Every other entry moves by half a box (in place or out and in again).
  for (int i = 0; i < n; i += 2) {
    ASSERT_FALSE(t.RemoveEntry(handles[size_t(i)], Id(i)));
    handles[size_t(i)] = t.Insert(box(i, 15), Id(i));
  }
  CheckNode(t.Root(), true);
  for (int i = 0; i < n; i += 97) {
    std::vector<uintptr_t> v;
    t.Search(box(i, i % 2 ? 0 : 15), Collect, &v);
    EXPECT_NE(std::find(v.begin(), v.end(), uintptr_t(i)), v.end()) << i;
  }
  for (int i = 0; i < n; i++) ASSERT_FALSE(t.RemoveEntry(handles[size_t(i)], Id(i)));
  EXPECT_TRUE(t.Empty());
  EXPECT_EQ(t.Size(), 0);
}

// Every node's level, count, rectangles and data, depth first in slot order.
void Dump(const Node* node, std::vector<int64_t>& out) {
  out.push_back(node->level);
  out.push_back(node->count);
  for (int i = 0; i < node->count; i++) {
    const Rect& r = node->branch[i].rect;
    out.insert(out.end(), {r.minX, r.minY, r.maxX, r.maxY});
    if (node->level > 0)
      Dump(node->branch[i].child, out);
    else
      out.push_back(static_cast<int64_t>(Num(node->branch[i].data)));
  }
}
std::vector<int64_t> Dump(const Tree& t) {
  std::vector<int64_t> v;
  Dump(t.Root(), v);
  return v;
}

// Every handle leads to the leaf slot that holds its data, and the tree has
// no other handles in use.
void CheckHandles(const Tree& t, const std::map<uintptr_t, int32_t>& handles) {
  for (const auto& [id, handle] : handles) {
    int slot = -1;
    const Node* leaf = t.EntryLeaf(handle, &slot);
    ASSERT_NE(leaf, nullptr) << "entry " << id;
    ASSERT_EQ(leaf->level, 0);
    ASSERT_TRUE(slot >= 0 && slot < leaf->count);
    ASSERT_EQ(Num(leaf->branch[slot].data), id);
    ASSERT_EQ(leaf->entry[slot], handle);
  }
  ASSERT_EQ(t.EntryCount(), static_cast<int>(handles.size()));
}

// Removal straight from the entry's leaf leaves exactly the tree that a
// removal searching from the root with the root's cover leaves (underflows,
// reinsertions and root collapses included), whatever came before; every
// handle keeps leading to its entry through the splits and reinsertions.
TEST(RTree, RemoveEntryLeavesTheTreeASearchingRemovalLeaves) {
  std::mt19937 rng(99);
  std::uniform_int_distribution<int> pos(0, 1500), size(0, 50);
  Tree searching, direct;
  std::vector<uintptr_t> live;
  std::map<uintptr_t, int32_t> handles;
  uintptr_t next = 0;
  for (int round = 0; round < 6; round++) {
    for (int i = 0; i < 300; i++) {
      int x = pos(rng), y = pos(rng);
      Rect r{x, y, x + size(rng), y + size(rng)};
      searching.Insert(r, Id(next));
      handles[next] = direct.Insert(r, Id(next));
      live.push_back(next++);
    }
    CheckHandles(direct, handles);
    std::shuffle(live.begin(), live.end(), rng);
    const size_t keep = live.size() / 3;
    while (live.size() > keep) {
      const uintptr_t id = live.back();
      live.pop_back();
      ASSERT_FALSE(searching.Remove(searching.RootCover(), Id(id)));
      ASSERT_FALSE(direct.RemoveEntry(handles[id], Id(id)));
      handles.erase(id);
      ASSERT_EQ(Dump(direct), Dump(searching)) << "after removing " << id;
      CheckHandles(direct, handles);
    }
  }
  EXPECT_TRUE(direct.RemoveEntry(Tree::NO_ENTRY, Id(next + 5)));  // never inserted: nothing changes
  EXPECT_TRUE(direct.RemoveEntry(1 << 30, Id(next + 5)));
  EXPECT_EQ(Dump(direct), Dump(searching));
}

// A move inside the rectangle that the entry's leaf has in its parent is made
// where the entry stands; a move out of it is refused and changes nothing.
TEST(RTree, UpdateInPlaceOnlyWithinTheLeafRectangle) {
  Tree t;
  int32_t h[7];
  for (int i = 0; i < 7; i++) h[i] = t.Insert(RowBox(i), Id(i));
  // Leaves {0,1,2,3} under [0,0,310,10] and {4,5,6} under [400,0,610,10].
  const std::vector<int64_t> before = Dump(t);
  EXPECT_TRUE(t.UpdateInPlace(h[1], Id(1), Rect{150, 0, 160, 10}));
  EXPECT_EQ(Leaves(t.Root()), (std::vector<uintptr_t>{0, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(SearchAll(t, Rect{150, 5, 150, 5}), (std::vector<uintptr_t>{1}));
  EXPECT_EQ(SearchAll(t, Rect{100, 5, 100, 5}), (std::vector<uintptr_t>{}));
  EXPECT_FALSE(t.UpdateInPlace(h[1], Id(1), Rect{300, 0, 320, 10}));  // past the leaf's right edge
  EXPECT_FALSE(t.UpdateInPlace(h[2], Id(9), Rect{0, 0, 1, 1}));       // the handle holds other data
  EXPECT_FALSE(t.UpdateInPlace(Tree::NO_ENTRY, Id(1), Rect{0, 0, 1, 1}));
  EXPECT_FALSE(t.UpdateInPlace(99, Id(1), Rect{0, 0, 1, 1}));
  EXPECT_TRUE(t.UpdateInPlace(h[1], Id(1), RowBox(1)));
  EXPECT_EQ(Dump(t), before);
  // A root that is a leaf takes any rectangle.
  Tree small;
  const int32_t h0 = small.Insert(RowBox(0), Id(0));
  EXPECT_TRUE(small.UpdateInPlace(h0, Id(0), Rect{-500, -500, 900, 900}));
  EXPECT_EQ(SearchAll(small, Rect{800, 800, 800, 800}), (std::vector<uintptr_t>{0}));
}

// Entries that move a little every frame, as the engine moves them: in place
// when the leaf's rectangle allows, else removed and inserted again. Searches
// agree with a brute-force list and every rectangle covers its child.
class RTreeMoves : public ::testing::TestWithParam<int> {};

TEST_P(RTreeMoves, SmallMovesInPlaceAgainstBruteForce) {
  std::mt19937 rng(4242);
  std::uniform_int_distribution<int> pos(0, 3000), step(-4, 4);
  Tree t;
  t.SetLeafMargin(GetParam());
  std::vector<Rect> boxes;
  std::map<uintptr_t, int32_t> handles;
  for (uintptr_t i = 0; i < 2000; i++) {
    int x = pos(rng), y = pos(rng);
    boxes.push_back(Rect{x, y, x + 31, y + 31});
    handles[i] = t.Insert(boxes.back(), Id(i));
  }
  int inPlace = 0, moved = 0;
  for (int frame = 0; frame < 40; frame++) {
    for (uintptr_t i = 0; i < boxes.size(); i++) {
      Rect& r = boxes[i];
      const int dx = step(rng), dy = step(rng);
      r = Rect{r.minX + dx, r.minY + dy, r.maxX + dx, r.maxY + dy};
      if (t.UpdateInPlace(handles[i], Id(i), r)) {
        inPlace++;
        continue;
      }
      moved++;
      ASSERT_FALSE(t.RemoveEntry(handles[i], Id(i)));
      handles[i] = t.Insert(r, Id(i));
    }
    CheckNode(t.Root(), true);
    CheckHandles(t, handles);
    for (int q = 0; q < 20; q++) {
      int x = pos(rng), y = pos(rng);
      Rect query{x, y, x + 100, y + 100};
      std::vector<uintptr_t> got = SearchAll(t, query);
      std::vector<uintptr_t> want;
      for (uintptr_t i = 0; i < boxes.size(); i++)
        if (Tree::Overlap(query, boxes[i])) want.push_back(i);
      std::sort(got.begin(), got.end());
      ASSERT_EQ(got, want) << "frame " << frame;
    }
  }
  EXPECT_GT(inPlace, 0);
  EXPECT_GT(moved, 0);
}
INSTANTIATE_TEST_SUITE_P(LeafMargins, RTreeMoves, ::testing::Values(0, 4, 16));

// An update moves in place exactly when the new rectangle lies inside the
// one the leaf's parent keeps for it (or the leaf is the root), whatever
// splits, removals by handle or by search, underflows, root changes and
// emptyings came before; checked for every entry after each round of
// changes, with moves of every size.
TEST(RTree, InPlaceDecisionFollowsTheParentsRectangle) {
  struct Case {
    int margin;
    int entries;
    int spread;  // the room's side
  };
  const Case cases[] = {{0, 40, 400}, {4, 300, 1500}, {16, 1200, 3000}};
  for (const Case& c : cases) {
    std::mt19937 rng(static_cast<unsigned>(c.entries));
    std::uniform_int_distribution<int> pos(0, c.spread), step(-12, 12), coin(0, 9);
    Tree t;
    t.SetLeafMargin(c.margin);
    std::map<uintptr_t, Rect> boxes;
    std::map<uintptr_t, int32_t> handles;
    uintptr_t next = 0;
    auto add = [&] {
      const int x = pos(rng), y = pos(rng);
      boxes[next] = Rect{x, y, x + 31, y + 31};
      handles[next] = t.Insert(boxes[next], Id(next));
      next++;
    };
    for (int i = 0; i < c.entries; i++) add();
    for (int round = 0; round < 30; round++) {
      // Changes: inserts, removals by handle and by search, moves.
      for (int k = 0; k < c.entries / 4; k++) {
        const int what = coin(rng);
        auto it = boxes.begin();
        std::advance(it, std::uniform_int_distribution<size_t>(0, boxes.size() - 1)(rng));
        const uintptr_t id = it->first;
        if (what < 3 || boxes.size() < 8) {
          add();
        } else if (what < 5) {
          ASSERT_FALSE(what == 3 ? t.RemoveEntry(handles[id], Id(id)) : t.Remove(boxes[id], Id(id)));
          boxes.erase(id);
          handles.erase(id);
        } else {
          const int dx = step(rng) * 4, dy = step(rng) * 4;
          Rect& r = boxes[id];
          r = Rect{r.minX + dx, r.minY + dy, r.maxX + dx, r.maxY + dy};
          if (!t.UpdateInPlace(handles[id], Id(id), r)) {
            ASSERT_FALSE(t.RemoveEntry(handles[id], Id(id)));
            handles[id] = t.Insert(r, Id(id));
          }
        }
      }
      if (round == 20) {
        // Emptied and filled again: nodes come back from the pool.
        t.RemoveAll();
        boxes.clear();
        handles.clear();
        for (int i = 0; i < c.entries; i++) add();
      }
      CheckNode(t.Root(), true);
      CheckHandles(t, handles);
      // Every entry tries a move; the answer follows the parent's rectangle.
      for (auto& [id, r] : boxes) {
        const int dx = step(rng), dy = step(rng);
        const Rect moved{r.minX + dx, r.minY + dy, r.maxX + dx, r.maxY + dy};
        int slot = -1;
        const Node* leaf = t.EntryLeaf(handles[id], &slot);
        ASSERT_NE(leaf, nullptr);
        const bool fits = !leaf->parent || Tree::Contains(leaf->parent->branch[leaf->parentSlot].rect, moved);
        ASSERT_EQ(t.UpdateInPlace(handles[id], Id(id), moved), fits)
            << "margin " << c.margin << " round " << round << " entry " << id;
        if (fits) r = moved;
        // A handle that holds other data never moves anything.
        ASSERT_FALSE(t.UpdateInPlace(handles[id], Id(id + 100000), moved));
      }
    }
  }
}

// With a leaf margin the parent keeps each leaf's cover grown by it, so a
// move a little past the leaf's entries stays in place; searches still test
// the entries' own rectangles, and the growth stops at the coordinate range.
TEST(RTree, LeafMarginGrowsLeafRectanglesOnly) {
  Tree t;
  t.SetLeafMargin(4);
  int32_t h[7];
  for (int i = 0; i < 7; i++) h[i] = t.Insert(RowBox(i), Id(i));
  // Leaves {0,1,2,3} and {4,5,6} under a root of level 1.
  ASSERT_EQ(t.RootLevel(), 1);
  const Node* root = t.Root();
  EXPECT_TRUE(root->branch[0].rect == (Rect{-4, -4, 314, 14}));
  EXPECT_TRUE(root->branch[1].rect == (Rect{396, -4, 614, 14}));
  EXPECT_EQ(SearchAll(t, Rect{312, 12, 312, 12}), (std::vector<uintptr_t>{}));  // margin, no entry
  EXPECT_EQ(SearchAll(t, Rect{310, 10, 310, 10}), (std::vector<uintptr_t>{3}));
  EXPECT_TRUE(t.UpdateInPlace(h[3], Id(3), Rect{303, 3, 313, 13}));  // inside the margin
  EXPECT_EQ(SearchAll(t, Rect{312, 12, 312, 12}), (std::vector<uintptr_t>{3}));
  EXPECT_FALSE(t.UpdateInPlace(h[3], Id(3), Rect{305, 5, 315, 15}));  // past it
  // A new level above keeps the grown rectangles it is made of.
  for (int i = 7; i < 40; i++) t.Insert(RowBox(i), Id(i));
  ASSERT_GE(t.RootLevel(), 2);
  CheckNode(t.Root(), true);

  Tree edge;
  edge.SetLeafMargin(8);
  constexpr int kMax = std::numeric_limits<int>::max(), kMin = std::numeric_limits<int>::lowest();
  for (int i = 0; i < 7; i++) edge.Insert(i % 2 ? Rect{kMax - 3, kMax - 3, kMax, kMax} : Rect{kMin, kMin, kMin + 2, kMin + 2}, Id(i));
  ASSERT_EQ(edge.RootLevel(), 1);
  for (int b = 0; b < edge.Root()->count; b++) {
    const Rect& r = edge.Root()->branch[b].rect;
    EXPECT_TRUE((r.minX == kMin && r.minY == kMin) || (r.maxX == kMax && r.maxY == kMax));
  }
  EXPECT_EQ(SearchAll(edge, Rect{kMax, kMax, kMax, kMax}).size(), 3u);
  // A box across the whole range has its area (about 1.8e19), not an overflow.
  EXPECT_GT(Tree::Area(Rect{kMin, kMin, kMax, kMax}), 1.8e19f);
}

// Each insertion has its own handle, the same data twice included; a handle
// that no longer leads to its data (freed and given to another entry, or
// from an emptied tree) removes nothing of the other entry: the removal
// falls back to the search, which takes the first entry in slot order.
TEST(RTree, StaleHandlesFallBackToTheSearch) {
  Tree a, b;
  int32_t h[9];
  for (int i = 0; i < 7; i++) h[i] = a.Insert(RowBox(i), Id(i));
  h[8] = a.Insert(RowBox(8), Id(3));
  for (int i = 0; i < 7; i++) b.Insert(RowBox(i), Id(i));
  b.Insert(RowBox(8), Id(3));
  EXPECT_NE(h[8], h[3]);
  EXPECT_FALSE(a.RemoveEntry(h[8], Id(3)));  // the second one, by its handle
  EXPECT_FALSE(b.Remove(RowBox(8), Id(3)));
  EXPECT_EQ(Dump(a), Dump(b));
  // h[8] is free now; the next insertion takes it for other data.
  const int32_t reused = a.Insert(RowBox(9), Id(20));
  b.Insert(RowBox(9), Id(20));
  EXPECT_EQ(reused, h[8]);
  EXPECT_FALSE(a.UpdateInPlace(h[8], Id(3), RowBox(3)));
  EXPECT_FALSE(a.RemoveEntry(h[8], Id(3)));  // not entry 20: the search finds 3
  EXPECT_FALSE(b.Remove(b.RootCover(), Id(3)));
  EXPECT_EQ(Dump(a), Dump(b));
  EXPECT_TRUE(a.RemoveEntry(h[3], Id(3)));  // gone; nothing else changes
  EXPECT_EQ(Dump(a), Dump(b));
  a.RemoveAll();
  a.Insert(RowBox(0), Id(5));
  EXPECT_TRUE(a.RemoveEntry(h[0], Id(0)));
  EXPECT_EQ(SearchAll(a, RowBox(0)), (std::vector<uintptr_t>{5}));
}

// Random inserts, moves (remove with the old rectangle, insert the new) and
// removals; every search agrees with a brute-force list and the tree stays
// well formed.
TEST(RTree, RandomisedAgainstBruteForce) {
  std::mt19937 rng(12345);
  std::uniform_int_distribution<int> pos(0, 2000), size(0, 60), coin(0, 9);
  Tree t;
  std::map<uintptr_t, Rect> live;
  uintptr_t next = 0;
  auto randomRect = [&] {
    int x = pos(rng), y = pos(rng);
    return Rect{x, y, x + size(rng), y + size(rng)};
  };
  for (int step = 0; step < 6000; step++) {
    int c = coin(rng);
    if (c < 4 || live.size() < 10) {
      Rect r = randomRect();
      t.Insert(r, Id(next));
      live[next++] = r;
    } else if (c < 8) {
      auto it = live.begin();
      std::advance(it, std::uniform_int_distribution<size_t>(0, live.size() - 1)(rng));
      ASSERT_FALSE(t.Remove(it->second, Id(it->first)));
      it->second = randomRect();
      t.Insert(it->second, Id(it->first));
    } else {
      auto it = live.begin();
      std::advance(it, std::uniform_int_distribution<size_t>(0, live.size() - 1)(rng));
      ASSERT_FALSE(t.Remove(it->second, Id(it->first)));
      live.erase(it);
    }
    if (step % 97 == 0) {
      CheckNode(t.Root(), true);
      Rect q = randomRect();
      q.maxX += 200;
      q.maxY += 200;
      std::vector<uintptr_t> got = SearchAll(t, q);
      std::vector<uintptr_t> want;
      for (auto& [id, r] : live)
        if (Tree::Overlap(q, r)) want.push_back(id);
      std::sort(got.begin(), got.end());
      ASSERT_EQ(got, want) << "step " << step;
    }
  }
  std::vector<uintptr_t> all = Leaves(t.Root());
  EXPECT_EQ(all.size(), live.size());
}

}  // namespace
