// Recorded 3D models (d3d_model_*): lists of primitive, vertex and shape
// commands recorded once, replayed into a primitive recorder per texture on
// first draw and drawn from device vertex buffers after that; saved to and
// loaded from a text format in files and buffers. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class GraphicsRecorder;
class IBuffer;

struct Model3DCommand {
  uint32_t kind = 0;
  float values[10] = {};  // integer values are kept as their numbers
};

struct Model3D {
  std::vector<Model3DCommand> commands;
  GraphicsRecorder* recorderHead = nullptr;  // oldest first
  GraphicsRecorder* recorderTail = nullptr;
  int32_t recorderCount = 0;
};

// The most commands a loaded model takes.
constexpr int32_t MODEL3D_MAX_LOADED_COMMANDS = 1 << 20;

int32_t Model3D_Create();
void Model3D_Destroy(int32_t index);
void Model3D_Clear(int32_t index);
// The model at an index (null: none there).
Model3D* Model3D_Get(int32_t index);
void Model3D_AddCommand(int32_t index, uint32_t kind, const float values[10]);
void Model3D_Draw(int32_t index, float x, float y, float z, intptr_t texture);

// The text form and its reader (the model is cleared first; false when the
// text is refused).
std::string Model3D_ToText(const Model3D& model, bool fileForm);
bool Model3D_FromText(Model3D& model, const uint8_t* data, size_t size);
bool Model3D_SaveToFile(int32_t index, const char* path);
bool Model3D_LoadFromFile(int32_t index, const char* path);
bool Model3D_SaveToBuffer(int32_t index, int32_t buffer);
bool Model3D_LoadFromBuffer(int32_t index, int32_t buffer);
// Destroys every model.
void Model3D_FreeAll();
