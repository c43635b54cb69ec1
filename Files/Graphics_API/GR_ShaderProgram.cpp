/*
 * Turns pairs of shader blobs into programs and keeps them in one table that callers address by
 * index. ShaderProgram_Create parses both blobs, lays out the CPU-side tables and then makes the
 * device shaders and constant buffers; a program whose shaders are refused never enters the table.
 * Uniforms point into the CPU copies of the buffers, and ShaderProgram_UploadConstants sends the
 * dirty copies to the device. After a device loss ShaderProgram_ReleaseAll has to run before
 * ShaderProgram_RecreateAll, which skips a program that still has both shaders.
 */
#include "Files/Graphics_API/GR_ShaderProgram.h"

#include <cstring>
#include <strings.h>

#include "Files/Graphics_API/GR_D3D.h"

namespace {

// A program's index is its position here, so single entries are not removed; ShaderProgram_FreeAll
// empties the table and ends the use of every index.
std::vector<ShaderProgram*> s_programs;

// Words after the name of an entry of each table (A, B, C, D, E).
constexpr uint32_t kEntryWords[5] = {4, 7, 2, 2, 4};

// 4096 registers of 16 bytes: the most one constant buffer can hold.
constexpr uint32_t kMaxConstantBufferBytes = 4096 * 16;

// The 64-bit offset keeps at + 4 from wrapping for the 32-bit offsets a blob holds. memcpy allows
// an unaligned word.
bool ReadU32(const uint8_t* blob, size_t available, uint64_t at, uint32_t* out) {
  if (at + 4 > available) return false;
  std::memcpy(out, blob + at, 4);
  return true;
}

// Offset 0 means "no name" and gives an empty string. Any other name must have its NUL inside the
// blob, or the read fails.
bool ReadName(const uint8_t* blob, size_t available, uint32_t at, std::string* out) {
  out->clear();
  if (at == 0) return true;
  if (at >= available) return false;
  const void* end = std::memchr(blob + at, 0, available - at);
  if (!end) return false;
  out->assign(reinterpret_cast<const char*>(blob + at), static_cast<const uint8_t*>(end) - (blob + at));
  return true;
}

template <typename T>
void ReleaseObject(T*& o) {
  if (o) o->Release();
  o = nullptr;
}

// Shader and buffer pointers are null afterwards, so a repeated call does not release them twice.
// ShaderProgram_RecreateAll depends on that after a failed CreateDeviceObjects.
void ReleaseDeviceObjects(ShaderProgram* p) {
  ReleaseObject(p->vs);
  ReleaseObject(p->ps);
  for (ShaderConstantBuffer& b : p->buffers) ReleaseObject(b.buffer);
  GR_InputLayoutCache_Release(&p->cache);
}

// Creates both device shaders and the constant buffers: 0, -1 or -2.
int CreateDeviceObjects(ShaderProgram* p, std::string* log) {
  GPUDevice* dev = g_GR.device;
  // Without a device the program still counts as made. Its shaders stay null, which is how
  // ShaderProgram_RecreateAll recognises it later.
  if (!dev) return 0;
  std::string text;
  if (GPU_Failed(dev->CreateVertexShader(p->vsBlob->bytecode.c_str(), &p->vs, &text)) || !p->vs) {
    if (log) *log = text;
    ReleaseDeviceObjects(p);
    return -1;
  }
  if (GPU_Failed(dev->CreatePixelShader(p->psBlob->bytecode.c_str(), &p->ps, &text)) || !p->ps) {
    if (log) *log = text;
    ReleaseDeviceObjects(p);
    return -2;
  }
  for (ShaderConstantBuffer& b : p->buffers) {
    GPUBufferDesc d;
    d.byteWidth = b.size;
    d.usage = GPUUsage::Default;
    d.bindFlags = GPU_BIND_CONSTANT_BUFFER;
    if (b.size > 0) GR_CHECK(dev->CreateBuffer(d, nullptr, &b.buffer), "GR_D3D_Device->CreateBuffer");
    // The new buffer was created without data, so the CPU copy must go up even if an earlier
    // buffer already received it.
    b.dirty = true;
  }
  return 0;
}

// Buffers are filled before uniforms because each uniform keeps a raw pointer into a buffer's CPU
// copy. Resizing a copy later would leave those pointers dangling.
void BuildTables(ShaderProgram* p) {
  const ShaderBlob* blobs[2] = {p->vsBlob, p->psBlob};
  for (int stage = 0; stage < 2; ++stage) {
    for (const ShaderBlobEntry& e : blobs[stage]->tables[SBT_BUFFERS]) {
      ShaderConstantBuffer b;
      b.slot = e.v[0];
      b.size = e.v[3];
      b.stage = stage;
      b.cpu.assign(b.size, 0);
      p->buffers.push_back(std::move(b));
    }
  }
  for (int stage = 0; stage < 2; ++stage)
    for (const ShaderBlobEntry& e : blobs[stage]->tables[SBT_SAMPLERS])
      p->samplers.push_back(ShaderSampler{e.name, static_cast<int32_t>(e.v[0]), stage});
  const size_t vsBuffers = p->vsBlob->tables[SBT_BUFFERS].size();
  for (int stage = 0; stage < 2; ++stage) {
    const size_t own = blobs[stage]->tables[SBT_BUFFERS].size();
    for (const ShaderBlobEntry& e : blobs[stage]->tables[SBT_VARIABLES]) {
      if (e.v[0] >= own) continue;
      // A variable counts buffers within its own stage, while p->buffers holds the vertex ones
      // first. With two vertex buffers, pixel buffer 0 becomes index 2.
      const size_t buffer = e.v[0] + (stage ? vsBuffers : 0);
      ShaderConstantBuffer& b = p->buffers[buffer];
      // A variable that does not lie inside its buffer is dropped as well.
      if (static_cast<uint64_t>(e.v[1]) + e.v[2] > b.size) continue;
      ShaderUniform u;
      u.name = e.name;
      u.buffer = static_cast<int32_t>(buffer);
      u.offset = e.v[1];
      u.size = e.v[2];
      u.data = b.cpu.data() + u.offset;
      u.kind = e.v[3];
      u.columns = e.v[4];
      u.rows = e.v[5];
      u.elements = e.v[6];
      p->uniforms.push_back(std::move(u));
    }
  }
  for (const ShaderBlobEntry& e : p->vsBlob->tables[SBT_INPUTS])
    p->inputs.push_back(GR_ShaderInput{ShaderProgram_UsageOfSemantic(e.name.c_str()), e.v[0]});
}

}  // namespace

