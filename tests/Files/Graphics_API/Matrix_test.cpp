/*
 * Checks the matrix functions against values worked out by hand, using the row-vector convention:
 * a point is multiplied from the left, so translation sits in elements 12 to 14 and the left
 * factor of a product acts first. The tests share no state, and each builds its own matrices on
 * the stack. Results that should come out bit for bit are compared exactly, while those that pick
 * up rounding get a small tolerance.
 */
#include "Files/Graphics_API/Matrix.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace {

Matrix Identity() {
  Matrix m;
  Matrix_SetIdentity(&m);
  return m;
}

// Compares element by element and reports the index that differs. An eps of 0 demands equal
// values, which the aliasing, look-at and failed-inverse checks rely on.
void ExpectNear(const Matrix& a, const Matrix& b, float eps = 1e-5f) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.m[i], b.m[i], eps) << "element " << i;
}

TEST(Matrix, RowVectorsAndMultiplyOrder) {
  // Translate then scale: the point is moved first, then scaled.
  Matrix t, s, ts;
  Matrix_BuildTranslation(&t, 1, 2, 3);
  EXPECT_EQ(t.m[12], 1.0f);
  EXPECT_EQ(t.m[13], 2.0f);
  EXPECT_EQ(t.m[14], 3.0f);
  Matrix_BuildScaling(&s, 2, 3, 4);
  Matrix_Multiply(&ts, t, s);
  float x = 1, y = 1, z = 1;
  // Translation first gives (1+1)*2 = 4, (1+2)*3 = 9 and (1+3)*4 = 16; the opposite order would
  // give 3, 5 and 7.
  Matrix_TransformPoint(ts, &x, &y, &z);
  EXPECT_EQ(x, 4.0f);
  EXPECT_EQ(y, 9.0f);
  EXPECT_EQ(z, 16.0f);
  // Aliasing the output with an input.
  Matrix_Multiply(&t, t, s);
  ExpectNear(t, ts, 0);
}

TEST(Matrix, RotationsFollowTheirRows) {
  struct Case {
    void (*build)(Matrix*, float);
    int r0, c0, r1, c1;  // positions of -s and +s
    // Flat indexes on the diagonal: 5 is row 1, column 1 and 10 is row 2, column 2.
    int ca, cb;          // positions of c
  } cases[] = {
      {Matrix_BuildRotationX, 1, 2, 2, 1, 5, 10},
      {Matrix_BuildRotationY, 0, 2, 2, 0, 0, 10},
      {Matrix_BuildRotationZ, 0, 1, 1, 0, 0, 5},
  };
  for (const Case& k : cases) {
    Matrix m;
    k.build(&m, 30.0f);
    // The sine and cosine checks are exact, so the degree factor must round to the same float as
    // the builder's.
    float r = 30.0f * 0.017453292f;
    EXPECT_EQ(m(k.r0, k.c0), -std::sin(r));
    EXPECT_EQ(m(k.r1, k.c1), std::sin(r));
    EXPECT_EQ(m.m[k.ca], std::cos(r));
    EXPECT_EQ(m.m[k.cb], std::cos(r));
    EXPECT_EQ(m.m[15], 1.0f);
  }
  // Rotation about z by 90 degrees: with row vectors (1, 0) goes to (c, -s) ~ (0, -1).
  Matrix z;
  Matrix_BuildRotationZ(&z, 90.0f);
  float x = 1, y = 0, w = 0;
  Matrix_TransformPoint(z, &x, &y, &w);
  EXPECT_NEAR(x, 0.0f, 1e-6f);
  EXPECT_NEAR(y, -1.0f, 1e-6f);
}

TEST(Matrix, RotationAxisNormalisesAndMatchesAxisBuilders) {
  float axis[3] = {0, 0, 5};
  Matrix a, z;
  // The axis builder turns the opposite way from the single-axis builders, so -40 here matches +40
  // about z.
  Matrix_BuildRotationAxis(&a, axis, -40.0f);
  EXPECT_EQ(axis[2], 1.0f);  // normalised in place
  Matrix_BuildRotationZ(&z, 40.0f);
  ExpectNear(a, z, 1e-7f);

  float xaxis[3] = {3, 0, 0};
  Matrix ax, x;
  Matrix_BuildRotationAxis(&ax, xaxis, -25.0f);
  Matrix_BuildRotationX(&x, 25.0f);
  ExpectNear(ax, x, 1e-7f);

  float zero[3] = {0, 0, 0};
  // A zero-length axis cannot be normalised; dividing by its length would fill the matrix with
  // NaN.
  Matrix_BuildRotationAxis(&a, zero, 30.0f);
  for (float v : a.m) EXPECT_FALSE(std::isnan(v));
}

