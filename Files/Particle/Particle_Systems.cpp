// The particle system table, emitters, the particle update and the systems'
// places on room layers (layer mode: each system is an element of kind 6 of
// a layer; legacy mode: systems carry only a depth).
#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <vector>

#include "Files/Code/Error.h"
#include "Platform/Profiler.h"
#include "Files/Particle/Particle_Internal.h"
#include "Files/Particle/Particle_Main.h"
#include "Files/Room/Room.h"
#include "Files/Room/Room_Layers.h"
#include "Platform/Console.h"
#include "Platform/EngineSettings.h"
#include "Platform/Random.h"

namespace {

// Keeps particle systems in a slot table, steps their particles and, in layer mode, ties a system
// to one element in the running room. Scripts reach a system by index; creation calls, bursts and
// streams all end in CreateChecked, which appends to the particle list that ParticleSystem_Update
// ages, prunes and moves. Two counters and a queue of depth changes are shared by the whole table
// and must follow each creation and removal. At a room change ParticleSystem_RoomEnd must run
// while the old room is still the running one, and ParticleSystem_RoomStart once the new one is.
constexpr double kDegToRad = 3.14159265358979323846 / 180.0;

// An empty slot is a null pointer and is kept, so the indices of other systems never shift. The
// systems sit behind pointers, so growing the table does not move them.
std::vector<std::unique_ptr<ParticleSystem>> s_systems;
int32_t s_systemCount = 0;
// Counts emitters whose exists flag is set, over all systems; code that drops emitters has to
// subtract them before they are gone.
int32_t s_emitterTotal = 0;
// Systems whose depth changed since the last deferred step, without duplicates.
std::vector<int32_t> s_depthChanges;

ParticleSystem* Find(int32_t index) {
  // Negative and too large indices give null, and so does the null pointer of an emptied slot, so
  // one test covers every bad index.
  if (index < 0 || static_cast<size_t>(index) >= s_systems.size()) return nullptr;
  return s_systems[static_cast<size_t>(index)].get();
}

// Accepts a null system, so callers can pass the result of Find straight in. The pointer leads
// into a vector and is stale once an emitter is added to that system.
ParticleEmitter* FindEmitter(ParticleSystem* s, int32_t emitter) {
  if (!s || emitter < 0 || static_cast<size_t>(emitter) >= s->emitters.size()) return nullptr;
  ParticleEmitter* e = &s->emitters[static_cast<size_t>(emitter)];
  return e->exists ? e : nullptr;
}

int32_t ExistingEmitters(const ParticleSystem* s) {
  int32_t n = 0;
  for (const ParticleEmitter& e : s->emitters) n += e.exists ? 1 : 0;
  return n;
}

// ---------------------------------------------------------------------------
// Layer elements

// Takes the system's element out of the current room; the system is then on no layer.
void RemoveElement(ParticleSystem* s) {
  // With no running room there is nothing to take the element from, and only the id is forgotten.
  if (s->elementId != -1 && g_RunRoom) Layer_RemoveElementById(g_RunRoom, s->elementId, true, false);
  s->elementId = -1;
}

// Adds a new element of the system at its depth in the current room.
void PlaceAtDepth(int32_t index, ParticleSystem* s, CLayerParticleElement* e) {
  // Takes charge of the element: once added it belongs to the room, and if there is no room or the
  // adding fails it is freed here. The depth is truncated to a whole number, so 12.7 places it at
  // 12.
  if (g_RunRoom && Layer_AddElementAt(g_RunRoom, Particle_ToInt(s->depth), e, true, true) >= 0) {
    e->m_systemId = index;
    s->elementId = e->m_id;
    return;
  }
  Layer_FreeElement(e);
  s->elementId = -1;
}

// Links both ways, index in the element and id in the system. Call it only after the element has
// been added to a layer.
void Adopt(int32_t index, ParticleSystem* s, CLayerParticleElement* e) {
  e->m_systemId = index;
  s->elementId = e->m_id;
}

// ---------------------------------------------------------------------------
// Particles

// Room for `more` particles: the array grows by at least 100 slots and at
// least by half, so that many small creations stay linear.
void MakeRoom(ParticleSystem* s, size_t more) {
  std::vector<Particle>& list = s->particles;
  const size_t needed = list.size() + more;
  if (needed <= list.capacity()) return;
  // From an empty list a need of 10 reserves max(10, 100, 0) = 100; from a full 400 a need of 401
  // reserves max(401, 500, 600) = 600. Growing moves the particles, so references into the list do
  // not survive this call.
  list.reserve(std::max({needed, list.capacity() + 100, list.capacity() + list.capacity() / 2}));
}

// Returns false only for a missing type, which is tested before the count, so a bad type is
// reported even when the count is 0. A null colour leaves the particle the one its type gave it.
bool CreateChecked(ParticleSystem* s, float x, float y, int32_t type, int32_t count, const int32_t* colour) {
  const ParticleType* t = ParticleType_Get(type);
  if (!t) {
    g_ReleaseConsole->Output("part_particles_create :: particle type does not exist!\n");
    return false;
  }
  if (count <= 0) return true;
  MakeRoom(s, static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    Particle p{};
    p.alive = true;
    p.type = type;
    p.x = p.xPrevious = x;
    p.y = p.yPrevious = y;
    ParticleType_InitParticle(*t, &p);
    // Comes after the type's own setup so that the given colour has the last word.
    if (colour) p.colour = *colour;
    s->particles.push_back(p);
  }
  return true;
}

// A number in [0, 1) by an emitter's distribution.
double Distributed(int32_t distribution) {
  if (distribution != PS_DISTR_GAUSSIAN && distribution != PS_DISTR_INVGAUSSIAN) return Random_Real(1.0);
  double x;
  for (;;) {
    // Draws x evenly from -3 to 3 and keeps it with chance exp(-x*x/2), which leaves a bell curve
    // cut off at three deviations. x = 0 is always kept, while x = 2 is kept about 14 times in
    // 100.
    x = (Random_Real(1.0) - 0.5) * 6.0;
    const double p = std::exp(-x * x / 2.0);
    if (Random_Real(1.0) < p) break;
  }
  if (distribution == PS_DISTR_GAUSSIAN) return (x + 3.0) / 6.0;
  // Swaps the halves of the bell so that its peak lies at both ends: x = 0.6 gives 0.1 and x =
  // -0.6 becomes 5.4 and gives 0.9. The Gaussian form above maps x = 0 to the middle, 0.5.
  if (x < 0) x += 6.0;
  return x / 6.0;
}

void Burst(ParticleSystem* s, const ParticleEmitter& e, int32_t type, int32_t number) {
  if (number < 0) {
    // A negative number makes one particle, and only when the draw is 0. INT_MIN has no positive
    // counterpart in int32, so INT_MAX stands in for it.
    const int32_t chance = number == INT_MIN ? INT_MAX : -number;
    if (Random_Int(chance) != 0) return;
    number = 1;
  }
  if (number <= 0) return;
  MakeRoom(s, static_cast<size_t>(number));
  for (int32_t i = 0; i < number; ++i) {
    double fx, fy;
    for (;;) {
      fx = Distributed(e.distribution);
      fy = Distributed(e.distribution);
      // With both axes inverted the points would crowd into the corners; making one of them even,
      // picked by a coin toss, spreads them along the edges instead. A line has one free axis and
      // needs none of this.
      if (e.distribution == PS_DISTR_INVGAUSSIAN && e.shape != PS_SHAPE_LINE) {
        if (Random_Real(1.0) < 0.5)
          fx = Random_Real(1.0);
        else
          fy = Random_Real(1.0);
      }
      if (e.shape == PS_SHAPE_ELLIPSE) {
        // Works in the unit square and draws again until the point is inside the circle of radius
        // 0.5, hence 0.25. The point (0.9, 0.7) gives 0.16 + 0.04 = 0.20 and is kept.
        if ((fx - 0.5) * (fx - 0.5) + (fy - 0.5) * (fy - 0.5) <= 0.25) break;
      } else if (e.shape == PS_SHAPE_DIAMOND) {
        // The same point (0.9, 0.7) gives 0.4 + 0.2 = 0.6 here and is drawn again, as the diamond
        // is narrower than the ellipse.
        if (std::fabs(fx - 0.5) + std::fabs(fy - 0.5) <= 0.5) break;
      } else {
        // One fraction for both axes puts the point on the diagonal from (xMin, yMin) to (xMax,
        // yMax). Shapes other than ellipse and diamond take the first point drawn.
        if (e.shape == PS_SHAPE_LINE) fy = fx;
        break;
      }
    }
    // The width is taken in double, since the difference of two large floats can overflow a float.
    // Reversed bounds work too: from 10 to 0 with fx = 0.25 gives 7.5.
    const float x = Particle_ToFloat(e.xMin + (static_cast<double>(e.xMax) - e.xMin) * fx);
    const float y = Particle_ToFloat(e.yMin + (static_cast<double>(e.yMax) - e.yMin) * fy);
    CreateChecked(s, x, y, type, 1, nullptr);
  }
}

// How many particles a step or death number n gives now: n when positive,
// one with chance 1 in -n when negative.
int32_t SpawnCount(int32_t n) {
  if (n > 0) return n;
  // For n = -4 the product lies in [0, 4) and truncates to 0 a quarter of the time. Widening to
  // double before the minus sign keeps INT_MIN from overflowing.
  if (n < 0) return static_cast<int32_t>(Random_Real(1.0) * -static_cast<double>(n)) == 0 ? 1 : 0;
  return 0;
}

void Move(const ParticleType& t, Particle* p) {
  p->xPrevious = p->x;
  p->yPrevious = p->y;
  p->speed += t.speedIncrement;
  // Speed stops at 0 and does not turn negative, so a slowing particle halts and does not run
  // backwards from its increment.
  if (p->speed < 0) p->speed = 0;
  p->direction += t.directionIncrement;
  p->angle += t.angleIncrement;
  if (t.gravityAmount != 0) {
    // Adds motion and gravity as vectors. Angles run counterclockwise in degrees while y grows
    // downwards, hence the minus signs on the sines. Speed 3 at direction 0 with gravity 4 at 270
    // gives about vx = 3, vy = 4, so the speed becomes 5.
    const double speed = p->speed, g = t.gravityAmount;
    const double dir = p->direction * kDegToRad, gdir = t.gravityDirection * kDegToRad;
    const double vx = std::cos(dir) * speed + std::cos(gdir) * g;
    const double vy = -std::sin(dir) * speed - std::sin(gdir) * g;
    if (vx == 0) {
      // Straight down or up; with no motion at all the direction stays.
      if (vy > 0)
        p->direction = 270.0f;
      else if (vy < 0)
        p->direction = 90.0f;
    } else {
      const double d = std::atan2(vy, vx) / kDegToRad;
      // Turns the downward-y angle back into a direction from 0 to 360: vx = 3, vy = 4 has d =
      // 53.13 and gives 306.87, while d = -90, straight up, gives 90.
      p->direction = static_cast<float>(d <= 0 ? -d : 360.0 - d);
    }
    // Brings a direction that was left unchanged above back into one turn: -30 has floor -1 and
    // becomes 330, 725 has floor 2 and becomes 5.
    p->direction -= 360.0f * static_cast<float>(Particle_ToInt(std::floor(p->direction / 360.0f)));
    p->speed = Particle_ToFloat(std::sqrt(vx * vx + vy * vy));
  }
  // The wiggles go only into this step's direction and speed, not into the stored fields; stored,
  // the wave would add up from step to step.
  const double d = (p->direction + t.directionWiggle * Particle_Wave(p->age, p->wiggleSeed, 3, 24)) * kDegToRad;
  const double sp = p->speed + t.speedWiggle * Particle_Wave(p->age, p->wiggleSeed, 4, 20);
  p->x = Particle_ToFloat(p->x + std::cos(d) * sp);
  p->y = Particle_ToFloat(p->y - std::sin(d) * sp);
}

// `detach`: the system's element leaves the current room (false when the
// rooms are being freed as a whole).
void FreeSystem(int32_t index, bool detach) {
  ParticleSystem* s = Find(index);
  if (!s) return;
  // The counter has to be lowered while the emitters can still be counted, and the element
  // released while its id is still known; the reset then destroys both.
  s_emitterTotal -= ExistingEmitters(s);
  if (g_LayerMode && detach) RemoveElement(s);
  s_systems[static_cast<size_t>(index)].reset();
  --s_systemCount;
}

}  // namespace

