// The physics_particle_* built-in functions: particles, groups, their data
// and drawing, and the particle system's settings. Every row needs the room's
// world.
#include <box2d/box2d.h>

#include <cmath>
#include <algorithm>
#include <climits>
#include <cstdlib>

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Function/Function_Physics.h"
#include "Files/Graphics/DrawState.h"
#include "Files/Physics/PhysicsCheck.h"
#include "Files/Physics/PhysicsParticles.h"
#include "Files/Physics/PhysicsWorld_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Support/Support_DsList.h"
#include "Files/Support/Support_DsPools.h"

namespace {

// Turns script calls into operations on the particle system of the current room's world. Handlers
// look up the world first, convert pixels to metres and degrees to radians, then call the particle
// system, write its fields or ask the world to draw. A group is built over several calls: begin,
// shape and point calls fill one pending definition held by the particle system, and the end call
// checks it and creates the group. Group statistics convert the other way, back to pixels and
// degrees. The table at the end ties script names to handlers, and the function after it registers
// them.
constexpr float kDegToRad = 3.14159265358979323846f / 180.0f;
constexpr float kRadToDeg = 180.0f / 3.14159265358979323846f;

float Real(RValue* args, int i) { return Arg_GetFloat(args, i); }

// Colour bytes from 0xBBGGRR and an alpha from 0 to 1.
void ColourBytes(int32_t colour, float alpha, uint8_t out[4]) {
  // The lowest byte comes out first, so 0xFF8040 gives out[0] = 0x40, out[1] = 0x80 and out[2] =
  // 0xFF. Masking each shifted value drops whatever lies above the low 24 bits, including the sign
  // bits of a negative colour.
  out[0] = static_cast<uint8_t>(colour & 0xFF);
  out[1] = static_cast<uint8_t>((colour >> 8) & 0xFF);
  out[2] = static_cast<uint8_t>((colour >> 16) & 0xFF);
  out[3] = static_cast<uint8_t>(Colour_AlphaByte(alpha));
}

// Looks up a buffer and reports an error when there is none. The null is still returned, so a
// caller has to test it before writing; the data built-ins do so and simply leave their result at
// -1.
IBuffer* NeedBuffer(int32_t index) {
  IBuffer* b = Buffer_Get(index);
  if (!b) Error_Report("Illegal Buffer Index");
  return b;
}

// The world (reported under the message name) and its particle system.
#define NEED_SYSTEM(name)                        \
  CPhysicsWorld* w = Physics_WorldFor(name);     \
  if (!w) return;                                \
  PhysicsParticleSystem& ps = *w->Particles();   \
  const float s = w->m_pixelsToMetres;           \
  (void)s;                                       \
  (void)ps;

TESSARO_BUILTIN(F_ParticleCreate) {
  // The failure value has to be stored before NEED_SYSTEM, because that macro contains a return
  // that leaves this function when the room has no world. The same order recurs in the other
  // built-ins here that return a value.
  RValue_SetReal(result, -1.0);
  NEED_SYSTEM("physics_particle_create");
  uint8_t colour[4];
  ColourBytes(Arg_GetInt32(args, 5), Real(args, 6), colour);
  // Arguments 1 to 4 are in pixels and are multiplied by s; with s at 0.1, an x of 50 becomes 5
  // metres. Arguments 0 and 7 are integers and go through unscaled.
  RValue_SetReal(result, ps.Create(Arg_GetUint32(args, 0), Real(args, 1) * s, Real(args, 2) * s, Real(args, 3) * s,
                                   Real(args, 4) * s, colour, Arg_GetInt32(args, 7)));
}

TESSARO_BUILTIN(F_ParticleDelete) {
  NEED_SYSTEM("physics_particle_delete");
  ps.Destroy(Arg_GetInt32(args, 0));
}

TESSARO_BUILTIN(F_ParticleDeleteRegionCircle) {
  NEED_SYSTEM("physics_particle_delete_region_circle");
  // The shape keeps its default centre at the local origin. The position is passed separately to
  // DestroyInShape, so setting a centre on the circle as well would count the offset twice.
  b2CircleShape circle;
  circle.m_radius = Real(args, 2) * s;
  ps.DestroyInShape(circle, Real(args, 0) * s, Real(args, 1) * s);
}

TESSARO_BUILTIN(F_ParticleDeleteRegionBox) {
  NEED_SYSTEM("physics_particle_delete_region_box");
  b2PolygonShape box;
  // Box2D's SetAsBox takes half extents, so arguments 2 and 3 are half the width and half the
  // height: a value of 10 covers 20 pixels, centred on the position given below.
  box.SetAsBox(Real(args, 2) * s, Real(args, 3) * s);
  ps.DestroyInShape(box, Real(args, 0) * s, Real(args, 1) * s);
}

TESSARO_BUILTIN(F_ParticleDeleteRegionPoly) {
  NEED_SYSTEM("physics_particle_delete_region_poly");
  CDS_List* list = DsList_Get(Arg_GetInt32(args, 0));
  if (!list) return;
  const int32_t n = list->Size();
  if (n < 1) return;
  // The list holds x and y alternately. A leftover odd entry is ignored and points past the eighth
  // are dropped, so 7 entries give 3 points and 20 entries give 8. The cap also keeps the loops
  // within xy[16] and v[8].
  const int32_t points = std::min(n / 2, 8);
  float xy[16];
  for (int32_t i = 0; i < 2 * points; i++) xy[i] = static_cast<float>(RValue_ToReal(list->GetItem(i))) * s;
  // The points are checked before they reach b2PolygonShape::Set, which asserts on an unsuitable
  // vertex count instead of returning an error.
  if (!Physics_CheckPolygonPoints(xy, points)) return;
  b2Vec2 v[8];
  for (int32_t i = 0; i < points; i++) v[i].Set(xy[2 * i], xy[2 * i + 1]);
  b2PolygonShape polygon;
  polygon.Set(v, points);
  // The vertices are already in world coordinates, so the shape is placed at the origin, unlike
  // the circle and box, which are moved to their position.
  ps.DestroyInShape(polygon, 0, 0);
}

TESSARO_BUILTIN(F_ParticleSetFlags) {
  NEED_SYSTEM("physics_particle_set_flags");
  const int32_t i = Arg_GetInt32(args, 0);
  // The new value replaces the old flags instead of being merged with them. The index goes
  // straight into m_flags, so one that is negative or not below Count() is ignored without a
  // message.
  if (i >= 0 && i < ps.Count()) ps.m_flags[static_cast<size_t>(i)] = Arg_GetUint32(args, 1);
}

TESSARO_BUILTIN(F_ParticleSetCategoryFlags) {
  NEED_SYSTEM("physics_particle_set_category_flags");
  const int32_t category = Arg_GetInt32(args, 0);
  const uint32_t flags = Arg_GetUint32(args, 1);
  // Category 0 acts as a wildcard that matches each particle, whatever its user data. Any other
  // value selects the particles whose user data equals it, and their flags are overwritten.
  for (int32_t i = 0; i < ps.Count(); i++)
    if (category == 0 || ps.m_userData[static_cast<size_t>(i)] == category) ps.m_flags[static_cast<size_t>(i)] = flags;
}

TESSARO_BUILTIN(F_ParticleDraw) {
  NEED_SYSTEM("physics_particles_draw");
  const int32_t sprite = Arg_GetInt32(args, 2);
  // Without sprite data the call ends quietly, before the world is asked to draw.
  if (!Sprite_Data(sprite)) return;
  w->DrawParticles(Arg_GetUint32(args, 0), Arg_GetInt32(args, 1), sprite, Arg_GetInt32(args, 3));
}

TESSARO_BUILTIN(F_ParticleDrawExt) {
  NEED_SYSTEM("physics_particles_draw");
  const int32_t sprite = Arg_GetInt32(args, 2);
  if (!Sprite_Data(sprite)) return;
  // The angle in argument 6 is the only value that changes unit here; the other real arguments are
  // passed on as the script gave them.
  w->DrawParticlesExt(Arg_GetUint32(args, 0), Arg_GetInt32(args, 1), sprite, Arg_GetInt32(args, 3), Real(args, 4),
                      Real(args, 5), Real(args, 6) * kDegToRad, Arg_GetInt32(args, 7), Real(args, 8));
}

TESSARO_BUILTIN(F_ParticleCount) {
  RValue_SetReal(result, -1.0);
  NEED_SYSTEM("physics_particle_count");
  // An existing world with no particles gives 0, which a script can tell apart from the -1 of a
  // room without a world.
  RValue_SetReal(result, ps.Count());
}

TESSARO_BUILTIN(F_ParticleGetData) {
  RValue_SetReal(result, -1.0);
  NEED_SYSTEM("physics_particle_data");
  // The last two arguments are a half-open particle range, here the whole system. The data goes
  // into the buffer only; the script's result stays -1 even when the write takes place.
  if (IBuffer* b = NeedBuffer(Arg_GetInt32(args, 0))) ps.WriteData(b, Arg_GetUint32(args, 1), 0, ps.Count());
}

TESSARO_BUILTIN(F_ParticleGetDataParticle) {
  RValue_SetReal(result, -1.0);
  NEED_SYSTEM("physics_particle_get_data_particle");
  const int32_t i = Arg_GetInt32(args, 0);
  // The buffer is looked up first, so a bad buffer index is reported whatever the particle index
  // is. The test against INT32_MAX keeps i + 1, the exclusive end of a one-particle range, from
  // overflowing.
  if (IBuffer* b = NeedBuffer(Arg_GetInt32(args, 1)))
    if (i < INT32_MAX) ps.WriteData(b, Arg_GetUint32(args, 2), i, i + 1);
}

// ---------------------------------------------------------------------------
// Groups

TESSARO_BUILTIN(F_GroupBegin) {
  NEED_SYSTEM("physics_particle_group_begin");
  // Begin fills the shared pending definition but leaves its shape, radius, half sizes and points
  // alone. Those come from the shape calls, and values from an earlier shape call stay in place
  // until another one replaces them.
  PhysicsParticleGroupDef& d = ps.m_pending;
  d.flags = Arg_GetUint32(args, 0);
  d.groupFlags = Arg_GetUint32(args, 1);
  d.x = Real(args, 2) * s;
  d.y = Real(args, 3) * s;
  // The angle is negated as well as converted, so 90 degrees is stored as about -1.571 radians.
  // The angular velocity below is converted with its sign kept.
  d.angle = -Real(args, 4) * kDegToRad;
  d.vx = Real(args, 5) * s;
  d.vy = Real(args, 6) * s;
  d.angularVelocity = Real(args, 7) * kDegToRad;
  ColourBytes(Arg_GetInt32(args, 8), Real(args, 9), d.colour);
  d.strength = Real(args, 10);
  d.userData = Arg_GetInt32(args, 11);
}

TESSARO_BUILTIN(F_GroupCircle) {
  NEED_SYSTEM("physics_particle_group_circle");
  ps.m_pending.shape = PhysicsParticleGroupDef::kCircle;
  // Taking the absolute value makes a negative radius act like a positive one: -16 at a scale of
  // 0.1 gives 1.6 metres.
  ps.m_pending.radius = std::fabs(Real(args, 0) * s);
}

TESSARO_BUILTIN(F_GroupBox) {
  NEED_SYSTEM("physics_particle_group_box");
  float hw = Real(args, 0), hh = Real(args, 1);
  // A half size of exactly zero becomes one pixel, replaced before scaling so that the stored
  // value is 1 * s. This prevents a box with no width or no height.
  if (hw == 0.0f) hw = 1.0f;
  if (hh == 0.0f) hh = 1.0f;
  ps.m_pending.shape = PhysicsParticleGroupDef::kBox;
  ps.m_pending.halfWidth = hw * s;
  ps.m_pending.halfHeight = hh * s;
}

TESSARO_BUILTIN(F_GroupPolygon) {
  NEED_SYSTEM("physics_particle_group_polygon");
  ps.m_pending.shape = PhysicsParticleGroupDef::kPolygon;
  // Choosing the polygon shape empties the point list, so this call must come before the points
  // are added. Calling it again starts the outline afresh.
  ps.m_pending.pointCount = 0;
}

TESSARO_BUILTIN(F_GroupAddPoint) {
  NEED_SYSTEM("physics_particle_group_add_point");
  PhysicsParticleGroupDef& d = ps.m_pending;
  // Points count only while the pending shape is a polygon, and the ninth and later ones are
  // dropped silently. The limit keeps pointCount a valid index into the points array.
  if (d.shape != PhysicsParticleGroupDef::kPolygon || d.pointCount >= 8) return;
  d.points[d.pointCount][0] = Real(args, 0) * s;
  d.points[d.pointCount][1] = Real(args, 1) * s;
  d.pointCount++;
}

TESSARO_BUILTIN(F_GroupEnd) {
  RValue_SetReal(result, -1.0);
  NEED_SYSTEM("physics_particle_group_end");
  const PhysicsParticleGroupDef& d = ps.m_pending;
  // Catches NaN and infinity in the placement and the sizes before anything is created. The sizes
  // are tested whichever shape is pending, so a non-finite radius blocks a box group too.
  const bool sane = std::isfinite(d.x) && std::isfinite(d.y) && std::isfinite(d.angle) && std::isfinite(d.radius) &&
                    std::isfinite(d.halfWidth) && std::isfinite(d.halfHeight);
  if (!Physics_Require(sane, "IsValid()")) return;
  // The outline is checked only for polygons, since pointCount may be left over from an earlier
  // outline when another shape is pending. The two-column array is passed as flat x, y pairs, the
  // layout the region delete uses too.
  if (d.shape == PhysicsParticleGroupDef::kPolygon && !Physics_CheckPolygonPoints(&d.points[0][0], d.pointCount))
    return;
  // Reached only when the checks have passed; on the earlier returns the script gets the -1 stored
  // at the top.
  RValue_SetReal(result, ps.CreateGroup(d));
}

TESSARO_BUILTIN(F_GroupJoin) {
  NEED_SYSTEM("physics_particle_group_join");
  ps.JoinGroups(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1));
}

