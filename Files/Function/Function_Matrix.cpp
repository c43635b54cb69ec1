// The matrix_* built-ins, the script matrix stack and the view frustum.
// Scripts hold a matrix as an array of 16 reals, element (row r, column c) at
// index 4r + c.
#include <cmath>

#include "Files/Code/ArgReaders.h"
#include "Files/Code/Array.h"
#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Function/Function_GPU.h"
#include "Files/Code/Function_Rows.h"
#include "Files/Graphics_API/GR_Matrices.h"
#include "Files/Graphics_API/Matrix.h"

namespace {


// The highest valid index, not a count: the array has 51 entries, the base plus room for 50
// pushes. The 50th push moves the index from 49 to 50 and the next one is refused.
constexpr int kStackTop = 50;
// The initializer gives only entry 0 the identity. Higher entries need no set-up because a push
// writes its entry before the index reaches it.
Matrix s_stack[kStackTop + 1] = {MATRIX_IDENTITY};
// Index of the current top, kept within 0 to kStackTop. Entry 0 always holds a usable matrix, even
// when the stack counts as empty.
int s_stackIndex = 0;

// Left, right, top, bottom, near, far.
float s_frustum[6][4] = {{-99999, -99999, -99999, 0}, {-99999, -99999, -99999, 0}, {-99999, -99999, -99999, 0},
                         {-99999, -99999, -99999, 0}, {-99999, -99999, -99999, 0}, {-99999, -99999, -99999, 0}};

// The pointer test lets callers read the array's length and items without a null check of their
// own.
bool IsArray(const RValue& v) { return v.Kind() == VALUE_ARRAY && v.pArray; }

// The matrix in an array of exactly 16 values; false otherwise.
bool ReadMatrix(const RValue& v, Matrix* out) {
  // The length is tested before any element is read, and a refusal leaves out unwritten, so
  // callers must not use their matrix after false.
  if (!IsArray(v) || v.pArray->m_length != 16) return false;
  for (int i = 0; i < 16; ++i) out->m[i] = static_cast<float>(RValue_ToReal(&v.pArray->m_items[i]));
  return true;
}

// Puts the 16 elements into an array in result, in the same order ReadMatrix takes them, so a
// returned matrix can be passed straight back in.
void ReturnMatrix(RValue* result, const Matrix& m) {
  Graphics_ReturnRealArray(result, m.m, 16);
}

TESSARO_BUILTIN(F_matrix_get) {
  (void)argc;
  // The range check comes first because type selects the matrix slot; on a bad type result is left
  // unwritten.
  const int type = Arg_GetInt32(args, 0);
  if (type < 0 || type > 2) {
    Error_Report("Illegal matrix type");
    return;
  }
  Matrix m;
  GR_GetMatrix(type, &m);
  ReturnMatrix(result, m);
}

TESSARO_BUILTIN(F_matrix_set) {
  (void)result;
  (void)argc;
  const int type = Arg_GetInt32(args, 0);
  if (type < 0 || type > 2) {
    Error_Report("Illegal matrix type");
    return;
  }
  Matrix m;
  if (!ReadMatrix(args[1], &m)) {
    Error_Report("Illegal matrix");
    return;
  }
  GR_SetMatrix(type, m);
  // The cull rectangle is invalidated for a world matrix only; view and projection changes do not
  // ask for it here.
  if (type == GR_MATRIX_WORLD) GR_InvalidateCullRect();
}

TESSARO_BUILTIN(F_matrix_build_identity) {
  (void)argc;
  (void)args;
  ReturnMatrix(result, MATRIX_IDENTITY);
}

TESSARO_BUILTIN(F_matrix_build) {
  if (argc != 9) {
    Error_Report("Illegal argument count or type");
    return;
  }
  float v[9];
  for (int i = 0; i < 9; ++i) v[i] = Arg_GetFloat(args, i);
  Matrix m;
  // Scripts give angles in degrees with the opposite sense of rotation, so each is negated and
  // scaled: 90 goes in as about -1.5708. Position is v[0] to v[2] and the last triple follows the
  // angles.
  Matrix_Build(&m, v[0], v[1], v[2], -v[3] * MATRIX_DEG_TO_RAD, -v[4] * MATRIX_DEG_TO_RAD, -v[5] * MATRIX_DEG_TO_RAD,
               v[6], v[7], v[8]);
  ReturnMatrix(result, m);
}

TESSARO_BUILTIN(F_matrix_build_lookat) {
  (void)argc;
  float v[9];
  for (int i = 0; i < 9; ++i) v[i] = Arg_GetFloat(args, i);
  Matrix m;
  // The nine arguments are three consecutive triples, passed as pointers to elements 0, 3 and 6 of
  // one array.
  Matrix_BuildLookAt(&m, v, v + 3, v + 6);
  ReturnMatrix(result, m);
}

TESSARO_BUILTIN(F_matrix_build_projection_ortho) {
  (void)argc;
  Matrix m;
  Matrix_BuildOrtho(&m, Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3));
  ReturnMatrix(result, m);
}

