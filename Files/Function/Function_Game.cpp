// The game family of built-ins: instances, motion, collisions and game control.
#include "Files/Collision/CollisionBuiltins.h"
#include "Files/Function/Function_Families.h"
#include "Files/Function/Function_GameGeometry.h"
#include "Files/Motion/MotionGrid.h"
#include "Files/Motion/Motion_Move.h"
#include "Files/Run/Run_InstanceBuiltins.h"
#include "Files/Run/Run_Requests.h"

void Function_Game_Register() {
  Instance_RegisterFunctions();
  Collision_RegisterFunctions();
  Motion_RegisterFunctions();
  MotionPlan_RegisterFunctions();
  GameGeometry_RegisterFunctions();
  Requests_RegisterFunctions();
}
