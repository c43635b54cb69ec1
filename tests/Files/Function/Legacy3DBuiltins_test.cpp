// The legacy 3D family: which spelling each mode registers, the lights and
// their read-back record, and recorded models (the text format in files and
// buffers, the refused and cut-short loads, the recorder's lists).
#include <cmath>
#include <cstring>
#include <string>

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Code/Function.h"
#include "Files/Graphics/DrawState.h"
#include "Files/Graphics/Graphics_3D_Model.h"
#include "Files/Graphics_API/GR_Lights.h"
#include "Files/Graphics_API/GraphicsRecorder.h"
#include "Files/IO/FileAccess.h"
#include "support/TempFolder.h"
#include "tests/Files/Function/GPUBuiltinTest.h"

namespace {

// Calls the legacy 3D built-ins by name and compares what scripts read back with the state behind
// them: the light block, the model commands and the recorder nodes. The model and registration
// tests start from a table refilled with g_LayerMode off and use the d3d_ names, while the light
// tests use the draw_ names. Models, lights and the function table are global, so the tear-downs
// free models and reset lights before the base fixture finishes. Models travel from script calls
// to commands, then to text and back, or through a draw into recorded vertices.
class Legacy3DBuiltins : public GPUBuiltinTest {
 protected:
  void SetUp() override {
    GPUBuiltinTest::SetUp();
    // The table is emptied before registering so that names from an earlier mode cannot be found.
    // g_LayerMode has to be set before D3D_RegisterFunctions, which picks the spelling from it.
    Function_Free();
    g_LayerMode = false;
    D3D_RegisterFunctions();
  }
  void TearDown() override {
    Model3D_FreeAll();
    Light_Reset();
    GPUBuiltinTest::TearDown();
  }
  static bool Registered(const char* name) {
    // The index is thrown away; the answer is whether the name is in the table.
    int32_t id = -1;
    return Code_Function_Find(name, &id);
  }
};

TEST_F(Legacy3DBuiltins, EachModeHasItsOwnSpelling) {
  EXPECT_TRUE(Registered("d3d_light_define_direction"));
  EXPECT_TRUE(Registered("d3d_model_create"));
  EXPECT_FALSE(Registered("draw_light_define_direction"));
  EXPECT_FALSE(Registered("draw_light_get"));
  // Without this the d3d_ names of the first registration would still be found, and the two
  // EXPECT_FALSE checks below would fail.
  Function_Free();
  g_LayerMode = true;
  D3D_RegisterFunctions();
  EXPECT_FALSE(Registered("d3d_light_define_direction"));
  EXPECT_FALSE(Registered("d3d_start"));
  EXPECT_TRUE(Registered("draw_light_define_direction"));
  EXPECT_TRUE(Registered("draw_get_lighting"));
}

class LightBuiltins : public GPUBuiltinTest {
 protected:
  void TearDown() override {
    Light_Reset();
    GPUBuiltinTest::TearDown();
  }
};

TEST_F(LightBuiltins, DirectionalAndPointLightsReadBack) {
  // 4294967295 is 0xFFFFFFFF: colours reach scripts as unsigned values, not as -1.
  EXPECT_EQ(Num(CallBuiltinNamed("draw_light_get_ambient")), 4294967295.0);
  CallBuiltinNamed("draw_light_define_direction", {R(0), R(0), R(0), R(2), R(0xFFFFFF)});
  // The record holds enabled, kind, x, y, z, range, colour. The direction (0, 0, 2) comes back at
  // unit length and negated as (0, 0, -1), the range slot is 1, and 0xFFFFFF gains a full alpha
  // byte.
  EXPECT_EQ(Reals(CallBuiltinNamed("draw_light_get", {R(0)})), (std::vector<double>{0, 0, 0, 0, -1, 1, 4294967295.0}));
  const GR_LightState* block = GR_GetLightState();
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->lights[0].xyz[2], 1.0f);  // not negated in the device block
  EXPECT_EQ(block->lights[0].kind, 0);
  CallBuiltinNamed("draw_light_enable", {R(0), R(1)});
  EXPECT_EQ(Reals(CallBuiltinNamed("draw_light_get", {R(0)}))[0], 1);
  // A point light stores its position and range; redefining it as
  // directional clears them.
  CallBuiltinNamed("draw_light_define_point", {R(1), R(10), R(20), R(30), R(50), R(0x0000FF)});
  // Kind is 1 here, and the position is neither scaled nor negated. The colour 0x0000FF reads back
  // with alpha as 0xFF0000FF.
  EXPECT_EQ(Reals(CallBuiltinNamed("draw_light_get", {R(1)})), (std::vector<double>{0, 1, 10, 20, 30, 50, 0xFF0000FF}));
  CallBuiltinNamed("draw_light_define_direction", {R(1), R(3), R(0), R(0), R(0)});
  // (3, 0, 0) becomes (-1, 0, 0), the range falls from 50 back to 1, and black still carries its
  // alpha.
  EXPECT_EQ(Reals(CallBuiltinNamed("draw_light_get", {R(1)})), (std::vector<double>{0, 0, -1, 0, 0, 1, 0xFF000000}));
  // A zero direction stays zero: no NaN reaches the record or the device.
  CallBuiltinNamed("draw_light_define_direction", {R(2), R(0), R(0), R(0), R(0xFFFFFF)});
  for (double v : Reals(CallBuiltinNamed("draw_light_get", {R(2)}))) EXPECT_FALSE(std::isnan(v));
  for (float v : GR_GetLightState()->lights[2].xyz) EXPECT_EQ(v, 0.0f);
  CallBuiltinNamed("draw_light_define_ambient", {R(0x102030)});
  // The ambient colour gains no alpha byte, unlike the colours of the lights.
  EXPECT_EQ(Num(CallBuiltinNamed("draw_light_get_ambient")), 0x102030);
  // Red is the lowest byte of a colour, so the first channel of 0x102030 is 0x30 / 255, about
  // 0.188.
  EXPECT_NEAR(GR_GetLightState()->ambient[0], 0x30 / 255.0, 1e-6);
}

