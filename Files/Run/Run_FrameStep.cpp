// The frame step: one frame of game logic and drawing, its event phases in a
// fixed order with the deferred instance changes applied after each, ending
// the frame's logic as soon as a phase asked for a room change.
#include "Files/Code/GC.h"
#include "Files/Collision/CollisionTree.h"
#include "Platform/Profiler.h"
#include "Files/Graphics_API/GPUState.h"
#include "Files/Graphics_API/GR_D3D.h"
#include "Files/IO/IO_Main.h"
#include "Files/Instance/Instance.h"
#include "Files/Instance/Instance_Deferred.h"
#include "Files/Motion/Motion_Move.h"
#include "Files/Networking/Network_Main.h"
#include "Files/Object/Event.h"
#include "Files/Object/EventDispatch.h"
#include "Files/Object/Object_EventLists.h"
#include "Files/Particle/Particle_Main.h"
#include "Files/Physics/PhysicsWorld_Class.h"
#include "Files/Room/Room.h"
#include "Files/Room/Room_Draw.h"
#include "Files/Run/Run_AsyncPhase.h"
#include "Files/Run/Run_EventPhases.h"
#include "Files/Run/Run_GameSave.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_Services.h"
#include "Files/Run/Run_MainWindow.h"
#include "Files/Steam/Steam_Main.h"
#include "Files/TimeLine/Sequence_Main.h"
#include "Platform/Timing.h"


namespace {

// Runs a frame as a chain of phases, each followed by DeferredStep, which applies the queued
// instance changes and tells the caller to return once g_NewRoom is set. A first pass over the
// active instances records previous positions and notes whether timelines or paths are in use,
// which later decides on the timeline phase and is passed to the physics update. Run_UpdateMotion
// reports whether physics moved the room, and only if it did not are collision events processed
// separately.
int64_t s_stepStart = 0;

// The deferred step after a phase: true when the frame's logic must end.
bool DeferredStep() {
  // The changes are applied even when a room change is pending, and before the test, so one
  // requested while applying them is seen too.
  Instance_ProcessDeferred();
  return g_NewRoom != NEW_ROOM_NONE;
}

}  // namespace

void Instance_UpdateAnimation(CInstance* instance) {
  instance->m_imageIndex += instance->m_imageSpeed;
  const int32_t n = instance->GetImageNumber();
  // The index has already advanced here; without frames there is nothing to wrap.
  if (n <= 0) return;
  const float frames = static_cast<float>(n);
  bool wrapped = false;
  if (instance->m_imageIndex >= frames) {
    // With 4 frames, 3.5 plus a speed of 1 wraps to 0.5, and 0.25 minus 0.5 wraps to 3.75. The
    // event runs after the wrap, so its handler sees the new index.
    instance->m_imageIndex -= frames;
    wrapped = true;
  } else if (instance->m_imageIndex < 0) {
    instance->m_imageIndex += frames;
    wrapped = true;
  }
  if (wrapped) Perform_Event(instance, instance, EVENT_OTHER, 7);
}

bool Run_UpdateMotion(bool anyPaths) {
  ProfilerScope section(PROFILE_ENGINE, PROF_HandleInstanceMovement);
  if (CPhysicsWorld* world = g_RunRoom->m_pPhysicsWorld) {
    const int32_t rate = g_LayerMode ? static_cast<int32_t>(FrameTimer_GetFPS()) : g_RunRoom->m_speed;
    // A physics world takes over all movement: the friction, path and speed steps below are then
    // skipped.
    world->Update(rate, anyPaths);
    return true;
  }
  const uint64_t stamp = g_EventStepCounter++;
  CInstance* next = nullptr;
  for (CInstance* inst = g_RunRoom->m_Active.first; inst; inst = next) {
    next = inst->m_pNext;
    if (!inst->IsLive()) continue;
    Motion_ApplyFrictionAndGravity(inst);
    // The path advances even for an instance created during this walk; the stamp only withholds
    // the event.
    if (Motion_AdvancePath(inst) && inst->m_creationStamp <= stamp)
      Perform_Event(inst, inst, EVENT_OTHER, 8);
    // Reads the speeds after the path event, so a handler that changes them affects this frame's
    // movement.
    inst->SetPosition(inst->m_x + inst->m_hspeed, inst->m_y + inst->m_vspeed);
  }
  return false;
}

