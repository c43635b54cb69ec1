// The particle solver: neighbour pairs from a sorted grid of cells one
// diameter wide, pressure and damping between neighbours, viscosity where
// asked, gravity, and contacts with the world's fixtures.
#include "Files/Physics/PhysicsParticles.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/RValue.h"
#include "Files/Physics/PhysicsWorld_Class.h"

namespace {

// The solver's constants: particles are laid out this many diameters apart,
// pushed apart above this neighbour weight, and the pressure is capped.
constexpr float kStride = 0.75f;
constexpr float kMinWeight = 1.0f;
// Strength and cap are fractions of the critical pressure worked out in Step: 0.05 * (weight - 1)
// reaches the cap of 0.25 at a weight of 6.
constexpr float kMaxPressure = 0.25f;
constexpr float kPressureStrength = 0.05f;
constexpr float kViscousStrength = 0.25f;

// Shifts put red in the lowest byte whatever the machine's byte order: {255, 128, 0, 255} becomes
// 0xFF0080FF.
uint32_t PackColour(const uint8_t c[4]) {
  return static_cast<uint32_t>(c[0]) | static_cast<uint32_t>(c[1]) << 8 | static_cast<uint32_t>(c[2]) << 16 |
         static_cast<uint32_t>(c[3]) << 24;
}

// Cell coordinates biased into 32 unsigned bits each, y major.
uint64_t CellKey(int32_t cx, int32_t cy) {
  // Flipping the sign bit makes unsigned order match signed order: -1 becomes 0x7FFFFFFF, just
  // below 0 at 0x80000000. Sorted keys therefore run row by row, negative cells first.
  return static_cast<uint64_t>(static_cast<uint32_t>(cy) ^ 0x80000000u) << 32 |
         (static_cast<uint32_t>(cx) ^ 0x80000000u);
}

// Rounds down rather than towards zero, so -0.5 falls in cell -1 and not in cell 0. The clamp
// keeps the cast in range and leaves room for FindPairs to step one cell either way.
int32_t CellOf(float v, float inv) {
  const float c = std::floor(v * inv);
  return static_cast<int32_t>(std::clamp(c, -1.0e9f, 1.0e9f));
}

// The closest point of segment a-b to p.
b2Vec2 ClosestOnSegment(const b2Vec2& p, const b2Vec2& a, const b2Vec2& b) {
  const b2Vec2 e = b - a;
  const float l2 = b2Dot(e, e);
  // A segment of zero length would divide by zero; t = 0 then answers with a.
  const float t = l2 > 0 ? std::clamp(b2Dot(p - a, e) / l2, 0.0f, 1.0f) : 0.0f;
  return a + t * e;
}

// The signed distance of p from the shape's child (negative inside) and the
// outward normal, all in world metres.
bool ShapeDistance(const b2Shape* shape, int32 child, const b2Transform& xf, const b2Vec2& p, float* distance,
                   b2Vec2* normal) {
  switch (shape->GetType()) {
    case b2Shape::e_circle: {
      const auto* c = static_cast<const b2CircleShape*>(shape);
      const b2Vec2 centre = b2Mul(xf, c->m_p);
      b2Vec2 d = p - centre;
      // A point exactly on the centre has no direction outwards, so a fixed unit normal stands in
      // and the push still has somewhere to go.
      const float len = d.Length();
      *normal = len > 0 ? (1.0f / len) * d : b2Vec2(0, -1);
      *distance = len - c->m_radius;
      return true;
    }
    case b2Shape::e_polygon: {
      const auto* poly = static_cast<const b2PolygonShape*>(shape);
      const b2Vec2 local = b2MulT(xf, p);
      float maxSep = -b2_maxFloat;
      int32 best = 0;
      for (int32 i = 0; i < poly->m_count; i++) {
        // The signed distance to one face's line. The largest of these belongs to the face nearest
        // the point when the point is inside.
        const float s = b2Dot(poly->m_normals[i], local - poly->m_vertices[i]);
        if (s > maxSep) {
          maxSep = s;
          best = i;
        }
      }
      // Inside, the least deep face is the shortest way out. In a box of half size 2 by 1, the
      // point (1.5, 0) has -0.5 to the right face and less to the others, so it leaves to the
      // right.
      if (maxSep <= 0) {
        *distance = maxSep - poly->m_radius;
        *normal = b2Mul(xf.q, poly->m_normals[best]);
        return true;
      }
      // Outside, the face distance falls short near corners: from corner (1, 1) of a box to (4, 5)
      // it gives 4, while the true distance is 5. The nearest point over all edges is used
      // instead.
      float bestD = b2_maxFloat;
      b2Vec2 closest(0, 0);
      for (int32 i = 0; i < poly->m_count; i++) {
        const b2Vec2 q =
            ClosestOnSegment(local, poly->m_vertices[i], poly->m_vertices[i + 1 < poly->m_count ? i + 1 : 0]);
        const float d = b2Distance(local, q);
        if (d < bestD) {
          bestD = d;
          closest = q;
        }
      }
      // This vector has no direction when the point lies on the outline, so the best face's normal
      // is used then.
      const b2Vec2 n = local - closest;
      *normal = bestD > 0 ? b2Mul(xf.q, (1.0f / bestD) * n) : b2Mul(xf.q, poly->m_normals[best]);
      *distance = bestD - poly->m_radius;
      return true;
    }
    case b2Shape::e_edge:
    case b2Shape::e_chain: {
      // A chain child is unpacked into this local edge, so chains and plain edges share the code
      // below. It must outlive e, which may point to it.
      b2EdgeShape edge;
      const b2EdgeShape* e = nullptr;
      if (shape->GetType() == b2Shape::e_chain) {
        static_cast<const b2ChainShape*>(shape)->GetChildEdge(&edge, child);
        e = &edge;
      } else {
        e = static_cast<const b2EdgeShape*>(shape);
      }
      const b2Vec2 local = b2MulT(xf, p);
      const b2Vec2 q = ClosestOnSegment(local, e->m_vertex1, e->m_vertex2);
      // The normal points from the segment towards the particle, so an edge pushes particles away
      // on whichever side they are.
      const b2Vec2 n = local - q;
      const float len = n.Length();
      if (len > 0) {
        *normal = b2Mul(xf.q, (1.0f / len) * n);
      } else {
        // Exactly on the segment there is no side to choose from, so a perpendicular of the edge
        // is taken.
        const b2Vec2 t = e->m_vertex2 - e->m_vertex1;
        b2Vec2 side(t.y, -t.x);
        side.Normalize();
        *normal = b2Mul(xf.q, side);
      }
      *distance = len - e->m_radius;
      return true;
    }
    default:
      return false;
  }
}

// Collects the fixtures a Box2D area query reports, leaving out sensors, which must not push
// particles. Returning true keeps the query going; false would end it at the first fixture. The
// list borrows the pointers and must not delete them.
class FixtureGather : public b2QueryCallback {
 public:
  explicit FixtureGather(std::vector<b2Fixture*>* out) : m_out(out) {}
  bool ReportFixture(b2Fixture* fixture) override {
    if (!fixture->IsSensor()) m_out->push_back(fixture);
    return true;
  }

