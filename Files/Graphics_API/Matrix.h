// 4x4 single-precision matrices: row-major, points are row vectors multiplied
// on the left (p' = p x M), so the translation lies in elements 12, 13, 14 and
// A x B applies A first. Depth runs from 0 to 1 in the projections.
#pragma once

struct Matrix {
  float m[16];
  float& operator()(int row, int col) { return m[row * 4 + col]; }
  float operator()(int row, int col) const { return m[row * 4 + col]; }
};

constexpr Matrix MATRIX_IDENTITY = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};

// Degrees to radians as the engine converts builder angles.
constexpr float MATRIX_DEG_TO_RAD = 0.017453292f;

void Matrix_SetIdentity(Matrix* out);
bool Matrix_IsIdentity(const Matrix& m);
// out = a x b; out may be a or b.
void Matrix_Multiply(Matrix* out, const Matrix& a, const Matrix& b);

// Rotations by an angle in degrees.
void Matrix_BuildRotationX(Matrix* out, float degrees);
void Matrix_BuildRotationY(Matrix* out, float degrees);
void Matrix_BuildRotationZ(Matrix* out, float degrees);
// The axis is normalised in place (a zero axis is left as it is).
void Matrix_BuildRotationAxis(Matrix* out, float axis[3], float degrees);
void Matrix_BuildScaling(Matrix* out, float sx, float sy, float sz);
void Matrix_BuildTranslation(Matrix* out, float tx, float ty, float tz);
// Scale, rotations (radians) and translation in one matrix.
void Matrix_Build(Matrix* out, float x, float y, float z, float rx, float ry, float rz, float sx, float sy, float sz);
void Matrix_BuildLookAt(Matrix* out, const float eye[3], const float target[3], const float up[3]);
// The projection builders give the identity when their first or second
// argument is 0 or near equals far.
void Matrix_BuildOrtho(Matrix* out, float w, float h, float zNear, float zFar);
void Matrix_BuildPerspective(Matrix* out, float w, float h, float zNear, float zFar);
void Matrix_BuildPerspectiveFOV(Matrix* out, float angleRadians, float aspect, float zNear, float zFar);

// Inverse by cofactors; false (and the matrix unchanged) when the determinant
// is 0.
bool Matrix_Inverse(Matrix* m);
// (x, y, z, 1) x m, the w part dropped.
void Matrix_TransformPoint(const Matrix& m, float* x, float* y, float* z);
