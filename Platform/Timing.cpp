/*
 * Measures microseconds from a settable origin and waits in two stages. A wait first sleeps
 * coarsely for whole milliseconds, then polls the clock while running the message pump until the
 * deadline. The clock and sleep functions can be replaced, and the hooks and origin are atomics.
 */
#include "Platform/Timing.h"

#include <atomic>
#include <cerrno>
#include <ctime>

std::atomic<int> g_SleepMargin{10};
std::atomic<TimingPumpHook> g_TimingMessagePump{nullptr};

void Timing_RunMessagePump() {
  if (TimingPumpHook pump = g_TimingMessagePump.load()) pump();
}

namespace {

constexpr int64_t kMaxSleepMicroseconds = 3'000'000;

int64_t MonotonicMicroseconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1'000'000 + ts.tv_nsec / 1000;
}

void NanoSleepMilliseconds(int64_t milliseconds) {
  timespec request{time_t(milliseconds / 1000), long(milliseconds % 1000) * 1'000'000L};
  timespec remaining{};
  while (nanosleep(&request, &remaining) != 0 && errno == EINTR) request = remaining;
}

std::atomic<TimingClockFn> s_clock{&MonotonicMicroseconds};
std::atomic<TimingCoarseSleepFn> s_sleep{&NanoSleepMilliseconds};
std::atomic<int64_t> s_origin{0};

}  // namespace

void Timing_SetBackend(TimingClockFn clock, TimingCoarseSleepFn sleep) {
  s_clock.store(clock ? clock : &MonotonicMicroseconds);
  s_sleep.store(sleep ? sleep : &NanoSleepMilliseconds);
}

// The origin belongs to the clock in use, so call this again after Timing_SetBackend changes the
// clock.
void Timing_Init() { s_origin.store(s_clock.load()()); }

int64_t Timing_Now() { return s_clock.load()() - s_origin.load(); }

int64_t Timing_Sleep(int64_t microseconds) {
  if (microseconds <= 0) return 0;
  if (microseconds > kMaxSleepMicroseconds) microseconds = kMaxSleepMicroseconds;

  const int64_t start = Timing_Now();
  const int setting = g_SleepMargin.load();
  const int margin = setting > 0 ? setting : 0;
  // The margin is left for polling: 25,000 microseconds with margin 10 sleeps 15 ms, while 8,000
  // gives a negative count and only polls.
  const int64_t milliseconds = (microseconds - int64_t(margin) * 1000) / 1000;
  if (milliseconds > 0) s_sleep.load()(milliseconds);

  const int64_t end = start + microseconds;
  int64_t now;
  for (;;) {
    if (TimingPumpHook pump = g_TimingMessagePump.load()) pump();
    now = Timing_Now();
    // A reading before the start means the clock or origin moved, and ending here avoids a very
    // long wait.
    if (now >= end || now < start) break;
  }
  return now;
}

int64_t Timing_Wait(int64_t microseconds) { return Timing_Sleep(microseconds); }