 private:
  std::vector<b2Fixture*>* m_out;
};

}  // namespace

// The system owns its groups; deleting the null of an empty slot does nothing.
PhysicsParticleSystem::~PhysicsParticleSystem() {
  for (PhysicsParticleGroup* g : m_groups) delete g;
}

// A particle weighs as much as the square of fill it stands for in CreateGroup, not its disc.
// Radius 1 and density 1 give a stride of 1.5 and a mass of 2.25.
float PhysicsParticleSystem::ParticleMass() const {
  const float stride = kStride * 2.0f * m_radius;
  return m_density * stride * stride;
}

// ---------------------------------------------------------------------------
// Particles

int32_t PhysicsParticleSystem::Create(uint32_t flags, float x, float y, float vx, float vy, const uint8_t colour[4],
                                      int32_t userData) {
  if (m_maxCount > 0 && Count() >= m_maxCount) return -1;
  // The eight arrays grow together, so one index means the same particle in each. A new
  // per-particle array must also be handled in Remove and MoveRange.
  m_flags.push_back(flags);
  m_x.push_back(x);
  m_y.push_back(y);
  m_vx.push_back(vx);
  m_vy.push_back(vy);
  m_colour.push_back(PackColour(colour));
  m_userData.push_back(userData);
  // A particle starts outside any group; CreateGroup sets the number once its whole run exists.
  m_group.push_back(-1);
  return Count() - 1;
}

