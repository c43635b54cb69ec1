// Built-ins of the placement and collision queries.
#include "Files/Collision/CollisionBuiltins.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/Function.h"
#include "Files/Code/QBObject.h"
#include "Files/Code/RValue.h"
#include "Files/Collision/CollisionQueries.h"
#include "Files/Code/Function_Rows.h"
#include "Files/Instance/Instance.h"
#include "Platform/GameData.h"
#include "Files/Support/Support_DsPools.h"

namespace {

constexpr double kNoOne = -4.0;

// A target argument: an instance given as an object value names its id.
int32_t TargetArg(RValue* args, int i) {
  if (args[i].Kind() == VALUE_OBJECT && args[i].pObj && args[i].pObj->m_kind == OBJECT_KIND_INSTANCE)
    return static_cast<CInstance*>(args[i].pObj)->m_id;
  return Arg_GetInt32(args, i);
}

// -1 and -2 name self and other (when there is one).
int32_t ResolveSelfOther(int32_t target, CInstance* self, CInstance* other) {
  if (target == -1 && self) return self->m_id;
  if (target == -2 && other) return other->m_id;
  return target;
}

// The instance (an object value with the script object library), or noone.
void SetInstanceResult(RValue* result, CInstance* inst) {
  if (inst && g_ScriptObjectLibrary) {
    result->pObj = inst;
    result->flags = 0;
    result->kind = VALUE_OBJECT;
    return;
  }
  RValue_SetReal(result, inst ? static_cast<double>(inst->m_id) : kNoOne);
}

void SetBool(RValue* result, bool b) { RValue_SetReal(result, b ? 1.0 : 0.0); }

float F(RValue* args, int i) { return static_cast<float>(Arg_GetReal(args, i)); }

// The list forms: the caller's list is looked up first; the hits' ids go to
// it and the number of hits is the result.
struct ListCall {
  CDS_List* list = nullptr;
  InstanceHits hits;
  bool Begin(RValue* result, RValue* args, int listArg) {
    RValue_SetReal(result, 0);
    list = DsList_Get(Arg_GetInt32(args, listArg));
    return list != nullptr;
  }
  void End(RValue* result, float cx, float cy, bool ordered) {
    RValue_SetReal(result, static_cast<double>(hits.size()));
    InstanceList_AddToDsList(hits, list, cx, cy, ordered);
  }
};

// collision_point(x, y, obj, prec, notme)
TESSARO_BUILTIN(F_CollisionPoint) {
  SetInstanceResult(result, Command_CollisionPoint(self, F(args, 0), F(args, 1), TargetArg(args, 2),
                                                   Arg_GetBool(args, 3), Arg_GetBool(args, 4), nullptr));
}
// collision_rectangle(x1, y1, x2, y2, obj, prec, notme)
TESSARO_BUILTIN(F_CollisionRectangle) {
  SetInstanceResult(result, Command_CollisionRectangle(self, F(args, 0), F(args, 1), F(args, 2), F(args, 3),
                                                       TargetArg(args, 4), Arg_GetBool(args, 5), Arg_GetBool(args, 6),
                                                       nullptr));
}
// collision_circle(x, y, r, obj, prec, notme): the ellipse of its bounding square.
TESSARO_BUILTIN(F_CollisionCircle) {
  const float x = F(args, 0), y = F(args, 1), r = F(args, 2);
  SetInstanceResult(result, Command_CollisionEllipse(self, x - r, y - r, x + r, y + r, TargetArg(args, 3),
                                                     Arg_GetBool(args, 4), Arg_GetBool(args, 5), nullptr));
}
// collision_ellipse(x1, y1, x2, y2, obj, prec, notme)
TESSARO_BUILTIN(F_CollisionEllipse) {
  SetInstanceResult(result, Command_CollisionEllipse(self, F(args, 0), F(args, 1), F(args, 2), F(args, 3),
                                                     TargetArg(args, 4), Arg_GetBool(args, 5), Arg_GetBool(args, 6),
                                                     nullptr));
}
// collision_line(x1, y1, x2, y2, obj, prec, notme)
TESSARO_BUILTIN(F_CollisionLine) {
  SetInstanceResult(result, Command_CollisionLine(self, F(args, 0), F(args, 1), F(args, 2), F(args, 3),
                                                  TargetArg(args, 4), Arg_GetBool(args, 5), Arg_GetBool(args, 6),
                                                  nullptr));
}

// collision_point_list(x, y, obj, prec, notme, list, ordered)
TESSARO_BUILTIN(F_CollisionPointList) {
  ListCall call;
  if (!call.Begin(result, args, 5)) return;
  const float x = F(args, 0), y = F(args, 1);
  Command_CollisionPoint(self, x, y, TargetArg(args, 2), Arg_GetBool(args, 3), Arg_GetBool(args, 4), &call.hits);
  call.End(result, x, y, Arg_GetBool(args, 6));
}
// collision_rectangle_list(x1, y1, x2, y2, obj, prec, notme, list, ordered)
TESSARO_BUILTIN(F_CollisionRectangleList) {
  ListCall call;
  if (!call.Begin(result, args, 7)) return;
  const float x1 = F(args, 0), y1 = F(args, 1), x2 = F(args, 2), y2 = F(args, 3);
  Command_CollisionRectangle(self, x1, y1, x2, y2, TargetArg(args, 4), Arg_GetBool(args, 5), Arg_GetBool(args, 6),
                             &call.hits);
  call.End(result, (x1 + x2) / 2.0f, (y1 + y2) / 2.0f, Arg_GetBool(args, 8));
}
// collision_circle_list(x, y, r, obj, prec, notme, list, ordered)
TESSARO_BUILTIN(F_CollisionCircleList) {
  ListCall call;
  if (!call.Begin(result, args, 6)) return;
  const float x = F(args, 0), y = F(args, 1), r = F(args, 2);
  Command_CollisionEllipse(self, x - r, y - r, x + r, y + r, TargetArg(args, 3), Arg_GetBool(args, 4),
                           Arg_GetBool(args, 5), &call.hits);
  call.End(result, x, y, Arg_GetBool(args, 7));
}
// collision_ellipse_list(x1, y1, x2, y2, obj, prec, notme, list, ordered)
TESSARO_BUILTIN(F_CollisionEllipseList) {
  ListCall call;
  if (!call.Begin(result, args, 7)) return;
  const float x1 = F(args, 0), y1 = F(args, 1), x2 = F(args, 2), y2 = F(args, 3);
  Command_CollisionEllipse(self, x1, y1, x2, y2, TargetArg(args, 4), Arg_GetBool(args, 5), Arg_GetBool(args, 6),
                           &call.hits);
  call.End(result, (x1 + x2) / 2.0f, (y1 + y2) / 2.0f, Arg_GetBool(args, 8));
}
// collision_line_list(x1, y1, x2, y2, obj, prec, notme, list, ordered)
TESSARO_BUILTIN(F_CollisionLineList) {
  ListCall call;
  if (!call.Begin(result, args, 7)) return;
  const float x1 = F(args, 0), y1 = F(args, 1);
  Command_CollisionLine(self, x1, y1, F(args, 2), F(args, 3), TargetArg(args, 4), Arg_GetBool(args, 5),
                        Arg_GetBool(args, 6), &call.hits);
  call.End(result, x1, y1, Arg_GetBool(args, 8));
}

// instance_place(x, y, obj)
TESSARO_BUILTIN(F_InstancePlace) {
  SetInstanceResult(result, Command_InstancePlace(self, F(args, 0), F(args, 1), TargetArg(args, 2), nullptr));
}
// instance_place_list(x, y, obj, list, ordered)
TESSARO_BUILTIN(F_InstancePlaceList) {
  ListCall call;
  if (!call.Begin(result, args, 3)) return;
  const float x = F(args, 0), y = F(args, 1);
  Command_InstancePlace(self, x, y, TargetArg(args, 2), &call.hits);
  call.End(result, x, y, Arg_GetBool(args, 4));
}
// instance_position(x, y, obj)
TESSARO_BUILTIN(F_InstancePosition) {
  SetInstanceResult(result, Command_InstancePosition(F(args, 0), F(args, 1), TargetArg(args, 2), nullptr));
}
// instance_position_list(x, y, obj, list, ordered)
// Registered with four arguments: the fifth (ordered) is read only when given.
TESSARO_BUILTIN(F_InstancePositionList) {
  ListCall call;
  if (!call.Begin(result, args, 3)) return;
  const float x = F(args, 0), y = F(args, 1);
  Command_InstancePosition(x, y, TargetArg(args, 2), &call.hits);
  call.End(result, x, y, argc > 4 && Arg_GetBool(args, 4));
}

// place_meeting(x, y, obj)
TESSARO_BUILTIN(F_PlaceMeeting) {
  const int32_t target = ResolveSelfOther(TargetArg(args, 2), self, other);
  if (target == -4) {
    SetBool(result, false);
    return;
  }
  SetBool(result, Command_InstancePlace(self, F(args, 0), F(args, 1), target, nullptr) != nullptr);
}
// place_empty(x, y [, obj])
TESSARO_BUILTIN(F_PlaceEmpty) {
  const int32_t target = argc >= 3 ? TargetArg(args, 2) : -3;
  SetBool(result, Command_PlaceEmpty(self, F(args, 0), F(args, 1), target));
}
// place_free(x, y)
TESSARO_BUILTIN(F_PlaceFree) {
  SetBool(result, Command_PlaceFree(self, F(args, 0), F(args, 1)));
}
// position_empty(x, y)
TESSARO_BUILTIN(F_PositionEmpty) {
  SetBool(result, Command_InstancePosition(F(args, 0), F(args, 1), -3, nullptr) == nullptr);
}
// position_meeting(x, y, obj): a boolean value.
TESSARO_BUILTIN(F_PositionMeeting) {
  const int32_t target = ResolveSelfOther(TargetArg(args, 2), self, other);
  RValue_SetBool(result, Command_PositionMeeting(F(args, 0), F(args, 1), Arg_GetInt32(args, 0),
                                                 Arg_GetInt32(args, 1), target));
}

// distance_to_point(x, y), distance_to_object(obj)
TESSARO_BUILTIN(F_DistanceToPoint) {
  RValue_SetReal(result, Instance_DistanceToPoint(self, Arg_GetReal(args, 0), Arg_GetReal(args, 1)));
}
TESSARO_BUILTIN(F_DistanceToObject) {
  RValue_SetReal(result, Instance_DistanceToObject(self, other, TargetArg(args, 0)));
}

const BuiltinRow kRows[] = {
    {"collision_point", F_CollisionPoint, 5},
    {"collision_rectangle", F_CollisionRectangle, 7},
    {"collision_circle", F_CollisionCircle, 6},
    {"collision_ellipse", F_CollisionEllipse, 7},
    {"collision_line", F_CollisionLine, 7},
    {"collision_point_list", F_CollisionPointList, 7},
    {"collision_rectangle_list", F_CollisionRectangleList, 9},
    {"collision_circle_list", F_CollisionCircleList, 8},
    {"collision_ellipse_list", F_CollisionEllipseList, 9},
    {"collision_line_list", F_CollisionLineList, 9},
    {"instance_place", F_InstancePlace, 3},
    {"instance_place_list", F_InstancePlaceList, 5},
    {"instance_position", F_InstancePosition, 3},
    {"instance_position_list", F_InstancePositionList, 4},
    {"place_meeting", F_PlaceMeeting, 3},
    {"place_empty", F_PlaceEmpty, -1},
    {"place_free", F_PlaceFree, 2},
    {"position_empty", F_PositionEmpty, 2},
    {"position_meeting", F_PositionMeeting, 3},
    {"distance_to_point", F_DistanceToPoint, 2},
    {"distance_to_object", F_DistanceToObject, 1},
};

}  // namespace

void Collision_RegisterFunctions() {
  Function_AddRows(kRows);
}