TESSARO_BUILTIN(F_GroupDelete) {
  NEED_SYSTEM("physics_particle_group_delete");
  ps.DestroyGroup(Arg_GetInt32(args, 0));
}

TESSARO_BUILTIN(F_GroupGetData) {
  RValue_SetReal(result, -1.0);
  NEED_SYSTEM("physics_particle_group_get_data");
  const PhysicsParticleGroup* g = ps.Group(Arg_GetInt32(args, 0));
  IBuffer* b = NeedBuffer(Arg_GetInt32(args, 1));
  // A group's particles occupy consecutive indices, so first and count describe it fully: first 40
  // with count 10 writes particles 40 to 49. An unknown group writes nothing, but a bad buffer has
  // still been reported above.
  if (b && g) ps.WriteData(b, Arg_GetUint32(args, 2), g->first, g->first + g->count);
}

TESSARO_BUILTIN(F_GroupSetFlags) {
  NEED_SYSTEM("physics_particle_set_group_flags");
  if (PhysicsParticleGroup* g = ps.Group(Arg_GetInt32(args, 0))) g->groupFlags = Arg_GetUint32(args, 1);
}

// A statistic of a group: -1 without world, 0 for an empty number.
template <typename F>
void GroupStat(RValue* result, RValue* args, const char* name, F value) {
  // Works by the same store-then-return order as the built-ins above, with the lookup written out
  // instead of using NEED_SYSTEM. The passed function computes the statistic and gets the scale so
  // that it can convert metres to pixels itself.
  RValue_SetReal(result, -1.0);
  CPhysicsWorld* w = Physics_WorldFor(name);
  if (!w) return;
  PhysicsParticleSystem& ps = *w->Particles();
  const PhysicsParticleGroup* g = ps.Group(Arg_GetInt32(args, 0));
  RValue_SetReal(result, g ? static_cast<double>(value(ps, *g, w->m_pixelsToMetres)) : 0.0);
}