// Erases a run from the eight arrays and repairs the group ranges. The run must lie within the
// particles, as it is not checked here. Indices after it drop by count, while group numbers are
// slots and stay valid.
void PhysicsParticleSystem::Remove(int32_t first, int32_t count) {
  if (count <= 0) return;
  auto cut = [&](auto& v) { v.erase(v.begin() + first, v.begin() + first + count); };
  cut(m_flags), cut(m_x), cut(m_y), cut(m_vx), cut(m_vy), cut(m_colour), cut(m_userData), cut(m_group);
  for (size_t i = 0; i < m_groups.size(); i++) {
    PhysicsParticleGroup* g = m_groups[i];
    if (!g) continue;
    if (g->first >= first + count) {
      g->first -= count;
    } else if (g->count == 0) {
      g->first = std::min(g->first, first);  // a group made empty keeps its place
    } else if (g->first + g->count > first) {
      // The overlap leaves the group's count. Removing 8 to 12 from a group of ten starting at 10
      // overlaps 10 to 12, so count becomes 7, and first becomes 8, where the survivors now begin.
      const int32_t lo = std::max(g->first, first), hi = std::min(g->first + g->count, first + count);
      g->count -= hi - lo;
      if (g->first > first) g->first = first;
      // A group emptied here disappears.
      if (g->count <= 0) {
        delete g;
        m_groups[i] = nullptr;
      }
    }
  }
}

// Destroying a group's last particle also deletes the group, through Remove, so a group pointer
// held by the caller may no longer be valid.
void PhysicsParticleSystem::Destroy(int32_t index) {
  if (index < 0 || index >= Count()) return;
  Remove(index, 1);
}

void PhysicsParticleSystem::DestroyInShape(const b2Shape& shape, float x, float y) {
  // The shape is placed without rotation. Box2D's edge and chain shapes contain no points, so they
  // remove nothing.
  const b2Transform xf(b2Vec2(x, y), b2Rot(0.0f));
  // From the end, so the runs removed leave the indices still to test alone.
  for (int32_t i = Count() - 1; i >= 0; i--)
    if (shape.TestPoint(xf, b2Vec2(m_x[i], m_y[i]))) Remove(i, 1);
}

// ---------------------------------------------------------------------------
// Groups

PhysicsParticleGroup* PhysicsParticleSystem::Group(int32_t number) {
  // Numbers out of range and empty slots both give null, so callers need only one test.
  return number >= 0 && number < GroupTableLength() ? m_groups[number] : nullptr;
}

// Fills the shape with a square grid of particles, then records them as one group in a free slot.
// With no shape, or a grid refused for its size, the group is still made, with no particles.
int32_t PhysicsParticleSystem::CreateGroup(const PhysicsParticleGroupDef& def) {
  b2CircleShape circle;
  b2PolygonShape polygon;
  const b2Shape* shape = nullptr;
  if (def.shape == PhysicsParticleGroupDef::kCircle) {
    circle.m_radius = def.radius;
    shape = &circle;
  } else if (def.shape == PhysicsParticleGroupDef::kBox) {
    polygon.SetAsBox(def.halfWidth, def.halfHeight);
    shape = &polygon;
  } else if (def.shape == PhysicsParticleGroupDef::kPolygon) {
    b2Vec2 v[8];
    // Both v and def.points hold eight points, so pointCount must not exceed 8.
    for (int32_t i = 0; i < def.pointCount; i++) v[i].Set(def.points[i][0], def.points[i][1]);
    polygon.Set(v, def.pointCount);
    shape = &polygon;
  }
  // Create appends, so the particles made from here on form one unbroken run, which the group's
  // range relies on.
  const int32_t first = Count();
  if (shape) {
    const float stride = kStride * 2.0f * m_radius;
    b2AABB box;
    // The box is measured before placement, because the grid is laid in the shape's own space and
    // then turned and moved by xf. The rows therefore turn with the group.
    shape->ComputeAABB(&box, b2Transform(b2Vec2(0, 0), b2Rot(0)), 0);
    const b2Transform xf(b2Vec2(def.x, def.y), b2Rot(def.angle));
    const uint8_t* colour = def.colour;
    // At most what the maximum count and memory allow: the grid is bounded.
    const double cells = (double(box.upperBound.x - box.lowerBound.x) / stride + 1) *
                         (double(box.upperBound.y - box.lowerBound.y) / stride + 1);
    // A zero stride fails here rather than looping without end. For a circle of radius 1.5 and a
    // stride of 1.5, the estimate is (3 / 1.5 + 1) squared, or 9 cells.
    if (stride > 0 && std::isfinite(cells) && cells < 4.0e6) {
      // Counted grid steps: a float position far from the origin may not move
      // by adding a small stride.
      const double y0 = std::floor(box.lowerBound.y / stride), x0 = std::floor(box.lowerBound.x / stride);
      bool full = false;
      for (double iy = y0; !full && iy * stride < box.upperBound.y; iy += 1) {
        for (double ix = x0; ix * stride < box.upperBound.x; ix += 1) {
          const b2Vec2 local(static_cast<float>(ix * stride), static_cast<float>(iy * stride));
          // The grid covers the bounding box; this test cuts it down to the shape.
          if (!shape->TestPoint(b2Transform(b2Vec2(0, 0), b2Rot(0)), local)) continue;
          const b2Vec2 p = b2Mul(xf, local);
          // The arm from the group's origin turns spin into velocity: an angular velocity of 2 at
          // arm (0, 1) adds -2 to vx and nothing to vy.
          const b2Vec2 r = p - xf.p;
          const float vx = def.vx - def.angularVelocity * r.y, vy = def.vy + def.angularVelocity * r.x;
          // At the maximum count the break ends the row and full ends the rows above it. The
          // particles already placed stay and form a smaller group.
          if (Create(def.flags, p.x, p.y, vx, vy, colour, def.userData) < 0) {
            full = true;
            break;
          }
        }
      }
    }
  }
  auto* g = new PhysicsParticleGroup();
  g->first = first;
  g->count = Count() - first;
  g->groupFlags = def.groupFlags;
  g->x = def.x;
  g->y = def.y;
  g->angle = def.angle;
  g->strength = def.strength;
  g->userData = def.userData;
  int32_t number = -1;
  // The lowest free slot is used first, so a destroyed group's number can come back for a new one.
  for (int32_t i = 0; i < GroupTableLength(); i++)
    if (!m_groups[i]) {
      number = i;
      break;
    }
  if (number < 0) {
    number = GroupTableLength();
    // The table grows 0, 1, 3, 6, 10, always by at least one, so the old length is a valid index.
    // The spare slots are null and are found by the scan above next time.
    m_groups.resize(static_cast<size_t>((GroupTableLength() + 1) * 3 / 2), nullptr);
  }
  m_groups[number] = g;
  for (int32_t i = first; i < Count(); i++) m_group[i] = number;
  return number;
}