TESSARO_BUILTIN(F_matrix_build_projection_perspective) {
  (void)argc;
  const float w = Arg_GetFloat(args, 0), h = Arg_GetFloat(args, 1);
  if (w == 0.0f || h == 0.0f) {
    Error_Report("matrix_build_projection_perspective() - can't have width or height of zero");
    return;
  }
  Matrix m;
  Matrix_BuildPerspective(&m, w, h, Arg_GetFloat(args, 2), Arg_GetFloat(args, 3));
  ReturnMatrix(result, m);
}

TESSARO_BUILTIN(F_matrix_build_projection_perspective_fov) {
  (void)argc;
  const float fov = Arg_GetFloat(args, 0), aspect = Arg_GetFloat(args, 1);
  if (fov == 0.0f || aspect == 0.0f) {
    Error_Report("matrix_build_projection_perspective_fov() - can't have fov or aspect of zero");
    return;
  }
  Matrix m;
  // Only the field of view is an angle, so it alone is converted from degrees to radians.
  Matrix_BuildPerspectiveFOV(&m, fov * MATRIX_DEG_TO_RAD, aspect, Arg_GetFloat(args, 2), Arg_GetFloat(args, 3));
  ReturnMatrix(result, m);
}

TESSARO_BUILTIN(F_matrix_multiply) {
  if (argc != 2) {
    Error_Report("Illegal argument count expected 2 got %d", argc);
    return;
  }
  if (!IsArray(args[0]) || !IsArray(args[1])) {
    Error_Report("Illegal argument type expected array");
    return;
  }
  Matrix a, b;
  if (!ReadMatrix(args[0], &a) || !ReadMatrix(args[1], &b)) {
    Error_Report("Illegal matrix expected array with 16 elements");
    return;
  }
  Matrix out;
  Matrix_Multiply(&out, a, b);
  ReturnMatrix(result, out);
}

TESSARO_BUILTIN(F_matrix_transform_vertex) {
  (void)argc;
  if (!IsArray(args[0])) {
    Error_Report("Illegal argument type");
    return;
  }
  // Every element is read: a shorter array is refused rather than read past.
  Matrix m;
  if (!ReadMatrix(args[0], &m)) {
    Error_Report("Illegal matrix");
    return;
  }
  const float x = Arg_GetFloat(args, 1), y = Arg_GetFloat(args, 2), z = Arg_GetFloat(args, 3);
  // The vertex is a row vector with w = 1, so the translation sits in elements 12 to 14. With an
  // identity matrix whose e[12] is 5, (1, 2, 3) becomes (6, 2, 3). The fourth column is not used,
  // so there is no perspective divide.
  const float* e = m.m;
  const float out[3] = {e[0] * x + e[4] * y + e[8] * z + e[12], e[1] * x + e[5] * y + e[9] * z + e[13],
                        e[2] * x + e[6] * y + e[10] * z + e[14]};
  Graphics_ReturnRealArray(result, out, 3);
}