ShaderBlob* ShaderBlob_Parse(const uint8_t* blob, size_t available) {
  if (!blob) return nullptr;
  // Word 0 is kept as value0, words 1 to 5 are the entry counts, 6 the source size, 7 to 11 the
  // table offsets and 12 the source offset.
  uint32_t h[13];
  for (int i = 0; i < 13; ++i)
    if (!ReadU32(blob, available, 4u * i, &h[i])) return nullptr;
  auto* out = new ShaderBlob;
  out->value0 = h[0];
  for (int t = 0; t < 5; ++t) {
    if (t == SBT_UNUSED) continue;
    const uint32_t count = h[1 + t];
    // An entry is a name offset followed by its values, so a buffer entry takes 4 + 4 * 4 = 20
    // bytes.
    const uint64_t stride = 4 + 4 * kEntryWords[t];
    const uint64_t base = h[7 + t];
    // This bounds count by the blob's size before the resize, and is why the ReadU32 results below
    // can be ignored. An empty table may have any offset.
    if (count > 0 && (base == 0 || base + count * stride > available)) {
      delete out;
      return nullptr;
    }
    out->tables[t].resize(count);
    for (uint32_t i = 0; i < count; ++i) {
      const uint64_t at = base + i * stride;
      uint32_t nameAt = 0;
      ReadU32(blob, available, at, &nameAt);
      ShaderBlobEntry& e = out->tables[t][i];
      if (!ReadName(blob, available, nameAt, &e.name)) {
        delete out;
        return nullptr;
      }
      for (uint32_t w = 0; w < kEntryWords[t]; ++w) ReadU32(blob, available, at + 4 + 4 * w, &e.v[w]);
      // Each constant buffer gets a CPU copy of the size it names: no stage
      // binds more than kMaxConstantBufferBytes, so a larger size is a bad blob.
      if (t == SBT_BUFFERS && e.v[3] > kMaxConstantBufferBytes) {
        delete out;
        return nullptr;
      }
    }
  }
  const uint64_t codeSize = h[6], codeAt = h[12];
  if (codeAt + codeSize > available) {
    delete out;
    return nullptr;
  }
  // The source ends at its size or at its first NUL.
  const char* code = reinterpret_cast<const char*>(blob + codeAt);
  out->bytecode.assign(code, strnlen(code, codeSize));
  return out;
}

