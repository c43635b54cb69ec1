// User shaders: setup and its errors, lookups, uniform copies, device loss,
// and a tinting shader drawn through the vertex batch.
#include <gtest/gtest.h>

#include <cstring>

#include "Files/Code/Array.h"
#include "Files/Code/RefString.h"
#include "tests/Files/Graphics_API/ShaderFixture.h"

using namespace batchtest;
using namespace shadertest;

namespace {

// Runs the shader functions that scripts call, and the C++ calls beneath them, against shader
// files that LoadShaders builds from records. ShaderTest puts its own debug console in place,
// registers the built-ins and releases everything after each test. It uses the null device, so its
// tests look at the CPU copies of uniforms, the dirty flags and the error texts, while
// ShaderPixels turns the null device off and checks drawn colours. A test loads records, selects a
// shader with shader_set and then sets uniforms, because the setters act on the current shader.
// Values made by Array and Text live until TearDown clears them.
class ShaderTest : public BatchDevice {
 protected:
  void SetUp() override {
    BatchDevice::SetUp();
    savedDebug = g_DebugConsole;
    g_DebugConsole = &debug;
    Function_Free();
    Shader_RegisterBuiltins();
  }
  // Undoes SetUp with the base fixture last. The old debug console must be put back, since `debug`
  // is a member that dies with the test and the global would otherwise point at it.
  void TearDown() override {
    // Array and Text hand out copies and leave the clearing to this loop, so tests do not clear
    // those values themselves.
    for (RValue& v : keep) RValue_Clear(&v);
    Function_Free();
    Shader_FreeAll();
    g_GameData = GameDataState{};
    g_DebugConsole = savedDebug;
    BatchDevice::TearDown();
  }
  bool UseNullDevice() const override { return true; }

  // Builds a script array of reals: the value becomes undefined first, then receives an array that
  // is resized and filled. An empty list gives an array of no elements, which UniformCopies needs
  // for one of its errors.
  RValue Array(const std::vector<double>& values) {
    RValue v;
    RValue_SetUndefined(&v);
    RefDynamicArrayOfRValue* a = Array_MakeIn(&v, nullptr);
    Array_Resize(a, static_cast<int32_t>(values.size()));
    for (size_t i = 0; i < values.size(); ++i) RValue_SetReal(&a->m_items[i], values[i]);
    keep.push_back(v);
    return v;
  }
  RValue Text(const char* s) {
    RValue v;
    RValue_SetUndefined(&v);
    RValue_SetString(&v, s);
    keep.push_back(v);
    return v;
  }
  // The bytes of uniform u of the current shader's program.
  const float* UniformFloats(int u) {
    // Points straight at the stored bytes, so a later setter shows through a pointer taken
    // earlier. It needs a current shader that has a program.
    return reinterpret_cast<const float*>(ShaderProgram_Get(Shader_Current()->program)->uniforms[u].data);
  }

