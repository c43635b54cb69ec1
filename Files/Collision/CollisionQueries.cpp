// Placement and collision queries over the room's instances and the
// collision tree.
#include "Files/Collision/CollisionQueries.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "Files/Code/QBObject.h"
#include "Files/Code/RValue.h"
#include "Files/Collision/CollisionGeometry.h"
#include "Files/Collision/CollisionTree.h"
#include "Files/Instance/Instance.h"
#include "Files/Object/InstanceIterator.h"
#include "Files/Object/Object.h"
#include "Files/Room/Room.h"
#include "Files/Support/Support_DsList.h"

namespace {

// Stands for "no distance": returned when an instance is missing or does not qualify.
// Instance_DistanceToObject starts its minimum here, so gaps of 1000000 or more are also reported
// as this value.
constexpr float kFar = 1000000.0f;

enum class ShapeKind { Point, Rectangle, Ellipse, Line, Instance };

// The shape a candidate is tested against.
struct Shape {
  // Decides which fields below count: a point reads only x1 and y1, the instance kind reads only
  // mover, precise and refresh. The queries fill the struct by position, so reordering its fields
  // changes what they pass.
  ShapeKind kind;
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  bool precise = false;
  CInstance* mover = nullptr;  // Instance: the moved instance
  // The list walks pass true and the tree searches pass false.
  bool refresh = false;        // Instance: recompute out-of-date boxes

