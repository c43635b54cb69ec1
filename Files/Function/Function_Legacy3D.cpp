// The legacy 3D built-ins (d3d_*): thin wrappers over the device layer's 3D
// mode, projections, transform stack, immediate primitives and shapes; the
// eight lights with the record draw_light_get reads back; and the recorded
// models (d3d_model_*). The d3d_* names exist outside layer mode, the
// draw_light_* and lighting names in layer mode; both share their routines.
#include <cmath>

#include "Files/Code/ArgReaders.h"
#include "Files/Code/Array.h"
#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Code/RValue.h"
#include "Files/Function/Function_GPU.h"
#include "Files/Code/Function_Rows.h"
#include "Files/Graphics/Graphics_3D_Model.h"
#include "Files/Graphics_API/GPUState.h"
#include "Files/Graphics_API/GR_Lights.h"
#include "Files/Graphics_API/GR_Matrices.h"
#include "Files/Graphics_API/GR_PrimitiveBuilder.h"
#include "Files/Graphics_API/TransformStack.h"
#include "Files/IO/FileAccess.h"
#include "Platform/Console.h"

namespace {


// These shorthands read one argument by zero-based index and do not look at argc, so a wrapper
// must not read past the argument count its row gives in the tables below.
float F(const RValue* a, int i) { return Arg_GetFloat(a, i); }
int32_t I(const RValue* a, int i) { return Arg_GetInt32(a, i); }
bool B(const RValue* a, int i) { return Arg_GetBool(a, i); }
intptr_t P(const RValue* a, int i) { return Arg_GetPtrOrInt(a, i); }

// Releases what result holds before the number overwrites it. A routine may therefore call it more
// than once, as d3d_model_load does with a provisional 0 and then the real answer.
void SetReal(RValue* result, double d) {
  RValue_Free(result);
  RValue_SetReal(result, d);
}

// ---------------------------------------------------------------------------
// Modes and projections.
TESSARO_BUILTIN(F_d3d_start) {
  GR_Set3DMode(true);
  SetReal(result, 1);
}
TESSARO_BUILTIN(F_d3d_end) {
  GR_Set3DMode(false);
  SetReal(result, 1);
}
// Setters like this one leave result as it was handed in; only routines with an answer to give
// write to it.
TESSARO_BUILTIN(F_d3d_set_perspective) { GR_SetPerspective(B(args, 0)); }
TESSARO_BUILTIN(F_d3d_set_hidden) { GR_SetHidden(B(args, 0)); }
TESSARO_BUILTIN(F_d3d_set_depth) { GR_SetDepth(F(args, 0)); }
TESSARO_BUILTIN(F_d3d_set_shading) { GR_SetShading(B(args, 0)); }
TESSARO_BUILTIN(F_d3d_set_fog) {
  // The colour is read as a real and rounded to the nearest integer instead of going through the
  // signed 32-bit I; a value of 255.6 becomes 256.
  GR_SetFog(B(args, 0), static_cast<uint32_t>(std::lround(Arg_GetReal(args, 1))), I(args, 2), I(args, 3));
}
TESSARO_BUILTIN(F_d3d_set_culling) { GR_SetCulling(B(args, 0)); }
TESSARO_BUILTIN(F_d3d_set_zwriteenable) { GR_SetZWriteEnable(B(args, 0)); }
TESSARO_BUILTIN(F_d3d_set_projection) {
  // The nine arguments are three vectors in a row: 0 to 2 the eye, 3 to 5 the point looked at, 6
  // to 8 the up vector.
  const float eye[3] = {F(args, 0), F(args, 1), F(args, 2)}, to[3] = {F(args, 3), F(args, 4), F(args, 5)},
              up[3] = {F(args, 6), F(args, 7), F(args, 8)};
  GR_SetProjection(eye, to, up);
}
TESSARO_BUILTIN(F_d3d_set_projection_ext) {
  const float eye[3] = {F(args, 0), F(args, 1), F(args, 2)}, to[3] = {F(args, 3), F(args, 4), F(args, 5)},
              up[3] = {F(args, 6), F(args, 7), F(args, 8)};
  // The same three vectors as the plain form, then arguments 9 to 12 passed on in order, which
  // makes up the row's count of 13.
  GR_SetProjectionExt(eye, to, up, F(args, 9), F(args, 10), F(args, 11), F(args, 12));
}
TESSARO_BUILTIN(F_d3d_set_projection_ortho) {
  GR_SetProjectionOrtho(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4));
}
TESSARO_BUILTIN(F_d3d_set_projection_perspective) {
  GR_SetProjectionPerspective(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4));
}

