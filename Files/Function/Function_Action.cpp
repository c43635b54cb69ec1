// The drag-and-drop action built-ins: thin layers over engine commands that
// read their arguments, apply the relative switch (x and y added to self's
// position, values added to the value they replace) and keep the private
// particle system. Actions that behave exactly as another built-in call that
// built-in through the built-in table; when it is not registered the action
// reports that it is not available.
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "Files/Code/ArgReaders.h"
#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Code/RefString.h"
#include "Files/Background/Background_Class.h"
#include "Files/Background/Background_Main.h"
#include "Files/Function/Function_Families.h"
#include "Files/Function/Function_Misc.h"
#include "Files/Graphics/DrawState.h"
#include "Files/IO/FileAccess.h"
#include "Files/IO/IO_Main.h"
#include "Files/Room/Room_Main.h"
#include "Files/Code/Function_Rows.h"
#include "Files/Function/Qubo_Routines.h"
#include "Files/Instance/Instance.h"
#include "Files/Motion/MotionPlan.h"
#include "Files/Object/EventDispatch.h"
#include "Files/Object/Object.h"
#include "Files/Particle/Particle_Main.h"
#include "Files/Room/Room.h"
#include "Files/Instance/Instance_Command.h"
#include "Files/Motion/Motion_Move.h"
#include "Files/Run/Run_Requests.h"
#include "Files/Sound/Sound_Main.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Collision/CollisionQueries.h"
#include "Files/Variable/Variable_Globals.h"
#include "Platform/Random.h"

