// Room requests.
#include "Files/Room/Room_Requests.h"

#include "Files/Code/Error.h"
#include "Files/Instance/Instance_Command.h"
#include "Files/Room/Room.h"
#include "Files/Room/Room_Main.h"
#include "Files/Variable/Variable_Globals.h"

namespace {

// Negative, so it cannot be mistaken for a room index, which starts at 0.
constexpr int32_t kRequestQuit = -400;

// Reports the text; should the report return (errors suppressed), quit.
void RefuseRequest(const char* text) {
  Error_Report("%s", text);
  g_NewRoom = kRequestQuit;
}

}  // namespace

void Command_RoomGoto(int32_t room) {
  // Stored before the check, so g_NewRoom already holds the bad number while the error is
  // reported; RefuseRequest then overwrites it.
  g_NewRoom = room;
  g_TransitionKind = 0;
  if (!Room_Exists(room)) RefuseRequest(Command_FormatError("Unexisting room number: ", room));
}

void Command_RoomRestart() { Command_RoomGoto(g_RoomIndex); }

void Command_RoomGotoNext() {
  // A current room outside the order passes this test, gets -1 from Room_Next, and is refused by
  // Command_RoomGoto instead.
  if (g_RoomIndex == Room_Last()) {
    g_TransitionKind = 0;
    RefuseRequest("Moving to next room after the last room.");
    return;
  }
  Command_RoomGoto(Room_Next(g_RoomIndex));
}

void Command_RoomGotoPrevious() {
  if (g_RoomIndex == Room_First()) {
    g_TransitionKind = 0;
    RefuseRequest("Moving to previous room before the first room.");
    return;
  }
  Command_RoomGoto(Room_Previous(g_RoomIndex));
}
