// The collision phase: every queued instance is searched against the tree,
// pairs whose objects have a collision event with each other are recorded
// once per pass, then each pair is tested exactly and its events run.
#include "Files/Collision/CollisionGeometry.h"
#include "Files/Collision/CollisionGrid.h"
#include "Files/Collision/CollisionTree.h"
#include "Platform/Profiler.h"
#include "Files/Motion/Motion_Move.h"
#include "Files/Object/Event.h"
#include "Files/Object/EventDispatch.h"
#include "Files/Object/Object.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace {

void AddPair(CInstance* a, CInstance* b) {
  CollisionPairList& list = g_CollisionPairs;
  if (list.count >= list.capacity) {
    const int32_t base = list.capacity > 32 ? list.capacity : 32;
    const int32_t capacity = base * 2;
    list.items = static_cast<CollisionPair*>(MEM_REALLOC(list.items, sizeof(CollisionPair) * static_cast<size_t>(capacity)));
    list.capacity = capacity;
  }
  list.items[list.count++] = CollisionPair{a, b};
}

bool HasCollisionEvent(const CInstance* self, const CInstance* with) {
  return self->m_pObject && self->m_pObject->GetEvent(EVENT_COLLISION, with->m_objectIndex) != nullptr;
}

bool IsLive(const CInstance* inst) {
  return (inst->m_instFlags & (INSTANCE_FLAG_DELETED | INSTANCE_FLAG_DEACTIVATED)) == 0;
}

// The live members of the collision queue with their boxes, in queue order
// at first (rank = place in the queue), then sorted along a Z curve over the
// room (cells of 16 pixels): searching in that order keeps the tree nodes
// and the instances a search meets in the cache. The pairs are put back in
// queue order afterwards.
struct Queued {
  uint32_t key;
  int32_t rank;
  CInstance* inst;
  CCollisionTree::Rect rect;
};
std::vector<Queued> s_queued, s_sortSwap;
std::vector<CInstance*> s_recheck;  // precise multi-mask members, queued again after the pass
std::vector<CollisionPair> s_found;  // pairs in search order
struct Segment {
  int32_t start, count;
};
std::vector<Segment> s_segments;  // per rank, its pairs in s_found

// Below this many queued instances they are searched in queue order.
constexpr size_t kSpatialOrderMin = 64;
// From this many queued instances on, and a quarter of the tree's entries,
// the searches go through a grid.
constexpr size_t kGridMin = 256;
// Queue members, searches and pairs are taken in batches of this many: what
// the work on a batch reads of the instances is brought in for the whole
// batch at once.
constexpr size_t kBatch = 16;
CCollisionGrid s_grid;

uint32_t Spread(uint32_t v) {
  v &= 0xFFFF;
  v = (v | (v << 8)) & 0x00FF00FF;
  v = (v | (v << 4)) & 0x0F0F0F0F;
  v = (v | (v << 2)) & 0x33333333;
  v = (v | (v << 1)) & 0x55555555;
  return v;
}

uint32_t CurveKey(const CCollisionTree::Rect& r) {
  const int64_t cx = (static_cast<int64_t>(r.minX) + r.maxX) >> 5;
  const int64_t cy = (static_cast<int64_t>(r.minY) + r.maxY) >> 5;
  return Spread(static_cast<uint32_t>(cx)) | (Spread(static_cast<uint32_t>(cy)) << 1);
}

// The digits of the curve keys (11 bits each), counted per digit value as
// the members are taken, while each key is at hand.
constexpr int kBits = 11, kDigits = 3;
constexpr uint32_t kMask = (1u << kBits) - 1;
static_assert(kDigits * kBits >= 32, "three digits cover a key");
uint32_t s_digitCounts[kDigits][kMask + 2];

void CountDigits(uint32_t key) {
  s_digitCounts[0][(key & kMask) + 1]++;
  s_digitCounts[1][((key >> kBits) & kMask) + 1]++;
  s_digitCounts[2][(key >> (2 * kBits)) + 1]++;
}

// s_queued sorted by key, equal keys in rank order (radix sort over the
// digits counted; a digit that is the same in every key moves nothing).
void SortByKey() {
  const size_t n = s_queued.size();
  s_sortSwap.resize(n);
  for (int d = 0; d < kDigits; d++) {
    const int shift = d * kBits;
    uint32_t* const count = s_digitCounts[d];
    if (count[((s_queued[0].key >> shift) & kMask) + 1] == n) continue;
    for (uint32_t b = 0; b <= kMask; b++) count[b + 1] += count[b];
    for (size_t i = 0; i < n; i++) s_sortSwap[count[(s_queued[i].key >> shift) & kMask]++] = s_queued[i];
    s_queued.swap(s_sortSwap);
  }
}