void PhysicsParticleSystem::DestroyGroup(int32_t number) {
  PhysicsParticleGroup* g = Group(number);
  if (!g) return;
  // The slot is emptied and the range copied before the delete, because Remove walks the group
  // table and would otherwise touch the freed group.
  m_groups[number] = nullptr;
  const int32_t first = g->first, count = g->count;
  delete g;
  Remove(first, count);
}

// Moves particles [first, first + count) to start at `to` (to <= first).
void PhysicsParticleSystem::MoveRange(int32_t first, int32_t count, int32_t to) {
  // The rotation keeps the order within the moved run and shifts what lay between to and first up
  // by count. It leaves the group ranges alone; JoinGroups corrects those.
  auto rot = [&](auto& v) { std::rotate(v.begin() + to, v.begin() + first, v.begin() + first + count); };
  rot(m_flags), rot(m_x), rot(m_y), rot(m_vx), rot(m_vy), rot(m_colour), rot(m_userData), rot(m_group);
}

// Makes the two runs adjacent, then lets a's range cover both. Group a keeps its own flags,
// strength and user data, and b's are dropped. Joining a group to itself or to an empty slot does
// nothing.
void PhysicsParticleSystem::JoinGroups(int32_t a, int32_t b) {
  PhysicsParticleGroup* ga = Group(a);
  PhysicsParticleGroup* gb = Group(b);
  if (!ga || !gb || ga == gb) return;
  // Make b's particles follow a's: whichever lies later moves down.
  if (gb->first > ga->first) {
    // With a at 0 to 2, another group at 3 to 6 and b at 7 to 8, b's particles move to 3 and 4,
    // the other group starts at 5, and a ends up with five.
    const int32_t to = ga->first + ga->count;
    MoveRange(gb->first, gb->count, to);
    for (PhysicsParticleGroup* g : m_groups)
      if (g && g != ga && g != gb && g->first >= to && g->first < gb->first) g->first += gb->count;
  } else {
    // a's particles move in front of b's; everything between moves up.
    const int32_t to = gb->first;
    MoveRange(ga->first, ga->count, to);
    // Group b is moved along too, as it starts at to. With b at 0 to 1 and a at 5 to 8, a lands at
    // 0 and b's particles at 4, straight after a's four.
    for (PhysicsParticleGroup* g : m_groups)
      if (g && g != ga && g->first >= to && g->first < ga->first) g->first += ga->count;
    ga->first = to;
  }
  ga->count += gb->count;
  for (int32_t i = ga->first; i < ga->first + ga->count; i++) m_group[i] = a;
  delete gb;
  m_groups[b] = nullptr;
}

