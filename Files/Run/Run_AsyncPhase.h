// The asynchronous phase of the frame step: the platform calls that other
// threads queued, the oldest waiting script dialog, then the asynchronous
// events of the request list, each run through the event phases.
#pragma once

// One asynchronous phase (main thread).
void Run_HttpRequests();