// ---------------------------------------------------------------------------
// The table

int32_t ParticleSystem_Create(int32_t layerId, bool persistent) {
  CLayerParticleElement* element = nullptr;
  CLayer* givenLayer = nullptr;
  if (g_LayerMode) {
    // The element is found a place before a slot is taken, so the failures that return -1 leave
    // the table and its counter untouched.
    element = Layer_NewParticleSystemElement();
    if (layerId == -1) {
      // Failing to place the element does not stop the creation here: the system exists without
      // one, and ParticleSystem_RoomStart gives it a new one later.
      if (!g_RunRoom || Layer_AddElementAt(g_RunRoom, 0, element, true, true) < 0) {
        Layer_FreeElement(element);
        element = nullptr;
      }
    } else {
      CRoom* target = Layer_GetTargetRoom();
      givenLayer = Layer_FindById(target, layerId);
      // A layer that was asked for but cannot be found is a failure, unlike the case of no layer
      // above.
      if (!target || !givenLayer) {
        Layer_FreeElement(element);
        return -1;
      }
      if (target == g_RunRoom) {
        if (Layer_AddElement(target, givenLayer, element, true) < 0) {
          Layer_FreeElement(element);
          return -1;
        }
      } else if (!g_RunRoom || Layer_AddElementAt(g_RunRoom, 0, element, true, true) < 0) {
        Layer_FreeElement(element);
        element = nullptr;
      }
    }
  }
  size_t slot = 0;
  while (slot < s_systems.size() && s_systems[slot]) ++slot;
  // The table grows only when no slot is empty. A freed index is handed out again, so one kept
  // after its system was destroyed may come to name a different system.
  if (slot == s_systems.size()) s_systems.emplace_back();
  s_systems[slot] = std::make_unique<ParticleSystem>();
  ++s_systemCount;
  const int32_t index = static_cast<int32_t>(slot);
  ParticleSystem* s = s_systems[slot].get();
  // Outside layer mode both arguments are without effect: the depth stays 0 and the system is not
  // marked to go at the room's end.
  if (g_LayerMode) {
    if (element) Adopt(index, s, element);
    s->destroyAtRoomEnd = !persistent;
    if (givenLayer) s->depth = static_cast<float>(givenLayer->m_depth);
  }
  return index;
}

