// The shader table from the "SHDR" chunk, the selection and its lazy apply,
// the lookups and the uniform setters.
#include "Files/Graphics_API/GR_Shader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Files/Code/Error.h"
#include "Files/Graphics_API/GPUState.h"
#include "Files/Graphics_API/GR_D3D.h"
#include "Files/Graphics_API/GR_Lights.h"
#include "Files/Graphics_API/GR_Matrices.h"
#include "Files/Graphics_API/GR_ShaderProgram.h"
#include "Files/Graphics_API/GR_VertexBatch.h"
#include "Platform/GameData.h"
#include "Platform/Console.h"

namespace {

// Owns the records. A shader's index is its position here, and the selection pointers below borrow
// from it, so records are freed only together with a reset of those pointers.
std::vector<Shader*> s_shaders;
Shader* s_requested = nullptr;
Shader* s_current = nullptr;
// True while the request differs from what is current. With A current, requesting B sets it and
// requesting A again clears it, so no apply happens.
bool s_changed = false;
// The stage the batch binds its texture to (-1: none).
int s_baseTextureStage = 0;
// The clear draws with no user shader: what it put aside.
Shader* s_suspended = nullptr;
// Needed beside the pointer, because the shader put aside may itself be null.
bool s_isSuspended = false;

// The error text comes from strdup and so goes through free, the attribute array through delete[].
// The names point into the loaded data file and are not freed.
void FreeRecord(Shader* s) {
  std::free(s->errorText);
  delete[] s->attributes;
  delete s;
}

// The old text is freed before the new one is copied, so text must not be the record's own
// errorText. Null is stored as an empty string, which still marks the shader as failed.
void SetErrorText(Shader* s, const char* text, int stage) {
  std::free(s->errorText);
  s->errorText = strdup(text ? text : "");
  s->failedStage = static_cast<uint8_t>(stage);
}

// A pointer into the loaded file for an offset (null for 0 or one outside).
const uint8_t* FilePointer(uint32_t offset, size_t* available = nullptr) {
  if (offset == 0 || offset >= g_GameData.size) return nullptr;
  if (available) *available = g_GameData.size - offset;
  return g_GameData.data + offset;
}

ShaderProgram* ProgramOf(const Shader* s) { return s ? ShaderProgram_Get(s->program) : nullptr; }

// Sets the shader's name and stage as the error report's context for a scope.
struct ShaderErrorContext {
  // These initialisers run before the constructor's body, so they save the outer context before it
  // is replaced; nested scopes unwind correctly.
  const char* name = g_CurrentShaderName;
  bool fragment = g_CurrentShaderIsFragment;
  ShaderErrorContext(const Shader* s) {
    g_CurrentShaderName = s->name;
    g_CurrentShaderIsFragment = s->failedStage == 1;
  }
  ~ShaderErrorContext() {
    g_CurrentShaderName = name;
    g_CurrentShaderIsFragment = fragment;
  }
};

// The record of one entry; false when the entry does not fit the file.
bool ReadEntry(uint32_t index, uint32_t offset) {
  // The fixed part is 11 words: name, kind with the extension flag in bit 31, six unused offsets,
  // the vertex and pixel stage offsets, and the attribute count.
  uint32_t w[11];
  for (int i = 0; i < 11; ++i)
    if (!GameData_U32(uint64_t{offset} + 4u * i, &w[i])) return GameData_Fail("shader %u lies outside the file", index);
  auto* s = new Shader;
  s->index = static_cast<int32_t>(s_shaders.size());
  // Bit 31 is cut off here: 0x80000001 is kind 1 with an extension block.
  s->kind = static_cast<int32_t>(w[1] & 0x7FFFFFFFu);
  const char* name = nullptr;
  if (!GameData_Text(w[0], &name)) {
    FreeRecord(s);
    return GameData_Fail("shader %u's name lies outside the file", index);
  }
  s->name = name;
  for (int i = 0; i < 6; ++i) s->unused[i] = FilePointer(w[2 + i]);
  s->vertexProgram = FilePointer(w[8], &s->vertexAvailable);
  s->pixelProgram = FilePointer(w[9], &s->pixelAvailable);
  const uint32_t count = w[10];
  // Bounds the count before it sizes the allocation; the words read above prove that offset lies
  // inside the file, so the subtraction cannot wrap. The loop below still checks each entry
  // exactly.
  if (count > (g_GameData.size - offset) / 4) {
    FreeRecord(s);
    return GameData_Fail("shader %u's attributes lie outside the file", index);
  }
  s->attributeCount = static_cast<int32_t>(count);
  s->attributes = new const char*[count ? count : 1];
  // The attribute offsets follow the 44 bytes of the fixed part. After the loop this stands just
  // past them, where an extension begins: with two attributes, at offset + 52.
  uint64_t at = uint64_t{offset} + 44;
  for (uint32_t i = 0; i < count; ++i, at += 4) {
    uint32_t textAt = 0;
    if (!GameData_U32(at, &textAt) || !GameData_Text(textAt, &s->attributes[i])) {
      FreeRecord(s);
      return GameData_Fail("shader %u's attribute %u lies outside the file", index, i);
    }
  }
  if (w[1] & 0x80000000u) {
    uint32_t version = 0;
    if (!GameData_U32(at, &version)) {
      FreeRecord(s);
      return GameData_Fail("shader %u's extension lies outside the file", index);
    }
    uint32_t e[11] = {};
    // Version 0 has no words, version 1 has four offset and size pairs, and later versions have 11
    // words. The array starts zeroed, so words a version lacks become null pointers and zero
    // sizes.
    const int words = version >= 2 ? 11 : version >= 1 ? 8 : 0;
    for (int i = 0; i < words; ++i)
      if (!GameData_U32(at + 4 + 4u * i, &e[i])) {
        FreeRecord(s);
        return GameData_Fail("shader %u's extension lies outside the file", index);
      }
    for (int i = 0; i < 4; ++i) {
      s->extension[i] = FilePointer(e[2 * i]);
      s->extensionSize[i] = static_cast<int32_t>(e[2 * i + 1]);
    }
    if (version >= 2) {
      s->extension[4] = FilePointer(e[8]);
      s->extension[5] = FilePointer(e[10]);  // word 22 + a (21 + a is skipped)
    }
  }
  // A stage that carries an error text must be a text inside the file.
  if (!!s->vertexProgram != !!s->pixelProgram) {
    const char* text = nullptr;
    if (!GameData_Text(s->vertexProgram ? w[8] : w[9], &text)) {
      FreeRecord(s);
      return GameData_Fail("shader %u's error text lies outside the file", index);
    }
  }
  // From here the table owns the record. A shader that fails to set up keeps its place and its
  // error text, so the load goes on and the indices of later shaders do not shift.
  s_shaders.push_back(s);
  // Catches the failures that Shader_Setup leaves without a text, such as an entry with neither
  // stage.
  if (!Shader_Setup(s) && !s->errorText) {
    g_ReleaseConsole->Output("Invalid shader (is it marked as incompatible type for this target?) \"%s\":\n",
                             s->name ? s->name : "");
    SetErrorText(s, "Invalid shader", 0);
  }
  return true;
}

}  // namespace