  // The candidate is the receiver and the shape supplies the arguments. For the instance kind the
  // mover is tested where it stands at that moment, so callers must move it before the walk or
  // search and put it back afterwards.
  bool Hits(CInstance* c) const {
    switch (kind) {
      case ShapeKind::Point:
        return c->CollisionPoint(x1, y1, precise);
      case ShapeKind::Rectangle:
        return c->CollisionRectangle(x1, y1, x2, y2, precise);
      case ShapeKind::Ellipse:
        return c->CollisionEllipse(x1, y1, x2, y2, precise);
      case ShapeKind::Line:
        return c->CollisionLine(x1, y1, x2, y2, precise);
      case ShapeKind::Instance:
        return c->CollisionInstance(mover, precise, refresh);
    }
    return false;
  }
};

bool IsLive(const CInstance* inst) {
  return (inst->m_instFlags & (INSTANCE_FLAG_DELETED | INSTANCE_FLAG_DEACTIVATED)) == 0;
}

// One candidate of a walk: false ends the walk.
bool Offer(CInstance* c, CInstance* self, bool notme, const Shape& shape, InstanceHits* list, CInstance** first) {
  // A rejected candidate answers true just as a listed hit does, so the walk goes on; only a hit
  // with no list to fill ends it. The cheap checks stand before Hits, which is the costly one.
  if (!IsLive(c) || (notme && c == self) || !shape.Hits(c)) return true;
  if (list) {
    list->push_back(c);
    return true;
  }
  *first = c;
  return false;
}

// Walks the candidates of a target in their order.
CInstance* Walk(CInstance* self, int32_t target, bool notme, const Shape& shape, InstanceHits* list) {
  CInstance* first = nullptr;
  if (!g_RunRoom) return nullptr;
  if (target == -3) {
    CInstance* next = nullptr;
    for (CInstance* c = g_RunRoom->m_Active.first; c; c = next) {
      // Read before the test, so the walk does not depend on the links of c once its collision
      // code has run.
      next = c->m_pNext;
      if (!Offer(c, self, notme, shape, list, &first)) break;
    }
  } else if (target >= OBJECT_INDEX_LIMIT) {
    // Asking for oneself while excluding oneself can have no answer, so the lookup is skipped.
    if (notme && self && self->m_id == target) return nullptr;
    if (CInstance* c = Instance_Find(target)) Offer(c, self, notme, shape, list, &first);
  } else if (target >= 0) {
    CObject* o = Object_Get(target);
    if (!o) return nullptr;
    ObjectInstanceNode* next = nullptr;
    for (ObjectInstanceNode* n = o->m_instancesAll.head; n; n = next) {
      next = n->next;
      if (!Offer(n->instance, self, notme, shape, list, &first)) break;
    }
  }
  return list ? nullptr : first;
}

// The tree holds entries of many objects together, so a search must apply the target to each entry
// itself, where Walk applies it by choosing a list. An instance also matches through any ancestor
// of its object.
bool MatchesTarget(const CInstance* c, int32_t target) {
  if (target == -3) return true;
  if (target >= OBJECT_INDEX_LIMIT) return c->m_id == target;
  return c->m_objectIndex == target || (c->m_pObject && c->m_pObject->HasAncestor(target));
}

// The state of one tree search.
struct TreeQuery {
  int32_t target;
  CInstance* self;
  bool notme;
  // Compared by pointer, while skipId below compares by instance id; Command_InstancePlace uses
  // this one, Command_PlaceEmpty and Command_PlaceFree the other.
  CInstance* skip;   // never a hit (the moved instance)
  int32_t skipId;    // entries with this id are never hits (0: none)
  bool solidOnly;
  // Borrowed, not owned: the shape must outlive the search, which is why each query keeps it in a
  // local variable.
  const Shape* shape;
  InstanceHits* list;
  CInstance* first;
};

// Called by the tree for each entry whose rectangle meets the searched area; context must point to
// a TreeQuery. True asks for the next entry, false stops the search with the hit in first. The
// filters run before Hits, so the shape test is done only for entries that could count.
bool Visit(CInstance* c, void* context) {
  auto* q = static_cast<TreeQuery*>(context);
  if (!IsLive(c) || c->m_kind != OBJECT_KIND_INSTANCE) return true;
  if (!MatchesTarget(c, q->target)) return true;
  if (c == q->skip || (q->skipId != 0 && c->m_id == q->skipId)) return true;
  if (q->solidOnly && !(c->m_instFlags & INSTANCE_FLAG_SOLID)) return true;
  if (q->notme && c == q->self) return true;
  if (!q->shape->Hits(c)) return true;
  if (q->list) {
    q->list->push_back(c);
    return true;
  }
  q->first = c;
  return false;
}

// Starts with no skipped instance and no solid filter; callers set those fields afterwards. It
// stores the address of shape, so a temporary must not be passed.
TreeQuery MakeQuery(int32_t target, CInstance* self, bool notme, const Shape& shape, InstanceHits* list) {
  return TreeQuery{target, self, notme, nullptr, 0, false, &shape, list, nullptr};
}

// Cuts toward zero, so 3.7 gives 3 and -3.7 gives -3. The range check is written as a negated
// "inside" test so that NaN, which fails every comparison, also gives 0; converting such values
// directly would be undefined.
int32_t TruncToInt(float v) {
  if (!(v > -2147483649.0f && v < 2147483648.0f)) return 0;
  return static_cast<int32_t>(v);
}

// Sorts each pair of edges, since the search needs minimum and maximum: left 10 and right 4 become
// minX 4 and maxX 10. The box must be current when this is called.
CCollisionTree::Rect BoxRect(const CInstance* inst) {
  CCollisionTree::Rect r;
  r.minX = std::min(inst->m_bboxLeft, inst->m_bboxRight);
  r.maxX = std::max(inst->m_bboxLeft, inst->m_bboxRight);
  r.minY = std::min(inst->m_bboxTop, inst->m_bboxBottom);
  r.maxY = std::max(inst->m_bboxTop, inst->m_bboxBottom);
  return r;
}

struct SavedPlace {
  float x, y;
  int32_t l, t, r, b;
};
SavedPlace Save(const CInstance* inst) {
  return SavedPlace{inst->m_x, inst->m_y, inst->m_bboxLeft, inst->m_bboxTop, inst->m_bboxRight, inst->m_bboxBottom};
}
void Restore(CInstance* inst, const SavedPlace& s) {
  // The position goes first and the edges after it, so that the saved edges are what remains
  // whatever SetPosition does to the box.
  inst->SetPosition(s.x, s.y);
  inst->m_bboxLeft = s.l;
  inst->m_bboxTop = s.t;
  inst->m_bboxRight = s.r;
  inst->m_bboxBottom = s.b;
}

// The moved-instance search of the tree: instance at (x, y) for the search.
CInstance* SearchMoved(CInstance* instance, float x, float y, TreeQuery& q, bool treeUpdateAfterMove) {
  CollisionTree_Flush();
  // Must come before Save: otherwise an out-of-date box would be saved and later written back as
  // the box of the old position.
  if (instance->m_instFlags & INSTANCE_FLAG_BBOX_DIRTY) instance->ComputeBoundingBox(true);
  const SavedPlace saved = Save(instance);
  instance->SetPosition(x, y);
  // The move may have made the box out of date again, and the search rectangle below has to be the
  // box at (x, y).
  if (instance->m_instFlags & INSTANCE_FLAG_BBOX_DIRTY) instance->ComputeBoundingBox(treeUpdateAfterMove);
  if (g_CollisionTree) g_CollisionTree->Search(BoxRect(instance), Visit, &q);
  Restore(instance, saved);
  return q.first;
}

}  // namespace

