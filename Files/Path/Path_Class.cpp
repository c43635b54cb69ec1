/*
 * Holds an editable list of path points and derives from it a second, computed list that carries
 * the running length at each entry. Edits change the points or settings and then call Recompute,
 * which rebuilds the computed list as straight segments or as a subdivided curve and measures it.
 * Position queries and drawing read only that computed list, so a change that skips Recompute
 * would not show in them. A position is asked for as a fraction from 0 to 1 of the total length,
 * and drawing samples such positions at even steps.
 */
#include "Files/Path/Path_Class.h"
#include "Platform/ByteRead.h"

#include <cmath>
#include <cstring>

#include "Files/Graphics/DrawState.h"
#include "Files/Graphics_API/GR_Matrices.h"
#include "Files/Graphics_API/GR_VertexBatch.h"
#include "Platform/MemoryManager.h"

namespace {

// What GetPoint hands out for a bad index, so its callers always get a pointer they can read.
const PathPoint kNoPoint = {0.0f, 0.0f, 1.0f};

uint32_t ReadU32(const uint8_t* p) { return Bytes_U32(p); }

float ReadF32(const uint8_t* p) { return Bytes_F32(p); }

// The length stays 0 here; ComputeLengths fills it in once the list is complete.
PathComputedPoint FromPoint(const PathPoint& p) { return {p.x, p.y, p.speed, 0.0f}; }

PathComputedPoint Half(const PathComputedPoint& a, const PathComputedPoint& b) {
  return {(a.x + b.x) / 2.0f, (a.y + b.y) / 2.0f, (a.speed + b.speed) / 2.0f, 0.0f};
}

}  // namespace

CPath::~CPath() {
  MEM_FREE(m_points);
  MEM_FREE(m_computed);
}

// Sets the capacity exactly, so it can shrink the array too. It leaves m_count alone, so a caller
// that reserves less than the current count must set the count itself.
bool CPath::ReservePoints(int32_t capacity) {
  if (capacity <= 0) capacity = 0;
  if (capacity == m_pointCapacity) return true;
  if (capacity == 0) {
    MEM_FREE(m_points);
    m_points = nullptr;
    m_pointCapacity = 0;
    return true;
  }
  auto* p = static_cast<PathPoint*>(MEM_REALLOC(m_points, sizeof(PathPoint) * size_t(capacity)));
  // The members change only after success, so a failed call leaves pointer and capacity as they
  // were.
  if (!p) return false;
  m_points = p;
  m_pointCapacity = capacity;
  return true;
}

bool CPath::LoadFromChunk(const uint8_t* record, uint64_t available) {
  // The header takes 20 bytes, with kind at 4, closed at 8, precision at 12 and the point count at
  // 16. Points of 12 bytes each follow.
  if (available < 20) return false;
  const uint32_t count = ReadU32(record + 16);
  // The first test keeps the count and its byte size within 31 bits; the second needs the length
  // check above, or the subtraction would wrap. A record of 56 bytes has room for 3 points.
  if (count > 0x7FFFFFFFu / 12 || uint64_t(count) * 12 > available - 20) return false;
  // Reserving before the first field is written means a false return leaves the path's points and
  // settings unchanged.
  if (!ReservePoints(int32_t(count))) return false;
  m_kind = int32_t(ReadU32(record + 4));
  m_closed = ReadU32(record + 8) != 0 ? 1 : 0;
  m_precision = int32_t(ReadU32(record + 12));
  m_count = int32_t(count);
  const uint8_t* p = record + 20;
  for (int32_t i = 0; i < m_count; ++i, p += 12) m_points[i] = {ReadF32(p), ReadF32(p + 4), ReadF32(p + 8)};
  Recompute();
  return true;
}

int32_t CPath::AddPoint(float x, float y, float speed) {
  InsertPoint(m_count, x, y, speed);
  return m_count - 1;
}

void CPath::InsertPoint(int32_t i, float x, float y, float speed) {
  // An index equal to the count is allowed and appends.
  if (i < 0 || i > m_count) return;
  // Reserves five places from the current count, so a run of inserts does not reallocate each
  // time.
  if (m_count >= m_pointCapacity && !ReservePoints(m_count + 5)) return;
  // The ranges overlap, hence memmove. Inserting at 1 among 4 points shifts 3 of them; appending
  // shifts none.
  std::memmove(m_points + i + 1, m_points + i, sizeof(PathPoint) * size_t(m_count - i));
  m_points[i] = {x, y, speed};
  ++m_count;
  Recompute();
}

void CPath::ChangePoint(int32_t i, float x, float y, float speed) {
  if (i < 0 || i >= m_count) return;
  m_points[i] = {x, y, speed};
  Recompute();
}

