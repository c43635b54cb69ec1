// The collision tree: an R-tree (Guttman, quadratic split) over inclusive
// integer rectangles. Nodes come from a pool of blocks with a free list:
// the first blocks hold 1024 nodes each; once a tree has that many blocks,
// each further block is a 4 MB stretch on 2 MB boundaries, which the memory
// manager puts on large pages, so that the scattered reads of a large
// tree's nodes miss the address translation caches less. Single nodes never go back
// to the memory manager before the tree is deleted. Searches visit leaf
// entries depth first, branches in slot order, which is the order scripts
// see hits in.
//
// Each node knows its parent and its slot there, and every leaf entry has a
// handle (returned by Insert) under which the tree keeps the leaf and slot
// that hold it, kept exact through splits, removals and reinsertions.
// RemoveEntry thus finds an entry's path without searching (the result is
// the removal a search from the root would make), and an entry that moves
// within its leaf's rectangle is updated where it stands. A branch
// rectangle then covers its child, and may be larger than the child's
// cover until a removal or split below recomputes it. Beside the nodes, an
// array by node number (kept with the node while it is free) holds the
// rectangle each node's parent keeps for it, and each handle's record holds
// its leaf's number and the data: whether a move stays in place is decided
// from those two compact arrays, without reading the leaf or its parent,
// which the updates of a large tree would each fetch in turn.
//
// With a leaf margin, the rectangle a parent keeps for a leaf is the leaf's
// cover grown by that margin on every side, so an entry that moves a little
// past the edge of its leaf still updates in place. Entries themselves keep
// their exact rectangles: what a search finds does not change.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Platform/MemoryManager.h"

template <class DATATYPE, class ELEMTYPE, class ELEMTYPEREAL, int TMAXNODES, int TMINNODES>
class RTree {
  static_assert(TMAXNODES > TMINNODES && TMINNODES > 0, "node fill bounds");

 public:
  static constexpr int MAXNODES = TMAXNODES;
  static constexpr int MINNODES = TMINNODES;
  static constexpr int NODE_BLOCK = 1024;
  // Blocks of NODE_BLOCK nodes a tree takes before its blocks are large.
  static constexpr int SMALL_BLOCKS = 4;
  static constexpr size_t LARGE_BLOCK_BYTES = size_t(4) << 20;
  static constexpr size_t LARGE_BLOCK_ALIGN = size_t(2) << 20;

  // Inclusive bounds, min <= max on both axes.
  struct Rect {
    ELEMTYPE minX, minY, maxX, maxY;
    bool operator==(const Rect& o) const {
      return minX == o.minX && minY == o.minY && maxX == o.maxX && maxY == o.maxY;
    }
    bool operator!=(const Rect& o) const { return !(*this == o); }
  };

  struct Node;
  // A branch holds a child (internal nodes) or a data value (leaves), never
  // both, so the two share their storage and a node stays small.
  struct Branch {
    Rect rect;
    union {
      Node* child;    // internal nodes
      DATATYPE data;  // leaves
    };
  };
  static_assert(sizeof(DATATYPE) <= sizeof(Node*), "a data value fits where a child pointer does");
  // Nodes start on a cache line: a search reads the counts and rectangles
  // of a node from the fewest lines.
  struct alignas(64) Node {
    int32_t count;
    int32_t level;  // 0 = leaf; -1 until set
    Branch branch[TMAXNODES];
    Node* parent;   // null for the root
    int32_t entry[TMAXNODES];  // leaves: the handle of each branch
    int32_t parentSlot;        // its branch in the parent (while it has one)
    int32_t index;             // its number in the pool (kept while it is free)
    bool IsLeaf() const { return level == 0; }
  };
  // No entry (a handle that names nothing).
  static constexpr int32_t NO_ENTRY = -1;

  // The visitor answers false to end the search.
  using Visitor = bool (*)(DATATYPE data, void* context);

  RTree() { m_root = NewLeafRoot(); }
  // The margin (0 or more) around leaf covers; set while the tree is empty.
  void SetLeafMargin(ELEMTYPE margin) { m_leafMargin = margin > 0 ? margin : 0; }
  ELEMTYPE LeafMargin() const { return m_leafMargin; }
  virtual ~RTree() {
    ReleaseBlocks();
    MEM_FREE(m_entries);
    MEM_FREE(m_bounds);
  }
  RTree(const RTree&) = delete;
  RTree& operator=(const RTree&) = delete;