using PS = const PhysicsParticleSystem;
using PG = const PhysicsParticleGroup;
// The lambda body is taken as variadic arguments because it may contain commas, as in "float x,
// y", which would otherwise split it into separate macro arguments. The macro supplies the final
// semicolon, so the bodies leave it off.
#define GROUP_STAT(fn, name, ...) \
  TESSARO_BUILTIN(fn) { GroupStat(result, args, name, [](PS& ps, PG& g, float s) -> float { __VA_ARGS__; }); }
// Positions and linear velocities are divided by s to give pixels, so 5 metres at 0.1 reads as 50,
// and angles are returned in degrees. Mass and inertia stay in the physics system's own units. The
// (void) casts mark parameters a body does not use.
GROUP_STAT(F_GroupCount, "physics_particle_group_count", (void)ps; (void)s; return static_cast<float>(g.count))
GROUP_STAT(F_GroupMass, "physics_particle_group_get_mass", (void)s; return ps.GroupMass(g))
GROUP_STAT(F_GroupInertia, "physics_particle_group_get_inertia", (void)s; return ps.GroupInertia(g))
GROUP_STAT(F_GroupCentreX, "physics_particle_group_get_centre_x", float x, y; ps.GroupCentre(g, &x, &y); return x / s)
GROUP_STAT(F_GroupCentreY, "physics_particle_group_get_centre_y", float x, y; ps.GroupCentre(g, &x, &y); return y / s)
GROUP_STAT(F_GroupVelX, "physics_particle_group_get_vel_x", float x, y; ps.GroupVelocity(g, &x, &y); return x / s)
GROUP_STAT(F_GroupVelY, "physics_particle_group_get_vel_y", float x, y; ps.GroupVelocity(g, &x, &y); return y / s)
GROUP_STAT(F_GroupAngVel, "physics_particle_group_get_ang_vel", (void)s; return ps.GroupAngularVelocity(g) * kRadToDeg)
GROUP_STAT(F_GroupX, "physics_particle_group_get_x", (void)ps; return g.x / s)
GROUP_STAT(F_GroupY, "physics_particle_group_get_y", (void)ps; return g.y / s)
GROUP_STAT(F_GroupAngle, "physics_particle_group_get_angle", (void)ps; (void)s; return g.angle * kRadToDeg)
GROUP_STAT(F_GroupGetFlags, "physics_particle_get_group_flags", (void)ps; (void)s;
           return static_cast<float>(g.groupFlags))
