// STAND-IN for the run-loop and physics services that rooms call, kept until
// the [run-loop] and [physics] issues land; each
// replaces its part with the real function and points the includes at its
// own header.
#pragma once

#include <cstdint>

#include "Files/Run/InstancePtrList.h"
#include "Files/Run/Run_Main.h"

// Run loop: the carried persistent instances and the frame timer are the run
// loop's own (Files/Run/Run_Main.h); tests set both rates through this.
inline void FrameTimerStub_Set(double fps, double gameSpeed) {
  FrameTimer_SetGameSpeed(gameSpeed);
  FrameTimer_SetFPS(fps);
}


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