CInstance* Command_CollisionPoint(CInstance* self, float x, float y, int32_t target, bool precise, bool notme,
                                  InstanceHits* list) {
  Shape s{ShapeKind::Point, x, y, 0, 0, precise};
  // Points go straight to the instance lists and never ask for the tree.
  return Walk(self, target, notme, s, list);
}

CInstance* Command_CollisionEllipse(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                    bool precise, bool notme, InstanceHits* list) {
  Shape s{ShapeKind::Ellipse, x1, y1, x2, y2, precise};
  return Walk(self, target, notme, s, list);
}

CInstance* Command_CollisionRectangle(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                      bool precise, bool notme, InstanceHits* list) {
  if (!g_RunRoom) return nullptr;
  Shape s{ShapeKind::Rectangle, x1, y1, x2, y2, precise};
  // The mode decides the route: -1 means there is nothing to find, 2 means walk the instance
  // lists, and anything else means search the tree.
  const int32_t mode = CollisionTree_EnsureTarget(target, nullptr);
  if (mode == -1) return nullptr;
  if (mode == 2) return Walk(self, target, notme, s, list);
  CollisionTree_Flush();
  TreeQuery q = MakeQuery(target, self, notme, s, list);
  // The corners may come in any order, so they are sorted before being cut to integers: x1 20.9
  // and x2 5.2 search from 5 to 20. The shape keeps the caller's unsorted, fractional corners for
  // the real test.
  CCollisionTree::Rect r{TruncToInt(std::min(x1, x2)), TruncToInt(std::min(y1, y2)), TruncToInt(std::max(x1, x2)),
                         TruncToInt(std::max(y1, y2))};
  if (g_CollisionTree) g_CollisionTree->Search(r, Visit, &q);
  return list ? nullptr : q.first;
}

CInstance* Command_CollisionLine(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                 bool precise, bool notme, InstanceHits* list) {
  if (!g_RunRoom) return nullptr;
  Shape s{ShapeKind::Line, x1, y1, x2, y2, precise};
  const int32_t mode = CollisionTree_EnsureTarget(target, nullptr);
  if (mode == -1) return nullptr;
  if (mode == 2) return Walk(self, target, notme, s, list);
  CollisionTree_Flush();
  TreeQuery q = MakeQuery(target, self, notme, s, list);
  if (g_CollisionTree)
    g_CollisionTree->SearchLine(TruncToInt(x1), TruncToInt(y1), TruncToInt(x2), TruncToInt(y2), Visit, &q);
  return list ? nullptr : q.first;
}