void ParticleSystem_Destroy(int32_t index) { FreeSystem(index, true); }

bool ParticleSystem_Exists(int32_t index) { return Find(index) != nullptr; }

void ParticleSystem_Clear(int32_t index) {
  ParticleSystem* s = Find(index);
  if (!s) return;
  s_emitterTotal -= ExistingEmitters(s);
  // Must come before the reset, which sets elementId to -1 and would leave the element in the room
  // with no way to find it. The slot and the system count stay as they are, but the depth, flags,
  // particles and emitters return to their defaults.
  if (g_LayerMode) RemoveElement(s);
  *s = ParticleSystem{};
}

ParticleSystem* ParticleSystem_Get(int32_t index) { return Find(index); }
int32_t ParticleSystem_Count() { return s_systemCount; }
int32_t ParticleEmitter_Count() { return s_emitterTotal; }

void ParticleSystem_FreeTable() {
  // Detach is false, so the elements are left to the rooms that hold them.
  for (size_t i = 0; i < s_systems.size(); ++i) FreeSystem(static_cast<int32_t>(i), false);
  s_systems.clear();
  s_systemCount = 0;
  s_emitterTotal = 0;
  s_depthChanges.clear();
}

void ParticleSystem_SetDrawOrder(int32_t index, bool oldToNew) {
  if (ParticleSystem* s = Find(index)) s->oldToNew = oldToNew;
}