bool Shader_Load(uint8_t* chunk, uint32_t length, uint8_t*) {
  Shader_FreeAll();
  if (length < 4) return length == 0 || GameData_Fail("the shader chunk is too short");
  uint32_t n = 0;
  std::memcpy(&n, chunk, 4);
  // Dividing instead of multiplying keeps a huge n from overflowing the test: a 20-byte chunk
  // allows at most 4 offsets.
  if (n > (length - 4) / 4) return GameData_Fail("the shader chunk's list does not fit the chunk");
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t offset = 0;
    std::memcpy(&offset, chunk + 4 + 4 * i, 4);
    // An empty entry takes no place in the table: offsets {100, 0, 200} give shaders 0 and 1,
    // while load errors name the chunk positions 0 and 2.
    if (offset == 0) continue;
    if (!ReadEntry(i, offset)) return false;
  }
  return true;
}

void Shader_FreeAll() {
  for (Shader* s : s_shaders) FreeRecord(s);
  s_shaders.clear();
  // All three may point at records just freed, so they are cleared with the table.
  s_requested = s_current = s_suspended = nullptr;
  s_changed = s_isSuspended = false;
  s_baseTextureStage = 0;
}

int Shader_Count() { return static_cast<int>(s_shaders.size()); }
Shader* Shader_Get(int index) { return index >= 0 && index < Shader_Count() ? s_shaders[index] : nullptr; }
bool Shader_Exists(int index) { return Shader_Get(index) != nullptr; }

int Shader_FindByName(const char* name) {
  if (!name) return -1;
  // When names repeat, the lowest index wins.
  for (Shader* s : s_shaders)
    if (s && s->name && std::strcmp(s->name, name) == 0) return s->index;
  return -1;
}

const char* Shader_GetName(int index) {
  const Shader* s = Shader_Get(index);
  return s && s->name ? s->name : "<undefined>";
}

