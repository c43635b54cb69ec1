// Shaders for the shader tests: a data file with a "SHDR" chunk written in
// code, its chunk handed to the shader loader, and the shader built-ins
// called by name.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Function/Function_Families.h"
#include "Files/Graphics_API/GR_Shader.h"
#include "Files/Graphics_API/GR_ShaderProgram.h"
#include "Platform/GameData.h"
#include "support/BuiltinCall.h"
#include "tests/Files/Graphics_API/BatchDevice.h"
#include "tests/Files/Runner/DataFile_Support.h"
#include "tools/datafile/ShaderChunk.h"

namespace shadertest {

using datafile::ShaderBlobRecord;
using datafile::ShaderRecord;

// A vertex stage that passes position, colour and texture coordinate through
// the built-in matrices (world x view x projection is the fifth).
inline ShaderBlobRecord TintVertex() {
  ShaderBlobRecord b;
  b.buffers = {{"VSConstants0", 0, 320}};
  b.variables = {{"tq_Matrices", 0, 0, 320, 3, 4, 4, 5}};
  b.inputs = {{"POSITION", 0}, {"COLOR", 0}, {"TEXCOORD", 0}};
  b.source =
      "#version 330 core\n"
      "layout(std140, row_major) uniform VSConstants0 { mat4 tq_Matrices[5]; };\n"
      "layout(location = 0) in vec3 inPos;\n"
      "layout(location = 1) in vec4 inColour;\n"
      "layout(location = 2) in vec2 inUV;\n"
      "out vec4 vColour;\nout vec2 vUV;\n"
      "void main() {\n"
      "  gl_Position = vec4(inPos, 1.0) * tq_Matrices[4];\n"
      "  vColour = inColour;\n  vUV = inUV;\n}\n";
  return b;
}

// A pixel stage that multiplies the vertex colour by the uniform "_tint", and
// declares the base texture sampler and a float3[4] array "_dirs".
inline ShaderBlobRecord TintPixel() {
  ShaderBlobRecord b;
  b.buffers = {{"PSConstants0", 0, 80}};
  b.variables = {{"_tint", 0, 0, 16, 3, 4, 1, 0}, {"_dirs", 0, 16, 60, 3, 3, 1, 4}, {"outside", 0, 72, 16, 3, 4, 1, 0}};
  b.samplers = {{"sampler__tq_BaseTexture", 0}, {"spare", 1}};
  b.source =
      "#version 330 core\n"
      "layout(std140) uniform PSConstants0 { vec4 tint; vec3 dirs[4]; };\n"
      "uniform sampler2D Texture0;\n"
      "in vec4 vColour;\nin vec2 vUV;\nout vec4 outColour;\n"
      "void main() { outColour = vColour * tint; }\n";
  return b;
}

inline ShaderRecord TintShader(const char* name = "sh_tint") {
  ShaderRecord s;
  s.name = name;
  s.vertex = TintVertex();
  s.pixel = TintPixel();
  s.attributes = {"in_Position", "in_Colour"};
  return s;
}

// Builds the file and loads its shader chunk (the file stays loaded).
inline bool LoadShaders(std::vector<uint8_t>* file, const std::vector<std::optional<ShaderRecord>>& shaders) {
  datafile::DataFileWriter w;
  w.Header(datafile::HeaderInfo{});
  auto& chunk = w.AddChunk(std::make_unique<datafile::ShaderChunkWriter>());
  chunk.slots = shaders;
  *file = w.Build();
  g_GameData.data = file->data();
  g_GameData.size = file->size();
  const size_t at = datafile_test::ChunkData(*file, "SHDR");
  return Shader_Load(file->data() + at, datafile_test::ReadU32(*file, at - 4), file->data());
}

inline RValue CallBuiltin(const char* name, std::vector<RValue> args = {}) { return CallBuiltinNamed(name, args); }

inline RValue Real(double d) {
  RValue v;
  RValue_SetReal(&v, d);
  return v;
}

// The text the call reports through the error report ("" when none).
template <typename F>
std::string Reported(F f) {
  ErrorSuppressScope suppress;
  f();
  return g_ErrorRaised ? Error_LastReportText() : "";
}

}  // namespace shadertest