TEST(Matrix, ProjectionBuilders) {
  Matrix o;
  Matrix_BuildOrtho(&o, 640, -480, 1, 32000);
  EXPECT_EQ(o(0, 0), 2.0f / 640.0f);
  EXPECT_EQ(o(1, 1), 2.0f / -480.0f);
  EXPECT_EQ(o(2, 2), 1.0f / 31999.0f);
  // Depth is (z - 1) / 31999, so z = 1 gives 0 and z = 32000 gives 1.
  EXPECT_EQ(o(3, 2), 1.0f / -31999.0f);
  EXPECT_EQ(o(3, 3), 1.0f);
  EXPECT_EQ(o(2, 3), 0.0f);

  Matrix p;
  Matrix_BuildPerspective(&p, 1, 0.75f, 1, 32000);
  EXPECT_EQ(p(0, 0), 2.0f);
  EXPECT_EQ(p(1, 1), 2.0f / 0.75f);
  EXPECT_EQ(p(2, 2), 32000.0f / 31999.0f);
  EXPECT_EQ(p(2, 3), 1.0f);
  EXPECT_EQ(p(3, 2), -32000.0f / 31999.0f);
  EXPECT_EQ(p(3, 3), 0.0f);
  // Near plane maps to depth 0, far plane to 1.
  for (float zv : {1.0f, 32000.0f}) {
    // Element (2, 3) is 1, so clip w equals the view depth and the division by it yields the
    // perspective.
    float clipZ = zv * p(2, 2) + p(3, 2), clipW = zv * p(2, 3);
    EXPECT_NEAR(clipZ / clipW, zv == 1.0f ? 0.0f : 1.0f, 1e-6f);
  }

  Matrix f;
  Matrix_BuildPerspectiveFOV(&f, 3.14159265f / 2, 2.0f, 1, 100);
  // Half of the 90 degree angle has tangent 1, so the y scale is 1; the aspect of 2 then halves
  // the x scale.
  EXPECT_NEAR(f(1, 1), 1.0f, 1e-6f);
  EXPECT_EQ(f(0, 0), f(1, 1) / 2.0f);
  EXPECT_EQ(f(2, 3), 1.0f);

  // Degenerate arguments give the identity.
  struct Degenerate {
    void (*build)(Matrix*, float, float, float, float);
    float a, b, n, fa;
  } bad[] = {
      {Matrix_BuildOrtho, 0, 480, 1, 100},         {Matrix_BuildOrtho, 640, 0, 1, 100},
      {Matrix_BuildOrtho, 640, 480, 5, 5},         {Matrix_BuildPerspective, 0, 1, 1, 100},
      {Matrix_BuildPerspective, 1, 0, 1, 100},     {Matrix_BuildPerspective, 1, 1, 7, 7},
      {Matrix_BuildPerspectiveFOV, 0, 1, 1, 100},  {Matrix_BuildPerspectiveFOV, 1, 0, 1, 100},
      {Matrix_BuildPerspectiveFOV, 1, 1, 3, 3},
  };
  for (const Degenerate& d : bad) {
    Matrix m;
    // A builder that returned without writing would leave the 42 and fail the identity check.
    m.m[0] = 42;
    d.build(&m, d.a, d.b, d.n, d.fa);
    EXPECT_TRUE(Matrix_IsIdentity(m));
  }
}

TEST(Matrix, LookAt) {
  // Looking down +z from (cx, cy, -16000) with up (0, 1, 0): the view only translates.
  float eye[3] = {320, 240, -16000}, target[3] = {320, 240, 0}, up[3] = {0, 1, 0};
  Matrix v;
  Matrix_BuildLookAt(&v, eye, target, up);
  Matrix t;
  Matrix_BuildTranslation(&t, -320, -240, 16000);
  ExpectNear(v, t, 0);

  // Up tilted to +x: room x now maps to view -y.
  float up2[3] = {1, 0, 0};
  Matrix_BuildLookAt(&v, eye, target, up2);
  float x = 321, y = 240, z = 0;
  // The point lies 321 - 320 = 1 along room x from the eye, which comes out as view y; its depth
  // is 0 + 16000.
  Matrix_TransformPoint(v, &x, &y, &z);
  EXPECT_NEAR(x, 0.0f, 1e-3f);
  EXPECT_NEAR(y, 1.0f, 1e-3f);
  EXPECT_NEAR(z, 16000.0f, 1e-3f);
}

TEST(Matrix, Inverse) {
  Matrix a, b, m;
  Matrix_BuildRotationAxis(&a, std::array<float, 3>{1, 2, 3}.data(), 37.0f);
  Matrix_BuildTranslation(&b, 5, -7, 11);
  Matrix_Multiply(&m, a, b);
  // The inverse is computed in place, so a copy keeps m for the product.
  Matrix inv = m;
  ASSERT_TRUE(Matrix_Inverse(&inv));
  Matrix prod;
  Matrix_Multiply(&prod, m, inv);
  ExpectNear(prod, Identity(), 1e-5f);

  Matrix s;
  Matrix_BuildScaling(&s, 2, 4, 8);
  ASSERT_TRUE(Matrix_Inverse(&s));
  EXPECT_EQ(s(0, 0), 0.5f);
  EXPECT_EQ(s(1, 1), 0.25f);
  EXPECT_EQ(s(2, 2), 0.125f);

  Matrix singular;
  Matrix_BuildScaling(&singular, 1, 0, 1);
  // The zero y scale makes the determinant 0. A failed inverse must return false and leave its
  // argument untouched, including this offset.
  singular.m[12] = 3;
  Matrix before = singular;
  EXPECT_FALSE(Matrix_Inverse(&singular));
  ExpectNear(singular, before, 0);
}

}  // namespace
