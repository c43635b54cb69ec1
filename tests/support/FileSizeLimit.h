// A full disk made of real write failures: while a FileSizeLimit lives, no
// file of this process can grow past the given size (RLIMIT_FSIZE), and a
// write that would make one larger fails with EFBIG (SIGXFSZ is ignored, so it
// does not end the process). The engine sees a failing write(2), nothing else.
#pragma once

#include <sys/resource.h>

#include <csignal>

class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &m_previous);
    m_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = m_previous;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &m_previous);
    std::signal(SIGXFSZ, m_handler);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  struct rlimit m_previous {};
  void (*m_handler)(int) = SIG_DFL;
};
