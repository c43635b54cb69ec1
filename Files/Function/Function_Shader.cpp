// The shader_* built-ins, the texture stage built-ins and the uniform setters.
#include <vector>

#include "Files/Code/ArgReaders.h"
#include "Files/Code/Array.h"
#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Code/RefString.h"
#include "Files/Function/Function_Families.h"
#include "Files/Code/Function_Rows.h"
#include "Files/Graphics/Textures.h"
#include "Files/Graphics_API/GR_Matrices.h"
#include "Files/Graphics_API/GR_Shader.h"
#include "Files/Graphics_API/GR_Textures.h"
#include "Files/Graphics_API/GR_VertexBatch.h"

namespace {


// Looks up the shader named by argument 0. It still returns null after the report, so each caller
// must test the pointer.
Shader* ShaderArg(RValue* args) {
  Shader* s = Shader_Get(Arg_GetInt32(args, 0));
  if (!s) Error_Report("Illegal shader handle");
  return s;
}

// Every uniform setter draws what is pending and applies a pending change first.
void BeforeUniform() {
  // Batched vertices have not been drawn yet; without this flush they would be drawn with the new
  // uniform value.
  GR_FlushBatch();
  // A shader requested earlier may not be applied yet, and the uniform has to go to that one, not
  // to its predecessor.
  Shader_ApplyIfChanged();
}

TESSARO_BUILTIN(F_shader_set) {
  (void)result;
  (void)argc;
  Shader_SetByIndex(Arg_GetInt32(args, 0));
}

TESSARO_BUILTIN(F_shader_reset) {
  (void)result;
  (void)argc;
  (void)args;
  // The flush comes before the request changes, so pending vertices are still drawn with the
  // shader they were queued under.
  GR_FlushBatch();
  Shader_SetRequested(nullptr);
  // The reset takes effect at once instead of waiting for the next uniform setter; nothing is
  // applied when the request was already null.
  if (Shader_Changed()) Shader_Apply();
}

TESSARO_BUILTIN(F_shader_current) {
  (void)argc;
  (void)args;
  const Shader* s = Shader_Requested();
  // No requested shader reads as -1.
  RValue_SetReal(result, s ? s->index : -1.0);
}

TESSARO_BUILTIN(F_shader_get_name) {
  (void)argc;
  const int index = Arg_GetInt32(args, 0);
  if (!Shader_Exists(index)) {
    // After this report the result is left as the caller passed it.
    Error_Report("Illegal shader index %d", index);
    return;
  }
  RValue_SetString(result, Shader_GetName(index));
}

TESSARO_BUILTIN(F_shader_get_uniform) {
  (void)argc;
  // Written first so that an illegal handle leaves -1; argument 1 is read only once the shader is
  // known.
  RValue_SetReal(result, -1.0);
  if (const Shader* s = ShaderArg(args)) RValue_SetReal(result, Shader_GetUniformIndex(s, Arg_GetString(args, 1)));
}

TESSARO_BUILTIN(F_shader_get_sampler_index) {
  (void)argc;
  RValue_SetReal(result, -1.0);
  if (const Shader* s = ShaderArg(args)) RValue_SetReal(result, Shader_GetSamplerIndex(s, Arg_GetString(args, 1)));
}

TESSARO_BUILTIN(F_shader_is_compiled) {
  (void)argc;
  // Any stored error text means the shader did not compile. An illegal handle is reported and
  // leaves the result unset.
  if (const Shader* s = ShaderArg(args)) RValue_SetReal(result, s->errorText ? 0.0 : 1.0);
}

TESSARO_BUILTIN(F_shaders_are_supported) {
  (void)argc;
  (void)args;
  RValue_SetReal(result, 1.0);
}

TESSARO_BUILTIN(F_shader_set_uniform_f) {
  (void)result;
  BeforeUniform();
  // This built-in is registered with an argument count of -1, so it must check for the handle
  // itself.
  if (argc < 1) return;
  float v[4] = {0, 0, 0, 0};
  // argc includes the handle: 4 arguments give 3 components, 7 are cut to 4, and the handle alone
  // gives 0. Unused components stay 0.
  const int count = argc - 1 > 4 ? 4 : argc - 1;
  for (int i = 0; i < count; ++i) v[i] = Arg_GetFloat(args, i + 1);
  Shader_SetUniformF(Arg_GetInt32(args, 0), count, v[0], v[1], v[2], v[3]);
}

TESSARO_BUILTIN(F_shader_set_uniform_i) {
  (void)result;
  BeforeUniform();
  if (argc < 1) return;
  int32_t v[4] = {0, 0, 0, 0};
  const int count = argc - 1 > 4 ? 4 : argc - 1;
  for (int i = 0; i < count; ++i) v[i] = Arg_GetInt32(args, i + 1);
  Shader_SetUniformI(Arg_GetInt32(args, 0), count, v[0], v[1], v[2], v[3]);
}

// The array of argument 1, or null after the report.
const RefDynamicArrayOfRValue* ArrayArg(RValue* args, int minimum) {
  // The kind is tested before pArray is read, since the pointer has meaning only for an array
  // value.
  if (args[1].Kind() != VALUE_ARRAY || !args[1].pArray) {
    Error_Report("Illegal argument type");
    return nullptr;
  }
  // A minimum of 1 rejects empty arrays; the matrix setter asks for 16, one whole matrix.
  if (args[1].pArray->m_length < minimum) {
    Error_Report("Illegal array count");
    return nullptr;
  }
  // The array still belongs to the argument, so callers only read it during the call.
  return args[1].pArray;
}

TESSARO_BUILTIN(F_shader_set_uniform_f_array) {
  (void)result;
  (void)argc;
  BeforeUniform();
  const RefDynamicArrayOfRValue* a = ArrayArg(args, 1);
  if (!a) return;
  // Script values carry a kind beside the number, so they are copied into a packed float buffer
  // for the upload.
  std::vector<float> v(static_cast<size_t>(a->m_length));
  for (int32_t i = 0; i < a->m_length; ++i) v[i] = static_cast<float>(RValue_ToReal(&a->m_items[i]));
  Shader_SetUniformFArray(Arg_GetInt32(args, 0), a->m_length, v.data());
}

TESSARO_BUILTIN(F_shader_set_uniform_i_array) {
  (void)result;
  (void)argc;
  BeforeUniform();
  const RefDynamicArrayOfRValue* a = ArrayArg(args, 1);
  if (!a) return;
  std::vector<int32_t> v(static_cast<size_t>(a->m_length));
  // The array's items are read as if they were an argument list, which gives them the same integer
  // conversion as plain arguments.
  for (int32_t i = 0; i < a->m_length; ++i) v[i] = Arg_GetInt32(a->m_items, i);
  Shader_SetUniformIArray(Arg_GetInt32(args, 0), a->m_length, v.data());
}

TESSARO_BUILTIN(F_shader_set_uniform_matrix) {
  (void)result;
  (void)argc;
  BeforeUniform();
  // The value is the world matrix in force at the time of the call, not an argument.
  Shader_SetUniformMatrix(Arg_GetInt32(args, 0), 1, g_GRView.matrices[GR_MATRIX_WORLD].m);
}

TESSARO_BUILTIN(F_shader_set_uniform_matrix_array) {
  (void)result;
  (void)argc;
  BeforeUniform();
  const RefDynamicArrayOfRValue* a = ArrayArg(args, 16);
  if (!a) return;
  // Only whole matrices are sent: 40 elements give 2 matrices from the first 32, and the last 8
  // are ignored.
  const int32_t count = a->m_length / 16;
  std::vector<float> v(static_cast<size_t>(count) * 16);
  for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<float>(RValue_ToReal(&a->m_items[i]));
  Shader_SetUniformMatrix(Arg_GetInt32(args, 0), count, v.data());
}

// The texture a texture reference names: true with null for -1, false for a
// value that names nothing in use.
bool TextureOfReference(RValue* args, int i, GR_D3DTexture** out) {
  *out = nullptr;
  const intptr_t handle = Arg_GetPtrOrInt(args, i);
  // -1 is a valid way to say "no texture", so callers must tell it apart from the false return.
  if (handle == -1) return true;
  int slot = static_cast<int>(handle);
  // A texture page handle is swapped for its page's slot. Any other value must fit a slot number,
  // or the cast above would wrap: 4294967301 would pass as slot 5.
  if (const TPageEntry* e = TexturePage_EntryFromHandle(handle)) slot = e->tp;
  else if (handle < 0 || handle > INT32_MAX) return false;
  if (!GR_Texture_Exists(slot)) return false;
  *out = GR_Texture_Get(slot);
  return true;
}

TESSARO_BUILTIN(F_texture_set_stage) {
  (void)result;
  (void)argc;
  GR_FlushBatch();
  GR_D3DTexture* texture = nullptr;
  // A bad reference leaves the stage as it was, while -1 sets it to no texture.
  if (TextureOfReference(args, 1, &texture)) GR_SetTexture(Arg_GetInt32(args, 0), texture);
}

void TexelSize(RValue* result, RValue* args, bool width) {
  // 1.0 is the answer for every failure below, including a reference of -1.
  RValue_SetReal(result, 1.0);
  GR_D3DTexture* texture = nullptr;
  if (!TextureOfReference(args, 0, &texture) || !texture) return;
  GPUTexture2D* t = GR_D3DTexture_DeviceTexture(texture);
  if (!t) return;
  const uint32_t size = width ? t->Desc().width : t->Desc().height;
  // One texel as a fraction of the texture: a width of 1024 gives 1/1024, about 0.000977. The test
  // keeps a zero size from dividing.
  if (size > 0) RValue_SetReal(result, 1.0 / size);
}

TESSARO_BUILTIN(F_texture_get_texel_width) {
  (void)argc;
  TexelSize(result, args, true);
}

TESSARO_BUILTIN(F_texture_get_texel_height) {
  (void)argc;
  TexelSize(result, args, false);
}

// The last value of a row is the argument count. The two rows with -1 belong to the setters that
// work from argc.
constexpr BuiltinRow kShaderRows[] = {
    {"shader_set", F_shader_set, 1},
    {"shader_reset", F_shader_reset, 1},
    {"shader_current", F_shader_current, 0},
    {"shader_get_name", F_shader_get_name, 1},
    {"shader_get_uniform", F_shader_get_uniform, 2},
    {"shader_get_sampler_index", F_shader_get_sampler_index, 2},
    {"shader_is_compiled", F_shader_is_compiled, 1},
    {"shaders_are_supported", F_shaders_are_supported, 0},
    {"shader_set_uniform_f", F_shader_set_uniform_f, -1},
    {"shader_set_uniform_i", F_shader_set_uniform_i, -1},
    {"shader_set_uniform_f_array", F_shader_set_uniform_f_array, 2},
    {"shader_set_uniform_i_array", F_shader_set_uniform_i_array, 2},
    {"shader_set_uniform_matrix", F_shader_set_uniform_matrix, 1},
    {"shader_set_uniform_matrix_array", F_shader_set_uniform_matrix_array, 2},
    {"texture_set_stage", F_texture_set_stage, 2},
    {"texture_get_texel_width", F_texture_get_texel_width, 1},
    {"texture_get_texel_height", F_texture_get_texel_height, 1},
};

}  // namespace

void Shader_RegisterBuiltins() { Function_AddRows(kShaderRows); }