// ---------------------------------------------------------------------------
// Primitives and shapes.
TESSARO_BUILTIN(F_d3d_primitive_begin) { GR_Prim_Begin(I(args, 0), -1); }
// The texture takes the slot that the untextured begin above fills with -1, so both forms share
// one device routine.
TESSARO_BUILTIN(F_d3d_primitive_begin_texture) { GR_Prim_Begin(I(args, 0), P(args, 1)); }
TESSARO_BUILTIN(F_d3d_primitive_end) { GR_Prim_End(); }
TESSARO_BUILTIN(F_d3d_vertex) { GR_Prim_Vertex(F(args, 0), F(args, 1), F(args, 2)); }
TESSARO_BUILTIN(F_d3d_vertex_colour) {
  // Colour is a packed integer and is read with I, while alpha is a separate float after it. The
  // other coloured vertex forms also end in this pair.
  GR_Prim_VertexColour(F(args, 0), F(args, 1), F(args, 2), I(args, 3), F(args, 4));
}
TESSARO_BUILTIN(F_d3d_vertex_texture) {
  GR_Prim_VertexTexture(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4));
}
TESSARO_BUILTIN(F_d3d_vertex_texture_colour) {
  // Texture coordinates sit between position and colour, so the colour moves from argument 3 to
  // argument 5.
  GR_Prim_VertexTextureColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), I(args, 5), F(args, 6));
}
TESSARO_BUILTIN(F_d3d_vertex_normal) {
  GR_Prim_VertexNormal(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5));
}
TESSARO_BUILTIN(F_d3d_vertex_normal_colour) {
  // Without texture coordinates the colour follows the normal directly, at argument 6.
  GR_Prim_VertexNormalColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), I(args, 6), F(args, 7));
}
TESSARO_BUILTIN(F_d3d_vertex_normal_texture) {
  GR_Prim_VertexNormalTexture(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6),
                              F(args, 7));
}
TESSARO_BUILTIN(F_d3d_vertex_normal_texture_colour) {
  // The fullest layout: 0 to 2 position, 3 to 5 normal, 6 and 7 texture coordinates, 8 colour, 9
  // alpha. The shorter forms drop groups but keep this order, and the d3d_model_vertex rows follow
  // it too, shifted by one for the model index.
  GR_Prim_VertexNormalTextureColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6),
                                    F(args, 7), I(args, 8), F(args, 9));
}
TESSARO_BUILTIN(F_d3d_draw_block) {
  // Block, wall and floor share one layout: six floats, the texture at argument 6, then two more
  // floats.
  GR_3D_DrawBlock(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), P(args, 6), F(args, 7), F(args, 8));
}
TESSARO_BUILTIN(F_d3d_draw_cylinder) {
  // Cylinder and cone extend the block layout with a flag at argument 9 and an integer at argument
  // 10. ModelClosedShape records the same tail for models.
  GR_3D_DrawCylinder(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), P(args, 6), F(args, 7),
                     F(args, 8), B(args, 9), I(args, 10));
}
TESSARO_BUILTIN(F_d3d_draw_cone) {
  GR_3D_DrawCone(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), P(args, 6), F(args, 7),
                 F(args, 8), B(args, 9), I(args, 10));
}
TESSARO_BUILTIN(F_d3d_draw_ellipsoid) {
  // An ellipsoid takes no flag, so its integer is argument 9, not 10 as for the cylinder and cone.
  GR_3D_DrawEllipsoid(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), P(args, 6), F(args, 7),
                      F(args, 8), I(args, 9));
}
TESSARO_BUILTIN(F_d3d_draw_wall) {
  GR_3D_DrawWall(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), P(args, 6), F(args, 7), F(args, 8));
}
TESSARO_BUILTIN(F_d3d_draw_floor) {
  GR_3D_DrawFloor(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), P(args, 6), F(args, 7), F(args, 8));
}

