// Compiled shader programs: the engine's program blob (reflection tables and
// the stage's GLSL 330 source), and the program table that owns the device
// shaders, the constant buffers with their CPU copies, and the sampler,
// uniform and vertex-input tables. Main thread only.
//
// The blob's reflection tables name what the source reads by slot: its
// constant buffers are the uniform blocks "VSConstants<slot>" and
// "PSConstants<slot>" (std140), its samplers "Texture<slot>".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Files/Graphics_API/GR_VertexBatch.h"
#include "Linux/GPU/GPUDevice.h"

// Table indices of a blob.
enum ShaderBlobTable : int { SBT_BUFFERS = 0, SBT_VARIABLES = 1, SBT_SAMPLERS = 2, SBT_UNUSED = 3, SBT_INPUTS = 4 };

// One table entry: its name (empty when it has none) and the values after it.
struct ShaderBlobEntry {
  std::string name;
  uint32_t v[7] = {};
};

struct ShaderBlob {
  uint32_t value0 = 0;
  std::vector<ShaderBlobEntry> tables[5];  // table D is never read and stays empty
  std::string bytecode;
};

// Parses a blob of at most `available` bytes; null when a header field, a
// table, a name or the bytecode lies outside it, or a constant buffer is
// larger than 64 KiB.
ShaderBlob* ShaderBlob_Parse(const uint8_t* blob, size_t available);
void ShaderBlob_Free(ShaderBlob* blob);

struct ShaderConstantBuffer {
  uint32_t slot = 0;
  uint32_t size = 0;
  int stage = 0;  // 0 vertex, 1 pixel
  std::vector<uint8_t> cpu;
  GPUBuffer* buffer = nullptr;
  bool dirty = true;
};
struct ShaderSampler {
  std::string name;
  int32_t slot = 0;
  int stage = 0;
};
struct ShaderUniform {
  std::string name;
  uint8_t* data = nullptr;  // into its buffer's CPU copy
  int32_t buffer = 0;
  uint32_t offset = 0, size = 0, kind = 0, columns = 0, rows = 0, elements = 0;
};

struct ShaderProgram {
  GPUShader* vs = nullptr;
  GPUShader* ps = nullptr;
  ShaderBlob* vsBlob = nullptr;
  ShaderBlob* psBlob = nullptr;
  std::vector<ShaderConstantBuffer> buffers;
  std::vector<ShaderSampler> samplers;
  std::vector<ShaderUniform> uniforms;
  std::vector<GR_ShaderInput> inputs;
  GR_InputLayoutCache cache;
};

// Vertex input semantic names to usages ("POSITION" 1 ... "FOG" 12, any other 4).
int ShaderProgram_UsageOfSemantic(const char* name);

// Parses both blobs and makes the program: its index, -1 when the vertex
// stage is refused (or its blob unusable), -2 when the pixel stage is.
int ShaderProgram_Create(const uint8_t* vsBlob, size_t vsAvailable, const uint8_t* psBlob, size_t psAvailable,
                         std::string* log = nullptr);
ShaderProgram* ShaderProgram_Get(int index);
// Uploads the dirty constant buffers and binds every buffer to its slot.
void ShaderProgram_UploadConstants(ShaderProgram* program);
GPUInputLayout* ShaderProgram_GetInputLayout(ShaderProgram* program, int format);
// Device loss: the device objects go, the CPU copies and tables stay.
void ShaderProgram_ReleaseAll();
// After a device is (re)made: device objects for every program without them;
// every buffer starts dirty so the kept uniform values are uploaded again.
void ShaderProgram_RecreateAll();
// Shutdown: frees every program.
void ShaderProgram_FreeAll();
