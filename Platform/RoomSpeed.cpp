/*
 * Holds the room speed hook, which is null until set.
 */
#include "Platform/RoomSpeed.h"

RoomSpeedQuery g_RoomSpeedQuery = nullptr;