  // Adds a leaf entry; the result is its handle, valid until the entry is
  // removed or the tree emptied.
  int32_t Insert(const Rect& rect, DATATYPE data) {
    Branch b;
    b.rect = rect;
    b.data = data;
    const int32_t entry = NewEntry();
    InsertAtLevel(b, 0, entry);
    return entry;
  }

  // True when no leaf holds data (nothing changes then). The rectangle only
  // steers the descent; the entry is matched by its data.
  bool Remove(const Rect& rect, DATATYPE data) {
    Node* eliminated[kStackLimit];
    int eliminatedCount = 0;
    if (RemoveRec(rect, data, m_root, eliminated, eliminatedCount)) return true;
    Condense(eliminated, eliminatedCount);
    return false;
  }

  // The same as Remove with the cover of the root (which reaches every leaf),
  // without the search when entry is data's handle: its leaf is known, and
  // the way back up to the root is the one a search would have come down.
  // A handle that does not lead to data (stale, or from an earlier tree)
  // falls back to the search. True when no leaf holds data.
  bool RemoveEntry(int32_t entry, DATATYPE data) {
    int slot;
    Node* node = Locate(entry, data, &slot);
    if (!node) return Remove(RootCover(), data);
    Disconnect(node, slot);
    Node* eliminated[kStackLimit];
    int eliminatedCount = 0;
    for (Node* parent = node->parent; parent; node = parent, parent = node->parent) {
      const int i = node->parentSlot;
      if (node->count >= TMINNODES) {
        SetChildRect(parent, i, ChildRect(node));
      } else {
        eliminated[eliminatedCount++] = node;
        Disconnect(parent, i);
      }
    }
    Condense(eliminated, eliminatedCount);
    return false;
  }

  // Moves the entry (handle entry, holding data) to rect without taking it
  // out, when rect lies inside the rectangle its leaf has in the parent (or
  // the leaf is the root): the entry keeps its slot, and every rectangle
  // above still covers it. False, changing nothing, otherwise (also when the
  // handle does not lead to data); the caller then removes and inserts.
  // The decision reads the handle's record and the copy of the leaf's
  // rectangle in the parent, both in compact arrays; the leaf itself is
  // only written.
  bool UpdateInPlace(int32_t entry, DATATYPE data, const Rect& rect) {
    if (!Fits(entry, data, rect)) return false;
    const Entry& e = m_entries[entry];
    e.leaf->branch[e.slot].rect = rect;
    return true;
  }

  // Reads what an update of each of count entries to its rectangle in
  // rects reads (handles: NO_ENTRY and handles that name nothing are passed
  // over): the handle's record and the copy of its leaf's rectangle in the
  // parent; then, for each entry that will not move in place, its leaf and
  // the nodes above it, a level a round (its removal recomputes each of them
  // on the way up). Every round for all of them at once, so that their
  // fetches overlap instead of each update waiting for its own in turn.
  void BringInEntries(const int32_t* entries, const Rect* rects, int count) const {
    constexpr int kMost = 32;
    if (count > kMost) count = kMost;
    uintptr_t sink = 0;
    for (int k = 0; k < count; k++) {
      const int32_t e = entries[k];
      if (e < 0 || e >= m_entryCount || !m_entries[e].leaf) continue;
      ReadLines(&m_bounds[m_entries[e].leafIndex], sizeof(Rect), sink);
    }
    const Node* up[kMost];
    int walking = 0;
    for (int k = 0; k < count; k++) {
      const int32_t e = entries[k];
      if (e < 0 || e >= m_entryCount || !m_entries[e].leaf) continue;
      if (Fits(e, m_entries[e].data, rects[k])) {
        // Only written: asked for ahead, without waiting for it.
        __builtin_prefetch(&m_entries[e].leaf->branch[m_entries[e].slot].rect, 1);
        continue;
      }
      up[walking++] = m_entries[e].leaf;
    }
    while (walking > 0) {
      for (int k = 0; k < walking; k++) ReadLines(up[k], sizeof(Node), sink);
      int still = 0;
      for (int k = 0; k < walking; k++)
        if (up[k]->parent) up[still++] = up[k]->parent;
      walking = still;
    }
    __asm__ volatile("" : : "r"(sink));
  }