// Takes the head of the collision queue off it; a live one gets its rank,
// its box and curve key in s_queued, and this pass's number.
void Take(CInstance* inst) {
  InstanceQueue_Unlink(g_CollisionQueue, inst);
  if (!IsLive(inst)) return;
  Queued q;
  q.rank = static_cast<int32_t>(s_queued.size());
  q.inst = inst;
  q.rect.minX = inst->m_bboxLeft < inst->m_bboxRight ? inst->m_bboxLeft : inst->m_bboxRight;
  q.rect.maxX = inst->m_bboxLeft < inst->m_bboxRight ? inst->m_bboxRight : inst->m_bboxLeft;
  q.rect.minY = inst->m_bboxTop < inst->m_bboxBottom ? inst->m_bboxTop : inst->m_bboxBottom;
  q.rect.maxY = inst->m_bboxTop < inst->m_bboxBottom ? inst->m_bboxBottom : inst->m_bboxTop;
  q.key = CurveKey(q.rect);
  CountDigits(q.key);
  s_queued.push_back(q);
  inst->m_collisionRank = q.rank;
  if (inst->m_instFlags & INSTANCE_FLAG_PRECISE_BBOX) {
    const CollisionSprite* sprite = Sprite_CollisionData(inst->CollisionSpriteIndex());
    if (sprite && sprite->maskCount > 1) s_recheck.push_back(inst);
  }
  inst->m_lastCollisionPass = g_CollisionPass;
}

// During the flush, after the update of an instance: the members at the
// head of the queue that are not live are taken off, and the instance is
// taken when it is then the head (its box is final: later updates do not
// touch it).
void TakeIfHead(CInstance* updated) {
  CInstance* head = InstanceQueue_Head(g_CollisionQueue);
  while (head && !IsLive(head)) {
    Take(head);
    head = InstanceQueue_Head(g_CollisionQueue);
  }
  if (head == updated) Take(updated);
}

// The instances each search of a batch found (the queued instance itself
// left out), in the order found; span i holds those of s_queued[i].
std::vector<CInstance*> s_hits;
std::vector<Segment> s_hitSpans;

bool CollectHit(CInstance* found, void* queued) {
  if (found != queued) s_hits.push_back(found);
  return true;
}

// Reads, for every instance of s_hits at once, the line RecordPairs reads
// of it (pass, rank, object), so that those fetches overlap.
void BringInFound() {
  uintptr_t sink = 0;
  for (CInstance* found : s_hits) {
    CObject* const volatile* object = &found->m_pObject;
    const volatile int32_t* rank = &found->m_collisionRank;
    sink += reinterpret_cast<uintptr_t>(*object) + static_cast<uintptr_t>(*rank);
  }
  __asm__ volatile("" : : "r"(sink));
}

// The pairs of one search: an instance found that is itself queued earlier
// in this pass is skipped (its own search recorded the pair); the others
// make a pair when either object has a collision event for the other's.
void RecordPairs(const Queued& q, const Segment& hits) {
  const int32_t start = static_cast<int32_t>(s_found.size());
  CInstance* queued = q.inst;
  for (int32_t j = 0; j < hits.count; j++) {
    CInstance* found = s_hits[static_cast<size_t>(hits.start + j)];
    if (found->m_lastCollisionPass == g_CollisionPass && found->m_collisionRank < q.rank) continue;
    if (HasCollisionEvent(queued, found) || HasCollisionEvent(found, queued))
      s_found.push_back(CollisionPair{queued, found});
  }
  s_segments[static_cast<size_t>(q.rank)] = Segment{start, static_cast<int32_t>(s_found.size()) - start};
}

void MoveBack(CInstance* inst) {
  inst->SetPosition(inst->m_xprevious, inst->m_yprevious);
  if (inst->m_pathState) inst->m_pathState->pathPosition = inst->m_pathState->pathPositionPrevious;
}

bool Solid(const CInstance* inst) { return (inst->m_instFlags & INSTANCE_FLAG_SOLID) != 0; }

}  // namespace

