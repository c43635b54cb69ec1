// Stand-in for the model recorder until 3D models are built: no model is ever
// recorded, so no recorder is active.
#include "Files/Graphics_API/GraphicsRecorder.h"
#include "Files/Stubs/StandIn.h"

GraphicsRecorder* g_ActiveRecorder = nullptr;

namespace {
constinit StandIn s_standIn("3D models");
}  // namespace

void GraphicsRecorder::AddVertices(int32_t, int32_t, const GR_Vertex36*) { s_standIn.Missing(); }
