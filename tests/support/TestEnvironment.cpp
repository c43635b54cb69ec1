// Every test program runs headless: SDL gets Mesa's offscreen video driver and
// the dummy audio driver unless the caller chose others. Save areas of the
// games a test starts go into a temporary data folder of the program's own,
// never into the user's.
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

std::string s_dataHome;
pid_t s_owner = 0;

// Removed by the process that made it (not by a forked death-test child).
void RemoveDataHome() {
  if (getpid() != s_owner || s_dataHome.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(s_dataHome, ec);
}

struct HeadlessEnvironment {
  HeadlessEnvironment() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    // Made only when a test starts a game with a save area.
    s_owner = getpid();
    s_dataHome = (std::filesystem::temp_directory_path() / ("tessaro_test_data_" + std::to_string(s_owner))).string();
    setenv("XDG_DATA_HOME", s_dataHome.c_str(), 1);
    std::atexit(RemoveDataHome);
  }
} s_headless;

}  // namespace
