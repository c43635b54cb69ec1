// The ending signals' handlers (async-signal-safe calls only).
#include "Linux/Termination.h"

#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace {

// How long the main loop has to take a request before the program ends anyway.
constexpr long kLoopLimitMs = 600;

std::atomic<int> s_loopRunning{0};
std::atomic<int> s_requested{0};  // the signal asked for, 0 when none

const char* SignalName(int sig) {
  switch (sig) {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    case SIGHUP: return "SIGHUP";
    default: return "a signal";
  }
}

[[noreturn]] void EndNow(int sig) {
  char line[96] = "Ended by ";
  std::strcat(line, SignalName(sig));
  std::strcat(line, "\n");
  const ssize_t ignored = write(STDERR_FILENO, line, std::strlen(line));
  (void)ignored;
  _exit(128 + sig);
}

// Arms (or with 0 stops) the one-shot timer whose SIGALRM ends the program.
void SetLimit(long ms) {
  struct itimerval t {};
  t.it_value.tv_sec = ms / 1000;
  t.it_value.tv_usec = (ms % 1000) * 1000;
  setitimer(ITIMER_REAL, &t, nullptr);
}

// The loop did not take the request in time.
void OnAlarm(int) {
  const int sig = s_requested.load();
  EndNow(sig ? sig : SIGTERM);
}

void OnEndingSignal(int sig) {
  // A second signal, or one outside the loop, ends the program at once.
  int none = 0;
  if (!s_loopRunning.load() || !s_requested.compare_exchange_strong(none, sig)) EndNow(sig);
  SetLimit(kLoopLimitMs);
}

}  // namespace

void Termination_Install() {
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = OnEndingSignal;
  sa.sa_flags = SA_RESTART;
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &sa, nullptr);
  sa.sa_handler = OnAlarm;
  sigaction(SIGALRM, &sa, nullptr);
  sa.sa_handler = SIG_IGN;
  sa.sa_flags = 0;
  sigaction(SIGXFSZ, &sa, nullptr);
}

void Termination_EnterMainLoop() { s_loopRunning.store(1); }

void Termination_LeaveMainLoop() { s_loopRunning.store(0); }

bool Termination_TakeRequest() {
  if (!s_requested.load()) return false;
  SetLimit(0);
  // The loop ends: a signal from now on is not a request but the end.
  s_loopRunning.store(0);
  return true;
}
