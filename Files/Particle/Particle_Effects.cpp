// The twelve legacy effects (explosion, ring, ellipse, firework, smoke, smoke
// rising, star, spark, flare, cloud, rain, snow) in three sizes: ordinary
// particles of two private systems, one above and one below everything else,
// and 35 private types configured afresh on every call. The numbers are tuned
// for 30 steps per second and scaled by a speed factor.
#include <cmath>

#include "Files/Particle/Particle_Internal.h"
#include "Files/Particle/Particle_Main.h"
#include "Files/Room/Room.h"
#include "Platform/FrameTimer.h"
#include "Platform/RunState.h"
#include "Platform/EngineSettings.h"
#include "Platform/Random.h"

namespace {

// The type groups in the order they are made: explosion takes two per size.
enum Group : int32_t {
  // Each value is the group's first index in s_types, with the size slot added to it. A medium
  // explosion uses 0 + 2 * 1 = 2 and 3, a large smoke 15 + 2 = 17. Rain and snow have one type
  // each for all sizes.
  G_EXPLOSION = 0, G_RING = 6, G_ELLIPSE = 9, G_FIREWORK = 12, G_SMOKE = 15, G_SMOKEUP = 18, G_STAR = 21,
  G_SPARK = 24, G_FLARE = 27, G_CLOUD = 30, G_RAIN = 33, G_SNOW = 34, G_COUNT = 35,
};

// -1 stands for a system not made yet; Effect_Create makes both on demand.
int32_t s_above = -1, s_below = -1;
// The indices mean something only while s_typesMade is true.
int32_t s_types[G_COUNT] = {};
bool s_typesMade = false;

// The nearest integer to steps / e (halves to even): a life at 30 steps per second made to last as long.
int32_t Life(double steps, double e) { return Particle_ToInt(std::nearbyint(steps / e)); }

// For amounts applied per step. With a factor of 0.5 a speed of 4 becomes 2 while Life doubles the
// steps, so the distance covered stays the same.
float Scaled(double v, double e) { return static_cast<float>(v * e); }

// Without a running room, and outside layer mode, the speed stays 30, which gives a factor of
// exactly 1.
double CurrentSpeedFactor() {
  int32_t speed = 30;
  if (g_LayerMode)
    speed = Particle_ToInt(FrameTimer_GetFPS());
  else if (g_RunRoom)
    speed = g_RunRoom->m_speed;
  return Effect_SpeedFactor(speed, g_Fps);
}

void EnsureSystem(int32_t* index, float legacyDepth, float layerDepth) {
  // Also replaces a system that was destroyed in the meantime. The depth is set only on creation,
  // so an existing system keeps the one it has.
  if (ParticleSystem_Exists(*index)) return;
  *index = ParticleSystem_Create(-1, true);
  ParticleSystem_SetDepth(*index, g_LayerMode ? layerDepth : legacyDepth);
}

// Size i of a table of three: 0 small, 2 large, anything else medium.
int32_t SizeSlot(int32_t size) { return size == 0 ? 0 : (size == 2 ? 2 : 1); }

// Two types per size: twenty particles in the caller's colour that fly outwards and slow down, and
// a single black one that stays in place and grows faster.
void Explosion(int32_t ps, int32_t slot, float x, float y, int32_t colour, double e) {
  static constexpr float kSize[3] = {0.1f, 0.3f, 0.4f}, kGrowA[3] = {0.05f, 0.1f, 0.2f}, kGrowB[3] = {0.1f, 0.2f, 0.4f};
  static constexpr double kSpeed[3] = {2, 4, 7}, kSlow[3] = {0.1, 0.18, 0.2};
  static constexpr int32_t kLifeMin[3] = {10, 12, 15}, kLifeMax[3] = {15, 17, 20}, kLifeB[3] = {15, 17, 20};
  const int32_t a = s_types[G_EXPLOSION + 2 * slot], b = s_types[G_EXPLOSION + 2 * slot + 1];
  ParticleType_SetShape(a, PT_SHAPE_EXPLOSION);
  ParticleType_SetSize(a, kSize[slot], kSize[slot], Scaled(kGrowA[slot], e), 0);
  ParticleType_SetOrientation(a, 0, 360, 0, 0, false);
  ParticleType_SetDirection(a, 0, 360, 0, 0);
  ParticleType_SetSpeed(a, Scaled(kSpeed[slot], e), Scaled(kSpeed[slot], e), Scaled(-kSlow[slot], e), 0);
  ParticleType_SetAlpha2(a, 0.6f, 0);
  ParticleType_SetLife(a, Life(kLifeMin[slot], e), Life(kLifeMax[slot], e));
  ParticleSystem_CreateParticlesColour(ps, x, y, a, colour, 20);

  ParticleType_SetShape(b, PT_SHAPE_EXPLOSION);
  ParticleType_SetSize(b, kSize[slot], kSize[slot], Scaled(kGrowB[slot], e), 0);
  ParticleType_SetOrientation(b, 0, 360, 0, 0, false);
  ParticleType_SetAlpha2(b, 0.8f, 0);
  ParticleType_SetLife(b, Life(kLifeB[slot], e), Life(kLifeB[slot], e));
  ParticleSystem_CreateParticlesColour(ps, x, y, b, 0, 1);
}

void Ring(int32_t ps, int32_t type, bool ellipse, int32_t slot, float x, float y, int32_t colour, double e) {
  static constexpr double kRing[3] = {0.15, 0.25, 0.4}, kEllipse[3] = {0.2, 0.35, 0.6};
  static constexpr int32_t kLifeMin[3] = {10, 13, 18}, kLifeMax[3] = {12, 15, 20};
  ParticleType_SetShape(type, PT_SHAPE_RING);
  ParticleType_SetAlpha2(type, 1, 0);
  // Starts at size zero and grows from there; the slot picks the growth, and with it how wide the
  // ring gets before its life ends.
  ParticleType_SetSize(type, 0, 0, Scaled(ellipse ? kEllipse[slot] : kRing[slot], e), 0);
  ParticleType_SetLife(type, Life(kLifeMin[slot], e), Life(kLifeMax[slot], e));
  // The drawing code reads the scale from the type, not from the particle, so ellipses need types
  // of their own; flattening a shared one would also flatten rings still on screen.
  if (ellipse) ParticleType_SetScale(type, 1, 0.5f);
  ParticleSystem_CreateParticlesColour(ps, x, y, type, colour, 1);
}

void Firework(int32_t ps, int32_t slot, float x, float y, int32_t colour, double e) {
  static constexpr double kSpeed[3] = {3, 6, 8}, kGravity[3] = {0.1, 0.15, 0.17};
  static constexpr int32_t kLifeMin[3] = {15, 20, 30}, kLifeMax[3] = {25, 30, 40}, kCount[3] = {75, 150, 250};
  const int32_t t = s_types[G_FIREWORK + 1];
  ParticleType_SetShape(t, PT_SHAPE_FLARE);
  ParticleType_SetSize(t, 0.1f, 0.2f, 0, 0);
  ParticleType_SetSpeed(t, Scaled(0.5, e), Scaled(kSpeed[slot], e), 0, 0);
  ParticleType_SetDirection(t, 0, 360, 0, 0);
  ParticleType_SetAlpha2(t, 1, 0.4f);
  ParticleType_SetLife(t, Life(kLifeMin[slot], e), Life(kLifeMax[slot], e));
  // Direction 270 points down the screen, so the sparks spread evenly at first and then sink.
  ParticleType_SetGravity(t, Scaled(kGravity[slot], e), 270);
  ParticleSystem_CreateParticlesColour(ps, x, y, t, colour, kCount[slot]);
}

void Smoke(int32_t ps, bool rising, int32_t slot, float x, float y, int32_t colour, double e) {
  static constexpr float kSizeMin[3] = {0.2f, 0.4f, 0.4f}, kSizeMax[3] = {0.4f, 0.7f, 1.0f};
  static constexpr double kSpeedMin[3] = {3, 5, 6}, kSpeedMax[3] = {4, 6, 7};
  static constexpr int32_t kLife[3] = {25, 30, 50}, kCount[3] = {6, 11, 16}, kSpread[3] = {5, 15, 30};
  // Rising smoke has its own types because plain smoke sets no speed or direction here and would
  // inherit the upward motion from a shared type.
  const int32_t t = s_types[(rising ? G_SMOKEUP : G_SMOKE) + slot];
  ParticleType_SetShape(t, PT_SHAPE_EXPLOSION);
  ParticleType_SetSize(t, kSizeMin[slot], kSizeMax[slot], Scaled(-0.01, e), 0);
  ParticleType_SetAlpha2(t, 0.4f, 0);
  ParticleType_SetLife(t, Life(kLife[slot], e), Life(kLife[slot], e));
  if (rising) {
    ParticleType_SetSpeed(t, Scaled(kSpeedMin[slot], e), Scaled(kSpeedMax[slot], e), 0, 0);
    ParticleType_SetDirection(t, 90, 90, 0, 0);
  }
  const int32_t h = kSpread[slot];
  // Each puff is created singly to get its own random place in a square around the point, reaching
  // about 5, 15 or 30 units to each side.
  for (int32_t i = 0; i < kCount[slot]; ++i) {
    const float py = y - static_cast<float>(h) + static_cast<float>(Random_Int(2 * h));
    const float px = x - static_cast<float>(h) + static_cast<float>(Random_Int(2 * h));
    ParticleSystem_CreateParticlesColour(ps, px, py, t, colour, 1);
  }
}

// Star, spark and flare: one turning particle that shrinks.
void Star(int32_t ps, int32_t group, int32_t shape, int32_t slot, float x, float y, int32_t colour, double e) {
  static constexpr float kSizeMin[3] = {0.4f, 0.75f, 1.2f}, kStarSizeMax[3] = {0.3f, 0.75f, 1.2f};
  // Matched to the lives below so that a particle starting at kSizeMin reaches zero as it ends:
  // 0.4 - 20 * 0.02, 0.75 - 25 * 0.03 and 1.2 - 30 * 0.04 are all 0. The speed factor cancels out,
  // as it lowers the shrinking and lengthens the life alike.
  static constexpr double kShrink[3] = {0.02, 0.03, 0.04};
  static constexpr int32_t kLife[3] = {20, 25, 30};
  const int32_t t = s_types[group + slot];
  ParticleType_SetShape(t, shape);
  const float max = group == G_STAR ? kStarSizeMax[slot] : kSizeMin[slot];
  ParticleType_SetSize(t, kSizeMin[slot], max, Scaled(-kShrink[slot], e), 0);
  ParticleType_SetOrientation(t, 0, 360, 0, 0, false);
  ParticleType_SetLife(t, Life(kLife[slot], e), Life(kLife[slot], e));
  ParticleSystem_CreateParticlesColour(ps, x, y, t, colour, 1);
}

void Cloud(int32_t ps, int32_t slot, float x, float y, int32_t colour, double e) {
  static constexpr float kSize[3] = {2, 4, 8};
  const int32_t t = s_types[G_CLOUD + slot];
  ParticleType_SetShape(t, PT_SHAPE_EXPLOSION);
  ParticleType_SetSize(t, kSize[slot], kSize[slot], 0, 0);
  // Halves the height only: at size 8 the 64-pixel built-in shape is drawn 512 wide and 256 high.
  ParticleType_SetScale(t, 1, 0.5f);
  // Three alpha values let the cloud fade in from nothing to 0.3 and out again.
  ParticleType_SetAlpha3(t, 0, 0.3f, 0);
  ParticleType_SetLife(t, Life(100, e), Life(100, e));
  ParticleSystem_CreateParticlesColour(ps, x, y, t, colour, 1);
}

void Rain(int32_t ps, int32_t slot, int32_t colour, double e) {
  static constexpr int32_t kCount[3] = {2, 5, 9};
  // The room's size sets the life and the starting places, so without a running room nothing is
  // made. The caller's position plays no part.
  if (!g_RunRoom) return;
  const int32_t t = s_types[G_RAIN];
  ParticleType_SetShape(t, PT_SHAPE_LINE);
  ParticleType_SetSize(t, 0.2f, 0.3f, 0, 0);
  ParticleType_SetOrientation(t, 0, 0, 0, 0, true);
  ParticleType_SetSpeed(t, Scaled(7, e), Scaled(7, e), 0, 0);
  ParticleType_SetDirection(t, 260, 260, 0, 0);
  ParticleType_SetAlpha1(t, 0.4f);
  // Long enough to cross the room: at height 480 and factor 1 a drop lives 96 steps and covers 96
  // * 7 = 672 units. At factor 0.5 it is 192 steps of 3.5, the same distance.
  const int32_t life = Life(g_RunRoom->m_height * 0.2, e);
  ParticleType_SetLife(t, life, life);
  for (int32_t i = 0; i < kCount[slot]; ++i) {
    // Starts 10 to 30 units above the top edge, so drops do not appear in view.
    const float py = static_cast<float>(Random_Real(20.0) - 30.0);
    // Reaches a fifth of the width past the right edge, because direction 260 carries the drops
    // slightly to the left.
    const float px = static_cast<float>(Random_Real(1.0) * 1.2 * g_RunRoom->m_width);
    ParticleSystem_CreateParticlesColour(ps, px, py, t, colour, 1);
  }
}

void Snow(int32_t ps, int32_t slot, int32_t colour, double e) {
  static constexpr int32_t kCount[3] = {1, 3, 7};
  if (!g_RunRoom) return;
  const int32_t t = s_types[G_SNOW];
  ParticleType_SetShape(t, PT_SHAPE_SNOW);
  ParticleType_SetSize(t, 0.1f, 0.25f, 0, 0);
  ParticleType_SetAlpha1(t, 0.6f);
  ParticleType_SetOrientation(t, 0, 360, 0, 0, false);
  ParticleType_SetSpeed(t, Scaled(2.5, e), Scaled(3, e), 0, 0);
  ParticleType_SetDirection(t, 240, 300, 0, 20);
  // Snow falls more slowly than rain and needs more steps: at height 480 and factor 1 it lives 240
  // steps, covering 600 to 720 units along its slanted path.
  const int32_t life = Life(g_RunRoom->m_height * 0.5, e);
  ParticleType_SetLife(t, life, life);
  for (int32_t i = 0; i < kCount[slot]; ++i) {
    const float py = static_cast<float>(Random_Real(20.0) - 30.0);
    // Flakes drift to either side, so the range is moved 60 units left and begins outside the left
    // edge.
    const float px = static_cast<float>(Random_Real(1.0) * 1.2 * g_RunRoom->m_width - 60.0);
    ParticleSystem_CreateParticlesColour(ps, px, py, t, colour, 1);
  }
}

}  // namespace

