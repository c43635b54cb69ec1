// The Steam library as the frame step sees it.
#pragma once

// The per-frame Steam callbacks.
void Steam_Update();