void ParticleSystem_SetDepth(int32_t index, float depth) {
  ParticleSystem* s = Find(index);
  if (!s) return;
  s->depth = depth;
  // Listing an index once is enough, because applying reads the depth stored at that time: setting
  // 5 and then 9 before the step moves the element once, to 9.
  if (std::find(s_depthChanges.begin(), s_depthChanges.end(), index) == s_depthChanges.end())
    s_depthChanges.push_back(index);
}

void ParticleSystem_ApplyDepth(int32_t index) {
  ParticleSystem* s = Find(index);
  // Queued indices whose slot has been emptied in the meantime end here.
  if (!s || !g_LayerMode) return;
  RemoveElement(s);
  PlaceAtDepth(index, s, Layer_NewParticleSystemElement());
}

void ParticleSystem_ProcessDepthChanges() {
  if (s_depthChanges.empty()) return;
  // Applying moves elements only; it queues nothing new, but take the list first.
  std::vector<int32_t> changes;
  changes.swap(s_depthChanges);
  for (int32_t index : changes) ParticleSystem_ApplyDepth(index);
}

void ParticleSystem_SetPosition(int32_t index, float x, float y) {
  if (ParticleSystem* s = Find(index)) {
    s->x = x;
    s->y = y;
  }
}

void ParticleSystem_SetAutomaticUpdate(int32_t index, bool on) {
  if (ParticleSystem* s = Find(index)) s->automaticUpdate = on;
}