  std::vector<uint8_t> file;
  std::vector<RValue> keep;
  // Collects what goes to g_DebugConsole, where uniform size complaints arrive; the shader setup
  // message is read from `console` instead.
  LinesConsole debug;
  tagIConsole* savedDebug = nullptr;
};

TEST_F(ShaderTest, SetupErrorsAndTheirReports) {
  BATCH_DEVICE_OR_SKIP();
  ShaderRecord vertexOnly;
  vertexOnly.name = "sh_vertex_only";
  vertexOnly.vertexError = "error: 0:3: 'foo' : undeclared identifier";
  ShaderRecord pixelOnly;
  pixelOnly.name = "sh_pixel_only";
  pixelOnly.pixelError = "pixel failure";
  ShaderRecord neither;
  neither.name = "sh_none";
  // Five slots with one empty: sh_vertex_only gets index 0, sh_pixel_only 1, sh_none 2 and the
  // tint shader 3.
  ASSERT_TRUE(LoadShaders(&file, {vertexOnly, std::nullopt, pixelOnly, neither, TintShader()}));

  // The empty slot adds nothing: later entries take the next index.
  ASSERT_EQ(Shader_Count(), 4);
  const Shader* v = Shader_Get(0);
  EXPECT_STREQ(v->errorText, "error: 0:3: 'foo' : undeclared identifier");
  // Stage 0 is the vertex shader; the record with only a pixel error gives 1 below.
  EXPECT_EQ(v->failedStage, 0);
  // A failed shader keeps its index and its error text but has no program, which -1 marks.
  EXPECT_EQ(v->program, -1);
  EXPECT_EQ(Shader_Get(1)->failedStage, 1);
  EXPECT_STREQ(Shader_Get(1)->errorText, "pixel failure");
  EXPECT_STREQ(Shader_Get(2)->errorText, "Invalid shader");
  ASSERT_FALSE(console.lines.empty());
  EXPECT_EQ(console.lines.back(), "Invalid shader (is it marked as incompatible type for this target?) \"sh_none\":\n");
  EXPECT_EQ(Shader_FindByName("sh_tint"), 3);
  // The name lookup is case-sensitive and gives -1 on a miss.
  EXPECT_EQ(Shader_FindByName("sh_TINT"), -1);
  // Index 9 is out of range. This call answers with a placeholder text, whereas the script
  // function shader_get_name reports an error for a bad index, as -2 shows below.
  EXPECT_STREQ(Shader_GetName(9), "<undefined>");

  // Asking about a shader that failed is no error: it answers 0. Only selecting it reports the
  // stored compile text.
  EXPECT_EQ(CallBuiltin("shader_is_compiled", {Real(0)}).val, 0.0);
  EXPECT_EQ(CallBuiltin("shader_is_compiled", {Real(3)}).val, 1.0);
  EXPECT_EQ(Reported([] { CallBuiltin("shader_set", {Real(0)}); }), "error: 0:3: 'foo' : undeclared identifier");
  // Handle 4 is the first one past the four loaded. The handle is what gets reported even for
  // shader_get_uniform, which receives a number here where a name belongs.
  for (const char* name : {"shader_set", "shader_is_compiled", "shader_get_uniform"})
    EXPECT_EQ(Reported([&] { CallBuiltin(name, {Real(4), Real(0)}); }), "Illegal shader handle") << name;
  EXPECT_EQ(Reported([] { CallBuiltin("shader_get_name", {Real(-2)}); }), "Illegal shader index -2");
  RValue name = CallBuiltin("shader_get_name", {Real(3)});
  EXPECT_STREQ(RValue_GetString(&name), "sh_tint");
  // This string came from the call and is not in `keep`, so the test clears it itself.
  RValue_Clear(&name);
}

TEST_F(ShaderTest, LookupsSelectionAndBuiltinUniforms) {
  BATCH_DEVICE_OR_SKIP();
  ShaderRecord untextured = TintShader("sh_untextured");
  // Without samplers the shader still gets a program but has no base texture stage, which the end
  // of the test relies on.
  untextured.pixel->samplers.clear();
  ASSERT_TRUE(LoadShaders(&file, {TintShader(), untextured}));
  const Shader* s = Shader_Get(0);
  ASSERT_GE(s->program, 0);
  EXPECT_EQ(s->baseTextureSlot, 0);
  EXPECT_EQ(s->uniformMatrices, 0);
  // -1 marks a built-in uniform that the shader does not declare.
  EXPECT_EQ(s->uniformAmbientColour, -1);
  // A name matches as declared or after the "_" / "sampler__" prefix.
  EXPECT_EQ(CallBuiltin("shader_get_uniform", {Real(0), Text("tint")}).val, 1.0);
  EXPECT_EQ(CallBuiltin("shader_get_uniform", {Real(0), Text("_tint")}).val, 1.0);
  EXPECT_EQ(CallBuiltin("shader_get_uniform", {Real(0), Text("outside")}).val, -1.0);  // dropped: past its buffer
  EXPECT_EQ(CallBuiltin("shader_get_sampler_index", {Real(0), Text("tq_BaseTexture")}).val, 0.0);
  EXPECT_EQ(CallBuiltin("shader_get_sampler_index", {Real(0), Text("spare")}).val, 1.0);
  EXPECT_EQ(CallBuiltin("shader_get_sampler_index", {Real(0), Text("sampler__spare")}).val, -1.0);

  EXPECT_EQ(CallBuiltin("shader_current").val, -1.0);
  CallBuiltin("shader_set", {Real(0)});
  EXPECT_EQ(Shader_Current(), s);
  EXPECT_EQ(CallBuiltin("shader_current").val, 0.0);
  // Applying fed the five matrices into tq_Matrices.
  Matrix m;
  GR_GetMatrix(GR_MATRIX_WORLD_VIEW_PROJECTION, &m);
  // tq_Matrices holds five matrices of 16 floats, so float 64 starts the fifth (4 x 16). The 64
  // compared are bytes, which is one whole matrix.
  EXPECT_EQ(std::memcmp(UniformFloats(0) + 64, m.m, 64), 0);
  // A later matrix change reaches the current shader.
  Matrix world = MATRIX_IDENTITY;
  world.m[12] = 7.0f;
  GR_SetMatrix(GR_MATRIX_WORLD, world);
  // The world matrix is the third, starting at float 32, and element 12 is the one set to 7. The
  // new value arrives without another shader_set.
  EXPECT_EQ(UniformFloats(0)[32 + 12], 7.0f);

  CallBuiltin("shader_reset", {Real(0)});
  EXPECT_EQ(Shader_Current(), nullptr);
  EXPECT_EQ(Shader_BaseTextureStage(), 0);
  // A shader without the base texture sampler draws with no texture bound.
  CallBuiltin("shader_set", {Real(1)});
  EXPECT_EQ(Shader_BaseTextureStage(), -1);
  GR_D3DTexture* t = MakeTexture(2, 2, {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu});
  // Stage 0 is emptied first, so a texture found there after the flush could only have come from
  // this draw, which was given `t`.
  GR_SetTexture(0, nullptr);
  // Three vertices of 24 bytes make 72. Zeros are enough because the test looks at the binding and
  // not at pixels.
  std::memset(GR_AllocVerts(PR_TRIANGLELIST, t, 24, 3), 0, 72);
  GR_FlushBatch();
  EXPECT_EQ(GR_GetStageTexture(0), nullptr);
  CallBuiltin("shader_reset", {Real(0)});
  // Setters without a current shader do nothing.
  EXPECT_FALSE(Shader_SetUniformF(1, 4, 1, 2, 3, 4));
}

TEST_F(ShaderTest, UniformCopies) {
  BATCH_DEVICE_OR_SKIP();
  ASSERT_TRUE(LoadShaders(&file, {TintShader()}));
  CallBuiltin("shader_set", {Real(0)});
  ShaderProgram* p = ShaderProgram_Get(Shader_Current()->program);

  CallBuiltin("shader_set_uniform_f", {Real(1), Real(0.5), Real(0.25)});
  EXPECT_EQ(UniformFloats(1)[0], 0.5f);
  EXPECT_EQ(UniformFloats(1)[1], 0.25f);
  EXPECT_EQ(UniformFloats(1)[2], 0.0f);
  // The setter changes only the CPU copy; the dirty flag records that the buffer has to be
  // uploaded.
  EXPECT_TRUE(p->buffers[1].dirty);

  // A float3[4] takes 12 floats, each element in its own 16-byte register.
  std::vector<double> twelve;
  for (int i = 1; i <= 12; ++i) twelve.push_back(i);
  CallBuiltin("shader_set_uniform_f_array", {Real(2), Array(twelve)});
  const float* dirs = UniformFloats(2);
  // Component c of element e sits at float 4 * e + c, since the fourth float of each register is
  // padding. For e = 2 and c = 1, float 9 holds 8.
  for (int e = 0; e < 4; ++e)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(dirs[4 * e + c], 3 * e + c + 1) << e << "," << c;

  debug.lines.clear();
  // Two numbers are too few for the twelve of _dirs and fifteen are too many. Both give a line on
  // the debug console and no script error.
  CallBuiltin("shader_set_uniform_f_array", {Real(2), Array({9, 9})});
  ASSERT_EQ(debug.lines.size(), 1u);
  EXPECT_EQ(debug.lines[0], "Trying to set too little data for shader uniform _dirs...\n");
  std::vector<double> fifteen(15, 9.0);
  CallBuiltin("shader_set_uniform_f_array", {Real(2), Array(fifteen)});
  ASSERT_EQ(debug.lines.size(), 2u);
  EXPECT_EQ(debug.lines[1], "Trying to set too much data for shader uniform _dirs...\n");
  // Both refused arrays are full of nines, so even a partial write would show here.
  EXPECT_EQ(dirs[0], 1.0f);  // unchanged by either

  // A number in place of an array, or an array with no elements, is a script error, unlike the
  // wrong sizes above.
  EXPECT_EQ(Reported([&] { CallBuiltin("shader_set_uniform_f_array", {Real(2), Real(1)}); }), "Illegal argument type");
  EXPECT_EQ(Reported([&] { CallBuiltin("shader_set_uniform_f_array", {Real(2), Array({})}); }), "Illegal array count");

  // Matrix arrays: 40 numbers give two matrices, 15 are refused.
  std::vector<double> forty;
  for (int i = 0; i < 40; ++i) forty.push_back(100 + i);
  CallBuiltin("shader_set_uniform_matrix_array", {Real(0), Array(forty)});
  // The values run from 100 to 139. Two whole matrices take 32 of them, so float 31 is 131 and the
  // last eight numbers are dropped.
  EXPECT_EQ(UniformFloats(0)[31], 131.0f);
  EXPECT_NE(UniformFloats(0)[32], 132.0f);  // the third matrix keeps its value
  EXPECT_EQ(Reported([&] { CallBuiltin("shader_set_uniform_matrix_array", {Real(0), Array(fifteen)}); }),
            "Illegal array count");
  // Index -1 and indices past the table set nothing.
  EXPECT_FALSE(Shader_SetUniformF(-1, 1, 1, 0, 0, 0));
  // The tint shader's uniforms are 0 to 2, so 3 is the first index past the table.
  EXPECT_FALSE(Shader_SetUniformF(3, 1, 1, 0, 0, 0));
}

TEST_F(ShaderTest, IndicesAndValuesSurviveDeviceLoss) {
  BATCH_DEVICE_OR_SKIP();
  ASSERT_TRUE(LoadShaders(&file, {TintShader("a"), TintShader("b")}));
  CallBuiltin("shader_set", {Real(1)});
  CallBuiltin("shader_set_uniform_f", {Real(1), Real(0.75), Real(0.5), Real(0.25), Real(1)});
  const int program = Shader_Current()->program;
  // The upload clears the dirty flag, so finding it set after the loss shows that recovery set it
  // again.
  ShaderProgram_UploadConstants(ShaderProgram_Get(program));
  EXPECT_FALSE(ShaderProgram_Get(program)->buffers[1].dirty);

  GR_D3D_HandleDeviceLost();
  ASSERT_NE(g_GR.device, nullptr);
  // Fetched again by index, because the index is what has to survive and not the pointer.
  const ShaderProgram* p = ShaderProgram_Get(program);
  EXPECT_NE(p->vs, nullptr);
  EXPECT_NE(p->buffers[1].buffer, nullptr);
  EXPECT_TRUE(p->buffers[1].dirty);  // uploaded again before the next draw
  EXPECT_EQ(Shader_Current()->program, program);
  EXPECT_EQ(CallBuiltin("shader_get_uniform", {Real(1), Text("tint")}).val, 1.0);
  EXPECT_EQ(UniformFloats(1)[0], 0.75f);
  EXPECT_EQ(UniformFloats(1)[3], 1.0f);
}

// The GL device: a tinting shader drawn through the batch.
class ShaderPixels : public ShaderTest {
 protected:
  bool UseNullDevice() const override { return false; }
};

TEST_F(ShaderPixels, TintingShaderColoursTheDraw) {
  BATCH_DEVICE_OR_SKIP();
  ASSERT_TRUE(LoadShaders(&file, {TintShader()}));
  ASSERT_EQ(CallBuiltin("shader_is_compiled", {Real(0)}).val, 1.0);
  // With blending off, the pixels read back are the shader's output alone.
  GPUState_SetRenderState(GPURS_ALPHABLENDENABLE, 0);
  GR_Clear(0xFF000000u, 1.0f, 0, 7);
  // Queues a white quad 64 high as a four-vertex strip of 16-byte vertices. Nothing has to be
  // drawn until the flush, and white makes the result equal to the tint.
  auto quad = [](float x0, float x1) {
    auto* v = static_cast<GR_Vertex16*>(GR_AllocVerts(PR_TRIANGLESTRIP, nullptr, 16, 4));
    const uint32_t white = 0xFFFFFFFFu;
    v[0] = {x0, 0, 0, white};
    v[1] = {x1, 0, 0, white};
    v[2] = {x0, 64, 0, white};
    v[3] = {x1, 64, 0, white};
  };
  CallBuiltin("shader_set", {Real(0)});
  CallBuiltin("shader_set_uniform_f", {Real(1), Real(1), Real(0), Real(1), Real(1)});
  quad(0, 32);
  GR_FlushBatch();
  CallBuiltin("shader_reset", {Real(0)});
  quad(32, 64);
  GR_FlushBatch();
  EXPECT_EQ(Pixel(10, 10), 0xFFFF00FFu);  // white x magenta
  EXPECT_EQ(Pixel(50, 10), 0xFFFFFFFFu);  // the built-in shader again
  // A uniform set while another draw is pending leaves that draw as it was.
  CallBuiltin("shader_set", {Real(0)});
  // This quad still uses magenta, since nothing has set the tint since the first draw. The setter
  // on the next line must not turn it green although both quads precede the flush.
  quad(0, 32);
  CallBuiltin("shader_set_uniform_f", {Real(1), Real(0), Real(1), Real(0), Real(1)});
  quad(32, 64);
  GR_FlushBatch();
  EXPECT_EQ(Pixel(10, 10), 0xFFFF00FFu);
  EXPECT_EQ(Pixel(50, 10), 0xFF00FF00u);
}

}  // namespace