  // Reads a byte of every cache line of [at, at + size) into sink, so that
  // the lines come in together for the work that follows.
  static void ReadLines(const void* at, size_t size, uintptr_t& sink) {
    const auto* p = static_cast<const volatile unsigned char*>(at);
    for (size_t k = 0; k < size; k += 64) sink += p[k];
    sink += p[size - 1];
  }

  // The leaf holding the entry and its slot there (null when the handle
  // names no entry of this tree).
  const Node* EntryLeaf(int32_t entry, int* slot) const {
    if (entry < 0 || entry >= m_entryCount || !m_entries[entry].leaf) return nullptr;
    *slot = m_entries[entry].slot;
    return m_entries[entry].leaf;
  }

  int Search(const Rect& rect, Visitor visitor, void* context) const {
    int hits = 0;
    SearchRec(m_root, rect, visitor, context, hits);
    return hits;
  }

  int SearchLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Visitor visitor, void* context) const {
    Segment s;
    if (x1 < x2) {
      s = Segment{static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2), static_cast<float>(y2)};
    } else {
      s = Segment{static_cast<float>(x2), static_cast<float>(y2), static_cast<float>(x1), static_cast<float>(y1)};
    }
    int hits = 0;
    SearchLineRec(m_root, s, visitor, context, hits);
    return hits;
  }

  // Calls f(rectangle, data) for every leaf entry, in the order a search
  // that finds them all meets them (depth first, branches in slot order).
  template <class F>
  void ForEachEntry(F&& f) const {
    EachEntryRec(m_root, f);
  }

  // Empties the tree (nodes go back to the pool).
  void RemoveAll() {
    FreeSubtree(m_root);
    m_root = NewLeafRoot();
    m_entryCount = 0;
    m_freeEntry = NO_ENTRY;
    m_live = 0;
  }

  const Node* Root() const { return m_root; }
  int RootLevel() const { return m_root->level; }
  // The cover of the root's branches (all zero for an empty tree).
  Rect RootCover() const { return NodeCover(m_root); }
  bool Empty() const { return m_root->count == 0; }

  // The sides are taken in a wider integer, so that a box across most of the
  // coordinate range has an area instead of an overflow.
  static ELEMTYPEREAL Area(const Rect& r) {
    return static_cast<ELEMTYPEREAL>(Side(r.minX, r.maxX)) * static_cast<ELEMTYPEREAL>(Side(r.minY, r.maxY));
  }
  static Rect Combine(const Rect& a, const Rect& b) {
    Rect r;
    r.minX = a.minX < b.minX ? a.minX : b.minX;
    r.minY = a.minY < b.minY ? a.minY : b.minY;
    r.maxX = a.maxX > b.maxX ? a.maxX : b.maxX;
    r.maxY = a.maxY > b.maxY ? a.maxY : b.maxY;
    return r;
  }
  static bool Contains(const Rect& outer, const Rect& inner) {
    return outer.minX <= inner.minX && outer.minY <= inner.minY && inner.maxX <= outer.maxX && inner.maxY <= outer.maxY;
  }
  static bool Overlap(const Rect& a, const Rect& b) {
    return a.maxX >= b.minX && b.maxX >= a.minX && a.maxY >= b.minY && b.maxY >= a.minY;
  }
  static Rect NodeCover(const Node* node) {
    if (node->count == 0) return Rect{0, 0, 0, 0};
    Rect r = node->branch[0].rect;
    for (int i = 1; i < node->count; i++) r = Combine(r, node->branch[i].rect);
    return r;
  }

  // Pool figures (tests and diagnostics).
  int BlockCount() const { return m_blockCount; }
  // Entries in the tree.
  int Size() const { return m_live; }
  // Handles in use.
  int EntryCount() const {
    int n = 0;
    for (int i = 0; i < m_entryCount; i++) n += m_entries[i].leaf != nullptr;
    return n;
  }
  int FreeNodeCount() const {
    int n = 0;
    for (Node* p = m_freeList; p; p = NextFree(p)) n++;
    return n;
  }

 private:
  // Deeper than any tree the pool can hold; eliminated nodes per removal are
  // at most one per level.
  static constexpr int kStackLimit = 64;

  struct Segment {
    float sx, sy, ex, ey;
  };

  // Where a handle's entry is: its leaf (null while the handle is free) and
  // slot; a free handle links to the next free one.
  struct Entry {
    Node* leaf;
    int32_t slot;
    int32_t nextFree;
    DATATYPE data;      // what the leaf holds there
    int32_t leafIndex;  // the leaf's number in the pool
  };

  // Gathered branches of a split.
  struct PartitionVars {
    Branch buffer[TMAXNODES + 1];
    int32_t entry[TMAXNODES + 1];
    int partition[TMAXNODES + 1];
    int count[2];
    Rect cover[2];
    ELEMTYPEREAL area[2];
    ELEMTYPEREAL coverSplitArea;
  };

  static auto Side(ELEMTYPE low, ELEMTYPE high) {
    if constexpr (std::is_integral_v<ELEMTYPE>)
      return static_cast<int64_t>(high) - static_cast<int64_t>(low);
    else
      return high - low;
  }

  // A rectangle grown by the leaf margin, held inside the coordinate range.
  Rect Grown(const Rect& r) const {
    const ELEMTYPE m = m_leafMargin;
    if (m == 0) return r;
    constexpr ELEMTYPE lo = std::numeric_limits<ELEMTYPE>::lowest(), hi = std::numeric_limits<ELEMTYPE>::max();
    Rect g;
    g.minX = r.minX >= lo + m ? r.minX - m : lo;
    g.minY = r.minY >= lo + m ? r.minY - m : lo;
    g.maxX = r.maxX <= hi - m ? r.maxX + m : hi;
    g.maxY = r.maxY <= hi - m ? r.maxY + m : hi;
    return g;
  }
  // The rectangle a parent keeps for a child: its cover, grown by the margin
  // for a leaf.
  Rect ChildRect(const Node* child) const {
    return child->level == 0 ? Grown(NodeCover(child)) : NodeCover(child);
  }

  // Pool.
  static Node* NextFree(Node* n) {
    Node* next;
    std::memcpy(&next, n, sizeof(next));
    return next;
  }
  Node* AllocNode() {
    Node* n;
    if (m_freeList) {
      n = m_freeList;
      m_freeList = NextFree(n);
    } else {
      if (m_blockCount == 0 || m_nextInBlock >= m_blockNodes) AddBlock();
      n = &BlockNodes(m_blockCount - 1)[m_nextInBlock++];
      if (m_nodeCount == m_boundsCapacity) {
        const int32_t capacity = m_boundsCapacity ? m_boundsCapacity * 2 : 1024;
        m_bounds = static_cast<Rect*>(MEM_REALLOC(m_bounds, sizeof(Rect) * static_cast<size_t>(capacity)));
        m_boundsCapacity = capacity;
      }
      n->index = m_nodeCount++;
    }
    n->count = 0;
    n->level = -1;
    n->parent = nullptr;
    return n;
  }
  // A new block, small while the tree has few; large ones start on a
  // boundary of their large pages.
  void AddBlock() {
    if (m_blockCount == m_blockCapacity) {
      int capacity = m_blockCapacity ? m_blockCapacity * 2 : 8;
      m_blocks = static_cast<char**>(MEM_REALLOC(m_blocks, sizeof(char*) * static_cast<size_t>(capacity)));
      m_blockCapacity = capacity;
    }
    if (m_blockCount < SMALL_BLOCKS) {
      m_blocks[m_blockCount] = static_cast<char*>(MEM_ALLOC_CLEAR(sizeof(Node) * NODE_BLOCK + alignof(Node)));
      m_blockNodes = NODE_BLOCK;
    } else {
      m_blocks[m_blockCount] = static_cast<char*>(
          MemoryManager_AllocAligned(LARGE_BLOCK_BYTES, LARGE_BLOCK_ALIGN, __FILE__, __LINE__, false));
      if (!m_blocks[m_blockCount]) MemoryManager_OutOfMemory(LARGE_BLOCK_BYTES);
      // Cleared here rather than by the manager, which would also touch
      // the unused stretches around the aligned block.
      std::memset(m_blocks[m_blockCount], 0, LARGE_BLOCK_BYTES);
      m_blockNodes = static_cast<int>(LARGE_BLOCK_BYTES / sizeof(Node));
    }
    m_blockCount++;
    m_nextInBlock = 0;
  }
  // The first node of a block: its first cache-line boundary.
  Node* BlockNodes(int block) const {
    const uintptr_t at = reinterpret_cast<uintptr_t>(m_blocks[block]);
    return reinterpret_cast<Node*>((at + alignof(Node) - 1) & ~static_cast<uintptr_t>(alignof(Node) - 1));
  }
  void FreeNode(Node* n) {
    std::memcpy(static_cast<void*>(n), &m_freeList, sizeof(m_freeList));
    m_freeList = n;
  }
  void FreeSubtree(Node* n) {
    if (n->level > 0)
      for (int i = 0; i < n->count; i++) FreeSubtree(n->branch[i].child);
    FreeNode(n);
  }
  void ReleaseBlocks() {
    for (int i = 0; i < m_blockCount; i++) MEM_FREE(m_blocks[i]);
    MEM_FREE(m_blocks);
    m_blocks = nullptr;
    m_blockCount = m_blockCapacity = m_nextInBlock = m_blockNodes = 0;
    m_nodeCount = 0;
    m_freeList = nullptr;
    m_root = nullptr;
  }
  Node* NewLeafRoot() {
    Node* n = AllocNode();
    n->level = 0;
    return n;
  }

  // Handles.
  int32_t NewEntry() {
    int32_t e = m_freeEntry;
    if (e != NO_ENTRY) {
      m_freeEntry = m_entries[e].nextFree;
    } else {
      if (m_entryCount == m_entryCapacity) {
        const int32_t capacity = m_entryCapacity ? m_entryCapacity * 2 : 64;
        m_entries = static_cast<Entry*>(MEM_REALLOC(m_entries, sizeof(Entry) * static_cast<size_t>(capacity)));
        m_entryCapacity = capacity;
      }
      e = m_entryCount++;
    }
    m_entries[e] = Entry{nullptr, 0, NO_ENTRY, DATATYPE(), -1};
    m_live++;
    return e;
  }
  void FreeEntry(int32_t e) {
    m_entries[e] = Entry{nullptr, 0, m_freeEntry, DATATYPE(), -1};
    m_freeEntry = e;
    m_live--;
  }
  // The leaf and slot of a handle when they hold data, else null.
  Node* Locate(int32_t entry, DATATYPE data, int* slot) const {
    if (entry < 0 || entry >= m_entryCount) return nullptr;
    const Entry& e = m_entries[entry];
    if (!e.leaf || e.data != data) return nullptr;
    *slot = e.slot;
    return e.leaf;
  }
  // Whether the handle leads to data and rect lies inside the rectangle its
  // leaf has in the parent (or the leaf is the root).
  bool Fits(int32_t entry, DATATYPE data, const Rect& rect) const {
    if (entry < 0 || entry >= m_entryCount) return false;
    const Entry& e = m_entries[entry];
    if (!e.leaf || e.data != data) return false;
    return e.leaf == m_root || Contains(m_bounds[e.leafIndex], rect);
  }
  // Sets the rectangle of an internal node's branch, and its copy by the
  // child's number.
  void SetChildRect(Node* node, int i, const Rect& rect) {
    node->branch[i].rect = rect;
    m_bounds[node->branch[i].child->index] = rect;
  }

  // Branches of eliminated nodes go back in at their node's level, the node
  // eliminated last first; a root left with one child gives way to it.
  void Condense(Node** eliminated, int eliminatedCount) {
    while (eliminatedCount > 0) {
      Node* node = eliminated[--eliminatedCount];
      for (int i = 0; i < node->count; i++) InsertAtLevel(node->branch[i], node->level, node->entry[i]);
      FreeNode(node);
    }
    if (m_root->count == 1 && m_root->level > 0) {
      Node* child = m_root->branch[0].child;
      FreeNode(m_root);
      m_root = child;
      m_root->parent = nullptr;
    }
  }

  // Records where the branch in node's slot now lives: its child's parent,
  // slot there and rectangle, or its handle's leaf, slot and data.
  void Placed(Node* node, int slot, int32_t entry) {
    if (node->level > 0) {
      Node* child = node->branch[slot].child;
      child->parent = node;
      child->parentSlot = slot;
      m_bounds[child->index] = node->branch[slot].rect;
      return;
    }
    node->entry[slot] = entry;
    Entry& e = m_entries[entry];
    e.leaf = node;
    e.slot = slot;
    e.data = node->branch[slot].data;
    e.leafIndex = node->index;
  }

  // Insertion (entry: the handle of a leaf branch).
  void InsertAtLevel(const Branch& b, int level, int32_t entry) {
    Node* newNode = nullptr;
    if (InsertRec(b, m_root, &newNode, level, entry)) {
      Node* newRoot = AllocNode();
      newRoot->level = m_root->level + 1;
      Branch left;
      left.rect = ChildRect(m_root);
      left.child = m_root;
      AddBranch(left, newRoot, nullptr, NO_ENTRY);
      Branch right;
      right.rect = ChildRect(newNode);
      right.child = newNode;
      AddBranch(right, newRoot, nullptr, NO_ENTRY);
      m_root = newRoot;
    }
  }

  // True when node split (the new sibling in *newNode).
  bool InsertRec(const Branch& b, Node* node, Node** newNode, int level, int32_t entry) {
    if (node->level > level) {
      int index = PickBranch(b.rect, node);
      Node* other = nullptr;
      if (!InsertRec(b, node->branch[index].child, &other, level, entry)) {
        // The child's rectangle now holds b. Without a margin this is the
        // rectangle combined with b's; with one, a leaf's grown cover may also
        // reach past entries that moved in place, and that goes up as well.
        SetChildRect(node, index, Combine(node->branch[index].rect, ChildRect(node->branch[index].child)));
        return false;
      }
      SetChildRect(node, index, ChildRect(node->branch[index].child));
      Branch nb;
      nb.rect = ChildRect(other);
      nb.child = other;
      return AddBranch(nb, node, newNode, NO_ENTRY);
    }
    return AddBranch(b, node, newNode, entry);
  }

  int PickBranch(const Rect& rect, const Node* node) const {
    int best = 0;
    ELEMTYPEREAL bestIncrease = 0, bestArea = 0;
    for (int i = 0; i < node->count; i++) {
      const Rect& cur = node->branch[i].rect;
      ELEMTYPEREAL area = Area(cur);
      ELEMTYPEREAL increase = Area(Combine(rect, cur)) - area;
      if (i == 0 || increase < bestIncrease) {
        best = i;
        bestArea = area;
        bestIncrease = increase;
      } else if (increase == bestIncrease && area < bestArea) {
        best = i;
        bestArea = area;
        bestIncrease = increase;
      }
    }
    return best;
  }

  bool AddBranch(const Branch& b, Node* node, Node** newNode, int32_t entry) {
    if (node->count < TMAXNODES) {
      const int slot = node->count++;
      node->branch[slot] = b;
      Placed(node, slot, entry);
      return false;
    }
    SplitNode(node, b, entry, newNode);
    return true;
  }

  // Quadratic split of a full node and one more branch.
  void SplitNode(Node* node, const Branch& extra, int32_t extraEntry, Node** newNode) {
    PartitionVars pv;
    int level = node->level;
    for (int i = 0; i < TMAXNODES; i++) {
      pv.buffer[i] = node->branch[i];
      pv.entry[i] = node->entry[i];
    }
    pv.buffer[TMAXNODES] = extra;
    pv.entry[TMAXNODES] = extraEntry;
    Rect cover = pv.buffer[0].rect;
    for (int i = 1; i <= TMAXNODES; i++) cover = Combine(cover, pv.buffer[i].rect);
    pv.coverSplitArea = Area(cover);
    node->count = 0;
    node->level = -1;

    ChoosePartition(pv);

    *newNode = AllocNode();
    (*newNode)->level = node->level = level;
    for (int i = 0; i <= TMAXNODES; i++) {
      Node* target = pv.partition[i] == 0 ? node : *newNode;
      const int slot = target->count++;
      target->branch[slot] = pv.buffer[i];
      Placed(target, slot, pv.entry[i]);
    }
  }

  static void Classify(int index, int group, PartitionVars& pv) {
    pv.partition[index] = group;
    if (pv.count[group] == 0)
      pv.cover[group] = pv.buffer[index].rect;
    else
      pv.cover[group] = Combine(pv.buffer[index].rect, pv.cover[group]);
    pv.area[group] = Area(pv.cover[group]);
    pv.count[group]++;
  }

  static void PickSeeds(PartitionVars& pv) {
    constexpr int total = TMAXNODES + 1;
    ELEMTYPEREAL area[total];
    for (int i = 0; i < total; i++) area[i] = Area(pv.buffer[i].rect);
    ELEMTYPEREAL worst = -pv.coverSplitArea - 1;
    int seed0 = 0, seed1 = 1;
    for (int a = 0; a < total - 1; a++) {
      for (int b = a + 1; b < total; b++) {
        ELEMTYPEREAL waste = Area(Combine(pv.buffer[a].rect, pv.buffer[b].rect)) - area[a] - area[b];
        if (waste > worst) {
          worst = waste;
          seed0 = a;
          seed1 = b;
        }
      }
    }
    Classify(seed0, 0, pv);
    Classify(seed1, 1, pv);
  }

  static void ChoosePartition(PartitionVars& pv) {
    constexpr int total = TMAXNODES + 1;
    constexpr int limit = total - TMINNODES;
    pv.count[0] = pv.count[1] = 0;
    pv.area[0] = pv.area[1] = 0;
    for (int i = 0; i < total; i++) pv.partition[i] = -1;
    PickSeeds(pv);

    while (pv.count[0] + pv.count[1] < total && pv.count[0] < limit && pv.count[1] < limit) {
      ELEMTYPEREAL biggest = -1;
      int chosen = 0, betterGroup = 0;
      for (int i = 0; i < total; i++) {
        if (pv.partition[i] != -1) continue;
        const Rect& cur = pv.buffer[i].rect;
        ELEMTYPEREAL growth0 = Area(Combine(cur, pv.cover[0])) - pv.area[0];
        ELEMTYPEREAL growth1 = Area(Combine(cur, pv.cover[1])) - pv.area[1];
        ELEMTYPEREAL diff = growth1 - growth0;
        int group = 0;
        if (!(diff >= 0)) {
          group = 1;
          diff = -diff;
        }
        if (diff > biggest) {
          biggest = diff;
          chosen = i;
          betterGroup = group;
        } else if (diff == biggest && pv.count[group] < pv.count[betterGroup]) {
          chosen = i;
          betterGroup = group;
        }
      }
      Classify(chosen, betterGroup, pv);
    }

    if (pv.count[0] + pv.count[1] < total) {
      int group = pv.count[0] >= limit ? 1 : 0;
      for (int i = 0; i < total; i++)
        if (pv.partition[i] == -1) Classify(i, group, pv);
    }
  }

  // Removal: true when not found below node.
  bool RemoveRec(const Rect& rect, DATATYPE data, Node* node, Node** eliminated, int& eliminatedCount) {
    if (node->level > 0) {
      for (int i = 0; i < node->count; i++) {
        if (!Overlap(rect, node->branch[i].rect)) continue;
        if (RemoveRec(rect, data, node->branch[i].child, eliminated, eliminatedCount)) continue;
        Node* child = node->branch[i].child;
        if (child->count >= TMINNODES) {
          SetChildRect(node, i, ChildRect(child));
        } else {
          eliminated[eliminatedCount++] = child;
          Disconnect(node, i);
        }
        return false;
      }
      return true;
    }
    for (int i = 0; i < node->count; i++) {
      if (node->branch[i].data == data) {
        Disconnect(node, i);
        return false;
      }
    }
    return true;
  }

  // The last branch moves into the slot; a leaf entry taken out frees its
  // handle.
  void Disconnect(Node* node, int index) {
    const int last = node->count - 1;
    if (node->level == 0) {
      FreeEntry(node->entry[index]);
      if (index != last) {
        node->branch[index] = node->branch[last];
        Placed(node, index, node->entry[last]);
      }
    } else if (index != last) {
      node->branch[index] = node->branch[last];
      node->branch[index].child->parentSlot = index;
    }
    node->count--;
  }

  // Bit i set when branch i overlaps rect; the tests are made without
  // branching on their outcome (four sides at once for 32-bit coordinates).
  static unsigned OverlapMask(const Node* node, const Rect& rect) {
#if defined(__SSE2__)
    if constexpr (std::is_same_v<ELEMTYPE, int32_t> && sizeof(Rect) == 16) {
      // A branch misses rect when its min x or min y lies past rect's max
      // (lanes 0 and 1) or its max x or max y before rect's min (lanes 2, 3).
      // With the max sides complemented (~v orders as -v, without
      // overflow) a miss is any lane of the branch above the bound.
      const __m128i flip = _mm_setr_epi32(0, 0, -1, -1);
      const __m128i bound = _mm_setr_epi32(rect.maxX, rect.maxY, ~rect.minX, ~rect.minY);
      unsigned mask = 0;
      for (int i = node->count - 1; i >= 0; i--) {
        const __m128i r = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&node->branch[i].rect)), flip);
        mask = mask * 2 + static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpgt_epi32(r, bound)) == 0);
      }
      return mask;
    }
