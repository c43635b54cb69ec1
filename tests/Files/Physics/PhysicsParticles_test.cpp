// Physics particles through their built-ins: groups and their table, the
// pending definition, deletion, data export, selection for drawing, and the
// solver (falling, resting on a box, staying apart).
#include <cmath>
#include <cstring>

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Physics/PhysicsParticles.h"
#include "Files/Support/Support_DsList.h"
#include "Files/Support/Support_DsPools.h"
#include "PhysicsBuiltinTest.h"

namespace {

// Shared set-up for the particle tests. Pixel inputs go in through the built-ins, and the tests
// then read the particle system's own arrays, which hold metres, so a value of 20 pixels shows up
// there as 2.0.
class PhysicsParticles : public PhysicsBuiltinTest {
 protected:
  // The order matters: the object type is added before Pairs() links the types, and the world
  // exists before the radius call, which works on that world's particles.
  void SetUp() override {
    PhysicsBuiltinTest::SetUp();
    AddObject(0, "floor");
    Pairs();
    MakeWorld(0.1f, 60);  // 10 pixels a metre
    CallBuiltinReal("physics_particle_set_radius", {2});
  }
  // Both pointers are dereferenced unchecked, so a world has to be made first; SetUp does that.
  // The reference belongs to the current world and dies with it if MakeWorld is called again.
  PhysicsParticleSystem& System() { return *World()->Particles(); }
  // A group at (x, y) pixels with the given flags and category.
  void Begin(double x, double y, double category = 0, double flags = 0) {
    // The built-in takes the flags first and the category last, while this helper takes the
    // category before the flags, because more tests set it.
    CallBuiltinReal("physics_particle_group_begin", {flags, 0, x, y, 0, 0, 0, 0, 0x0000FF, 1, 1, category});
  }
  // Runs the whole sequence a group needs: begin resets the position and properties, the shape
  // call fills in the pending definition, and end creates the particles. The result is the group
  // number that end hands out.
  double BoxGroup(double x, double y, double half, double category = 0) {
    Begin(x, y, category);
    CallBuiltinReal("physics_particle_group_box", {half, half, 0});
    return CallBuiltinReal("physics_particle_group_end", {});
  }
};

TEST_F(PhysicsParticles, GroupTableReusesNumbers) {
  EXPECT_EQ(BoxGroup(0, 0, 10), 0);
  EXPECT_EQ(BoxGroup(100, 0, 10), 1);
  // Taken before the deletion, so the total left afterwards can be compared with group 1's share
  // alone.
  const double second = CallBuiltinReal("physics_particle_group_count", {1});
  EXPECT_GT(second, 0);
  CallBuiltinReal("physics_particle_group_delete", {0});
  // A freed number reads as an empty group instead of raising an error.
  EXPECT_EQ(CallBuiltinReal("physics_particle_group_count", {0}), 0);
  EXPECT_EQ(CallBuiltinReal("physics_particle_count", {}), second);
  // The freed number 0 is handed out before any fresh one, so scripts must not keep a number after
  // deleting its group.
  EXPECT_EQ(BoxGroup(200, 0, 10), 0);
  EXPECT_EQ(BoxGroup(300, 0, 10), 2);  // the table grew 1 -> 3
  EXPECT_EQ(BoxGroup(300, 0, 10), 3);  // and 3 -> 6
  // This is the table's capacity, not the number of live groups: four groups (0 to 3) sit in six
  // slots.
  EXPECT_EQ(System().GroupTableLength(), 6);
  // 99 lies past the six slots and -1 before the first; both count as empty.
  EXPECT_EQ(CallBuiltinReal("physics_particle_group_count", {99}), 0);
  EXPECT_EQ(CallBuiltinReal("physics_particle_group_count", {-1}), 0);

  // Joining keeps both groups' particles together under the first number.
  const double n0 = CallBuiltinReal("physics_particle_group_count", {0}), n2 = CallBuiltinReal("physics_particle_group_count", {2});
  // The first argument is the group that survives. Group 0 is emptied by the call, which is why
  // both counts were read beforehand.
  CallBuiltinReal("physics_particle_group_join", {2, 0});
  EXPECT_EQ(CallBuiltinReal("physics_particle_group_count", {2}), n0 + n2);
  EXPECT_EQ(CallBuiltinReal("physics_particle_group_count", {0}), 0);
  const PhysicsParticleGroup* g = System().Group(2);
  // A group is the contiguous range from first to first + count, and each particle also stores its
  // group number. Both records have to agree after the join, or later deletions by range would hit
  // the wrong particles.
  for (int32_t i = g->first; i < g->first + g->count; i++) EXPECT_EQ(System().m_group[i], 2);
  // The join released number 0, so the next group receives it.
  EXPECT_EQ(BoxGroup(0, 0, 10), 0);
  const PhysicsParticleGroup* g1 = System().Group(1);
  // Group 1 took no part in the join, yet its range must still hold particles marked 1, wherever
  // that range now begins.
  for (int32_t i = g1->first; i < g1->first + g1->count; i++) EXPECT_EQ(System().m_group[i], 1);
}

TEST_F(PhysicsParticles, PendingShapes) {
  Begin(50, 60, 7);
  CallBuiltinReal("physics_particle_group_polygon", {0});
  // The first eight points run round a closed outline; the ninth, (5, 5), lies inside it and
  // exceeds the limit of eight.
  const double pts[9][2] = {{0, 0}, {20, 0}, {30, 10}, {30, 20}, {20, 30}, {0, 30}, {-10, 20}, {-10, 10}, {5, 5}};
  for (const auto& p : pts) CallBuiltinReal("physics_particle_group_add_point", {p[0], p[1], 0});
  EXPECT_EQ(System().m_pending.pointCount, 8);  // the ninth is dropped
  // The eighth point has x = -10 pixels, stored as -10 * 0.1 = -1.0 metres. Had the ninth
  // overwritten it, this would read 0.5.
  EXPECT_FLOAT_EQ(System().m_pending.points[7][0], -1.0f);
  const double group = CallBuiltinReal("physics_particle_group_end", {});
  ASSERT_EQ(group, 0);
  EXPECT_GT(CallBuiltinReal("physics_particle_group_count", {0}), 0);
  // The getters return the origin given to begin, not the middle of the shape: this outline is
  // centred 10 right of and 15 below its origin, which would be (60, 75).
  EXPECT_NEAR(CallBuiltinReal("physics_particle_group_get_x", {0}), 50, 1e-4);
  EXPECT_NEAR(CallBuiltinReal("physics_particle_group_get_y", {0}), 60, 1e-4);

  // The shape calls write straight into the pending definition, so they can be checked without
  // beginning a group.
  CallBuiltinReal("physics_particle_group_box", {0, 5, 0});
  EXPECT_FLOAT_EQ(System().m_pending.halfWidth, 0.1f);  // 0 is taken as 1 pixel
  EXPECT_FLOAT_EQ(System().m_pending.halfHeight, 0.5f);
  // The sign of a size is dropped: -30 pixels becomes 30 * 0.1 = 3.0 metres.
  CallBuiltinReal("physics_particle_group_circle", {-30, 0});
  EXPECT_FLOAT_EQ(System().m_pending.radius, 3.0f);

  // Too few points is the library's refusal.
  CallBuiltinReal("physics_particle_group_polygon", {0});
  CallBuiltinReal("physics_particle_group_add_point", {0, 0, 0});
  CallBuiltinReal("physics_particle_group_add_point", {10, 0, 0});
  double value = 0;
  EXPECT_EQ(Report("physics_particle_group_end", {}, nullptr, &value), "3 <= count && count <= b2_maxPolygonVertices ");
  // The failed end returns -1, which cannot be mistaken for the valid group number 0.
  EXPECT_EQ(value, -1);
}

TEST_F(PhysicsParticles, ExportWritesAfterThePosition) {
  CallBuiltinReal("physics_particle_create", {0, 10, 20, 0, 0, 0x332211, 1.0, 5});
  CallBuiltinReal("physics_particle_create", {4, 30, 40, 0, 0, 0x0000FF, 0.5, 6});
  const int32_t index = Buffer_Create(64, BUFFER_GROW, 1);
  IBuffer* b = Buffer_Get(index);
  // Starting at 4 instead of 0 shows that the export honours the buffer's position.
  b->Seek(BUFFER_SEEK_START, 4);
  // The mask 2 | 8 selects position and colour: two floats and one 32-bit word for each particle,
  // in creation order.
  EXPECT_EQ(CallBuiltinReal("physics_particle_get_data", {double(index), 2 | 8}), -1);
  // The export writes past the position without moving it, so a script that appends has to seek
  // for itself.
  EXPECT_EQ(b->m_Position, 4);
  float xy[2];
  uint32_t colour;
  std::memcpy(xy, b->m_pData + 4, 8);
  std::memcpy(&colour, b->m_pData + 12, 4);
  EXPECT_NEAR(xy[0], 10, 1e-4);
  EXPECT_NEAR(xy[1], 20, 1e-4);
  // The colour went in as 0x332211 with red in the lowest byte (0x11). It comes out with alpha on
  // top and red next, so the two ends are swapped.
  EXPECT_EQ(colour, 0xFF112233u);  // alpha, red, green, blue
  std::memcpy(xy, b->m_pData + 16, 8);
  std::memcpy(&colour, b->m_pData + 24, 4);
  EXPECT_NEAR(xy[1], 40, 1e-4);
  // Alpha 0.5 gives 0.5 * 255 = 127.5, cut to 127 or 0x7F; the red of 0x0000FF moves to the third
  // byte.
  EXPECT_EQ(colour, 0x7FFF0000u);
  EXPECT_EQ(b->m_UsedSize, 28);  // 12 bytes a particle

  // One particle, flags and category.
  b->Seek(BUFFER_SEEK_START, 0);
  // Here the particle index comes before the buffer. The mask 1 | 16 gives two words, flags first
  // and then category, which for particle 1 are 4 and 6.
  CallBuiltinReal("physics_particle_get_data_particle", {1, double(index), 1 | 16});
  int32_t words[2];
  std::memcpy(words, b->m_pData, 8);
  EXPECT_EQ(words[0], 4);
  EXPECT_EQ(words[1], 6);
  // Out of range writes nothing; a missing buffer is reported.
  CallBuiltinReal("physics_particle_get_data_particle", {2, double(index), 1});
  CallBuiltinReal("physics_particle_get_data_particle", {-1, double(index), 1});
  std::memcpy(words, b->m_pData, 8);
  EXPECT_EQ(words[0], 4);
  EXPECT_EQ(Report("physics_particle_get_data", {9999, 2}), "Illegal Buffer Index");
  Buffer_Free(index);
}

TEST_F(PhysicsParticles, FlagsCategoriesAndRegions) {
  // Particles stand at x = 0, 10, ... 90. Odd indices get category 1 and even ones category 2,
  // five of each.
  for (int i = 0; i < 10; i++) CallBuiltinReal("physics_particle_create", {0, i * 10.0, 0, 0, 0, 0, 1, i % 2 ? 1.0 : 2.0});
  CallBuiltinReal("physics_particle_set_category_flags", {1, 32});
  int viscous = 0;
  for (uint32_t f : System().m_flags) viscous += f == 32;
  EXPECT_EQ(viscous, 5);
  CallBuiltinReal("physics_particle_set_flags", {0, 4});
  CallBuiltinReal("physics_particle_set_flags", {99, 4});  // ignored
  EXPECT_EQ(System().m_flags[0], 4u);

  // The box is given by its centre and half sizes, so it covers x from 15 to 25 and misses the
  // neighbours at 10 and 30.
  CallBuiltinReal("physics_particle_delete_region_box", {20, 0, 5, 5});  // the particle at x = 20
  EXPECT_EQ(CallBuiltinReal("physics_particle_count", {}), 9);
  CallBuiltinReal("physics_particle_delete_region_circle", {50, 0, 11});  // 40, 50, 60
  EXPECT_EQ(CallBuiltinReal("physics_particle_count", {}), 6);
  const int32_t list = DS_AddList(new CDS_List());
  // Four corners as x, y pairs, and a lone ninth value with no partner, which must not upset the
  // reading of the polygon.
  for (double v : {65.0, -5.0, 95.0, -5.0, 95.0, 5.0, 65.0, 5.0, 1.0}) {
    RValue r = RValue_MakeReal(v);
    DS_List(list)->Add(&r);
  }
  CallBuiltinReal("physics_particle_delete_region_poly", {double(list)});  // 70, 80, 90
  EXPECT_EQ(CallBuiltinReal("physics_particle_count", {}), 3);
  EXPECT_EQ(Report("physics_particle_delete_region_poly", {double(list + 100)}),
            "Data structure with index does not exist.");
  CallBuiltinReal("physics_particle_delete", {0});
  CallBuiltinReal("physics_particle_delete", {7});  // ignored
  EXPECT_EQ(CallBuiltinReal("physics_particle_count", {}), 2);

  // Two particles are left, so a limit of 3 leaves room for one more; the create after that
  // returns -1.
  CallBuiltinReal("physics_particle_set_max_count", {3});
  EXPECT_GE(CallBuiltinReal("physics_particle_create", {0, 0, 0, 0, 0, 0, 1, 0}), 0);
  EXPECT_EQ(CallBuiltinReal("physics_particle_create", {0, 0, 0, 0, 0, 0, 1, 0}), -1);
  EXPECT_EQ(CallBuiltinReal("physics_particle_get_max_count", {}), 3);
  EXPECT_NEAR(CallBuiltinReal("physics_particle_get_radius", {}), 2, 1e-5);
  EXPECT_EQ(Report("physics_particle_set_radius", {0}), "radius > 0.0f ");
}

TEST_F(PhysicsParticles, FallAndRestOnAStaticBox) {
  CInstance* floor = m_room->CreateInstance(100, 200, 0);
  // The box is centred at y = 200 with a half height of 10, and density 0 is what makes it static.
  BindBox(floor, 1000, 10, 0);  // static, top at y = 190, wide enough for the spread
  CallBuiltinReal("physics_particle_set_radius", {2});
  Begin(100, 100);
  CallBuiltinReal("physics_particle_group_box", {20, 10, 0});
  ASSERT_EQ(CallBuiltinReal("physics_particle_group_end", {}), 0);
  const int32_t n = System().Count();
  ASSERT_GT(n, 20);
  const double startY = CallBuiltinReal("physics_particle_group_get_centre_y", {0});
  // Ten steps of 1/60 second are too short for the group to land: its lower edge starts near y =
  // 110, 80 pixels above the box.
  for (int i = 0; i < 10; i++) World()->Update(60, false);
  EXPECT_GT(CallBuiltinReal("physics_particle_group_get_vel_y", {0}), 0);  // falling
  EXPECT_GT(CallBuiltinReal("physics_particle_group_get_centre_y", {0}), startY);
  for (int i = 0; i < 290; i++) World()->Update(60, false);
  // At rest on the box: nothing fell through, nothing moves much.
  float maxY = 0;
  // The arrays hold metres, so dividing by the scale 0.1 gives pixels. The y axis points down, so
  // the largest y is the lowest particle.
  for (int32_t i = 0; i < n; i++) maxY = std::max(maxY, System().m_y[i] / 0.1f);
  EXPECT_LE(maxY, 190.0f);
  // The lower bound proves the group did land; the upper bound alone would also hold for particles
  // still hanging in the air.
  EXPECT_GT(maxY, 180.0f);
  EXPECT_LT(std::fabs(CallBuiltinReal("physics_particle_group_get_vel_y", {0})), 5.0);
  // Neighbours are pushed apart: no two particles share a place.
  for (int32_t i = 0; i + 1 < n; i++)
    EXPECT_GT(std::hypot(System().m_x[i] - System().m_x[i + 1], System().m_y[i] - System().m_y[i + 1]), 1e-4f);
  EXPECT_EQ(CallBuiltinReal("physics_particle_group_count", {0}), n);
}

TEST_F(PhysicsParticles, WallParticlesStayAndGravityScaleApplies) {
  CallBuiltinReal("physics_particle_create", {4, 0, 0, 0, 0, 0, 1, 0});
  CallBuiltinReal("physics_particle_create", {0, 100, 0, 0, 0, 0, 1, 0});
  CallBuiltinReal("physics_particle_set_gravity_scale", {0.5});
  World()->Update(60, false);
  EXPECT_EQ(System().m_y[0], 0.0f);
  // One step of 1/60 second at gravity 10, halved by the scale, gives 10 * 0.5 / 60 = 0.083 metres
  // a second. Particle 0, with flag 4, must not move at all, hence the exact comparison above.
  EXPECT_NEAR(System().m_vy[1], 10.0f * 0.5f / 60.0f, 1e-5);
}

}  // namespace