void PhysicsParticleSystem::GroupCentre(const PhysicsParticleGroup& g, float* x, float* y) const {
  // The particles weigh the same, so the plain mean is the centre of mass. Summing in double keeps
  // large groups accurate, and an empty group gives 0, 0.
  double sx = 0, sy = 0;
  for (int32_t i = g.first; i < g.first + g.count; i++) sx += m_x[i], sy += m_y[i];
  *x = g.count ? static_cast<float>(sx / g.count) : 0.0f;
  *y = g.count ? static_cast<float>(sy / g.count) : 0.0f;
}

void PhysicsParticleSystem::GroupVelocity(const PhysicsParticleGroup& g, float* vx, float* vy) const {
  double sx = 0, sy = 0;
  for (int32_t i = g.first; i < g.first + g.count; i++) sx += m_vx[i], sy += m_vy[i];
  *vx = g.count ? static_cast<float>(sx / g.count) : 0.0f;
  *vy = g.count ? static_cast<float>(sy / g.count) : 0.0f;
}

float PhysicsParticleSystem::GroupMass(const PhysicsParticleGroup& g) const { return g.count * ParticleMass(); }

// Treats each particle as a point mass turning about the group's centre. Two particles 2 metres
// apart with mass 2.25 give 2 * 1 * 2.25 = 4.5.
float PhysicsParticleSystem::GroupInertia(const PhysicsParticleGroup& g) const {
  float cx, cy;
  GroupCentre(g, &cx, &cy);
  double sum = 0;
  for (int32_t i = g.first; i < g.first + g.count; i++) {
    const double dx = m_x[i] - cx, dy = m_y[i] - cy;
    sum += dx * dx + dy * dy;
  }
  return static_cast<float>(sum * ParticleMass());
}

// Angular momentum over inertia, both about the centre; the equal masses cancel and are left out.
// The mean velocity is subtracted, so drift does not count as spin. Particles at x = -1 and 1 with
// vy of -3 and 3 give 6 / 2 = 3. One particle alone has no inertia and gives 0.
float PhysicsParticleSystem::GroupAngularVelocity(const PhysicsParticleGroup& g) const {
  float cx, cy, vx, vy;
  GroupCentre(g, &cx, &cy);
  GroupVelocity(g, &vx, &vy);
  double l = 0, inertia = 0;
  for (int32_t i = g.first; i < g.first + g.count; i++) {
    const double dx = m_x[i] - cx, dy = m_y[i] - cy;
    l += dx * (m_vy[i] - vy) - dy * (m_vx[i] - vx);
    inertia += dx * dx + dy * dy;
  }
  return inertia > 0 ? static_cast<float>(l / inertia) : 0.0f;
}

// ---------------------------------------------------------------------------
// Export

void PhysicsParticleSystem::WriteData(IBuffer* buffer, uint32_t fields, int32_t first, int32_t end) const {
  // The end is exclusive. A range that does not fit is refused whole, before anything is written.
  if (!buffer || first < 0 || first >= Count() || end < first || end > Count()) return;
  const float scale = m_world->m_pixelsToMetres;
  const int32_t start = buffer->m_Position;
  // Values travel as doubles, which hold every 32-bit integer exactly, so flags and colours lose
  // nothing.
  auto put = [&](int32_t type, double v) {
    const RValue value = RValue_MakeReal(v);
    buffer->Write(type, &value);
  };
  // Each particle's fields are written together in this fixed order, so fields 3 gives records of
  // flags, x and y. Readers depend on the order.
  for (int32_t i = first; i < end; i++) {
    if (fields & 1) put(BUFFER_U32, m_flags[i]);
    if (fields & 2) put(BUFFER_F32, m_x[i] / scale), put(BUFFER_F32, m_y[i] / scale);
    if (fields & 4) put(BUFFER_F32, m_vx[i] / scale), put(BUFFER_F32, m_vy[i] / scale);
    if (fields & 8) {
      const uint32_t c = m_colour[i];
      const uint32_t r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF, a = c >> 24;
      // Red and blue change places against the stored word: 0xFF0080FF is written as 0xFFFF8000.
      put(BUFFER_U32, a << 24 | r << 16 | g << 8 | b);
    }
    if (fields & 16) put(BUFFER_S32, m_userData[i]);
  }
  buffer->Seek(BUFFER_SEEK_START, start);
}

// ---------------------------------------------------------------------------
// The step