void CPath::DeletePoint(int32_t i) {
  if (i < 0 || i >= m_count) return;
  std::memmove(m_points + i, m_points + i + 1, sizeof(PathPoint) * size_t(m_count - i - 1));
  --m_count;
  Recompute();
}

void CPath::Clear() {
  // The arrays stay allocated for reuse, and kind, closed and precision are kept.
  m_count = 0;
  m_computedCount = 0;
  m_length = 0.0f;
  Recompute();
}

void CPath::Append(const CPath* other) {
  if (!other || other->m_count == 0) return;
  const int32_t added = other->m_count;
  // Added in 64 bits so the sum cannot overflow, and limited so the array's byte size fits in 31
  // bits.
  if (int64_t(m_count) + added > 0x7FFFFFFF / int32_t(sizeof(PathPoint))) return;
  // `other` may be this path: its points are read after the reallocation.
  if (!ReservePoints(m_count + added)) return;
  std::memmove(m_points + m_count, other->m_points, sizeof(PathPoint) * size_t(added));
  m_count += added;
  Recompute();
}

void CPath::Assign(const CPath* other) {
  if (!other || other == this) return;
  // Done before any setting is copied, so a failure leaves this path as it was.
  if (!ReservePoints(other->m_count)) return;
  m_kind = other->m_kind;
  m_closed = other->m_closed;
  m_precision = other->m_precision;
  m_count = other->m_count;
  // An empty path may have a null array, which memcpy must not be given even for zero bytes.
  if (m_count > 0) std::memcpy(m_points, other->m_points, sizeof(PathPoint) * size_t(m_count));
  Recompute();
}

void CPath::SetKind(int32_t kind) {
  // The unsigned cast lets one test catch negatives too: -1 becomes a huge number and so turns
  // into 0.
  m_kind = uint32_t(kind) > 1 ? 0 : kind;
  Recompute();
}

void CPath::SetClosed(bool closed) {
  m_closed = closed ? 1 : 0;
  Recompute();
}

void CPath::SetPrecision(int32_t precision) {
  m_precision = precision < 0 ? 0 : (precision > 8 ? 8 : precision);
  Recompute();
}

void CPath::Shift(float dx, float dy) {
  for (int32_t i = 0; i < m_count; ++i) {
    m_points[i].x += dx;
    m_points[i].y += dy;
  }
  Recompute();
}

// Moves each point so that the centre is the origin, applies the change and moves it back. The
// callback is a plain function pointer, so its lambdas cannot capture and take their numbers
// through args.
void CPath::TransformAboutCentre(void (*change)(PathPoint& p, const float* args), const float* args) {
  if (m_count > 0) {
    float minX = m_points[0].x, maxX = m_points[0].x, minY = m_points[0].y, maxY = m_points[0].y;
    for (int32_t i = 1; i < m_count; ++i) {
      minX = std::fmin(minX, m_points[i].x);
      maxX = std::fmax(maxX, m_points[i].x);
      minY = std::fmin(minY, m_points[i].y);
      maxY = std::fmax(maxY, m_points[i].y);
    }
    // The centre of the bounding box, not the average of the points: (0,0), (10,0) and (10,4) give
    // (5,2).
    const float cx = (minX + maxX) / 2.0f, cy = (minY + maxY) / 2.0f;
    for (int32_t i = 0; i < m_count; ++i) {
      PathPoint& p = m_points[i];
      p.x -= cx;
      p.y -= cy;
      change(p, args);
      p.x += cx;
      p.y += cy;
    }
  }
  Recompute();
}

void CPath::Mirror() {
  // With the centre at x = 5, a point at 0 becomes -5, then 5, and ends at 10.
  TransformAboutCentre([](PathPoint& p, const float*) { p.x = -p.x; }, nullptr);
}

void CPath::Flip() {
  TransformAboutCentre([](PathPoint& p, const float*) { p.y = -p.y; }, nullptr);
}

void CPath::Rotate(float degrees) {
  const float r = degrees * 3.1415927f / 180.0f;
  const float args[2] = {std::cos(r), std::sin(r)};
  TransformAboutCentre(
      [](PathPoint& p, const float* a) {
        // Both results are worked out before either is stored, since y needs the old x. At 90
        // degrees (1,0) becomes (0,-1), which is counterclockwise where y points down.
        const float x = p.x * a[0] + p.y * a[1];
        const float y = p.y * a[0] - p.x * a[1];
        p.x = x;
        p.y = y;
      },
      args);
}

void CPath::Rescale(float sx, float sy) {
  const float args[2] = {sx, sy};
  TransformAboutCentre(
      [](PathPoint& p, const float* a) {
        p.x *= a[0];
        p.y *= a[1];
      },
      args);
}