TEST_F(LightBuiltins, BadIndicesAndCountsAreReported) {
  const std::string range = "Light index out of range - must be between 0 and 7 (inclusive)";
  EXPECT_EQ(Report("draw_light_define_direction", {R(8), R(0), R(0), R(1), R(0)}), range);
  EXPECT_EQ(Report("draw_light_define_point", {R(-1), R(0), R(0), R(1), R(1), R(0)}), range);
  EXPECT_EQ(Report("draw_light_enable", {R(9), R(1)}), range);
  EXPECT_EQ(Report("draw_light_get", {R(8)}), "draw_light_get() - light index out of range");
  // Index 0 is valid, so the extra argument alone causes this report.
  EXPECT_EQ(Report("draw_light_get", {R(0), R(1)}),
            "draw_light_get() - wrong number of arguments - should take light index");
  CallBuiltinNamed("draw_set_lighting", {R(1)});
  EXPECT_EQ(Num(CallBuiltinNamed("draw_get_lighting")), 1);
  // Lighting is switched off again so that it does not stay on after the test.
  CallBuiltinNamed("draw_set_lighting", {R(0)});
}

TEST_F(Legacy3DBuiltins, ModelsSaveToFilesAndBuffersAndLoadBack) {
  const int m = static_cast<int>(Num(CallBuiltinNamed("d3d_model_create")));
  // Each call from here to the cylinder adds one command: begin, vertex, coloured vertex, end,
  // cylinder. These are the five counted on the second line of the text.
  CallBuiltinNamed("d3d_model_primitive_begin", {R(m), R(4)});
  CallBuiltinNamed("d3d_model_vertex", {R(m), R(1), R(2), R(3)});
  CallBuiltinNamed("d3d_model_vertex_colour", {R(m), R(4), R(5), R(6), R(255), R(0.5)});
  CallBuiltinNamed("d3d_model_primitive_end", {R(m)});
  // The ten arguments after the model fill all ten value slots of the command, so 24 lands in
  // values[9], the last one.
  CallBuiltinNamed("d3d_model_cylinder", {R(m), R(0), R(0), R(0), R(1), R(1), R(1), R(1), R(1), R(1), R(24)});
  TempFolder folder;
  const std::string path = folder.Text() + "m.txt";
  ASSERT_TRUE(Model3D_SaveToFile(m, path.c_str()));
  const std::string text = folder.ReadFile("m.txt");
  EXPECT_EQ(text.substr(0, 6), "100\n5\n");
  // A line is the command kind followed by its values, right-aligned with four decimals. A plain
  // vertex sets three values, and the slots after them are written as zero.
  EXPECT_NE(text.find("\n2     1.0000     2.0000     3.0000     0.0000"), std::string::npos);
  EXPECT_NE(text.find("   255.0000     0.5000"), std::string::npos);
  const int copy = static_cast<int>(Num(CallBuiltinNamed("d3d_model_create")));
  ASSERT_TRUE(Model3D_LoadFromFile(copy, path.c_str()));
  ASSERT_EQ(Model3D_Get(copy)->commands.size(), 5u);
  EXPECT_EQ(Model3D_Get(copy)->commands[4].values[9], 24.0f);
  EXPECT_EQ(Model3D_Get(copy)->commands[4].values[8], 1.0f);

  // 64 bytes cannot hold five commands, so the buffer has to grow during the save.
  const int buffer = Buffer_Create(64, 1, 1);
  ASSERT_GE(buffer, 0);
  CallBuiltinNamed("d3d_model_save_buffer", {R(m), R(buffer)});
  const int fromBuffer = static_cast<int>(Num(CallBuiltinNamed("d3d_model_create")));
  // Nothing moves the buffer's position between save and load; the load has to find the model by
  // itself.
  CallBuiltinNamed("d3d_model_load_buffer", {R(fromBuffer), R(buffer)});
  ASSERT_EQ(Model3D_Get(fromBuffer)->commands.size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(Model3D_Get(fromBuffer)->commands[i].kind, Model3D_Get(m)->commands[i].kind);
    // 40 bytes are the ten floats of a command. They can be compared bit for bit because values
    // such as 255 and 0.5 survive being written with four decimals.
    EXPECT_EQ(std::memcmp(Model3D_Get(fromBuffer)->commands[i].values, Model3D_Get(m)->commands[i].values, 40), 0);
  }
  Buffer_Free(buffer);
}

