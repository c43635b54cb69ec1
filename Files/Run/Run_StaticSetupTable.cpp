// The engine's static set-up steps, in order: the one table above the areas it
// orders. Each row names its owner's set-up and tear-down functions; rows
// without functions belong to subsystems that keep no such tables yet.
#include "Files/Code/GC.h"
#include "Files/Run/Run_StaticSetup.h"
#include "Files/Physics/PhysicsFixture_Class.h"
#include "Files/Physics/PhysicsJoint.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Variable/Variable.h"
#include "Linux/OutOfMemory.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Platform/Random.h"
#include "Platform/StaticSetup.h"

namespace {

struct StepRow {
  int step;
  const char* name;
  StaticSetupFn setup;
  StaticSetupFn teardown;
};

void RandomSetup() { Random_SetSeed(0); }

// The out-of-memory handler is installed with the memory manager, before
// anything else allocates.
void MemorySetup() { OutOfMemory_Install(); }
void MemoryTearDown() { MemoryManager_TermEntry(); }

constexpr StepRow kSteps[] = {
    // The memory manager comes before every engine global is built.
    {0, "memory manager", &MemorySetup, &MemoryTearDown},
    // Owner: instances — the instance map by id (512 buckets); deletes every instance.
    {1, "instances", &Instance_StaticSetup, &Instance_StaticTearDown},
    // Owner: collector — the 4 generation records.
    {2, "collector", &GC_StaticSetup, &GC_StaticTearDown},
    // Owner: script objects — the object table and its free-index stack.
    {3, "script objects", &ObjectTable_StaticSetup, nullptr},
    // Owner: global variables — frees the built-in variable table and the global-variable flag table.
    {4, "global variables", nullptr, &Variable_TearDown},
    // Owner: variable-name registry — its two name lists.
    {5, "variable names", nullptr, nullptr},
    {6, "loader console", &Console_SetupLoader, &Console_TearDownLoader},
    {7, "random numbers", &RandomSetup, nullptr},
    // Owner: extensions — empties the external-function table.
    {8, "extensions", nullptr, nullptr},
    // Owner: GPU state — GPUState_Init on the render-state block.
    {9, "GPU state", nullptr, nullptr},
    // Owner: sprites — the sprite name map.
    {10, "sprites", nullptr, nullptr},
    {11, "main and debug consoles", &Console_SetupMainAndDebug, &Console_TearDownMainAndDebug},
    // Owner: run loop — its four pointer lists.
    {12, "run loop lists", nullptr, nullptr},
    // Owner: rooms and run loop — frees the room code's arrays and the room array.
    {13, "room arrays", nullptr, nullptr},
    // Owner: frame timing — FrameTimer_Reset.
    {14, "frame timer", nullptr, nullptr},
    // Owner: cameras — the camera manager.
    {15, "camera manager", nullptr, nullptr},
    // Owner: layers — frees the layer-element pools.
    {16, "layer pools", nullptr, nullptr},
    // Owner: physics — the fixture map.
    {17, "physics fixtures", nullptr, &PhysicsFixture_FreeAll},
    // Owner: sequences and curves — the sequence manager's maps.
    {18, "sequences", nullptr, nullptr},
    // Owner: surfaces — the surface map.
    {19, "surfaces", nullptr, nullptr},
    // Owner: rooms — frees the room table, the room order and the name storage.
    {20, "rooms", nullptr, nullptr},
    // Owner: audio — the audio tables and the Ogg streaming manager.
    {21, "audio", &Audio_StaticSetup, &Audio_StaticTearDown},
    // Owner: particles — empties the particle-system list.
    {22, "particles", nullptr, nullptr},
    // Owner: GPU textures — the 8 texture-stage entries.
    {23, "texture stages", nullptr, nullptr},
    // Owner: legacy sound — frees its tables.
    {24, "legacy sound", nullptr, nullptr},
    // Owner: cameras — the 16 view cameras.
    {25, "view cameras", nullptr, nullptr},
    // Owner: GPU layer — current render state from the defaults.
    {26, "GPU render state", nullptr, nullptr},
    // Owner: gestures — frees pending gesture events and lists.
    {27, "gestures", nullptr, nullptr},
    // Owner: high scores — the "Times New Roman" font name and "<nobody>".
    {28, "high scores", nullptr, nullptr},
    // Owner: vertex formats — the vertex-format map.
    {29, "vertex formats", nullptr, nullptr},
    // Owner: physics — the joint map.
    {30, "physics joints", nullptr, &PhysicsJoint_FreeAll},
    // Owner: physics — the world's contact filter and listener.
    {31, "physics contacts", nullptr, nullptr},
    // Owner: audio output — the audio-device activation handler.
    {32, "audio output", nullptr, nullptr},
};

}  // namespace

void Run_StaticSetup() {
  static bool registered = false;
  if (!registered) {
    registered = true;
    for (const StepRow& row : kSteps) StaticSetup_Register(row.step, row.name, row.setup, row.teardown);
  }
  StaticSetup_Run();
}
