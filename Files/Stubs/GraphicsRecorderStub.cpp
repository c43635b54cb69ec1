// Stand-in for the model recorder until 3D models are built: no model is ever
// recorded, so no recorder is active.
#include "Files/Graphics_API/GraphicsRecorder.h"
#include "Platform/Console.h"

GraphicsRecorder* g_ActiveRecorder = nullptr;

void GraphicsRecorder::AddVertices(int32_t, int32_t, const GR_Vertex36*) {
  static bool noted = false;
  if (!noted) g_DebugConsole->Output("3D models are not available in this build\n");
  noted = true;
}
