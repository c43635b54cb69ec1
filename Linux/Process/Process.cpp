/*
 * Starts other programs with posix_spawnp and looks after them until they end. The public calls
 * build a word list whose first word is the program, and Spawn turns it into an argv. A child is
 * then either waited for in WaitFor or put in s_running, from which ReapFinished collects it on
 * this or a later start. s_running has no lock, so Process_Run and Process_Open must not run on
 * two threads at once.
 */
#include "Linux/Process/Process.h"

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

extern char** environ;

std::vector<std::string> Process_SplitArguments(const char* text) {
  std::vector<std::string> words;
  if (!text) return words;
  std::string word;
  bool inWord = false, quoted = false;
  for (const char* p = text; *p; ++p) {
    const char c = *p;
    if (c == '"') {
      // A quote opens a word by itself, so an empty pair yields an empty word: a "b c"d "" gives
      // three words, namely a, then b cd, then an empty one.
      quoted = !quoted;
      inWord = true;
    } else if (!quoted && (c == ' ' || c == '\t' || c == '\n' || c == '\r')) {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word.push_back(c);
      inWord = true;
    }
  }
  if (inWord) words.push_back(word);
  return words;
}

namespace {

// Starts argv[0]; the child's id in *pid.
bool Spawn(const std::vector<std::string>& words, const char* folder, pid_t* pid) {
  if (words.empty() || words[0].empty()) return false;
  std::vector<char*> argv;
  for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (folder && *folder) posix_spawn_file_actions_addchdir_np(&actions, folder);
  const int rc = posix_spawnp(pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0;
}

// Waits for the child; its exit status, or -1 when it did not exit normally.
int WaitFor(pid_t pid, void (*pump)()) {
  for (;;) {
    int status = 0;
    const pid_t r = waitpid(pid, &status, pump ? WNOHANG : 0);
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (r < 0 && errno != EINTR) return -1;
    // waitpid answers 0 only with WNOHANG, which is passed only with a pump, so pump is never null
    // here.
    if (r == 0) {
      pump();
      const timespec pause{0, 50'000'000};
      nanosleep(&pause, nullptr);
    }
  }
}

// Programs started without waiting: reaped once they end, so none is left a zombie.
std::vector<pid_t> s_running;

void ReapFinished() {
  for (size_t i = 0; i < s_running.size();) {
    int status;
    // Non-zero means the child ended or waitpid failed; the id is dropped either way. The last id
    // moves into the gap, so i stays put to test that one next.
    if (waitpid(s_running[i], &status, WNOHANG) != 0) {
      s_running[i] = s_running.back();
      s_running.pop_back();
    } else {
      ++i;
    }
  }
}

}  // namespace

bool Process_Run(const char* program, const char* arguments, const char* folder, bool wait, void (*pump)()) {
  if (!program || !*program) return false;
  std::vector<std::string> words{program};
  for (std::string& w : Process_SplitArguments(arguments)) words.push_back(std::move(w));
  pid_t pid = 0;
  if (!Spawn(words, folder, &pid)) return false;
  if (wait) {
    WaitFor(pid, pump);
  } else {
    s_running.push_back(pid);
  }
  ReapFinished();
  return true;
}

bool Process_ShellOpen(const char* file, const char* parameters, const char* folder) {
  if (!file || !*file) return false;
  std::vector<std::string> words{"xdg-open", file};
  for (std::string& w : Process_SplitArguments(parameters)) words.push_back(std::move(w));
  pid_t pid = 0;
  if (!Spawn(words, folder, &pid)) return false;
  return WaitFor(pid, nullptr) == 0;
}

bool Process_Open(const char* target, const char* folder) {
  if (!target || !*target) return false;
  pid_t pid = 0;
  if (!Spawn({"xdg-open", target}, folder, &pid)) return false;
  s_running.push_back(pid);
  ReapFinished();
  return true;
}

// A higher level gives a lower nice value, which Linux favours; -20 and 19 are the two ends of its
// range.
int Process_PriorityNice(int level) {
  switch (level) {
    case 3: return -20;
    case 2: return -10;
    case 1: return -5;
    case -1: return 5;
    case -2: return 10;
    case -3: return 19;
    default: return 0;
  }
}

bool Process_SetPriority(int level) {
  // On Linux the nice value of PRIO_PROCESS 0 belongs to the calling thread.
  return setpriority(PRIO_PROCESS, 0, Process_PriorityNice(level)) == 0;
}
