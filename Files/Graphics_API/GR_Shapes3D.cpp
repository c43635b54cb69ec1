// Textured 3D shapes tessellated into the primitive builder: block, cone,
// cylinder, ellipsoid, floor and wall.
#include <cmath>

#include "Files/Graphics/DrawState.h"
#include "Files/Graphics_API/GPUState.h"
#include "Files/Graphics_API/GR_PrimitiveBuilder.h"
#include "Files/Graphics_API/GR_VertexBatch.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr int kMaxSteps = 128;

// A shape draws with texture repeat on: the batch is flushed around it and
// the repeat setting put back afterwards.
class RepeatOn {
 public:
  // The flush comes before the change, so vertices batched earlier are still drawn with the old
  // repeat setting.
  RepeatOn() : saved_(GR_GetTexRepeat()) {
    GR_FlushBatch();
    GR_SetTexRepeat(true);
  }
  // The shape's own vertices have to be drawn while repeat is still on, hence the flush before the
  // restore.
  ~RepeatOn() {
    GR_FlushBatch();
    GR_SetTexRepeat(saved_);
  }
  RepeatOn(const RepeatOn&) = delete;
  RepeatOn& operator=(const RepeatOn&) = delete;

 private:
  bool saved_;
};

// cos and sin of j * 2 pi / steps for j = 0..steps, steps clamped to 3..128.
struct Ring {
  int steps;
  // One entry more than the steps: the last angle is a full turn, so a strip closes on its
  // starting point yet can carry its own texture coordinate there. With 4 steps the angles are 0,
  // 90, 180, 270 and 360 degrees.
  float c[kMaxSteps + 1], s[kMaxSteps + 1];
  explicit Ring(int requested) {
    // The upper limit keeps the loop inside the arrays; the lower one avoids a division by zero
    // and gives at least a triangle.
    steps = requested < 3 ? 3 : requested > kMaxSteps ? kMaxSteps : requested;
    for (int j = 0; j <= steps; ++j) {
      const float a = static_cast<float>(j) * 2.0f * kPi / static_cast<float>(steps);
      c[j] = std::cos(a);
      s[j] = std::sin(a);
    }
  }
};

// Centre and half extents of the box between two corners. A half extent is negative when the
// second value is the smaller, which mirrors the shape on that axis: x from 10 to 4 gives cx 7 and
// rx -3.
struct Box {
  float cx, cy, cz, rx, ry, rz;
  Box(float x1, float y1, float z1, float x2, float y2, float z2)
      : cx((x1 + x2) / 2), cy((y1 + y2) / 2), cz((z1 + z2) / 2), rx((x2 - x1) / 2), ry((y2 - y1) / 2),
        rz((z2 - z1) / 2) {}
};

// A fan closing a round shape at height z: the centre, then the rim from k =
// first to last (either way round), all with one normal and one texture
// coordinate.
void Cap(const Ring& r, const Box& b, float z, intptr_t texture, float nz, float v, bool upward) {
  GR_Prim_Begin(PR_TRIANGLEFAN, texture);
  GR_Prim_VertexNormalTexture(b.cx, b.cy, z, 0, 0, nz, 0, v);
  for (int i = 0; i <= r.steps; ++i) {
    // Walking the rim backwards turns the winding over, so the fan faces down to match a normal of
    // -1. The fan has steps + 2 vertices, the last repeating the first rim point.
    const int k = upward ? i : r.steps - i;
    GR_Prim_VertexNormalTexture(b.rx * r.c[k] + b.cx, b.ry * r.s[k] + b.cy, z, 0, 0, nz, 0, v);
  }
  GR_Prim_End();
}

}  // namespace

