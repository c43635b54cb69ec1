// The particle type table: creating, clearing and destroying types, their
// setters, and what a particle draws from its type at birth and over its life.
#include <algorithm>
#include <memory>
#include <vector>

#include "Files/Graphics_API/Colour.h"
#include "Files/Particle/Particle_Internal.h"
#include "Files/Particle/Particle_Main.h"
#include "Platform/Random.h"

namespace {

// An index into this table is the handle callers hold. Destroying a type leaves a null slot
// behind, so the indexes of the others do not shift. The types sit behind pointers, so growing the
// vector does not move them.
std::vector<std::unique_ptr<ParticleType>> s_types;
// Counts live types, not slots: with types 0, 1 and 2 made and 1 destroyed, this is 2 while the
// table length is 3.
int32_t s_typeCount = 0;

ParticleType* Find(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= s_types.size()) return nullptr;
  return s_types[static_cast<size_t>(index)].get();
}

// Fields 1-36 and 40-42 back to their defaults; the words 37-39 (green max,
// blue min, blue max) and the additive flag stay.
void Reset(ParticleType* t) {
  // Saved first, because the assignment below overwrites the whole object.
  const int32_t keep3 = t->colour[3], keep4 = t->colour[4], keep5 = t->colour[5];
  const bool additive = t->additive;
  *t = ParticleType{};
  t->colour[3] = keep3;
  t->colour[4] = keep4;
  t->colour[5] = keep5;
  t->additive = additive;
}

// A value from min to max: the difference in single precision, the product
// and sum in double, the result stored in single precision. No random number
// is drawn when max - min is not above 0.
float Ranged(float min, float max) {
  const float diff = max - min;
  // An empty or reversed range gives min. With min 2, max 5 and a draw of 0.5 the result is 3.5.
  if (!(diff > 0.0f)) return min;
  return static_cast<float>(static_cast<double>(min) + Random_Real(1.0) * static_cast<double>(diff));
}

// Colour words 4-6 (green max, blue min, blue max) are read as unsigned.
float Word(const ParticleType& t, int i) {
  // The index counts from 0, so words 4-6 are i = 3 to 5. A stored -1 stays -1 in the first three
  // words but reads as about 4.29 billion in the last three.
  return i < 3 ? static_cast<float>(t.colour[i]) : static_cast<float>(static_cast<uint32_t>(t.colour[i]));
}

int32_t RangedInt(float min, float max) { return Particle_ToInt(Ranged(min, max)); }

