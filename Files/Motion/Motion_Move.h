// Movement commands: moving an instance in one call (towards a point, until
// contact, out of other instances, bouncing, snapping, wrapping round the
// room, to a random free place), and the script-facing built-ins.
#pragma once

#include <cstdint>

class CInstance;

// "Free" at (x, y): no solid instance touched (all false) or no instance at
// all touched (all true).
bool Motion_PlaceFree(CInstance* instance, float x, float y, bool all);

void Command_MoveTowardsPoint(CInstance* instance, float x, float y, float speed);
// Moves in unit steps along dir while the next place is free (maxdist <= 0: up
// to 1000 steps); nothing moves when the current place is not free.
void Command_MoveContact(CInstance* instance, float dir, float maxdist, bool all);
// Moves in unit steps along dir until the place is free or maxdist steps were made.
void Command_MoveOutside(CInstance* instance, float dir, float maxdist, bool all);
void Command_MoveBounce(CInstance* instance, bool advanced, bool all);
void Command_MoveSnap(CInstance* instance, float hsnap, float vsnap);
// move_wrap: wraps round the running room with a margin (nothing without a room).
void Command_MoveWrap(CInstance* instance, bool hor, bool vert, float margin);
// The wrap of the wrap action: by the scaled sprite size, in the direction of motion.
void Command_WrapBySprite(CInstance* instance, bool hor, bool vert);
// Up to 100 random places in the room, snapped; the first free one is taken.
void Command_MoveRandom(CInstance* instance, int32_t hsnap, int32_t vsnap);

// Registers the motion and movement built-ins (motion_*, move_*, path_start,
// path_end, place_snapped).
void Motion_RegisterFunctions();

// The motion phase's per-instance steps: friction and gravity, and the step
// along a path (true when the end of the path was reached).
void Motion_ApplyFrictionAndGravity(CInstance* instance);
bool Motion_AdvancePath(CInstance* instance);