// With both stages present it builds the program and looks up the built-in names once, so that
// applying needs no string searches. With a single stage, that stage's data is an error text,
// which is copied into the record.
bool Shader_Setup(Shader* s) {
  if (s->vertexProgram && s->pixelProgram) {
    const int r = ShaderProgram_Create(s->vertexProgram, s->vertexAvailable, s->pixelProgram, s->pixelAvailable);
    if (r == -1) {
      SetErrorText(s, "Vertex shader not compatible with this device", 0);
      return false;
    }
    if (r == -2) {
      SetErrorText(s, "Pixel shader not compatible with this device", 1);
      return false;
    }
    // Other refusals set no text here; ReadEntry then supplies its general one.
    if (r < 0) return false;
    // Must be stored before the lookups below, which find the program through it. A name the
    // shader lacks gives -1, which the uniform setters refuse.
    s->program = r;
    s->baseTextureSlot = Shader_GetSamplerIndex(s, "tq_BaseTexture");
    s->uniformMatrices = Shader_GetUniformIndex(s, "tq_Matrices");
    s->uniformLightsDirection = Shader_GetUniformIndex(s, "tq_Lights_Direction");
    s->uniformLightsPosRange = Shader_GetUniformIndex(s, "tq_Lights_PosRange");
    s->uniformLightsColour = Shader_GetUniformIndex(s, "tq_Lights_Colour");
    s->uniformAmbientColour = Shader_GetUniformIndex(s, "tq_AmbientColour");
    s->uniformLightingEnabled = Shader_GetUniformIndex(s, "tq_LightingEnabled");
    return true;
  }
  if (s->vertexProgram || s->pixelProgram) {
    const char* text = nullptr;
    // Turns the pointer back into the file offset it was made from; ReadEntry has already checked
    // that a text lies there.
    GameData_Text(static_cast<uint32_t>((s->vertexProgram ? s->vertexProgram : s->pixelProgram) - g_GameData.data),
                  &text);
    SetErrorText(s, text, s->vertexProgram ? 0 : 1);
  }
  return false;
}

// ---------------------------------------------------------------------------
Shader* Shader_Requested() { return s_requested; }
Shader* Shader_Current() { return s_current; }
bool Shader_Changed() { return s_changed; }

// Only records the request. The switch waits for Shader_Apply or the batch's
// Shader_ApplyIfChanged, so a change undone before the next draw costs nothing.
void Shader_SetRequested(Shader* shader) {
  if (shader == s_requested) return;
  s_requested = shader;
  s_changed = s_requested != s_current;
}

void Shader_SetByIndex(int index) {
  if (index == -1) {
    Shader_SetRequested(nullptr);
  } else {
    Shader* s = Shader_Get(index);
    if (!s) {
      // A bad index leaves the earlier selection as it was.
      Error_Report("Illegal shader handle");
      return;
    }
    Shader_SetRequested(s);
  }
  if (s_changed) Shader_Apply();
}

void Shader_Apply() {
  // The gathered vertices were meant for the old shader, so they are flushed before s_current
  // changes.
  GR_FlushBatch();
  // Has to come before the uniform calls below, since they write to the program of s_current.
  s_current = s_requested;
  s_changed = false;
  Shader* s = s_current;
  if (s && s->errorText) {
    ShaderErrorContext context(s);
    Error_Report("%s", s->errorText);
  }
  if (!s) {
    s_baseTextureStage = 0;
    return;
  }
  Shader_SetMatrices(g_GRView.matrices);
  s_baseTextureStage = s->baseTextureSlot;
  const GR_LightState* lights = GR_GetLightState();
  // Eight lights with four floats each. Without a light state the zeros are sent, so values from
  // an earlier apply do not linger in the program.
  float ambient[4] = {0, 0, 0, 0}, direction[32] = {}, colour[32] = {}, posRange[32] = {};
  if (lights) {
    std::memcpy(ambient, lights->ambient, sizeof ambient);
    for (int i = 0; i < 8; ++i) {
      const GR_LightState::Light& l = lights->lights[i];
      // A disabled light keeps its position and range but gets a black colour, so a shader can sum
      // all eight without testing a flag.
      const float enable = l.enabled ? 1.0f : 0.0f;
      for (int k = 0; k < 3; ++k) {
        direction[4 * i + k] = l.xyz[k];
        posRange[4 * i + k] = l.xyz[k];
      }
      // The range fills the fourth component: for light 2 it is element 11. The same component of
      // the direction array stays 0.
      posRange[4 * i + 3] = l.range;
      for (int k = 0; k < 4; ++k) colour[4 * i + k] = l.colour[k] * enable;
    }
  }
  Shader_SetUniformF(s->uniformAmbientColour, 4, ambient[0], ambient[1], ambient[2], ambient[3]);
  Shader_SetUniformFArray(s->uniformLightsDirection, 32, direction);
  Shader_SetUniformFArray(s->uniformLightsColour, 32, colour);
  Shader_SetUniformFArray(s->uniformLightsPosRange, 32, posRange);
  Shader_SetUniformI(s->uniformLightingEnabled, 1, g_GRLightingEnabled ? 1 : 0, 0, 0, 0);
}