void PhysicsParticleSystem::FindPairs() {
  const int32_t n = Count();
  const float diameter = 2.0f * m_radius;
  // Cells are one diameter wide, so two particles closer than that are in the same cell or in
  // touching ones.
  const float inv = 1.0f / diameter;
  m_proxies.resize(static_cast<size_t>(n));
  std::vector<uint64_t> keys(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; i++) {
    keys[i] = CellKey(CellOf(m_x[i], inv), CellOf(m_y[i], inv));
    m_proxies[i] = static_cast<uint64_t>(i);
  }
  // The proxies hold bare particle indices, and the keys stay in their own array. Breaking ties by
  // index fixes the pair order, which matters because Step changes velocities pair by pair.
  std::sort(m_proxies.begin(), m_proxies.end(), [&](uint64_t a, uint64_t b) {
    return keys[a] != keys[b] ? keys[a] < keys[b] : a < b;
  });
  m_pairs.clear();
  const float d2 = diameter * diameter;
  auto test = [&](int32_t a, int32_t b) {
    const float dx = m_x[b] - m_x[a], dy = m_y[b] - m_y[a];
    const float dd = dx * dx + dy * dy;
    if (dd >= d2) return;
    const float dist = std::sqrt(dd);
    // The weight runs from 0 at one diameter apart to 1 at the same spot; with radius 1, a
    // distance of 0.5 gives 0.75.
    const float w = 1.0f - dist * inv;
    // Particles at the same spot have no direction between them, so a fixed one lets the pressure
    // part them. Otherwise the normal points from a to b.
    float nx = 0, ny = 1;
    if (dist > 0) nx = dx / dist, ny = dy / dist;
    m_pairs.push_back(Pair{a, b, w, nx, ny});
  };
  // For each run of one cell, the pairs inside it and with the cell to the
  // right and the three cells below.
  auto keyAt = [&](size_t k) { return keys[m_proxies[k]]; };
  // A binary search for the first proxy with this key, then a walk to the end of its run. An empty
  // cell gives lo equal to hi, and the loops over it do nothing.
  auto findRun = [&](uint64_t key, size_t* lo, size_t* hi) {
    size_t a = 0, b = m_proxies.size();
    while (a < b) {
      const size_t m = (a + b) / 2;
      if (keyAt(m) < key) a = m + 1;
      else b = m;
    }
    *lo = a;
    b = m_proxies.size();
    while (a < b && keyAt(a) == key) a++;
    *hi = a;
  };
  for (size_t s = 0; s < m_proxies.size();) {
    size_t e = s;
    const uint64_t key = keyAt(s);
    while (e < m_proxies.size() && keyAt(e) == key) e++;
    for (size_t i = s; i < e; i++)
      for (size_t j = i + 1; j < e; j++) test(static_cast<int32_t>(m_proxies[i]), static_cast<int32_t>(m_proxies[j]));
    // Takes the sign-bit flip of CellKey back out to recover the signed cell.
    const int32_t cx = static_cast<int32_t>(static_cast<uint32_t>(key) ^ 0x80000000u);
    const int32_t cy = static_cast<int32_t>(static_cast<uint32_t>(key >> 32) ^ 0x80000000u);
    // Only half of the eight neighbours are searched, because the other four find this cell on
    // their own turn. Searching all eight would store each pair across cells twice and double its
    // forces.
    const int32_t around[4][2] = {{cx + 1, cy}, {cx - 1, cy + 1}, {cx, cy + 1}, {cx + 1, cy + 1}};
    for (const auto& c : around) {
      size_t lo, hi;
      findRun(CellKey(c[0], c[1]), &lo, &hi);
      for (size_t i = s; i < e; i++)
        for (size_t j = lo; j < hi; j++) test(static_cast<int32_t>(m_proxies[i]), static_cast<int32_t>(m_proxies[j]));
    }
    s = e;
  }
}

