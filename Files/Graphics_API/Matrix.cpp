/*
 * Builds and combines 4x4 transforms, keeping no state between calls. Each builder writes a
 * complete matrix, so the old content of the output does not matter. Results are chained with
 * Matrix_Multiply, the step that applies first standing on the left. Angles are in degrees for the
 * single-axis and free-axis rotations, but in radians for Matrix_Build and the field-of-view
 * projection.
 */
#include "Files/Graphics_API/Matrix.h"

#include <cmath>
#include <cstring>

namespace {

const Matrix kIdentity = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};

// A zero vector is left alone, which avoids a division by zero; callers then go on with a zero
// axis.
void Normalise(float v[3]) {
  float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (len == 0.0f) return;
  v[0] = v[0] / len;
  v[1] = v[1] / len;
  v[2] = v[2] / len;
}

// The output must not be one of the inputs: out[0] is written before a[0] and b[0] are read.
void Cross(float out[3], const float a[3], const float b[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

float Dot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

}  // namespace

void Matrix_SetIdentity(Matrix* out) { *out = kIdentity; }

// The comparison is exact, so a matrix that is the identity only up to rounding gives false.
bool Matrix_IsIdentity(const Matrix& m) {
  for (int i = 0; i < 16; ++i)
    if (m.m[i] != kIdentity.m[i]) return false;
  return true;
}

void Matrix_Multiply(Matrix* out, const Matrix& a, const Matrix& b) {
  Matrix r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      r.m[i * 4 + j] =
          a.m[i * 4 + 0] * b.m[0 * 4 + j] + a.m[i * 4 + 1] * b.m[1 * 4 + j] + a.m[i * 4 + 2] * b.m[2 * 4 + j] +
          a.m[i * 4 + 3] * b.m[3 * 4 + j];
  *out = r;
}

// Sign convention: 90 degrees takes (0,1,0) to row 1, which is (0,0,-1).
void Matrix_BuildRotationX(Matrix* out, float degrees) {
  float r = degrees * MATRIX_DEG_TO_RAD;
  float s = std::sin(r), c = std::cos(r);
  *out = kIdentity;
  (*out)(1, 1) = c;
  (*out)(1, 2) = -s;
  (*out)(2, 1) = s;
  (*out)(2, 2) = c;
}

void Matrix_BuildRotationY(Matrix* out, float degrees) {
  float r = degrees * MATRIX_DEG_TO_RAD;
  float s = std::sin(r), c = std::cos(r);
  *out = kIdentity;
  (*out)(0, 0) = c;
  (*out)(0, 2) = -s;
  (*out)(2, 0) = s;
  (*out)(2, 2) = c;
}

// 90 degrees takes (1,0,0) to (0,-1,0). Matrix_BuildRotationAxis around (0,0,1) turns it to
// (0,1,0) instead, so the two are not interchangeable for the same angle.
void Matrix_BuildRotationZ(Matrix* out, float degrees) {
  float r = degrees * MATRIX_DEG_TO_RAD;
  float s = std::sin(r), c = std::cos(r);
  *out = kIdentity;
  (*out)(0, 0) = c;
  (*out)(0, 1) = -s;
  (*out)(1, 0) = s;
  (*out)(1, 1) = c;
}

// The formula holds only for a unit axis, hence the normalising first, which the caller sees in
// its own array.
void Matrix_BuildRotationAxis(Matrix* out, float axis[3], float degrees) {
  Normalise(axis);
  const float x = axis[0], y = axis[1], z = axis[2];
  float r = degrees * MATRIX_DEG_TO_RAD;
  float s = std::sin(r), c = std::cos(r);
  float t = 1.0f - c;
  Matrix& o = *out;
  o(0, 0) = x * t * x + c;
  o(0, 1) = x * t * y + s * z;
  o(0, 2) = x * t * z - s * y;
  o(0, 3) = 0;
  o(1, 0) = x * t * y - s * z;
  o(1, 1) = y * t * y + c;
  o(1, 2) = t * y * z + s * x;
  o(1, 3) = 0;
  o(2, 0) = x * t * z + s * y;
  o(2, 1) = t * y * z - s * x;
  o(2, 2) = z * t * z + c;
  o(2, 3) = 0;
  o(3, 0) = 0;
  o(3, 1) = 0;
  o(3, 2) = 0;
  o(3, 3) = 1;
}

void Matrix_BuildScaling(Matrix* out, float sx, float sy, float sz) {
  *out = kIdentity;
  (*out)(0, 0) = sx;
  (*out)(1, 1) = sy;
  (*out)(2, 2) = sz;
}

void Matrix_BuildTranslation(Matrix* out, float tx, float ty, float tz) {
  *out = kIdentity;
  (*out)(3, 0) = tx;
  (*out)(3, 1) = ty;
  (*out)(3, 2) = tz;
}

// The three view axes become the columns, so multiplying a point takes its dot product with each
// axis. Eye (0,0,-5), target at the origin and up (0,1,0) give the identity axes and a last row of
// (0,0,5), which puts the target at depth 5.
void Matrix_BuildLookAt(Matrix* out, const float eye[3], const float target[3], const float up[3]) {
  float z[3] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
  Normalise(z);
  float x[3];
  // The order up x z, then z x x, fixes the handedness. The up vector must not be parallel to the
  // view direction: the product would be zero and the x and y columns with it.
  Cross(x, up, z);
  Normalise(x);
  float y[3];
  Cross(y, z, x);
  Normalise(y);
  Matrix& o = *out;
  for (int r = 0; r < 3; ++r) {
    o(r, 0) = x[r];
    o(r, 1) = y[r];
    o(r, 2) = z[r];
    o(r, 3) = 0;
  }
  // Moves the eye to the origin, measured along the new axes.
  o(3, 0) = -Dot(x, eye);
  o(3, 1) = -Dot(y, eye);
  o(3, 2) = -Dot(z, eye);
  o(3, 3) = 1;
}

// Maps a box of w by h centred on the axis to -1..1. With near 1 and far 101 the depth terms are
// 0.01 and -0.01, so z = 1 gives 0 and z = 101 gives 1.
void Matrix_BuildOrtho(Matrix* out, float w, float h, float zNear, float zFar) {
  if (w == 0.0f || h == 0.0f || zNear == zFar) {
    *out = kIdentity;
    return;
  }
  std::memset(out, 0, sizeof(*out));
  (*out)(0, 0) = 2.0f / w;
  (*out)(1, 1) = 2.0f / h;
  (*out)(2, 2) = 1.0f / (zFar - zNear);
  (*out)(3, 2) = zNear / (zNear - zFar);
  (*out)(3, 3) = 1.0f;
}

// Here w and h are the size of the view at the near plane. Element (2,3) copies z into the w part,
// and the later division by it makes things shrink with distance. With near 1 and far 101, z = 101
// gives 101 / 101 = 1 and z = 1 gives 0.
void Matrix_BuildPerspective(Matrix* out, float w, float h, float zNear, float zFar) {
  if (w == 0.0f || h == 0.0f || zNear == zFar) {
    *out = kIdentity;
    return;
  }
  // Element (3,3) has to stay 0, or w would no longer equal z; that is why this starts from zeros
  // and not from the identity.
  std::memset(out, 0, sizeof(*out));
  (*out)(0, 0) = 2.0f * zNear / w;
  (*out)(1, 1) = 2.0f * zNear / h;
  (*out)(2, 2) = zFar / (zFar - zNear);
  (*out)(2, 3) = 1.0f;
  (*out)(3, 2) = -zNear * zFar / (zFar - zNear);
}

// The angle is the full vertical one and aspect is width over height. An angle of pi/2 with aspect
// 2 gives a y scale of 1 and an x scale of 0.5.
void Matrix_BuildPerspectiveFOV(Matrix* out, float angleRadians, float aspect, float zNear, float zFar) {
  if (angleRadians == 0.0f || aspect == 0.0f || zNear == zFar) {
    *out = kIdentity;
    return;
  }
  std::memset(out, 0, sizeof(*out));
  float yScale = 1.0f / std::tan(angleRadians / 2.0f);
  (*out)(1, 1) = yScale;
  (*out)(0, 0) = yScale / aspect;
  (*out)(2, 2) = zFar / (zFar - zNear);
  (*out)(2, 3) = 1.0f;
  (*out)(3, 2) = -zNear * zFar / (zFar - zNear);
}

bool Matrix_Inverse(Matrix* mat) {
  const float* m = mat->m;
  // All cofactors go to a local array first, because each one reads several elements of the
  // source. They are stored already transposed, so only the division by the determinant remains.
  float inv[16];
  inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
           m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
  inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
           m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
  inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
           m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
  inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
            m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
  inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
           m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
  inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
           m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
  inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
           m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
  inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
            m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
  inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
           m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
  inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
           m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
  inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
            m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
  inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
            m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
  inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
           m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
  inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
           m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
  inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
            m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
  inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
            m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
  // Expands along the first row, reusing the cofactors in the first column of inv. A scaling by 2,
  // 4 and 5 gives 40.
  float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
  // Only an exact 0 is refused; a nearly singular matrix passes and gives very large elements.
  if (det == 0.0f) return false;
  float rcp = 1.0f / det;
  for (int i = 0; i < 16; ++i) mat->m[i] = inv[i] * rcp;
  return true;
}

void Matrix_TransformPoint(const Matrix& m, float* x, float* y, float* z) {
  // The inputs are copied because each output needs all three old coordinates.
  float px = *x, py = *y, pz = *z;
  *x = px * m.m[0] + py * m.m[4] + pz * m.m[8] + m.m[12];
  *y = px * m.m[1] + py * m.m[5] + pz * m.m[9] + m.m[13];
  *z = px * m.m[2] + py * m.m[6] + pz * m.m[10] + m.m[14];
}

// Rotates about y first, then x, then z, and scales after that. The scale factors multiply
// columns, so they act along the axes of the result: with rz = pi/2 and sx = 2, the point (0,1,0)
// goes to (-2,0,0) while (1,0,0) goes to (0,1,0). The translation is not scaled.
void Matrix_Build(Matrix* out, float x, float y, float z, float rx, float ry, float rz, float sx, float sy, float sz) {
  const float sa = std::sin(rx), ca = std::cos(rx), sb = std::sin(ry), cb = std::cos(ry), sc = std::sin(rz),
              cc = std::cos(rz);
  float* m = out->m;
  m[0] = (cc * cb - sc * sa * sb) * sx;
  m[1] = (sc * cb + cc * sa * sb) * sy;
  m[2] = -sb * ca * sz;
  m[3] = 0;
  m[4] = -sc * ca * sx;
  m[5] = cc * ca * sy;
  m[6] = sa * sz;
  m[7] = 0;
  m[8] = (sc * sa * cb + cc * sb) * sx;
  m[9] = (-cc * sa * cb + sc * sb) * sy;
  m[10] = cb * ca * sz;
  m[11] = 0;
  m[12] = x;
  m[13] = y;
  m[14] = z;
  m[15] = 1;
}