void ShaderBlob_Free(ShaderBlob* blob) { delete blob; }

// Case is ignored. An unknown name gets 4, the same usage as TEXCOORD.
int ShaderProgram_UsageOfSemantic(const char* name) {
  static const char* const kNames[] = {"POSITION",     "COLOR", "NORMAL",  "TEXCOORD",   "BLENDWEIGHT", "BLENDINDICES",
                                       "PSIZE",        "TANGENT", "BINORMAL", "TESSFACTOR", "POSITIONT",  "FOG"};
  for (int i = 0; i < 12; ++i)
    if (strcasecmp(name, kNames[i]) == 0) return i + 1;
  return 4;
}

int ShaderProgram_Create(const uint8_t* vsData, size_t vsAvailable, const uint8_t* psData, size_t psAvailable,
                         std::string* log) {
  ShaderBlob* vs = ShaderBlob_Parse(vsData, vsAvailable);
  if (!vs) return -1;
  ShaderBlob* ps = ShaderBlob_Parse(psData, psAvailable);
  if (!ps) {
    ShaderBlob_Free(vs);
    return -2;
  }
  auto* p = new ShaderProgram;
  p->vsBlob = vs;
  p->psBlob = ps;
  BuildTables(p);
  const int r = CreateDeviceObjects(p, log);
  // CreateDeviceObjects has already released what it made, so the blobs and the program itself are
  // left to free.
  if (r < 0) {
    ShaderBlob_Free(vs);
    ShaderBlob_Free(ps);
    delete p;
    return r;
  }
  s_programs.push_back(p);
  return static_cast<int>(s_programs.size()) - 1;
}

ShaderProgram* ShaderProgram_Get(int index) {
  return index >= 0 && index < static_cast<int>(s_programs.size()) ? s_programs[index] : nullptr;
}

void ShaderProgram_UploadConstants(ShaderProgram* p) {
  GPUContext* ctx = g_GR.context;
  if (!p || !ctx) return;
  for (ShaderConstantBuffer& b : p->buffers) {
    if (!b.buffer) continue;
    if (b.dirty) {
      ctx->UpdateSubresource(b.buffer, b.cpu.data());
      b.dirty = false;
    }
    // Clean buffers are bound again too; being clean saves the upload alone.
    if (b.stage == 0) ctx->VSSetConstantBuffers(b.slot, 1, &b.buffer);
    else ctx->PSSetConstantBuffers(b.slot, 1, &b.buffer);
  }
}

GPUInputLayout* ShaderProgram_GetInputLayout(ShaderProgram* p, int format) {
  if (!p || p->inputs.empty()) return nullptr;
  return GR_CreateInputLayout(format, &p->cache, p->inputs.data(), static_cast<int>(p->inputs.size()),
                              p->vsBlob->bytecode.c_str(), static_cast<uint32_t>(p->vsBlob->bytecode.size()));
}

void ShaderProgram_ReleaseAll() {
  for (ShaderProgram* p : s_programs) ReleaseDeviceObjects(p);
}

void ShaderProgram_RecreateAll() {
  for (ShaderProgram* p : s_programs) {
    if (p->vs && p->ps) continue;
    if (CreateDeviceObjects(p, nullptr) < 0) ReleaseDeviceObjects(p);
  }
}

void ShaderProgram_FreeAll() {
  for (ShaderProgram* p : s_programs) {
    ReleaseDeviceObjects(p);
    ShaderBlob_Free(p->vsBlob);
    ShaderBlob_Free(p->psBlob);
    delete p;
  }
  s_programs.clear();
}
