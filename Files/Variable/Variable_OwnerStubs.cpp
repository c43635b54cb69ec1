// The room change request of `room = n`: recorded for the frame step.
#include "Files/Room/Room.h"
#include "Files/Variable/Variable_OwnerServices.h"

void VarRoom_Goto(int32_t room, int32_t) { g_NewRoom = room; }