// ---------------------------------------------------------------------------
// The transform and its stack.
TESSARO_BUILTIN(F_d3d_transform_set_identity) { GR_Transform_SetIdentity(); }
TESSARO_BUILTIN(F_d3d_transform_set_translation) { GR_Transform_SetTranslation(F(args, 0), F(args, 1), F(args, 2)); }
TESSARO_BUILTIN(F_d3d_transform_set_scaling) { GR_Transform_SetScaling(F(args, 0), F(args, 1), F(args, 2)); }
TESSARO_BUILTIN(F_d3d_transform_set_rotation_x) { GR_Transform_SetRotationX(F(args, 0)); }
TESSARO_BUILTIN(F_d3d_transform_set_rotation_y) { GR_Transform_SetRotationY(F(args, 0)); }
TESSARO_BUILTIN(F_d3d_transform_set_rotation_z) { GR_Transform_SetRotationZ(F(args, 0)); }
TESSARO_BUILTIN(F_d3d_transform_set_rotation_axis) {
  GR_Transform_SetRotationAxis(F(args, 0), F(args, 1), F(args, 2), F(args, 3));
}
TESSARO_BUILTIN(F_d3d_transform_add_translation) { GR_Transform_AddTranslation(F(args, 0), F(args, 1), F(args, 2)); }
TESSARO_BUILTIN(F_d3d_transform_add_scaling) { GR_Transform_AddScaling(F(args, 0), F(args, 1), F(args, 2)); }
TESSARO_BUILTIN(F_d3d_transform_add_rotation_x) { GR_Transform_AddRotationX(F(args, 0)); }
TESSARO_BUILTIN(F_d3d_transform_add_rotation_y) { GR_Transform_AddRotationY(F(args, 0)); }
TESSARO_BUILTIN(F_d3d_transform_add_rotation_z) { GR_Transform_AddRotationZ(F(args, 0)); }
TESSARO_BUILTIN(F_d3d_transform_add_rotation_axis) {
  GR_Transform_AddRotationAxis(F(args, 0), F(args, 1), F(args, 2), F(args, 3));
}
TESSARO_BUILTIN(F_d3d_transform_stack_clear) { GR_TransformStack_Clear(); }
// The stack routines answer with a bool, which scripts receive as the number 1 or 0.
TESSARO_BUILTIN(F_d3d_transform_stack_empty) { SetReal(result, GR_TransformStack_Empty() ? 1 : 0); }
TESSARO_BUILTIN(F_d3d_transform_stack_push) { SetReal(result, GR_TransformStack_Push() ? 1 : 0); }
TESSARO_BUILTIN(F_d3d_transform_stack_pop) { SetReal(result, GR_TransformStack_Pop() ? 1 : 0); }
TESSARO_BUILTIN(F_d3d_transform_stack_top) { SetReal(result, GR_TransformStack_Top() ? 1 : 0); }
TESSARO_BUILTIN(F_d3d_transform_stack_discard) { SetReal(result, GR_TransformStack_Discard() ? 1 : 0); }
TESSARO_BUILTIN(F_d3d_transform_vertex) {
  // GR_TransformVertex gets the address of each component and writes its result over the input, so
  // the array that held the arguments is also the one returned to the script.
  float v[3] = {F(args, 0), F(args, 1), F(args, 2)};
  GR_TransformVertex(&v[0], &v[1], &v[2]);
  Graphics_ReturnRealArray(result, v, 3);
}

