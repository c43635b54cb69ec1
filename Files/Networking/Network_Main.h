// Networking as the frame step sees it.
#pragma once

// The per-frame socket step.
void Network_Process();