// The mode decides what the colour words mean: plain colours in modes 0, 1, 2 and 5, min and max
// pairs in modes 3 and 4.
int32_t BirthColour(const ParticleType& t) {
  switch (t.colourMode) {
    case 3: {
      // Separate statements fix the order of the random draws as red, green, blue; as arguments of
      // one call their order would be unspecified.
      const int32_t r = RangedInt(Word(t, 0), Word(t, 1));
      const int32_t g = RangedInt(Word(t, 2), Word(t, 3));
      const int32_t b = RangedInt(Word(t, 4), Word(t, 5));
      ColourRGB rgb;
      ColourRGB_Set(&rgb, r, g, b);
      return ColourRGB_ToInt(rgb);
    }
    // The same three pairs as mode 3, read as hue, saturation and value. Each is reduced to a
    // whole number before it goes back to float.
    case 4: {
      const int32_t h = RangedInt(Word(t, 0), Word(t, 1));
      const int32_t s = RangedInt(Word(t, 2), Word(t, 3));
      const int32_t v = RangedInt(Word(t, 4), Word(t, 5));
      return ColourHSV_ToRGB(Colour_MakeHSV(static_cast<float>(h), static_cast<float>(s), static_cast<float>(v)));
    }
    case 5: {
      // One draw serves the whole colour, whereas modes 3 and 4 draw each channel on its own.
      const double r = Random_Real(1.0);
      return Colour_Merge(t.colour[0], t.colour[1], static_cast<float>(r));
    }
    default:
      // Modes 0, 1 and 2 start at the first colour; a mode outside 0..5 does too.
      return t.colour[0];
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// The table

int32_t ParticleType_Create() {
  // Takes the lowest empty slot: with 0 and 2 in use the new type gets 1. The index of a destroyed
  // type can therefore come to name a new one.
  size_t slot = 0;
  while (slot < s_types.size() && s_types[slot]) ++slot;
  if (slot == s_types.size()) s_types.emplace_back();
  s_types[slot] = std::make_unique<ParticleType>();
  Reset(s_types[slot].get());
  ++s_typeCount;
  return static_cast<int32_t>(slot);
}

void ParticleType_Destroy(int32_t index) {
  // Without this test a second destroy of the same index would lower the count again.
  if (!Find(index)) return;
  s_types[static_cast<size_t>(index)].reset();
  --s_typeCount;
}

bool ParticleType_Exists(int32_t index) { return Find(index) != nullptr; }

void ParticleType_Clear(int32_t index) {
  if (ParticleType* t = Find(index)) Reset(t);
}

// The table keeps ownership. The pointer holds until the type is destroyed or the table is freed,
// and creating more types does not disturb it.
ParticleType* ParticleType_Get(int32_t index) { return Find(index); }
// Includes empty slots, so a walk over the table runs to this length and must skip the indexes
// that give null.
int32_t ParticleType_TableLength() { return static_cast<int32_t>(s_types.size()); }
int32_t ParticleType_Count() { return s_typeCount; }

// Frees every type and empties the table (engine start and shutdown); the
// effects make theirs again on their next use.
void ParticleType_FreeAll() {
  s_types.clear();
  s_typeCount = 0;
  // After the table is emptied, new types are numbered from 0 again, so an index remembered from
  // before could name a different type.
  Effect_ForgetTypes();
}

// ---------------------------------------------------------------------------
// Setters: a bad index does nothing; values are neither checked nor clamped.

void ParticleType_SetShape(int32_t index, int32_t shape) {
  if (ParticleType* t = Find(index)) {
    t->shape = shape;
    // Setting a shape drops the sprite, while setting a sprite leaves the shape field alone, so
    // the order of the two calls matters.
    t->sprite = -1;
  }
}

void ParticleType_SetSprite(int32_t index, int32_t sprite, bool animate, bool stretch, bool random) {
  if (ParticleType* t = Find(index)) {
    t->sprite = sprite;
    t->animate = animate;
    t->stretch = stretch;
    t->randomFrame = random;
  }
}

void ParticleType_SetSize(int32_t index, float min, float max, float increment, float wiggle) {
  if (ParticleType* t = Find(index)) {
    t->sizeMin = min;
    t->sizeMax = max;
    t->sizeIncrement = increment;
    t->sizeWiggle = wiggle;
  }
}

void ParticleType_SetScale(int32_t index, float xScale, float yScale) {
  if (ParticleType* t = Find(index)) {
    t->xScale = xScale;
    t->yScale = yScale;
  }
}

void ParticleType_SetLife(int32_t index, int32_t min, int32_t max) {
  if (ParticleType* t = Find(index)) {
    // A life below 1 is accepted; UpdateAppearance has branches of its own for it, which avoid
    // dividing by it.
    t->lifeMin = min;
    t->lifeMax = max;
  }
}

void ParticleType_SetStep(int32_t index, int32_t number, int32_t type) {
  if (ParticleType* t = Find(index)) {
    t->stepNumber = number;
    t->stepType = type;
  }
}

void ParticleType_SetDeath(int32_t index, int32_t number, int32_t type) {
  if (ParticleType* t = Find(index)) {
    t->deathNumber = number;
    t->deathType = type;
  }
}

void ParticleType_SetSpeed(int32_t index, float min, float max, float increment, float wiggle) {
  if (ParticleType* t = Find(index)) {
    t->speedMin = min;
    t->speedMax = max;
    t->speedIncrement = increment;
    t->speedWiggle = wiggle;
  }
}

void ParticleType_SetDirection(int32_t index, float min, float max, float increment, float wiggle) {
  if (ParticleType* t = Find(index)) {
    t->directionMin = min;
    t->directionMax = max;
    t->directionIncrement = increment;
    t->directionWiggle = wiggle;
  }
}

void ParticleType_SetGravity(int32_t index, float amount, float direction) {
  if (ParticleType* t = Find(index)) {
    t->gravityAmount = amount;
    t->gravityDirection = direction;
  }
}

void ParticleType_SetOrientation(int32_t index, float min, float max, float increment, float wiggle, bool relative) {
  if (ParticleType* t = Find(index)) {
    t->angleMin = min;
    t->angleMax = max;
    t->angleIncrement = increment;
    t->angleWiggle = wiggle;
    t->angleRelative = relative;
  }
}

void ParticleType_SetColour1(int32_t index, int32_t colour) {
  if (ParticleType* t = Find(index)) {
    // Mode and words must be set together, since the mode says how the words are read. Words this
    // mode does not use keep their old values.
    t->colourMode = 0;
    t->colour[0] = colour;
  }
}

void ParticleType_SetColour2(int32_t index, int32_t colour1, int32_t colour2) {
  if (ParticleType* t = Find(index)) {
    t->colourMode = 1;
    t->colour[0] = colour1;
    t->colour[1] = colour2;
  }
}

void ParticleType_SetColour3(int32_t index, int32_t colour1, int32_t colour2, int32_t colour3) {
  if (ParticleType* t = Find(index)) {
    t->colourMode = 2;
    t->colour[0] = colour1;
    t->colour[1] = colour2;
    t->colour[2] = colour3;
  }
}

void ParticleType_SetColourMix(int32_t index, int32_t colour1, int32_t colour2) {
  if (ParticleType* t = Find(index)) {
    // Takes the same two words as mode 1, but the blend is drawn at birth instead of following the
    // particle's age.
    t->colourMode = 5;
    t->colour[0] = colour1;
    t->colour[1] = colour2;
  }
}

void ParticleType_SetColourRGB(int32_t index, int32_t rMin, int32_t rMax, int32_t gMin, int32_t gMax, int32_t bMin,
                               int32_t bMax) {
  if (ParticleType* t = Find(index)) {
    t->colourMode = 3;
    // The order must match BirthColour, which reads words 0 and 1 as the first channel's range, 2
    // and 3 as the second's, 4 and 5 as the third's.
    const int32_t words[6] = {rMin, rMax, gMin, gMax, bMin, bMax};
    std::copy(words, words + 6, t->colour);
  }
}

void ParticleType_SetColourHSV(int32_t index, int32_t hMin, int32_t hMax, int32_t sMin, int32_t sMax, int32_t vMin,
                               int32_t vMax) {
  if (ParticleType* t = Find(index)) {
    t->colourMode = 4;
    const int32_t words[6] = {hMin, hMax, sMin, sMax, vMin, vMax};
    std::copy(words, words + 6, t->colour);
  }
}

void ParticleType_SetAlpha1(int32_t index, float alpha) {
  // Three equal values make the alpha curve flat.
  if (ParticleType* t = Find(index)) t->alpha1 = t->alpha2 = t->alpha3 = alpha;
}

void ParticleType_SetAlpha2(int32_t index, float alpha1, float alpha2) {
  if (ParticleType* t = Find(index)) {
    t->alpha1 = alpha1;
    // The midpoint turns the two halves of the alpha curve into one straight line: 1 and 0 are
    // stored as 1, 0.5, 0.
    t->alpha2 = (alpha1 + alpha2) * 0.5f;
    t->alpha3 = alpha2;
  }
}

void ParticleType_SetAlpha3(int32_t index, float alpha1, float alpha2, float alpha3) {
  if (ParticleType* t = Find(index)) {
    t->alpha1 = alpha1;
    t->alpha2 = alpha2;
    t->alpha3 = alpha3;
  }
}

void ParticleType_SetBlend(int32_t index, bool additive) {
  // ParticleType_Clear keeps this flag, so additive blending has to be switched off here.
  if (ParticleType* t = Find(index)) t->additive = additive;
}

// ---------------------------------------------------------------------------
// Particles and their types

void ParticleType_InitParticle(const ParticleType& t, Particle* p) {
  // The order of these lines is the order of the random draws. A range without width draws
  // nothing, so widening one changes the numbers that later fields receive.
  p->speed = Ranged(t.speedMin, t.speedMax);
  p->direction = Ranged(t.directionMin, t.directionMax);
  p->angle = Ranged(t.angleMin, t.angleMax);
  p->life = RangedInt(static_cast<float>(t.lifeMin), static_cast<float>(t.lifeMax));
  p->age = 0;
  p->colour = BirthColour(t);
  p->alpha = t.alpha1;
  p->size = Ranged(t.sizeMin, t.sizeMax);
  p->frameOffset = t.randomFrame ? static_cast<int32_t>(Random_Int(10000)) : 0;
  p->wiggleSeed = static_cast<int32_t>(Random_Int(100000));
}

void ParticleType_UpdateAppearance(const ParticleType& t, Particle* p) {
  const int32_t a = p->age, life = p->life;
  // From age 1 on, modes 1 and 2 compute the colour afresh from the age, and the other modes leave
  // the particle's colour as it is.
  if (a >= 1 && life >= 1) {
    if (t.colourMode == 1) {
      // Age 30 of life 60 gives 0.5; the cap holds the second colour once the age passes the life.
      const float amount = std::min(1.0f, static_cast<float>(a) / static_cast<float>(life));
      p->colour = Colour_Merge(t.colour[0], t.colour[1], amount);
    } else if (t.colourMode == 2) {
      // Runs from 0 to 2, one unit for each pair of colours. Age 45 of life 60 gives 1.5, halfway
      // between the second and third colours.
      const float amount = std::min(2.0f, 2.0f * static_cast<float>(a) / static_cast<float>(life));
      p->colour = amount < 1.0f ? Colour_Merge(t.colour[0], t.colour[1], amount)
                                : Colour_Merge(t.colour[1], t.colour[2], amount - 1.0f);
    }
  } else {
    // Picks the colour again from the type, which in modes 3 to 5 can draw new random numbers.
    p->colour = BirthColour(t);
  }
  if (life >= 1) {
    // The same 0 to 2 scale: the first half of life goes from alpha1 to alpha2, the second from
    // alpha2 to alpha3. Age 15 of life 60 gives 0.5, the average of the first two.
    const float m = 2.0f * static_cast<float>(a) / static_cast<float>(life);
    p->alpha = m < 1.0f ? (1.0f - m) * t.alpha1 + m * t.alpha2 : (2.0f - m) * t.alpha2 + (m - 1.0f) * t.alpha3;
  } else {
    p->alpha = t.alpha2;
  }
}

// A triangle wave over the age, with k times the seed shifting its phase. The period must not be
// 0.
float Particle_Wave(int32_t age, int32_t seed, int32_t k, int32_t period) {
  // The sum wraps as 32-bit arithmetic does; the remainder keeps its sign.
  const int32_t sum = static_cast<int32_t>(static_cast<uint32_t>(age) + static_cast<uint32_t>(k) * static_cast<uint32_t>(seed));
  const float v = static_cast<float>(sum % period) / (static_cast<float>(period) / 4.0f);
  // For a sum that is not negative the result runs from -1 to 1 and back. With period 20,
  // remainders 0, 5, 10 and 15 give -1, 0, 1 and 0.
  return (v > 2.0f ? 4.0f - v : v) - 1.0f;
}