void ParticleSystem_SetAutomaticDraw(int32_t index, bool on) {
  if (ParticleSystem* s = Find(index)) s->automaticDraw = on;
}

// ---------------------------------------------------------------------------
// Layers

int32_t ParticleSystem_GetLayer(int32_t index) {
  ParticleSystem* s = Find(index);
  if (!s || !g_LayerMode || s->elementId == -1) return -1;
  CLayer* layer = nullptr;
  // The id is looked up afresh in the running room, so the answer is the layer that holds the
  // element now.
  if (!Layer_FindElement(g_RunRoom, s->elementId, &layer) || !layer) return -1;
  return layer->m_id;
}

void ParticleSystem_SetLayer(int32_t index, int32_t layerId) {
  ParticleSystem* s = Find(index);
  if (!s || !g_LayerMode) return;
  // The old element goes first, so the system is never on two layers. From here on it needs a new
  // place, whatever becomes of the requested one.
  RemoveElement(s);
  CLayerParticleElement* e = Layer_NewParticleSystemElement();
  CRoom* target = Layer_GetTargetRoom();
  if (target && target == g_RunRoom) {
    if (CLayer* layer = Layer_FindById(target, layerId)) {
      if (Layer_AddElement(target, layer, e, true) >= 0) {
        s->depth = static_cast<float>(layer->m_depth);
        Adopt(index, s, e);
        return;
      }
    }
  }
  // Reached when the target is not the running room, or the layer is missing or refuses the
  // element. The same unused element is then placed at the system's old depth.
  PlaceAtDepth(index, s, e);
}