// ---------------------------------------------------------------------------
// Lights: the record scripts read back, and the device block.
struct LightRecord {
  // Kept as 1 or 0 in a float and set by the enable call alone; defining a light leaves it
  // unchanged.
  float enabled = 0;
  // 0 for a directional light, 1 for a point light. It decides which of the two vectors below
  // draw_light_get returns.
  int32_t kind = 0;
  // The normalised direction with its sign reversed and 1 in the fourth slot; all zero once the
  // light is defined as a point.
  float direction[4] = {};
  // The three coordinates and the fourth number given to the point definition; all zero once the
  // light is defined as directional.
  float position[4] = {};
  // One channel per slot, lowest byte of the packed colour first, scaled to 0 to 1, with the
  // fourth slot for alpha.
  float colour[4] = {};
};
// Indexed by the script's light number, 0 to 7. The d3d_* and draw_light_* names write to the same
// records.
LightRecord s_lightRecords[8];
// Held signed because the argument is read that way; the getter turns it back to unsigned, so this
// start value reads as 4294967295.
int32_t s_ambient = -1;  // 0xFFFFFFFF
// Remembers the last switch so draw_get_lighting can answer without asking the device layer.
bool s_lighting = false;

// Guards each write to the records. On false the error is already reported, and the caller returns
// before it touches a record or the device.
bool LightIndexOk(int32_t index) {
  if (index >= 0 && index < 8) return true;
  Error_Report("Light index out of range - must be between 0 and 7 (inclusive)");
  return false;
}

void RecordColour(LightRecord& l, int32_t colour) {
  // Byte k goes to channel k, and the factor is about 1/255. For 0x00FF8040 the slots become about
  // 0.251 (64), 0.502 (128) and 1.0 (255).
  for (int k = 0; k < 3; ++k) l.colour[k] = static_cast<float>((static_cast<uint32_t>(colour) >> (8 * k)) & 0xFF) * 0.003921569f;
  // The top byte of the colour is ignored and alpha is always full, in step with the 0xFF000000
  // that the define routines add for the device.
  l.colour[3] = 1.0f;
}

TESSARO_BUILTIN(F_d3d_set_lighting) {
  s_lighting = B(args, 0);
  GR_SetLighting(s_lighting);
}
TESSARO_BUILTIN(F_draw_get_lighting) { SetReal(result, s_lighting ? 1 : 0); }

TESSARO_BUILTIN(F_d3d_light_define_direction) {
  const int32_t index = I(args, 0);
  if (!LightIndexOk(index)) return;
  const float dx = F(args, 1), dy = F(args, 2), dz = F(args, 3);
  const int32_t colour = I(args, 4);
  // A zero vector has no direction: it stays zero rather than becoming NaN.
  const float len = std::sqrt(dx * dx + dy * dy + dz * dz);
  // Scales to unit length: (0, 3, 4) has length 5 and becomes (0, 0.6, 0.8).
  const float n[3] = {len > 0 ? dx / len : 0.0f, len > 0 ? dy / len : 0.0f, len > 0 ? dz / len : 0.0f};
  LightRecord& l = s_lightRecords[index];
  // The record keeps the opposite direction while the device call below gets n as it is, so for
  // (0, 0.6, 0.8) a script reads back -0.6 and -0.8.
  l.direction[0] = -n[0];
  l.direction[1] = -n[1];
  l.direction[2] = -n[2];
  l.direction[3] = 1.0f;
  // Clears what an earlier point definition of this light may have left, so just one of the two
  // vectors holds data.
  for (float& p : l.position) p = 0;
  l.kind = 0;
  RecordColour(l, colour);
  // The OR makes the colour opaque whatever top byte the script passed.
  Light_DefineDirection(index, n, static_cast<uint32_t>(colour) | 0xFF000000u);
}

TESSARO_BUILTIN(F_d3d_light_define_point) {
  const int32_t index = I(args, 0);
  if (!LightIndexOk(index)) return;
  LightRecord& l = s_lightRecords[index];
  // The mirror of the directional case: old direction values go before the position is filled in.
  for (float& d : l.direction) d = 0;
  l.position[0] = F(args, 1);
  l.position[1] = F(args, 2);
  l.position[2] = F(args, 3);
  // This fourth number travels with the position, and draw_light_get returns it as the sixth array
  // element.
  l.position[3] = F(args, 4);
  l.kind = 1;
  const int32_t colour = I(args, 5);
  RecordColour(l, colour);
  Light_DefinePoint(index, l.position[0], l.position[1], l.position[2], l.position[3],
                    static_cast<uint32_t>(colour) | 0xFF000000u);
}

