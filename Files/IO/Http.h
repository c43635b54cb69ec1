// HTTP requests as the frame step sees them.
#pragma once

// The asynchronous request phase: delivers the finished requests.
void Run_HttpRequests();