void CPath::Reverse() {
  if (m_count >= 2) {
    // Whole points are swapped, so each speed travels with its position; with an odd count the
    // middle one stays.
    for (int32_t i = 0, j = m_count - 1; i < j; ++i, --j) {
      const PathPoint t = m_points[i];
      m_points[i] = m_points[j];
      m_points[j] = t;
    }
  }
  Recompute();
}

const PathPoint* CPath::GetPoint(int32_t i) const {
  if (i < 0 || i >= m_count) return &kNoPoint;
  // Points into the path's own array, so it may dangle after an edit that reallocates.
  return &m_points[i];
}

// ---------------------------------------------------------------------------
// The computed list.

void CPath::PushComputed(PathComputedPoint p) {
  if (m_computedCount >= m_computedCapacity) {
    const int32_t capacity = m_computedCount + 10;
    auto* q = static_cast<PathComputedPoint*>(MEM_REALLOC(m_computed, sizeof(PathComputedPoint) * size_t(capacity)));
    if (!q) return;
    m_computed = q;
    m_computedCapacity = capacity;
  }
  m_computed[m_computedCount++] = p;
}

void CPath::Recompute() {
  // Only the count is reset; the array keeps its capacity for the next rebuild. Lengths come last
  // because they need the finished list.
  m_computedCount = 0;
  if (m_kind == 1) ComputeSmooth();
  else ComputeStraight();
  ComputeLengths();
}

void CPath::ComputeStraight() {
  for (int32_t i = 0; i < m_count; ++i) PushComputed(FromPoint(m_points[i]));
  // Repeats the first point, so the closing segment counts in the length: 3 points give 4 entries.
  if (m_closed && m_count > 0) PushComputed(FromPoint(m_points[0]));
}

void CPath::ComputeSmooth() {
  const int32_t n = m_count;
  if (n == 0) return;
  // The curves run between midpoints of the segments, so an open path needs its real end points
  // added, here and after the loop.
  if (!m_closed) PushComputed(FromPoint(m_points[0]));
  // A precision read from a data file is kept as it stands, but curves are
  // never split deeper than the run-time limit of 8: a larger depth over far
  // apart points would make up to 2^depth points per curve.
  const int depth = m_precision > 8 ? 8 : m_precision;
  // A closed path has a curve for each point, an open one only for its inner points: with 5
  // points, i runs from 1 to 3. With 1 or 2 points the open loop does not run.
  const int32_t last = m_closed ? n : n - 2;
  for (int32_t i = 1; i <= last; ++i) {
    // The remainder wraps round a closed path: with 4 points and i = 4 the three are points 3, 0
    // and 1.
    const PathComputedPoint prev = FromPoint(m_points[(i - 1) % n]);
    const PathComputedPoint cur = FromPoint(m_points[i % n]);
    const PathComputedPoint next = FromPoint(m_points[(i + 1) % n]);
    // The current point only pulls the curve towards itself. Neighbouring curves meet at a shared
    // midpoint in the same direction, so the joint has no corner.
    Subdivide(depth, Half(prev, cur), cur, Half(cur, next));
  }
  if (m_closed) {
    // With precision 0 no curve adds a point and the list stays empty.
    if (m_computedCount > 0) PushComputed(m_computed[0]);
  } else {
    PushComputed(FromPoint(m_points[n - 1]));
  }
}

void CPath::Subdivide(int depth, const PathComputedPoint& s, const PathComputedPoint& k, const PathComputedPoint& e) {
  if (depth <= 0) return;
  // The middle of the quadratic curve from s to e with control point k: (0,0), (10,0) and (10,10)
  // give (7.5,2.5).
  const PathComputedPoint m = {(s.x + 2.0f * k.x + e.x) / 4.0f, (s.y + 2.0f * k.y + e.y) / 4.0f,
                               (s.speed + 2.0f * k.speed + e.speed) / 4.0f, 0.0f};
  const float lx = k.x - s.x, ly = k.y - s.y;
  // A half is split further only while its end is more than 4 units from the control point;
  // comparing squares with 16 spares the root.
  if (lx * lx + ly * ly > 16.0f) Subdivide(depth - 1, s, Half(s, k), m);
  // Pushed between the two halves so that entries come out in path order.
  PushComputed(m);
  const float rx = k.x - e.x, ry = k.y - e.y;
  if (rx * rx + ry * ry > 16.0f) Subdivide(depth - 1, m, Half(k, e), e);
}

void CPath::ComputeLengths() {
  if (m_computedCount == 0) {
    m_length = 0.0f;
    return;
  }
  // Each entry stores the distance from the start: (0,0), (3,4) and (3,10) get 0, 5 and 11.
  float sum = 0.0f;
  m_computed[0].length = 0.0f;
  for (int32_t k = 1; k < m_computedCount; ++k) {
    const float dx = m_computed[k].x - m_computed[k - 1].x;
    const float dy = m_computed[k].y - m_computed[k - 1].y;
    const float squares = dx * dx + dy * dy;
    sum += static_cast<float>(std::sqrt(static_cast<double>(squares)));
    m_computed[k].length = sum;
  }
  m_length = m_computed[m_computedCount - 1].length;
}

