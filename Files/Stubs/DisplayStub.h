// Test set-up of the display stand-in (DisplayStub.cpp).
#pragma once

// The number of GR_RestoreWindowSize calls so far.
int DisplayStub_RestoreCount();