namespace {

TEST_F(ShaderTest, KindOneStoresWholeMatricesTransposed) {
  BATCH_DEVICE_OR_SKIP();
  ShaderRecord s = TintShader("sh_kind1");
  s.kind = 1;
  // The 320 bytes are five 4x4 matrices of 64 bytes each.
  s.vertex->variables = {{"tq_Matrices", 0, 0, 320, 5, 4, 4, 5}};
  ShaderRecord other = TintShader("sh_kind2");
  // Both shaders get the same variables, so the kind accounts for the difference in storage.
  other.vertex->variables = s.vertex->variables;
  ASSERT_TRUE(LoadShaders(&file, {s, other}));
  std::vector<double> m;
  for (int i = 0; i < 16; ++i) m.push_back(i);
  for (int shader = 0; shader < 2; ++shader) {
    CallBuiltin("shader_set", {Real(shader)});
    CallBuiltin("shader_set_uniform_matrix_array", {Real(0), Array(m)});
    const float* stored = UniformFloats(0);
    EXPECT_EQ(stored[1], shader == 0 ? 4.0f : 1.0f) << shader;  // row 0 of the stored = column 0 of the given
    // Float 12 is row 3, column 0. Transposed, it takes the given row 0, column 3, which is 3;
    // otherwise it stays 12.
    EXPECT_EQ(stored[12], shader == 0 ? 3.0f : 12.0f) << shader;
  }
}

// A constant buffer's size comes from the file: one past what a stage can
// bind fails the shader (instead of a CPU copy of any size the file names).
TEST_F(ShaderTest, ConstantBufferSizesAreBounded) {
  BATCH_DEVICE_OR_SKIP();
  // 65536 bytes is the last size accepted and 65537 the first refused. The other two have the top
  // bit set, so they would turn negative if a signed 32-bit type held them.
  struct Case {
    uint32_t size;
    bool compiles;
  } cases[] = {{65536, true}, {65537, false}, {0x80000000u, false}, {0xFFFFFFFFu, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    ShaderRecord s = TintShader();
    s.pixel->buffers.push_back({"PSConstants1", 1, c.size});
    ASSERT_TRUE(LoadShaders(&file, {s}));
    EXPECT_EQ(Shader_Get(0)->program >= 0, c.compiles);
    if (!c.compiles) {
      EXPECT_STREQ(Shader_Get(0)->errorText, "Pixel shader not compatible with this device");
    }
    // Freed on each round so that index 0 is the next case's shader.
    Shader_FreeAll();
  }
}

// Variables of an empty buffer have no bytes: every setter leaves them be.
TEST_F(ShaderTest, UniformsOfAnEmptyBufferTakeNothing) {
  BATCH_DEVICE_OR_SKIP();
  ShaderRecord s = TintShader();
  s.pixel->buffers.push_back({"PSConstants1", 1, 0});
  // The three variables lie in the empty buffer and claim the shapes of a vector, an array of
  // three and a matrix, so each setter meets a size of zero whatever the shape.
  s.pixel->variables.push_back({"_empty", 1, 0, 0, 3, 4, 1, 0});
  s.pixel->variables.push_back({"_empty_array", 1, 0, 0, 3, 2, 1, 3});
  s.pixel->variables.push_back({"_empty_matrix", 1, 0, 0, 3, 4, 4, 0});
  ASSERT_TRUE(LoadShaders(&file, {s}));
  CallBuiltin("shader_set", {Real(0)});
  ShaderProgram* p = ShaderProgram_Get(Shader_Current()->program);
  for (const char* name : {"_empty", "_empty_array", "_empty_matrix"}) {
    SCOPED_TRACE(name);
    const double u = CallBuiltin("shader_get_uniform", {Real(0), Text(name)}).val;
    ASSERT_GE(u, 0);
    EXPECT_EQ(p->uniforms[static_cast<size_t>(u)].size, 0u);
    // Cleared for each name, so any of the four setters that wrote something would leave it true.
    p->buffers[2].dirty = false;
    CallBuiltin("shader_set_uniform_f", {Real(u), Real(1), Real(2)});
    CallBuiltin("shader_set_uniform_i", {Real(u), Real(1), Real(2)});
    CallBuiltin("shader_set_uniform_f_array", {Real(u), Array({1, 2, 3, 4})});
    // Sixteen numbers make one full matrix, so the count gives no reason to refuse it; the missing
    // bytes do.
    std::vector<double> m(16, 1.0);
    CallBuiltin("shader_set_uniform_matrix_array", {Real(u), Array(m)});
    EXPECT_FALSE(p->buffers[2].dirty);
  }
}

}  // namespace