// ---------------------------------------------------------------------------
int Shader_GetSamplerIndex(const Shader* shader, const char* name) {
  const ShaderProgram* p = ProgramOf(shader);
  if (!p || !name) return -1;
  for (const ShaderSampler& s : p->samplers) {
    const char* n = s.name.c_str();
    if (std::strcmp(n, name) == 0 || (std::strncmp(n, "sampler__", 9) == 0 && std::strcmp(n + 9, name) == 0))
      return s.slot;
  }
  return -1;
}

// Returns the place in the program's uniform list, which is what the setters take. One leading
// underscore in the program's name is ignored.
int Shader_GetUniformIndex(const Shader* shader, const char* name) {
  const ShaderProgram* p = ProgramOf(shader);
  if (!p || !name) return -1;
  for (size_t i = 0; i < p->uniforms.size(); ++i) {
    const char* n = p->uniforms[i].name.c_str();
    if (std::strcmp(n, name) == 0 || (n[0] == '_' && std::strcmp(n + 1, name) == 0)) return static_cast<int>(i);
  }
  return -1;
}

namespace {
// The current shader's program when the uniform index is one of its uniforms.
int ProgramForUniform(int uniform) {
  if (uniform < 0 || !s_current) return -1;
  const ShaderProgram* p = ShaderProgram_Get(s_current->program);
  if (!p || uniform >= static_cast<int>(p->uniforms.size())) return -1;
  return s_current->program;
}
}  // namespace

// The count is clamped to 0..4 components, so 7 sends 16 bytes. True means that the index was
// valid; Shader_SetUniformData can still turn the data down.
bool Shader_SetUniformF(int uniform, int count, float x, float y, float z, float w) {
  const int program = ProgramForUniform(uniform);
  if (program < 0) return false;
  const float v[4] = {x, y, z, w};
  Shader_SetUniformData(program, uniform, v, 4u * static_cast<uint32_t>(count < 0 ? 0 : count > 4 ? 4 : count));
  return true;
}

bool Shader_SetUniformI(int uniform, int count, int32_t x, int32_t y, int32_t z, int32_t w) {
  const int program = ProgramForUniform(uniform);
  if (program < 0) return false;
  const int32_t v[4] = {x, y, z, w};
  Shader_SetUniformData(program, uniform, v, 4u * static_cast<uint32_t>(count < 0 ? 0 : count > 4 ? 4 : count));
  return true;
}

// The count is in single floats, not vectors: eight four-component lights are 32.
bool Shader_SetUniformFArray(int uniform, int count, const float* values) {
  const int program = ProgramForUniform(uniform);
  if (program < 0 || count < 0) return false;
  Shader_SetUniformData(program, uniform, values, 4u * static_cast<uint32_t>(count));
  return true;
}

bool Shader_SetUniformIArray(int uniform, int count, const int32_t* values) {
  const int program = ProgramForUniform(uniform);
  if (program < 0 || count < 0) return false;
  Shader_SetUniformData(program, uniform, values, 4u * static_cast<uint32_t>(count));
  return true;
}

// Each matrix is 16 floats, hence 64 bytes.
bool Shader_SetUniformMatrix(int uniform, int count, const float* matrices) {
  const int program = ProgramForUniform(uniform);
  if (program < 0 || count < 0) return false;
  Shader_SetUniformData(program, uniform, matrices, 64u * static_cast<uint32_t>(count));
  return true;
}