#endif
    unsigned mask = 0;
    for (int i = 0; i < node->count; i++) {
      const Rect& r = node->branch[i].rect;
      const unsigned hit = static_cast<unsigned>(rect.maxX >= r.minX) & static_cast<unsigned>(r.maxX >= rect.minX) &
                           static_cast<unsigned>(rect.maxY >= r.minY) & static_cast<unsigned>(r.maxY >= rect.minY);
      mask |= hit << i;
    }
    return mask;
  }
  static void Prefetch(const Node* node) {
    const char* p = reinterpret_cast<const char*>(node);
    for (size_t at = 0; at < sizeof(Node); at += 64) __builtin_prefetch(p + at);
  }

  // Searches: false when the visitor ended the search. The children a search
  // will enter are fetched into the cache before the first is entered.
  static bool SearchRec(const Node* node, const Rect& rect, Visitor visitor, void* context, int& hits) {
    const unsigned mask = OverlapMask(node, rect);
    if (node->level > 0) {
      for (unsigned m = mask; m; m &= m - 1) Prefetch(node->branch[__builtin_ctz(m)].child);
      for (unsigned m = mask; m; m &= m - 1) {
        if (!SearchRec(node->branch[__builtin_ctz(m)].child, rect, visitor, context, hits)) return false;
      }
      return true;
    }
    for (unsigned m = mask; m; m &= m - 1) {
      hits++;
      if (visitor && !visitor(node->branch[__builtin_ctz(m)].data, context)) return false;
    }
    return true;
  }

  template <class F>
  static void EachEntryRec(const Node* node, F& f) {
    if (node->level > 0) {
      for (int i = 0; i < node->count; i++) Prefetch(node->branch[i].child);
      for (int i = 0; i < node->count; i++) EachEntryRec(node->branch[i].child, f);
      return;
    }
    for (int i = 0; i < node->count; i++) f(node->branch[i].rect, node->branch[i].data);
  }

  // Coarse segment-against-rectangle filter in float.
  static bool LineTouches(Segment s, const Rect& r) {
    float L = static_cast<float>(r.minX), T = static_cast<float>(r.minY);
    float R = static_cast<float>(r.maxX), B = static_cast<float>(r.maxY);
    float lowY = s.sy < s.ey ? s.sy : s.ey;
    float highY = s.sy > s.ey ? s.sy : s.ey;
    if (s.sx >= R + 1.0f || L > s.ex || lowY >= B + 1.0f || T > highY) return false;
    if (L > s.sx) {
      s.sy = s.sy + ((s.ey - s.sy + 1.0f) / (s.ex - s.sx + 1.0f)) * (L - s.sx);
      s.sx = L;
    }
    if (s.ex > R) {
      s.ey = s.ey + ((s.ey - s.sy + 1.0f) / (s.ex - s.sx + 1.0f)) * (R - s.ex);
    }
    if (T > s.sy && T > s.ey) return false;
    if (s.sy >= B + 1.0f && s.ey >= B + 1.0f) return false;
    return true;
  }

  static bool SearchLineRec(const Node* node, const Segment& s, Visitor visitor, void* context, int& hits) {
    for (int i = 0; i < node->count; i++) {
      if (!LineTouches(s, node->branch[i].rect)) continue;
      if (node->level > 0) {
        if (!SearchLineRec(node->branch[i].child, s, visitor, context, hits)) return false;
      } else {
        hits++;
        if (visitor && !visitor(node->branch[i].data, context)) return false;
      }
    }
    return true;
  }

  Node* m_root = nullptr;
  ELEMTYPE m_leafMargin = 0;
  // Handles: where each entry is, and the free ones.
  Entry* m_entries = nullptr;
  int32_t m_entryCount = 0;
  int32_t m_entryCapacity = 0;
  int32_t m_freeEntry = NO_ENTRY;
  int32_t m_live = 0;
  char** m_blocks = nullptr;
  int m_blockCount = 0;
  int m_blockCapacity = 0;
  int m_nextInBlock = 0;
  int m_blockNodes = 0;  // nodes the newest block holds
  Node* m_freeList = nullptr;
  // Per node number: the rectangle the node's parent keeps for it (while it
  // has a parent), beside the nodes, so that the in-place test of an update
  // reads 16 bytes instead of the leaf and its parent.
  Rect* m_bounds = nullptr;
  int32_t m_nodeCount = 0;
  int32_t m_boundsCapacity = 0;
};

class CInstance;
using CCollisionTree = RTree<CInstance*, int, float, 6, 2>;
extern template class RTree<CInstance*, int, float, 6, 2>;