TESSARO_BUILTIN(F_matrix_stack_push) {
  (void)result;
  if (s_stackIndex >= kStackTop) {
    Error_Report("matrix_stack_push() - stack is full");
    return;
  }
  if (argc < 1) {
    // Without an argument the top is duplicated, so later changes to the new top can be undone by
    // a pop.
    s_stack[s_stackIndex + 1] = s_stack[s_stackIndex];
    ++s_stackIndex;
    return;
  }
  // The argument is checked before the index moves, so a refused push leaves
  // the stack as it was.
  if (!IsArray(args[0])) {
    Error_Report("matrix_stack_push() - argument must be matrix");
    return;
  }
  Matrix m;
  if (!ReadMatrix(args[0], &m)) {
    Error_Report("matrix_stack_multiply() - matrix not valid");
    return;
  }
  // The product goes one entry above the old top, which stays intact for the matching pop. The
  // argument is the left operand, as view is before projection in F_frustum_build, so it applies
  // to a vertex before the transforms already stacked.
  Matrix_Multiply(&s_stack[s_stackIndex + 1], m, s_stack[s_stackIndex]);
  ++s_stackIndex;
}

TESSARO_BUILTIN(F_matrix_stack_pop) {
  (void)result, (void)argc, (void)args;
  // Popping at the base takes the index to -1, which is put back to 0 with an identity base. A
  // matrix placed there by F_matrix_stack_set is lost by that extra pop.
  if (--s_stackIndex < 0) {
    s_stackIndex = 0;
    s_stack[0] = MATRIX_IDENTITY;
  }
}

TESSARO_BUILTIN(F_matrix_stack_set) {
  (void)result;
  if (argc != 1 || !IsArray(args[0])) {
    Error_Report("matrix_stack_set() - expects matrix");
    return;
  }
  Matrix m;
  if (!ReadMatrix(args[0], &m)) {
    Error_Report("matrix_stack_set() - Illegal matrix");
    return;
  }
  // Replaces the top outright: no multiplication with the entry below, and no change of index.
  s_stack[s_stackIndex] = m;
}

TESSARO_BUILTIN(F_matrix_stack_clear) {
  (void)result, (void)argc, (void)args;
  s_stackIndex = 0;
  s_stack[0] = MATRIX_IDENTITY;
}

TESSARO_BUILTIN(F_matrix_stack_top) {
  (void)argc, (void)args;
  ReturnMatrix(result, s_stack[s_stackIndex]);
}

TESSARO_BUILTIN(F_matrix_stack_is_empty) {
  (void)argc, (void)args;
  // Empty means index 0, whatever matrix the base holds. Result is written only in that case;
  // otherwise it keeps the value the caller gave it.
  if (s_stackIndex == 0) RValue_SetReal(result, 1.0);
}

TESSARO_BUILTIN(F_frustum_build) {
  (void)argc, (void)args;
  Matrix view, projection, m;
  // The planes are a snapshot of the current view and projection, so this must run again after
  // either changes. The world matrix is left out, which puts the planes in world space.
  GR_GetMatrix(GR_MATRIX_VIEW, &view);
  GR_GetMatrix(GR_MATRIX_PROJECTION, &projection);
  Matrix_Multiply(&m, view, projection);
  // Vertices are rows, so each clip coordinate is the vertex times one column: column 0 gives x, 1
  // y, 2 z and 3 w.
  auto col = [&](int j, int r) { return m.m[4 * r + j]; };
  for (int r = 0; r < 4; ++r) {
    // Each plane is one clip inequality rewritten to be non-negative inside. Here x >= -w becomes
    // x + w >= 0, and the next line turns x <= w into w - x >= 0.
    s_frustum[0][r] = col(0, r) + col(3, r);
    s_frustum[1][r] = col(3, r) - col(0, r);
    s_frustum[2][r] = col(3, r) - col(1, r);
    s_frustum[3][r] = col(1, r) + col(3, r);
    // The near plane is z >= 0 alone, because clip depth runs from 0 to w here, not from -w to w.
    s_frustum[4][r] = col(2, r);
    s_frustum[5][r] = col(3, r) - col(2, r);
  }
  for (float* p : s_frustum) {
    // The length is that of the normal only, but p[3] is divided too, so a plane's value at a
    // point becomes a true distance comparable with a radius. A zero normal is left alone to avoid
    // dividing by zero.
    const float length = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    if (length > 0.0f)
      for (int k = 0; k < 4; ++k) p[k] /= length;
  }
  RValue_SetReal(result, 0.0);
}