void ParticleSystem_RoomEnd() {
  if (!g_LayerMode) return;
  for (size_t i = 0; i < s_systems.size(); ++i) {
    ParticleSystem* s = s_systems[i].get();
    if (!s) continue;
    s->hasLayerName = false;
    s->layerName.clear();
    if (s->elementId != -1) {
      CLayer* layer = nullptr;
      // The layer is noted by name because ids belong to one room. Unnamed layers, dynamic ones
      // and those with an id above the highest data layer id are not noted, and their systems
      // return by depth alone. The lookup has to precede RemoveElement, which forgets the id.
      if (Layer_FindElement(g_RunRoom, s->elementId, &layer) && layer && layer->m_name &&
          layer->m_id <= Layers_GetHighestDataLayerId() && !layer->m_dynamic) {
        s->hasLayerName = true;
        s->layerName = layer->m_name;
      }
      RemoveElement(s);
    }
    // Freeing only empties the slot and does not shorten the table, so the loop can go on by
    // index.
    if (s->destroyAtRoomEnd) FreeSystem(static_cast<int32_t>(i), true);
  }
}

void ParticleSystem_RoomStart() {
  if (!g_LayerMode) return;
  for (size_t i = 0; i < s_systems.size(); ++i) {
    ParticleSystem* s = s_systems[i].get();
    // A system that already has an element was placed before this step ran and keeps that place.
    if (!s || s->elementId != -1) continue;
    const int32_t index = static_cast<int32_t>(i);
    CLayerParticleElement* e = Layer_NewParticleSystemElement();
    bool placed = false;
    if (s->hasLayerName && g_RunRoom) {
      CLayer* layer = Layer_FindByName(g_RunRoom, s->layerName.c_str());
      // If the new room lacks a layer of that name, one is made at the system's depth.
      if (!layer) layer = Layer_Create(g_RunRoom, Particle_ToInt(s->depth), s->layerName.c_str());
      if (layer && Layer_AddElement(g_RunRoom, layer, e, true) >= 0) {
        Adopt(index, s, e);
        placed = true;
      }
    }
    // Catches systems with no noted layer as well as those whose layer could not be made or
    // refused the element.
    if (!placed) PlaceAtDepth(index, s, e);
    s->hasLayerName = false;
    s->layerName.clear();
  }
}

// ---------------------------------------------------------------------------
// Particles

void ParticleSystem_CreateParticles(int32_t index, float x, float y, int32_t type, int32_t count) {
  ParticleSystem* s = Find(index);
  if (!s) {
    g_ReleaseConsole->Output("part_particles_create :: particle system does not exist!\n");
    return;
  }
  CreateChecked(s, x, y, type, count, nullptr);
}

void ParticleSystem_CreateParticlesColour(int32_t index, float x, float y, int32_t type, int32_t colour,
                                          int32_t count) {
  ParticleSystem* s = Find(index);
  if (!s) {
    g_ReleaseConsole->Output("part_particles_create :: particle system does not exist!\n");
    return;
  }
  // Passing the colour's address is what marks it as given; any colour value, 0 included, is then
  // valid.
  CreateChecked(s, x, y, type, count, &colour);
}

void ParticleSystem_ClearParticles(int32_t index) {
  // Swapping with an empty vector gives the memory back, which clear() would not. Emitters and
  // their streams stay and may fill the list again at the next update.
  if (ParticleSystem* s = Find(index)) std::vector<Particle>().swap(s->particles);
}

int32_t ParticleSystem_CountParticles(int32_t index) {
  ParticleSystem* s = Find(index);
  return s ? static_cast<int32_t>(s->particles.size()) : 0;
}

// ---------------------------------------------------------------------------
// Emitters

int32_t ParticleEmitter_Create(int32_t system) {
  ParticleSystem* s = Find(system);
  if (!s) return -1;
  size_t slot = 0;
  while (slot < s->emitters.size() && s->emitters[slot].exists) ++slot;
  // A destroyed emitter's slot is used again before the list grows; the reset below wipes the
  // region and stream it left behind.
  if (slot == s->emitters.size()) s->emitters.emplace_back();
  s->emitters[slot] = ParticleEmitter{};
  s->emitters[slot].exists = true;
  ++s_emitterTotal;
  return static_cast<int32_t>(slot);
}

