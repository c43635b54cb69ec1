// What every stand-in shares: the notice, written once, that a subsystem is
// not there; the notice of a data-file chunk left unread; and the error that
// a built-in of a missing subsystem raises when it is called. Each stand-in
// file keeps one StandIn for its subsystem.
#pragma once

#include <atomic>

class StandIn {
 public:
  constexpr explicit StandIn(const char* subsystem) : m_subsystem(subsystem) {}
  StandIn(const StandIn&) = delete;
  StandIn& operator=(const StandIn&) = delete;

  // Writes "<subsystem>: not available in this build\n" on the debug console
  // the first time it is called; later calls cost one flag test.
  void Missing() {
    if (!m_noted.load(std::memory_order_relaxed) && !m_noted.exchange(true, std::memory_order_relaxed)) Announce();
  }

  // A data-file chunk this subsystem would read: writes "<subsystem>: not
  // available in this build, chunk <tag> ignored\n" once per tag and returns
  // true, so the load goes on without it. Called on the loading thread only.
  bool IgnoreChunk(const char* tag);

  // A built-in of this subsystem was called: reports "<name>: not available
  // in this build (<subsystem>)" through the run-time error report.
  void MissingBuiltin(const char* name);

  const char* Subsystem() const { return m_subsystem; }

 private:
  static constexpr int kMaxChunks = 4;
  void Announce() const;

  const char* m_subsystem;
  std::atomic<bool> m_noted{false};
  const char* m_chunks[kMaxChunks] = {};
};