void Run_UpdateActiveLists() {
  if (g_ActivationChanges.count == 0) return;
  if (g_RunRoom) g_RunRoom->UpdateActiveLists();
  // Cleared even without a running room, so the changes do not carry over into a later one.
  g_ActivationChanges.Clear();
}

void DeferredList_Remove(DeferredInstanceList* list, CInstance* instance) { list->Remove(instance); }

void Run_FrameStep() {
  const int64_t now = Timing_Now();
  g_FrameDelta = now - s_stepStart;
  s_stepStart = now;

  GC_Frame(-1);
  if (g_GR.device) GPUState_Flush();
  // Comes before the g_RunRoom test below, because a load replaces that pointer and may leave it
  // null.
  Game_PerformQueuedLoad();
  IO_Update();
  if (g_RunServices.platformTick) g_RunServices.platformTick();

  // Placed after collection, queued loads and input, which therefore go on while the game is
  // frozen.
  if (g_FreezeWhenInactive && !g_WindowHasFocus) return;
  if (!g_RunRoom) return;

  if (g_ResizePending) {
    // Cleared before the event, so a resize requested by a handler is kept for the next frame.
    g_ResizePending = false;
    g_RunRoom->RemoveDeletedInstances();
    Perform_Event_All(EVENT_DRAW, 65);
    Instance_ProcessDeferred();
    g_RunRoom->RemoveDeletedInstances();
  }

  bool anyTimeline = false, anyPath = false;
  for (CInstance* inst = g_RunRoom->m_Active.first; inst; inst = inst->m_pNext) {
    // Must come before any phase moves an instance, so that the previous position is the one at
    // the start of the frame.
    inst->m_xprevious = inst->m_x;
    inst->m_yprevious = inst->m_y;
    if (inst->m_pathState) {
      inst->m_pathState->pathPositionPrevious = inst->m_pathState->pathPosition;
      if (inst->m_pathState->pathIndex >= 0) anyPath = true;
    }
    if (inst->m_instFlags & INSTANCE_FLAG_TIMELINE_RUNNING) anyTimeline = true;
    if (inst->IsLive()) Instance_UpdateAnimation(inst);
  }

  Room_UpdateAnimatedElements();

  g_SequenceManager.PerformEvent(g_RunRoom, EVENT_STEP, 1);
  Run_StepEvents(1);
  if (DeferredStep()) return;

  Network_Process();
  Steam_Update();
  if (DeferredStep()) return;

  // The flag dates from the start of the frame: a timeline started since then waits for the next
  // frame, unless another instance already had one running.
  if (anyTimeline) Run_TimeLines();
  if (DeferredStep()) return;

  Run_AlarmEvents();
  if (DeferredStep()) return;
  Run_KeyboardEvents();
  if (DeferredStep()) return;
  Run_JoystickEvents();
  if (DeferredStep()) return;
  Run_MouseEvents();
  if (DeferredStep()) return;

  g_SequenceManager.Update(g_RunRoom);
  g_SequenceManager.PerformEvent(g_RunRoom, EVENT_STEP, 0);
  Run_StepEvents(0);
  if (DeferredStep()) return;

  const bool physicsStepped = Run_UpdateMotion(anyPath);
  if (DeferredStep()) return;

  Run_OtherEvents();
  if (DeferredStep()) return;

  Run_HttpRequests();
  if (DeferredStep()) return;

  if (!physicsStepped) Collision_ProcessEvents();
  if (DeferredStep()) return;

  g_SequenceManager.PerformEvent(g_RunRoom, EVENT_STEP, 2);
  Run_StepEvents(2);
  if (DeferredStep()) return;

  ParticleSystem_UpdateAll();

  // Deleted instances leave the room's lists before drawing walks the room.
  g_RunRoom->RemoveDeletedInstances();
  if (g_DrawEventEnabled) {
    Room_DrawFrame();
    Instance_ProcessDeferred();
  }

  g_RunRoom->ScrollBackgrounds();
  Instance_ProcessDeferred();
  // Reached only by a frame that ran to its end; one cut short by a room change, a freeze or a
  // missing room is not counted.
  g_StepCounter++;
}
