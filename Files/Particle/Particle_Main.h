// Particle types, particle systems with their emitters, the per-frame update,
// drawing with the fourteen built-in shapes, and the legacy effects built on
// them. Types and systems live in index tables that reuse the lowest empty
// slot; a bad index is ignored quietly unless a message is named. Main thread
// only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------
// Records

constexpr int PARTICLE_SHAPE_COUNT = 14;

enum ParticleShape : int32_t {
  PT_SHAPE_PIXEL = 0, PT_SHAPE_DISK, PT_SHAPE_SQUARE, PT_SHAPE_LINE, PT_SHAPE_STAR, PT_SHAPE_CIRCLE,
  PT_SHAPE_RING, PT_SHAPE_SPHERE, PT_SHAPE_FLARE, PT_SHAPE_SPARK, PT_SHAPE_EXPLOSION, PT_SHAPE_CLOUD,
  PT_SHAPE_SMOKE, PT_SHAPE_SNOW,
};

struct ParticleType {
  int32_t sprite = -1;
  bool animate = true;
  bool stretch = false;
  bool randomFrame = false;
  int32_t shape = PT_SHAPE_PIXEL;
  float sizeMin = 1.0f, sizeMax = 1.0f, sizeIncrement = 0, sizeWiggle = 0;
  float xScale = 1.0f, yScale = 1.0f;
  int32_t lifeMin = 100, lifeMax = 100;
  int32_t deathType = 0, deathNumber = 0;
  int32_t stepType = 0, stepNumber = 0;
  float speedMin = 0, speedMax = 0, speedIncrement = 0, speedWiggle = 0;
  float directionMin = 0, directionMax = 0, directionIncrement = 0, directionWiggle = 0;
  float gravityAmount = 0, gravityDirection = 270.0f;
  float angleMin = 0, angleMax = 0, angleIncrement = 0, angleWiggle = 0;
  bool angleRelative = false;
  // 0 one colour, 1 two, 2 three, 3 RGB ranges, 4 HSV ranges, 5 mix.
  int32_t colourMode = 0;
  int32_t colour[6] = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0, 0, 0};
  float alpha1 = 1.0f, alpha2 = 1.0f, alpha3 = 1.0f;
  bool additive = false;
};

struct Particle {
  bool alive;
  int32_t type;
  int32_t age;
  int32_t life;
  float x, y;  // relative to the system; its offset is added when drawing
  float xPrevious, yPrevious;
  float speed;
  float direction;
  float angle;
  int32_t colour;
  float alpha;
  float size;
  int32_t frameOffset;
  int32_t wiggleSeed;
};

enum ParticleRegionShape : int32_t { PS_SHAPE_RECTANGLE = 0, PS_SHAPE_ELLIPSE, PS_SHAPE_DIAMOND, PS_SHAPE_LINE };
enum ParticleDistribution : int32_t { PS_DISTR_LINEAR = 0, PS_DISTR_GAUSSIAN, PS_DISTR_INVGAUSSIAN };

struct ParticleEmitter {
  bool exists = false;
  int32_t streamNumber = 0;
  float xMin = 0, xMax = 0, yMin = 0, yMax = 0;
  int32_t distribution = 0;
  int32_t shape = 0;
  int32_t streamType = 0;
};

struct ParticleSystem {
  std::vector<Particle> particles;  // the live particles, oldest first
  std::vector<ParticleEmitter> emitters;
  bool oldToNew = true;
  float depth = 0;
  float x = 0, y = 0;
  bool automaticUpdate = true;
  bool automaticDraw = true;
  int32_t elementId = -1;  // layer mode: its layer element in the current room
  bool destroyAtRoomEnd = false;
  // Between a room's end and the next room's start: the data layer it was on.
  bool hasLayerName = false;
  std::string layerName;
};

// ---------------------------------------------------------------------------
// Engine life

// Engine start: frees every particle type and system and empties both tables.
void Particle_Init();
// Frees the 14 built-in particle shape textures (once the device is up);
// each is made again when a particle first draws it.
void Particle_InitShapes();
// Looks up the data file's embedded images that replace built-in shapes.
void Particle_BindShapeTextures();
// Frees every particle system, type and emitter and the shape textures.
void ParticleSystem_FreeAll();
// The numbers of used system and type slots and of existing emitters.
int32_t ParticleSystem_Count();
int32_t ParticleType_Count();
int32_t ParticleEmitter_Count();
// Registers the part_* and effect_* built-ins.
void Particle_RegisterFunctions();

// ---------------------------------------------------------------------------
// Types

int32_t ParticleType_Create();
void ParticleType_Destroy(int32_t index);
bool ParticleType_Exists(int32_t index);
void ParticleType_Clear(int32_t index);
// The type in a used slot, else null.
ParticleType* ParticleType_Get(int32_t index);
// The table's length (the bound of every index test).
int32_t ParticleType_TableLength();
void ParticleType_SetShape(int32_t index, int32_t shape);
void ParticleType_SetSprite(int32_t index, int32_t sprite, bool animate, bool stretch, bool random);
void ParticleType_SetSize(int32_t index, float min, float max, float increment, float wiggle);
void ParticleType_SetScale(int32_t index, float xScale, float yScale);
void ParticleType_SetLife(int32_t index, int32_t min, int32_t max);
void ParticleType_SetStep(int32_t index, int32_t number, int32_t type);
void ParticleType_SetDeath(int32_t index, int32_t number, int32_t type);
void ParticleType_SetSpeed(int32_t index, float min, float max, float increment, float wiggle);
void ParticleType_SetDirection(int32_t index, float min, float max, float increment, float wiggle);
void ParticleType_SetGravity(int32_t index, float amount, float direction);
void ParticleType_SetOrientation(int32_t index, float min, float max, float increment, float wiggle, bool relative);
void ParticleType_SetColour1(int32_t index, int32_t colour);
void ParticleType_SetColour2(int32_t index, int32_t colour1, int32_t colour2);
void ParticleType_SetColour3(int32_t index, int32_t colour1, int32_t colour2, int32_t colour3);
void ParticleType_SetColourMix(int32_t index, int32_t colour1, int32_t colour2);
void ParticleType_SetColourRGB(int32_t index, int32_t rMin, int32_t rMax, int32_t gMin, int32_t gMax, int32_t bMin,
                               int32_t bMax);
