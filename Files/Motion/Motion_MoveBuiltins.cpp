// The script-facing motion and movement built-ins. None of them gives a
// result except place_snapped; without a self instance they do nothing.
#include <cmath>

#include "Files/Code/ArgReaders.h"
#include "Files/Code/Function.h"
#include "Files/Code/Function_Rows.h"
#include "Files/Instance/Instance.h"
#include "Files/Motion/Motion_Move.h"

namespace {

// Forwards script calls to the self instance or to the Command_ functions, reading arguments from
// args by position. Handlers marked with a bool template parameter exist twice, once testing solid
// instances and once testing all instances, so one body serves both script names.
// Motion_RegisterFunctions ties the script names to the handlers, and its table must agree with
// the argument positions read here.
TESSARO_BUILTIN(F_MotionSet) {
  if (!self) return;
  self->SetDirection(Arg_GetFloat(args, 0));
  self->SetSpeed(Arg_GetFloat(args, 1));
}

TESSARO_BUILTIN(F_MotionAdd) {
  if (self) self->AddMotion(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1));
}

TESSARO_BUILTIN(F_MoveTowardsPoint) {
  if (self) Command_MoveTowardsPoint(self, Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2));
}

// All is passed on as the last argument: false stops at solid instances only, true at any
// instance.
template <bool All>
TESSARO_BUILTIN(F_MoveContact) {
  if (self) Command_MoveContact(self, Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), All);
}

template <bool All>
TESSARO_BUILTIN(F_MoveOutside) {
  if (self) Command_MoveOutside(self, Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), All);
}

template <bool All>
TESSARO_BUILTIN(F_MoveBounce) {
  if (self) Command_MoveBounce(self, Arg_GetBool(args, 0), All);
}

TESSARO_BUILTIN(F_MoveSnap) {
  if (self) Command_MoveSnap(self, Arg_GetFloat(args, 0), Arg_GetFloat(args, 1));
}

TESSARO_BUILTIN(F_MoveWrap) {
  if (self) Command_MoveWrap(self, Arg_GetBool(args, 0), Arg_GetBool(args, 1), Arg_GetFloat(args, 2));
}

TESSARO_BUILTIN(F_MoveRandom) {
  if (self) Command_MoveRandom(self, Arg_GetInt32(args, 0), Arg_GetInt32(args, 1));
}

// place_snapped(hsnap, vsnap): whether self's position lies on the grid.
TESSARO_BUILTIN(F_PlaceSnapped) {
  // A step of 0 or less switches off the test for its axis, which also keeps the divisions below
  // away from zero.
  const double hsnap = Arg_GetReal(args, 0), vsnap = Arg_GetReal(args, 1);
  bool snapped = true;
  if (self) {
    const double x = self->m_x, y = self->m_y;
    if (hsnap > 0 && std::fabs(x - static_cast<double>(std::lrint(x / hsnap)) * hsnap) >= 0.001) snapped = false;
    if (vsnap > 0 && std::fabs(y - static_cast<double>(std::lrint(y / vsnap)) * vsnap) >= 0.001) snapped = false;
  }
  RValue_SetReal(result, snapped ? 1.0 : 0.0);
}

// path_start(path, speed, endaction, absolute)
TESSARO_BUILTIN(F_PathStart) {
  if (!self) return;
  // The script's absolute flag is inverted for StartPath, and endaction, third in the script call,
  // goes last.
  self->StartPath(Arg_GetInt32(args, 0), Arg_GetFloat(args, 1), 1.0f, 0.0f, !Arg_GetBool(args, 3),
                  Arg_GetInt32(args, 2));
}

TESSARO_BUILTIN(F_PathEnd) {
  // Ending a path goes through StartPath too, with path index -1 and speed 0.
  if (self) self->StartPath(-1, 0.0f, 1.0f, 0.0f, false, 0);
}

}  // namespace

void Motion_RegisterFunctions() {
  // The number in each row is the argument count. move_bounce and move_bounce_solid share one
  // handler, so a change to the solid variant affects both names.
  static const BuiltinRow kRows[] = {
      {"move_random", F_MoveRandom, 2},
      {"place_snapped", F_PlaceSnapped, 2},
      {"move_snap", F_MoveSnap, 2},
      {"move_towards_point", F_MoveTowardsPoint, 3},
      {"move_contact_solid", F_MoveContact<false>, 2},
      {"move_contact_all", F_MoveContact<true>, 2},
      {"move_outside_solid", F_MoveOutside<false>, 2},
      {"move_outside_all", F_MoveOutside<true>, 2},
      {"move_bounce", F_MoveBounce<false>, 1},
      {"move_bounce_solid", F_MoveBounce<false>, 1},
      {"move_bounce_all", F_MoveBounce<true>, 1},
      {"move_wrap", F_MoveWrap, 3},
      {"motion_set", F_MotionSet, 2},
      {"motion_add", F_MotionAdd, 2},
      {"path_start", F_PathStart, 4},
      {"path_end", F_PathEnd, 0},
  };
  Function_AddRows(kRows);
}
