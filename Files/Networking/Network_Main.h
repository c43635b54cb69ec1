// Networking as the frame step sees it.
#pragma once

// The per-frame socket step.
void Network_Process();
// Frees every socket table entry and what reliable UDP keeps: at shutdown.
void Network_FreeAll();

// Registers the network built-ins (called in order by the built-in table).
void InitNetworkFunctions();
