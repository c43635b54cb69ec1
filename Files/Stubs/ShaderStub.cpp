// Stand-in for user shaders, the GPU-state, matrix and vertex-format
// built-ins: the SHDR chunk is not read, so no user shader is ever current
// and the draws use the built-in shaders; the families register no
// built-ins.
#include "Files/Function/Function_Families.h"
#include "Files/Graphics_API/GR_Shader.h"
#include "Files/Stubs/ShaderStub.h"
#include "Files/Stubs/StandIn.h"

namespace {

constinit StandIn s_standIn("Shaders");

struct Current {
  bool set = false;
  bool hasProgram = false;
  GPUShader* vs = nullptr;
  GPUShader* ps = nullptr;
  GPUInputLayout* layout = nullptr;
};
Current s_current;

}  // namespace

bool Shader_Load(uint8_t*, uint32_t, uint8_t*) { return s_standIn.IgnoreChunk("SHDR"); }

int Shader_BaseTextureStage() { return 0; }

bool Shader_CurrentForDraw(int, bool* hasProgram, GPUShader** vs, GPUShader** ps, GPUInputLayout** layout) {
  s_standIn.Missing();
  if (!s_current.set) return false;
  *hasProgram = s_current.hasProgram;
  if (s_current.hasProgram) {
    *vs = s_current.vs;
    *ps = s_current.ps;
    *layout = s_current.layout;
  }
  return true;
}

void Shader_Suspend() {}
void Shader_Resume() {}
void Shader_SetMatrices(const Matrix*) {}

void Shader_RegisterBuiltins() { s_standIn.Missing(); }
void VertexFormat_RegisterFunctions() { s_standIn.Missing(); }

void ShaderStub_SetCurrent(bool hasProgram, GPUShader* vs, GPUShader* ps, GPUInputLayout* layout) {
  s_current = Current{true, hasProgram, vs, ps, layout};
}
void ShaderStub_ClearCurrent() { s_current = Current{}; }