// ---------------------------------------------------------------------------
// Positions.

void CPath::GetPosition(float t, float* x, float* y, float* speed) const {
  const int32_t m = m_computedCount;
  if (m == 0) {
    *x = 0.0f;
    *y = 0.0f;
    *speed = 100.0f;
    return;
  }
  if (t < 0.0f) t = 0.0f;
  if (t > 1.0f) t = 1.0f;
  const PathComputedPoint* pick = nullptr;
  // These cases need no interpolation, and a list of one entry has no second one to read below.
  if (m == 1 || m_length == 0.0f || t == 0.0f) pick = &m_computed[0];
  else if (t == 1.0f) pick = &m_computed[m - 1];
  if (pick) {
    *x = pick->x;
    *y = pick->y;
    *speed = pick->speed;
    return;
  }
  // With stored lengths 0, 5 and 11, t = 0.5 gives d = 5.5, which picks the second segment and a
  // fraction of 0.5 / 6 along it.
  const float d = m_length * t;
  int32_t j = 0;
  // The search stops at the last segment, so entry j + 1 exists.
  if (m > 2) {
    while (j + 1 < m - 1 && d >= m_computed[j + 1].length) ++j;
  }
  const PathComputedPoint& a = m_computed[j];
  const PathComputedPoint& b = m_computed[j + 1];
  const float span = b.length - a.length;
  // Two entries at the same spot would otherwise cause a division by zero.
  if (span == 0.0f) {
    *x = a.x;
    *y = a.y;
    *speed = a.speed;
    return;
  }
  const float f = (d - a.length) / span;
  *x = a.x + (b.x - a.x) * f;
  *y = a.y + (b.y - a.y) * f;
  *speed = a.speed + (b.speed - a.speed) * f;
}

float CPath::GetX(float t) const {
  float x, y, s;
  GetPosition(t, &x, &y, &s);
  return x;
}

float CPath::GetY(float t) const {
  float x, y, s;
  GetPosition(t, &x, &y, &s);
  return y;
}

float CPath::GetSpeed(float t) const {
  float x, y, s;
  GetPosition(t, &x, &y, &s);
  return s;
}

// ---------------------------------------------------------------------------
// Drawing.

int32_t CPath::DrawPositions(float x, float y, bool absolute, float* xy, int32_t max) const {
  // In absolute mode x and y are added to the path's coordinates; otherwise the offset is chosen
  // so that the path starts at (x, y).
  float ox = x, oy = y;
  if (!absolute) {
    float sx, sy, ss;
    GetPosition(0.0f, &sx, &sy, &ss);
    ox = x - sx;
    oy = y - sy;
  }
  // About one sample for every 4 units of length: 100 gives 25. A length that rounds to 0 samples
  // draws nothing.
  const double v = std::nearbyint(static_cast<double>(m_length * 0.25f));
  if (v <= 0.0) return 0;
  // Leaves room for the extra sample of a closed path within 32 bits.
  if (v > 0x7FFFFFFE) return 0;
  const int32_t count = static_cast<int32_t>(v) + (m_closed ? 1 : 0);
  const float step = 1.0f / static_cast<float>(count);
  float t = 0.0f;
  for (int32_t k = 0; k < count && k < max; ++k) {
    float px, py, ps;
    GetPosition(t, &px, &py, &ps);
    xy[2 * k] = px + ox;
    xy[2 * k + 1] = py + oy;
    t += step;
  }
  // The full number of samples, even when max allowed fewer to be written.
  return count;
}

void CPath::Draw(float x, float y, bool absolute) const {
  // With max 0 nothing is written, so the null buffer is fine; this call only finds the size to
  // allocate.
  const int32_t count = DrawPositions(x, y, absolute, nullptr, 0);
  if (count <= 0) return;
  auto* xy = static_cast<float*>(MEM_ALLOC(sizeof(float) * 2 * size_t(count)));
  if (!xy) return;
  DrawPositions(x, y, absolute, xy, count);
  // An untextured line strip at the current 2D depth in the draw colour.
  if (auto* v = static_cast<GR_Vertex16*>(GR_AllocVerts(PR_LINESTRIP, nullptr, 16, count))) {
    const float z = g_GRView.depth2D;
    const uint32_t colour = Draw_GetColour();
    for (int32_t k = 0; k < count; ++k) v[k] = GR_Vertex16{xy[2 * k], xy[2 * k + 1], z, colour};
  }
  // Reached whether or not vertices were handed out, so the buffer is released either way.
  MEM_FREE(xy);
}