void ParticleEmitter_Destroy(int32_t system, int32_t emitter) {
  if (ParticleEmitter* e = FindEmitter(Find(system), emitter)) {
    // Only the flag changes, so the indices of the system's other emitters stay valid.
    e->exists = false;
    --s_emitterTotal;
  }
}

void ParticleEmitter_DestroyAll(int32_t system) {
  ParticleSystem* s = Find(system);
  if (!s) return;
  // Counted before the list is dropped. The next emitter created in this system gets index 0
  // again.
  s_emitterTotal -= ExistingEmitters(s);
  std::vector<ParticleEmitter>().swap(s->emitters);
}

bool ParticleEmitter_Exists(int32_t system, int32_t emitter) { return FindEmitter(Find(system), emitter) != nullptr; }

void ParticleEmitter_Clear(int32_t system, int32_t emitter) {
  if (ParticleEmitter* e = FindEmitter(Find(system), emitter)) {
    *e = ParticleEmitter{};
    // The default record has exists off, so it is set again here; the emitter lives on without
    // region or stream and the total is unchanged.
    e->exists = true;
  }
}

void ParticleEmitter_SetRegion(int32_t system, int32_t emitter, float xMin, float xMax, float yMin, float yMax,
                               int32_t shape, int32_t distribution) {
  if (ParticleEmitter* e = FindEmitter(Find(system), emitter)) {
    e->xMin = xMin;
    e->xMax = xMax;
    e->yMin = yMin;
    e->yMax = yMax;
    e->shape = shape;
    e->distribution = distribution;
  }
}

void ParticleEmitter_Burst(int32_t system, int32_t emitter, int32_t type, int32_t number) {
  ParticleSystem* s = Find(system);
  ParticleEmitter* e = FindEmitter(s, emitter);
  if (!e) return;
  const ParticleEmitter copy = *e;
  Burst(s, copy, type, number);
}

void ParticleEmitter_Stream(int32_t system, int32_t emitter, int32_t type, int32_t number) {
  ParticleSystem* s = Find(system);
  if (!s) {
    g_ReleaseConsole->Output("part_emitter_stream :: particle system does not exist!\n");
    return;
  }
  if (emitter < 0 || static_cast<size_t>(emitter) >= s->emitters.size()) {
    g_ReleaseConsole->Output("part_emitter_stream :: specified emitter does not exist\n");
    return;
  }
  ParticleEmitter& e = s->emitters[static_cast<size_t>(emitter)];
  // Only stored here; the stream step of ParticleSystem_Update passes both to Burst, so a negative
  // number is a chance per update and 0 stops the stream. The type is first looked up when a
  // particle is made.
  e.streamType = type;
  e.streamNumber = number;
}

// ---------------------------------------------------------------------------
// The update

