/*
 * Builds a matrix for each transform request and either replaces the world matrix in g_GRView with
 * it or multiplies it on, and saves and restores that matrix through a fixed-size stack in the
 * same global. World matrix changes made here all go through SetWorld, so the cull rectangle is
 * invalidated along with them. worldStackTop is the index of the newest entry, with -1 for an
 * empty stack.
 */
#include "Files/Graphics_API/TransformStack.h"

#include "Files/Graphics_API/GR_Matrices.h"

namespace {

const Matrix& World() { return g_GRView.matrices[GR_MATRIX_WORLD]; }

void SetWorld(const Matrix& m) {
  GR_SetMatrix(GR_MATRIX_WORLD, m);
  GR_InvalidateCullRect();
}

// World() refers to the live matrix, so the product is built in a local and stored only once
// complete. The existing matrix is the left operand; swapping the two would change the order of
// the transforms.
void AddWorld(const Matrix& m) {
  Matrix r;
  Matrix_Multiply(&r, World(), m);
  SetWorld(r);
}

Matrix Translation(float x, float y, float z) {
  Matrix m;
  Matrix_BuildTranslation(&m, x, y, z);
  return m;
}

Matrix Scaling(float x, float y, float z) {
  Matrix m;
  Matrix_BuildScaling(&m, x, y, z);
  return m;
}

// Hands the angle to the builder unchanged, whereas Axis negates it first.
template <typename Build>
Matrix Rotation(Build build, float degrees) {
  Matrix m;
  build(&m, degrees);
  return m;
}

Matrix Axis(float x, float y, float z, float degrees) {
  float axis[3] = {x, y, z};
  Matrix m;
  Matrix_BuildRotationAxis(&m, axis, -degrees);
  return m;
}

}  // namespace

void GR_TransformVertex(float* x, float* y, float* z) { Matrix_TransformPoint(World(), x, y, z); }

void GR_Transform_SetIdentity() {
  Matrix m;
  Matrix_SetIdentity(&m);
  SetWorld(m);
}

void GR_Transform_SetTranslation(float x, float y, float z) { SetWorld(Translation(x, y, z)); }
void GR_Transform_SetScaling(float x, float y, float z) { SetWorld(Scaling(x, y, z)); }
void GR_Transform_SetRotationX(float degrees) { SetWorld(Rotation(Matrix_BuildRotationX, degrees)); }
void GR_Transform_SetRotationY(float degrees) { SetWorld(Rotation(Matrix_BuildRotationY, degrees)); }
void GR_Transform_SetRotationZ(float degrees) { SetWorld(Rotation(Matrix_BuildRotationZ, degrees)); }
void GR_Transform_SetRotationAxis(float x, float y, float z, float degrees) { SetWorld(Axis(x, y, z, degrees)); }

void GR_Transform_AddTranslation(float x, float y, float z) { AddWorld(Translation(x, y, z)); }
void GR_Transform_AddScaling(float x, float y, float z) { AddWorld(Scaling(x, y, z)); }
void GR_Transform_AddRotationX(float degrees) { AddWorld(Rotation(Matrix_BuildRotationX, degrees)); }
void GR_Transform_AddRotationY(float degrees) { AddWorld(Rotation(Matrix_BuildRotationY, degrees)); }
void GR_Transform_AddRotationZ(float degrees) { AddWorld(Rotation(Matrix_BuildRotationZ, degrees)); }
void GR_Transform_AddRotationAxis(float x, float y, float z, float degrees) { AddWorld(Axis(x, y, z, degrees)); }

bool GR_TransformStack_Push() {
  GR_ViewState& s = g_GRView;
  // The top index may reach GR_WORLD_STACK_SIZE - 1: with 51 levels, the push from 49 to 50
  // succeeds and the next fails.
  if (s.worldStackTop >= GR_WORLD_STACK_SIZE - 1) return false;
  ++s.worldStackTop;
  s.worldStack[s.worldStackTop] = World();
  return true;
}

bool GR_TransformStack_Pop() {
  GR_ViewState& s = g_GRView;
  if (s.worldStackTop < 0) return false;
  const Matrix m = s.worldStack[s.worldStackTop];
  --s.worldStackTop;
  SetWorld(m);
  return true;
}

// Restores the newest entry but keeps it for further use; Discard does the reverse, dropping it
// and leaving the world matrix alone.
bool GR_TransformStack_Top() {
  GR_ViewState& s = g_GRView;
  if (s.worldStackTop < 0) return false;
  SetWorld(s.worldStack[s.worldStackTop]);
  return true;
}

bool GR_TransformStack_Discard() {
  GR_ViewState& s = g_GRView;
  if (s.worldStackTop < 0) return false;
  --s.worldStackTop;
  return true;
}

// The world matrix stays as it is, and old entries are overwritten by later pushes.
void GR_TransformStack_Clear() { g_GRView.worldStackTop = -1; }

bool GR_TransformStack_Empty() { return g_GRView.worldStackTop < 0; }
