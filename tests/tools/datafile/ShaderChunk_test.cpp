// The SHDR writer: its bytes, and a full load of the written file that gives
// back every shader, its program tables and its error texts.
#include <gtest/gtest.h>

#include "Files/Graphics_API/GR_Shader.h"
#include "Files/Graphics_API/GR_ShaderProgram.h"
#include "tests/Files/Runner/DataFile_Support.h"
#include "tools/datafile/ShaderChunk.h"

using namespace datafile;
using namespace datafile_test;

namespace {

// Builds small shader records, writes them as a SHDR chunk and checks the result in two ways: word
// by word on a single blob, and through a full load of the finished file. Blob supplies the same
// tables for both stages, and AddSample puts a good shader, an empty entry and a shader with an
// error text into a writer. The fixture frees shaders and programs after a test, since a load
// fills tables that outlive it. The last test spoils single words of a built file and expects the
// load to refuse it.
ShaderBlobRecord Blob(const char* source) {
  ShaderBlobRecord b;
  b.value0 = 0xABCD;
  b.buffers = {{"cb0", 2, 32}};
  b.variables = {{"u_a", 0, 0, 16, 3, 4, 1, 0}, {"u_b", 0, 16, 16, 2, 4, 1, 0}, {"u_far", 5, 0, 4, 3, 1, 1, 0}};
  b.samplers = {{"s_main", 3}};
  b.inputs = {{"position", 0}, {"TEXCOORD", 1}, {"mystery", 0}};
  b.source = source;
  return b;
}

void AddSample(DataFileWriter& w) {
  w.Header(HeaderInfo{});
  auto& c = w.AddChunk(std::make_unique<ShaderChunkWriter>());
  ShaderRecord a;
  a.name = "sh_a";
  a.kind = 1;
  a.vertex = Blob("void main() {}\n");
  a.pixel = Blob("void main() { }\n");
  a.attributes = {"in_Position", "in_TextureCoord"};
  a.extensionVersion = 2;
  c.Add(a);
  c.AddEmpty();
  ShaderRecord b;
  b.name = "sh_b";
  b.pixelError = "it broke";
  c.Add(b);
}

}  // namespace

TEST(ShaderWriter, BlobLayout) {
  const auto b = ShaderBlob_Build(Blob("abc"));
  EXPECT_EQ(ReadU32(b, 0), 0xABCDu);
  EXPECT_EQ(ReadU32(b, 4), 1u);
  EXPECT_EQ(ReadU32(b, 8), 3u);
  EXPECT_EQ(ReadU32(b, 12), 1u);
  EXPECT_EQ(ReadU32(b, 16), 0u);
  EXPECT_EQ(ReadU32(b, 20), 3u);
  EXPECT_EQ(ReadU32(b, 24), 3u);
  const uint32_t a = ReadU32(b, 28);
  // The header is 13 words: value0 at 0, five table counts at 4 to 20, the source length at 24,
  // five table offsets at 28 to 44 and the source offset at 48. 13 x 4 = 52, so the first table
  // starts right behind it.
  EXPECT_EQ(a, 52u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[ReadU32(b, a)])), "cb0");
  EXPECT_EQ(ReadU32(b, a + 4), 2u);
  EXPECT_EQ(ReadU32(b, a + 16), 32u);
  EXPECT_EQ(ReadU32(b, 40), 0u);  // no table D
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[ReadU32(b, 48)])), "abc");

  // The parser gives back what was written; a blob cut short is refused.
  ShaderBlob* parsed = ShaderBlob_Parse(b.data(), b.size());
  ASSERT_NE(parsed, nullptr);
  EXPECT_EQ(parsed->tables[SBT_VARIABLES][1].name, "u_b");
  EXPECT_EQ(parsed->tables[SBT_VARIABLES][1].v[1], 16u);
  EXPECT_EQ(parsed->tables[SBT_SAMPLERS][0].v[0], 3u);
  EXPECT_EQ(parsed->tables[SBT_INPUTS][1].v[0], 1u);
  EXPECT_EQ(parsed->bytecode, "abc");
  ShaderBlob_Free(parsed);
  // Length 0 has no header, 40 ends inside the 52-byte header, 60 ends inside the first buffer
  // row, which starts at 52, and the last cut drops only three bytes from the tail.
  for (size_t cut : {size_t{0}, size_t{40}, size_t{60}, b.size() - 3})
    EXPECT_EQ(ShaderBlob_Parse(b.data(), cut), nullptr) << cut;
}

