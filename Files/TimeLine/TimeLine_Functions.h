// The timeline built-ins: creation, deletion, names and moments of timelines.
#pragma once

// Adds the timeline rows to the built-in function table, in their fixed order.
void TimeLine_Functions_Register();