void ParticleSystem_Update(int32_t index) {
  ParticleSystem* s = Find(index);
  if (!s) return;
  bool spawnsItself = false;

  // 1. Life and spawning. Particles spawned in this pass are not visited by
  // it: a cycle of step or death types cannot keep the pass going.
  const size_t visit = s->particles.size();
  for (size_t i = 0; i < visit; ++i) {
    Particle& p = s->particles[i];
    ++p.age;
    // Copied out now because CreateChecked appends to the same list and may move it, after which p
    // is no longer valid.
    const int32_t typeIndex = p.type;
    const float x = p.x, y = p.y;
    const ParticleType* t = ParticleType_Get(typeIndex);
    if (p.age >= p.life) {
      p.alive = false;
      if (t) {
        const int32_t n = SpawnCount(t->deathNumber);
        if (n > 0) CreateChecked(s, x, y, t->deathType, n, nullptr);
      }
      continue;
    }
    // A particle whose type has been destroyed still ages and dies, but spawns nothing and,
    // further down, neither moves nor changes.
    if (!t) continue;
    const int32_t n = SpawnCount(t->stepNumber);
    // Has to come before the test of the type: stepType defaults to 0, so a type in slot 0 that
    // spawns nothing would otherwise be reported as spawning itself.
    if (n <= 0) continue;
    if (t->stepType == typeIndex) {
      spawnsItself = true;
      continue;
    }
    CreateChecked(s, x, y, t->stepType, n, nullptr);
  }
  // remove_if keeps the order of those that stay, which the oldest-first rule of the list depends
  // on.
  s->particles.erase(std::remove_if(s->particles.begin(), s->particles.end(),
                                    [](const Particle& p) { return !p.alive; }),
                     s->particles.end());

  // 2. Motion and 3. appearance.
  for (Particle& p : s->particles) {
    // Particles born from steps and deaths in this update are moved too, although they were not
    // aged.
    const ParticleType* t = ParticleType_Get(p.type);
    if (t) Move(*t, &p);
  }
  for (Particle& p : s->particles) {
    const ParticleType* t = ParticleType_Get(p.type);
    if (!t) continue;
    p.size += t->sizeIncrement;
    if (p.size < 0) p.size = 0;
    ParticleType_UpdateAppearance(*t, &p);
  }

  // 4. Streams.
  for (size_t i = 0; i < s->emitters.size(); ++i) {
    // Streams come last, so their particles begin where they were emitted and first age and move
    // in the next update.
    const ParticleEmitter e = s->emitters[i];
    if (e.exists && e.streamNumber != 0) Burst(s, e, e.streamType, e.streamNumber);
  }

  // Reported once the system is whole again: the report may leave by an exception.
  if (spawnsItself) Error_Report("Error: a particle cannot spawn another of the same type");
}

void ParticleSystem_UpdateAll() {
  ProfilerScope section(PROFILE_ENGINE, PROF_ParticleSystem_UpdateAll);
  for (size_t i = 0; i < s_systems.size(); ++i) {
    ParticleSystem* s = s_systems[i].get();
    if (s && s->automaticUpdate) ParticleSystem_Update(static_cast<int32_t>(i));
  }
}

// ---------------------------------------------------------------------------
// Depth drawing of legacy rooms

float ParticleSystem_MaxDepth() {
  // Starts the walk through the drawing depths: this gives the highest,
  // ParticleSystem_NextDepthBelow the following ones. Depths 100, 50 and 50 yield 100, then 50,
  // then PARTICLE_NO_DEPTH, which ends it.
  float best = PARTICLE_NO_DEPTH;
  for (const auto& s : s_systems)
    if (s && s->automaticDraw && s->depth > best) best = s->depth;
  return best;
}

float ParticleSystem_NextDepthBelow(float depth) {
  // Only depths strictly below the given one count, so the walk always moves on and systems with
  // equal depth share one stop.
  float best = PARTICLE_NO_DEPTH;
  for (const auto& s : s_systems)
    if (s && s->automaticDraw && s->depth < depth && s->depth > best) best = s->depth;
  return best;
}

void ParticleSystem_DrawAtDepth(float depth) {
  for (size_t i = 0; i < s_systems.size(); ++i) {
    ParticleSystem* s = s_systems[i].get();
    // Compares with a tolerance of 0.01, not for equality, and draws matching systems in slot
    // order.
    if (s && s->automaticDraw && std::fabs(s->depth - depth) < 0.01f) ParticleSystem_Draw(static_cast<int32_t>(i));
  }
}

void ParticleSystem_DrawElement(int32_t index) {
  ParticleSystem* s = Find(index);
  if (s && s->automaticDraw) ParticleSystem_Draw(index);
}

// ---------------------------------------------------------------------------
// Engine life

void Particle_Init() {
  ParticleSystem_FreeTable();
  ParticleType_FreeAll();
  // The effects keep indices of systems and types; both tables are empty now, so they must forget
  // them or they would name slots that later go to others.
  Effect_Reset();
}

void ParticleSystem_FreeAll() {
  ParticleSystem_FreeTable();
  ParticleType_FreeAll();
  Effect_Reset();
  // Differs from Particle_Init only in this: the shape textures go as well.
  Particle_FreeShapes();
}