// Finds what the instance would touch at (x, y), with precise tests on. The instance is moved for
// the duration and moved back on both routes.
CInstance* Command_InstancePlace(CInstance* instance, float x, float y, int32_t target, InstanceHits* list) {
  if (!g_RunRoom || !instance) return nullptr;
  const int32_t mode = CollisionTree_EnsureTarget(target, nullptr);
  if (mode == -1) return nullptr;
  if (mode == 2) {
    Shape s{ShapeKind::Instance, 0, 0, 0, 0, true, instance, true};
    const float ox = instance->m_x, oy = instance->m_y;
    // Walk reads the mover's live position, so the move must enclose the whole walk; returning
    // between the two SetPosition calls would leave the instance displaced.
    instance->SetPosition(x, y);
    CInstance* found = Walk(instance, target, false, s, list);
    instance->SetPosition(ox, oy);
    return found;
  }
  Shape s{ShapeKind::Instance, 0, 0, 0, 0, true, instance, false};
  TreeQuery q = MakeQuery(target, instance, false, s, list);
  q.skip = instance;
  CInstance* found = SearchMoved(instance, x, y, q, false);
  return list ? nullptr : found;
}

// True means nothing was hit, so a missing room, a missing instance and a target with nothing to
// find all answer true.
bool Command_PlaceEmpty(CInstance* instance, float x, float y, int32_t target) {
  if (!g_RunRoom || !instance) return true;
  const int32_t mode = CollisionTree_EnsureTarget(target, nullptr);
  if (mode == -1) return true;
  if (mode == 2) {
    Shape s{ShapeKind::Instance, 0, 0, 0, 0, true, instance, true};
    const float ox = instance->m_x, oy = instance->m_y;
    instance->SetPosition(x, y);
    bool hit = false;
    if (target >= OBJECT_INDEX_LIMIT) {
      CInstance* c = Instance_Find(target);
      // A single instance named by id must be live to count, unlike the members of an object's
      // list below.
      hit = c && IsLive(c) && s.Hits(c);
    } else if (CObject* o = Object_Get(target)) {
      // Every instance of the object's list counts, deactivated ones too.
      for (ObjectInstanceNode* n = o->m_instancesAll.head; n && !hit; n = n->next) hit = s.Hits(n->instance);
    }
    instance->SetPosition(ox, oy);
    return !hit;
  }
  Shape s{ShapeKind::Instance, 0, 0, 0, 0, true, instance, false};
  TreeQuery q = MakeQuery(target, instance, false, s, nullptr);
  // Keeps the instance from blocking itself, since its own entry can overlap the place it is moved
  // to.
  q.skipId = instance->m_id;
  return SearchMoved(instance, x, y, q, true) == nullptr;
}

// Only solid instances block, whatever their object. A missing room or instance answers false, the
// opposite of Command_PlaceEmpty; with no tree nothing can be hit and the answer is true.
bool Command_PlaceFree(CInstance* instance, float x, float y) {
  if (!g_RunRoom || !instance) return false;
  CollisionTree_Flush();
  const float ox = instance->m_x, oy = instance->m_y;
  instance->SetPosition(x, y);
  if (instance->m_instFlags & INSTANCE_FLAG_BBOX_DIRTY) instance->ComputeBoundingBox(true);
  Shape s{ShapeKind::Instance, 0, 0, 0, 0, true, instance, false};
  TreeQuery q = MakeQuery(-3, instance, false, s, nullptr);
  q.skipId = instance->m_id;
  q.solidOnly = true;
  if (g_CollisionTree) g_CollisionTree->Search(BoxRect(instance), Visit, &q);
  instance->SetPosition(ox, oy);
  return q.first == nullptr;
}

CInstance* Command_InstancePosition(float x, float y, int32_t target, InstanceHits* list) {
  Shape s{ShapeKind::Point, x, y, 0, 0, true};
  return Walk(nullptr, target, false, s, list);
}

