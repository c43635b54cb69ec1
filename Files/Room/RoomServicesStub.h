// STAND-IN for the run-loop, background and physics services that rooms call,
// kept until the [run-loop], [backgrounds] and [physics] issues land; each
// replaces its part with the real function and points the includes at its
// own header.
#pragma once

#include <cstdint>

#include "Files/Run/InstancePtrList.h"

// Run loop: the persistent instances carried into the next room, the game's
// frames per second, the game speed from the header and the frame counter.
extern InstancePtrList g_CarriedPersistentInstances;
double FrameTimer_GetFPS();
double FrameTimer_GetGameSpeed();
void Run_ResetFrameCounter();
void FrameTimerStub_Set(double fps, double gameSpeed);

// Backgrounds: a background exists when it was given a size here.
bool Background_Exists(int32_t index);
int32_t Background_GetWidth(int32_t index);
int32_t Background_GetHeight(int32_t index);
void BackgroundStub_Set(int32_t index, int32_t width, int32_t height);
void BackgroundStub_Clear();


// Physics: the world a room with physics owns.
class CPhysicsWorld {
 public:
  CPhysicsWorld(float pixelsToMetres, int32_t updateSpeed)
      : m_pixelsToMetres(pixelsToMetres), m_updateSpeed(updateSpeed) {}
  static CPhysicsWorld* CopyConstruct(const CPhysicsWorld& source) { return new CPhysicsWorld(source); }
  void SetGravity(float x, float y) {
    m_gravityX = x;
    m_gravityY = y;
  }
  float m_pixelsToMetres;
  int32_t m_updateSpeed;
  float m_gravityX = 0, m_gravityY = 0;
};