void GR_3D_DrawBlock(float x1, float y1, float z1, float x2, float y2, float z2, intptr_t texture, float hrepeat,
                     float vrepeat) {
  RepeatOn repeat;
  // Six faces of two triangles each: per vertex the box corner (0: the first
  // value, 1: the second, of x, y and z) and the texture corner.
  struct Corner {
    uint8_t x, y, z, u, v;
  };
  // With each second value larger than the first, the corner order of every face winds
  // counter-clockwise around its outward normal. Swapping one pair of coordinates reverses the
  // winding but leaves these normals as they are.
  static constexpr struct {
    float nx, ny, nz;
    Corner corners[6];
  } kFaces[6] = {
      {0, 0, -1, {{0, 0, 0, 0, 0}, {0, 1, 0, 0, 1}, {1, 1, 0, 1, 1}, {1, 1, 0, 1, 1}, {1, 0, 0, 1, 0}, {0, 0, 0, 0, 0}}},
      {0, 0, 1, {{0, 0, 1, 0, 0}, {1, 0, 1, 1, 0}, {1, 1, 1, 1, 1}, {1, 1, 1, 1, 1}, {0, 1, 1, 0, 1}, {0, 0, 1, 0, 0}}},
      {0, 1, 0, {{0, 1, 0, 0, 0}, {0, 1, 1, 0, 1}, {1, 1, 1, 1, 1}, {1, 1, 1, 1, 1}, {1, 1, 0, 1, 0}, {0, 1, 0, 0, 0}}},
      {1, 0, 0, {{1, 1, 0, 0, 0}, {1, 1, 1, 0, 1}, {1, 0, 1, 1, 1}, {1, 0, 1, 1, 1}, {1, 0, 0, 1, 0}, {1, 1, 0, 0, 0}}},
      {0, -1, 0, {{1, 0, 0, 0, 0}, {1, 0, 1, 0, 1}, {0, 0, 1, 1, 1}, {0, 0, 1, 1, 1}, {0, 0, 0, 1, 0}, {1, 0, 0, 0, 0}}},
      {-1, 0, 0, {{0, 0, 0, 0, 0}, {0, 0, 1, 0, 1}, {0, 1, 1, 1, 1}, {0, 1, 1, 1, 1}, {0, 1, 0, 1, 0}, {0, 0, 0, 0, 0}}},
  };
  // Corner digits index these pairs: {1, 1, 0, 1, 1} is the point (x2, y2, z1) with texture
  // coordinate (hrepeat, vrepeat).
  const float xs[2] = {x1, x2}, ys[2] = {y1, y2}, zs[2] = {z1, z2}, us[2] = {0, hrepeat}, vs[2] = {0, vrepeat};
  const uint32_t colour = g_DrawState.colour & ~1u;
  GR_Prim_Begin(PR_TRIANGLELIST, texture);
  for (const auto& face : kFaces)
    for (const Corner& c : face.corners)
      GR_Prim_PutVertex(xs[c.x], ys[c.y], zs[c.z], face.nx, face.ny, face.nz, colour, us[c.u], vs[c.v]);
  GR_Prim_End();
}

void GR_3D_DrawCone(float x1, float y1, float z1, float x2, float y2, float z2, intptr_t texture, float hrepeat,
                    float vrepeat, bool closed, int32_t steps) {
  RepeatOn repeat;
  const Ring r(steps);
  const Box b(x1, y1, z1, x2, y2, z2);
  GR_Prim_Begin(PR_TRIANGLESTRIP, texture);
  for (int k = 0; k <= r.steps; ++k) {
    const float u = static_cast<float>(k) * hrepeat / static_cast<float>(r.steps);
    // The tip is sent again at every step so that each side gets its own u there. It lies at z2
    // with v at vrepeat, and the rim at z1 with v at 0.
    GR_Prim_VertexNormalTexture(b.cx, b.cy, z2, 0, 0, 1, u, vrepeat);
    GR_Prim_VertexNormalTexture(b.rx * r.c[k] + b.cx, b.ry * r.s[k] + b.cy, z1, r.c[k], r.s[k], 0, u, 0);
  }
  GR_Prim_End();
  // The base is a separate fan because its vertices need a downward normal, while the same rim
  // points on the side have horizontal ones.
  if (closed) Cap(r, b, z1, texture, -1, 0, false);
}

void GR_3D_DrawCylinder(float x1, float y1, float z1, float x2, float y2, float z2, intptr_t texture, float hrepeat,
                        float vrepeat, bool closed, int32_t steps) {
  RepeatOn repeat;
  const Ring r(steps);
  const Box b(x1, y1, z1, x2, y2, z2);
  if (closed) Cap(r, b, z2, texture, 1, vrepeat, true);
  GR_Prim_Begin(PR_TRIANGLESTRIP, texture);
  for (int k = 0; k <= r.steps; ++k) {
    const float u = static_cast<float>(k) * hrepeat / static_cast<float>(r.steps);
    // Top and bottom share x and y, so each step adds one vertical edge to the strip. The normal
    // is the unit circle direction and does not depend on the radii.
    const float x = b.rx * r.c[k] + b.cx, y = b.ry * r.s[k] + b.cy;
    GR_Prim_VertexNormalTexture(x, y, z2, r.c[k], r.s[k], 0, u, vrepeat);
    GR_Prim_VertexNormalTexture(x, y, z1, r.c[k], r.s[k], 0, u, 0);
  }
  GR_Prim_End();
  if (closed) Cap(r, b, z1, texture, -1, 0, false);
}

