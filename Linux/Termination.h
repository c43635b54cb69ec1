// Ending on a signal, and the signals that must not end the program.
//
// SIGTERM, SIGINT and SIGHUP end the program within a second whatever it is
// doing. While the main loop runs, a signal asks it to end the game as closing
// the window does: the loop sees the request before its next frame. When the
// loop does not take it within 0.6 s (a frame that does not return, a modal
// box), and at once in every other state (start-up, shutdown) or on a second
// signal, the program ends with exit code 128 + the signal, after one line on
// standard error ("Ended by SIGTERM").
//
// SIGXFSZ is ignored: a write past the file-size limit fails with EFBIG and is
// reported like a full disk by the writer that made it.
#pragma once

// Installs the handlers; once per process, before anything else starts.
void Termination_Install();

// Brackets the main loop: between the two, a signal is a request to the loop.
void Termination_EnterMainLoop();
void Termination_LeaveMainLoop();

// True when a signal asked the main loop to end; taking the request stops the
// time limit (the loop ends the game in its own order).
bool Termination_TakeRequest();