TESSARO_BUILTIN(F_d3d_light_enable) {
  const int32_t index = I(args, 0);
  if (!LightIndexOk(index)) return;
  const bool on = B(args, 1);
  // Record and device are switched together; changing one alone would make draw_light_get report a
  // state the device is not in.
  s_lightRecords[index].enabled = on ? 1.0f : 0.0f;
  Light_Enable(index, on);
}

TESSARO_BUILTIN(F_d3d_light_define_ambient) {
  // Unlike the light colours, the ambient value gets no forced alpha, so the getter returns the
  // same 32 bits that were set.
  s_ambient = I(args, 0);
  Light_DefineAmbient(static_cast<uint32_t>(s_ambient));
}
// The unsigned cast comes before the conversion to a real; without it a colour with its top bit
// set would read as negative.
TESSARO_BUILTIN(F_draw_light_get_ambient) { SetReal(result, static_cast<uint32_t>(s_ambient)); }

TESSARO_BUILTIN(F_draw_light_get) {
  // Both checks here return without writing result. The range test is repeated rather than shared
  // with LightIndexOk so the message can name this function.
  if (argc != 1) {
    Error_Report("draw_light_get() - wrong number of arguments - should take light index");
    return;
  }
  const int32_t index = I(args, 0);
  if (index < 0 || index >= 8) {
    Error_Report("draw_light_get() - light index out of range");
    return;
  }
  const LightRecord& l = s_lightRecords[index];
  // Kind 1 reads the position; the other kind reads the stored, sign-reversed direction.
  const float* v = l.kind == 1 ? l.position : l.direction;
  uint32_t colour = 0;
  for (int k = 0; k < 4; ++k) {
    // Turns each channel back into a byte, clamped to 0 to 255 and truncated, then packs them
    // lowest first. A light defined with 0x00FF8040 gives 0xFFFF8040, since alpha was stored as 1;
    // a light never defined gives 0.
    const float c = l.colour[k] * 255.0f;
    const uint32_t byte = c > 0 ? (c >= 255.0f ? 255u : static_cast<uint32_t>(c)) : 0u;
    colour |= byte << (8 * k);
  }
  // The order scripts index by: enabled, kind, the four vector numbers, then the packed colour,
  // which is unsigned and so not negative.
  const double values[7] = {l.enabled, static_cast<double>(l.kind), v[0], v[1], v[2], v[3], static_cast<double>(colour)};
  // The old contents of result are released before the array takes its place, and the array is
  // sized to 7 before its items are written.
  RValue_Free(result);
  RefDynamicArrayOfRValue* a = Array_MakeIn(result, nullptr);
  Array_Resize(a, 7);
  for (int i = 0; i < 7; ++i) RValue_SetReal(&a->m_items[i], values[i]);
}

// ---------------------------------------------------------------------------
// Models.
TESSARO_BUILTIN(F_d3d_model_create) { SetReal(result, Model3D_Create()); }
TESSARO_BUILTIN(F_d3d_model_destroy) { Model3D_Destroy(I(args, 0)); }
TESSARO_BUILTIN(F_d3d_model_clear) { Model3D_Clear(I(args, 0)); }
TESSARO_BUILTIN(F_d3d_model_draw) { Model3D_Draw(I(args, 0), F(args, 1), F(args, 2), F(args, 3), P(args, 4)); }