// Gathers the solid fixtures near the particles, then pushes each overlapping particle out and
// corrects its speed. Particles are changed in place, so a later fixture sees where an earlier one
// left them.
void PhysicsParticleSystem::CollideWithFixtures(float dt) {
  const int32_t n = Count();
  if (n == 0 || !m_world || !m_world->m_world) return;
  b2AABB all;
  all.lowerBound.Set(b2_maxFloat, b2_maxFloat);
  all.upperBound.Set(-b2_maxFloat, -b2_maxFloat);
  for (int32_t i = 0; i < n; i++) {
    all.lowerBound = b2Min(all.lowerBound, b2Vec2(m_x[i], m_y[i]));
    all.upperBound = b2Max(all.upperBound, b2Vec2(m_x[i], m_y[i]));
  }
  const b2Vec2 margin(m_radius, m_radius);
  all.lowerBound -= margin;
  all.upperBound += margin;
  // An infinite position makes the box invalid, and contacts are then left out for the whole step.
  if (!all.IsValid()) return;
  std::vector<b2Fixture*> fixtures;
  FixtureGather gather(&fixtures);
  m_world->m_world->QueryAABB(&gather, all);
  const float mass = ParticleMass();
  for (b2Fixture* f : fixtures) {
    b2Body* body = f->GetBody();
    const b2Transform& xf = body->GetTransform();
    const bool dynamic = body->GetType() == b2_dynamicBody;
    for (int32 child = 0; child < f->GetShape()->GetChildCount(); child++) {
      b2AABB box;
      f->GetShape()->ComputeAABB(&box, xf, child);
      // Distances are measured from particle centres, so the box grows by one radius to keep
      // particles that only touch with their rim.
      box.lowerBound -= margin;
      box.upperBound += margin;
      for (int32_t i = 0; i < n; i++) {
        if (m_x[i] < box.lowerBound.x || m_x[i] > box.upperBound.x || m_y[i] < box.lowerBound.y ||
            m_y[i] > box.upperBound.y || (m_flags[i] & PHYSICS_PARTICLE_WALL))
          continue;
        const b2Vec2 p(m_x[i], m_y[i]);
        float distance;
        b2Vec2 normal;
        if (!ShapeDistance(f->GetShape(), child, xf, p, &distance, &normal) || distance >= m_radius) continue;
        // Out of the fixture, and no speed into it relative to its surface.
        const float push = m_radius - distance;
        // The centre ends one radius from the surface. With radius 1, a distance of 0.25 moves it
        // 0.75, and a centre 0.5 deep moves 1.5.
        m_x[i] += normal.x * push;
        m_y[i] += normal.y * push;
        // Speeds are taken relative to the body at this point, so a moving or turning body carries
        // particles along.
        const b2Vec2 surface = body->GetLinearVelocityFromWorldPoint(p);
        // Negative means moving into the surface; a particle already leaving keeps its speed.
        const float vn = (m_vx[i] - surface.x) * normal.x + (m_vy[i] - surface.y) * normal.y;
        if (vn < 0) {
          m_vx[i] -= vn * normal.x;
          m_vy[i] -= vn * normal.y;
          // Sliding along the surface loses what the fixture's friction takes.
          const float tx = m_vx[i] - surface.x, ty = m_vy[i] - surface.y;
          const float vt = std::sqrt(tx * tx + ty * ty);
          // Friction takes at most the stopped normal speed times the coefficient, and never more
          // than the sliding speed, so it cannot reverse the slide. For vn = -4, friction 0.5 and
          // a slide of 5, cut is 2 / 5 = 0.4.
          const float cut = vt > 0 ? std::min(vt, -vn * f->GetFriction()) / vt : 0.0f;
          m_vx[i] -= tx * cut;
          m_vy[i] -= ty * cut;
          // The body receives the momentum the particle lost, which pushes floating bodies up and
          // lets streams move them. Other body types take no impulse.
          if (dynamic)
            body->ApplyLinearImpulse(b2Vec2((vn * normal.x + tx * cut) * mass, (vn * normal.y + ty * cut) * mass), p,
                                     true);
        }
      }
    }
  }
  (void)dt;
}