namespace {


// TypeSlot, EmitterSlot and A_PartEmitCreate check slot numbers against this size, so game code
// that passes 16 or -3 can't index outside the two tables.
constexpr int32_t kSlots = 16;
// A negative value means there is no private system. EnsureSystem then makes one on demand, and
// A_PartSystDestroy goes back to -1.
int32_t s_partSystem = -1;
// Holds ids from ParticleType_Create. A negative entry marks an empty slot, which TypeSlot fills
// on request.
int32_t s_typeSlots[kSlots];
int32_t s_emitterSlots[kSlots];

float F(const RValue* a, int i) { return Arg_GetFloat(a, i); }
int32_t I(const RValue* a, int i) { return Arg_GetInt32(a, i); }
bool B(const RValue* a, int i) { return Arg_GetBool(a, i); }
void Flag(RValue* r, bool b) { RValue_SetReal(r, b ? 1.0 : 0.0); }
// Without a self there is nothing to be relative to, so x comes back unchanged even when the
// switch is on. With the switch on, self at 100 and x of 20 give 120.
float RelX(CInstance* self, float x) { return g_ArgumentRelative && self ? x + self->m_x : x; }
float RelY(CInstance* self, float y) { return g_ArgumentRelative && self ? y + self->m_y : y; }
// Callers pass the value about to be replaced as `current`. Both parameters share one type T, so
// integer scores add as integers and health adds as a double.
template <typename T>
T Rel(T value, T current) { return g_ArgumentRelative ? value + current : value; }

// Calls the built-in registered under `name` with the values (released
// afterwards).
void As(const char* name, RValue* result, CInstance* self, CInstance* other, std::vector<RValue> values) {
  int32_t id = -1;
  if (!Code_Function_Find(name, &id)) {
    // The release guard below does not exist yet on this path, so the values have to be freed by
    // hand before returning.
    for (RValue& v : values) RValue_Free(&v);
    Error_Report("%s is not available", name);
    return;
  }
  const char* found;
  BuiltinRoutine routine;
  int32_t count;
  Function_GetInfo(id, &found, &routine, &count);
  // The destructor frees the values once the routine is done, however the scope is left. It holds
  // a reference, so the vector must outlive it; a parameter does.
  struct Release {
    std::vector<RValue>& v;
    ~Release() {
      for (RValue& x : v) RValue_Free(&x);
    }
  } release{values};
  // The routine gets a pointer into the vector, so the values must stay alive until it returns.
  // Its argument count is the size of the list the caller built, not the count registered for the
  // built-in.
  routine(result, self, other, static_cast<int32_t>(values.size()), values.data());
}
RValue R(double d) { return RValue_MakeReal(d); }
// The copy belongs to whoever receives it, normally the list given to As, which frees it. Passing
// args[i] itself in that list would make As free a value that the caller of the action still owns.
RValue Copy(const RValue* args, int i) {
  RValue v;
  RValue_Init(&v);
  RValue_Copy(&v, &args[i]);
  return v;
}
// Goes through c_str(), so the text ends at the first zero character. Like Copy, it returns a
// value that As releases.
RValue Text(const std::string& s) {
  RValue v;
  RValue_Init(&v);
  RValue_SetString(&v, s.c_str());
  return v;
}
// The argument as text with '#' as a line break ("\#" keeps a '#').
std::string HashText(const RValue* args, int i) {
  const char* s = Arg_GetString(args, i);
  std::string out;
  // A null string skips the loop and gives an empty text.
  for (; s && *s; ++s) {
    // This test has to come before the plain '#' test and also steps over the second character. So
    // a#b\#c becomes a, a line break, then b#c. Reading s[1] is fine on the last character, since
    // it is then the terminating zero.
    if (s[0] == '\\' && s[1] == '#') {
      out += '#';
      ++s;
    } else if (*s == '#') {
      out += '\n';
    } else {
      out += *s;
    }
  }
  return out;
}
// Shared by the number, score, lives and health tests: 1 is less, 2 is greater, and any other code
// means exact equality with no tolerance.
bool Compare(double a, double b, int32_t op) {
  if (op == 1) return a < b;
  if (op == 2) return a > b;
  return a == b;
}

// ---------------------------------------------------------------------------
// Flow and tests.
TESSARO_BUILTIN(A_Retired) {}
// The switch is a global that stays as set for the following actions until something changes it.
// Rel, RelX and RelY read it at the moment they are called.
TESSARO_BUILTIN(A_SetRelative) { g_ArgumentRelative = B(args, 0); }
TESSARO_BUILTIN(A_If) {
  // The old result is released before it is overwritten. The argument is handed back as it is, not
  // turned into 0 or 1 as Flag would do.
  RValue_Free(result);
  RValue_Copy(result, &args[0]);
}
// Turns the sign of one three-way comparison into the wanted test: 1 less, 2 greater, 3 less or
// equal, 4 greater or equal, anything else equal. Unlike Compare, it passes g_MathEpsilon and
// works on whole values, so it isn't limited to numbers.
TESSARO_BUILTIN(A_IfVariable) {
  const int32_t op = I(args, 2);
  const int c = RValue_Compare(&args[0], &args[1], g_MathEpsilon, false);
  bool r;
  switch (op) {
    case 1: r = c < 0; break;
    case 2: r = c > 0; break;
    case 3: r = c <= 0; break;
    case 4: r = c >= 0; break;
    default: r = c == 0; break;
  }
  Flag(result, r);
}
TESSARO_BUILTIN(A_IfDice) {
  const double sides = Arg_GetReal(args, 0);
  // A die with one side or fewer succeeds without drawing a number, which also keeps zero and
  // negative ranges away from Random_Int.
  if (sides <= 1) return Flag(result, true);
  // Sides are scaled to thousandths so that fractions count: 2.5 sides draw from 2500. With 6
  // sides the range is 6000, and draws up to 1000 succeed, about one in six.
  const int32_t n = static_cast<int32_t>(std::lrint(sides * 1000.0));
  Flag(result, static_cast<int32_t>(Random_Int(n)) < 1001);
}
TESSARO_BUILTIN(A_IfQuestion) { As("show_question", result, self, other, {Text(HashText(args, 0))}); }
TESSARO_BUILTIN(A_IfMouse) {
  const int32_t button = I(args, 0);
  // Buttons 1 to 3 also count when IO reports them as released, so the test still succeeds for a
  // button that is no longer held down.
  if (button >= 1 && button <= 3)
    return Flag(result, IO_MouseCheckButton(button, 0) || IO_MouseCheckButtonReleased(button, 0));
  Flag(result, IO_MouseCheckButton(0, 0));  // no button down
}
// Each axis is compared with its nearest grid multiple, with a tolerance of 0.001. For a grid of
// 16 and x at 33, the nearest multiple is 32 and the distance of 1 fails, while 32.0005 passes. A
// grid size of 0 or less leaves that axis out, and without a self the answer is true.
TESSARO_BUILTIN(A_IfAligned) {
  const double hsnap = Arg_GetReal(args, 0), vsnap = Arg_GetReal(args, 1);
  bool aligned = true;
  if (self) {
    if (hsnap > 0 && std::fabs(self->m_x - std::nearbyint(self->m_x / hsnap) * hsnap) >= 0.001) aligned = false;
    if (vsnap > 0 && std::fabs(self->m_y - std::nearbyint(self->m_y / vsnap) * vsnap) >= 0.001) aligned = false;
  }
  Flag(result, aligned);
}
TESSARO_BUILTIN(A_ExecuteScript) {
  std::vector<RValue> v;
  // The first value is the script and up to five more are its arguments. The argc test stops the
  // loop early when fewer were given, so nothing past the end of args is read.
  for (int i = 0; i < 6 && i < argc; ++i) v.push_back(Copy(args, i));
  As("script_execute", result, self, other, std::move(v));
}
TESSARO_BUILTIN(A_Inherited) { Event_CallInherited(self, other); }

// ---------------------------------------------------------------------------
// Motion.
TESSARO_BUILTIN(A_Move) {
  // The kind is tested first so that a number is refused here instead of being read as a string.
  const char* dirs = args[0].Kind() == VALUE_STRING ? Arg_GetString(args, 0) : nullptr;
  // The text must hold exactly nine flags, one for each entry of kDirections; a '1' allows that
  // direction. The length check is what makes dirs[pick] valid for 0 to 8.
  if (!dirs || std::strlen(dirs) != 9) return Error_Report("Wrong argument to action_move().");
  // With no direction allowed the action leaves the speed alone too. Past this point at least one
  // '1' exists, which the fallback search below relies on.
  if (!std::strchr(dirs, '1') || !self) return;
  // The speed is set before the direction is chosen, because the middle choice has to overwrite it
  // with 0 at the end.
  self->SetSpeed(Rel(F(args, 1), self->m_speed));
  // Drawing again until an allowed flag is hit gives the allowed directions equal chances, as long
  // as the generator is even.
  int32_t pick = static_cast<int32_t>(Random_Int(9));
  // The draws are bounded: a generator stuck on one value must not hang the game.
  for (int32_t tries = 0; (pick < 0 || pick > 8 || dirs[pick] != '1') && tries < 1000; ++tries)
    pick = static_cast<int32_t>(Random_Int(9));
  // After 1000 failed draws the first allowed direction is taken. The pointer difference turns the
  // found character into its index, from 0 to 8.
  if (pick < 0 || pick > 8 || dirs[pick] != '1') pick = static_cast<int32_t>(std::strchr(dirs, '1') - dirs);
  // Indexed like the flag text: "000001000" allows only index 5 and gives direction 0, while
  // "100000000" gives 225. Entry 4 is a placeholder, since that choice means standing still.
  static const float kDirections[9] = {225, 270, 315, 180, 0, 0, 135, 90, 45};
  self->SetDirection(kDirections[pick]);
  if (pick == 4) self->SetSpeed(0);
}
TESSARO_BUILTIN(A_SetMotion) {
  if (!self) return;
  // In relative mode the direction and speed are handed to AddMotion to join the present motion.
  // Adding them to the two fields separately would give a different movement.
  if (g_ArgumentRelative) return self->AddMotion(F(args, 0), F(args, 1));
  self->SetDirection(F(args, 0));
  self->SetSpeed(F(args, 1));
}
TESSARO_BUILTIN(A_SetHSpeed) { if (self) self->SetHSpeed(Rel(F(args, 0), self->m_hspeed)); }
TESSARO_BUILTIN(A_SetVSpeed) { if (self) self->SetVSpeed(Rel(F(args, 0), self->m_vspeed)); }
// Both the direction and the strength follow the relative switch, so a relative call turns the
// present gravity by the given angle as well as strengthening it.
TESSARO_BUILTIN(A_SetGravity) {
  if (!self) return;
  self->m_gravityDirection = Rel(F(args, 0), self->m_gravityDirection);
  self->m_gravity = Rel(F(args, 1), self->m_gravity);
}
TESSARO_BUILTIN(A_SetFriction) { if (self) self->m_friction = Rel(F(args, 0), self->m_friction); }
// Only the target point is relative; the speed in argument 2 is used as given.
TESSARO_BUILTIN(A_MovePoint) { if (self) Command_MoveTowardsPoint(self, RelX(self, F(args, 0)), RelY(self, F(args, 1)), F(args, 2)); }
TESSARO_BUILTIN(A_MoveTo) { if (self) self->SetPosition(RelX(self, F(args, 0)), RelY(self, F(args, 1))); }
TESSARO_BUILTIN(A_MoveStart) { if (self) self->SetPosition(self->m_xstart, self->m_ystart); }
// Draws random places until one is free for self, then moves there. After 99 occupied places it
// gives up and self stays where it was, without an error.
TESSARO_BUILTIN(A_MoveRandom) {
  if (!self || !g_RunRoom) return;
  const int32_t hsnap = I(args, 0), vsnap = I(args, 1);
  // Without a collision sprite the range is simply the room, from 0 up to its width and height.
  int32_t lowX = 0, highX = g_RunRoom->m_width, lowY = 0, highY = g_RunRoom->m_height;
  const int32_t sprite = self->CollisionSpriteIndex();
  if (Sprite_Exists(sprite)) {
    // The box edges are read just below, so a stale box has to be recomputed first or the range
    // would belong to an earlier position or shape.
    if (self->m_instFlags & INSTANCE_FLAG_BBOX_DIRTY) self->ComputeBoundingBox(true);
    // x minus the left edge is the room the sprite needs to the left of its origin, and the right
    // side works the same way. With x at 100, edges at 84 and 116 and a room 640 wide, the range
    // is 16 to 624, which keeps the box inside the room.
    lowX = static_cast<int32_t>(std::nearbyint(self->m_x - self->m_bboxLeft));
    highX = static_cast<int32_t>(std::nearbyint(g_RunRoom->m_width + self->m_x - self->m_bboxRight));
    lowY = static_cast<int32_t>(std::nearbyint(self->m_y - self->m_bboxTop));
    highY = static_cast<int32_t>(std::nearbyint(g_RunRoom->m_height + self->m_y - self->m_bboxBottom));
  }
  for (int32_t tries = 0; tries < 99; ++tries) {
    // An empty range gives its low end.
    int32_t x = lowX + (highX > lowX ? static_cast<int32_t>(Random_Int(highX - lowX)) : 0);
    int32_t y = lowY + (highY > lowY ? static_cast<int32_t>(Random_Int(highY - lowY)) : 0);
    // Rounds down to the grid with floor, because integer division would round negative places
    // towards zero: -5 on a grid of 16 becomes -16, not 0. It comes before the free test so that
    // the tested place is the one used. A grid of 0 or less is skipped, which also avoids dividing
    // by zero.
    if (hsnap > 0) x = hsnap * static_cast<int32_t>(std::floor(static_cast<double>(x) / hsnap));
    if (vsnap > 0) y = vsnap * static_cast<int32_t>(std::floor(static_cast<double>(y) / vsnap));
    if (Command_PlaceFree(self, static_cast<float>(x), static_cast<float>(y))) {
      self->SetPosition(static_cast<float>(x), static_cast<float>(y));
      return;
    }
  }
}
TESSARO_BUILTIN(A_Snap) { if (self) Command_MoveSnap(self, F(args, 0), F(args, 1)); }
// Direction 0 wraps on the first axis, 1 on the second and 2 on both. Any other number passes
// false for both.
TESSARO_BUILTIN(A_Wrap) {
  const int32_t d = I(args, 0);
  if (self) Command_WrapBySprite(self, d == 0 || d == 2, d == 1 || d == 2);
}
TESSARO_BUILTIN(A_ReverseX) { if (self) self->SetHSpeed(-self->m_hspeed); }
TESSARO_BUILTIN(A_ReverseY) { if (self) self->SetVSpeed(-self->m_vspeed); }
TESSARO_BUILTIN(A_MoveContact) { if (self) Command_MoveContact(self, F(args, 0), F(args, 1), B(args, 2)); }
TESSARO_BUILTIN(A_Bounce) { if (self) Command_MoveBounce(self, B(args, 0), B(args, 1)); }
TESSARO_BUILTIN(A_Path) {
  // The arguments are not in parameter order: argument 3 is inverted for the fifth parameter, and
  // argument 2, read before it by the game, goes last.
  if (self) self->StartPath(I(args, 0), F(args, 1), 1.0f, 0.0f, !B(args, 3), I(args, 2));
}
// Ends the path by starting path index -1 at speed 0, so it goes through the same StartPath call
// as A_Path.
TESSARO_BUILTIN(A_PathEnd) { if (self) self->StartPath(-1, 0.0f, 1.0f, 0.0f, false, 0); }
TESSARO_BUILTIN(A_PathPosition) {
  if (!self) return;
  // The path state may be null, in which case the current position counts as 0 and a relative
  // value is used as it stands. A_PathSpeed does the same.
  const float current = self->m_pathState ? self->m_pathState->pathPosition : 0.0f;
  self->SetPathPosition(Rel(F(args, 0), current));
}
TESSARO_BUILTIN(A_PathSpeed) {
  if (!self) return;
  const float current = self->m_pathState ? self->m_pathState->pathSpeed : 0.0f;
  self->SetPathSpeed(Rel(F(args, 0), current));
}
TESSARO_BUILTIN(A_LinearStep) {
  if (self) MotionPlan_LinearStep(self, RelX(self, F(args, 0)), RelY(self, F(args, 1)), F(args, 2), -3, B(args, 3));
}
TESSARO_BUILTIN(A_PotentialStep) {
  if (self) MotionPlan_PotentialStep(self, RelX(self, F(args, 0)), RelY(self, F(args, 1)), F(args, 2), -3, I(args, 3) > 0);
}

// ---------------------------------------------------------------------------
// Instances.
TESSARO_BUILTIN(A_KillObject) {
  // An instance already being destroyed or deleted is left alone, so an action run from its own
  // destroy handling does not start the destruction again.
  if (!self || (self->m_instFlags & (INSTANCE_FLAG_DESTROYING | INSTANCE_FLAG_DELETED))) return;
  Command_InstanceDestroy(self);
}
// Common end of the three create actions. The callers have already checked the object index and
// made the position absolute; without a running room, or when no instance comes back, nothing
// happens.
void CreateActionInstance(int32_t object, float x, float y, bool motion, float speed, float direction) {
  if (!g_RunRoom) return;
  CInstance* inst = g_RunRoom->CreateInstance(x, y, object);
  if (!inst) return;
  // Speed and direction are set before the events run, so the new instance's own event code sees
  // them and can still change them.
  if (motion) {
    inst->SetSpeed(speed);
    inst->SetDirection(direction);
  }
  // Event 14 runs before event 0, both with the new instance as self and as other. The created
  // flag is set after them, so code in these events still finds it clear.
  Perform_Event(inst, inst, 14, 0);
  Perform_Event(inst, inst, 0, 0);
  inst->m_instFlags |= INSTANCE_FLAG_CREATED;
}
TESSARO_BUILTIN(A_CreateObject) {
  const int32_t object = I(args, 0);
  // The index is checked before the room, so a bad object is reported even when there is no
  // running room.
  if (!Object_Exists(object)) return Error_Report("Creating instance for non-existing object: %d", object);
  CreateActionInstance(object, RelX(self, F(args, 1)), RelY(self, F(args, 2)), false, 0, 0);
}
TESSARO_BUILTIN(A_CreateObjectMotion) {
  const int32_t object = I(args, 0);
  if (!Object_Exists(object)) return Error_Report("Creating instance for non-existing object: %d", object);
  CreateActionInstance(object, RelX(self, F(args, 1)), RelY(self, F(args, 2)), true, F(args, 3), F(args, 4));
}
TESSARO_BUILTIN(A_CreateObjectRandom) {
  if (!g_RunRoom) return;
  int32_t objects[4];
  bool any = false;
  // The |= has no short circuit, so all four entries of objects are filled. Stopping at the first
  // existing object, as || would, leaves later entries unset for the draws below to read.
  for (int i = 0; i < 4; ++i) any |= Object_Exists(objects[i] = I(args, i));
  // When none of the four exists the action ends quietly, unlike A_CreateObject, which reports a
  // missing object.
  if (!any) return;
  // The & 3 keeps the index inside the four entries. Missing objects are drawn again, so an object
  // listed twice is twice as likely as one listed once.
  int32_t pick = objects[Random_Int(4) & 3];
  for (int32_t tries = 0; !Object_Exists(pick) && tries < 1000; ++tries) pick = objects[Random_Int(4) & 3];
  // Used when 1000 draws found nothing: takes the first listed object that exists. The test on
  // `any` above guarantees there is one.
  for (int32_t i = 0; i < 4 && !Object_Exists(pick); ++i) pick = objects[i];
  CreateActionInstance(pick, RelX(self, F(args, 4)), RelY(self, F(args, 5)), false, 0, 0);
}
TESSARO_BUILTIN(A_ChangeObject) { if (self) Command_InstanceChange(self, I(args, 0), B(args, 1)); }
TESSARO_BUILTIN(A_KillPosition) { Command_PositionDestroy(RelX(self, F(args, 0)), RelY(self, F(args, 1))); }
// Argument 2 selects the test: nonzero asks Command_PlaceEmpty, zero asks Command_PlaceFree. Both
// get the position with the relative switch applied.
bool IfEmpty(CInstance* self, RValue* args) {
  if (!self) return false;
  const float x = RelX(self, F(args, 0)), y = RelY(self, F(args, 1));
  return I(args, 2) != 0 ? Command_PlaceEmpty(self, x, y, -3) : Command_PlaceFree(self, x, y);
}
TESSARO_BUILTIN(A_IfEmpty) { Flag(result, IfEmpty(self, args)); }
// Not just the opposite of A_IfEmpty. Without a self IfEmpty gives false, and turning that round
// would report a collision, so self is tested separately and both actions answer false.
TESSARO_BUILTIN(A_IfCollision) { Flag(result, self && !IfEmpty(self, args)); }
TESSARO_BUILTIN(A_IfObject) {
  if (!self) return Flag(result, false);
  // The object comes first in the arguments and the position after it. Finding any instance makes
  // the test true; which one it was is dropped.
  Flag(result, Command_InstancePlace(self, RelX(self, F(args, 1)), RelY(self, F(args, 2)), I(args, 0), nullptr) != nullptr);
}
TESSARO_BUILTIN(A_IfNumber) { Flag(result, Compare(Command_InstanceNumber(I(args, 0)), I(args, 1), I(args, 2))); }

// ---------------------------------------------------------------------------
// Sprite of self.
TESSARO_BUILTIN(A_SetSprite) {
  if (!self) return;
  Command_SetSprite(self, I(args, 0));
  const float scale = F(args, 1);
  // A scale of 0 or less keeps both present scales, so the sprite can be changed alone.
  if (scale > 0) {
    self->SetImageXScale(scale);
    self->SetImageYScale(scale);
  }
}
TESSARO_BUILTIN(A_SpriteSet) {
  if (!self) return;
  Command_SetSprite(self, I(args, 0));
  // A negative frame keeps the present image index, while the animation speed is replaced in every
  // case.
  if (F(args, 1) >= 0) self->SetImageIndex(F(args, 1));
  self->m_imageSpeed = F(args, 2);
}
TESSARO_BUILTIN(A_SpriteTransform) {
  if (!self) return;
  const float xs = F(args, 0), ys = F(args, 1);
  self->SetImageXScale(xs);
  self->SetImageYScale(ys);
  self->SetImageAngle(F(args, 2));
  const int32_t mirror = I(args, 3);
  // Mirroring negates the scale just set: with an x scale of 2, mode 1 gives -2. Mode 1 is x, 2 is
  // y, 3 is both, and other values leave the scales as given.
  if (mirror == 1 || mirror == 3) self->SetImageXScale(-xs);
  if (mirror == 2 || mirror == 3) self->SetImageYScale(-ys);
}
// Keeps INSTANCE_FLAG_PLAIN_DRAW in step with the five image properties: it is set only while both
// scales are 1, the angle is 0, the blend is white and the alpha is 1. Code that writes one of
// these fields directly must call this afterwards.
void UpdatePlainDraw(CInstance* self) {
  const bool plain = self->m_imageXScale == 1.0f && self->m_imageYScale == 1.0f && self->m_imageAngle == 0.0f &&
                     self->m_imageBlend == 0xFFFFFF && self->m_imageAlpha == 1.0f;
  if (plain) self->m_instFlags |= INSTANCE_FLAG_PLAIN_DRAW;
  else self->m_instFlags &= ~INSTANCE_FLAG_PLAIN_DRAW;
}
TESSARO_BUILTIN(A_SpriteColour) {
  if (!self) return;
  // Blend and alpha are written straight to the fields, not through a setter, so the flag is
  // worked out again after each write.
  self->m_imageBlend = static_cast<uint32_t>(I(args, 0));
  UpdatePlainDraw(self);
  self->m_imageAlpha = F(args, 1);
  UpdatePlainDraw(self);
}

// ---------------------------------------------------------------------------
// Sound, rooms, the game.
TESSARO_BUILTIN(A_Sound) {
  As(B(args, 1) ? "sound_loop" : "sound_play", result, self, other, {Copy(args, 0)});
}
TESSARO_BUILTIN(A_EndSound) { As("sound_stop", result, self, other, {Copy(args, 0)}); }
TESSARO_BUILTIN(A_IfSound) {
  As("sound_isplaying", result, self, other, {Copy(args, 0)});
  // The built-in's answer is turned into exactly 0 or 1 in the same result value.
  Flag(result, RValue_ToReal(result) != 0);
}
TESSARO_BUILTIN(A_CdPlay) { As("cd_play", result, self, other, {Copy(args, 0), Copy(args, 1)}); }
TESSARO_BUILTIN(A_CdStop) { As("cd_stop", result, self, other, {}); }
TESSARO_BUILTIN(A_CdPause) { As("cd_pause", result, self, other, {}); }
TESSARO_BUILTIN(A_CdResume) { As("cd_resume", result, self, other, {}); }
TESSARO_BUILTIN(A_CdPresent) { As("cd_present", result, self, other, {}); }
TESSARO_BUILTIN(A_CdPlaying) { As("cd_playing", result, self, other, {}); }
TESSARO_BUILTIN(A_AnotherRoom) { Command_RoomGoto(I(args, 0)); }
TESSARO_BUILTIN(A_CurrentRoom) { Command_RoomRestart(); }
TESSARO_BUILTIN(A_PreviousRoom) { Command_RoomGotoPrevious(); }
TESSARO_BUILTIN(A_NextRoom) { Command_RoomGotoNext(); }
TESSARO_BUILTIN(A_IfPreviousRoom) {
  // A negative index from Room_Previous means there is none before the current room. A_IfNextRoom
  // uses Room_Next in the same way.
  Flag(result, Room_Previous(g_RoomIndex) >= 0);
}
TESSARO_BUILTIN(A_IfNextRoom) {
  Flag(result, Room_Next(g_RoomIndex) >= 0);
}
TESSARO_BUILTIN(A_EndGame) { Command_GameEnd(); }
TESSARO_BUILTIN(A_RestartGame) { Command_GameRestart(); }
TESSARO_BUILTIN(A_SaveGame) { As("game_save", result, self, other, {Copy(args, 0)}); }
TESSARO_BUILTIN(A_LoadGame) { As("game_load", result, self, other, {Copy(args, 0)}); }

// ---------------------------------------------------------------------------
// Alarms, sleeping and timelines.
TESSARO_BUILTIN(A_SetAlarm) {
  if (!self) return;
  const int32_t alarm = I(args, 1);
  int32_t steps = I(args, 0);
  // Only a running alarm is added to. Adding 30 to an alarm at 10 gives 40, but one at -1 gets 30,
  // not 29. The step count is argument 0 and the alarm number argument 1.
  if (g_ArgumentRelative && self->GetAlarm(alarm) >= 0) steps += self->GetAlarm(alarm);
  self->SetAlarm(alarm, steps);
}
// The row registers two arguments, but only the first, the time, is passed on.
TESSARO_BUILTIN(A_Sleep) { As("sleep", result, self, other, {R(Arg_GetReal(args, 0))}); }
TESSARO_BUILTIN(A_SetTimeline) {
  if (!self) return;
  self->SetTimelineIndex(I(args, 0));
  // The position is taken as given even when the relative switch is on; A_SetTimelinePosition is
  // the action that applies it.
  self->GetPathState()->timelinePosition = F(args, 1);
  self->m_instFlags |= INSTANCE_FLAG_TIMELINE_RUNNING;
}
TESSARO_BUILTIN(A_SetTimelinePosition) {
  if (!self) return;
  // The read goes through m_pathState and must allow for null, with -1 standing in for the current
  // value. The write below uses GetPathState instead.
  const float current = self->m_pathState ? self->m_pathState->timelinePosition : -1.0f;
  self->GetPathState()->timelinePosition = Rel(F(args, 0), current);
}
TESSARO_BUILTIN(A_SetTimelineSpeed) {
  if (!self) return;
  const float current = self->m_pathState ? self->m_pathState->timelineSpeed : -1.0f;
  self->GetPathState()->timelineSpeed = Rel(F(args, 0), current);
}
void SetFlag(CInstance* self, uint32_t flag, bool on) {
  if (on) self->m_instFlags |= flag;
  else self->m_instFlags &= ~flag;
}
TESSARO_BUILTIN(A_TimelineSet) {
  if (!self) return;
  self->SetTimelineIndex(I(args, 0));
  self->GetPathState()->timelinePosition = F(args, 1);
  // The two flags read their arguments in opposite senses: running is turned on by 0, looping by
  // 1. So the values 0 and 1 give a timeline that runs and loops, and 1 and 0 one that waits and
  // plays once.
  SetFlag(self, INSTANCE_FLAG_TIMELINE_RUNNING, I(args, 2) == 0);
  SetFlag(self, INSTANCE_FLAG_TIMELINE_LOOPS, I(args, 3) == 1);
}
TESSARO_BUILTIN(A_TimelineStart) { if (self) SetFlag(self, INSTANCE_FLAG_TIMELINE_RUNNING, true); }
TESSARO_BUILTIN(A_TimelinePause) { if (self) SetFlag(self, INSTANCE_FLAG_TIMELINE_RUNNING, false); }
TESSARO_BUILTIN(A_TimelineStop) {
  if (!self) return;
  // Rewinding is what separates this from A_TimelinePause, which clears the same flag but keeps
  // the position for a later start.
  self->GetPathState()->timelinePosition = 0;
  SetFlag(self, INSTANCE_FLAG_TIMELINE_RUNNING, false);
}

// ---------------------------------------------------------------------------
// Messages, files and the window.
TESSARO_BUILTIN(A_Message) {
  As("show_message", result, self, other, {Text(HashText(args, 0))});
  // Comes after the message has returned, so that input gathered while it was up is cleared as
  // well.
  IO_Clear();
}
TESSARO_BUILTIN(A_ShowInfo) { IO_Clear(); }
TESSARO_BUILTIN(A_ShowVideo) {
  // The video player plays nothing and reports success.
  IO_Clear();
}
// The address goes through url_open (the desktop's opener, no shell between);
// its refusals and failures are taken quietly and reported as the action's
// own error. url_open gives 0 when the opener started.
TESSARO_BUILTIN(A_Webpage) {
  // Starts as a failure; only the checks after the call can change that.
  bool failed = true;
  {
    // Saves both error flags in the member initialisers, which run before the constructor body
    // overwrites them, and puts them back at the end of the block. An error raised earlier is
    // therefore not lost, and one raised by url_open does not leak out.
    struct Quiet {
      bool suppress = g_ErrorSuppress, raised = g_ErrorRaised;
      Quiet() {
        g_ErrorSuppress = true;
        g_ErrorRaised = false;
      }
      ~Quiet() {
        g_ErrorSuppress = suppress;
        g_ErrorRaised = raised;
      }
    } quiet;
    // Preset to 1 so that a call which leaves the result untouched counts as a failure.
    RValue opened = R(1);
    F_url_open(&opened, self, other, 1, args);
    // Must be read inside the block, because the guard's destructor restores g_ErrorRaised.
    // Success needs all three: no error raised, a real result, and the value 0.
    failed = g_ErrorRaised || opened.Kind() != VALUE_REAL || opened.val != 0;
    RValue_Free(&opened);
  }
  // Stands outside the block on purpose: by now the caller's suppress setting is back, so this
  // report is treated like any other error.
  if (failed) Error_Report("Failed to open the webpage.");
}
TESSARO_BUILTIN(A_SetCursor) {
  g_CursorSprite = I(args, 0);
  // Any value above 0 in argument 1 passes 0 as the window cursor, anything else passes -1. The
  // sprite cursor above is set independently of it.
  As("window_set_cursor", result, self, other, {R(I(args, 1) > 0 ? 0 : -1)});
}
TESSARO_BUILTIN(A_Fullscreen) {
  const int32_t mode = I(args, 0);
  // Mode 1 asks for a window and 2 for full screen. Any other mode reads the present state into
  // result and asks for the opposite.
  if (mode == 1 || mode == 2) return As("window_set_fullscreen", result, self, other, {R(mode == 2)});
  As("window_get_fullscreen", result, self, other, {});
  const bool full = RValue_ToReal(result) != 0;
  As("window_set_fullscreen", result, self, other, {R(!full)});
}
TESSARO_BUILTIN(A_Snapshot) { As("screen_save", result, self, other, {Copy(args, 0)}); }
// The replace actions keep the resource's own flags (and a sprite's origin);
// false after reporting a missing resource or file.
bool CanReplace(bool exists, RValue* args) {
  // The resource is checked before the file, so only one error is reported when both are missing.
  if (!exists) {
    Error_Report("Trying to replace non-existing resource.");
    return false;
  }
  const char* file = Arg_GetString(args, 1);
  // All three replace actions carry the file name in argument 1. The file may be in the save area
  // or in the bundle; either is enough.
  if (!file || !(File_SaveExists(file) || File_BundleExists(file))) {
    Error_Report("File does not exist.");
    return false;
  }
  return true;
}
TESSARO_BUILTIN(A_ReplaceSprite) {
  const int32_t index = I(args, 0);
  // The pointer stays null for a missing index, and CanReplace must turn that away before the
  // sprite's fields are read below.
  const CSprite* sprite = Sprite_Exists(index) ? Sprite_Data(index) : nullptr;
  if (!CanReplace(sprite != nullptr, args)) return;
  // The sprite's settings are read into the value list before the built-in runs, so the old sprite
  // is not read once replacing has begun. The first three values come from the action, the other
  // six from the present sprite.
  As("sprite_replace", result, self, other,
     {Copy(args, 0), Copy(args, 1), Copy(args, 2), R(sprite->m_precise), R(sprite->m_transparent),
      R(sprite->m_smooth), R(sprite->m_preload), R(sprite->m_xOrigin), R(sprite->m_yOrigin)});
}
TESSARO_BUILTIN(A_ReplaceSound) {
  const int32_t index = I(args, 0);
  const CSound* sound = Sound_Exists(index) ? Sound_Data(index) : nullptr;
  if (!CanReplace(sound != nullptr, args)) return;
  // Only the sound and the file come from the action; kind and preload are taken from the sound
  // being replaced.
  As("sound_replace", result, self, other, {Copy(args, 0), Copy(args, 1), R(sound->kind), R(sound->preload)});
}
TESSARO_BUILTIN(A_ReplaceBackground) {
  const int32_t index = I(args, 0);
  const CBackground* background = Background_Exists(index) ? Background_Data(index) : nullptr;
  if (!CanReplace(background != nullptr, args)) return;
  As("background_replace", result, self, other,
     {Copy(args, 0), Copy(args, 1), R(background->GetTransparent()), R(background->GetSmooth()),
      R(background->GetPreload())});
}

// ---------------------------------------------------------------------------
// Score, lives and health.
TESSARO_BUILTIN(A_SetScore) { g_Score = Rel(I(args, 0), g_Score); }
TESSARO_BUILTIN(A_IfScore) { Flag(result, Compare(g_Score, Arg_GetReal(args, 0), I(args, 1))); }
// The number is joined directly to the caption, so "Score: " with 50 draws "Score: 50". A '#' in
// the caption becomes a line break first.
void DrawCaptioned(RValue* result, CInstance* self, CInstance* other, RValue* args, int32_t value) {
  As("draw_text", result, self, other,
     {R(RelX(self, F(args, 0))), R(RelY(self, F(args, 1))), Text(HashText(args, 2) + std::to_string(value))});
}
TESSARO_BUILTIN(A_DrawScore) { DrawCaptioned(result, self, other, args, g_Score); }
TESSARO_BUILTIN(A_HighscoreShow) {
  if (!g_RunRoom) return;
  // Gives a box of 200 by 200 around the room's centre: a room of 640 by 480 gives 220, 140 to
  // 420, 340. None of the registered arguments is read.
  const int32_t cx = g_RunRoom->m_width / 2, cy = g_RunRoom->m_height / 2;
  As("draw_highscore", result, self, other, {R(cx - 100), R(cy - 100), R(cx + 100), R(cy + 100)});
}
TESSARO_BUILTIN(A_HighscoreClear) { As("highscore_clear", result, self, other, {}); }
TESSARO_BUILTIN(A_SetLife) {
  const int32_t before = g_Lives;
  g_Lives = Rel(I(args, 0), g_Lives);
  // The event runs for all only when the count crosses from above 0 to below 1: 3 to 0 triggers
  // it, 0 to -1 does not. The new count is stored first, so the event's code sees it and may
  // change it.
  if (before > 0 && g_Lives < 1) Perform_Event_All(7, 6);
}
TESSARO_BUILTIN(A_IfLife) { Flag(result, Compare(g_Lives, Arg_GetReal(args, 0), I(args, 1))); }
TESSARO_BUILTIN(A_DrawLife) { DrawCaptioned(result, self, other, args, g_Lives); }
TESSARO_BUILTIN(A_DrawLifeImages) {
  const int32_t sprite = I(args, 2);
  As("sprite_exists", result, self, other, {R(sprite)});
  // A missing sprite ends the action quietly here, where A_DrawSprite reports an error.
  if (RValue_ToReal(result) == 0) return;
  As("sprite_get_width", result, self, other, {R(sprite)});
  // The width is kept in a local because each draw call below writes to result again.
  const double width = RValue_ToReal(result);
  const float x = RelX(self, F(args, 0)), y = RelY(self, F(args, 1));
  // One image per life, side by side: from x 10 with a width of 16, three lives are drawn at 10,
  // 26 and 42. Zero or negative lives draw nothing.
  for (int32_t i = 0; i < g_Lives; ++i)
    As("draw_sprite_ext", result, self, other,
       {R(sprite), R(0), R(x + i * width), R(y), R(1), R(1), R(0), R(0xFFFFFF), R(1)});
}
TESSARO_BUILTIN(A_SetHealth) {
  const double before = g_Health;
  g_Health = Rel(Arg_GetReal(args, 0), g_Health);
  // The same crossing rule as for lives, but health is a real number, so 0.5 does not trigger the
  // event yet and exactly 0 does.
  if (before > 0 && g_Health <= 0) Perform_Event_All(7, 9);
}
TESSARO_BUILTIN(A_IfHealth) { Flag(result, Compare(g_Health, Arg_GetReal(args, 0), I(args, 1))); }
constexpr int32_t kColourTable[17] = {0x000000, 0x000000, 0x808080, 0xC0C0C0, 0xFFFFFF, 0x000080,
                                      0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0x0000FF,
                                      0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00};
// Numbers outside 0 to 16 give colour 0 instead of reading past the table.
int32_t TableColour(int32_t n) { return n >= 0 && n < 17 ? kColourTable[n] : 0; }
// Bar choices 0 and 1 use three different colours for low, middle and high health; 2 to 17 use one
// table colour for all three, and any other number leaves them at 0.
TESSARO_BUILTIN(A_DrawHealth) {
  const int32_t back = I(args, 4), bar = I(args, 5);
  int32_t low = 0, mid = 0, high = 0;
  if (bar == 0) {
    low = 0x0000FF, mid = 0x00FFFF, high = 0x00FF00;
  } else if (bar == 1) {
    low = 0x000000, mid = 0x808080, high = 0xFFFFFF;
  } else if (bar >= 2 && bar <= 17) {
    // The bar's numbers are one ahead of the table because of the two mixed choices: 2 uses entry
    // 1 and 17 uses entry 16. The background number indexes the table directly, and 0 there also
    // passes false for drawing the background.
    low = mid = high = TableColour(bar - 1);
  }
  // draw_healthbar would merge its own middle colour: draw with ours.
  Draw_Healthbar(RelX(self, F(args, 0)), RelY(self, F(args, 1)), RelX(self, F(args, 2)), RelY(self, F(args, 3)),
                 static_cast<float>(g_Health), TableColour(back), low, mid, high, 0, back != 0, true);
}
// The new string is made before the old one is released, so the text may come from the old
// caption. Ownership of the string moves into *caption, which is why v is not freed here.
void SetCaption(RefString** caption, const char* text) {
  RValue v;
  RValue_Init(&v);
  RValue_SetString(&v, text);
  if (*caption) RefString_Release(*caption);
  *caption = v.pRefString;
}
TESSARO_BUILTIN(A_SetCaption) {
  g_CaptionsSet = true;
  g_ShowScore = B(args, 0);
  SetCaption(&g_CaptionScore, Arg_GetString(args, 1));
  g_ShowLives = B(args, 2);
  SetCaption(&g_CaptionLives, Arg_GetString(args, 3));
  g_ShowHealth = B(args, 4);
  SetCaption(&g_CaptionHealth, Arg_GetString(args, 5));
}

// ---------------------------------------------------------------------------
// Drawing (coordinates relative).
TESSARO_BUILTIN(A_DrawSprite) {
  const int32_t sprite = I(args, 0);
  As("sprite_exists", result, self, other, {R(sprite)});
  if (RValue_ToReal(result) == 0) return Error_Report("Trying to draw a non-existing sprite.");
  float frame = F(args, 3);
  // A negative frame means self's current one, with the fraction cut off: an image index of 2.7
  // draws frame 2. Without a self it is frame 0.
  if (frame < 0) frame = self ? std::trunc(self->m_imageIndex) : 0;
  As("draw_sprite_ext", result, self, other,
     {R(sprite), R(frame), R(RelX(self, F(args, 1))), R(RelY(self, F(args, 2))), R(1), R(1), R(0), R(0xFFFFFF), R(1)});
}
TESSARO_BUILTIN(A_DrawBackground) {
  if (!g_RunRoom) return;
  const int32_t background = I(args, 0);
  As("background_exists", result, self, other, {R(background)});
  if (RValue_ToReal(result) == 0) return Error_Report("Trying to draw a non-existing background.");
  const float x = RelX(self, F(args, 1)), y = RelY(self, F(args, 2));
  // Both built-ins take the same three values, so argument 3 only has to choose the name.
  As(I(args, 3) > 0 ? "draw_background_tiled" : "draw_background", result, self, other, {R(background), R(x), R(y)});
}
TESSARO_BUILTIN(A_DrawText) {
  As("draw_text", result, self, other, {R(RelX(self, F(args, 1))), R(RelY(self, F(args, 2))), Text(HashText(args, 0))});
}
TESSARO_BUILTIN(A_DrawTextTransformed) {
  // Only the position follows the relative switch; the last three values are passed on unchanged.
  As("draw_text_transformed", result, self, other,
     {R(RelX(self, F(args, 1))), R(RelY(self, F(args, 2))), Text(HashText(args, 0)), Copy(args, 3), Copy(args, 4),
      Copy(args, 5)});
}
// The four corner values that the shape actions start from. With the switch on, both corners shift
// by self's position, so the shape keeps its size. Callers append what their built-in needs after
// these four.
std::vector<RValue> Box(CInstance* self, RValue* args) {
  return {R(RelX(self, F(args, 0))), R(RelY(self, F(args, 1))), R(RelX(self, F(args, 2))), R(RelY(self, F(args, 3)))};
}
TESSARO_BUILTIN(A_DrawRectangle) {
  std::vector<RValue> v = Box(self, args);
  v.push_back(R(F(args, 4) > 0));
  As("draw_rectangle", result, self, other, std::move(v));
}
TESSARO_BUILTIN(A_DrawGradientHor) {
  std::vector<RValue> v = Box(self, args);
  const double c1 = I(args, 4), c2 = I(args, 5);
  // The corner colours go round the rectangle, so c1, c2, c2, c1 puts c1 on both left corners and
  // c2 on both right ones. The 0 added last turns the outline off.
  for (double c : {c1, c2, c2, c1}) v.push_back(R(c));
  v.push_back(R(0));
  As("draw_rectangle_colour", result, self, other, std::move(v));
}
TESSARO_BUILTIN(A_DrawGradientVert) {
  std::vector<RValue> v = Box(self, args);
  const double c1 = I(args, 4), c2 = I(args, 5);
  // The same walk round the corners as in the horizontal version, but here the top pair shares c1
  // and the bottom pair c2.
  for (double c : {c1, c1, c2, c2}) v.push_back(R(c));
  v.push_back(R(0));
  As("draw_rectangle_colour", result, self, other, std::move(v));
}
TESSARO_BUILTIN(A_DrawEllipse) {
  std::vector<RValue> v = Box(self, args);
  v.push_back(R(B(args, 4)));
  As("draw_ellipse", result, self, other, std::move(v));
}
TESSARO_BUILTIN(A_DrawEllipseGradient) {
  std::vector<RValue> v = Box(self, args);
  v.push_back(R(I(args, 4)));
  v.push_back(R(I(args, 5)));
  v.push_back(R(0));
  As("draw_ellipse_colour", result, self, other, std::move(v));
}
TESSARO_BUILTIN(A_DrawLine) { As("draw_line", result, self, other, Box(self, args)); }
TESSARO_BUILTIN(A_DrawArrow) {
  std::vector<RValue> v = Box(self, args);
  v.push_back(R(F(args, 4)));
  As("draw_arrow", result, self, other, std::move(v));
}
TESSARO_BUILTIN(A_DrawVariable) {
  // The value is passed as it is: a '#' in a string is not turned into a line break here, unlike
  // in A_DrawText.
  As("draw_text", result, self, other, {R(RelX(self, F(args, 1))), R(RelY(self, F(args, 2))), Copy(args, 0)});
}
TESSARO_BUILTIN(A_Colour) { As("draw_set_colour", result, self, other, {R(I(args, 0))}); }
TESSARO_BUILTIN(A_Font) {
  As("draw_set_font", result, self, other, {R(I(args, 0))});
  As("draw_set_halign", result, self, other, {R(I(args, 1))});
}
TESSARO_BUILTIN(A_Effect) {
  // Argument 5 picks the layer by choosing the built-in; the five values passed are the same for
  // both.
  As(B(args, 5) ? "effect_create_below" : "effect_create_above", result, self, other,
     {R(I(args, 0)), R(RelX(self, F(args, 1))), R(RelY(self, F(args, 2))), R(I(args, 3)), R(I(args, 4))});
}

// ---------------------------------------------------------------------------
// Particles: the private system and its 16 type and 16 emitter slots.
void EnsureSystem() {
  if (s_partSystem < 0) s_partSystem = ParticleSystem_Create(-1, true);
}
// The type of a slot, made when the slot is empty; -1 for a number outside the slots.
int32_t TypeSlot(int32_t n, bool create) {
  if (n < 0 || n >= kSlots) return -1;
  // With create off an empty slot stays empty and its negative value is returned, which callers
  // pass on as no type.
  if (create && s_typeSlots[n] < 0) s_typeSlots[n] = ParticleType_Create();
  return s_typeSlots[n];
}
int32_t EmitterSlot(int32_t n) { return n >= 0 && n < kSlots ? s_emitterSlots[n] : -1; }
TESSARO_BUILTIN(A_PartSystCreate) {
  EnsureSystem();
  // The system may already have existed, so its particles are cleared and it is used again at the
  // new depth.
  ParticleSystem_ClearParticles(s_partSystem);
  ParticleSystem_SetDepth(s_partSystem, F(args, 0));
  // Emptying both tables makes the next type and emitter actions create new ones instead of
  // changing those from before.
  for (int i = 0; i < kSlots; ++i) s_typeSlots[i] = s_emitterSlots[i] = -1;
}
TESSARO_BUILTIN(A_PartSystDestroy) {
  if (s_partSystem >= 0) ParticleSystem_Destroy(s_partSystem);
  s_partSystem = -1;
}
TESSARO_BUILTIN(A_PartSystClear) { if (s_partSystem >= 0) ParticleSystem_ClearParticles(s_partSystem); }
TESSARO_BUILTIN(A_PartTypeCreateOld) {
  EnsureSystem();
  const int32_t t = TypeSlot(I(args, 0), true);
  if (t < 0) return;
  ParticleType_SetShape(t, I(args, 1));
  // The older form has no size growth argument, so the growth is 0; A_PartTypeCreate passes one.
  ParticleType_SetSize(t, F(args, 2), F(args, 3), 0, 0);
  ParticleType_SetColour2(t, I(args, 4), I(args, 5));
}
TESSARO_BUILTIN(A_PartTypeCreate) {
  EnsureSystem();
  const int32_t t = TypeSlot(I(args, 0), true);
  if (t < 0) return;
  ParticleType_SetShape(t, I(args, 1));
  ParticleType_SetSprite(t, I(args, 2), true, false, false);
  ParticleType_SetSize(t, F(args, 3), F(args, 4), F(args, 5), 0);
}
TESSARO_BUILTIN(A_PartTypeColour) {
  EnsureSystem();
  const int32_t t = TypeSlot(I(args, 0), true);
  if (t < 0) return;
  // Nonzero passes the two colours to the two-colour setter, zero to the mixing one. Alpha is set
  // in both cases.
  if (I(args, 1) != 0) ParticleType_SetColour2(t, I(args, 2), I(args, 3));
  else ParticleType_SetColourMix(t, I(args, 2), I(args, 3));
  ParticleType_SetAlpha2(t, F(args, 4), F(args, 5));
}
TESSARO_BUILTIN(A_PartTypeLife) {
  EnsureSystem();
  const int32_t t = TypeSlot(I(args, 0), true);
  if (t >= 0) ParticleType_SetLife(t, I(args, 1), I(args, 2));
}
TESSARO_BUILTIN(A_PartTypeSpeed) {
  EnsureSystem();
  const int32_t t = TypeSlot(I(args, 0), true);
  if (t < 0) return;
  // Argument 5 is a slowing down, so it is negated for the speed change: 0.1 becomes -0.1.
  // Arguments 3 and 4 are the direction range and go to the separate call below.
  ParticleType_SetSpeed(t, F(args, 1), F(args, 2), -F(args, 5), 0);
  ParticleType_SetDirection(t, F(args, 3), F(args, 4), 0, 0);
}
TESSARO_BUILTIN(A_PartTypeGravity) {
  EnsureSystem();
  const int32_t t = TypeSlot(I(args, 0), true);
  if (t >= 0) ParticleType_SetGravity(t, F(args, 1), F(args, 2));
}
TESSARO_BUILTIN(A_PartTypeSecondary) {
  EnsureSystem();
  const int32_t t = TypeSlot(I(args, 0), true);
  if (t < 0) return;
  // Each pair has the type slot before the number, the reverse of the setter's order. The slots
  // are looked up without creating, so an empty one gives a negative type, not a new default one.
  ParticleType_SetStep(t, I(args, 2), TypeSlot(I(args, 1), false));
  ParticleType_SetDeath(t, I(args, 4), TypeSlot(I(args, 3), false));
}
TESSARO_BUILTIN(A_PartEmitCreate) {
  EnsureSystem();
  const int32_t n = I(args, 0);
  if (n < 0 || n >= kSlots) return;
  // An existing emitter is kept and only gets a new region, so repeating the action moves or
  // reshapes it.
  if (s_emitterSlots[n] < 0) s_emitterSlots[n] = ParticleEmitter_Create(s_partSystem);
  ParticleEmitter_SetRegion(s_partSystem, s_emitterSlots[n], F(args, 2), F(args, 3), F(args, 4), F(args, 5),
                            I(args, 1), 0);
}
TESSARO_BUILTIN(A_PartEmitDestroy) {
  EnsureSystem();
  const int32_t n = I(args, 0);
  // EmitterSlot gives -1 for a number outside the table as well as for an empty slot, so this one
  // test also makes the direct indexing below valid.
  if (EmitterSlot(n) < 0) return;
  ParticleEmitter_Destroy(s_partSystem, s_emitterSlots[n]);
  // Marks the slot empty, so a later burst or stream reports an error and a later create makes a
  // new emitter.
  s_emitterSlots[n] = -1;
}
TESSARO_BUILTIN(A_PartEmitBurst) {
  EnsureSystem();
  const int32_t e = EmitterSlot(I(args, 0));
  // Unlike types, emitters are not made on demand, because a burst has no region to give them.
  if (e < 0) return Error_Report("The particle emitter must first be created.");
  ParticleEmitter_Burst(s_partSystem, e, TypeSlot(I(args, 1), false), I(args, 2));
}
TESSARO_BUILTIN(A_PartEmitStream) {
  EnsureSystem();
  const int32_t e = EmitterSlot(I(args, 0));
  if (e < 0) return Error_Report("The particle emitter must first be created.");
  ParticleEmitter_Stream(s_partSystem, e, TypeSlot(I(args, 1), false), I(args, 2));
}


}  // namespace