TESSARO_BUILTIN(F_d3d_model_load) {
  // The failure answer is set first, so the early return for a missing file needs no further work.
  SetReal(result, 0);
  const char* name = Arg_GetString(args, 1);
  char path[FILE_PATH_MAX];
  path[0] = 0;
  // A file in the save area wins over one of the same name in the bundle. If neither exists, path
  // stays empty, which the next test takes as not found.
  if (name && File_SaveExists(name)) File_SavePath(path, sizeof path, name);
  else if (name && File_BundleExists(name)) File_BundlePath(path, sizeof path, name);
  if (!path[0]) {
    g_ReleaseConsole->Output("d3d_model_load - unable to find file %s\n", name ? name : "");
    return;
  }
  // A file that is not a model is refused: 0, the model left empty.
  SetReal(result, Model3D_LoadFromFile(I(args, 0), path) ? 1 : 0);
}

TESSARO_BUILTIN(F_d3d_model_save) {
  // Leaves before any path work when there is no such model, so no directory is created for it.
  if (!Model3D_Get(I(args, 0))) return;
  char path[FILE_PATH_MAX];
  path[0] = 0;
  File_SavePath(path, sizeof path, Arg_GetString(args, 1));
  if (!path[0]) return;
  // The folder has to be in place before the save below opens a file in it.
  File_CreateDirectoryForPath(path);
  Model3D_SaveToFile(I(args, 0), path);
}

TESSARO_BUILTIN(F_d3d_model_load_buffer) {
  g_ReleaseConsole->Output("Calling d3d_model_load_buffer\n");
  Model3D_LoadFromBuffer(I(args, 0), I(args, 1));
}
TESSARO_BUILTIN(F_d3d_model_save_buffer) { Model3D_SaveToBuffer(I(args, 0), I(args, 1)); }

// A command from the arguments after the model index; `ints` marks which of
// them are read as integers.
template <uint32_t Kind, int Count, uint32_t Ints = 0>
TESSARO_BUILTIN(ModelCommand) {
  // Each command carries ten floats, and slots past Count stay 0. Integers are stored as floats
  // too, which is exact up to 16777216, enough for a 24-bit colour.
  float v[10] = {};
  // Argument k + 1 fills slot k because argument 0 is the model. With ModelCommand<3, 5, 1u << 3>,
  // arguments 1 to 3 are read as floats, 4 as an integer colour and 5 as a float alpha.
  for (int k = 0; k < Count; ++k)
    v[k] = (Ints >> k) & 1 ? static_cast<float>(I(args, k + 1)) : F(args, k + 1);
  Model3D_AddCommand(I(args, 0), Kind, v);
}
TESSARO_BUILTIN(F_d3d_model_primitive_begin) {
  // Command kind 0. The primitive type goes in slot 0 and the other nine slots are
  // zero-initialised.
  const float v[10] = {static_cast<float>(I(args, 1))};
  Model3D_AddCommand(I(args, 0), 0, v);
}

// For cylinder and cone, whose argument 9 is a bool, which the Ints mask of ModelCommand cannot
// express. Eight floats fill slots 0 to 7, then the flag as 1 or 0, then the integer.
template <uint32_t Kind>
TESSARO_BUILTIN(ModelClosedShape) {
  float v[10] = {};
  for (int k = 0; k < 8; ++k) v[k] = F(args, k + 1);
  v[8] = B(args, 9) ? 1.0f : 0.0f;
  v[9] = static_cast<float>(I(args, 10));
  Model3D_AddCommand(I(args, 0), Kind, v);
}