// Writes into the program's memory copy of a constant buffer, in one of three ways: narrow one-row
// values are spread out to 16-byte registers, 4 x 4 matrices may be transposed, and the rest is
// copied straight.
void Shader_SetUniformData(int program, int uniform, const void* data, uint32_t bytes) {
  ShaderProgram* p = ShaderProgram_Get(program);
  if (!p || uniform < 0 || uniform >= static_cast<int>(p->uniforms.size()) || !data) return;
  ShaderUniform& u = p->uniforms[uniform];
  if (u.size == 0) return;  // an empty variable (in an empty buffer it has no bytes to point at)
  const auto* src = static_cast<const uint8_t*>(data);
  if (u.columns != 4 && u.rows == 1 && u.elements > 0) {
    // The source is tightly packed, but each array element starts a new 16-byte register.
    // Three-float elements are read at bytes 0 and 12 and written at 0 and 16.
    const uint32_t elementSize = u.columns * 4;
    const uint32_t n = elementSize ? bytes / elementSize : 0;
    if (n < 1) {
      g_DebugConsole->Output("Trying to set too little data for shader uniform %s...\n", u.name.c_str());
      return;
    }
    // The last element has no padding after it: two three-float elements need 16 + 12 = 28 bytes,
    // not 32. Too many elements refuse the whole call instead of being cut.
    if (static_cast<uint64_t>(n - 1) * 16 + elementSize > u.size) {
      g_DebugConsole->Output("Trying to set too much data for shader uniform %s...\n", u.name.c_str());
      return;
    }
    for (uint32_t i = 0; i < n; ++i) std::memcpy(u.data + 16 * i, src + elementSize * i, elementSize);
    // A partial element starts the next register, cut at the uniform's end.
    const uint32_t rest = bytes - n * elementSize;
    // Five floats for a two-float array make two elements and 4 bytes over, which go to byte 32 if
    // the uniform reaches that far.
    const uint64_t at = uint64_t{16} * n;
    if (rest > 0 && at < u.size) std::memcpy(u.data + at, src + n * elementSize, std::min<uint64_t>(rest, u.size - at));
  } else if (s_current && s_current->kind == 1 && u.kind == 5 && u.columns == 4 && u.rows == 4) {
    // Only whole matrices that fit are written: 200 bytes into a large enough uniform give 3, and
    // the last 8 bytes are dropped.
    const uint32_t count = std::min(bytes, u.size) / 64;
    for (uint32_t m = 0; m < count; ++m) {
      float in[16], out[16];
      std::memcpy(in, src + 64 * m, 64);
      // Swaps rows and columns, so out[1] comes from in[4].
      for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out[4 * r + c] = in[4 * c + r];
      std::memcpy(u.data + 64 * m, out, 64);
    }
  } else {
    std::memcpy(u.data, src, std::min(bytes, u.size));
  }
  // Nothing reaches the device yet; Shader_CurrentForDraw uploads the changed buffers, so several
  // sets before a draw share one upload.
  p->buffers[u.buffer].dirty = true;
}

// ---------------------------------------------------------------------------
// What the vertex batch, the clear and the matrices ask of the current shader.
int Shader_BaseTextureStage() { return s_current ? s_baseTextureStage : 0; }

void Shader_ApplyIfChanged() {
  if (s_changed) Shader_Apply();
}

bool Shader_CurrentForDraw(int format, bool* hasProgram, GPUShader** vs, GPUShader** ps, GPUInputLayout** layout) {
  if (!s_current) return false;
  ShaderProgram* p = ProgramOf(s_current);
  *hasProgram = p && p->vs && p->ps;
  if (*hasProgram) {
    *vs = p->vs;
    *ps = p->ps;
    *layout = ShaderProgram_GetInputLayout(p, format);
    // Done on each draw request, so uniforms set after the shader was applied still reach the
    // draw.
    ShaderProgram_UploadConstants(p);
  }
  return true;
}

void Shader_Suspend() {
  // A second call must not save the null that the first one left in s_current. Calls are not
  // counted, so one resume ends them all.
  if (s_isSuspended) return;
  s_isSuspended = true;
  s_suspended = s_current;
  s_current = nullptr;
}

void Shader_Resume() {
  if (!s_isSuspended) return;
  s_isSuspended = false;
  // Puts the pointer back without Shader_Apply: the uniform values live in the program and were
  // kept.
  s_current = s_suspended;
  s_suspended = nullptr;
}

void Shader_SetMatrices(const Matrix matrices[5]) {
  if (!s_current || s_current->uniformMatrices < 0) return;
  // The setter takes one unbroken block, so the five matrices are laid end to end: 5 x 16 = 80
  // floats, with matrix 2 starting at element 32.
  float m[80];
  for (int i = 0; i < 5; ++i) std::memcpy(m + 16 * i, matrices[i].m, 64);
  Shader_SetUniformMatrix(s_current->uniformMatrices, 5, m);
}