#undef GROUP_STAT

// ---------------------------------------------------------------------------
// Settings of the particle system

#define SYSTEM_GET(fn, name, expr)     \
  TESSARO_BUILTIN(fn) {               \
    RValue_SetReal(result, -1.0);      \
    NEED_SYSTEM(name);                 \
    RValue_SetReal(result, expr);      \
  }
SYSTEM_GET(F_GetMaxCount, "physics_particle_max_count", ps.m_maxCount)
SYSTEM_GET(F_GetRadius, "physics_particle_radius", ps.m_radius / s)
SYSTEM_GET(F_GetDensity, "physics_particle_density", ps.m_density)
SYSTEM_GET(F_GetDamping, "physics_particle_damping", ps.m_damping)
SYSTEM_GET(F_GetGravityScale, "physics_particle_gravity_scale", ps.m_gravityScale)
#undef SYSTEM_GET

TESSARO_BUILTIN(F_SetMaxCount) {
  NEED_SYSTEM("physics_particle_set_max_count");
  // A negative limit is stored as 0. Only the setting changes here; no particle is removed by this
  // call.
  ps.m_maxCount = std::max(0, Arg_GetInt32(args, 0));
}

// The settings the solver divides by stay positive and finite.
TESSARO_BUILTIN(F_SetRadius) {
  NEED_SYSTEM("physics_particle_set_radius");
  const float r = Real(args, 0) * s;
  // The check is made on the scaled value, the one that gets stored. The finite test is needed
  // beside the comparison because infinity is greater than zero; a rejected value leaves the
  // previous radius in force.
  if (Physics_Require(std::isfinite(r) && r > 0.0f, "radius > 0.0f")) ps.m_radius = r;
}
TESSARO_BUILTIN(F_SetDensity) {
  NEED_SYSTEM("physics_particle_set_density");
  const float d = Real(args, 0);
  if (Physics_Require(std::isfinite(d) && d > 0.0f, "density > 0.0f")) ps.m_density = d;
}
TESSARO_BUILTIN(F_SetDamping) {
  NEED_SYSTEM("physics_particle_set_damping");
  const float d = Real(args, 0);
  // Unlike radius and density, damping may be zero or negative; only NaN and infinity are refused.
  if (Physics_Require(std::isfinite(d), "b2IsValid(damping)")) ps.m_damping = d;
}
TESSARO_BUILTIN(F_SetGravityScale) {
  NEED_SYSTEM("physics_particle_set_gravity_scale");
  const float g = Real(args, 0);
  // Zero and negative scales are accepted, so a script can switch gravity off for particles or
  // reverse it.
  if (Physics_Require(std::isfinite(g), "b2IsValid(gravityScale)")) ps.m_gravityScale = g;
}