class ShaderRoundTrip : public GameDataTest {
 protected:
  void TearDown() override {
    Shader_FreeAll();
    ShaderProgram_FreeAll();
    GameDataTest::TearDown();
  }
};

TEST_F(ShaderRoundTrip, FullLoadGivesBackWhatWasWritten) {
  DataFileWriter w;
  AddSample(w);
  ASSERT_TRUE(Load(w.Build())) << release.text;

  // Three entries were added, but the empty one takes no index, so sh_b is found at 1 and not at
  // 2.
  ASSERT_EQ(Shader_Count(), 2);
  const Shader* a = Shader_Get(0);
  EXPECT_STREQ(a->name, "sh_a");
  EXPECT_EQ(a->kind, 1);
  ASSERT_EQ(a->attributeCount, 2);
  EXPECT_STREQ(a->attributes[1], "in_TextureCoord");
  EXPECT_EQ(a->errorText, nullptr);
  const ShaderProgram* p = ShaderProgram_Get(a->program);
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->buffers.size(), 2u);
  EXPECT_EQ(p->buffers[1].slot, 2u);
  EXPECT_EQ(p->buffers[1].stage, 1);
  // Variables of a buffer outside the table are dropped; pixel ones follow.
  ASSERT_EQ(p->uniforms.size(), 4u);
  EXPECT_EQ(p->uniforms[3].name, "u_b");
  EXPECT_EQ(p->uniforms[3].buffer, 1);
  // The buffer number 1 is the place in the program's joined list, not the slot, which is 2. The
  // data pointer is that buffer's memory plus the variable's own offset, 16 for u_b.
  EXPECT_EQ(p->uniforms[3].data, p->buffers[1].cpu.data() + 16);
  EXPECT_EQ(p->samplers[1].stage, 1);
  // Both stages list the same three inputs and the program still holds three, so the two lists are
  // not appended to each other as the uniforms are.
  ASSERT_EQ(p->inputs.size(), 3u);
  EXPECT_EQ(p->inputs[0].usage, 1);  // names match without regard to case
  EXPECT_EQ(p->inputs[1].usage, 4);
  EXPECT_EQ(p->inputs[1].semanticIndex, 1u);
  EXPECT_EQ(p->inputs[2].usage, 4);  // an unknown name counts as a texture coordinate
  EXPECT_EQ(Shader_GetUniformIndex(a, "a"), -1);
  // u_a stands in the list twice, at 0 for the vertex stage and at 2 for the pixel stage; the
  // lookup gives the first.
  EXPECT_EQ(Shader_GetUniformIndex(a, "u_a"), 0);

  const Shader* b = Shader_Get(1);
  EXPECT_STREQ(b->name, "sh_b");
  EXPECT_STREQ(b->errorText, "it broke");
  EXPECT_EQ(b->failedStage, 1);
  EXPECT_EQ(b->program, -1);
}

TEST_F(ShaderRoundTrip, MalformedChunkFailsTheLoad) {
  DataFileWriter w;
  AddSample(w);
  auto bytes = w.Build();
  const size_t shdr = ChunkData(bytes, "SHDR");
  // The chunk's first offset is a position in the file, and the attribute count is 40 bytes into
  // the record it leads to.
  WriteU32(bytes, ReadU32(bytes, shdr + 4) + 40, 0x10000000u);  // attribute count past the file
  EXPECT_FALSE(Load(bytes));
  auto again = w.Build();
  WriteU32(again, shdr, 0x10000000u);  // entry count past the chunk
  EXPECT_FALSE(Load(again));
}
