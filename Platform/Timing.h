// The microsecond clock and the precise sleep that frame pacing rests on.
#pragma once

#include <atomic>
#include <cstdint>

// Sleep margin in milliseconds (10 at start): the last part of every sleep is
// spun instead of slept, so the wake-up does not depend on the coarse timer.
// Set from options.ini, the game options, "-sleepmargin" and display_set_sleep_margin.
extern std::atomic<int> g_SleepMargin;

// Called on every turn of the spin; the window code points it at its message
// pump (which does nothing off the main thread). Null: nothing is pumped.
using TimingPumpHook = void (*)();
extern std::atomic<TimingPumpHook> g_TimingMessagePump;
// Runs the installed pump once: the waits below the window code that keep the
// window answering call it. Nothing happens while no pump is installed.
void Timing_RunMessagePump();

// Takes the clock origin; called once by the early engine initialisation.
void Timing_Init();
// Microseconds since the origin (CLOCK_MONOTONIC).
int64_t Timing_Now();
// Sleeps n microseconds (capped at 3 s): coarse sleep up to the margin, then
// spin. Returns the last clock reading, or 0 at once when n <= 0.
int64_t Timing_Sleep(int64_t microseconds);
int64_t Timing_Wait(int64_t microseconds);

// Replaceable clock and coarse sleep (tests drive the sleep with a scripted
// clock). Null restores the real CLOCK_MONOTONIC clock or nanosleep.
using TimingClockFn = int64_t (*)();                 // microseconds, any origin
using TimingCoarseSleepFn = void (*)(int64_t milliseconds);
void Timing_SetBackend(TimingClockFn clock, TimingCoarseSleepFn sleep);
