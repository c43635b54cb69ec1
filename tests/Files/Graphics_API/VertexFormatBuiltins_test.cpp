// The vertex_format_* built-ins: strides, offsets, ids, semantic indices and
// the construction errors.
#include <gtest/gtest.h>

#include "Files/Graphics_API/VertexFormat.h"
#include "tests/Files/Graphics_API/ShaderFixture.h"

using namespace shadertest;

namespace {

// Every test starts from an emptied function table with the vertex format built-ins registered
// anew, and leaves no formats or functions behind for the next one.
class VertexFormatBuiltins : public ::testing::Test {
 protected:
  void SetUp() override {
    Function_Free();
    VertexFormat_RegisterFunctions();
  }
  void TearDown() override {
    VertexFormat_FreeAll();
    Function_Free();
  }
  // Runs a whole begin, add, end sequence through the built-ins and returns the id that end
  // reports. The adders run in list order, which fixes the element order and so the offsets.
  static int Make(std::initializer_list<const char*> adders) {
    CallBuiltin("vertex_format_begin");
    for (const char* a : adders) CallBuiltin(a);
    return static_cast<int>(CallBuiltin("vertex_format_end").val);
  }
};

TEST_F(VertexFormatBuiltins, LayoutsAndIds) {
  const int first = Make({"vertex_format_add_position", "vertex_format_add_colour", "vertex_format_add_texcoord"});
  EXPECT_EQ(first & VERTEX_FORMAT_USER_BIT, VERTEX_FORMAT_USER_BIT);
  const VertexFormat* f = VertexFormat_Get(first);
  ASSERT_NE(f, nullptr);
  // A 2D position takes 8 bytes, a colour 4 and a texture coordinate 8, so the offsets are 0, 8
  // and 12 and the stride is 20.
  EXPECT_EQ(f->stride, 20);
  ASSERT_EQ(f->elementCount, 3);
  EXPECT_EQ(f->elements[0].offset, 0);
  EXPECT_EQ(f->elements[1].offset, 8);
  EXPECT_EQ(f->elements[2].offset, 12);
  EXPECT_EQ(f->bitMask, 7);
  EXPECT_EQ(f->usageMask, (1 << 1) | (1 << 2) | (1 << 4));

  // Offsets run 0, 12, 24, 32 and the stride is 40. The textcoord spelling is accepted as well as
  // texcoord, and both count towards the same semantic, so the second one gets index 1.
  const int second = Make({"vertex_format_add_position_3d", "vertex_format_add_normal", "vertex_format_add_textcoord",
                           "vertex_format_add_texcoord"});
  EXPECT_EQ(second, first + 1);
  const VertexFormat* g = VertexFormat_Get(second);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->stride, 40);
  ASSERT_NE(g->inputs, nullptr);
  EXPECT_EQ(g->inputs[2].semanticIndex, 0u);
  EXPECT_EQ(g->inputs[3].semanticIndex, 1u);
  EXPECT_EQ(g->inputs[3].byteOffset, 32u);

  // A deleted id names nothing and is never handed out again.
  CallBuiltin("vertex_format_delete", {Real(first)});
  EXPECT_EQ(VertexFormat_Get(first), nullptr);
  CallBuiltin("vertex_format_delete", {Real(first)});  // no format: nothing happens
  EXPECT_EQ(Make({"vertex_format_add_colour"}), second + 1);
  // Deleting one format and creating another must not move a live one: the pointer fetched earlier
  // still matches.
  EXPECT_EQ(VertexFormat_Get(second), g);
}

TEST_F(VertexFormatBuiltins, ConstructionErrors) {
  EXPECT_EQ(Reported([] { CallBuiltin("vertex_format_end"); }),
            "vertex_format_end(): Can't end format, you haven't started one yet.");
  EXPECT_EQ(Reported([] { CallBuiltin("vertex_format_add_normal"); }),
            "vertex_format_add_normal(): haven't started a new format.");
  // The refused call must not open a format, or the plain begin that follows would report an error
  // instead of returning -1.
  EXPECT_EQ(Reported([] { CallBuiltin("vertex_format_begin", {Real(1)}); }),
            "vertex_format_begin(): Illegal argument count");
  EXPECT_EQ(CallBuiltin("vertex_format_begin").val, -1.0);
  EXPECT_EQ(Reported([] { CallBuiltin("vertex_format_begin"); }),
            "vertex_format_begin(): Can't start a new format, still creating another one.");
  // Each call pairs one bad argument with one that is accepted elsewhere. Neither may add an
  // element, since element 0 is later expected to be the texture coordinate.
  EXPECT_EQ(Reported([] { CallBuiltin("vertex_format_add_custom", {Real(7), Real(1)}); }),
            "vertex_format_add_custom(): illegal types");
  EXPECT_EQ(Reported([] { CallBuiltin("vertex_format_add_custom", {Real(1), Real(15)}); }),
            "vertex_format_add_custom(): illegal usage");
  CallBuiltin("vertex_format_add_custom", {Real(2), Real(5)});  // stored as a texture coordinate
  // The custom element is the first, so 31 colours bring the total to the limit of 32 and the next
  // one is refused. The error uses the colour spelling even when the color one was called.
  for (int i = 1; i < 32; ++i) CallBuiltin("vertex_format_add_color");
  EXPECT_EQ(Reported([] { CallBuiltin("vertex_format_add_color"); }), "vertex_format_add_colour(): Too many elements");
  const int id = static_cast<int>(CallBuiltin("vertex_format_end").val);
  const VertexFormat* f = VertexFormat_Get(id);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->elementCount, 32);
  EXPECT_EQ(f->elements[0].usage, VU_TEXCOORD);
  // The refused element adds nothing: 8 bytes for the custom element plus 31 colours of 4 give
  // 132.
  EXPECT_EQ(f->stride, 8 + 31 * 4);
}

}  // namespace