// The integer point picks the tree entries and the float point is what they are tested against, so
// the two must describe the same place: an entry whose rectangle misses (ix, iy) is never tested,
// even if (x, y) lies on it.
bool Command_PositionMeeting(float x, float y, int32_t ix, int32_t iy, int32_t target) {
  if (!g_RunRoom) return false;
  const int32_t mode = CollisionTree_EnsureTarget(target, nullptr);
  if (mode == -1) return false;
  if (mode == 2) return Command_InstancePosition(x, y, target, nullptr) != nullptr;
  CollisionTree_Flush();
  Shape s{ShapeKind::Point, x, y, 0, 0, true};
  TreeQuery q = MakeQuery(target, nullptr, false, s, nullptr);
  if (g_CollisionTree) g_CollisionTree->Search(CCollisionTree::Rect{ix, iy, ix, iy}, Visit, &q);
  return q.first != nullptr;
}

float Instance_BBoxDistance(CInstance* a, CInstance* b) {
  // Only a is checked for being live; Instance_DistanceToObject filters the other side before
  // calling.
  if (!a || !b || a == b || !IsLive(a)) return kFar;
  if (a->m_instFlags & INSTANCE_FLAG_BBOX_DIRTY) a->ComputeBoundingBox(true);
  if (b->m_instFlags & INSTANCE_FLAG_BBOX_DIRTY) b->ComputeBoundingBox(true);
  return Collision_BoxDistance(CollisionBox{a->m_bboxLeft, a->m_bboxTop, a->m_bboxRight, a->m_bboxBottom},
                               CollisionBox{b->m_bboxLeft, b->m_bboxTop, b->m_bboxRight, b->m_bboxBottom});
}

double Instance_DistanceToPoint(CInstance* self, double x, double y) {
  if (!self) return kFar;
  if (self->m_instFlags & INSTANCE_FLAG_BBOX_DIRTY) self->ComputeBoundingBox(true);
  return Collision_PointBoxDistance(
      CollisionBox{self->m_bboxLeft, self->m_bboxTop, self->m_bboxRight, self->m_bboxBottom}, x, y);
}

// Takes the smallest box gap over the target's live instances, leaving out self. If there are
// none, or self is null or not live, the starting value kFar comes back.
double Instance_DistanceToObject(CInstance* self, CInstance* other, int32_t target) {
  double best = kFar;
  for (InstanceIterator it(self, other, target, false); CInstance* inst = it.Get(); it.Advance()) {
    if (!IsLive(inst) || inst == self) continue;
    const double d = Instance_BBoxDistance(self, inst);
    if (d < best) best = d;
  }
  return best;
}

// Adds instance ids, not pointers, to the list. Unordered hits keep the order in which the query
// found them; ordered ones go nearest first, measured from (cx, cy) to each instance's position
// rather than to its box.
void InstanceList_AddToDsList(const InstanceHits& hits, CDS_List* list, float cx, float cy, bool ordered) {
  if (!list) return;
  RValue v;
  if (!ordered) {
    for (CInstance* inst : hits) {
      RValue_SetReal(&v, static_cast<double>(inst->m_id));
      list->Add(&v);
    }
    return;
  }
  std::vector<std::pair<float, int32_t>> byDistance;
  byDistance.reserve(hits.size());
  for (CInstance* inst : hits) {
    const float dx = inst->m_x - cx, dy = inst->m_y - cy;
    // The squared distance sorts the same way as the distance and saves the root: offsets (3, 4)
    // give 25 and come before (6, 8) with 100.
    byDistance.emplace_back(dx * dx + dy * dy, inst->m_id);
  }
  // Only the distance is compared and std::sort is not stable, so instances equally far away may
  // come out in either order.
  std::sort(byDistance.begin(), byDistance.end(),
            [](const std::pair<float, int32_t>& a, const std::pair<float, int32_t>& b) { return a.first < b.first; });
  for (const auto& e : byDistance) {
    RValue_SetReal(&v, static_cast<double>(e.second));
    list->Add(&v);
  }
}