void Collision_ProcessEvents() {
  ProfilerScope section(PROFILE_ENGINE, PROF_HandleCollision);
  g_CollisionPairs.count = 0;
  if (!g_CollisionTree) return;
  // The queue is taken in order: each live member gets its rank and this
  // pass's number (searches only read the tree, so doing this before the
  // searches changes nothing they find). Members are taken during the flush,
  // right after their own update, whenever they are then at the head of the
  // queue (which the moves of a frame make the common case); the rest after.
  s_queued.clear();
  for (auto& digit : s_digitCounts) std::fill(std::begin(digit), std::end(digit), 0u);
  s_recheck.clear();
  CollisionTree_Flush(TakeIfHead);
  while (CInstance* inst = InstanceQueue_Head(g_CollisionQueue)) Take(inst);

  // Each one searched with its box; the pair {queued, found} is recorded when
  // either object has a collision event for the other's.
  const size_t n = s_queued.size();
  s_found.clear();
  s_segments.resize(n);
  s_hits.clear();
  s_hitSpans.resize(n);
  // When most of the tree is searched, through a grid made for this pass
  // (the same hits in the same order, without a descent per search). Made
  // before the members are sorted, so that the searches read the sorted
  // members while they are still in the cache.
  const bool grid = n >= kGridMin && n * 4 >= static_cast<size_t>(g_CollisionTree->Size()) &&
                    s_grid.Build(*g_CollisionTree);
  if (n >= kSpatialOrderMin) SortByKey();
  // A batch of searches, then the records of every instance they found
  // brought in at once, then the batch's pairs.
  const bool bringIn = Collision_BringInPays();
  for (size_t first = 0; first < n; first += kBatch) {
    const size_t last = std::min(first + kBatch, n);
    s_hits.clear();
    for (size_t i = first; i < last; i++) {
      const int32_t start = static_cast<int32_t>(s_hits.size());
      if (grid)
        s_grid.Search(*g_CollisionTree, s_queued[i].rect, CollectHit, s_queued[i].inst);
      else
        g_CollisionTree->Search(s_queued[i].rect, CollectHit, s_queued[i].inst);
      s_hitSpans[i] = Segment{start, static_cast<int32_t>(s_hits.size()) - start};
    }
    if (bringIn) BringInFound();
    for (size_t i = first; i < last; i++) RecordPairs(s_queued[i], s_hitSpans[i]);
  }
  // The pairs in queue order, each member's in the order its search found them.
  for (size_t rank = 0; rank < n; rank++) {
    const Segment& seg = s_segments[rank];
    for (int32_t j = 0; j < seg.count; j++) {
      const CollisionPair& p = s_found[static_cast<size_t>(seg.start + j)];
      AddPair(p.first, p.second);
    }
  }
  g_CollisionPass++;
  for (CInstance* inst : s_recheck) InstanceQueue_PushHead(g_CollisionQueue, inst);

  // Events may move, create or destroy instances; pairs recorded stay. The
  // records of both instances of each pair are brought in a batch of pairs
  // at a time (records stay allocated through the phase: destroyed ones are
  // only flagged).
  CInstance* members[2 * kBatch];
  for (int32_t i = 0; i < g_CollisionPairs.count; i++) {
    if (bringIn && i % int32_t(kBatch) == 0) {
      size_t count = 0;
      for (int32_t j = i; j < g_CollisionPairs.count && j < i + int32_t(kBatch); j++) {
        members[count++] = g_CollisionPairs.items[j].first;
        members[count++] = g_CollisionPairs.items[j].second;
      }
      Collision_BringInInstances(members, count);
    }
    CInstance* a = g_CollisionPairs.items[i].first;
    CInstance* b = g_CollisionPairs.items[i].second;
    if (!a->CollisionInstance(b, true, false)) continue;
    if ((a->m_instFlags | b->m_instFlags) & INSTANCE_FLAG_DEACTIVATED) continue;
    Collision_QueueInstance(b);
    if (Solid(a) || Solid(b)) {
      MoveBack(a);
      MoveBack(b);
    }
    Perform_Event(a, b, EVENT_COLLISION, b->m_objectIndex);
    Perform_Event(b, a, EVENT_COLLISION, a->m_objectIndex);
    if (Solid(a) || Solid(b)) {
      Motion_AdvancePath(a);
      Motion_AdvancePath(b);
      a->SetPosition(a->m_x + a->m_hspeed, a->m_y + a->m_vspeed);
      b->SetPosition(b->m_x + b->m_hspeed, b->m_y + b->m_vspeed);
      if (a->CollisionInstance(b, true, true)) {
        MoveBack(a);
        MoveBack(b);
      }
    }
  }
}