#undef NEED_SYSTEM

// The number in each row must cover the highest argument its handler reads, because the handlers
// index args without looking at argc: creation reads arguments 0 to 7 and has 8, and the extended
// draw reads 0 to 8 and has 9.
const PhysicsRow kRows[] = {
    {"physics_particle_create", F_ParticleCreate, 8},
    {"physics_particle_delete", F_ParticleDelete, 1},
    {"physics_particle_delete_region_circle", F_ParticleDeleteRegionCircle, 3},
    {"physics_particle_delete_region_box", F_ParticleDeleteRegionBox, 4},
    {"physics_particle_delete_region_poly", F_ParticleDeleteRegionPoly, 1},
    {"physics_particle_set_flags", F_ParticleSetFlags, 2},
    {"physics_particle_set_category_flags", F_ParticleSetCategoryFlags, 2},
    {"physics_particle_draw", F_ParticleDraw, 4},
    {"physics_particle_draw_ext", F_ParticleDrawExt, 9},
    {"physics_particle_count", F_ParticleCount, 0},
    {"physics_particle_get_data", F_ParticleGetData, 2},
    {"physics_particle_get_data_particle", F_ParticleGetDataParticle, 3},
    {"physics_particle_group_begin", F_GroupBegin, 12},
    {"physics_particle_group_circle", F_GroupCircle, 2},
    {"physics_particle_group_box", F_GroupBox, 3},
    {"physics_particle_group_polygon", F_GroupPolygon, 1},
    {"physics_particle_group_add_point", F_GroupAddPoint, 3},
    {"physics_particle_group_end", F_GroupEnd, 0},
    {"physics_particle_group_join", F_GroupJoin, 2},
    {"physics_particle_group_delete", F_GroupDelete, 1},
    {"physics_particle_group_count", F_GroupCount, 1},
    {"physics_particle_group_get_data", F_GroupGetData, 3},
    {"physics_particle_group_get_mass", F_GroupMass, 1},
    {"physics_particle_group_get_inertia", F_GroupInertia, 1},
    {"physics_particle_group_get_centre_x", F_GroupCentreX, 1},
    {"physics_particle_group_get_centre_y", F_GroupCentreY, 1},
    {"physics_particle_group_get_vel_x", F_GroupVelX, 1},
    {"physics_particle_group_get_vel_y", F_GroupVelY, 1},
    {"physics_particle_group_get_ang_vel", F_GroupAngVel, 1},
    {"physics_particle_group_get_x", F_GroupX, 1},
    {"physics_particle_group_get_y", F_GroupY, 1},
    {"physics_particle_group_get_angle", F_GroupAngle, 1},
    {"physics_particle_set_group_flags", F_GroupSetFlags, 2},
    {"physics_particle_get_group_flags", F_GroupGetFlags, 1},
    {"physics_particle_get_max_count", F_GetMaxCount, 0},
    {"physics_particle_get_radius", F_GetRadius, 0},
    {"physics_particle_get_density", F_GetDensity, 0},
    {"physics_particle_get_damping", F_GetDamping, 0},
    {"physics_particle_get_gravity_scale", F_GetGravityScale, 0},
    {"physics_particle_set_max_count", F_SetMaxCount, 1},
    {"physics_particle_set_radius", F_SetRadius, 1},
    {"physics_particle_set_density", F_SetDensity, 1},
    {"physics_particle_set_damping", F_SetDamping, 1},
    {"physics_particle_set_gravity_scale", F_SetGravityScale, 1},
};

}  // namespace

// The handlers and their table have internal linkage, so this loop is what makes them reachable
// from outside. A new handler needs a row in the table to be registered.
void Physics_RegisterParticleFunctions() {
  for (const PhysicsRow& row : kRows) Function_Add(row.name, row.routine, row.argCount);
}
