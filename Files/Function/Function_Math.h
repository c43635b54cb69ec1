// Math helpers that compiled code and other subsystems call directly.
#pragma once

#include <cstdint>

#include "Files/Code/RValue.h"

// Pi as the degree conversions use it: the single-precision value, in double arithmetic.
constexpr double MATH_PI_DEGREES = 3.1415927410125732;

double Real_Abs(double x);
// A uniform integer in [min(a, b), max(a, b)] (two generator steps).
double Random_IntRange(int64_t a, int64_t b);
// min(a, b) + u * |a - b| with u uniform in [0, 1) (one generator step).
double Random_RealRange(double a, double b);
double Math_DegToRad(double x);

// The value's text form in a new exact-size memory-manager block (MEM_FREE it).
char* RValue_ToNewText(const RValue* value);