TESSARO_BUILTIN(F_frustum_test_sphere) {
  (void)argc;
  const float x = Arg_GetFloat(args, 0), y = Arg_GetFloat(args, 1), z = Arg_GetFloat(args, 2),
              radius = Arg_GetFloat(args, 3);
  // A sphere is rejected once it lies wholly behind one plane: at distance -3, radius 2 gives -1
  // and fails, radius 4 gives 1 and passes on. A sphere near a corner can pass every plane while
  // still outside the frustum.
  for (const float* p : s_frustum)
    if (p[0] * x + p[1] * y + p[2] * z + p[3] + radius < 0.0f) {
      RValue_SetReal(result, 0.0);
      return;
    }
  RValue_SetReal(result, 1.0);
}

constexpr BuiltinRow kMatrixRows[] = {
    {"matrix_get", F_matrix_get, 1},
    {"matrix_set", F_matrix_set, 2},
    {"matrix_build_identity", F_matrix_build_identity, 0},
    {"matrix_build", F_matrix_build, 9},
    {"matrix_build_lookat", F_matrix_build_lookat, 9},
    {"matrix_build_projection_ortho", F_matrix_build_projection_ortho, 4},
    {"matrix_build_projection_perspective", F_matrix_build_projection_perspective, 4},
    {"matrix_build_projection_perspective_fov", F_matrix_build_projection_perspective_fov, 4},
    {"matrix_multiply", F_matrix_multiply, 2},
    {"matrix_transform_vertex", F_matrix_transform_vertex, 4},
    {"frustum_build", F_frustum_build, 0},
    {"frustum_test_sphere", F_frustum_test_sphere, 4},
};

constexpr BuiltinRow kMatrixStackRows[] = {
    {"matrix_stack_push", F_matrix_stack_push, 0},   {"matrix_stack_pop", F_matrix_stack_pop, 0},
    {"matrix_stack_set", F_matrix_stack_set, 1},     {"matrix_stack_clear", F_matrix_stack_clear, 0},
    {"matrix_stack_top", F_matrix_stack_top, 0},     {"matrix_stack_is_empty", F_matrix_stack_is_empty, 0},
};

}  // namespace

// Makes the array in result first and sizes it before writing, since the elements must exist
// before they are set. Each float is widened to a script real.
void Graphics_ReturnRealArray(RValue* result, const float* values, int count) {
  RefDynamicArrayOfRValue* a = Array_MakeIn(result, nullptr);
  Array_Resize(a, count);
  for (int i = 0; i < count; ++i) RValue_SetReal(&a->m_items[i], values[i]);
}

void Matrix_RegisterFunctions() { Function_AddRows(kMatrixRows); }

void MatrixStack_RegisterFunctions() {
  Function_AddRows(kMatrixStackRows);
  // Resetting at registration gives a known starting stack, an identity base at index 0.
  MatrixStack_Reset();
}

void MatrixStack_Reset() {
  s_stackIndex = 0;
  s_stack[0] = MATRIX_IDENTITY;
}

int MatrixStack_Index() { return s_stackIndex; }