// Advances the particles by dt: gravity, pairs, pressure, damping and viscosity, speed limit,
// movement, then contacts. The pairs hold weights and normals for the positions before movement,
// so every pair force must come before the positions change.
void PhysicsParticleSystem::Step(float dt) {
  const int32_t n = Count();
  // Written as negated comparisons so that NaN is rejected too. FindPairs divides by the diameter,
  // and the lines below divide by dt.
  if (n == 0 || !(dt > 0) || !(m_radius > 0) || !std::isfinite(m_radius)) return;
  const b2Vec2 g = m_world->m_world->GetGravity();
  const float gx = g.x * m_gravityScale * dt, gy = g.y * m_gravityScale * dt;
  for (int32_t i = 0; i < n; i++) {
    if (m_flags[i] & PHYSICS_PARTICLE_WALL) continue;
    m_vx[i] += gx;
    m_vy[i] += gy;
  }
  FindPairs();
  // Pressure from each particle's neighbour weight.
  m_weight.assign(static_cast<size_t>(n), 0.0f);
  for (const Pair& p : m_pairs) m_weight[p.a] += p.w, m_weight[p.b] += p.w;
  const float diameter = 2.0f * m_radius;
  // One diameter per step is the velocity scale of the solver; the pressures and the speed limit
  // below all derive from it.
  const float criticalVelocity = diameter / dt;
  const float criticalPressure = m_density * criticalVelocity * criticalVelocity;
  const float pressurePerWeight = kPressureStrength * criticalPressure;
  const float maxPressure = kMaxPressure * criticalPressure;
  // From here on m_weight holds pressures, not weights. A weight of 3 gives 0.05 * 2 = 0.1 of the
  // critical pressure; weights of 1 or less give none, so sparse particles are not pulled
  // together.
  for (float& w : m_weight) w = std::clamp(pressurePerWeight * (w - kMinWeight), 0.0f, maxPressure);
  const float velocityPerPressure = dt / (m_density * diameter);
  for (const Pair& p : m_pairs) {
    const float h = m_weight[p.a] + m_weight[p.b];
    // The density cancels out. Two particles at the pressure cap with a weight of 0.5 each change
    // by 0.25 * 0.5 = 0.125 of the critical velocity.
    const float f = velocityPerPressure * p.w * h * 0.5f;
    // Wall particles are not moved but still push their neighbours through the other side of the
    // pair.
    const bool wallA = m_flags[p.a] & PHYSICS_PARTICLE_WALL, wallB = m_flags[p.b] & PHYSICS_PARTICLE_WALL;
    if (!wallA) m_vx[p.a] -= f * p.nx, m_vy[p.a] -= f * p.ny;
    if (!wallB) m_vx[p.b] += f * p.nx, m_vy[p.b] += f * p.ny;
  }
  // Damping of the approach speed along each pair, and viscosity.
  const float damping = m_damping;
  for (const Pair& p : m_pairs) {
    // Negative means the two are closing in; pairs moving apart are not damped.
    const float vn = (m_vx[p.b] - m_vx[p.a]) * p.nx + (m_vy[p.b] - m_vy[p.a]) * p.ny;
    const bool wallA = m_flags[p.a] & PHYSICS_PARTICLE_WALL, wallB = m_flags[p.b] & PHYSICS_PARTICLE_WALL;
    if (vn < 0) {
      // Each side takes this share, so the limit of 0.5 stops the approach at most and cannot turn
      // it into a bounce. With damping 1, weight 0.25 and vn = -4, f is -1 and the approach drops
      // to -2.
      const float f = std::min(damping * p.w, 0.5f) * vn;
      if (!wallA) m_vx[p.a] += f * p.nx, m_vy[p.a] += f * p.ny;
      if (!wallB) m_vx[p.b] -= f * p.nx, m_vy[p.b] -= f * p.ny;
    }
    // One viscous particle in the pair is enough. This acts on the whole velocity difference, so
    // unlike the damping it also slows particles sliding past each other.
    if ((m_flags[p.a] | m_flags[p.b]) & PHYSICS_PARTICLE_VISCOUS) {
      const float k = kViscousStrength * p.w * 0.5f;
      // Both differences are taken before either particle changes, so the two sides get equal and
      // opposite shares.
      const float dvx = (m_vx[p.b] - m_vx[p.a]) * k, dvy = (m_vy[p.b] - m_vy[p.a]) * k;
      if (!wallA) m_vx[p.a] += dvx, m_vy[p.a] += dvy;
      if (!wallB) m_vx[p.b] -= dvx, m_vy[p.b] -= dvy;
    }
  }
  // Speeds above one diameter per step would let particles pass each other.
  const float limit2 = criticalVelocity * criticalVelocity;
  for (int32_t i = 0; i < n; i++) {
    if (m_flags[i] & PHYSICS_PARTICLE_WALL) {
      // Clears whatever velocity a wall particle was given, so it stays where it was placed.
      m_vx[i] = m_vy[i] = 0;
      continue;
    }
    const float v2 = m_vx[i] * m_vx[i] + m_vy[i] * m_vy[i];
    if (v2 > limit2) {
      // Scales both parts alike, so the direction is kept and only the speed is cut to the limit.
      const float k = std::sqrt(limit2 / v2);
      m_vx[i] *= k;
      m_vy[i] *= k;
    }
    // Uses the velocity just updated, so this step's forces already act on the movement.
    m_x[i] += m_vx[i] * dt;
    m_y[i] += m_vy[i] * dt;
  }
  // Contacts come last because they must see the moved positions; the speeds they correct take
  // effect in the next step.
  CollideWithFixtures(dt);
}