// Each row gives script name, routine and argument count. For a ModelCommand row the count must be
// Count + 1, as the model index comes first. The first template argument is the kind number stored
// with the command, and both spellings of colour share one routine.
constexpr BuiltinRow kLegacy3DRows[] = {
    {"d3d_start", F_d3d_start, 0},
    {"d3d_end", F_d3d_end, 0},
    {"d3d_set_perspective", F_d3d_set_perspective, 1},
    {"d3d_set_hidden", F_d3d_set_hidden, 1},
    {"d3d_set_depth", F_d3d_set_depth, 1},
    {"d3d_set_shading", F_d3d_set_shading, 1},
    {"d3d_set_fog", F_d3d_set_fog, 4},
    {"d3d_set_culling", F_d3d_set_culling, 1},
    {"d3d_set_zwriteenable", F_d3d_set_zwriteenable, 1},
    {"d3d_primitive_begin", F_d3d_primitive_begin, 1},
    {"d3d_primitive_begin_texture", F_d3d_primitive_begin_texture, 2},
    {"d3d_primitive_end", F_d3d_primitive_end, 0},
    {"d3d_vertex", F_d3d_vertex, 3},
    {"d3d_vertex_colour", F_d3d_vertex_colour, 5},
    {"d3d_vertex_color", F_d3d_vertex_colour, 5},
    {"d3d_vertex_texture", F_d3d_vertex_texture, 5},
    {"d3d_vertex_texture_colour", F_d3d_vertex_texture_colour, 7},
    {"d3d_vertex_texture_color", F_d3d_vertex_texture_colour, 7},
    {"d3d_vertex_normal", F_d3d_vertex_normal, 6},
    {"d3d_vertex_normal_colour", F_d3d_vertex_normal_colour, 8},
    {"d3d_vertex_normal_color", F_d3d_vertex_normal_colour, 8},
    {"d3d_vertex_normal_texture", F_d3d_vertex_normal_texture, 8},
    {"d3d_vertex_normal_texture_colour", F_d3d_vertex_normal_texture_colour, 10},
    {"d3d_vertex_normal_texture_color", F_d3d_vertex_normal_texture_colour, 10},
    {"d3d_draw_block", F_d3d_draw_block, 9},
    {"d3d_draw_cylinder", F_d3d_draw_cylinder, 11},
    {"d3d_draw_cone", F_d3d_draw_cone, 11},
    {"d3d_draw_ellipsoid", F_d3d_draw_ellipsoid, 10},
    {"d3d_draw_wall", F_d3d_draw_wall, 9},
    {"d3d_draw_floor", F_d3d_draw_floor, 9},
    {"d3d_set_projection", F_d3d_set_projection, 9},
    {"d3d_set_projection_ext", F_d3d_set_projection_ext, 13},
    {"d3d_set_projection_ortho", F_d3d_set_projection_ortho, 5},
    {"d3d_set_projection_perspective", F_d3d_set_projection_perspective, 5},
    {"d3d_transform_set_identity", F_d3d_transform_set_identity, 0},
    {"d3d_transform_set_translation", F_d3d_transform_set_translation, 3},
    {"d3d_transform_set_scaling", F_d3d_transform_set_scaling, 3},
    {"d3d_transform_set_rotation_x", F_d3d_transform_set_rotation_x, 1},
    {"d3d_transform_set_rotation_y", F_d3d_transform_set_rotation_y, 1},
    {"d3d_transform_set_rotation_z", F_d3d_transform_set_rotation_z, 1},
    {"d3d_transform_set_rotation_axis", F_d3d_transform_set_rotation_axis, 4},
    {"d3d_transform_add_translation", F_d3d_transform_add_translation, 3},
    {"d3d_transform_add_scaling", F_d3d_transform_add_scaling, 3},
    {"d3d_transform_add_rotation_x", F_d3d_transform_add_rotation_x, 1},
    {"d3d_transform_add_rotation_y", F_d3d_transform_add_rotation_y, 1},
    {"d3d_transform_add_rotation_z", F_d3d_transform_add_rotation_z, 1},
    {"d3d_transform_add_rotation_axis", F_d3d_transform_add_rotation_axis, 4},
    {"d3d_transform_stack_clear", F_d3d_transform_stack_clear, 0},
    {"d3d_transform_stack_empty", F_d3d_transform_stack_empty, 0},
    {"d3d_transform_stack_push", F_d3d_transform_stack_push, 0},
    {"d3d_transform_stack_pop", F_d3d_transform_stack_pop, 0},
    {"d3d_transform_stack_top", F_d3d_transform_stack_top, 0},
    {"d3d_transform_stack_discard", F_d3d_transform_stack_discard, 0},
    {"d3d_transform_vertex", F_d3d_transform_vertex, 3},
    {"d3d_set_lighting", F_d3d_set_lighting, 1},
    {"d3d_light_define_direction", F_d3d_light_define_direction, 5},
    {"d3d_light_define_point", F_d3d_light_define_point, 6},
    {"d3d_light_enable", F_d3d_light_enable, 2},
    {"d3d_light_define_ambient", F_d3d_light_define_ambient, 1},
    {"d3d_model_create", F_d3d_model_create, 0},
    {"d3d_model_destroy", F_d3d_model_destroy, 1},
    {"d3d_model_clear", F_d3d_model_clear, 1},
    {"d3d_model_draw", F_d3d_model_draw, 5},
    {"d3d_model_load", F_d3d_model_load, 2},
    {"d3d_model_save", F_d3d_model_save, 2},
    {"d3d_model_load_buffer", F_d3d_model_load_buffer, 2},
    {"d3d_model_save_buffer", F_d3d_model_save_buffer, 2},
    {"d3d_model_primitive_begin", F_d3d_model_primitive_begin, 2},
    {"d3d_model_primitive_end", ModelCommand<1, 0>, 1},
    {"d3d_model_vertex", ModelCommand<2, 3>, 4},
    {"d3d_model_vertex_colour", ModelCommand<3, 5, 1u << 3>, 6},
    {"d3d_model_vertex_color", ModelCommand<3, 5, 1u << 3>, 6},
    {"d3d_model_vertex_texture", ModelCommand<4, 5>, 6},
    {"d3d_model_vertex_texture_colour", ModelCommand<5, 7, 1u << 5>, 8},
    {"d3d_model_vertex_texture_color", ModelCommand<5, 7, 1u << 5>, 8},
    {"d3d_model_vertex_normal", ModelCommand<6, 6>, 7},
    {"d3d_model_vertex_normal_colour", ModelCommand<7, 8, 1u << 6>, 9},
    {"d3d_model_vertex_normal_color", ModelCommand<7, 8, 1u << 6>, 9},
    {"d3d_model_vertex_normal_texture", ModelCommand<8, 8>, 9},
    {"d3d_model_vertex_normal_texture_colour", ModelCommand<9, 10, 1u << 8>, 11},
    {"d3d_model_vertex_normal_texture_color", ModelCommand<9, 10, 1u << 8>, 11},
    {"d3d_model_block", ModelCommand<10, 8>, 9},
    {"d3d_model_cylinder", ModelClosedShape<11>, 11},
    {"d3d_model_cone", ModelClosedShape<12>, 11},
    {"d3d_model_ellipsoid", ModelCommand<13, 9, 1u << 8>, 10},
    {"d3d_model_wall", ModelCommand<14, 8>, 9},
    {"d3d_model_floor", ModelCommand<15, 8>, 9},
};

