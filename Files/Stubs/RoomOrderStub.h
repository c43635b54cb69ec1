// STAND-IN for the room table's order functions, kept only until the [rooms]
// issue lands (its Files/Room/Room_Main.h declares the same functions; delete
// this file and RoomOrderStub.cpp then and include that header instead). The
// order is the list of room indices the game plays its rooms in; a room
// exists when it is in the order.
#pragma once

#include <cstdint>
#include <vector>

bool Room_Exists(int32_t index);
int32_t Room_First();
int32_t Room_Last();
// The room after / before `index` in the order, -1 when there is none.
int32_t Room_Next(int32_t index);
int32_t Room_Previous(int32_t index);

void RoomOrderStub_Set(const std::vector<int32_t>& order);