TEST_F(Legacy3DBuiltins, RefusedAndCutShortModelTexts) {
  // One model serves all the cases, so the counts hold only if a load replaces the earlier
  // commands instead of adding to them.
  Model3D model;
  // The first line must be 100. The count on the second is no promise: 99999999999, which is
  // beyond 32 bits, followed by one line loads one command. Lines may end in LF, CRLF or a NUL,
  // and the last literal is split so that "\0" and a following digit do not merge into one octal
  // escape.
  const struct {
    const char* text;
    bool ok;
    size_t commands;
  } cases[] = {
      {"", false, 0},
      {"101\n1\n2 0 0 0 0 0 0 0 0 0 0\n", false, 0},
      {"100\r\n\r\n3\n2 1 2 3 0 0 0 0 0 0 0\n", true, 1},  // lines missing at the end: no more commands
      {"100\n99999999999\n1 0 0 0 0 0 0 0 0 0 0", true, 1},
      {"100\0" "2\0" "0 4 0 0 0 0 0 0 0 0 0\0" "1 0 0 0 0 0 0 0 0 0 0\0", true, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // strlen would stop at the first NUL, after 3 bytes. The NUL-separated text is 4 + 2 + 22 + 22
    // = 50 bytes and is picked out by its two commands, so another case expecting two commands
    // would be given this length too.
    const size_t length = c.commands == 2 ? 50 : std::strlen(c.text);
    EXPECT_EQ(Model3D_FromText(model, reinterpret_cast<const uint8_t*>(c.text), length), c.ok);
    EXPECT_EQ(model.commands.size(), c.commands);
  }
  // d3d_model_load of a file that is not a model answers 0.
  TempFolder folder;
  folder.WriteFile("bad.txt", "hello\n");
  // The folders are process-wide. They are copied here and put back at the end, before the
  // temporary folder they would otherwise name is gone.
  const std::string program = File_ProgramFolder(), save = File_SaveFolder(), working = File_WorkingDirectory();
  File_SetFolders(folder.Text(), folder.Text() + "save/", folder.Text());
  const int m = static_cast<int>(Num(CallBuiltinNamed("d3d_model_create")));
  EXPECT_EQ(Num(CallBuiltinNamed("d3d_model_load", {R(m), S("bad.txt")})), 0);
  EXPECT_EQ(Num(CallBuiltinNamed("d3d_model_load", {R(m), S("missing.txt")})), 0);
  File_SetFolders(program, save, working);
}

TEST(GraphicsRecorder, StripsAndFansBecomeLists) {
  GR_Vertex36 v[5];
  // x carries the index of the vertex, which makes the output order readable below.
  for (int i = 0; i < 5; ++i) v[i] = GR_Vertex36{static_cast<float>(i), 0, 0, 0, 0, 0, 0, 0, 0};
  GraphicsRecorder r;
  // Kind 5 is a strip: 5 vertices give 3 triangles, hence 9 list vertices.
  r.AddVertices(5, 5, v);
  ASSERT_EQ(r.triangles.vertices.size(), 9u);
  const float want[9] = {0, 1, 2, 3, 2, 1, 2, 3, 4};  // odd triangles reversed
  for (int i = 0; i < 9; ++i) EXPECT_EQ(r.triangles.vertices[static_cast<size_t>(i)].x, want[i]);
  // A fan of two vertices has no triangle and adds nothing; the fan of four below adds two
  // triangles, 9 + 6 = 15.
  r.AddVertices(6, 2, v);
  EXPECT_EQ(r.triangles.vertices.size(), 9u);
  r.AddVertices(6, 4, v);
  EXPECT_EQ(r.triangles.vertices.size(), 15u);
  // A line strip of 3 points becomes 2 separate segments, so 4 vertices.
  r.AddVertices(3, 3, v);
  EXPECT_EQ(r.lines.vertices.size(), 4u);
  r.AddVertices(9, 2, v);
  EXPECT_EQ(r.points.vertices.size(), 2u);
}

TEST_F(Legacy3DBuiltins, DrawnModelsRecordPerTextureAndFollowTheDrawColour) {
  const int m = static_cast<int>(Num(CallBuiltinNamed("d3d_model_create")));
  CallBuiltinNamed("d3d_model_primitive_begin", {R(m), R(4)});
  for (int i = 0; i < 3; ++i) CallBuiltinNamed("d3d_model_vertex", {R(m), R(i), R(0), R(0)});
  CallBuiltinNamed("d3d_model_primitive_end", {R(m)});
  g_DrawState.colour = 0xFF0000FFu;
  CallBuiltinNamed("d3d_model_draw", {R(m), R(0), R(0), R(0), R(-1)});
  Model3D* model = Model3D_Get(m);
  ASSERT_EQ(model->recorderCount, 1);
  GraphicsRecorder* node = model->recorderHead;
  ASSERT_EQ(node->triangles.vertices.size(), 3u);
  // The first recording stores the draw colour with its lowest bit clear, 0xFF0000FF as
  // 0xFF0000FE. The green used next has that bit clear already.
  EXPECT_EQ(node->triangles.vertices[0].colour, 0xFF0000FEu);
  g_DrawState.colour = 0xFF00FF00u;
  CallBuiltinNamed("d3d_model_draw", {R(m), R(0), R(0), R(0), R(-1)});
  // The same node is kept for the same texture, and its vertices take on the new draw colour.
  EXPECT_EQ(model->recorderCount, 1);
  EXPECT_EQ(node->triangles.vertices[0].colour, 0xFF00FF00u);
  CallBuiltinNamed("d3d_model_draw", {R(m), R(0), R(0), R(0), R(123456)});  // another texture: a second node
  EXPECT_EQ(model->recorderCount, 2);
  // Coloured vertices only: the node is never recoloured.
  const int c = static_cast<int>(Num(CallBuiltinNamed("d3d_model_create")));
  CallBuiltinNamed("d3d_model_primitive_begin", {R(c), R(4)});
  for (int i = 0; i < 3; ++i) CallBuiltinNamed("d3d_model_vertex_colour", {R(c), R(i), R(0), R(0), R(0x123456), R(1)});
  CallBuiltinNamed("d3d_model_primitive_end", {R(c)});
  CallBuiltinNamed("d3d_model_draw", {R(c), R(0), R(0), R(0), R(-1)});
  EXPECT_EQ(Model3D_Get(c)->recorderHead->colourMark, 1);
  const uint32_t own = Model3D_Get(c)->recorderHead->triangles.vertices[0].colour;
  g_DrawState.colour = 0xFFFFFFFFu;
  CallBuiltinNamed("d3d_model_draw", {R(c), R(0), R(0), R(0), R(-1)});
  EXPECT_EQ(Model3D_Get(c)->recorderHead->triangles.vertices[0].colour, own);
  // A draw must not leave a recorder active, or later drawing could end up in this model.
  EXPECT_EQ(g_ActiveRecorder, nullptr);
}

}  // namespace
