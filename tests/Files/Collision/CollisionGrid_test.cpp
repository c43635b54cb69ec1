// The collision phase's grid answers every search exactly as the tree does:
// the same entries in the same order, for boxes of every size (a few that
// span much of the world among many small ones, or many several times the
// size of the rest, for which the cells grow), negative coordinates,
// searches over many cells, and a visitor that ends the search.
#include "Files/Collision/CollisionGrid.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

using Tree = CCollisionTree;
using Rect = Tree::Rect;

CInstance* Id(uintptr_t i) { return reinterpret_cast<CInstance*>((i + 1) * 16); }

struct Collected {
  std::vector<CInstance*> hits;
  size_t stopAfter = SIZE_MAX;
};
bool Collect(CInstance* data, void* context) {
  auto* c = static_cast<Collected*>(context);
  c->hits.push_back(data);
  return c->hits.size() < c->stopAfter;
}

struct Shape {
  const char* name;
  int boxes;
  int largeEvery;  // every n-th box is large (0: none)
  int32_t largeMin, largeMax;  // the sides of the large ones
  int32_t world;   // boxes lie in [-world, world]
  bool grid;       // the grid suits the shape
};

TEST(CollisionGrid, SearchesAnswerAsTheTreeDoes) {
  const Shape shapes[] = {
      {"small boxes", 3000, 0, 0, 0, 4000, true},
      {"with large boxes", 3000, 97, 500, 3000, 4000, true},
      {"many boxes several times the rest", 3000, 20, 300, 900, 4000, true},
      {"too many large boxes for a grid", 8000, 80, 500, 3000, 4000, false},
      {"one box", 1, 0, 0, 0, 100, true},
  };
  for (const Shape& shape : shapes) {
    std::mt19937 rng(121);
    std::uniform_int_distribution<int32_t> at(-shape.world, shape.world), side(1, 40), big(shape.largeMin, shape.largeMax);
    Tree tree;
    tree.SetLeafMargin(4);
    std::vector<Rect> rects;
    for (int i = 0; i < shape.boxes; i++) {
      const bool large = shape.largeEvery && i % shape.largeEvery == 0;
      const int32_t x = at(rng), y = at(rng), w = large ? big(rng) : side(rng), h = large ? big(rng) : side(rng);
      rects.push_back(Rect{x, y, x + w, y + h});
      tree.Insert(rects.back(), Id(uintptr_t(i)));
    }
    // Some move, so the tree is not the one the inserts alone made.
    for (int i = 0; i < shape.boxes; i += 3) {
      Rect moved = rects[size_t(i)];
      moved.minX += 7;
      moved.maxX += 7;
      tree.Remove(rects[size_t(i)], Id(uintptr_t(i)));
      tree.Insert(moved, Id(uintptr_t(i)));
      rects[size_t(i)] = moved;
    }
    CCollisionGrid grid;
    const bool built = grid.Build(tree);
    EXPECT_EQ(built, shape.grid) << shape.name;
    if (!built) continue;
    std::uniform_int_distribution<int32_t> query(1, 60), wide(200, 6000);
    for (int q = 0; q < 2000; q++) {
      const int32_t x = at(rng), y = at(rng);
      const bool broad = q % 50 == 0;
      const Rect r = q < shape.boxes && q % 2 == 0
                         ? rects[size_t(q)]  // an entry's own box
                         : Rect{x, y, x + (broad ? wide(rng) : query(rng)), y + (broad ? wide(rng) : query(rng))};
      Collected fromTree, fromGrid;
      if (q % 7 == 0) fromTree.stopAfter = fromGrid.stopAfter = 2;
      tree.Search(r, Collect, &fromTree);
      grid.Search(tree, r, Collect, &fromGrid);
      ASSERT_EQ(fromGrid.hits, fromTree.hits) << shape.name << ", search " << q;
    }
  }
}

}  // namespace