void Function_Action_Register() {
  // Registering starts without a private system; EnsureSystem makes it when the first particle
  // action needs it.
  s_partSystem = -1;
  for (int i = 0; i < kSlots; ++i) s_typeSlots[i] = s_emitterSlots[i] = 0;
  // Each row is the name, the routine and the argument count. Retired names keep a row with an
  // empty routine, so old calls to them still resolve and do nothing. Names with "color" and
  // "colour" share one routine and need a row each.
  static const BuiltinRow kRows[] = {
      {"action_path_old", A_Retired, 3},
      {"action_set_sprite", A_SetSprite, 2},
      {"action_draw_font", A_Retired, 1},
      {"action_draw_font_old", A_Retired, 6},
      {"action_fill_color", A_Retired, 1},
      {"action_fill_colour", A_Retired, 1},
      {"action_line_color", A_Retired, 1},
      {"action_line_colour", A_Retired, 1},
      {"action_highscore", A_Retired, 0},
      {"action_set_relative", A_SetRelative, 1},
      {"action_move", A_Move, 2},
      {"action_set_motion", A_SetMotion, 2},
      {"action_set_hspeed", A_SetHSpeed, 1},
      {"action_set_vspeed", A_SetVSpeed, 1},
      {"action_set_gravity", A_SetGravity, 2},
      {"action_set_friction", A_SetFriction, 1},
      {"action_move_point", A_MovePoint, 3},
      {"action_move_to", A_MoveTo, 2},
      {"action_move_start", A_MoveStart, 0},
      {"action_move_random", A_MoveRandom, 2},
      {"action_snap", A_Snap, 2},
      {"action_wrap", A_Wrap, 1},
      {"action_reverse_xdir", A_ReverseX, 0},
      {"action_reverse_ydir", A_ReverseY, 0},
      {"action_move_contact", A_MoveContact, 3},
      {"action_bounce", A_Bounce, 2},
      {"action_path", A_Path, 4},
      {"action_path_end", A_PathEnd, 0},
      {"action_path_position", A_PathPosition, 1},
      {"action_path_speed", A_PathSpeed, 1},
      {"action_linear_step", A_LinearStep, 4},
      {"action_potential_step", A_PotentialStep, 4},
      {"action_kill_object", A_KillObject, 0},
      {"action_create_object", A_CreateObject, 3},
      {"action_create_object_motion", A_CreateObjectMotion, 5},
      {"action_create_object_random", A_CreateObjectRandom, 6},
      {"action_change_object", A_ChangeObject, 2},
      {"action_kill_position", A_KillPosition, 2},
      {"action_sprite_set", A_SpriteSet, 3},
      {"action_sprite_transform", A_SpriteTransform, 4},
      {"action_sprite_color", A_SpriteColour, 2},
      {"action_sprite_colour", A_SpriteColour, 2},
      {"action_sound", A_Sound, 2},
      {"action_end_sound", A_EndSound, 1},
      {"action_if_sound", A_IfSound, 1},
      {"action_another_room", A_AnotherRoom, 1},
      {"action_current_room", A_CurrentRoom, 0},
      {"action_previous_room", A_PreviousRoom, 0},
      {"action_next_room", A_NextRoom, 0},
      {"action_if_previous_room", A_IfPreviousRoom, 0},
      {"action_if_next_room", A_IfNextRoom, 0},
      {"action_set_alarm", A_SetAlarm, 2},
      {"action_sleep", A_Sleep, 2},
      {"action_set_timeline", A_SetTimeline, 2},
      {"action_set_timeline_position", A_SetTimelinePosition, 1},
      {"action_set_timeline_speed", A_SetTimelineSpeed, 1},
      {"action_timeline_set", A_TimelineSet, 4},
      {"action_timeline_start", A_TimelineStart, 0},
      {"action_timeline_pause", A_TimelinePause, 0},
      {"action_timeline_stop", A_TimelineStop, 0},
      {"action_message", A_Message, 1},
      {"action_show_info", A_ShowInfo, 0},
      {"action_show_video", A_ShowVideo, 3},
      {"action_end_game", A_EndGame, 0},
      {"action_restart_game", A_RestartGame, 0},
      {"action_save_game", A_SaveGame, 1},
      {"action_load_game", A_LoadGame, 1},
      {"action_replace_sprite", A_ReplaceSprite, 3},
      {"action_replace_sound", A_ReplaceSound, 2},
      {"action_replace_background", A_ReplaceBackground, 2},
      {"action_if_empty", A_IfEmpty, 3},
      {"action_if_collision", A_IfCollision, 3},
      {"action_if", A_If, 1},
      {"action_if_number", A_IfNumber, 3},
      {"action_if_object", A_IfObject, 3},
      {"action_if_question", A_IfQuestion, 1},
      {"action_if_dice", A_IfDice, 1},
      {"action_if_mouse", A_IfMouse, 1},
      {"action_if_aligned", A_IfAligned, 2},
      {"action_execute_script", A_ExecuteScript, 6},
      {"action_inherited", A_Inherited, 0},
      {"action_if_variable", A_IfVariable, 3},
      {"action_draw_variable", A_DrawVariable, 3},
      {"action_set_score", A_SetScore, 1},
      {"action_if_score", A_IfScore, 2},
      {"action_draw_score", A_DrawScore, 3},
      {"action_highscore_show", A_HighscoreShow, 11},
      {"action_highscore_clear", A_HighscoreClear, 0},
      {"action_set_life", A_SetLife, 1},
      {"action_if_life", A_IfLife, 2},
      {"action_draw_life", A_DrawLife, 3},
      {"action_draw_life_images", A_DrawLifeImages, 3},
      {"action_set_health", A_SetHealth, 1},
      {"action_if_health", A_IfHealth, 2},
      {"action_draw_health", A_DrawHealth, 6},
      {"action_set_caption", A_SetCaption, 6},
      {"action_partsyst_create", A_PartSystCreate, 1},
      {"action_partsyst_destroy", A_PartSystDestroy, 0},
      {"action_partsyst_clear", A_PartSystClear, 0},
      {"action_parttype_create_old", A_PartTypeCreateOld, 6},
      {"action_parttype_create", A_PartTypeCreate, 6},
      {"action_parttype_color", A_PartTypeColour, 6},
      {"action_parttype_colour", A_PartTypeColour, 6},
      {"action_parttype_life", A_PartTypeLife, 3},
      {"action_parttype_speed", A_PartTypeSpeed, 6},
      {"action_parttype_gravity", A_PartTypeGravity, 3},
      {"action_parttype_secondary", A_PartTypeSecondary, 5},
      {"action_partemit_create", A_PartEmitCreate, 6},
      {"action_partemit_destroy", A_PartEmitDestroy, 1},
      {"action_partemit_burst", A_PartEmitBurst, 3},
      {"action_partemit_stream", A_PartEmitStream, 3},
      {"action_cd_play", A_CdPlay, 2},
      {"action_cd_stop", A_CdStop, 0},
      {"action_cd_pause", A_CdPause, 0},
      {"action_cd_resume", A_CdResume, 0},
      {"action_cd_present", A_CdPresent, 0},
      {"action_cd_playing", A_CdPlaying, 0},
      {"action_set_cursor", A_SetCursor, 2},
      {"action_webpage", A_Webpage, 1},
      {"action_draw_sprite", A_DrawSprite, 4},
      {"action_draw_background", A_DrawBackground, 4},
      {"action_draw_text", A_DrawText, 3},
      {"action_draw_text_transformed", A_DrawTextTransformed, 6},
      {"action_draw_rectangle", A_DrawRectangle, 5},
      {"action_draw_gradient_hor", A_DrawGradientHor, 6},
      {"action_draw_gradient_vert", A_DrawGradientVert, 6},
      {"action_draw_ellipse", A_DrawEllipse, 5},
      {"action_draw_ellipse_gradient", A_DrawEllipseGradient, 6},
      {"action_draw_line", A_DrawLine, 4},
      {"action_draw_arrow", A_DrawArrow, 5},
      {"action_color", A_Colour, 1},
      {"action_colour", A_Colour, 1},
      {"action_font", A_Font, 2},
      {"action_fullscreen", A_Fullscreen, 1},
      {"action_snapshot", A_Snapshot, 1},
      {"action_effect", A_Effect, 6},
  };
  // Breaks the build when a row is added or lost without changing the number here.
  static_assert(sizeof(kRows) / sizeof(kRows[0]) == 136);
  Function_AddRows(kRows);
}