void ParticleType_SetColourHSV(int32_t index, int32_t hMin, int32_t hMax, int32_t sMin, int32_t sMax, int32_t vMin,
                               int32_t vMax);
void ParticleType_SetAlpha1(int32_t index, float alpha);
void ParticleType_SetAlpha2(int32_t index, float alpha1, float alpha2);
void ParticleType_SetAlpha3(int32_t index, float alpha1, float alpha2, float alpha3);
void ParticleType_SetBlend(int32_t index, bool additive);

// What a particle draws from its type at birth (the order of the random
// draws is fixed), and its colour and alpha over its life.
void ParticleType_InitParticle(const ParticleType& type, Particle* p);
void ParticleType_UpdateAppearance(const ParticleType& type, Particle* p);
// The triangle wave in [-1, 1] of the wiggles: multiplier k, period in steps.
float Particle_Wave(int32_t age, int32_t seed, int32_t k, int32_t period);

// ---------------------------------------------------------------------------
// Systems, emitters and the update

int32_t ParticleSystem_Create(int32_t layerId, bool persistent);
void ParticleSystem_Destroy(int32_t index);
bool ParticleSystem_Exists(int32_t index);
void ParticleSystem_Clear(int32_t index);
ParticleSystem* ParticleSystem_Get(int32_t index);
void ParticleSystem_SetDrawOrder(int32_t index, bool oldToNew);
void ParticleSystem_SetDepth(int32_t index, float depth);
void ParticleSystem_ApplyDepth(int32_t index);
// The deferred step after each event phase: applies the queued depth changes.
void ParticleSystem_ProcessDepthChanges();
void ParticleSystem_SetPosition(int32_t index, float x, float y);
void ParticleSystem_SetAutomaticUpdate(int32_t index, bool on);
void ParticleSystem_SetAutomaticDraw(int32_t index, bool on);
void ParticleSystem_Update(int32_t index);
// Steps every automatic particle system once per frame.
void ParticleSystem_UpdateAll();
int32_t ParticleSystem_GetLayer(int32_t index);
void ParticleSystem_SetLayer(int32_t index, int32_t layerId);
void ParticleSystem_CreateParticles(int32_t index, float x, float y, int32_t type, int32_t count);
void ParticleSystem_CreateParticlesColour(int32_t index, float x, float y, int32_t type, int32_t colour,
                                          int32_t count);
void ParticleSystem_ClearParticles(int32_t index);
int32_t ParticleSystem_CountParticles(int32_t index);
// The particle systems' room start and room end steps (layer mode).
void ParticleSystem_RoomStart();
void ParticleSystem_RoomEnd();

int32_t ParticleEmitter_Create(int32_t system);
void ParticleEmitter_Destroy(int32_t system, int32_t emitter);
void ParticleEmitter_DestroyAll(int32_t system);
bool ParticleEmitter_Exists(int32_t system, int32_t emitter);
void ParticleEmitter_Clear(int32_t system, int32_t emitter);
void ParticleEmitter_SetRegion(int32_t system, int32_t emitter, float xMin, float xMax, float yMin, float yMax,
                               int32_t shape, int32_t distribution);
void ParticleEmitter_Burst(int32_t system, int32_t emitter, int32_t type, int32_t number);
void ParticleEmitter_Stream(int32_t system, int32_t emitter, int32_t type, int32_t number);

// ---------------------------------------------------------------------------
// Drawing

// No particle system is drawn by depth.
constexpr float PARTICLE_NO_DEPTH = -1.0e9f;
// Draws the system whatever its automatic-draw flag says.
void ParticleSystem_Draw(int32_t index);
// A layer element of kind 6: drawn when automatic draw is on.
void ParticleSystem_DrawElement(int32_t index);
// Legacy rooms: the depths of the systems with automatic draw.
float ParticleSystem_MaxDepth();
float ParticleSystem_NextDepthBelow(float depth);
void ParticleSystem_DrawAtDepth(float depth);

// ---------------------------------------------------------------------------
// Legacy effects

enum EffectKind : int32_t {
  EF_EXPLOSION = 0, EF_RING, EF_ELLIPSE, EF_FIREWORK, EF_SMOKE, EF_SMOKEUP, EF_STAR, EF_SPARK, EF_FLARE,
  EF_CLOUD, EF_RAIN, EF_SNOW,
};

void Effect_Create(bool below, int32_t kind, float x, float y, int32_t size, int32_t colour);
// Removes every particle of both effect systems.
void Effect_Clear();
// The speed factor of effects for a game speed and a measured frame rate.
double Effect_SpeedFactor(int32_t gameSpeed, int32_t measuredFps);
// The effect systems (-1 before the first effect) and the first of the 35 types.
int32_t Effect_SystemIndex(bool below);
// The whole type table was freed: the effect types are made again on the next use.
void Effect_ForgetTypes();
// Engine start: the effects know no systems or types.
void Effect_Reset();
