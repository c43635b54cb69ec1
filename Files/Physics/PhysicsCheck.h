// The library's preconditions as run-time errors. The physics library stops
// the program when one of its assertions fails, so every call that could
// break one is checked here first and refused with the assertion's text.
#pragma once

class b2Shape;

// Reports "<expression> " through the error report when outcome is false.
void Physics_ErrorHook(bool outcome, const char* expression);
// Outcome true: nothing. False: reported as above; returns the outcome so the
// caller can stop before the library sees the call.
bool Physics_Require(bool outcome, const char* expression);
// Whether the library accepts the shape in a fixture (reported when not).
bool Physics_CheckShape(const b2Shape* shape);
// Whether the library's polygon set accepts the points (reported when not):
// at least three distinct points spanning a hull with area.
bool Physics_CheckPolygonPoints(const float* xy, int count);
// Whether the library's chain builders accept the points (reported when not).
bool Physics_CheckChainPoints(const float* xy, int count, bool loop);