// The same setters as the d3d_* rows under layer-mode names, plus three getters registered only
// here.
constexpr BuiltinRow kLightRows[] = {
    {"draw_set_lighting", F_d3d_set_lighting, 1},
    {"draw_get_lighting", F_draw_get_lighting, 0},
    {"draw_light_define_direction", F_d3d_light_define_direction, 5},
    {"draw_light_define_point", F_d3d_light_define_point, 6},
    {"draw_light_enable", F_d3d_light_enable, 2},
    {"draw_light_define_ambient", F_d3d_light_define_ambient, 1},
    {"draw_light_get_ambient", F_draw_light_get_ambient, 0},
    {"draw_light_get", F_draw_light_get, 1},
};

// Puts records, ambient and lighting flag back to their starting values together with the device's
// lights, so what scripts read back agrees with the device after a new registration.
void ResetLights() {
  for (LightRecord& l : s_lightRecords) l = LightRecord{};
  s_ambient = -1;
  s_lighting = false;
  Light_Reset();
}

}  // namespace

// Registering also resets the lights, so a call after scripts have defined lights discards them.
void Legacy3D_RegisterFunctions() {
  ResetLights();
  Function_AddRows(kLegacy3DRows);
}

// Shares its light state with the d3d_* family, so this reset also wipes lights set through those
// names.
void Legacy3D_RegisterLightFunctions() {
  ResetLights();
  Function_AddRows(kLightRows);
}