void GR_3D_DrawEllipsoid(float x1, float y1, float z1, float x2, float y2, float z2, intptr_t texture, float hrepeat,
                         float vrepeat, int32_t steps) {
  RepeatOn repeat;
  const Ring r(steps);
  const Box b(x1, y1, z1, x2, y2, z2);
  // Half as many bands from pole to pole as steps around, rounded up: 24 steps give 12 bands, 5
  // give 3, and the minimum of 3 gives 2.
  const int rings = (r.steps + 1) / 2;
  for (int j = 0; j < rings; ++j) {
    // Angles run from the z2 pole (j = 0, cosine 1) down to the z1 pole. A band's lower angle is
    // computed just as the next band's upper one, so neighbouring strips meet without a gap.
    const float a0 = static_cast<float>(j) * kPi / static_cast<float>(rings);
    const float a1 = static_cast<float>(j + 1) * kPi / static_cast<float>(rings);
    const float s0 = std::sin(a0), c0 = std::cos(a0), s1 = std::sin(a1), c1 = std::cos(a1);
    const float v0 = vrepeat * static_cast<float>(j) / static_cast<float>(rings);
    const float v1 = vrepeat * static_cast<float>(j + 1) / static_cast<float>(rings);
    GR_Prim_Begin(PR_TRIANGLESTRIP, texture);
    for (int k = 0; k <= r.steps; ++k) {
      const float u = hrepeat * static_cast<float>(k) / static_cast<float>(r.steps);
      // Points on the unit sphere serve twice: scaled by the half extents they are positions, and
      // unscaled they are normals of length 1.
      const float nx0 = r.c[k] * s0, ny0 = r.s[k] * s0, nx1 = r.c[k] * s1, ny1 = r.s[k] * s1;
      GR_Prim_VertexNormalTexture(nx0 * b.rx + b.cx, ny0 * b.ry + b.cy, b.rz * c0 + b.cz, nx0, ny0, c0, u, v0);
      GR_Prim_VertexNormalTexture(nx1 * b.rx + b.cx, ny1 * b.ry + b.cy, b.rz * c1 + b.cz, nx1, ny1, c1, u, v1);
    }
    GR_Prim_End();
  }
}

void GR_3D_DrawFloor(float x1, float y1, float z1, float x2, float y2, float z2, intptr_t texture, float hrepeat,
                     float vrepeat) {
  const float dx = x2 - x1, dz = z2 - z1;
  const float m = std::sqrt(dx * dx + dz * dz);
  // With no extent in x and z there is no direction to take a normal from, and dividing by m would
  // fail. Returning before RepeatOn also saves the two flushes.
  if (m == 0) return;
  RepeatOn repeat;
  // The x-z direction turned by a quarter and scaled to length 1. For dx 3 and dz 4, m is 5 and
  // the normal is (-0.8, 0, 0.6); the y values play no part.
  const float nx = -dz / m, nz = dx / m;
  GR_Prim_Begin(PR_TRIANGLEFAN, texture);
  GR_Prim_VertexNormalTexture(x1, y1, z1, nx, 0, nz, 0, 0);
  GR_Prim_VertexNormalTexture(x1, y2, z1, nx, 0, nz, 0, vrepeat);
  GR_Prim_VertexNormalTexture(x2, y2, z2, nx, 0, nz, hrepeat, vrepeat);
  GR_Prim_VertexNormalTexture(x2, y1, z2, nx, 0, nz, hrepeat, 0);
  GR_Prim_End();
}

void GR_3D_DrawWall(float x1, float y1, float z1, float x2, float y2, float z2, intptr_t texture, float hrepeat,
                    float vrepeat) {
  const float dx = x2 - x1, dy = y2 - y1;
  const float m = std::sqrt(dx * dx + dy * dy);
  // A wall without length in x and y draws nothing, even if z1 and z2 differ.
  if (m == 0) return;
  RepeatOn repeat;
  // Perpendicular to the wall's line in the x-y plane: dx 3 and dy 4 give (0.8, -0.6, 0).
  const float nx = dy / m, ny = -dx / m;
  GR_Prim_Begin(PR_TRIANGLEFAN, texture);
  GR_Prim_VertexNormalTexture(x1, y1, z1, nx, ny, 0, 0, 0);
  GR_Prim_VertexNormalTexture(x2, y2, z1, nx, ny, 0, hrepeat, 0);
  GR_Prim_VertexNormalTexture(x2, y2, z2, nx, ny, 0, hrepeat, vrepeat);
  GR_Prim_VertexNormalTexture(x1, y1, z2, nx, ny, 0, 0, vrepeat);
  GR_Prim_End();
}
