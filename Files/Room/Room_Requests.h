// Room requests: going to a room, restarting it, going to the next or the
// previous one. A request only leaves a value in g_NewRoom; the main loop acts
// on it after the frame. A request for a room that does not exist is
// reported, and should the report return (errors suppressed), the game quits.
#pragma once

#include <cstdint>

void Command_RoomGoto(int32_t room);
void Command_RoomRestart();
void Command_RoomGotoNext();
void Command_RoomGotoPrevious();
