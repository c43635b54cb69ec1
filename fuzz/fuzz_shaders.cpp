// Fuzzes the SHDR reader and the program blob parser: the input is a whole
// data file whose first four bytes give where the chunk starts and the next
// four its length (cut to the file). The shaders read are then looked up and
// their uniforms set.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Files/Graphics_API/GR_Shader.h"
#include "Files/Graphics_API/GR_ShaderProgram.h"
#include "Platform/GameData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> file(data, data + size);
  if (file.size() < 12) file.resize(12, 0);
  g_GameData = GameDataState{};
  g_GameData.data = file.data();
  g_GameData.size = file.size();
  uint32_t offset, length;
  std::memcpy(&offset, file.data(), 4);
  std::memcpy(&length, file.data() + 4, 4);
  offset = std::min<uint32_t>(offset, uint32_t(file.size()));
  length = std::min<uint32_t>(length, uint32_t(file.size() - offset));

  if (Shader_Load(file.data() + offset, length, file.data())) {
    for (int i = 0; i < Shader_Count(); ++i) {
      Shader* s = Shader_Get(i);
      if (!s) continue;
      Shader_FindByName(s->name);
      const ShaderProgram* p = ShaderProgram_Get(s->program);
      if (!p) continue;
      for (const ShaderUniform& u : p->uniforms) Shader_GetUniformIndex(s, u.name.c_str());
      Shader_SetRequested(s);
      Shader_Apply();
      const float values[64] = {};
      for (size_t u = 0; u < p->uniforms.size(); ++u) {
        Shader_SetUniformFArray(static_cast<int>(u), 3, values);
        Shader_SetUniformMatrix(static_cast<int>(u), 1, values);
      }
    }
  }
  Shader_FreeAll();
  ShaderProgram_FreeAll();
  g_GameData = GameDataState{};
  return 0;
}
