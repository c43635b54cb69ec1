// The part_* and effect_* built-ins: each reads its arguments, calls one
// worker and, where it has a result, returns a real. British and American
// spellings of colour are two names of one routine.
#include "Files/Code/ArgReaders.h"
#include "Files/Code/Function.h"
#include "Files/Code/Function_Rows.h"
#include "Files/Particle/Particle_Main.h"
#include "Files/Room/Room_Layers.h"

namespace {

// Lets scripts drive the particle module through plain numbers. A create call hands back a slot
// index as a real, and the script passes that index in again with later calls; emitter calls take
// the system's index first and the emitter's second. Nothing is stored here and index checks are
// left to the workers, so what a wrapper settles is the type and order of the arguments. The table
// near the end ties script names to these functions, and Particle_RegisterFunctions hands it over
// in one call.
#define UNUSED_ARGS (void)result, (void)argc, (void)args

// The letter used in a call decides the conversion a script value goes through: indices, counts
// and colours are read as int32, measures as float, switches as bool.
int32_t I(RValue* a, int i) { return Arg_GetInt32(a, i); }
float F(RValue* a, int i) { return Arg_GetFloat(a, i); }
bool B(RValue* a, int i) { return Arg_GetBool(a, i); }

// A layer named by a string or given by id, in the layer built-ins' target room.
CLayer* TargetLayer(RValue* args, int i) {
  CRoom* room = Layer_GetTargetRoom();
  // The kind of the value picks the lookup: a string goes by name, anything else is read as an
  // int32 id. The result may be null, so both callers test it before they use m_id.
  if (args[i].Kind() == VALUE_STRING) return Layer_FindByName(room, Arg_GetString(args, i));
  return Layer_FindById(room, Arg_GetInt32(args, i));
}

// ---------------------------------------------------------------------------
// Types

TESSARO_BUILTIN(F_part_type_create) {
  // The macro only casts the three parameters to void so that unused ones raise no warning; args
  // and result can still be used after it.
  UNUSED_ARGS;
  RValue_SetReal(result, ParticleType_Create());
}
TESSARO_BUILTIN(F_part_type_destroy) { UNUSED_ARGS; ParticleType_Destroy(I(args, 0)); }
TESSARO_BUILTIN(F_part_type_exists) {
  UNUSED_ARGS;
  // Truth values reach the script as reals, 1.0 or 0.0.
  RValue_SetReal(result, ParticleType_Exists(I(args, 0)) ? 1.0 : 0.0);
}
TESSARO_BUILTIN(F_part_type_clear) { UNUSED_ARGS; ParticleType_Clear(I(args, 0)); }
TESSARO_BUILTIN(F_part_type_shape) { UNUSED_ARGS; ParticleType_SetShape(I(args, 0), I(args, 1)); }
TESSARO_BUILTIN(F_part_type_sprite) {
  UNUSED_ARGS;
  // The three switches go in the order animate, stretch, random frame.
  ParticleType_SetSprite(I(args, 0), I(args, 1), B(args, 2), B(args, 3), B(args, 4));
}
TESSARO_BUILTIN(F_part_type_size) {
  UNUSED_ARGS;
  // Arguments 1 to 4 are minimum, maximum, increment and wiggle; speed, direction and orientation
  // take the same four in the same order.
  ParticleType_SetSize(I(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4));
}
TESSARO_BUILTIN(F_part_type_scale) { UNUSED_ARGS; ParticleType_SetScale(I(args, 0), F(args, 1), F(args, 2)); }
TESSARO_BUILTIN(F_part_type_life) { UNUSED_ARGS; ParticleType_SetLife(I(args, 0), I(args, 1), I(args, 2)); }
// The number comes before the type, the reverse of part_particles_create. A positive number spawns
// that many per update; a negative one such as -4 spawns a single particle with chance 1 in 4.
TESSARO_BUILTIN(F_part_type_step) { UNUSED_ARGS; ParticleType_SetStep(I(args, 0), I(args, 1), I(args, 2)); }
// Number first, then type, as in part_type_step, but the spawning happens once, when a particle of
// this type reaches the end of its life.
TESSARO_BUILTIN(F_part_type_death) { UNUSED_ARGS; ParticleType_SetDeath(I(args, 0), I(args, 1), I(args, 2)); }
TESSARO_BUILTIN(F_part_type_speed) {
  UNUSED_ARGS;
  ParticleType_SetSpeed(I(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4));
}
TESSARO_BUILTIN(F_part_type_direction) {
  UNUSED_ARGS;
  ParticleType_SetDirection(I(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4));
}
TESSARO_BUILTIN(F_part_type_orientation) {
  UNUSED_ARGS;
  ParticleType_SetOrientation(I(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), B(args, 5));
}
TESSARO_BUILTIN(F_part_type_gravity) { UNUSED_ARGS; ParticleType_SetGravity(I(args, 0), F(args, 1), F(args, 2)); }
TESSARO_BUILTIN(F_part_type_colour_mix) { UNUSED_ARGS; ParticleType_SetColourMix(I(args, 0), I(args, 1), I(args, 2)); }
TESSARO_BUILTIN(F_part_type_colour_rgb) {
  UNUSED_ARGS;
  // Arguments 1 to 6 are three minimum and maximum pairs, for red, green and blue in turn, not two
  // whole colours.
  ParticleType_SetColourRGB(I(args, 0), I(args, 1), I(args, 2), I(args, 3), I(args, 4), I(args, 5), I(args, 6));
}
TESSARO_BUILTIN(F_part_type_colour_hsv) {
  UNUSED_ARGS;
  // Paired like the RGB form: minimum and maximum of hue, then of saturation, then of value.
  ParticleType_SetColourHSV(I(args, 0), I(args, 1), I(args, 2), I(args, 3), I(args, 4), I(args, 5), I(args, 6));
}
TESSARO_BUILTIN(F_part_type_colour1) { UNUSED_ARGS; ParticleType_SetColour1(I(args, 0), I(args, 1)); }
TESSARO_BUILTIN(F_part_type_colour2) { UNUSED_ARGS; ParticleType_SetColour2(I(args, 0), I(args, 1), I(args, 2)); }
TESSARO_BUILTIN(F_part_type_colour3) {
  UNUSED_ARGS;
  // The table also lists this routine as part_type_colour and part_type_color, so the names
  // without a digit take three colours.
  ParticleType_SetColour3(I(args, 0), I(args, 1), I(args, 2), I(args, 3));
}
TESSARO_BUILTIN(F_part_type_alpha1) { UNUSED_ARGS; ParticleType_SetAlpha1(I(args, 0), F(args, 1)); }
TESSARO_BUILTIN(F_part_type_alpha2) { UNUSED_ARGS; ParticleType_SetAlpha2(I(args, 0), F(args, 1), F(args, 2)); }
TESSARO_BUILTIN(F_part_type_alpha3) {
  UNUSED_ARGS;
  // Also listed as part_type_alpha, so the name without a digit expects three alphas after the
  // type.
  ParticleType_SetAlpha3(I(args, 0), F(args, 1), F(args, 2), F(args, 3));
}
TESSARO_BUILTIN(F_part_type_blend) { UNUSED_ARGS; ParticleType_SetBlend(I(args, 0), B(args, 1)); }

// ---------------------------------------------------------------------------
// Systems

TESSARO_BUILTIN(F_part_system_create) {
  UNUSED_ARGS;
  // A layer id of -1 names no layer: in layer mode the system is then placed at depth 0 of the
  // running room. The true makes it outlive the room.
  RValue_SetReal(result, ParticleSystem_Create(-1, true));
}
TESSARO_BUILTIN(F_part_system_create_layer) {
  CLayer* layer = TargetLayer(args, 0);
  // Without the flag the system goes when its room ends.
  const bool persistent = argc >= 2 && B(args, 1);
  // With no such layer no system is made and the script gets -1. The layer is passed on by id, and
  // ParticleSystem_Create looks it up again in the same target room.
  RValue_SetReal(result, layer ? ParticleSystem_Create(layer->m_id, persistent) : -1);
}
TESSARO_BUILTIN(F_part_system_destroy) { UNUSED_ARGS; ParticleSystem_Destroy(I(args, 0)); }
TESSARO_BUILTIN(F_part_system_exists) {
  UNUSED_ARGS;
  RValue_SetReal(result, ParticleSystem_Exists(I(args, 0)) ? 1.0 : 0.0);
}
TESSARO_BUILTIN(F_part_system_clear) { UNUSED_ARGS; ParticleSystem_Clear(I(args, 0)); }
TESSARO_BUILTIN(F_part_system_draw_order) { UNUSED_ARGS; ParticleSystem_SetDrawOrder(I(args, 0), B(args, 1)); }
// The new depth is stored at once, but in layer mode the system's element moves only when the
// queued changes are applied by ParticleSystem_ProcessDepthChanges.
TESSARO_BUILTIN(F_part_system_depth) { UNUSED_ARGS; ParticleSystem_SetDepth(I(args, 0), F(args, 1)); }
TESSARO_BUILTIN(F_part_system_position) { UNUSED_ARGS; ParticleSystem_SetPosition(I(args, 0), F(args, 1), F(args, 2)); }
TESSARO_BUILTIN(F_part_system_automatic_update) {
  UNUSED_ARGS;
  ParticleSystem_SetAutomaticUpdate(I(args, 0), B(args, 1));
}
TESSARO_BUILTIN(F_part_system_automatic_draw) { UNUSED_ARGS; ParticleSystem_SetAutomaticDraw(I(args, 0), B(args, 1)); }
// Steps the system whatever its automatic-update flag says, so a script that calls this with the
// flag still on moves it more than once a frame.
TESSARO_BUILTIN(F_part_system_update) { UNUSED_ARGS; ParticleSystem_Update(I(args, 0)); }
// Draws even when automatic draw is off, which lets a script turn the flag off and choose the
// moment itself.
TESSARO_BUILTIN(F_part_system_drawit) { UNUSED_ARGS; ParticleSystem_Draw(I(args, 0)); }
TESSARO_BUILTIN(F_part_system_get_layer) {
  UNUSED_ARGS;
  // Gives -1 when the system does not exist, is on no layer, or the engine is not in layer mode.
  RValue_SetReal(result, ParticleSystem_GetLayer(I(args, 0)));
}
TESSARO_BUILTIN(F_part_system_layer) {
  (void)argc;
  const int32_t index = I(args, 0);
  // An unknown layer leaves the system where it is, since SetLayer would first take its element
  // off the present layer.
  if (CLayer* layer = TargetLayer(args, 1)) ParticleSystem_SetLayer(index, layer->m_id);
  // The script gets -1 whether or not the move took place, so the result says nothing about
  // success.
  RValue_SetReal(result, -1);
}

// ---------------------------------------------------------------------------
// Particles

TESSARO_BUILTIN(F_part_particles_create) {
  UNUSED_ARGS;
  // Type first, then count; a missing system or type is reported on the console and makes nothing.
  ParticleSystem_CreateParticles(I(args, 0), F(args, 1), F(args, 2), I(args, 3), I(args, 4));
}
TESSARO_BUILTIN(F_part_particles_create_colour) {
  UNUSED_ARGS;
  // The colour sits between type and count, so the count is argument 5 here and argument 4 in the
  // plain form.
  ParticleSystem_CreateParticlesColour(I(args, 0), F(args, 1), F(args, 2), I(args, 3), I(args, 4), I(args, 5));
}
TESSARO_BUILTIN(F_part_particles_clear) { UNUSED_ARGS; ParticleSystem_ClearParticles(I(args, 0)); }
TESSARO_BUILTIN(F_part_particles_count) {
  UNUSED_ARGS;
  // A missing system counts as 0 particles, the same answer as an empty one.
  RValue_SetReal(result, ParticleSystem_CountParticles(I(args, 0)));
}

// ---------------------------------------------------------------------------
// Emitters

TESSARO_BUILTIN(F_part_emitter_create) {
  UNUSED_ARGS;
  // The index counts within this system only, and is -1 when the system does not exist.
  RValue_SetReal(result, ParticleEmitter_Create(I(args, 0)));
}
// Emitter indices repeat from system to system, so an emitter is named by the pair, system first.
TESSARO_BUILTIN(F_part_emitter_destroy) { UNUSED_ARGS; ParticleEmitter_Destroy(I(args, 0), I(args, 1)); }
TESSARO_BUILTIN(F_part_emitter_destroy_all) { UNUSED_ARGS; ParticleEmitter_DestroyAll(I(args, 0)); }
TESSARO_BUILTIN(F_part_emitter_exists) {
  UNUSED_ARGS;
  RValue_SetReal(result, ParticleEmitter_Exists(I(args, 0), I(args, 1)) ? 1.0 : 0.0);
}
TESSARO_BUILTIN(F_part_emitter_clear) { UNUSED_ARGS; ParticleEmitter_Clear(I(args, 0), I(args, 1)); }
TESSARO_BUILTIN(F_part_emitter_region) {
  UNUSED_ARGS;
  // The bounds go xMin, xMax, yMin, yMax, not corner by corner, and the region's shape comes
  // before its distribution.
  ParticleEmitter_SetRegion(I(args, 0), I(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), I(args, 6),
                            I(args, 7));
}
TESSARO_BUILTIN(F_part_emitter_burst) {
  UNUSED_ARGS;
  // Spawns at once. A negative number makes one particle or none, by chance.
  ParticleEmitter_Burst(I(args, 0), I(args, 1), I(args, 2), I(args, 3));
}
TESSARO_BUILTIN(F_part_emitter_stream) {
  UNUSED_ARGS;
  // Spawns nothing at the call: the type and number are stored, and the system's later updates
  // burst from them until the number is set to 0.
  ParticleEmitter_Stream(I(args, 0), I(args, 1), I(args, 2), I(args, 3));
}

// ---------------------------------------------------------------------------
// Legacy effects

TESSARO_BUILTIN(F_effect_create_above) {
  UNUSED_ARGS;
  // The leading bool is the below flag, so false picks the system for effects above.
  Effect_Create(false, I(args, 0), F(args, 1), F(args, 2), I(args, 3), I(args, 4));
}
TESSARO_BUILTIN(F_effect_create_below) {
  UNUSED_ARGS;
  // Differs from the above form only in the flag.
  Effect_Create(true, I(args, 0), F(args, 1), F(args, 2), I(args, 3), I(args, 4));
}
TESSARO_BUILTIN(F_effect_clear) {
  UNUSED_ARGS;
  Effect_Clear();
}

// The number in a row is one more than the highest argument index its function reads:
// part_emitter_region reads args 0 to 7 and has 8. Keep the two in step when an argument is added.
// A second spelling is a second row with the same function and number.
constexpr BuiltinRow kParticleRows[] = {
    {"part_type_create", F_part_type_create, 0},
    {"part_type_destroy", F_part_type_destroy, 1},
    {"part_type_exists", F_part_type_exists, 1},
    {"part_type_clear", F_part_type_clear, 1},
    {"part_type_shape", F_part_type_shape, 2},
    {"part_type_sprite", F_part_type_sprite, 5},
    {"part_type_size", F_part_type_size, 5},
    {"part_type_scale", F_part_type_scale, 3},
    {"part_type_life", F_part_type_life, 3},
    {"part_type_step", F_part_type_step, 3},
    {"part_type_death", F_part_type_death, 3},
    {"part_type_speed", F_part_type_speed, 5},
    {"part_type_direction", F_part_type_direction, 5},
    {"part_type_orientation", F_part_type_orientation, 6},
    {"part_type_gravity", F_part_type_gravity, 3},
    {"part_type_colour_mix", F_part_type_colour_mix, 3},
    {"part_type_color_mix", F_part_type_colour_mix, 3},
    {"part_type_colour_rgb", F_part_type_colour_rgb, 7},
    {"part_type_color_rgb", F_part_type_colour_rgb, 7},
    {"part_type_colour_hsv", F_part_type_colour_hsv, 7},
    {"part_type_color_hsv", F_part_type_colour_hsv, 7},
    {"part_type_colour1", F_part_type_colour1, 2},
    {"part_type_color1", F_part_type_colour1, 2},
    {"part_type_colour2", F_part_type_colour2, 3},
    {"part_type_color2", F_part_type_colour2, 3},
    {"part_type_colour3", F_part_type_colour3, 4},
    {"part_type_color3", F_part_type_colour3, 4},
    {"part_type_colour", F_part_type_colour3, 4},
    {"part_type_color", F_part_type_colour3, 4},
    {"part_type_alpha1", F_part_type_alpha1, 2},
    {"part_type_alpha2", F_part_type_alpha2, 3},
    {"part_type_alpha3", F_part_type_alpha3, 4},
    {"part_type_alpha", F_part_type_alpha3, 4},
    {"part_type_blend", F_part_type_blend, 2},
    {"part_system_create", F_part_system_create, 0},
    {"part_system_create_layer", F_part_system_create_layer, 2},
    {"part_system_destroy", F_part_system_destroy, 1},
    {"part_system_exists", F_part_system_exists, 1},
    {"part_system_clear", F_part_system_clear, 1},
    {"part_system_draw_order", F_part_system_draw_order, 2},
    {"part_system_depth", F_part_system_depth, 2},
    {"part_system_position", F_part_system_position, 3},
    {"part_system_automatic_update", F_part_system_automatic_update, 2},
    {"part_system_automatic_draw", F_part_system_automatic_draw, 2},
    {"part_system_update", F_part_system_update, 1},
    {"part_system_drawit", F_part_system_drawit, 1},
    {"part_system_get_layer", F_part_system_get_layer, 1},
    {"part_system_layer", F_part_system_layer, 2},
    {"part_particles_create", F_part_particles_create, 5},
    {"part_particles_create_colour", F_part_particles_create_colour, 6},
    {"part_particles_create_color", F_part_particles_create_colour, 6},
    {"part_particles_clear", F_part_particles_clear, 1},
    {"part_particles_count", F_part_particles_count, 1},
    {"part_emitter_create", F_part_emitter_create, 1},
    {"part_emitter_destroy", F_part_emitter_destroy, 2},
    {"part_emitter_destroy_all", F_part_emitter_destroy_all, 1},
    {"part_emitter_exists", F_part_emitter_exists, 2},
    {"part_emitter_clear", F_part_emitter_clear, 2},
    {"part_emitter_region", F_part_emitter_region, 8},
    {"part_emitter_burst", F_part_emitter_burst, 4},
    {"part_emitter_stream", F_part_emitter_stream, 4},
    {"effect_create_above", F_effect_create_above, 5},
    {"effect_create_below", F_effect_create_below, 5},
    {"effect_clear", F_effect_clear, 0},
};
// Adding or dropping a row stops the build until this count is changed too, so a row cannot vanish
// unnoticed.
static_assert(sizeof(kParticleRows) / sizeof(kParticleRows[0]) == 64);

}  // namespace

// The table has static storage, so its rows stay valid after this call returns.
void Particle_RegisterFunctions() { Function_AddRows(kParticleRows); }
