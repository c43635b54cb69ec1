// Placement and collision queries: which instances of a target a point,
// rectangle, ellipse, line or a moved instance touches, and bounding-box
// distances. A target is -3 (all), an instance id (above 99999) or an object
// index (the object and its descendants). Point, ellipse and position
// queries walk the target; rectangle, line, place and empty queries search
// the collision tree unless the target is better walked.
#pragma once

#include <cstdint>
#include <vector>

class CInstance;
class CDS_List;

// The temporary list of the _list forms: every hit, in the order found.
using InstanceHits = std::vector<CInstance*>;

// Each returns the first instance found, or null; with a list every hit is
// appended and the result is null.
CInstance* Command_CollisionPoint(CInstance* self, float x, float y, int32_t target, bool precise, bool notme,
                                  InstanceHits* list);
CInstance* Command_CollisionRectangle(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                      bool precise, bool notme, InstanceHits* list);
CInstance* Command_CollisionEllipse(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                    bool precise, bool notme, InstanceHits* list);
CInstance* Command_CollisionLine(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                 bool precise, bool notme, InstanceHits* list);
// Instances the given instance would touch at (x, y).
CInstance* Command_InstancePlace(CInstance* instance, float x, float y, int32_t target, InstanceHits* list);
// Instances whose mask contains the point.
CInstance* Command_InstancePosition(float x, float y, int32_t target, InstanceHits* list);
// No instance of the target would be touched at (x, y); true without a room.
bool Command_PlaceEmpty(CInstance* instance, float x, float y, int32_t target);
// No solid instance would be touched at (x, y); false without a room.
bool Command_PlaceFree(CInstance* instance, float x, float y);
// position_meeting after the self/other resolution: whether a live instance
// of the target contains the point.
bool Command_PositionMeeting(float x, float y, int32_t ix, int32_t iy, int32_t target);

// Distance between two instances' bounding boxes (float); 1000000 for a
// null, the same, a deleted or a deactivated first instance.
float Instance_BBoxDistance(CInstance* a, CInstance* b);
// distance_to_point and distance_to_object from self's bounding box.
double Instance_DistanceToPoint(CInstance* self, double x, double y);
double Instance_DistanceToObject(CInstance* self, CInstance* other, int32_t target);

// Appends the ids of the hits to the caller's list, as reals: in the order
// found, or nearest to (cx, cy) first.
void InstanceList_AddToDsList(const InstanceHits& hits, CDS_List* list, float cx, float cy, bool ordered);
