// The out-of-memory handler ends a headless run with its line and exit code
// 255, without any window.
#include "Linux/OutOfMemory.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <new>
#include <string>

#include "Files/Code/Array.h"
#include "Platform/EngineSettings.h"
#include "Platform/MemoryManager.h"
#include "support/ScriptedDialog.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// Runs `allocate` in a child with a small address-space limit; answers its
// standard output and exit status.
std::string RunChild(void (*allocate)(), int* status) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return "pipe failed";
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipeFds[1], STDOUT_FILENO);
    close(pipeFds[0]);
    g_HeadlessRun = true;
    OutOfMemory_Install();
    // The current size plus a little room: a large allocation cannot fit.
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    const rlim_t limit = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(64) << 20);
    const rlimit lim{limit, limit};
    setrlimit(RLIMIT_AS, &lim);
    allocate();
    std::printf("allocation succeeded\n");
    std::fflush(stdout);
    _exit(0);
  }
  close(pipeFds[1]);
  std::string out;
  char buf[256];
  ssize_t n;
  while ((n = read(pipeFds[0], buf, sizeof buf)) > 0) out.append(buf, size_t(n));
  close(pipeFds[0]);
  waitpid(pid, status, 0);
  return out;
}

TEST(OutOfMemory, AHeapBlockThatCannotBeHadEndsTheRun) {
  if (kSanitized) GTEST_SKIP() << "the sanitizer's allocator does not run under an address-space limit";
  int status = 0;
  const std::string out = RunChild([] { (void)MEM_ALLOC(size_t(512) << 20); }, &status);
  EXPECT_EQ(out, "Out of Memory allocating 536870912 bytes\n");
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 255);
}

TEST(OutOfMemory, OperatorNewGivesNoSize) {
  if (kSanitized) GTEST_SKIP() << "the sanitizer's allocator does not run under an address-space limit";
  int status = 0;
  const std::string out = RunChild(
      [] {
        // Kept where the compiler cannot see it unused, so the allocation happens.
        static char* volatile sink;
        sink = new char[size_t(512) << 20];
        (void)sink;
      },
      &status);
  EXPECT_EQ(out, "Out of Memory allocating 0 bytes\n");
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 255);
}

// An array written at an index past anything the heap can give ends the run
// the same way, with the size of the block it asked for (it used to stop the
// program with no word).
TEST(OutOfMemory, AnArrayTooLargeToHaveEndsTheRun) {
  int status = 0;
  const std::string out = RunChild([] { Array_Resize(Array_Create(), INT32_MAX); }, &status);
  EXPECT_EQ(out, "Out of Memory allocating " + std::to_string(uint64_t(INT32_MAX) * 16) + " bytes\n");
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 255);
}

TEST(OutOfMemory, WithoutHeadlessTheNoticeComesFirst) {
  ScriptedDialogScope dialog;
  const bool headless = g_HeadlessRun;
  g_HeadlessRun = false;
  EXPECT_EXIT(
      {
        std::set_new_handler(nullptr);
        OutOfMemory(12);
      },
      ::testing::ExitedWithCode(255), "\\[fatal\\] Out of Memory!");
  g_HeadlessRun = headless;
}

}  // namespace
