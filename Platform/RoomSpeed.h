// The running room's speed (its steps per second) for the code below the
// rooms that counts time in frames, such as sound fades and skeleton
// animation. The room code points the query at its running room at engine
// start-up.
#pragma once

#include <cstdint>

// False with no room running; else the room's speed as it is set.
using RoomSpeedQuery = bool (*)(int32_t* speed);
extern RoomSpeedQuery g_RoomSpeedQuery;

// The running room's speed into *speed; false (and *speed untouched) with no
// room running or no query set.
inline bool RoomSpeed_Get(int32_t* speed) { return g_RoomSpeedQuery && g_RoomSpeedQuery(speed); }
