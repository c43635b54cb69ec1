// Stand-in for the part of the run-time error report the relaunch needs, until
// the error report provides it.
#pragma once

// Clears the flag that silences every fatal error after one has ended the game.
void Error_ClearEndedByError();