double Effect_SpeedFactor(int32_t gameSpeed, int32_t measuredFps) {
  // At 30 or below, in either the wanted or the measured rate, the numbers are used unscaled. Past
  // this test both divisors are above 30, so the result is always above 0 and at most 1, and Life
  // can divide by it.
  if (gameSpeed > 30 && measuredFps > 30) {
    const double s = gameSpeed, f = measuredFps;
    // While the game nearly keeps up, the wanted speed counts: 60 wanted and 60 measured give 30 /
    // 60 = 0.5. When it lags by a ratio of 1.2 or more, the measured rate counts: 60 wanted and 40
    // measured give 30 / 40 = 0.75.
    return s / f < 1.2 ? 30.0 / s : 30.0 / f;
  }
  return 1.0;
}

// Makes sure the systems and types exist before any effect uses them, then configures the types
// for this call's size and speed. An unknown kind still creates the systems and types but adds no
// particles.
void Effect_Create(bool below, int32_t kind, float x, float y, int32_t size, int32_t colour) {
  EnsureSystem(&s_below, 100000.0f, 50.0f);
  EnsureSystem(&s_above, -100000.0f, -15000.0f);
  if (!s_typesMade) {
    s_typesMade = true;
    // Made once and reused; the order of creation does not matter, only the place in s_types that
    // the group offsets refer to.
    for (int32_t& t : s_types) t = ParticleType_Create();
  }
  const int32_t ps = below ? s_below : s_above;
  const int32_t slot = SizeSlot(size);
  const double e = CurrentSpeedFactor();
  switch (kind) {
    case EF_EXPLOSION: Explosion(ps, slot, x, y, colour, e); break;
    case EF_RING: Ring(ps, s_types[G_RING + slot], false, slot, x, y, colour, e); break;
    case EF_ELLIPSE: Ring(ps, s_types[G_ELLIPSE + slot], true, slot, x, y, colour, e); break;
    case EF_FIREWORK: Firework(ps, slot, x, y, colour, e); break;
    case EF_SMOKE: Smoke(ps, false, slot, x, y, colour, e); break;
    case EF_SMOKEUP: Smoke(ps, true, slot, x, y, colour, e); break;
    case EF_STAR: Star(ps, G_STAR, PT_SHAPE_STAR, slot, x, y, colour, e); break;
    case EF_SPARK: Star(ps, G_SPARK, PT_SHAPE_SPARK, slot, x, y, colour, e); break;
    case EF_FLARE: Star(ps, G_FLARE, PT_SHAPE_FLARE, slot, x, y, colour, e); break;
    case EF_CLOUD: Cloud(ps, slot, x, y, colour, e); break;
    case EF_RAIN: Rain(ps, slot, colour, e); break;
    case EF_SNOW: Snow(ps, slot, colour, e); break;
    default: break;
  }
}

// Removes the particles only; the systems and types stay for the next effect. The checks cover
// systems not made yet or already destroyed.
void Effect_Clear() {
  if (ParticleSystem_Exists(s_above)) ParticleSystem_ClearParticles(s_above);
  if (ParticleSystem_Exists(s_below)) ParticleSystem_ClearParticles(s_below);
}

// Gives -1 before the first effect and after Effect_Reset. The index is not checked, so the system
// it names may have been destroyed since.
int32_t Effect_SystemIndex(bool below) { return below ? s_below : s_above; }

// Frees nothing; the next Effect_Create makes a new set of 35 types. The systems are kept, unlike
// in Effect_Reset.
void Effect_ForgetTypes() { s_typesMade = false; }

void Effect_Reset() {
  // Only forgets the indices, without destroying the systems, so the next effect creates both
  // anew.
  s_above = s_below = -1;
  s_typesMade = false;
}
