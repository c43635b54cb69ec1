// The matrix built-ins, the script matrix stack and the frustum test.
#include "tests/Files/Function/GPUBuiltinTest.h"

namespace {

// Calls the matrix, matrix stack and frustum built-ins by name and checks the arrays they return
// and the errors they report. Matrices pass through scripts as 16 reals, while the device layer
// keeps its own in g_GRView. The stack test is one sequence in which each step relies on the index
// left by the step before. The frustum test has to fill the view and projection in g_GRView before
// frustum_build, whose planes the sphere tests then use.
class MatrixBuiltins : public GPUBuiltinTest {};

// The offset sits in elements 12 to 14, the same place where matrix_build puts its position.
std::vector<double> Translation(double x, double y, double z) {
  return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
}

TEST_F(MatrixBuiltins, BuildersAndProducts) {
  // The arguments are position, rotation in degrees and scale, three of each.
  const auto m = Reals(CallBuiltinNamed("matrix_build", {R(10), R(20), R(30), R(0), R(0), R(0), R(1), R(1), R(1)}));
  ASSERT_EQ(m.size(), 16u);
  EXPECT_EQ(m[12], 10);
  EXPECT_EQ(m[13], 20);
  EXPECT_EQ(m[14], 30);
  EXPECT_EQ(m[0], 1);
  // A zero width yields the identity without a report, unlike the perspective builders, which
  // report a zero size, field of view or aspect.
  EXPECT_EQ(Reals(CallBuiltinNamed("matrix_build_projection_ortho", {R(0), R(100), R(1), R(10)})), Reals(CallBuiltinNamed("matrix_build_identity")));
  // A rotation of 90 degrees about z turns the x axis (negated angle: to -y).
  const auto rz = Reals(CallBuiltinNamed("matrix_build", {R(0), R(0), R(0), R(0), R(0), R(90), R(1), R(1), R(1)}));
  // Elements 0 to 2 are the image of the x axis. The tolerance allows for rounding in the sine of
  // 90 degrees.
  EXPECT_NEAR(rz[1], -1.0, 1e-6);

  const auto moved = Reals(CallBuiltinNamed("matrix_transform_vertex", {A(Translation(5, 0, 0)), R(1), R(2), R(3)}));
  EXPECT_EQ(moved, (std::vector<double>{6, 2, 3}));
  const auto product = Reals(CallBuiltinNamed("matrix_multiply", {A(Translation(1, 2, 3)), A(Translation(10, 20, 30))}));
  EXPECT_EQ(product[12], 11);
  EXPECT_EQ(product[14], 33);

  // An array of the wrong length and a value that is no array are told apart by their messages.
  EXPECT_EQ(Report("matrix_transform_vertex", {A({1, 2, 3}), R(1), R(2), R(3)}), "Illegal matrix");
  EXPECT_EQ(Report("matrix_transform_vertex", {R(1), R(1), R(2), R(3)}), "Illegal argument type");
  EXPECT_EQ(Report("matrix_multiply", {A(Translation(0, 0, 0))}), "Illegal argument count expected 2 got 1");
  EXPECT_EQ(Report("matrix_multiply", {R(1), A(Translation(0, 0, 0))}), "Illegal argument type expected array");
  EXPECT_EQ(Report("matrix_multiply", {A({1}), A(Translation(0, 0, 0))}), "Illegal matrix expected array with 16 elements");
  EXPECT_EQ(Report("matrix_build_projection_perspective", {R(0), R(1), R(1), R(10)}),
            "matrix_build_projection_perspective() - can't have width or height of zero");
  EXPECT_EQ(Report("matrix_build_projection_perspective_fov", {R(60), R(0), R(1), R(10)}),
            "matrix_build_projection_perspective_fov() - can't have fov or aspect of zero");
  EXPECT_EQ(Report("matrix_get", {R(3)}), "Illegal matrix type");
  EXPECT_EQ(Report("matrix_set", {R(2), A({1, 2})}), "Illegal matrix");

  // Type 2 is the world matrix; matrix_get reads it straight from the device layer, so a value
  // written there shows up at once.
  g_GRView.matrices[GR_MATRIX_WORLD].m[13] = 5;  // the device layer's world matrix
  EXPECT_EQ(Reals(CallBuiltinNamed("matrix_get", {R(2)}))[13], 5);
}

TEST_F(MatrixBuiltins, Stack) {
  EXPECT_EQ(Num(CallBuiltinNamed("matrix_stack_is_empty")), 1);
  // Setting replaces the top entry without moving the index, so the push after it brings the index
  // to 1.
  CallBuiltinNamed("matrix_stack_set", {A(Translation(0, 0, 7))});  // the base
  CallBuiltinNamed("matrix_stack_push", {A(Translation(1, 0, 0))});
  EXPECT_EQ(Reals(CallBuiltinNamed("matrix_stack_top"))[12], 1);
  EXPECT_EQ(Reals(CallBuiltinNamed("matrix_stack_top"))[14], 7);  // T x S
  // A stack that is not empty answers undefined, not 0.
  EXPECT_EQ(CallBuiltinNamed("matrix_stack_is_empty").Kind(), static_cast<uint32_t>(VALUE_UNDEFINED));

  // A refused push leaves the index where it was.
  EXPECT_EQ(Report("matrix_stack_push", {R(3)}), "matrix_stack_push() - argument must be matrix");
  // This report carries the name matrix_stack_multiply although push was called; the text is
  // matched as it stands.
  EXPECT_EQ(Report("matrix_stack_push", {A({1, 2, 3})}), "matrix_stack_multiply() - matrix not valid");
  EXPECT_EQ(MatrixStack_Index(), 1);
  EXPECT_EQ(Report("matrix_stack_set", {A({1})}), "matrix_stack_set() - Illegal matrix");
  EXPECT_EQ(Report("matrix_stack_set", {R(1)}), "matrix_stack_set() - expects matrix");

  // The index is 1 here, so 49 pushes bring it to 50, the highest it can reach. A push without an
  // argument is accepted, and an empty report means no error.
  for (int i = 1; i < 50; ++i) EXPECT_EQ(Report("matrix_stack_push"), "") << i;
  EXPECT_EQ(MatrixStack_Index(), 50);
  EXPECT_EQ(Report("matrix_stack_push"), "matrix_stack_push() - stack is full");
  EXPECT_EQ(MatrixStack_Index(), 50);

  CallBuiltinNamed("matrix_stack_clear");
  // A base that differs from the identity shows that the pop really resets it.
  CallBuiltinNamed("matrix_stack_set", {A(Translation(9, 9, 9))});
  CallBuiltinNamed("matrix_stack_pop");  // below the bottom: the base is identity again
  EXPECT_EQ(Reals(CallBuiltinNamed("matrix_stack_top")), Reals(CallBuiltinNamed("matrix_build_identity")));
}

TEST_F(MatrixBuiltins, FrustumSpheres) {
  // Before a build every plane rejects.
  EXPECT_EQ(Num(CallBuiltinNamed("frustum_test_sphere", {R(1), R(1), R(1), R(1)})), 0);
  // The view and projection as the device layer holds them.
  const auto view = Reals(CallBuiltinNamed("matrix_build_lookat", {R(0), R(0), R(0), R(0), R(0), R(1), R(0), R(1), R(0)}));
  const auto projection = Reals(CallBuiltinNamed("matrix_build_projection_perspective_fov", {R(60), R(1), R(1), R(1000)}));
  // frustum_build takes no arguments and reads these two matrices, so the script results are
  // copied over as floats first.
  for (int i = 0; i < 16; ++i) {
    g_GRView.matrices[GR_MATRIX_VIEW].m[i] = static_cast<float>(view[i]);
    g_GRView.matrices[GR_MATRIX_PROJECTION].m[i] = static_cast<float>(projection[i]);
  }
  // The build answers 0 here although it succeeds, as the sphere tests after it show.
  EXPECT_EQ(Num(CallBuiltinNamed("frustum_build")), 0);
  EXPECT_EQ(Num(CallBuiltinNamed("frustum_test_sphere", {R(0), R(0), R(100), R(1)})), 1);    // ahead
  EXPECT_EQ(Num(CallBuiltinNamed("frustum_test_sphere", {R(0), R(0), R(-100), R(1)})), 0);   // behind
  EXPECT_EQ(Num(CallBuiltinNamed("frustum_test_sphere", {R(0), R(0), R(2000), R(1)})), 0);   // past the far plane
  // With a field of view of 60 degrees and aspect 1, the view at depth 100 reaches 100 * tan(30),
  // about 58, to each side; 500 is far outside even with the radius of 1.
  EXPECT_EQ(Num(CallBuiltinNamed("frustum_test_sphere", {R(500), R(0), R(100), R(1)})), 0);  // off to the side
}

}  // namespace
