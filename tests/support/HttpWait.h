// Runs the asynchronous phase until every request in the list has finished
// and delivered its event, or until the time runs out (worker threads reach
// the network, so a request takes as long as its exchange does).
#pragma once

#include <chrono>
#include <thread>

#include "Files/Run/Run_AsyncPhase.h"
#include "Files/Support/Support_Async.h"

inline bool RunHttpRequestsUntilDone(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    Run_HttpRequests();
    if (Async_RequestCount() == 0) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}
